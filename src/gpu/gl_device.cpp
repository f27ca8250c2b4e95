// The OpenGL 3.3 core back end: GL entry points are loaded through SDL_GL_GetProcAddress, so
// no loader library is needed.
#include "gpu/gl_device.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/window.h"

namespace gpu {

namespace {

// Starts SDL's video. Interrupts keep the system's meaning, as the window layer's start of video
// has it: without the hint SDL would turn SIGINT and SIGTERM into a quit event, which a running
// game reads as its window closing (the game ends early with exit code 0) and which otherwise
// leaves the process running.
int InitVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

#define GL_FUNCTIONS(X)                                                                        \
  X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv)                        \
  X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable)                                      \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                             \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate) X(PFNGLBLENDCOLORPROC, BlendColor)  \
  X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLDEPTHFUNCPROC, DepthFunc)                            \
  X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLSTENCILFUNCPROC, StencilFunc)                        \
  X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear)                                  \
  X(PFNGLSTENCILOPPROC, StencilOp) X(PFNGLSTENCILMASKPROC, StencilMask)                        \
  X(PFNGLPOLYGONMODEPROC, PolygonMode) X(PFNGLCULLFACEPROC, CullFace)                          \
  X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLVIEWPORTPROC, Viewport)                              \
  X(PFNGLDEPTHRANGEPROC, DepthRange) X(PFNGLSCISSORPROC, Scissor)                              \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                  \
  X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                        \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)          \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer) X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)              \
  X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)              \
  X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                  \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                       \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)                                 \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                     \
  X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, TexImage2DMultisample)                                     \
  X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)            \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                           \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) X(PFNGLDRAWBUFFERSPROC, DrawBuffers)  \
  X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLREADPIXELSPROC, ReadPixels)                        \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)        \
  X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi) X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv)            \
  X(PFNGLCREATESHADERPROC, CreateShader)                                                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader)              \
  X(PFNGLGETSHADERIVPROC, GetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)          \
  X(PFNGLDELETESHADERPROC, DeleteShader) X(PFNGLCREATEPROGRAMPROC, CreateProgram)              \
  X(PFNGLATTACHSHADERPROC, AttachShader) X(PFNGLLINKPROGRAMPROC, LinkProgram)                  \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)      \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)                  \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                       \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                         \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i)          \
  X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                                             \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)    \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                 \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                               \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLDRAWARRAYSPROC, DrawArrays)      \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                       \
  X(PFNGLGENSAMPLERSPROC, GenSamplers) X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)              \
  X(PFNGLBINDSAMPLERPROC, BindSampler) X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)        \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf) X(PFNGLFLUSHPROC, Flush)                    \
  X(PFNGLGETERRORPROC, GetError) X(PFNGLISTEXTUREPROC, IsTexture)                             \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)

struct GlApi {
#define GL_DECLARE(type, name) type name = nullptr;
  GL_FUNCTIONS(GL_DECLARE)
#undef GL_DECLARE
  PFNGLCLIPCONTROLPROC ClipControl = nullptr;  // optional (4.5 or ARB_clip_control)

  bool Load(std::string* missing) {
#define GL_LOAD(type, name)                                                                 \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                        \
  if (name == nullptr) {                                                                    \
    *missing = "gl" #name;                                                                  \
    return false;                                                                           \
  }
    GL_FUNCTIONS(GL_LOAD)
#undef GL_LOAD
    ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    return true;
  }
};

WindowSource g_windowSource = nullptr;

constexpr GLenum kAnisotropy = 0x84FE;      // GL_TEXTURE_MAX_ANISOTROPY
constexpr GLenum kDxt1 = 0x83F1, kDxt3 = 0x83F2, kDxt5 = 0x83F3;  // S3TC RGBA formats

struct TexFormat {
  GLenum internal = 0, format = 0, type = 0;
  bool compressed = false;
  bool depth = false;
};
TexFormat GlFormat(Format f) {
  switch (f) {
    case Format::kR8G8B8A8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Format::kB8G8R8A8Unorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::kB5G6R5Unorm: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case Format::kBC1Unorm: return {kDxt1, 0, 0, true};
    case Format::kBC2Unorm: return {kDxt3, 0, 0, true};
    case Format::kBC3Unorm: return {kDxt5, 0, 0, true};
    case Format::kR16Float: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case Format::kR32Float: return {GL_R32F, GL_RED, GL_FLOAT};
    case Format::kD24UnormS8Uint:
      return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, true};
    default: return {};
  }
}

GLenum GlBlend(Blend b) {
  switch (b) {
    case Blend::kZero: return GL_ZERO;
    case Blend::kOne: return GL_ONE;
    case Blend::kSrcColor: return GL_SRC_COLOR;
    case Blend::kInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::kSrcAlpha: return GL_SRC_ALPHA;
    case Blend::kInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::kDestAlpha: return GL_DST_ALPHA;
    case Blend::kInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::kDestColor: return GL_DST_COLOR;
    case Blend::kInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::kSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::kBlendFactor: return GL_CONSTANT_COLOR;
    case Blend::kInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
  }
  return GL_ZERO;
}
// Alpha factors: the colour forms act on alpha in Direct3D; GL's constant-colour factor takes
// the constant's alpha for the alpha channel, as Direct3D's blend factor does.
GLenum GlCompare(Comparison c) {
  switch (c) {
    case Comparison::kNever: return GL_NEVER;
    case Comparison::kLess: return GL_LESS;
    case Comparison::kEqual: return GL_EQUAL;
    case Comparison::kLessEqual: return GL_LEQUAL;
    case Comparison::kGreater: return GL_GREATER;
    case Comparison::kNotEqual: return GL_NOTEQUAL;
    case Comparison::kGreaterEqual: return GL_GEQUAL;
    case Comparison::kAlways: return GL_ALWAYS;
  }
  return GL_ALWAYS;
}
GLenum GlStencilOp(StencilOp o) {
  switch (o) {
    case StencilOp::kKeep: return GL_KEEP;
    case StencilOp::kZero: return GL_ZERO;
    case StencilOp::kReplace: return GL_REPLACE;
    case StencilOp::kIncrSat: return GL_INCR;
    case StencilOp::kDecrSat: return GL_DECR;
    case StencilOp::kInvert: return GL_INVERT;
    case StencilOp::kIncr: return GL_INCR_WRAP;
    case StencilOp::kDecr: return GL_DECR_WRAP;
  }
  return GL_KEEP;
}
GLenum GlTopology(Topology t) {
  switch (t) {
    case Topology::kPointList: return GL_POINTS;
    case Topology::kLineList: return GL_LINES;
    case Topology::kLineStrip: return GL_LINE_STRIP;
    case Topology::kTriangleList: return GL_TRIANGLES;
    case Topology::kTriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
  }
}
struct VertexFormat {
  GLint size = 0;
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
};
VertexFormat GlVertexFormat(Format f) {
  switch (f) {
    case Format::kR32Float1: return {1, GL_FLOAT};
    case Format::kR32G32Float: return {2, GL_FLOAT};
    case Format::kR32G32B32Float: return {3, GL_FLOAT};
    case Format::kR32G32B32A32Float: return {4, GL_FLOAT};
    case Format::kR8G8B8A8UintVertex: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case Format::kR8G8B8A8UnormVertex:
    case Format::kR8G8B8A8Unorm: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    default: return {};
  }
}

enum Kind : int {
  kBuffer, kTexture, kSrv, kRtv, kDsv, kBlend, kDepth, kRaster, kSampler, kLayout, kVs, kPs
};

struct Element {
  std::string name;  // in_<semantic><index>
  Format format;
  uint32_t offset;
};

struct Object {
  int kind = kBuffer;
  GLuint name = 0;  // buffer, texture, sampler or shader
  BufferDesc buffer;
  Texture2DDesc texture;
  BlendDesc blend;
  DepthStencilDesc depth;
  RasterizerDesc raster;
  uint32_t viewOf = 0;
  std::vector<std::vector<uint8_t>> staging;  // staging textures: each level's bytes
  std::vector<Element> elements;              // input layouts
  std::vector<ShaderBinding> blocks, samplers;  // shaders
  bool mapped = false;
  // Colour textures: never again held by the window once their pixels had to leave it for a
  // use only the texture serves (sampling, several targets, a depth buffer, an upload), so a
  // texture used that way every frame is not moved back and forth.
  bool keepOutOfWindow = false;
  // Pixel shaders: reads the fragment's window position or its change along y, which turn over
  // with the window's rows.
  bool readsWindowY = false;
  // Depth-stencil textures: true while the texture holds only what its last full clear wrote
  // (`clearDepth`, `clearStencil`), so the same clear again would change nothing.
  bool depthAsCleared = false;
  float clearDepth = 0;
  uint8_t clearStencil = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------------------------

class GlDevice final : public Device {
 public:
  ~GlDevice() override;
  bool Init(std::string* error);

  FeatureLevel GetFeatureLevel() const override { return level_; }
  bool IsHardware() const override { return hardware_; }
  HResult CheckMultisampleQualityLevels(Format f, uint32_t samples, uint32_t* levels) override;
  std::string AdapterDescription() const override { return adapter_; }
  HResult CreateBuffer(const BufferDesc& d, const void* initial, Buffer* out) override;
  HResult CreateTexture2D(const Texture2DDesc& d, const SubresourceData* initial,
                          Texture* out) override;
  HResult CreateShaderResourceView(Texture t, ShaderResourceView* out) override {
    return MakeView(t, kBindShaderResource, kSrv, &out->id);
  }
  HResult CreateRenderTargetView(Texture t, RenderTargetView* out) override {
    return MakeView(t, kBindRenderTarget, kRtv, &out->id);
  }
  HResult CreateDepthStencilView(Texture t, DepthStencilView* out) override {
    return MakeView(t, kBindDepthStencil, kDsv, &out->id);
  }
  HResult CreateBlendState(const BlendDesc& d, BlendState* out) override;
  HResult CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState* out) override;
  HResult CreateRasterizerState(const RasterizerDesc& d, RasterizerState* out) override;
  HResult CreateSamplerState(const SamplerDesc& d, SamplerState* out) override;
  HResult CreateInputLayout(std::span<const InputElement> elements, const ShaderCode& vertexCode,
                            InputLayout* out) override;
  HResult CreateVertexShader(const ShaderCode& code, VertexShader* out) override {
    return MakeShader(code, GL_VERTEX_SHADER, kVs, &out->id);
  }
  HResult CreatePixelShader(const ShaderCode& code, PixelShader* out) override {
    return MakeShader(code, GL_FRAGMENT_SHADER, kPs, &out->id);
  }
  HResult LinkShaders(VertexShader vs, PixelShader ps) override {
    if (HResult r = Injected(Call::kLinkShaders); Failed(r)) return r;
    return ProgramOf(vs.id, ps.id) != 0 ? kOk : kInvalidArg;
  }
  Texture TextureOf(uint32_t viewId) const override;

  void IASetInputLayout(InputLayout l) override {
    layout_ = l.id;
    attribsDirty_ = true;
  }
  void IASetVertexBuffer(Buffer b, uint32_t stride, uint32_t offset) override {
    vertexBuffer_ = b.id;
    stride_ = stride;
    vertexOffset_ = offset;
    attribsDirty_ = true;
  }
  void IASetPrimitiveTopology(Topology t) override { topology_ = t; }
  bool CanDrawIndexed() const override { return true; }
  void IASetIndexBuffer(Buffer b) override { indexBuffer_ = b.id; }
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex) override;
  void VSSetShader(VertexShader s) override {
    vs_ = s.id;
    attribsDirty_ = true;
  }
  void PSSetShader(PixelShader s) override {
    ps_ = s.id;
    attribsDirty_ = true;
  }
  void VSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) override {
    BindBlocks(slot, b);
  }
  void PSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) override {
    BindBlocks(14 + slot, b);
  }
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
  // The program and the vertex inputs of a draw; false when no program can draw. A draw that
  // may write depth or stencil ends the bound depth texture's as-cleared state.
  bool PrepareDraw();
  // The slot of the draw framebuffer that holds a view of `texture` as a colour target (-1
  // when none does); whether its depth attachment is a view of it.
  int32_t BoundColourSlot(uint32_t texture) const;
  bool DepthBound(uint32_t texture) const;
  void ClearRenderTargetView(RenderTargetView v, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView v, uint32_t flags, float depth,
                             uint8_t stencil) override;
  HResult MapBuffer(Buffer b, MapType type, Mapped* out) override;
  void UnmapBuffer(Buffer b) override;
  HResult MapTexture(Texture t, uint32_t level, MapType type, Mapped* out) override;
  void UnmapTexture(Texture, uint32_t) override {}
  void UpdateBuffer(Buffer b, const void* data, uint32_t bytes) override;
  void UpdateTexture(Texture t, uint32_t level, const Box* box, const void* data,
                     uint32_t rowPitch) override;
  void CopySubresourceRegion(Texture dst, uint32_t dstLevel, uint32_t x, uint32_t y, Texture src,
                             uint32_t srcLevel, const Box* box) override;
  void ResolveSubresource(Texture dst, Texture src) override;
  bool CopyTexture(Texture dst, Texture src) override;
  void Flush() override { gl_.Flush(); }
  HResult CreateSwapChain(uint32_t width, uint32_t height, bool fullscreen) override;
  void ReleaseSwapChain() override;
  HResult GetBuffer(Texture* out) override;
  HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height) override;
  HResult SetFullscreenState(bool fullscreen) override;
  HResult Present(uint32_t syncInterval, uint32_t flags) override;
  bool CanPresentTexture() const override { return true; }
  HResult PresentTexture(Texture source, uint32_t syncInterval) override;
  std::vector<uint8_t> ReadWindow(int32_t* width, int32_t* height);
  int32_t HeldDeletedTextures();
  Texture WindowTexture() const { return Texture{windowFb_.texture}; }
  // SDL gives no output that holds a GL window: frames cannot wait for a vertical blank.
  HResult GetContainingOutput() override { return kNotFound; }
  HResult WaitForVBlank() override;
  int32_t DisplayIndex() const override {
    return window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : -1;
  }
  int32_t RefreshRate() const override {
    SDL_DisplayMode mode;
    const int index = DisplayIndex();
    return index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
  }

 protected:
  void ReleaseObject(uint32_t id) override;

 private:
  Object* Find(uint32_t id, int kind) const {
    if (id == 0 || id > objects_.size()) return nullptr;
    Object* o = objects_[id - 1].get();
    return o != nullptr && o->kind == kind ? o : nullptr;
  }
  uint32_t Add(Object o) {
    objects_.push_back(std::make_unique<Object>(std::move(o)));
    return static_cast<uint32_t>(objects_.size());
  }
  HResult MakeView(Texture t, uint32_t bind, int kind, uint32_t* out);
  template <class H, class Desc>
  HResult MakeDescribed(Call call, int kind, Desc Object::*field, const Desc& d, H* out);
  HResult MakeShader(const ShaderCode& code, GLenum stage, int kind, uint32_t* out);
  void BindBlocks(uint32_t binding, std::span<const Buffer> b);
  GLenum Target(const Object& tex) const {
    return tex.texture.samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  }
  // Attaches a texture level to the scratch framebuffer `fbo` (colour or depth-stencil).
  void Attach(GLuint fbo, GLenum binding, const Object& tex, uint32_t level);
  GLuint Program() { return ProgramOf(vs_, ps_); }
  GLuint ProgramOf(uint32_t vsId, uint32_t psId);
  void ApplyBlend();
  void ApplyDepth();
  void ApplyRaster();
  void ApplyViewport();
  void ApplyScissor();
  void BindTargets();
  // Shows a colour texture in the window, stretched to it, and swaps; a texture of the window's
  // size stays in the window's framebuffer from then on (`windowFb_`).
  void ShowInWindow(uint32_t texture, uint32_t syncInterval);
  // --- The texture the window's framebuffer holds (`windowFb_`).
  bool InWindow(uint32_t texture) const { return texture != 0 && texture == windowFb_.texture; }
  // Whether the window's framebuffer can take a texture's pixels: an 8-bit colour texture of
  // one sample, of the window's size and of its surface's (so that the rasteriser meets every
  // pixel at the place and in the order it does in the texture, and rounds alike), that never
  // had to leave it for good.
  bool FitsWindow(const Object& tex, int32_t width, int32_t height) const;
  // Moves the window's pixels into its texture, which then holds them again; `forGood` keeps
  // the texture out of the window from then on.
  void LeaveWindow(bool forGood);
  // Switches drawing into the window on or off: the clip origin and the rows of the viewport
  // and scissor follow the window's bottom-up rows, and the depth and stencil tests go off (no
  // depth view is bound then, and the window's own buffers must not be used).
  void DrawIntoWindow(bool on);
  // A held-back clear or copy is made before anything reads or writes its destination or
  // writes its source; a full clear of or copy into the destination drops it instead. `Touch`
  // is that check for one texture, `TouchBound` for the targets and textures a draw uses.
  void Touch(uint32_t texture, bool write) {
    if (pending_.dst != 0 &&
        (texture == pending_.dst || (write && pending_.src != 0 && texture == pending_.src)))
      MakePending();
  }
  void TouchBound();
  void MakePending();
  void ClearNow(uint32_t texture, const Object& tex, const float rgba[4]);
  // What the window shows for `texture`: the source of a copy held back into it.
  const Object* Shown(uint32_t texture);
  // A same-size colour blit of level 0 between two textures through the scratch framebuffers
  // (or the window's, for the texture it holds).
  void Blit(uint32_t dst, uint32_t src);

  // The texture unit textures are made and updated on: no sampler of any shader reads it, so a
  // creation or upload leaves the textures bound on the stages as the context had them (GL 3.3
  // guarantees 48 combined units).
  static constexpr uint32_t kScratchUnit = kStages;

  GlApi gl_;
  SDL_Window* window_ = nullptr;
  bool ownWindow_ = false;
  // SDL's offscreen driver keeps a window's surface at the size the window was made with,
  // whatever size the window is given later: the device then draws on a hidden window of its
  // own of the swap chain's size (`surface_`), so that the window's framebuffer holds a whole
  // frame. Null: the context draws on `window_`.
  bool offscreen_ = false;
  SDL_Window* surface_ = nullptr;
  SDL_Window* Surface() const { return surface_ != nullptr ? surface_ : window_; }
  void FitSurface(uint32_t width, uint32_t height);
  SDL_GLContext context_ = nullptr;
  FeatureLevel level_ = FeatureLevel::k11_0;
  bool hardware_ = true;
  std::string adapter_;
  GLint maxSamples_ = 0;
  bool anisotropy_ = false;

  std::vector<std::unique_ptr<Object>> objects_;  // by id - 1; null once released
  std::map<std::pair<uint32_t, uint32_t>, GLuint> programs_;  // (vs, ps) -> linked program
  GLuint vao_ = 0, drawFbo_ = 0, readFbo_ = 0, scratchFbo_ = 0, defaultSampler_ = 0;

  // Bound pipeline.
  uint32_t layout_ = 0, vertexBuffer_ = 0, stride_ = 0, vertexOffset_ = 0, vs_ = 0, ps_ = 0;
  uint32_t indexBuffer_ = 0;
  bool attribsDirty_ = true;
  std::vector<GLuint> enabledAttribs_;
  Topology topology_ = Topology::kTriangleList;
  uint32_t targets_[kMaxTargets] = {}, targetCount_ = 0, depthView_ = 0;
  uint32_t blend_ = 0, depth_ = 0, raster_ = 0, stencilRef_ = 0;
  float blendFactor_[4] = {};
  Viewport viewport_;  // as set, rows from the top
  Rect scissor_;

  // The one clear or copy held back (ids; dst 0 when none, src 0 for a clear to `rgba`). A
  // frame clears the back buffer, draws into the application surface and copies that into
  // the back buffer, which the present shows and the next frame clears again: held back, the
  // clear and the copy never run and the surface is shown itself. On a software renderer each
  // skips a full-screen pass.
  struct {
    uint32_t dst = 0, src = 0;
    float rgba[4] = {};
  } pending_;
  uint32_t stageTextures_[kStages] = {};  // texture ids bound for sampling, 0 for none

  // Swap chain.
  Texture backBuffer_;
  uint32_t swapWidth_ = 0, swapHeight_ = 0;
  int swapInterval_ = -1;

  // The window's own framebuffer. Once a texture of the window's size has been presented, its
  // pixels live there instead of in its GL texture: what is drawn into it goes straight to the
  // window, and presenting it again only swaps, one full-window pass fewer per frame. The
  // window counts its rows from the bottom; while it is the draw framebuffer (`toWindow_`) the
  // clip origin is the lower left and viewport and scissor rows are turned over, which
  // rasterises every pixel as the texture would. Reads turn the rows back over. A use that
  // only the texture serves (sampling, several targets, a depth view, a shader reading its
  // window position) moves the pixels back into it first.
  struct {
    bool usable = false;   // can hold a texture's pixels at all (see Init)
    uint32_t texture = 0;  // the texture whose pixels the window holds, 0 for none
    int32_t height = 0;    // its height: the window's rows are turned over about it
  } windowFb_;
  bool toWindow_ = false;
};

GlDevice::~GlDevice() {
  if (context_ != nullptr) {
    SDL_GL_MakeCurrent(Surface(), context_);
    pending_ = {};
    for (auto& [key, program] : programs_) gl_.DeleteProgram(program);
    for (uint32_t id = 1; id <= objects_.size(); ++id) ReleaseObject(id);
    GLuint fbos[] = {drawFbo_, readFbo_, scratchFbo_};
    gl_.DeleteFramebuffers(3, fbos);
    gl_.DeleteVertexArrays(1, &vao_);
    gl_.DeleteSamplers(1, &defaultSampler_);
    SDL_GL_DeleteContext(context_);
  }
  if (surface_ != nullptr) SDL_DestroyWindow(surface_);
  if (ownWindow_ && window_ != nullptr) SDL_DestroyWindow(window_);
}

bool GlDevice::Init(std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && InitVideo() != 0) {
    *error = std::string("SDL video: ") + SDL_GetError();
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Sdl_SetGlWindowAttributes();
  window_ = g_windowSource != nullptr ? g_windowSource() : nullptr;
  // The GL libraries a window or a context brings in stay for the process, as the main
  // window's do (the window layer says why).
  if (window_ == nullptr) {
    PlatformLibrary_KeepWhatLoads([&] {
      window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    });
    ownWindow_ = window_ != nullptr;
  }
  if (window_ == nullptr) {
    *error = std::string("window: ") + SDL_GetError();
    return false;
  }
  PlatformLibrary_KeepWhatLoads([&] { context_ = SDL_GL_CreateContext(window_); });
  if (context_ == nullptr) {
    *error = std::string("GL 3.3 core context: ") + SDL_GetError();
    return false;
  }
  std::string missing;
  if (!gl_.Load(&missing)) {
    *error = "GL entry point missing: " + missing;
    return false;
  }
  const char* renderer = reinterpret_cast<const char*>(gl_.GetString(GL_RENDERER));
  adapter_ = renderer != nullptr ? renderer : "";
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "SWR"})
    if (adapter_.find(soft) != std::string::npos) hardware_ = false;
  GLint side = 0;
  gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  level_ = side >= 16384 ? FeatureLevel::k11_0
           : side >= 8192 ? FeatureLevel::k10_0
           : side >= 4096 ? FeatureLevel::k9_3
                          : FeatureLevel::k9_1;
  gl_.GetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  GLint extensions = 0;
  gl_.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(SDL_GL_GetProcAddress("glGetStringi"));
  for (GLint i = 0; getStringi != nullptr && i < extensions; ++i) {
    const char* e = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, i));
    if (e != nullptr && (strcmp(e, "GL_EXT_texture_filter_anisotropic") == 0 ||
                         strcmp(e, "GL_ARB_texture_filter_anisotropic") == 0))
      anisotropy_ = true;
  }
  if (gl_.ClipControl == nullptr) {
    *error = "glClipControl is missing (needs GL 4.5 or ARB_clip_control)";
    return false;
  }
  gl_.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // The window's framebuffer takes a presented texture's pixels only where it keeps them as the
  // texture does: every channel in 8 bits (the engine blends with and reads the back buffer's
  // alpha), one sample, and a back buffer whose pixels stay where they are after a swap and
  // are never on show half-drawn. That is the single surface of SDL's offscreen driver (its
  // swaps change nothing); a double-buffered window may hand back any buffer after a swap, and
  // the pixels scripts can still read would be lost.
  {
    GLint doubleBuffered = 0, samples = 0;
    gl_.GetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    gl_.GetIntegerv(GL_SAMPLES, &samples);
    bool eightBits = true;
    for (GLenum size : {GLenum{GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE}, GLenum{GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE},
                        GLenum{GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE}, GLenum{GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE}}) {
      GLint bits = 0;
      gl_.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT, size, &bits);
      eightBits = eightBits && bits == 8;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    offscreen_ = driver != nullptr && strcmp(driver, "offscreen") == 0;
    int32_t w = 0, h = 0;
    windowFb_.usable = eightBits && samples == 0 && doubleBuffered == 0 && offscreen_ &&
                       Sdl_GetGlSurfaceSize(&w, &h);
    GLint box[4] = {};
    gl_.GetIntegerv(GL_VIEWPORT, box);
    viewport_.x = static_cast<float>(box[0]);
    viewport_.y = static_cast<float>(box[1]);
    viewport_.width = static_cast<float>(box[2]);
    viewport_.height = static_cast<float>(box[3]);
    gl_.GetIntegerv(GL_SCISSOR_BOX, box);
    scissor_ = {box[0], box[1], box[0] + box[2], box[1] + box[3]};
  }
  gl_.GenVertexArrays(1, &vao_);
  gl_.BindVertexArray(vao_);
  gl_.GenFramebuffers(1, &drawFbo_);
  gl_.GenFramebuffers(1, &readFbo_);
  gl_.GenFramebuffers(1, &scratchFbo_);
  gl_.GenSamplers(1, &defaultSampler_);  // GL's defaults differ; set Direct3D's
  gl_.SamplerParameteri(defaultSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gl_.SamplerParameteri(defaultSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.SamplerParameteri(defaultSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.SamplerParameteri(defaultSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  for (GLuint unit = 0; unit < kStages; ++unit) gl_.BindSampler(unit, defaultSampler_);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.Disable(GL_PROGRAM_POINT_SIZE);  // points are one pixel
  ApplyBlend();
  ApplyDepth();
  ApplyRaster();
  return true;
}

HResult GlDevice::CheckMultisampleQualityLevels(Format f, uint32_t samples, uint32_t* levels) {
  *levels = 0;
  if (GlFormat(f).internal == 0 || GlFormat(f).compressed) return kInvalidArg;
  if (samples == 1 || (samples <= 16 && static_cast<GLint>(samples) <= maxSamples_)) *levels = 1;
  return kOk;
}

// --- Resources ---------------------------------------------------------------------------------

HResult GlDevice::CreateBuffer(const BufferDesc& d, const void* initial, Buffer* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateBuffer); Failed(r)) return r;
  if (d.byteWidth == 0 || d.usage == Usage::kStaging) return kInvalidArg;
  Object o;
  o.kind = kBuffer;
  o.buffer = d;
  gl_.GenBuffers(1, &o.name);
  const GLenum target = (d.bind & kBindConstantBuffer) ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
  gl_.BindBuffer(target, o.name);
  gl_.BufferData(target, d.byteWidth, initial,
                 d.usage == Usage::kDynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  out->id = Add(std::move(o));
  return kOk;
}

HResult GlDevice::CreateTexture2D(const Texture2DDesc& d, const SubresourceData* initial,
                                  Texture* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateTexture2D); Failed(r)) return r;
  const TexFormat f = GlFormat(d.format);
  if (HResult r = Texture2D_Check(d, FeatureLevel_MaxTextureSide(level_)); Failed(r)) return r;
  if (f.internal == 0 || (d.samples > 1 && static_cast<GLint>(d.samples) > maxSamples_)) return kInvalidArg;
  const uint32_t levels = Texture2D_Levels(d);
  Object o;
  o.kind = kTexture;
  o.texture = d;
  o.texture.mipLevels = levels;
  if (d.usage == Usage::kStaging) {
    for (uint32_t l = 0; l < levels; ++l) {
      const uint32_t w = std::max(1u, d.width >> l), h = std::max(1u, d.height >> l);
      o.staging.emplace_back(size_t{Format_RowPitch(d.format, w)} * Format_Rows(d.format, h), 0);
    }
    out->id = Add(std::move(o));
    return kOk;
  }
  gl_.GenTextures(1, &o.name);
  // Made on the scratch unit, so the stages keep what the context bound on them.
  gl_.ActiveTexture(GL_TEXTURE0 + kScratchUnit);
  if (d.samples > 1) {
    gl_.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, o.name);
    gl_.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, d.samples, f.internal, d.width, d.height,
                              GL_TRUE);
  } else {
    gl_.BindTexture(GL_TEXTURE_2D, o.name);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    for (uint32_t l = 0; l < levels; ++l) {
      const uint32_t w = std::max(1u, d.width >> l), h = std::max(1u, d.height >> l);
      const void* data = initial != nullptr ? initial[l].data : nullptr;
      if (f.compressed) {
        const GLsizei bytes = static_cast<GLsizei>(Format_RowPitch(d.format, w) * Format_Rows(d.format, h));
        std::vector<uint8_t> packed;
        if (data != nullptr && initial[l].rowPitch != Format_RowPitch(d.format, w)) {
          packed.resize(bytes);
          for (uint32_t y = 0; y < Format_Rows(d.format, h); ++y)
            memcpy(packed.data() + size_t{y} * Format_RowPitch(d.format, w),
                   static_cast<const uint8_t*>(data) + size_t{y} * initial[l].rowPitch,
                   Format_RowPitch(d.format, w));
          data = packed.data();
        }
        gl_.CompressedTexImage2D(GL_TEXTURE_2D, l, f.internal, w, h, 0, data ? bytes : 0, data);
      } else {
        const uint32_t bpp = Format_RowPitch(d.format, 1);
        gl_.PixelStorei(GL_UNPACK_ROW_LENGTH,
                        data != nullptr ? static_cast<GLint>(initial[l].rowPitch / bpp) : 0);
        gl_.TexImage2D(GL_TEXTURE_2D, l, f.internal, w, h, 0, f.format, f.type, data);
      }
    }
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  gl_.ActiveTexture(GL_TEXTURE0);
  out->id = Add(std::move(o));
  return kOk;
}

HResult GlDevice::MakeView(Texture t, uint32_t bind, int kind, uint32_t* out) {
  *out = 0;
  if (HResult r = Injected(Call::kCreateView); Failed(r)) return r;
  const Object* tex = Find(t.id, kTexture);
  if (tex == nullptr || (tex->texture.bind & bind) == 0 || tex->texture.usage == Usage::kStaging)
    return kInvalidArg;
  Object o;
  o.kind = kind;
  o.viewOf = t.id;
  *out = Add(std::move(o));
  return kOk;
}

Texture GlDevice::TextureOf(uint32_t viewId) const {
  for (int k : {kSrv, kRtv, kDsv})
    if (const Object* o = Find(viewId, k)) return Texture{o->viewOf};
  return {};
}

// Blend, depth-stencil and rasterizer states are descriptions applied to GL at bind.
template <class H, class Desc>
HResult GlDevice::MakeDescribed(Call call, int kind, Desc Object::*field, const Desc& d, H* out) {
  *out = {};
  if (HResult r = Injected(call); Failed(r)) return r;
  Object o;
  o.kind = kind;
  o.*field = d;
  out->id = Add(std::move(o));
  return kOk;
}

HResult GlDevice::CreateBlendState(const BlendDesc& d, BlendState* out) {
  return MakeDescribed(Call::kCreateBlendState, kBlend, &Object::blend, d, out);
}
HResult GlDevice::CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState* out) {
  return MakeDescribed(Call::kCreateDepthStencilState, kDepth, &Object::depth, d, out);
}
HResult GlDevice::CreateRasterizerState(const RasterizerDesc& d, RasterizerState* out) {
  return MakeDescribed(Call::kCreateRasterizerState, kRaster, &Object::raster, d, out);
}
HResult GlDevice::CreateSamplerState(const SamplerDesc& d, SamplerState* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateSamplerState); Failed(r)) return r;
  Object o;
  o.kind = kSampler;
  gl_.GenSamplers(1, &o.name);
  GLenum minFilter, magFilter;
  if (d.anisotropic) {
    minFilter = GL_LINEAR_MIPMAP_LINEAR;
    magFilter = GL_LINEAR;
  } else {
    const bool minLinear = d.min == Filter::kLinear, mipLinear = d.mip == Filter::kLinear;
    minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                          : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    magFilter = d.mag == Filter::kLinear ? GL_LINEAR : GL_NEAREST;
  }
  gl_.SamplerParameteri(o.name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  gl_.SamplerParameteri(o.name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
  gl_.SamplerParameteri(o.name, GL_TEXTURE_WRAP_S, d.wrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  gl_.SamplerParameteri(o.name, GL_TEXTURE_WRAP_T, d.wrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  gl_.SamplerParameterf(o.name, GL_TEXTURE_LOD_BIAS, d.mipLodBias);
  gl_.SamplerParameterf(o.name, GL_TEXTURE_MIN_LOD, d.minLod);
  gl_.SamplerParameterf(o.name, GL_TEXTURE_MAX_LOD, d.maxLod);
  if (anisotropy_)
    gl_.SamplerParameterf(o.name, kAnisotropy,
                          d.anisotropic ? static_cast<float>(std::clamp(d.maxAnisotropy, 1u, 16u)) : 1.0f);
  out->id = Add(std::move(o));
  return kOk;
}

HResult GlDevice::CreateInputLayout(std::span<const InputElement> elements,
                                    const ShaderCode& vertexCode, InputLayout* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateInputLayout); Failed(r)) return r;
  Object o;
  o.kind = kLayout;
  for (const InputElement& e : elements) {
    if (GlVertexFormat(e.format).size == 0) return kInvalidArg;
    o.elements.push_back({std::string("in_") + e.semantic + std::to_string(e.index), e.format, e.offset});
  }
  for (const std::string& input : Shader_VertexInputs(vertexCode.source))
    if (std::none_of(o.elements.begin(), o.elements.end(),
                     [&](const Element& e) { return e.name == input; }))
      return kInvalidArg;
  out->id = Add(std::move(o));
  return kOk;
}

HResult GlDevice::MakeShader(const ShaderCode& code, GLenum stage, int kind, uint32_t* out) {
  *out = 0;
  if (HResult r = Injected(Call::kCreateShader); Failed(r)) return r;
  if (code.source.empty()) return kInvalidArg;
  GLuint s = gl_.CreateShader(stage);
  const GLchar* text = code.source.data();
  const GLint length = static_cast<GLint>(code.source.size());
  gl_.ShaderSource(s, 1, &text, &length);
  gl_.CompileShader(s);
  GLint ok = 0;
  gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl_.GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    SDL_Log("shader compile failed: %s", log);
    shaderLog_ = log;
    gl_.DeleteShader(s);
    return kInvalidArg;
  }
  Object o;
  o.kind = kind;
  o.name = s;
  if (stage == GL_FRAGMENT_SHADER)
    for (std::string_view word : {"gl_FragCoord", "gl_PointCoord", "gl_SamplePosition", "dFdy",
                                  "interpolateAtOffset"})
      o.readsWindowY = o.readsWindowY || code.source.find(word) != std::string_view::npos;
  o.blocks.assign(code.blocks.begin(), code.blocks.end());
  o.samplers.assign(code.samplers.begin(), code.samplers.end());
  *out = Add(std::move(o));
  return kOk;
}

void GlDevice::ReleaseObject(uint32_t id) {
  if (id == 0 || id > objects_.size() || objects_[id - 1] == nullptr) return;
  Object& o = *objects_[id - 1];
  if (id == pending_.dst) pending_ = {};
  Touch(id, true);
  switch (o.kind) {
    case kBuffer: gl_.DeleteBuffers(1, &o.name); break;
    case kTexture:
      if (o.name != 0) {
        // GL frees a deleted texture only once no framebuffer holds it, and deleting detaches
        // it only from the framebuffers bound at the time: the scratch ones would keep a
        // resized-away back buffer (a whole window of pixels) until their next use. Every use
        // attaches what it needs first, so they are emptied here.
        for (const auto& [fbo, binding] : {std::pair{readFbo_, GL_READ_FRAMEBUFFER},
                                          std::pair{scratchFbo_, GL_DRAW_FRAMEBUFFER}}) {
          gl_.BindFramebuffer(binding, fbo);
          gl_.FramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
          gl_.FramebufferTexture2D(binding, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, toWindow_ ? 0 : drawFbo_);
        gl_.DeleteTextures(1, &o.name);
      }
      break;
    case kSampler: gl_.DeleteSamplers(1, &o.name); break;
    case kVs:
    case kPs:
      for (auto it = programs_.begin(); it != programs_.end();) {
        if ((o.kind == kVs ? it->first.first : it->first.second) == id) {
          gl_.DeleteProgram(it->second);
          it = programs_.erase(it);
        } else {
          ++it;
        }
      }
      gl_.DeleteShader(o.name);
      break;
    default: break;
  }
  objects_[id - 1].reset();
  // The window's pixels go with their texture; a window still drawn into as its target is not.
  if (id == windowFb_.texture) {
    windowFb_.texture = 0;
    if (toWindow_) BindTargets();
  }
}

// --- Pipeline ----------------------------------------------------------------------------------

void GlDevice::BindBlocks(uint32_t binding, std::span<const Buffer> b) {
  for (size_t i = 0; i < b.size(); ++i) {
    const Object* o = Find(b[i].id, kBuffer);
    gl_.BindBufferBase(GL_UNIFORM_BUFFER, binding + static_cast<GLuint>(i), o ? o->name : 0);
  }
}

void GlDevice::PSSetShaderResources(uint32_t slot, std::span<const ShaderResourceView> v) {
  for (size_t i = 0; i < v.size() && slot + i < kStages; ++i) {
    gl_.ActiveTexture(GL_TEXTURE0 + slot + static_cast<GLenum>(i));
    const Object* view = Find(v[i].id, kSrv);
    const Object* tex = view ? Find(view->viewOf, kTexture) : nullptr;
    stageTextures_[slot + i] = tex != nullptr ? view->viewOf : 0;
    if (tex != nullptr) {
      gl_.BindTexture(Target(*tex), tex->name);
    } else {
      gl_.BindTexture(GL_TEXTURE_2D, 0);
      gl_.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    }
  }
  gl_.ActiveTexture(GL_TEXTURE0);
}

void GlDevice::PSSetSamplers(uint32_t slot, std::span<const SamplerState> s) {
  for (size_t i = 0; i < s.size() && slot + i < kStages; ++i) {
    const Object* o = Find(s[i].id, kSampler);
    gl_.BindSampler(slot + static_cast<GLuint>(i), o ? o->name : defaultSampler_);
  }
}

void GlDevice::Attach(GLuint fbo, GLenum binding, const Object& tex, uint32_t level) {
  gl_.BindFramebuffer(binding, fbo);
  const bool depth = GlFormat(tex.texture.format).depth;
  gl_.FramebufferTexture2D(binding, depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                           Target(tex), tex.name, static_cast<GLint>(level));
}

void GlDevice::BindTargets() {
  if (windowFb_.texture != 0) {
    // The window's texture alone as target 0 without a depth view is drawn in the window;
    // bound any other way, its pixels go back into it first.
    int32_t slot = -1;
    bool others = Find(depthView_, kDsv) != nullptr;
    for (uint32_t i = 0; i < targetCount_; ++i) {
      const Object* view = Find(targets_[i], kRtv);
      if (view == nullptr || Find(view->viewOf, kTexture) == nullptr) continue;
      if (view->viewOf == windowFb_.texture) slot = static_cast<int32_t>(i);
      else others = true;
    }
    if (slot == 0 && !others) {
      gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      DrawIntoWindow(true);
      return;
    }
    if (slot >= 0) {
      LeaveWindow(true);
      return;
    }
  }
  DrawIntoWindow(false);
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  GLenum buffers[kMaxTargets] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
  for (uint32_t i = 0; i < kMaxTargets; ++i) {
    const Object* view = i < targetCount_ ? Find(targets_[i], kRtv) : nullptr;
    const Object* tex = view ? Find(view->viewOf, kTexture) : nullptr;
    if (tex != nullptr) {
      gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, Target(*tex),
                               tex->name, 0);
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    } else {
      gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    }
  }
  const Object* view = Find(depthView_, kDsv);
  const Object* tex = view ? Find(view->viewOf, kTexture) : nullptr;
  gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                           tex ? Target(*tex) : GL_TEXTURE_2D, tex ? tex->name : 0, 0);
  gl_.DrawBuffers(kMaxTargets, buffers);
}

int32_t GlDevice::BoundColourSlot(uint32_t texture) const {
  for (uint32_t i = 0; i < targetCount_; ++i) {
    const Object* view = Find(targets_[i], kRtv);
    if (view != nullptr && view->viewOf == texture && Find(texture, kTexture) != nullptr)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool GlDevice::DepthBound(uint32_t texture) const {
  const Object* view = Find(depthView_, kDsv);
  return view != nullptr && view->viewOf == texture && Find(texture, kTexture) != nullptr;
}

void GlDevice::OMSetRenderTargets(std::span<const RenderTargetView> targets,
                                  DepthStencilView depth) {
  targetCount_ = static_cast<uint32_t>(std::min<size_t>(targets.size(), kMaxTargets));
  for (uint32_t i = 0; i < targetCount_; ++i) targets_[i] = targets[i].id;
  depthView_ = depth.id;
  BindTargets();
}

void GlDevice::ApplyBlend() {
  static const BlendDesc kDefault;
  const Object* o = Find(blend_, kBlend);
  const BlendDesc& d = o ? o->blend : kDefault;
  if (d.enable) gl_.Enable(GL_BLEND); else gl_.Disable(GL_BLEND);
  gl_.BlendFuncSeparate(GlBlend(d.src), GlBlend(d.dest), GlBlend(d.srcAlpha), GlBlend(d.destAlpha));
  gl_.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  gl_.BlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
  gl_.ColorMask(d.writeMask & 1, (d.writeMask >> 1) & 1, (d.writeMask >> 2) & 1,
                (d.writeMask >> 3) & 1);
}

void GlDevice::ApplyDepth() {
  static const DepthStencilDesc kDefault;
  const Object* o = Find(depth_, kDepth);
  const DepthStencilDesc& d = o ? o->depth : kDefault;
  // A framebuffer without depth or stencil passes both tests; the window's own buffers, if it
  // has them, stand for no depth view of the engine's.
  if (d.depthEnable && !toWindow_) gl_.Enable(GL_DEPTH_TEST); else gl_.Disable(GL_DEPTH_TEST);
  gl_.DepthFunc(GlCompare(d.depthFunc));
  gl_.DepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
  if (d.stencilEnable && !toWindow_) gl_.Enable(GL_STENCIL_TEST); else gl_.Disable(GL_STENCIL_TEST);
  gl_.StencilFunc(GlCompare(d.stencilFunc), static_cast<GLint>(stencilRef_ & 0xFF), d.readMask);
  gl_.StencilOp(GlStencilOp(d.fail), GlStencilOp(d.depthFail), GlStencilOp(d.pass));
  gl_.StencilMask(d.writeMask);
}

void GlDevice::ApplyRaster() {
  static const RasterizerDesc kDefault;
  const Object* o = Find(raster_, kRaster);
  const RasterizerDesc& d = o ? o->raster : kDefault;
  gl_.PolygonMode(GL_FRONT_AND_BACK, d.fill == FillMode::kWireframe ? GL_LINE : GL_FILL);
  if (d.cull == CullMode::kNone) {
    gl_.Disable(GL_CULL_FACE);
  } else {
    gl_.Enable(GL_CULL_FACE);
    gl_.CullFace(d.cull == CullMode::kFront ? GL_FRONT : GL_BACK);
  }
  // With the upper-left clip origin, window y runs down as on screen, so the winding GL sees
  // is the winding on screen.
  gl_.FrontFace(d.frontCounterClockwise ? GL_CCW : GL_CW);
  if (d.scissor) gl_.Enable(GL_SCISSOR_TEST); else gl_.Disable(GL_SCISSOR_TEST);
}

void GlDevice::OMSetBlendState(BlendState s, const float factor[4], uint32_t) {
  blend_ = s.id;
  if (factor != nullptr) memcpy(blendFactor_, factor, sizeof blendFactor_);
  else std::fill(blendFactor_, blendFactor_ + 4, 1.0f);
  ApplyBlend();
}
void GlDevice::OMSetDepthStencilState(DepthStencilState s, uint32_t stencilRef) {
  depth_ = s.id;
  stencilRef_ = stencilRef;
  ApplyDepth();
}
void GlDevice::RSSetState(RasterizerState s) {
  raster_ = s.id;
  ApplyRaster();
}
void GlDevice::RSSetViewport(const Viewport& v) {
  viewport_ = v;
  ApplyViewport();
}
void GlDevice::RSSetScissorRect(const Rect& r) {
  scissor_ = r;
  ApplyScissor();
}
// Rows count from the top as set; the window's count from its bottom.
void GlDevice::ApplyViewport() {
  const Viewport& v = viewport_;
  const GLint y = static_cast<GLint>(v.y), h = static_cast<GLsizei>(v.height);
  gl_.Viewport(static_cast<GLint>(v.x), toWindow_ ? windowFb_.height - y - h : y,
               static_cast<GLsizei>(v.width), h);
  gl_.DepthRange(v.minDepth, v.maxDepth);
}
void GlDevice::ApplyScissor() {
  const Rect& r = scissor_;
  const GLint h = std::max(0, r.bottom - r.top);
  gl_.Scissor(r.left, toWindow_ ? windowFb_.height - r.top - h : r.top, std::max(0, r.right - r.left), h);
}

GLuint GlDevice::ProgramOf(uint32_t vsId, uint32_t psId) {
  const auto key = std::make_pair(vsId, psId);
  if (auto it = programs_.find(key); it != programs_.end()) return it->second;
  const Object* vs = Find(vsId, kVs);
  const Object* ps = Find(psId, kPs);
  if (vs == nullptr || ps == nullptr) return 0;
  GLuint p = gl_.CreateProgram();
  gl_.AttachShader(p, vs->name);
  gl_.AttachShader(p, ps->name);
  gl_.LinkProgram(p);
  GLint ok = 0;
  gl_.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl_.GetProgramInfoLog(p, sizeof log - 1, nullptr, log);
    SDL_Log("shader link failed: %s", log);
    shaderLog_ = log;
    gl_.DeleteProgram(p);
    programs_[key] = 0;
    return 0;
  }
  gl_.UseProgram(p);
  for (const Object* s : {vs, ps}) {
    const GLuint base = s == vs ? 0 : 14;
    for (const ShaderBinding& b : s->blocks) {
      const GLuint index = gl_.GetUniformBlockIndex(p, b.name.c_str());
      if (index != GL_INVALID_INDEX) gl_.UniformBlockBinding(p, index, base + b.slot);
    }
    for (const ShaderBinding& b : s->samplers) {
      const GLint at = gl_.GetUniformLocation(p, b.name.c_str());
      if (at >= 0) gl_.Uniform1i(at, static_cast<GLint>(b.slot));
    }
  }
  programs_[key] = p;
  return p;
}

void GlDevice::Draw(uint32_t vertexCount, uint32_t startVertex) {
  if (!PrepareDraw()) return;
  gl_.DrawArrays(GlTopology(topology_), static_cast<GLint>(startVertex),
                 static_cast<GLsizei>(vertexCount));
}

void GlDevice::DrawIndexed(uint32_t indexCount, uint32_t startIndex) {
  const Object* ib = Find(indexBuffer_, kBuffer);
  if (ib == nullptr || (ib->buffer.bind & kBindIndexBuffer) == 0 ||
      (uint64_t{startIndex} + indexCount) * 2 > ib->buffer.byteWidth || !PrepareDraw())
    return;
  // The element binding belongs to the vertex array object, which is the device's only one.
  gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name);
  gl_.DrawElements(GlTopology(topology_), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(uintptr_t{startIndex} * 2));
}

bool GlDevice::PrepareDraw() {
  const GLuint program = Program();
  if (program == 0) return false;
  if (pending_.dst != 0) TouchBound();
  if (windowFb_.texture != 0) {
    // Sampled, the window's texture must hold its pixels; and a shader that reads its window
    // position draws into the texture, whose rows run as it expects.
    const Object* ps = Find(ps_, kPs);
    bool leave = toWindow_ && ps != nullptr && ps->readsWindowY;
    for (uint32_t texture : stageTextures_) leave = leave || InWindow(texture);
    if (leave) LeaveWindow(true);
  }
  if (const Object* view = Find(depthView_, kDsv)) {
    Object* tex = Find(view->viewOf, kTexture);
    const Object* state = Find(depth_, kDepth);
    static const DepthStencilDesc kDefault;
    const DepthStencilDesc& d = state ? state->depth : kDefault;
    // GL writes depth only under the depth test, stencil only under the stencil test.
    if (tex != nullptr && ((d.depthEnable && d.depthWrite) || (d.stencilEnable && d.writeMask != 0)))
      tex->depthAsCleared = false;
  }
  gl_.UseProgram(program);
  if (attribsDirty_) {
    for (GLuint a : enabledAttribs_) gl_.DisableVertexAttribArray(a);
    enabledAttribs_.clear();
    const Object* layout = Find(layout_, kLayout);
    const Object* vb = Find(vertexBuffer_, kBuffer);
    if (layout != nullptr && vb != nullptr) {
      gl_.BindBuffer(GL_ARRAY_BUFFER, vb->name);
      for (const Element& e : layout->elements) {
        const GLint at = gl_.GetAttribLocation(program, e.name.c_str());
        if (at < 0) continue;
        const VertexFormat f = GlVertexFormat(e.format);
        gl_.VertexAttribPointer(static_cast<GLuint>(at), f.size, f.type, f.normalized,
                                static_cast<GLsizei>(stride_),
                                reinterpret_cast<const void*>(uintptr_t{e.offset} + vertexOffset_));
        gl_.EnableVertexAttribArray(static_cast<GLuint>(at));
        enabledAttribs_.push_back(static_cast<GLuint>(at));
      }
    }
    attribsDirty_ = false;
  }
  return true;
}

void GlDevice::ClearRenderTargetView(RenderTargetView v, const float rgba[4]) {
  const Object* view = Find(v.id, kRtv);
  const Object* tex = view ? Find(view->viewOf, kTexture) : nullptr;
  if (tex == nullptr) return;
  // The clear overwrites all a held-back clear or copy would have written.
  if (view->viewOf == pending_.dst) pending_ = {};
  Touch(view->viewOf, true);
  if (pending_.dst == 0) {
    pending_.dst = view->viewOf;
    std::copy(rgba, rgba + 4, pending_.rgba);
    return;
  }
  ClearNow(view->viewOf, *tex, rgba);
}

void GlDevice::ClearNow(uint32_t texture, const Object& tex, const float rgba[4]) {
  // Direct3D's clears ignore the scissor and the write masks. A target the draw framebuffer
  // holds is cleared there: a change of framebuffer makes a software renderer finish what was
  // drawn so far as a pass of its own.
  const int32_t slot = BoundColourSlot(texture);
  if (InWindow(texture)) {
    // The window's framebuffer through the plain clear: Mesa's offscreen surface ignores a
    // clear of its draw buffer by index.
    if (slot < 0) gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    ApplyBlend();
    ApplyRaster();
    if (slot < 0) BindTargets();
    return;
  }
  if (slot >= 0) {
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearBufferfv(GL_COLOR, slot, rgba);
    ApplyBlend();
    ApplyRaster();
    return;
  }
  Attach(scratchFbo_, GL_DRAW_FRAMEBUFFER, tex, 0);
  GLenum buffer = GL_COLOR_ATTACHMENT0;
  gl_.DrawBuffers(1, &buffer);
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.ClearBufferfv(GL_COLOR, 0, rgba);
  ApplyBlend();
  ApplyRaster();
  BindTargets();
}

void GlDevice::ClearDepthStencilView(DepthStencilView v, uint32_t flags, float depth,
                                     uint8_t stencil) {
  const Object* view = Find(v.id, kDsv);
  Object* tex = view ? Find(view->viewOf, kTexture) : nullptr;
  if (tex == nullptr || (flags & (kClearDepth | kClearStencil)) == 0) return;
  const bool full = (flags & kClearDepth) && (flags & kClearStencil);
  // Nothing wrote depth or stencil since the same clear: the texture already holds it. A room
  // that uses neither clears them every frame; each clear is a full-screen pass in software.
  if (full && tex->depthAsCleared && tex->clearDepth == depth && tex->clearStencil == stencil)
    return;
  tex->depthAsCleared = full;
  tex->clearDepth = depth;
  tex->clearStencil = stencil;
  if (DepthBound(view->viewOf)) {
    // Cleared in the draw framebuffer that holds it, as colour targets are.
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.DepthMask(GL_TRUE);
    gl_.StencilMask(0xFF);
    const GLint s = stencil;
    if (full) gl_.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, s);
    else if (flags & kClearDepth) gl_.ClearBufferfv(GL_DEPTH, 0, &depth);
    else gl_.ClearBufferiv(GL_STENCIL, 0, &s);
    ApplyDepth();
    ApplyRaster();
    return;
  }
  gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFbo_);
  gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  Attach(scratchFbo_, GL_DRAW_FRAMEBUFFER, *tex, 0);
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.DepthMask(GL_TRUE);
  gl_.StencilMask(0xFF);
  const GLint s = stencil;
  if ((flags & kClearDepth) && (flags & kClearStencil)) gl_.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, s);
  else if (flags & kClearDepth) gl_.ClearBufferfv(GL_DEPTH, 0, &depth);
  else gl_.ClearBufferiv(GL_STENCIL, 0, &s);
  gl_.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  ApplyDepth();
  ApplyRaster();
  BindTargets();
}

HResult GlDevice::MapBuffer(Buffer b, MapType type, Mapped* out) {
  *out = {};
  if (HResult r = Injected(Call::kMap); Failed(r)) return r;
  Object* o = Find(b.id, kBuffer);
  if (o == nullptr || o->buffer.usage != Usage::kDynamic || o->mapped ||
      (type != MapType::kWriteDiscard && type != MapType::kWriteNoOverwrite))
    return kInvalidArg;
  GLbitfield access = GL_MAP_WRITE_BIT;
  access |= type == MapType::kWriteDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT;
  const GLenum target = (o->buffer.bind & kBindConstantBuffer) ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
  gl_.BindBuffer(target, o->name);
  out->data = gl_.MapBufferRange(target, 0, o->buffer.byteWidth, access);
  if (out->data == nullptr) return kInvalidArg;
  out->rowPitch = o->buffer.byteWidth;
  o->mapped = true;
  return kOk;
}

void GlDevice::UnmapBuffer(Buffer b) {
  Object* o = Find(b.id, kBuffer);
  if (o == nullptr || !o->mapped) return;
  const GLenum target = (o->buffer.bind & kBindConstantBuffer) ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
  gl_.BindBuffer(target, o->name);
  gl_.UnmapBuffer(target);
  o->mapped = false;
}

HResult GlDevice::MapTexture(Texture t, uint32_t level, MapType type, Mapped* out) {
  *out = {};
  if (HResult r = Injected(Call::kMap); Failed(r)) return r;
  Object* o = Find(t.id, kTexture);
  if (o == nullptr || o->texture.usage != Usage::kStaging || level >= o->staging.size() ||
      type != MapType::kRead)
    return kInvalidArg;
  out->data = o->staging[level].data();
  out->rowPitch = Format_RowPitch(o->texture.format, std::max(1u, o->texture.width >> level));
  return kOk;
}

void GlDevice::UpdateBuffer(Buffer b, const void* data, uint32_t bytes) {
  const Object* o = Find(b.id, kBuffer);
  if (o == nullptr || data == nullptr) return;
  const GLenum target = (o->buffer.bind & kBindConstantBuffer) ? GL_UNIFORM_BUFFER : GL_ARRAY_BUFFER;
  gl_.BindBuffer(target, o->name);
  gl_.BufferSubData(target, 0, std::min(bytes, o->buffer.byteWidth), data);
}

void GlDevice::UpdateTexture(Texture t, uint32_t level, const Box* box, const void* data,
                             uint32_t rowPitch) {
  Object* o = Find(t.id, kTexture);
  if (o == nullptr || data == nullptr || o->name == 0 || o->texture.samples > 1 ||
      level >= o->texture.mipLevels)
    return;
  Touch(t.id, true);
  if (InWindow(t.id)) LeaveWindow(true);
  o->depthAsCleared = false;
  const uint32_t w = std::max(1u, o->texture.width >> level);
  const uint32_t h = std::max(1u, o->texture.height >> level);
  const Box b = box ? *box : Box{0, 0, w, h};
  if (b.right > w || b.bottom > h || b.left >= b.right || b.top >= b.bottom) return;
  const TexFormat f = GlFormat(o->texture.format);
  // Uploaded through the scratch unit: the stages keep their textures.
  gl_.ActiveTexture(GL_TEXTURE0 + kScratchUnit);
  gl_.BindTexture(GL_TEXTURE_2D, o->name);
  if (f.compressed) {
    const uint32_t bw = b.right - b.left, bh = b.bottom - b.top;
    const uint32_t pitch = Format_RowPitch(o->texture.format, bw);
    std::vector<uint8_t> packed(size_t{pitch} * Format_Rows(o->texture.format, bh));
    for (uint32_t y = 0; y < Format_Rows(o->texture.format, bh); ++y)
      memcpy(packed.data() + size_t{y} * pitch, static_cast<const uint8_t*>(data) + size_t{y} * rowPitch, pitch);
    gl_.CompressedTexSubImage2D(GL_TEXTURE_2D, level, b.left, b.top, bw, bh, f.internal,
                                static_cast<GLsizei>(packed.size()), packed.data());
  } else {
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH,
                    static_cast<GLint>(rowPitch / Format_RowPitch(o->texture.format, 1)));
    gl_.TexSubImage2D(GL_TEXTURE_2D, level, b.left, b.top, b.right - b.left, b.bottom - b.top,
                      f.format, f.type, data);
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  gl_.ActiveTexture(GL_TEXTURE0);
}

void GlDevice::CopySubresourceRegion(Texture dst, uint32_t dstLevel, uint32_t x, uint32_t y,
                                     Texture src, uint32_t srcLevel, const Box* box) {
  Object* d = Find(dst.id, kTexture);
  const Object* s = Find(src.id, kTexture);
  if (d == nullptr || s == nullptr || d->texture.usage != Usage::kStaging || s->name == 0 ||
      s->texture.samples > 1 || d->texture.format != s->texture.format ||
      dstLevel >= d->staging.size() || srcLevel >= s->texture.mipLevels)
    return;
  const TexFormat f = GlFormat(s->texture.format);
  if (f.compressed) return;
  Touch(src.id, false);
  const uint32_t sw = std::max(1u, s->texture.width >> srcLevel);
  const uint32_t sh = std::max(1u, s->texture.height >> srcLevel);
  const uint32_t dw = std::max(1u, d->texture.width >> dstLevel);
  const uint32_t dh = std::max(1u, d->texture.height >> dstLevel);
  const Box b = box ? *box : Box{0, 0, sw, sh};
  if (b.right > sw || b.bottom > sh || b.left >= b.right || b.top >= b.bottom) return;
  const uint32_t bw = b.right - b.left, bh = b.bottom - b.top;
  if (uint64_t{x} + bw > dw || uint64_t{y} + bh > dh) return;
  const uint32_t bpp = Format_RowPitch(s->texture.format, 1);
  uint8_t* at = d->staging[dstLevel].data() + (size_t{y} * dw + x) * bpp;
  gl_.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(dw));
  if (InWindow(src.id)) {
    // Read where the window keeps the pixels, its rows from the bottom, and turned over.
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_.ReadPixels(b.left, windowFb_.height - static_cast<GLint>(b.bottom), bw, bh, f.format, f.type, at);
    gl_.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    const size_t pitch = size_t{dw} * bpp, row = size_t{bw} * bpp;
    for (uint32_t i = 0; i < bh / 2; ++i)
      std::swap_ranges(at + i * pitch, at + i * pitch + row, at + (bh - 1 - i) * pitch);
    return;
  }
  Attach(readFbo_, GL_READ_FRAMEBUFFER, *s, srcLevel);
  if (!f.depth) gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl_.ReadPixels(b.left, b.top, bw, bh, f.format, f.type, at);
  gl_.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl_.FramebufferTexture2D(GL_READ_FRAMEBUFFER, f.depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_2D, 0, 0);
  if (f.depth) {
    // GL packs depth in the high 24 bits and stencil low; Direct3D the other way round.
    for (uint32_t row = 0; row < bh; ++row) {
      uint32_t* p = reinterpret_cast<uint32_t*>(at + size_t{row} * dw * 4);
      for (uint32_t i = 0; i < bw; ++i) p[i] = (p[i] >> 8) | (p[i] << 24);
    }
  }
}

void GlDevice::ResolveSubresource(Texture dst, Texture src) {
  const Object* d = Find(dst.id, kTexture);
  const Object* s = Find(src.id, kTexture);
  if (d == nullptr || s == nullptr || d->name == 0 || s->name == 0 ||
      d->texture.width != s->texture.width || d->texture.height != s->texture.height)
    return;
  Touch(src.id, false);
  Touch(dst.id, true);
  Blit(dst.id, src.id);
}

void GlDevice::Blit(uint32_t dstId, uint32_t srcId) {
  const Object* src = Find(srcId, kTexture);
  if (src == nullptr) return;
  // A multisampled source is resolved into the texture itself: GL resolves no turned-over blit.
  if (InWindow(dstId) && src->texture.samples > 1) LeaveWindow(true);
  const Object* dst = Find(dstId, kTexture);
  if (dst == nullptr) return;
  const bool fromWindow = InWindow(srcId), intoWindow = InWindow(dstId);
  if (fromWindow) gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  else Attach(readFbo_, GL_READ_FRAMEBUFFER, *src, 0);
  if (intoWindow) {
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  } else {
    Attach(scratchFbo_, GL_DRAW_FRAMEBUFFER, *dst, 0);
    GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl_.DrawBuffers(1, &buffer);
  }
  gl_.Disable(GL_SCISSOR_TEST);
  gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const GLint w = static_cast<GLint>(src->texture.width), h = static_cast<GLint>(src->texture.height);
  // Between the window and a texture the rows turn over.
  const bool flip = fromWindow != intoWindow;
  gl_.BlitFramebuffer(0, 0, w, h, 0, flip ? h : 0, w, flip ? 0 : h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  ApplyBlend();
  ApplyRaster();
  BindTargets();
}

bool GlDevice::CopyTexture(Texture dst, Texture src) {
  const Object* d = Find(dst.id, kTexture);
  const Object* s = Find(src.id, kTexture);
  if (d == nullptr || s == nullptr || dst.id == src.id || d->name == 0 || s->name == 0 ||
      d->texture.samples > 1 || s->texture.samples > 1 ||
      d->texture.width != s->texture.width || d->texture.height != s->texture.height ||
      d->texture.format != s->texture.format || GlFormat(s->texture.format).depth)
    return false;
  // A clear or copy still held back into the same destination is overwritten whole.
  if (dst.id == pending_.dst) pending_ = {};
  Touch(src.id, false);
  Touch(dst.id, true);
  // Only one is held back: one held for another texture is made first.
  if (pending_.dst != 0) MakePending();
  pending_.dst = dst.id;
  pending_.src = src.id;
  return true;
}

void GlDevice::TouchBound() {
  for (uint32_t i = 0; i < targetCount_ && pending_.dst != 0; ++i)
    if (const Object* view = Find(targets_[i], kRtv)) Touch(view->viewOf, true);
  for (uint32_t texture : stageTextures_)
    if (pending_.dst != 0) Touch(texture, false);
}

void GlDevice::MakePending() {
  const auto held = pending_;
  pending_ = {};
  const Object* d = Find(held.dst, kTexture);
  if (d == nullptr) return;
  if (held.src == 0) ClearNow(held.dst, *d, held.rgba);
  else Blit(held.dst, held.src);
}

const Object* GlDevice::Shown(uint32_t texture) {
  if (texture == pending_.dst && pending_.src != 0) return Find(pending_.src, kTexture);
  Touch(texture, false);
  return Find(texture, kTexture);
}

// --- Swap chain --------------------------------------------------------------------------------

HResult GlDevice::CreateSwapChain(uint32_t width, uint32_t height, bool fullscreen) {
  if (HResult r = Injected(Call::kCreateSwapChain); Failed(r)) return r;
  ReleaseSwapChain();
  Texture2DDesc d;
  d.width = width;
  d.height = height;
  d.format = Format::kB8G8R8A8Unorm;
  d.bind = kBindRenderTarget | kBindShaderResource;
  if (HResult r = CreateTexture2D(d, nullptr, &backBuffer_); Failed(r)) return r;
  swapWidth_ = width;
  swapHeight_ = height;
  if (ownWindow_) SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
  FitSurface(width, height);
  if (fullscreen) return SetFullscreenState(true);
  return kOk;
}

void GlDevice::FitSurface(uint32_t width, uint32_t height) {
  int32_t w = 0, h = 0;
  if (!offscreen_ || (Sdl_GetGlSurfaceSize(&w, &h) && static_cast<uint32_t>(w) == width &&
                      static_cast<uint32_t>(h) == height))
    return;
  // The pixels the window holds go back into their texture before the surface changes.
  if (windowFb_.texture != 0) LeaveWindow(false);
  SDL_Window* made = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      static_cast<int>(width), static_cast<int>(height),
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (made == nullptr) return;
  if (SDL_GL_MakeCurrent(made, context_) != 0) {
    SDL_DestroyWindow(made);
    SDL_GL_MakeCurrent(Surface(), context_);
    return;
  }
  if (surface_ != nullptr) SDL_DestroyWindow(surface_);
  surface_ = made;
}

void GlDevice::ReleaseSwapChain() {
  Release(&backBuffer_);
  swapWidth_ = swapHeight_ = 0;
}

HResult GlDevice::GetBuffer(Texture* out) {
  *out = {};
  if (HResult r = Injected(Call::kGetBuffer); Failed(r)) return r;
  if (!backBuffer_) return kInvalidCall;
  *out = backBuffer_;
  return kOk;
}

HResult GlDevice::ResizeBuffers(uint32_t, uint32_t width, uint32_t height) {
  if (HResult r = Injected(Call::kResizeBuffers); Failed(r)) return r;
  if (!backBuffer_) return kInvalidCall;
  return CreateSwapChain(width, height, false);
}

HResult GlDevice::SetFullscreenState(bool fullscreen) {
  if (HResult r = Injected(Call::kSetFullscreenState); Failed(r)) return r;
  // Only the game window's own mode changes, never the desktop's.
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) != 0)
    return kNotCurrentlyAvailable;
  return kOk;
}

HResult GlDevice::Present(uint32_t syncInterval, uint32_t) {
  if (HResult r = Injected(Call::kPresent); Failed(r)) return r;
  if (Find(backBuffer_.id, kTexture) == nullptr) return kInvalidCall;
  ShowInWindow(backBuffer_.id, syncInterval);
  return kOk;
}

HResult GlDevice::PresentTexture(Texture source, uint32_t syncInterval) {
  if (HResult r = Injected(Call::kPresent); Failed(r)) return r;
  if (!backBuffer_) return kInvalidCall;
  const Object* tex = Find(source.id, kTexture);
  if (tex == nullptr || tex->name == 0 || tex->texture.format == Format::kD24UnormS8Uint)
    return kInvalidArg;
  ShowInWindow(source.id, syncInterval);
  return kOk;
}

bool GlDevice::FitsWindow(const Object& tex, int32_t width, int32_t height) const {
  const Texture2DDesc& d = tex.texture;
  int32_t surfaceWidth = 0, surfaceHeight = 0;
  return windowFb_.usable && !tex.keepOutOfWindow && tex.name != 0 &&
         (d.format == Format::kR8G8B8A8Unorm || d.format == Format::kB8G8R8A8Unorm) &&
         d.samples == 1 && d.mipLevels == 1 && (d.bind & kBindRenderTarget) != 0 &&
         static_cast<int64_t>(d.width) == width && static_cast<int64_t>(d.height) == height &&
         Sdl_GetGlSurfaceSize(&surfaceWidth, &surfaceHeight) && surfaceWidth == width &&
         surfaceHeight == height;
}

void GlDevice::ShowInWindow(uint32_t texture, uint32_t syncInterval) {
  if (static_cast<int>(syncInterval) != swapInterval_) {
    SDL_GL_SetSwapInterval(syncInterval > 0 ? 1 : 0);
    swapInterval_ = static_cast<int>(syncInterval);
  }
  // What the window really shows: SDL's own figure can be the size a full-screen switch asked for.
  int32_t w = 0, h = 0;
  Sdl_GetDrawableSize(window_, &w, &h);
  const Object* presented = Find(texture, kTexture);
  if (InWindow(texture) && !FitsWindow(*presented, w, h)) LeaveWindow(false);
  if (InWindow(texture)) {
    // Its pixels are in the window already; a clear or copy held back for it is made there.
    if (pending_.dst == texture) MakePending();
  } else {
    // The window changes hands: the texture it held takes its pixels back.
    if (windowFb_.texture != 0) LeaveWindow(false);
    // The texture's row 0 is the top; the window's framebuffer counts rows from the bottom.
    const Object* tex = Shown(texture);
    Attach(readFbo_, GL_READ_FRAMEBUFFER, *tex, 0);
    gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLint sw = static_cast<GLint>(tex->texture.width), sh = static_cast<GLint>(tex->texture.height);
    gl_.BlitFramebuffer(0, 0, sw, sh, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Of the window's size, the texture stays there: the window now holds exactly what it
    // holds (a copy held back into it included), and the next frame is drawn in the window.
    if (FitsWindow(*presented, w, h)) {
      if (pending_.dst == texture) pending_ = {};
      windowFb_.texture = texture;
      windowFb_.height = h;
    }
  }
  SDL_GL_SwapWindow(Surface());
  ApplyBlend();
  ApplyRaster();
  BindTargets();
}

void GlDevice::LeaveWindow(bool forGood) {
  const uint32_t id = windowFb_.texture;
  windowFb_.texture = 0;
  if (Object* tex = Find(id, kTexture)) {
    tex->keepOutOfWindow = tex->keepOutOfWindow || forGood;
    const GLint w = static_cast<GLint>(tex->texture.width), h = static_cast<GLint>(tex->texture.height);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Attach(scratchFbo_, GL_DRAW_FRAMEBUFFER, *tex, 0);
    GLenum buffer = GL_COLOR_ATTACHMENT0;
    gl_.DrawBuffers(1, &buffer);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.BlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ApplyBlend();
    ApplyRaster();
  }
  BindTargets();
}

void GlDevice::DrawIntoWindow(bool on) {
  if (on == toWindow_) return;
  toWindow_ = on;
  gl_.ClipControl(on ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  ApplyViewport();
  ApplyScissor();
  ApplyDepth();
}

std::vector<uint8_t> GlDevice::ReadWindow(int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  Sdl_GetDrawableSize(window_, &w, &h);
  *width = w;
  *height = h;
  std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (rows.empty()) return rows;
  // The window's framebuffer keeps its own read buffer (the one its frames are drawn to).
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl_.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL's row 0 is the bottom.
  const size_t pitch = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h / 2; ++y)
    std::swap_ranges(rows.begin() + static_cast<std::ptrdiff_t>(y * pitch),
                     rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * pitch),
                     rows.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * pitch));
  return rows;
}

HResult GlDevice::WaitForVBlank() {
  // GL has no blank wait of its own: sleep to the next refresh tick of the display's rate.
  DisplayModeInfo mode;
  const int rate = Gl_CurrentDisplayMode(&mode) && mode.refreshRate > 0 ? mode.refreshRate : 60;
  const uint64_t period = 1000000000ull / static_cast<uint64_t>(rate);
  const uint64_t now = SDL_GetPerformanceCounter() * 1000000000ull / SDL_GetPerformanceFrequency();
  std::this_thread::sleep_for(std::chrono::nanoseconds(period - now % period));
  return kOk;
}

// ---------------------------------------------------------------------------------------------
// Entry points of the back end
// ---------------------------------------------------------------------------------------------

bool Gl_KeepLibraryLoaded() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && InitVideo() != 0) return false;
  static const bool loaded = [] {
    bool ok = false;
    PlatformLibrary_KeepWhatLoads([&] { ok = SDL_GL_LoadLibrary(nullptr) == 0; });
    return ok;
  }();
  return loaded;
}

void Gl_SetWindowSource(WindowSource source) {
  g_windowSource = source;
}

std::unique_ptr<Device> Gl_CreateDevice(std::string* error) {
  auto device = std::make_unique<GlDevice>();
  if (!device->Init(error)) return nullptr;
  return device;
}

int32_t Gl_BitsPerPixel(uint32_t sdlFormat) {
  return SDL_BYTESPERPIXEL(sdlFormat) == 4 ? 32 : static_cast<int32_t>(SDL_BITSPERPIXEL(sdlFormat));
}

bool Gl_CurrentDisplayMode(DisplayModeInfo* out) {
  *out = {};
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return false;
  out->width = mode.w;
  out->height = mode.h;
  out->refreshRate = mode.refresh_rate;
  out->bitsPerPixel = Gl_BitsPerPixel(mode.format);
  return true;
}

bool Gl_ChangeDisplayMode(const DisplayModeInfo& want, bool test) {
  DisplayModeInfo current;
  if (!Gl_CurrentDisplayMode(&current)) return false;
  SDL_DisplayMode asked = {};
  asked.w = want.width > 0 ? want.width : current.width;
  asked.h = want.height > 0 ? want.height : current.height;
  asked.refresh_rate = want.refreshRate > 0 ? want.refreshRate : current.refreshRate;
  SDL_DisplayMode closest;
  if (SDL_GetClosestDisplayMode(0, &asked, &closest) == nullptr) return false;
  const int bits = Gl_BitsPerPixel(closest.format);
  if (want.bitsPerPixel > 0 && bits != want.bitsPerPixel) return false;
  if (test) return true;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  return window != nullptr && SDL_SetWindowDisplayMode(window, &closest) == 0;
}

void Gl_GetGlobalMouse(int32_t* x, int32_t* y) {
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  *x = gx;
  *y = gy;
}

void Gl_SetGlobalMouse(int32_t x, int32_t y) {
  SDL_WarpMouseGlobal(x, y);
}

bool Gl_SetSwapInterval(int interval) {
  return SDL_GL_GetCurrentContext() != nullptr && SDL_GL_SetSwapInterval(interval) == 0;
}

// A texture name a framebuffer still holds that is no live texture of the device's: a deleted
// texture whose pixels GL keeps for that framebuffer.
int32_t GlDevice::HeldDeletedTextures() {
  std::vector<GLuint> live;
  for (const auto& o : objects_)
    if (o != nullptr && o->kind == kTexture) live.push_back(o->name);
  int32_t held = 0;
  for (GLuint fbo : {drawFbo_, readFbo_, scratchFbo_}) {
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    for (GLenum at : {GLenum{GL_COLOR_ATTACHMENT0}, GLenum{GL_COLOR_ATTACHMENT1},
                      GLenum{GL_COLOR_ATTACHMENT2}, GLenum{GL_COLOR_ATTACHMENT3},
                      GLenum{GL_DEPTH_STENCIL_ATTACHMENT}}) {
      GLint type = GL_NONE, name = 0;
      gl_.GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, at,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
      if (type != GL_TEXTURE) continue;
      gl_.GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, at,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
      if (std::find(live.begin(), live.end(), static_cast<GLuint>(name)) == live.end()) ++held;
    }
  }
  gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  return held;
}

int32_t Gl_HeldDeletedTextures(Device* device) {
  auto* gl = dynamic_cast<GlDevice*>(device);
  return gl != nullptr ? gl->HeldDeletedTextures() : 0;
}

Texture Gl_WindowTexture(Device* device) {
  auto* gl = dynamic_cast<GlDevice*>(device);
  return gl != nullptr ? gl->WindowTexture() : Texture{};
}

std::vector<uint8_t> Gl_ReadWindowPixels(Device* device, int32_t* width, int32_t* height) {
  *width = *height = 0;
  auto* gl = dynamic_cast<GlDevice*>(device);
  return gl != nullptr ? gl->ReadWindow(width, height) : std::vector<uint8_t>{};
}

}  // namespace gpu
