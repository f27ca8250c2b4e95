// The native textures the texture table makes its slots from: the table's hook filled with this
// back end's creation, upload, GPU-copy and freeing calls.
#include "render/native_texture.h"
#include "render/render.h"
#include "render/surface.h"
#include "texture/texture.h"

namespace {

void CopyInfo(const TextureInfo& from, TextureInfoRecord* to) {
  *to = {from.width, from.height, from.bitsPerPixel, from.reserved, from.format};
}

const TextureNativeOps kNatives = {
    [](const uint8_t* data, size_t size, TextureInfoRecord* info, bool option) {
      TextureInfo made;
      CNativeTexture* t = NativeTexture_CreateFromImageData(data, size, &made, option ? 1 : 0);
      if (t != nullptr) CopyInfo(made, info);
      return t;
    },
    [](const uint32_t* pixels, int32_t width, int32_t height, TextureInfoRecord* info) {
      TextureInfo made;
      CNativeTexture* t = NativeTexture_CreateFromPixels(pixels, width, height, &made);
      if (t != nullptr) CopyInfo(made, info);
      return t;
    },
    [](int32_t width, int32_t height, uint32_t flags, int32_t format) {
      // The table's flags: 2 render target, 4 its depth buffer, 8 the extra flag (a depth
      // buffer as well, as the texture's own flag bit 3 reads).
      uint32_t native = 0;
      if (flags & 2) native |= kNativeTarget;
      if (flags & (4 | 8)) native |= kNativeTargetDepth;
      return NativeTexture_Create(width, height, 0, native, format);
    },
    [](CNativeTexture* t, const uint32_t* pixels, int32_t width, int32_t height) {
      if (t->pixels.empty() || pixels == nullptr) return false;
      NativeTexture_SetPixels(t, width, height, pixels);
      return true;
    },
    [](CNativeTexture* t, uint32_t extra) {
      t->wantMips = true;
      t->mipLimit = static_cast<int32_t>(extra);
    },
    [](CNativeTexture*, int32_t) {},  // this back end keeps no id
    [](CNativeTexture* t) {
      Texture_Prefetch(t);
      return static_cast<bool>(t->texture);
    },
    Texture_Flush,
    [](const CNativeTexture* t) { return static_cast<bool>(t->texture); },
    [](const CNativeTexture* t) { return t->target; },
    NativeTexture_Free,
};

}  // namespace

void Render_InstallTextureNatives() {
  Texture_SetNativeOps(&kNatives);
  // Surface records name table textures: they go when the table frees every texture.
  Surface_InstallTextureHook();
}
