// Native textures on the device and the texture stages.
#include "render/native_texture.h"

#include "render/display.h"
#include "render/gpu_state.h"
#include "render/state_manager.h"

namespace {
CNativeTexture* g_stages[kGpuStages] = {};  // the texture bound to each stage
}  // namespace

CNativeTexture* NativeTexture_CreateRGBA(int32_t w, int32_t h, const uint8_t* pixels) {
  gpu::Device* d = Display_Device();
  if (d == nullptr || w <= 0 || h <= 0 || static_cast<uint32_t>(w) > Display_MaxTextureSide() ||
      static_cast<uint32_t>(h) > Display_MaxTextureSide())
    return nullptr;
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  const gpu::SubresourceData init{pixels, static_cast<uint32_t>(w) * 4};
  auto* t = new CNativeTexture;
  t->width = w;
  t->height = h;
  Display_CheckHResult(d->CreateTexture2D(desc, pixels ? &init : nullptr, &t->texture),
                       "GR_D3D_Device->CreateTexture2D", "/TextureM", __LINE__);
  if (t->texture)
    Display_CheckHResult(d->CreateShaderResourceView(t->texture, &t->view),
                         "GR_D3D_Device->CreateShaderResourceView", "/TextureM", __LINE__);
  return t;
}

void NativeTexture_Free(CNativeTexture* t) {
  if (t == nullptr) return;
  for (int32_t s = 0; s < kGpuStages; ++s)
    if (g_stages[s] == t) Texture_SetStage(s, nullptr);
  if (gpu::Device* d = Display_Device()) {
    d->Release(&t->view);
    d->Release(&t->texture);
  }
  delete t;
}

void Texture_SetStage(int32_t stage, CNativeTexture* texture) {
  if (stage < 0 || stage >= kGpuStages || g_stages[stage] == texture) return;
  g_stages[stage] = texture;
  gpu::Device* d = Display_Device();
  if (d == nullptr) return;
  const gpu::ShaderResourceView view = texture != nullptr ? texture->view : gpu::ShaderResourceView{};
  d->PSSetShaderResources(static_cast<uint32_t>(stage), {&view, 1});
  StateManager_SetStageTextured(stage, texture != nullptr);
}

CNativeTexture* Texture_GetStage(int32_t stage) {
  return stage >= 0 && stage < kGpuStages ? g_stages[stage] : nullptr;
}

void Texture_ResetStages() {
  for (int32_t s = 0; s < kGpuStages; ++s) Texture_SetStage(s, nullptr);
}
