// The texture table's operations for sprites.
#include "graphics/sprite_textures.h"

#include "sprite/sprite.h"
#include "texture/texture.h"

void Sprite_UseTextureTable() {
  static const SpriteTextureOps ops = {
      .createFromBitmap = [](const CBitmap32& bitmap) { return Texture_CreateFromBitmap(&bitmap); },
      .preload = Texture_Preload,
      .free = Texture_Free,
      .registerEntry = [](const CTexturePageEntry* e) { TextureEntry_Register(e); },
      .forgetEntry = TextureEntry_Forget,
  };
  Sprite_SetTextureOps(&ops);
}
