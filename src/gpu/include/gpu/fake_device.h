// The recording fake device: keeps every object's description and contents, logs every call
// in order, and can be set to any feature level and multisample support. Tests of state
// tracking run on it; nothing is drawn.
#pragma once

#include <functional>
#include <vector>

#include "gpu/device.h"

namespace gpu {

enum class Op : uint8_t {
  kCreateBuffer, kCreateTexture2D, kCreateView, kCreateBlendState, kCreateDepthStencilState,
  kCreateRasterizerState, kCreateSamplerState, kCreateInputLayout, kCreateShader, kRelease,
  kSetInputLayout, kSetVertexBuffer, kSetTopology, kSetVertexShader, kSetPixelShader,
  kSetVSConstants, kSetPSConstants, kSetResources, kSetSamplers, kSetTargets, kSetBlendState,
  kSetDepthStencilState, kSetRasterizerState, kSetViewport, kSetScissor, kDraw, kClearTarget,
  kClearDepth, kMap, kUnmap, kUpdate, kCopy, kResolve, kFlush, kCreateSwapChain, kGetBuffer,
  kResizeBuffers, kSetFullscreen, kPresent, kWaitVBlank, kSetIndexBuffer, kDrawIndexed, kCount
};

// One logged call. a: the object (or first slot); b, c: call-specific values (count, map type,
// stencil reference, sync interval, size...).
struct Record {
  Op op;
  uint32_t a = 0, b = 0, c = 0;
};

struct FakeDeviceDesc {
  FeatureLevel level = FeatureLevel::k11_0;
  bool hardware = true;
  uint32_t colourSamples = 2 | 4 | 8 | 16;  // sample counts with a quality level, R8G8B8A8
  uint32_t depthSamples = 2 | 4 | 8 | 16;   // the same for D24_UNORM_S8_UINT
  bool output = true;                        // an output holds the swap chain
  int32_t displayIndex = 0;
  int32_t refreshRate = 60;
  bool indexedDraws = false;  // CanDrawIndexed: off, so batches log plain draws unless asked
};

class FakeDevice final : public Device {
 public:
  explicit FakeDevice(const FakeDeviceDesc& d = {});
  ~FakeDevice() override;

  // --- Inspection.
  const std::vector<Record>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  size_t Count(Op op) const;
  // The description an object was created with (null when the handle is not of that kind).
  const BlendDesc* Describe(BlendState s) const;
  const DepthStencilDesc* Describe(DepthStencilState s) const;
  const RasterizerDesc* Describe(RasterizerState s) const;
  const SamplerDesc* Describe(SamplerState s) const;
  const BufferDesc* Describe(Buffer b) const;
  const Texture2DDesc* Describe(Texture t) const;
  // The contents of a buffer (empty when not a buffer).
  std::span<const uint8_t> Contents(Buffer b) const;
  size_t LiveObjects() const;
  // What a vertical-blank wait does (tests advance their clock by a scripted wait here); the
  // display the window is on and its rate.
  void SetVBlankWait(std::function<void()> wait) { vblankWait_ = std::move(wait); }
  void SetDisplay(int32_t index, int32_t refreshRate) {
    desc_.displayIndex = index;
    desc_.refreshRate = refreshRate;
  }

  // --- Device.
  FeatureLevel GetFeatureLevel() const override { return desc_.level; }
  bool IsHardware() const override { return desc_.hardware; }
  HResult CheckMultisampleQualityLevels(Format f, uint32_t samples, uint32_t* levels) override;
  std::string AdapterDescription() const override { return "Recording fake device"; }
  HResult CreateBuffer(const BufferDesc& d, const void* initial, Buffer* out) override;
  HResult CreateTexture2D(const Texture2DDesc& d, const SubresourceData* initial,
                          Texture* out) override;
  HResult CreateShaderResourceView(Texture t, ShaderResourceView* out) override;
  HResult CreateRenderTargetView(Texture t, RenderTargetView* out) override;
  HResult CreateDepthStencilView(Texture t, DepthStencilView* out) override;
  HResult CreateBlendState(const BlendDesc& d, BlendState* out) override;
  HResult CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState* out) override;
  HResult CreateRasterizerState(const RasterizerDesc& d, RasterizerState* out) override;
  HResult CreateSamplerState(const SamplerDesc& d, SamplerState* out) override;
  HResult CreateInputLayout(std::span<const InputElement> elements, const ShaderCode& vertexCode,
                            InputLayout* out) override;
  HResult CreateVertexShader(const ShaderCode& code, VertexShader* out) override;
  HResult CreatePixelShader(const ShaderCode& code, PixelShader* out) override;
  Texture TextureOf(uint32_t viewId) const override;

  void IASetInputLayout(InputLayout l) override;
  void IASetVertexBuffer(Buffer b, uint32_t stride, uint32_t offset) override;
  void IASetPrimitiveTopology(Topology t) override;
  void VSSetShader(VertexShader s) override;
  void PSSetShader(PixelShader s) override;
  void VSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) override;
  void PSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) override;
  void PSSetShaderResources(uint32_t slot, std::span<const ShaderResourceView> v) override;
  void PSSetSamplers(uint32_t slot, std::span<const SamplerState> s) override;
  void OMSetRenderTargets(std::span<const RenderTargetView> targets,
                          DepthStencilView depth) override;
  void OMSetBlendState(BlendState s, const float factor[4], uint32_t sampleMask) override;
  void OMSetDepthStencilState(DepthStencilState s, uint32_t stencilRef) override;
  void RSSetState(RasterizerState s) override;
  void RSSetViewport(const Viewport& v) override;
  void RSSetScissorRect(const Rect& r) override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  bool CanDrawIndexed() const override { return desc_.indexedDraws; }
  void IASetIndexBuffer(Buffer b) override { Log(Op::kSetIndexBuffer, b.id); }
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex) override {
    Log(Op::kDrawIndexed, indexCount, startIndex);
  }
  void ClearRenderTargetView(RenderTargetView v, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView v, uint32_t flags, float depth,
                             uint8_t stencil) override;
  HResult MapBuffer(Buffer b, MapType type, Mapped* out) override;
  void UnmapBuffer(Buffer b) override;
  HResult MapTexture(Texture t, uint32_t level, MapType type, Mapped* out) override;
  void UnmapTexture(Texture t, uint32_t level) override;
  void UpdateBuffer(Buffer b, const void* data, uint32_t bytes) override;
  void UpdateTexture(Texture t, uint32_t level, const Box* box, const void* data,
                     uint32_t rowPitch) override;
  void CopySubresourceRegion(Texture dst, uint32_t dstLevel, uint32_t x, uint32_t y, Texture src,
                             uint32_t srcLevel, const Box* box) override;
  void ResolveSubresource(Texture dst, Texture src) override;
  void Flush() override;
  HResult CreateSwapChain(uint32_t width, uint32_t height, bool fullscreen) override;
  void ReleaseSwapChain() override;
  HResult GetBuffer(Texture* out) override;
  HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height) override;
  HResult SetFullscreenState(bool fullscreen) override;
  HResult Present(uint32_t syncInterval, uint32_t flags) override;
  HResult GetContainingOutput() override { return desc_.output ? kOk : kNotFound; }
  HResult WaitForVBlank() override;
  int32_t DisplayIndex() const override { return desc_.displayIndex; }
  int32_t RefreshRate() const override { return desc_.refreshRate; }

 protected:
  void ReleaseObject(uint32_t id) override;

 private:
  struct Object;
  Object* Find(uint32_t id, int kind) const;
  uint32_t Add(Object&& o);
  HResult MakeBackBuffer(uint32_t width, uint32_t height);
  HResult MakeView(Texture t, uint32_t bind, int kind, uint32_t* out);
  template <class H, class Desc>
  HResult MakeDescribed(Call call, Op op, int kind, Desc Object::*field, const Desc& d, H* out);
  void Log(Op op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) { log_.push_back({op, a, b, c}); }

  FakeDeviceDesc desc_;
  std::vector<Record> log_;
  std::vector<Object*> objects_;  // by id - 1; null once released
  Texture backBuffer_;
  uint32_t swapWidth_ = 0, swapHeight_ = 0;
  std::function<void()> vblankWait_;
};

}  // namespace gpu
