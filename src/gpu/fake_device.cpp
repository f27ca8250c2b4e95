// The recording fake device.
#include "gpu/fake_device.h"

#include <algorithm>
#include <cstring>

namespace gpu {

namespace {
enum Kind : int {
  kBuffer, kTexture, kSrv, kRtv, kDsv, kBlend, kDepth, kRaster, kSampler, kLayout, kVs, kPs
};
std::string ElementName(const InputElement& e) {
  return std::string("in_") + e.semantic + std::to_string(e.index);
}
}  // namespace

struct FakeDevice::Object {
  int kind = kBuffer;
  BufferDesc buffer;
  Texture2DDesc texture;
  BlendDesc blend;
  DepthStencilDesc depth;
  RasterizerDesc raster;
  SamplerDesc sampler;
  uint32_t viewOf = 0;                     // views: the texture
  std::vector<std::vector<uint8_t>> data;  // buffer bytes, or one block per texture level
  std::vector<std::string> inputs;         // vertex shaders: their inputs
};

FakeDevice::FakeDevice(const FakeDeviceDesc& d) : desc_(d) {}

FakeDevice::~FakeDevice() {
  for (Object* o : objects_) delete o;
}

size_t FakeDevice::Count(Op op) const {
  return std::count_if(log_.begin(), log_.end(), [op](const Record& r) { return r.op == op; });
}

FakeDevice::Object* FakeDevice::Find(uint32_t id, int kind) const {
  if (id == 0 || id > objects_.size()) return nullptr;
  Object* o = objects_[id - 1];
  return o != nullptr && o->kind == kind ? o : nullptr;
}

uint32_t FakeDevice::Add(Object&& o) {
  objects_.push_back(new Object(std::move(o)));
  return static_cast<uint32_t>(objects_.size());
}

size_t FakeDevice::LiveObjects() const {
  return std::count_if(objects_.begin(), objects_.end(), [](Object* o) { return o != nullptr; });
}

const BlendDesc* FakeDevice::Describe(BlendState s) const {
  const Object* o = Find(s.id, kBlend);
  return o ? &o->blend : nullptr;
}
const DepthStencilDesc* FakeDevice::Describe(DepthStencilState s) const {
  const Object* o = Find(s.id, kDepth);
  return o ? &o->depth : nullptr;
}
const RasterizerDesc* FakeDevice::Describe(RasterizerState s) const {
  const Object* o = Find(s.id, kRaster);
  return o ? &o->raster : nullptr;
}
const SamplerDesc* FakeDevice::Describe(SamplerState s) const {
  const Object* o = Find(s.id, kSampler);
  return o ? &o->sampler : nullptr;
}
const BufferDesc* FakeDevice::Describe(Buffer b) const {
  const Object* o = Find(b.id, kBuffer);
  return o ? &o->buffer : nullptr;
}
const Texture2DDesc* FakeDevice::Describe(Texture t) const {
  const Object* o = Find(t.id, kTexture);
  return o ? &o->texture : nullptr;
}
std::span<const uint8_t> FakeDevice::Contents(Buffer b) const {
  const Object* o = Find(b.id, kBuffer);
  if (o == nullptr) return {};
  return o->data[0];
}

HResult FakeDevice::CheckMultisampleQualityLevels(Format f, uint32_t samples, uint32_t* levels) {
  *levels = 0;
  const uint32_t mask = f == Format::kD24UnormS8Uint ? desc_.depthSamples : desc_.colourSamples;
  if (samples == 1 || (samples <= 16 && (mask & samples) != 0)) *levels = 1;
  return kOk;
}

HResult FakeDevice::CreateBuffer(const BufferDesc& d, const void* initial, Buffer* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateBuffer); Failed(r)) return r;
  if (d.byteWidth == 0) return kInvalidArg;
  Object o;
  o.kind = kBuffer;
  o.buffer = d;
  o.data.emplace_back(d.byteWidth, 0);
  if (initial != nullptr) memcpy(o.data[0].data(), initial, d.byteWidth);
  out->id = Add(std::move(o));
  Log(Op::kCreateBuffer, out->id, d.byteWidth, d.bind);
  return kOk;
}

HResult FakeDevice::CreateTexture2D(const Texture2DDesc& d, const SubresourceData* initial,
                                    Texture* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateTexture2D); Failed(r)) return r;
  if (HResult r = Texture2D_Check(d, FeatureLevel_MaxTextureSide(desc_.level)); Failed(r)) return r;
  const uint32_t levels = Texture2D_Levels(d);
  Object o;
  o.kind = kTexture;
  o.texture = d;
  o.texture.mipLevels = levels;
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t w = std::max(1u, d.width >> l), h = std::max(1u, d.height >> l);
    const uint32_t pitch = Format_RowPitch(d.format, w), rows = Format_Rows(d.format, h);
    o.data.emplace_back(size_t{pitch} * rows, 0);
    if (initial != nullptr && initial[l].data != nullptr)
      for (uint32_t y = 0; y < rows; ++y)
        memcpy(o.data[l].data() + size_t{y} * pitch,
               static_cast<const uint8_t*>(initial[l].data) + size_t{y} * initial[l].rowPitch, pitch);
  }
  out->id = Add(std::move(o));
  Log(Op::kCreateTexture2D, out->id, d.width, d.height);
  return kOk;
}

// A view needs a texture made with the matching bind flag.
HResult FakeDevice::MakeView(Texture t, uint32_t bind, int kind, uint32_t* out) {
  *out = 0;
  if (HResult r = Injected(Call::kCreateView); Failed(r)) return r;
  const Texture2DDesc* desc = Describe(t);
  if (desc == nullptr || (desc->bind & bind) == 0 || desc->usage == Usage::kStaging)
    return kInvalidArg;
  Object o;
  o.kind = kind;
  o.viewOf = t.id;
  *out = Add(std::move(o));
  Log(Op::kCreateView, *out, t.id, static_cast<uint32_t>(kind));
  return kOk;
}

HResult FakeDevice::CreateShaderResourceView(Texture t, ShaderResourceView* out) {
  return MakeView(t, kBindShaderResource, kSrv, &out->id);
}
HResult FakeDevice::CreateRenderTargetView(Texture t, RenderTargetView* out) {
  return MakeView(t, kBindRenderTarget, kRtv, &out->id);
}
HResult FakeDevice::CreateDepthStencilView(Texture t, DepthStencilView* out) {
  return MakeView(t, kBindDepthStencil, kDsv, &out->id);
}

Texture FakeDevice::TextureOf(uint32_t viewId) const {
  for (int k : {kSrv, kRtv, kDsv})
    if (const Object* o = Find(viewId, k)) return Texture{o->viewOf};
  return {};
}

// A state object: its description, kept for inspection.
template <class H, class Desc>
HResult FakeDevice::MakeDescribed(Call call, Op op, int kind, Desc Object::*field, const Desc& d,
                                  H* out) {
  *out = {};
  if (HResult r = Injected(call); Failed(r)) return r;
  Object o;
  o.kind = kind;
  o.*field = d;
  out->id = Add(std::move(o));
  Log(op, out->id);
  return kOk;
}

HResult FakeDevice::CreateBlendState(const BlendDesc& d, BlendState* out) {
  return MakeDescribed(Call::kCreateBlendState, Op::kCreateBlendState, kBlend, &Object::blend, d, out);
}
HResult FakeDevice::CreateDepthStencilState(const DepthStencilDesc& d, DepthStencilState* out) {
  return MakeDescribed(Call::kCreateDepthStencilState, Op::kCreateDepthStencilState, kDepth,
                       &Object::depth, d, out);
}
HResult FakeDevice::CreateRasterizerState(const RasterizerDesc& d, RasterizerState* out) {
  return MakeDescribed(Call::kCreateRasterizerState, Op::kCreateRasterizerState, kRaster,
                       &Object::raster, d, out);
}
HResult FakeDevice::CreateSamplerState(const SamplerDesc& d, SamplerState* out) {
  return MakeDescribed(Call::kCreateSamplerState, Op::kCreateSamplerState, kSampler,
                       &Object::sampler, d, out);
}

HResult FakeDevice::CreateInputLayout(std::span<const InputElement> elements,
                                      const ShaderCode& vertexCode, InputLayout* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateInputLayout); Failed(r)) return r;
  for (const std::string& input : Shader_VertexInputs(vertexCode.source)) {
    if (std::none_of(elements.begin(), elements.end(),
                     [&](const InputElement& e) { return ElementName(e) == input; }))
      return kInvalidArg;
  }
  Object o;
  o.kind = kLayout;
  out->id = Add(std::move(o));
  Log(Op::kCreateInputLayout, out->id, static_cast<uint32_t>(elements.size()));
  return kOk;
}
HResult FakeDevice::CreateVertexShader(const ShaderCode& code, VertexShader* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateShader); Failed(r)) return r;
  if (code.source.empty()) return kInvalidArg;
  Object o;
  o.kind = kVs;
  o.inputs = Shader_VertexInputs(code.source);
  out->id = Add(std::move(o));
  Log(Op::kCreateShader, out->id, kVs);
  return kOk;
}
HResult FakeDevice::CreatePixelShader(const ShaderCode& code, PixelShader* out) {
  *out = {};
  if (HResult r = Injected(Call::kCreateShader); Failed(r)) return r;
  if (code.source.empty()) return kInvalidArg;
  Object o;
  o.kind = kPs;
  out->id = Add(std::move(o));
  Log(Op::kCreateShader, out->id, kPs);
  return kOk;
}

void FakeDevice::ReleaseObject(uint32_t id) {
  if (id == 0 || id > objects_.size() || objects_[id - 1] == nullptr) return;
  delete objects_[id - 1];
  objects_[id - 1] = nullptr;
  Log(Op::kRelease, id);
}

void FakeDevice::IASetInputLayout(InputLayout l) { Log(Op::kSetInputLayout, l.id); }
void FakeDevice::IASetVertexBuffer(Buffer b, uint32_t stride, uint32_t offset) {
  Log(Op::kSetVertexBuffer, b.id, stride, offset);
}
void FakeDevice::IASetPrimitiveTopology(Topology t) {
  Log(Op::kSetTopology, static_cast<uint32_t>(t));
}
void FakeDevice::VSSetShader(VertexShader s) { Log(Op::kSetVertexShader, s.id); }
void FakeDevice::PSSetShader(PixelShader s) { Log(Op::kSetPixelShader, s.id); }
void FakeDevice::VSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) {
  Log(Op::kSetVSConstants, slot, static_cast<uint32_t>(b.size()), b.empty() ? 0 : b[0].id);
}
void FakeDevice::PSSetConstantBuffers(uint32_t slot, std::span<const Buffer> b) {
  Log(Op::kSetPSConstants, slot, static_cast<uint32_t>(b.size()), b.empty() ? 0 : b[0].id);
}
void FakeDevice::PSSetShaderResources(uint32_t slot, std::span<const ShaderResourceView> v) {
  Log(Op::kSetResources, slot, static_cast<uint32_t>(v.size()), v.empty() ? 0 : v[0].id);
}
void FakeDevice::PSSetSamplers(uint32_t slot, std::span<const SamplerState> s) {
  Log(Op::kSetSamplers, slot, static_cast<uint32_t>(s.size()), s.empty() ? 0 : s[0].id);
}
void FakeDevice::OMSetRenderTargets(std::span<const RenderTargetView> targets,
                                    DepthStencilView depth) {
  Log(Op::kSetTargets, targets.empty() ? 0 : targets[0].id,
      static_cast<uint32_t>(targets.size()), depth.id);
}
void FakeDevice::OMSetBlendState(BlendState s, const float*, uint32_t sampleMask) {
  Log(Op::kSetBlendState, s.id, sampleMask);
}
void FakeDevice::OMSetDepthStencilState(DepthStencilState s, uint32_t stencilRef) {
  Log(Op::kSetDepthStencilState, s.id, stencilRef);
}
void FakeDevice::RSSetState(RasterizerState s) { Log(Op::kSetRasterizerState, s.id); }
void FakeDevice::RSSetViewport(const Viewport& v) {
  Log(Op::kSetViewport, static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height));
}
void FakeDevice::RSSetScissorRect(const Rect& r) {
  Log(Op::kSetScissor, static_cast<uint32_t>(r.right - r.left),
      static_cast<uint32_t>(r.bottom - r.top));
}
void FakeDevice::Draw(uint32_t vertexCount, uint32_t startVertex) {
  Log(Op::kDraw, vertexCount, startVertex);
}
void FakeDevice::ClearRenderTargetView(RenderTargetView v, const float*) {
  Log(Op::kClearTarget, v.id);
}
void FakeDevice::ClearDepthStencilView(DepthStencilView v, uint32_t flags, float, uint8_t stencil) {
  Log(Op::kClearDepth, v.id, flags, stencil);
}

HResult FakeDevice::MapBuffer(Buffer b, MapType type, Mapped* out) {
  *out = {};
  if (HResult r = Injected(Call::kMap); Failed(r)) return r;
  Object* o = Find(b.id, kBuffer);
  if (o == nullptr || (type != MapType::kRead && o->buffer.usage != Usage::kDynamic))
    return kInvalidArg;
  out->data = o->data[0].data();
  out->rowPitch = o->buffer.byteWidth;
  Log(Op::kMap, b.id, static_cast<uint32_t>(type));
  return kOk;
}
void FakeDevice::UnmapBuffer(Buffer b) { Log(Op::kUnmap, b.id); }

HResult FakeDevice::MapTexture(Texture t, uint32_t level, MapType type, Mapped* out) {
  *out = {};
  if (HResult r = Injected(Call::kMap); Failed(r)) return r;
  Object* o = Find(t.id, kTexture);
  if (o == nullptr || level >= o->data.size() || o->texture.usage != Usage::kStaging)
    return kInvalidArg;
  out->data = o->data[level].data();
  out->rowPitch = Format_RowPitch(o->texture.format, std::max(1u, o->texture.width >> level));
  Log(Op::kMap, t.id, static_cast<uint32_t>(type), level);
  return kOk;
}
void FakeDevice::UnmapTexture(Texture t, uint32_t level) { Log(Op::kUnmap, t.id, 0, level); }

void FakeDevice::UpdateBuffer(Buffer b, const void* data, uint32_t bytes) {
  Log(Op::kUpdate, b.id, bytes);
  Object* o = Find(b.id, kBuffer);
  if (o == nullptr || data == nullptr) return;
  memcpy(o->data[0].data(), data, std::min<size_t>(bytes, o->data[0].size()));
}

void FakeDevice::UpdateTexture(Texture t, uint32_t level, const Box* box, const void* data,
                               uint32_t rowPitch) {
  Log(Op::kUpdate, t.id, level);
  Object* o = Find(t.id, kTexture);
  if (o == nullptr || level >= o->data.size() || data == nullptr) return;
  const uint32_t w = std::max(1u, o->texture.width >> level);
  const uint32_t h = std::max(1u, o->texture.height >> level);
  Box b = box ? *box : Box{0, 0, w, h};
  if (b.right > w || b.bottom > h || b.left >= b.right || b.top >= b.bottom) return;
  const Format f = o->texture.format;
  const uint32_t pitch = Format_RowPitch(f, w), bytes = Format_RowPitch(f, b.right - b.left);
  const uint32_t x0 = Format_RowPitch(f, b.left);
  for (uint32_t y = Format_Rows(f, b.top), r = 0; y < Format_Rows(f, b.bottom); ++y, ++r)
    memcpy(o->data[level].data() + size_t{y} * pitch + x0,
           static_cast<const uint8_t*>(data) + size_t{r} * rowPitch, bytes);
}

void FakeDevice::CopySubresourceRegion(Texture dst, uint32_t dstLevel, uint32_t x, uint32_t y,
                                       Texture src, uint32_t srcLevel, const Box* box) {
  Log(Op::kCopy, dst.id, src.id, (dstLevel << 16) | srcLevel);
  Object* d = Find(dst.id, kTexture);
  Object* s = Find(src.id, kTexture);
  if (d == nullptr || s == nullptr || dstLevel >= d->data.size() || srcLevel >= s->data.size() ||
      d->texture.format != s->texture.format)
    return;
  const Format f = s->texture.format;
  const uint32_t sw = std::max(1u, s->texture.width >> srcLevel);
  const uint32_t sh = std::max(1u, s->texture.height >> srcLevel);
  const uint32_t dw = std::max(1u, d->texture.width >> dstLevel);
  const uint32_t dh = std::max(1u, d->texture.height >> dstLevel);
  Box b = box ? *box : Box{0, 0, sw, sh};
  if (b.right > sw || b.bottom > sh || b.left >= b.right || b.top >= b.bottom) return;
  if (x + (b.right - b.left) > dw || y + (b.bottom - b.top) > dh) return;
  const uint32_t bytes = Format_RowPitch(f, b.right - b.left);
  for (uint32_t r = 0; r < Format_Rows(f, b.bottom - b.top); ++r)
    memcpy(d->data[dstLevel].data() + size_t{Format_Rows(f, y) + r} * Format_RowPitch(f, dw) +
               Format_RowPitch(f, x),
           s->data[srcLevel].data() + size_t{Format_Rows(f, b.top) + r} * Format_RowPitch(f, sw) +
               Format_RowPitch(f, b.left),
           bytes);
}

void FakeDevice::ResolveSubresource(Texture dst, Texture src) { Log(Op::kResolve, dst.id, src.id); }
void FakeDevice::Flush() { Log(Op::kFlush); }

HResult FakeDevice::CreateSwapChain(uint32_t width, uint32_t height, bool fullscreen) {
  if (HResult r = Injected(Call::kCreateSwapChain); Failed(r)) return r;
  Log(Op::kCreateSwapChain, width, height, fullscreen);
  return MakeBackBuffer(width, height);
}

HResult FakeDevice::MakeBackBuffer(uint32_t width, uint32_t height) {
  ReleaseSwapChain();
  Texture2DDesc d;
  d.width = width;
  d.height = height;
  d.format = Format::kB8G8R8A8Unorm;
  d.bind = kBindRenderTarget;
  if (HResult r = CreateTexture2D(d, nullptr, &backBuffer_); Failed(r)) return r;
  swapWidth_ = width;
  swapHeight_ = height;
  return kOk;
}
void FakeDevice::ReleaseSwapChain() { Release(&backBuffer_); }
HResult FakeDevice::GetBuffer(Texture* out) {
  *out = {};
  if (HResult r = Injected(Call::kGetBuffer); Failed(r)) return r;
  if (!backBuffer_) return kInvalidCall;
  *out = backBuffer_;
  Log(Op::kGetBuffer, out->id);
  return kOk;
}
HResult FakeDevice::ResizeBuffers(uint32_t count, uint32_t width, uint32_t height) {
  if (HResult r = Injected(Call::kResizeBuffers); Failed(r)) return r;
  Log(Op::kResizeBuffers, count, width, height);
  if (!backBuffer_) return kInvalidCall;
  return MakeBackBuffer(width, height);
}
HResult FakeDevice::SetFullscreenState(bool fullscreen) {
  if (HResult r = Injected(Call::kSetFullscreenState); Failed(r)) return r;
  Log(Op::kSetFullscreen, fullscreen);
  return kOk;
}
HResult FakeDevice::Present(uint32_t syncInterval, uint32_t flags) {
  Log(Op::kPresent, syncInterval, flags);
  if (HResult r = Injected(Call::kPresent); Failed(r)) return r;
  return backBuffer_ ? kOk : kInvalidCall;
}
HResult FakeDevice::WaitForVBlank() {
  Log(Op::kWaitVBlank);
  if (vblankWait_) vblankWait_();
  return kOk;
}

}  // namespace gpu
