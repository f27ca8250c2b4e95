// The graphics device interface: a Direct3D 11-shaped device, immediate context and swap chain
// that the rendering back end drives. Back ends: OpenGL 3.3 core through SDL2 (gl_device.h)
// and a recording fake for tests (fake_device.h). Every back end can be told to fail a call
// with a given result, so the engine's recovery paths run on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

// Results: the codes the engine's failure report prints, with their Windows values.
using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);               // E_INVALIDARG
inline constexpr HResult kDeviceRemoved = static_cast<HResult>(0x887A0005u);            // DXGI_ERROR_DEVICE_REMOVED
inline constexpr HResult kDeviceReset = static_cast<HResult>(0x887A0007u);              // DXGI_ERROR_DEVICE_RESET
inline constexpr HResult kInvalidCall = static_cast<HResult>(0x887A0001u);              // DXGI_ERROR_INVALID_CALL
inline constexpr HResult kOccluded = static_cast<HResult>(0x087A0001u);                 // DXGI_STATUS_OCCLUDED
inline constexpr HResult kNotFound = static_cast<HResult>(0x887A0002u);                 // DXGI_ERROR_NOT_FOUND
inline constexpr HResult kNotCurrentlyAvailable = static_cast<HResult>(0x887A0022u);    // DXGI_ERROR_NOT_CURRENTLY_AVAILABLE
inline constexpr bool Failed(HResult r) { return r < 0; }

enum class FeatureLevel : uint32_t {
  k9_1 = 0x9100, k9_2 = 0x9200, k9_3 = 0x9300, k10_0 = 0xa000, k10_1 = 0xa100,
  k11_0 = 0xb000, k11_1 = 0xb100,
};

enum class Format : uint32_t {
  kUnknown = 0,
  kR8G8B8A8Unorm,
  kB8G8R8A8Unorm,  // the swap chain's back buffer only
  kB5G6R5Unorm,
  kBC1Unorm,
  kBC2Unorm,
  kBC3Unorm,
  kR16Float,
  kR32Float,
  kD24UnormS8Uint,
  // Vertex element formats.
  kR32Float1,
  kR32G32Float,
  kR32G32B32Float,
  kR32G32B32A32Float,
  kR8G8B8A8UnormVertex,
  kR8G8B8A8UintVertex,  // four bytes read as 0-255 each
  kCount
};
// Bytes of one texel row of `width` texels (block rows for BC formats); 0 for kUnknown.
uint32_t Format_RowPitch(Format f, uint32_t width);
// Rows of texels (or 4-texel blocks) in a level of `height`.
uint32_t Format_Rows(Format f, uint32_t height);

// Every object is a handle: 0 is null. Handles of one device never mean anything to another.
template <class Tag>
struct Handle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Handle&) const = default;
};
using Buffer = Handle<struct BufferTag>;
using Texture = Handle<struct TextureTag>;
using ShaderResourceView = Handle<struct SrvTag>;
using RenderTargetView = Handle<struct RtvTag>;
using DepthStencilView = Handle<struct DsvTag>;
using BlendState = Handle<struct BlendTag>;
using DepthStencilState = Handle<struct DepthTag>;
using RasterizerState = Handle<struct RasterTag>;
using SamplerState = Handle<struct SamplerTag>;
using InputLayout = Handle<struct LayoutTag>;
using VertexShader = Handle<struct VsTag>;
using PixelShader = Handle<struct PsTag>;

enum class Usage : uint8_t { kDefault, kDynamic, kStaging };
enum BindFlags : uint32_t {
  kBindVertexBuffer = 0x1,
  kBindIndexBuffer = 0x2,  // 16-bit indices, written once at creation
  kBindConstantBuffer = 0x4,
  kBindShaderResource = 0x8,
  kBindRenderTarget = 0x20,
  kBindDepthStencil = 0x40,
};

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::kDefault;
  uint32_t bind = kBindVertexBuffer;
  bool cpuWrite = false;  // dynamic buffers are written through Map
};

struct Texture2DDesc {
  uint32_t width = 0, height = 0;
  uint32_t mipLevels = 1;  // 0: the full chain
  Format format = Format::kR8G8B8A8Unorm;
  uint32_t samples = 1;  // 1-16, quality 0
  Usage usage = Usage::kDefault;
  uint32_t bind = kBindShaderResource;
};

// Initial or updated texel data of one level.
struct SubresourceData {
  const void* data = nullptr;
  uint32_t rowPitch = 0;
};

// Blend factors and operations, with Direct3D 11's numbering.
enum class Blend : uint32_t {
  kZero = 1, kOne, kSrcColor, kInvSrcColor, kSrcAlpha, kInvSrcAlpha, kDestAlpha, kInvDestAlpha,
  kDestColor, kInvDestColor, kSrcAlphaSat, kBlendFactor = 14, kInvBlendFactor,
};
enum class BlendOp : uint32_t { kAdd = 1 };
struct BlendDesc {
  bool enable = false;
  Blend src = Blend::kOne, dest = Blend::kZero;
  BlendOp op = BlendOp::kAdd;
  Blend srcAlpha = Blend::kOne, destAlpha = Blend::kZero;
  BlendOp opAlpha = BlendOp::kAdd;
  uint8_t writeMask = 15;  // bit 0 red ... bit 3 alpha
  bool operator==(const BlendDesc&) const = default;
};

enum class Comparison : uint32_t {
  kNever = 1, kLess, kEqual, kLessEqual, kGreater, kNotEqual, kGreaterEqual, kAlways,
};
enum class StencilOp : uint32_t {
  kKeep = 1, kZero, kReplace, kIncrSat, kDecrSat, kInvert, kIncr, kDecr,
};
struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWrite = true;
  Comparison depthFunc = Comparison::kLess;
  bool stencilEnable = false;
  uint8_t readMask = 0xFF, writeMask = 0xFF;
  // Front and back faces share one set.
  StencilOp fail = StencilOp::kKeep, depthFail = StencilOp::kKeep, pass = StencilOp::kKeep;
  Comparison stencilFunc = Comparison::kAlways;
  bool operator==(const DepthStencilDesc&) const = default;
};

enum class FillMode : uint32_t { kWireframe = 2, kSolid = 3 };
enum class CullMode : uint32_t { kNone = 1, kFront = 2, kBack = 3 };
struct RasterizerDesc {
  FillMode fill = FillMode::kSolid;
  CullMode cull = CullMode::kBack;
  bool frontCounterClockwise = false;
  bool scissor = false;
  bool operator==(const RasterizerDesc&) const = default;
};

enum class Filter : uint32_t { kPoint = 0, kLinear = 1 };
struct SamplerDesc {
  bool anisotropic = false;  // then the three filters below are ignored
  Filter min = Filter::kLinear, mag = Filter::kLinear, mip = Filter::kLinear;
  bool wrapU = false, wrapV = false;  // false: clamp
  float mipLodBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  float minLod = -3.402823466e+38f, maxLod = 3.402823466e+38f;
  bool operator==(const SamplerDesc&) const = default;
};

// One vertex element of slot 0, matched to the vertex shader's input in_<semantic><index>.
struct InputElement {
  const char* semantic = "POSITION";
  uint32_t index = 0;
  Format format = Format::kR32G32B32Float;
  uint32_t offset = 0;
};

// A shader: GLSL 330 core text, and the bindings of its blocks and samplers by name (taken from
// the shader's own tables, never from the text). A vertex block at slot n is constant slot n
// of the vertex stage; a pixel block at slot n is slot n of the pixel stage.
struct ShaderBinding {
  std::string name;
  uint32_t slot = 0;
};
struct ShaderCode {
  std::string_view source;
  std::span<const ShaderBinding> blocks;
  std::span<const ShaderBinding> samplers;
};

enum class Topology : uint32_t {
  kUndefined = 0, kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4,
  kTriangleStrip = 5,
};
enum class MapType : uint32_t { kRead = 1, kWriteDiscard = 4, kWriteNoOverwrite = 5 };
struct Mapped {
  void* data = nullptr;
  uint32_t rowPitch = 0;
};
struct Viewport {
  float x = 0, y = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Box {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
};
enum ClearFlags : uint32_t { kClearDepth = 1, kClearStencil = 2 };

// Calls whose result a test can replace (InjectFailure).
enum class Call : uint8_t {
  kCreateDevice, kCreateBuffer, kCreateTexture2D, kCreateView, kCreateBlendState,
  kCreateDepthStencilState, kCreateRasterizerState, kCreateSamplerState, kCreateInputLayout,
  kCreateShader, kCreateSwapChain, kGetBuffer, kResizeBuffers, kSetFullscreenState, kPresent,
  kMap, kLinkShaders, kCount
};

// The device, its immediate context and its one swap chain. Main thread only.
class Device {
 public:
  virtual ~Device() = default;

  // --- Failure injection: the next `times` calls of `call` return `result` (nothing is
  // created). A removed or reset result also becomes the removal reason.
  void InjectFailure(Call call, HResult result, int times = 1);
  // --- Device facts.
  virtual FeatureLevel GetFeatureLevel() const = 0;
  virtual bool IsHardware() const = 0;
  virtual HResult CheckMultisampleQualityLevels(Format f, uint32_t samples, uint32_t* levels) = 0;
  HResult GetDeviceRemovedReason() const { return removedReason_; }
  virtual std::string AdapterDescription() const = 0;

  // --- Creation. On failure the handle stays null.
  virtual HResult CreateBuffer(const BufferDesc& d, const void* initial, Buffer* out) = 0;
  virtual HResult CreateTexture2D(const Texture2DDesc& d, const SubresourceData* initial,
                                  Texture* out) = 0;
  virtual HResult CreateShaderResourceView(Texture t, ShaderResourceView* out) = 0;
  virtual HResult CreateRenderTargetView(Texture t, RenderTargetView* out) = 0;
  virtual HResult CreateDepthStencilView(Texture t, DepthStencilView* out) = 0;
  virtual HResult CreateBlendState(const BlendDesc& d, BlendState* out) = 0;
  virtual HResult CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState* out) = 0;
  virtual HResult CreateRasterizerState(const RasterizerDesc& d, RasterizerState* out) = 0;
  virtual HResult CreateSamplerState(const SamplerDesc& d, SamplerState* out) = 0;
  // Fails with kInvalidArg when an input of the vertex shader has no element.
  virtual HResult CreateInputLayout(std::span<const InputElement> elements,
                                    const ShaderCode& vertexCode, InputLayout* out) = 0;
  virtual HResult CreateVertexShader(const ShaderCode& code, VertexShader* out) = 0;
  virtual HResult CreatePixelShader(const ShaderCode& code, PixelShader* out) = 0;
  // Joins a vertex and a pixel shader into one program now, so that a pair that cannot work
  // together is known before it is drawn with (kInvalidArg then). The base accepts every pair.
  virtual HResult LinkShaders(VertexShader vs, PixelShader ps);
  // The compiler's or linker's text of the last shader that failed ("" when none has).
  const std::string& ShaderLog() const { return shaderLog_; }
  // Releasing null does nothing; a released handle is never valid again.
  template <class Tag>
  void Release(Handle<Tag>* h) {
    if (h->id != 0) ReleaseObject(h->id);
    h->id = 0;
  }
  virtual Texture TextureOf(uint32_t viewId) const = 0;

  // --- Pipeline.
  virtual void IASetInputLayout(InputLayout l) = 0;
  virtual void IASetVertexBuffer(Buffer b, uint32_t stride, uint32_t offset) = 0;
  virtual void IASetPrimitiveTopology(Topology t) = 0;
  virtual void VSSetShader(VertexShader s) = 0;
  virtual void PSSetShader(PixelShader s) = 0;
  virtual void VSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) = 0;
  virtual void PSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) = 0;
  static constexpr uint32_t kStages = 8;
  virtual void PSSetShaderResources(uint32_t slot, std::span<const ShaderResourceView> v) = 0;
  virtual void PSSetSamplers(uint32_t slot, std::span<const SamplerState> s) = 0;
  static constexpr uint32_t kMaxTargets = 4;
  virtual void OMSetRenderTargets(std::span<const RenderTargetView> targets,
                                  DepthStencilView depth) = 0;
  virtual void OMSetBlendState(BlendState s, const float factor[4], uint32_t sampleMask) = 0;
  virtual void OMSetDepthStencilState(DepthStencilState s, uint32_t stencilRef) = 0;
  virtual void RSSetState(RasterizerState s) = 0;
  virtual void RSSetViewport(const Viewport& v) = 0;
  virtual void RSSetScissorRect(const Rect& r) = 0;
  virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
  // Indexed drawing: `indexCount` 16-bit indices from `startIndex` of the bound index buffer,
  // each naming a vertex of the bound vertex buffer counted from its offset. Only a back end
  // whose CanDrawIndexed says so draws them; the others ignore both calls.
  virtual bool CanDrawIndexed() const { return false; }
  virtual void IASetIndexBuffer(Buffer) {}
  virtual void DrawIndexed(uint32_t /*indexCount*/, uint32_t /*startIndex*/) {}
  virtual void ClearRenderTargetView(RenderTargetView v, const float rgba[4]) = 0;
  virtual void ClearDepthStencilView(DepthStencilView v, uint32_t flags, float depth,
                                     uint8_t stencil) = 0;
  // Buffers: write-discard and write-no-overwrite on dynamic ones. Staging textures: read.
  virtual HResult MapBuffer(Buffer b, MapType type, Mapped* out) = 0;
  virtual void UnmapBuffer(Buffer b) = 0;
  virtual HResult MapTexture(Texture t, uint32_t level, MapType type, Mapped* out) = 0;
  virtual void UnmapTexture(Texture t, uint32_t level) = 0;
  // A whole constant buffer, or a box of a texture level (null: the whole level).
  virtual void UpdateBuffer(Buffer b, const void* data, uint32_t bytes) = 0;
  virtual void UpdateTexture(Texture t, uint32_t level, const Box* box, const void* data,
                             uint32_t rowPitch) = 0;
  // A box of a default texture into a staging texture of the same format.
  virtual void CopySubresourceRegion(Texture dst, uint32_t dstLevel, uint32_t x, uint32_t y,
                                     Texture src, uint32_t srcLevel, const Box* box) = 0;
  virtual void ResolveSubresource(Texture dst, Texture src) = 0;
  // Copies a whole single-sample colour texture into another of the same size and format, as a
  // full-size draw without blending would; false (nothing done) where the back end cannot, and
  // the caller draws instead. A back end may hold the copy back until the destination is used,
  // and show the source itself when the destination is presented.
  virtual bool CopyTexture(Texture dst, Texture src);
  virtual void Flush() = 0;

  // --- Swap chain of the game window (one per device).
  virtual HResult CreateSwapChain(uint32_t width, uint32_t height, bool fullscreen) = 0;
  virtual void ReleaseSwapChain() = 0;
  virtual HResult GetBuffer(Texture* out) = 0;  // the back buffer, B8G8R8A8
  virtual HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height) = 0;
  virtual HResult SetFullscreenState(bool fullscreen) = 0;
  virtual HResult Present(uint32_t syncInterval, uint32_t flags) = 0;
  // Whether PresentTexture works: a back end that can show a texture in the window without
  // first copying it into the swap chain's buffer (one full-screen pass fewer per frame).
  virtual bool CanPresentTexture() const { return false; }
  // Shows `source` (a render target, row 0 at the top) in the window, stretched to it, as
  // Present shows the swap chain's buffer; the swap chain's buffer keeps what it held. Results
  // as Present's; kInvalidArg when `source` is no texture of this device or the back end cannot.
  virtual HResult PresentTexture(Texture source, uint32_t syncInterval);
  // Whether an output holding the swap chain can be found (kNotFound when none can): only then
  // can a frame wait for its vertical blank.
  virtual HResult GetContainingOutput() = 0;
  // Blocks until the next vertical blank of the output holding the window.
  virtual HResult WaitForVBlank() = 0;
  // The display the window is on (-1 when unknown) and its refresh rate in Hz (0 when unknown).
  virtual int32_t DisplayIndex() const = 0;
  virtual int32_t RefreshRate() const = 0;

 protected:
  // The injected result for `call`, or kOk (counting one use).
  HResult Injected(Call call);
  virtual void ReleaseObject(uint32_t id) = 0;
  HResult removedReason_ = kOk;
  std::string shaderLog_;

 private:
  HResult injected_[static_cast<int>(Call::kCount)] = {};
  int injectedTimes_[static_cast<int>(Call::kCount)] = {};
};

// kInvalidArg for a description no device takes: a side of 0 or beyond `largestSide`, a
// format without a size, a sample count outside 1-16, more mip levels than the full chain.
HResult Texture2D_Check(const Texture2DDesc& d, uint32_t largestSide);
// The mip levels a texture description asks for (mipLevels 0: the full chain down to 1 x 1);
// 0 when it asks for more than the full chain.
uint32_t Texture2D_Levels(const Texture2DDesc& d);
// The largest texture side a feature level allows.
uint32_t FeatureLevel_MaxTextureSide(FeatureLevel level);
// The names of the vertex inputs ("in_TEXCOORD0") a GLSL vertex shader declares, in order.
std::vector<std::string> Shader_VertexInputs(std::string_view source);

}  // namespace gpu
