// Native textures on the device, the texture stages, the render-target stack and the default
// textures.
#include "render/native_texture.h"

#include <algorithm>
#include <vector>

#include "core/console.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"

namespace {

constexpr const char* kSourceFile = "Files/Graphics_API/WinMetro/TextureM";
constexpr int32_t kLevels = 8;

struct TargetLevel {
  CNativeTexture* colour[4] = {};  // colour targets, null = not bound
  CNativeTexture* depth = nullptr;  // whose depth buffer is used
};

CNativeTexture* g_stages[kGpuStages] = {};  // the texture bound to each stage (null: white)
TargetLevel g_targets[kLevels];             // the render-target stack
int32_t g_level = 0;                        // its current level
CNativeTexture* g_white = nullptr;          // 16 x 16 white, drawn on empty stages
CNativeTexture* g_backBuffer = nullptr;     // the frame is drawn into it

bool SizeAllowed(int32_t w, int32_t h) {
  const uint32_t side = Display_MaxTextureSide();
  return w > 0 && h > 0 && static_cast<uint32_t>(w) <= side && static_cast<uint32_t>(h) <= side;
}

void Check(gpu::HResult r, const char* call, int line) {
  Display_CheckHResult(r, call, kSourceFile, line);
}

void Bind(int32_t stage, CNativeTexture* texture) {
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  CNativeTexture* shown = texture != nullptr ? texture : g_white;
  const gpu::ShaderResourceView view = shown != nullptr ? shown->view : gpu::ShaderResourceView{};
  d->PSSetShaderResources(static_cast<uint32_t>(stage), {&view, 1});
}

}  // namespace

CNativeTexture* NativeTexture_CreateRGBA(int32_t w, int32_t h, const uint8_t* pixels) {
  gpu::Device* d = Display_Device();
  if (d == nullptr || !SizeAllowed(w, h)) return nullptr;
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  const gpu::SubresourceData init{pixels, static_cast<uint32_t>(w) * 4};
  auto* t = new CNativeTexture;
  t->width = w;
  t->height = h;
  Check(d->CreateTexture2D(desc, pixels ? &init : nullptr, &t->texture), "GR_D3D_Device->CreateTexture2D", __LINE__);
  if (t->texture)
    Check(d->CreateShaderResourceView(t->texture, &t->view), "GR_D3D_Device->CreateShaderResourceView", __LINE__);
  return t;
}

CNativeTexture* NativeTexture_CreateTarget(int32_t w, int32_t h, bool depth) {
  gpu::Device* d = Display_Device();
  if (d == nullptr || !SizeAllowed(w, h)) return nullptr;
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.bind = gpu::kBindShaderResource | gpu::kBindRenderTarget;
  auto* t = new CNativeTexture;
  t->width = w;
  t->height = h;
  Check(d->CreateTexture2D(desc, nullptr, &t->texture), "GR_D3D_Device->CreateTexture2D", __LINE__);
  if (t->texture) {
    Check(d->CreateShaderResourceView(t->texture, &t->view), "GR_D3D_Device->CreateShaderResourceView", __LINE__);
    Check(d->CreateRenderTargetView(t->texture, &t->target), "GR_D3D_Device->CreateRenderTargetView", __LINE__);
  }
  if (depth) {
    desc.format = gpu::Format::kD24UnormS8Uint;
    desc.bind = gpu::kBindDepthStencil;
    Check(d->CreateTexture2D(desc, nullptr, &t->depth), "GR_D3D_Device->CreateTexture2D", __LINE__);
    if (t->depth)
      Check(d->CreateDepthStencilView(t->depth, &t->depthView), "GR_D3D_Device->CreateDepthStencilView", __LINE__);
  }
  return t;
}

void NativeTexture_Free(CNativeTexture* t) {
  if (t == nullptr) return;
  RenderTarget_Forget(t);
  for (int32_t s = 0; s < kGpuStages; ++s)
    if (g_stages[s] == t) g_stages[s] = nullptr;
  if (gpu::Device* d = Display_Device()) {
    d->Release(&t->view);
    d->Release(&t->target);
    d->Release(&t->depthView);
    d->Release(&t->depth);
    d->Release(&t->texture);
  }
  delete t;
}

void Texture_SetStage(int32_t stage, CNativeTexture* texture) {
  if (stage < 0 || stage >= kGpuStages || g_stages[stage] == texture) return;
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
  g_stages[stage] = texture;
  Bind(stage, texture);
  StateManager_SetStageTextured(stage, texture != nullptr);
}

CNativeTexture* Texture_GetStage(int32_t stage) {
  return stage >= 0 && stage < kGpuStages ? g_stages[stage] : nullptr;
}

void Texture_ResetStages() {
  for (int32_t s = 0; s < kGpuStages; ++s) {
    g_stages[s] = nullptr;
    Bind(s, nullptr);
    StateManager_SetStageTextured(s, false);
  }
}

void DefaultTextures_Create() {
  DefaultTextures_Free();
  const int32_t side = std::min<int32_t>(16, static_cast<int32_t>(Display_MaxTextureSide()));
  const std::vector<uint8_t> white(static_cast<size_t>(side) * side * 4, 0xFF);
  g_white = NativeTexture_CreateRGBA(side, side, white.data());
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
  g_backBuffer = NativeTexture_CreateTarget(std::max(1, Display_GetWindowWidth()),
                                            std::max(1, Display_GetWindowHeight()), false);
}

CNativeTexture* Texture_BackBuffer() {
  return g_backBuffer;
}
CNativeTexture* Texture_White() {
  return g_white;
}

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
    views[i] = t->target;
    any = any || static_cast<bool>(t->target);
    // A target is never sampled while it is drawn to.
    for (int32_t s = 0; s < kGpuStages; ++s) {
      if (g_stages[s] == t) {
        g_stages[s] = nullptr;
        Bind(s, nullptr);
      }
    }
  }
  const gpu::DepthStencilView depth = l.depth != nullptr ? l.depth->depthView : gpu::DepthStencilView{};
  if (!any && !depth) {
    const gpu::RenderTargetView back = Display_BackBufferView();
    d->OMSetRenderTargets({&back, 1}, {});
    return;
  }
  d->OMSetRenderTargets(views, depth);
}

CNativeTexture* RenderTarget_Get(int32_t index) {
  return index >= 0 && index < 4 ? g_targets[g_level].colour[index] : nullptr;
}
CNativeTexture* RenderTarget_DepthSource() {
  return g_targets[g_level].depth;
}

int32_t RenderTarget_Level() {
  return g_level;
}

void RenderTarget_Reset() {
  for (TargetLevel& l : g_targets) l = TargetLevel{};
  g_level = 0;
}
