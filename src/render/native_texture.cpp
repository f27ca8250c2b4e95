// Native textures, their GPU copies, the texture stages, the render-target stack and the
// default textures.
#include "render/native_texture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "host/options.h"
#include "image/codecs.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"
#include "runtime/error.h"

namespace {

constexpr const char* kSourceFile = "Files/Graphics_API/WinMetro/TexturesM";
constexpr int32_t kLevels = 8;
constexpr int32_t kLargestSide = 16384;

struct TargetLevel {
  CNativeTexture* colour[4] = {};   // colour targets, null = not bound
  CNativeTexture* depth = nullptr;  // whose depth buffer is used
};

CNativeTexture* g_stages[kGpuStages] = {};  // the texture bound to each stage (null: white)
TargetLevel g_targets[kLevels];             // the render-target stack
int32_t g_level = 0;                        // its current level
CNativeTexture* g_white = nullptr;          // 16 x 16 white, drawn on empty stages
CNativeTexture* g_backBuffer = nullptr;     // the frame is drawn into it
CNativeTexture* g_all = nullptr;            // every native texture, newest first

CNativeTexture* Linked(CNativeTexture* t) {
  t->next = g_all;
  g_all = t;
  return t;
}

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool IsRaw(const uint8_t* data, size_t size) {
  return data != nullptr && size >= 4 && memcmp(data, "RAW ", 4) == 0;
}
bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kMagic[4] = {0x89, 0x50, 0x4E, 0x47};
  return data != nullptr && size >= 4 && memcmp(data, kMagic, 4) == 0;
}

gpu::Format DeviceFormat(int32_t code) {
  switch (code) {
    case 1:
    case 2: return gpu::Format::kBC1Unorm;
    case 3:
    case 4: return gpu::Format::kBC2Unorm;
    case 5: return gpu::Format::kBC3Unorm;
    case 6: return gpu::Format::kR8G8B8A8Unorm;
    case 9: return gpu::Format::kR16Float;
    case 10: return gpu::Format::kR32Float;
    case 11: return gpu::Format::kB5G6R5Unorm;
    default: return gpu::Format::kUnknown;
  }
}

// The next level of a mip chain: 2 x 2 box averages, or pairs once a side is 1.
std::vector<uint8_t> HalfLevel(const std::vector<uint8_t>& src, uint32_t w, uint32_t h) {
  const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
  std::vector<uint8_t> out(size_t{nw} * nh * 4);
  for (uint32_t y = 0; y < nh; ++y) {
    for (uint32_t x = 0; x < nw; ++x) {
      for (uint32_t c = 0; c < 4; ++c) {
        auto at = [&](uint32_t sx, uint32_t sy) { return uint32_t{src[(size_t{sy} * w + sx) * 4 + c]}; };
        uint32_t v;
        if (w > 1 && h > 1) v = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 2;
        else if (w > 1) v = (at(2 * x, 0) + at(2 * x + 1, 0)) >> 1;
        else v = (at(0, 2 * y) + at(0, 2 * y + 1)) >> 1;
        out[(size_t{y} * nw + x) * 4 + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return out;
}

void BindView(int32_t stage, const CNativeTexture* texture) {
  gpu::Device* d = Display_Device();
  const gpu::ShaderResourceView view = texture != nullptr ? texture->view : gpu::ShaderResourceView{};
  d->PSSetShaderResources(static_cast<uint32_t>(stage), {&view, 1});
}

// Binds the white texture (made on the GPU first) to a stage.
void BindWhite(int32_t stage) {
  if (g_white != nullptr) NativeTexture_EnsureGPU(g_white, false, -1);
  BindView(stage, g_white);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

CNativeTexture* NativeTexture_Create(int32_t width, int32_t height, int32_t mipLimit,
                                     uint32_t flags, int32_t format) {
  auto* t = Linked(new CNativeTexture);
  t->format = format;
  t->wantMips = (flags & kNativeWantMips) != 0;
  if (width <= 0 || height <= 0) return t;  // empty
  if (flags & kNativeTarget) {
    t->target = true;
    t->depthBuffer = (flags & kNativeTargetDepth) != 0;
    t->width = width;
    t->height = height;
    return t;
  }
  const int32_t side = static_cast<int32_t>(Display_MaxTextureSide());
  t->width = std::min(static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(width))), side);
  t->height = std::min(static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(height))), side);
  t->mipLimit = mipLimit;
  // Sized in 64 bits: both sides can reach the largest texture side.
  t->pixels.assign(uint64_t{static_cast<uint32_t>(t->width)} * static_cast<uint32_t>(t->height) * 4 + 16, 0);
  return t;
}

CNativeTexture* NativeTexture_CreateFromPixels(const uint32_t* pixels, int32_t width,
                                               int32_t height, TextureInfo* info) {
  CNativeTexture* t = NativeTexture_Create(width, height, 0, 0, kNativeRGBA8);
  NativeTexture_SetPixels(t, width, height, pixels);
  if (info != nullptr) *info = {t->width, t->height, 32, 0, kNativeRGBA8};
  return t;
}

CNativeTexture* NativeTexture_CreateFromImageData(const uint8_t* data, size_t size,
                                                  TextureInfo* info, int32_t flag) {
  if (IsRaw(data, size)) {
    if (size < 16) return nullptr;
    const int32_t w = static_cast<int32_t>(Get32(data + 4)), h = static_cast<int32_t>(Get32(data + 8));
    const bool sixteen = Get32(data + 12) == 1;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * (sixteen ? 2 : 4);
    // Not an image: a side that is not positive, or pixels beyond the data given.
    if (w <= 0 || h <= 0 || bytes > size - 16) return nullptr;
    auto* t = Linked(new CNativeTexture);
    t->format = sixteen ? kNative565 : kNativeRGBA8;
    t->width = w;
    t->height = h;
    t->source = data;
    t->sourceSize = size;
    if (info != nullptr) *info = {w, h, sixteen ? 16 : 32, 0, t->format};
    return t;
  }
  if (IsPng(data, size)) {
    auto* t = Linked(new CNativeTexture);
    t->width = t->height = 1;
    t->source = data;
    t->sourceSize = size;
    t->fullSizePng = flag == 0;
    int32_t w, h;
    if (PNG_GetImageSize(data, size, &w, &h)) {
      t->width = w;
      t->height = h;
    } else {
      DebugConsole->Print("an error occured");
    }
    if (info != nullptr) *info = {t->width, t->height, 32, 0, kNativeRGBA8};
    return t;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The built-in image table
// ---------------------------------------------------------------------------------------------

namespace {

// The registered table: a 32-bit count, then (size, offset from the table start) pairs.
struct BuiltinImages {
  const uint8_t* table = nullptr;
  size_t bytes = 0;      // the whole block
  uint32_t count = 0;    // entries
  uint64_t summed = 0;   // their sizes added
};
BuiltinImages g_images;

}  // namespace

bool TexturePages_Set(const uint8_t* table, size_t bytes) {
  g_images = BuiltinImages{};
  if (table == nullptr || bytes < 4) return false;
  const uint32_t count = Get32(table);
  if (count > (bytes - 4) / 8) return false;
  uint64_t summed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = Get32(table + 4 + 8 * i), offset = Get32(table + 8 + 8 * i);
    if (uint64_t{offset} + size > bytes) return false;
    summed += size;
  }
  g_images = {table, bytes, count, summed};
  return true;
}

int32_t TexturePages_Count() {
  return static_cast<int32_t>(g_images.count);
}

bool TexturePages_Contains(const void* pointer) {
  const auto* p = static_cast<const uint8_t*>(pointer);
  return g_images.table != nullptr && p >= g_images.table && p < g_images.table + g_images.bytes;
}

CNativeTexture* NativeTexture_CreateFromPage(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= g_images.count) return nullptr;
  const uint8_t* entry = g_images.table + 4 + 8 * static_cast<size_t>(index);
  return NativeTexture_CreateFromImageData(g_images.table + Get32(entry + 4), Get32(entry), nullptr, 1);
}

CNativeTexture* NativeTexture_CreateRGBA(int32_t w, int32_t h, const uint8_t* pixels) {
  if (w <= 0 || h <= 0) return nullptr;
  CNativeTexture* t = NativeTexture_Create(w, h, 0, 0, kNativeRGBA8);
  if (pixels != nullptr) {
    std::vector<uint32_t> words(size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h));
    memcpy(words.data(), pixels, words.size() * 4);
    NativeTexture_SetPixels(t, w, h, words.data());
  }
  return t;
}

CNativeTexture* NativeTexture_CreateTarget(int32_t w, int32_t h, bool depth) {
  if (w <= 0 || h <= 0) return nullptr;
  const uint32_t flags = kNativeTarget | (depth ? uint32_t{kNativeTargetDepth} : 0u);
  return NativeTexture_Create(w, h, 0, flags, kNativeRGBA8);
}

void NativeTexture_Free(CNativeTexture* t) {
  if (t == nullptr) return;
  // A texture still drawn into is kept: freeing it would leave the target stack pointing at
  // nothing while the caller goes on drawing.
  if (t != g_backBuffer) {
    for (int32_t l = 0; l <= g_level; ++l) {
      const CNativeTexture* const* colour = g_targets[l].colour;
      if (std::find(colour, colour + 4, t) != colour + 4) {
        Error_Runtime(
            "Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
      }
    }
  }
  VertexBuilder_ForgetTexture(t);
  RenderTarget_Forget(t);
  for (int32_t s = 0; s < kGpuStages; ++s)
    if (g_stages[s] == t) g_stages[s] = nullptr;
  NativeTexture_ReleaseGPU(t);
  for (CNativeTexture** p = &g_all; *p != nullptr; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      break;
    }
  }
  delete t;
}

void Texture_Prefetch(CNativeTexture* t) {
  NativeTexture_EnsureGPU(t, true, static_cast<int32_t>(GPUState().GetAppliedSamplerState(0, kSsMipEnable)));
}

void Texture_Flush(CNativeTexture* t) {
  if (t == nullptr) return;
  VertexBuilder_ForgetTexture(t);
  RenderTarget_Forget(t);
  NativeTexture_ReleaseGPU(t);
}

bool NativeTexture_UpdateRect(CNativeTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (t == nullptr || t->pixels.empty()) return false;
  const int32_t x0 = std::clamp(x, 0, t->width), y0 = std::clamp(y, 0, t->height);
  const int32_t x1 = std::clamp(x + std::max(w, 0), x0, t->width);
  const int32_t y1 = std::clamp(y + std::max(h, 0), y0, t->height);
  if (t->texture && x1 > x0 && y1 > y0) {
    const gpu::Box box{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
                       static_cast<uint32_t>(y1)};
    const size_t pitch = static_cast<size_t>(t->width) * 4;
    Display_Device()->UpdateTexture(t->texture, 0, &box, t->pixels.data() + y0 * pitch + x0 * size_t{4},
                                    static_cast<uint32_t>(pitch));
  }
  return true;
}

void NativeTexture_ReleaseAllGPU() {
  for (CNativeTexture* t = g_all; t != nullptr; t = t->next) NativeTexture_ReleaseGPU(t);
}

// ---------------------------------------------------------------------------------------------
// Pixels and the GPU copy
// ---------------------------------------------------------------------------------------------

void NativeTexture_SetPixels(CNativeTexture* t, int32_t width, int32_t height, const uint32_t* src) {
  if (t == nullptr || t->pixels.empty() || width <= 0 || height <= 0 || src == nullptr) return;
  if (t->format != kNative565) {
    // A source larger than the texture (one beyond the largest side) is cut to it.
    const int32_t w = std::min(width, t->width), h = std::min(height, t->height);
    uint32_t* dst = reinterpret_cast<uint32_t*>(t->pixels.data());
    const size_t pitch = static_cast<size_t>(t->width);
    for (int32_t y = 0; y < h; ++y) {
      memcpy(dst + y * pitch, src + static_cast<size_t>(y) * width, static_cast<size_t>(w) * 4);
      if (w < t->width) dst[y * pitch + w] = dst[y * pitch + w - 1];
    }
    if (h < t->height) memcpy(dst + h * pitch, dst + (h - 1) * pitch, (std::min(w + 1, t->width)) * size_t{4});
  }
  if (t->texture && !t->mipsBuilt)
    Display_Device()->UpdateTexture(t->texture, 0, nullptr, t->pixels.data(), static_cast<uint32_t>(t->width) * 4);
  else if (t->texture)
    NativeTexture_ReleaseGPU(t);  // the chain is rebuilt at the next bind
}

void SetupD3DTexture(CNativeTexture* t, int32_t mipType) {
  gpu::Device* d = Display_Device();
  if (d == nullptr || t == nullptr) return;
  // 1. Where the pixels come from.
  const uint8_t* pixels = nullptr;
  // Decoded PNG pixels, released on every way out.
  std::unique_ptr<uint8_t, void (*)(uint8_t*)> decoded(nullptr, ReadPNG_Cleanup);
  int32_t w = t->width, h = t->height;
  if (t->source != nullptr) {
    if (IsRaw(t->source, t->sourceSize)) {
      w = static_cast<int32_t>(Get32(t->source + 4));
      h = static_cast<int32_t>(Get32(t->source + 8));
      pixels = t->source + 16;
    } else if (IsPng(t->source, t->sourceSize)) {
      // A stream that does not decode within its size gets no GPU copy (it draws white).
      decoded.reset(PNG_DecodeImage(t->source, t->sourceSize, &w, &h, !t->fullSizePng));
      if (!decoded) return;
      pixels = decoded.get();
    }
  } else if (!t->pixels.empty()) {
    pixels = t->pixels.data();
  }
  // 2. The largest side any device takes.
  if (w > kLargestSide || h > kLargestSide) {
    char text[256];
    snprintf(text, sizeof text,
             "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than "
             "the maximum allowable dimension (%d)\n",
             t->width, t->height, kLargestSide);
    ShowMessage(text);
    return;
  }
  if (w <= 0 || h <= 0) return;
  // 3. Description and mip chain.
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.format = DeviceFormat(t->format);
  desc.bind = gpu::kBindShaderResource | (t->target ? uint32_t{gpu::kBindRenderTarget} : 0u);
  const uint32_t bpp = gpu::Format_RowPitch(desc.format, 1);
  t->mipsPossible = bpp == 4 && !t->target && desc.format == gpu::Format::kR8G8B8A8Unorm;
  uint32_t levels = 1;
  if (t->mipsPossible && (mipType == 1 || (mipType == 2 && t->wantMips))) {
    levels = 1 + static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(std::max(w, h))) - 1);
    if (t->mipLimit > 0) levels = std::min(levels, static_cast<uint32_t>(t->mipLimit) + 1);
  }
  desc.mipLevels = levels;
  // 5. The texture with its levels.
  std::vector<std::vector<uint8_t>> chain;
  std::vector<gpu::SubresourceData> init;
  if (pixels != nullptr) {
    init.push_back({pixels, gpu::Format_RowPitch(desc.format, desc.width)});
    if (levels > 1) {
      chain.emplace_back(pixels, pixels + size_t{desc.width} * desc.height * 4);
      uint32_t lw = desc.width, lh = desc.height;
      for (uint32_t l = 1; l < levels; ++l) {
        chain.push_back(HalfLevel(chain.back(), lw, lh));
        lw = std::max(1u, lw / 2);
        lh = std::max(1u, lh / 2);
      }
      for (uint32_t l = 1; l < levels; ++l) {
        const uint32_t lwidth = std::max(1u, desc.width >> l);
        init.push_back({chain[l].data(), lwidth * 4});
      }
    }
  }
  Check(d->CreateTexture2D(desc, init.empty() ? nullptr : init.data(), &t->texture),
        "GR_D3D_Device->CreateTexture2D", __LINE__);
  if (!t->texture) return;
  t->mipsBuilt = levels > 1;
  // 6, 7. Views, and the depth buffer of a target.
  Check(d->CreateShaderResourceView(t->texture, &t->view), "GR_D3D_Device->CreateShaderResourceView", __LINE__);
  if (t->target) {
    Check(d->CreateRenderTargetView(t->texture, &t->targetView), "GR_D3D_Device->CreateRenderTargetView", __LINE__);
    if (t->depthBuffer) {
      gpu::Texture2DDesc dd = desc;
      dd.mipLevels = 1;
      dd.format = gpu::Format::kD24UnormS8Uint;
      dd.bind = gpu::kBindDepthStencil;
      Check(d->CreateTexture2D(dd, nullptr, &t->depth), "GR_D3D_Device->CreateTexture2D", __LINE__);
      if (t->depth)
        Check(d->CreateDepthStencilView(t->depth, &t->depthView), "GR_D3D_Device->CreateDepthStencilView", __LINE__);
    }
  }
}

void NativeTexture_EnsureGPU(CNativeTexture* t, bool resolve, int32_t mipType) {
  (void)resolve;  // no multisampled copies yet
  if (t == nullptr) return;
  if (!t->texture) {
    SetupD3DTexture(t, mipType);
    return;
  }
  const bool rebuild = (mipType == 1 && t->mipsPossible && !t->mipsBuilt) ||
                       (mipType == 2 && t->wantMips != t->mipsBuilt && (t->mipsPossible || t->mipsBuilt)) ||
                       (mipType == 0 && t->mipsBuilt);
  if (rebuild) {
    NativeTexture_ReleaseGPU(t);
    SetupD3DTexture(t, mipType);
  }
}

void NativeTexture_ReleaseGPU(CNativeTexture* t) {
  gpu::Device* d = Display_Device();
  if (d != nullptr) {
    d->Release(&t->targetView);
    d->Release(&t->view);
    d->Release(&t->texture);
    d->Release(&t->depthView);
    d->Release(&t->depth);
  }
  t->targetView = {};
  t->view = {};
  t->texture = {};
  t->depthView = {};
  t->depth = {};
  t->mipsBuilt = false;
}

// ---------------------------------------------------------------------------------------------
// Stages
// ---------------------------------------------------------------------------------------------

void Texture_SetStage(int32_t stage, CNativeTexture* texture) {
  Texture_BindStage(stage, texture, false);
}

void Texture_BindStage(int32_t stage, CNativeTexture* texture, bool forced) {
  if (stage < 0 || stage >= kGpuStages) return;
  if (!forced) {
    if (g_stages[stage] == texture) return;
    if (texture != nullptr && g_level > 0) {
      const TargetLevel& l = g_targets[g_level];
      if (texture == l.depth) {
        DebugConsole->Print("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
      if (std::find(std::begin(l.colour), std::end(l.colour), texture) != std::end(l.colour)) {
        DebugConsole->Print("Trying to set texture that is also bound as surface - bailing...\n");
        return;
      }
    }
  }
  if (Display_Device() == nullptr) return;
  StateManager_SetStageTextured(stage, texture != nullptr);
  g_stages[stage] = texture;
  if (texture == nullptr) {
    BindWhite(stage);
    return;
  }
  NativeTexture_EnsureGPU(texture, true, static_cast<int32_t>(GPUState().GetAppliedSamplerState(stage, kSsMipEnable)));
  if (texture->view) {
    BindView(stage, texture);
  } else {
    BindWhite(stage);
    g_stages[stage] = nullptr;
  }
}

CNativeTexture* Texture_GetStage(int32_t stage) {
  return stage >= 0 && stage < kGpuStages ? g_stages[stage] : nullptr;
}

void Texture_ResetStages() {
  for (int32_t s = 0; s < kGpuStages; ++s) {
    g_stages[s] = nullptr;
    StateManager_SetStageTextured(s, false);
    if (Display_Device() != nullptr) BindWhite(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Default textures
// ---------------------------------------------------------------------------------------------

void DefaultTextures_Create() {
  DefaultTextures_Free();
  const int32_t side = std::min<int32_t>(16, static_cast<int32_t>(Display_MaxTextureSide()));
  const std::vector<uint32_t> white(static_cast<size_t>(side) * side, 0xFFFFFFFFu);
  g_white = NativeTexture_Create(side, side, 0, 0, kNativeRGBA8);
  NativeTexture_SetPixels(g_white, side, side, white.data());
  // Every stage without a texture shows white from now on: a draw that samples its stage before
  // the first frame (a Create event drawing into a surface) gets its own colour, not black.
  if (Display_Device() != nullptr) {
    for (int32_t s = 0; s < kGpuStages; ++s)
      if (g_stages[s] == nullptr) BindWhite(s);
  }
  BackBufferTexture_Recreate();
}

void DefaultTextures_Free() {
  NativeTexture_Free(g_backBuffer);
  g_backBuffer = nullptr;
  NativeTexture_Free(g_white);
  g_white = nullptr;
}

void BackBufferTexture_Recreate() {
  NativeTexture_Free(g_backBuffer);
  g_backBuffer = NativeTexture_Create(std::max(1, Display_GetWindowWidth()),
                                      std::max(1, Display_GetWindowHeight()), 1,
                                      kNativeTarget | kNativeKeepGpu, kNativeRGBA8);
  NativeTexture_EnsureGPU(g_backBuffer, false, 0);
}

CNativeTexture* Texture_BackBuffer() { return g_backBuffer; }
CNativeTexture* Texture_White() { return g_white; }

// ---------------------------------------------------------------------------------------------
// Render targets
// ---------------------------------------------------------------------------------------------

bool RenderTarget_Push() {
  if (g_level >= kLevels - 1) return false;
  g_targets[g_level + 1] = g_targets[g_level];
  ++g_level;
  return true;
}

void RenderTarget_Pop() {
  VertexBuilder_Flush();
  if (g_level > 0) --g_level;
  RenderTarget_Apply();
}

bool RenderTarget_Set(int32_t index, CNativeTexture* texture) {
  VertexBuilder_Flush();
  if (index < 0 || index > 3) return false;
  g_targets[g_level].colour[index] = texture;
  if (index == 0) g_targets[g_level].depth = texture;
  RenderTarget_Apply();
  return true;
}

void RenderTarget_Forget(CNativeTexture* texture) {
  for (int32_t l = 0; l <= g_level; ++l) {
    for (CNativeTexture*& c : g_targets[l].colour)
      if (c == texture) c = nullptr;
    if (g_targets[l].depth == texture) g_targets[l].depth = nullptr;
  }
}

void RenderTarget_Apply() {
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  const TargetLevel& l = g_targets[g_level];
  gpu::RenderTargetView views[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    CNativeTexture* t = l.colour[i];
    if (t == nullptr) continue;
    NativeTexture_EnsureGPU(t, false, -1);
    views[i] = t->targetView;
    any = any || static_cast<bool>(t->targetView);
    // A target is never sampled while it is drawn to.
    for (int32_t s = 0; s < kGpuStages; ++s)
      if (g_stages[s] == t) Texture_BindStage(s, nullptr, true);
  }
  gpu::DepthStencilView depth;
  if (l.depth != nullptr) {
    NativeTexture_EnsureGPU(l.depth, false, -1);
    depth = l.depth->depthView;
  }
  if (!any && !depth) {
    const gpu::RenderTargetView back = Display_BackBufferView();
    d->OMSetRenderTargets({&back, 1}, {});
    return;
  }
  d->OMSetRenderTargets(views, depth);
}

int32_t RenderTarget_Level() { return g_level; }
CNativeTexture* RenderTarget_Get(int32_t index) {
  return index >= 0 && index < 4 ? g_targets[g_level].colour[index] : nullptr;
}
CNativeTexture* RenderTarget_DepthSource() { return g_targets[g_level].depth; }

void RenderTarget_Reset() {
  for (TargetLevel& l : g_targets) l = TargetLevel{};
  g_level = 0;
}
