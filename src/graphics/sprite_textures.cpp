// The texture table's operations for sprites.
#include "graphics/sprite_textures.h"

#include "sprite/sprite.h"
#include "texture/texture.h"

void Sprite_UseTextureTable() {
  static const SpriteTextureOps ops = {
      .createFromBitmap = [](const CBitmap32& bitmap) { return Texture_CreateFromBitmap(&bitmap); },
      .createFromPixels =
          [](int32_t w, int32_t h, const uint32_t* pixels) {
            return Texture_CreateFromPixels(w, h, pixels, size_t(w) * size_t(h) * 4);
          },
      .preload = Texture_Preload,
      .free = Texture_Free,
      .registerEntry = [](const CTexturePageEntry* e) { TextureEntry_Register(e); },
      .forgetEntry = TextureEntry_Forget,
  };
  Sprite_SetTextureOps(&ops);
}
