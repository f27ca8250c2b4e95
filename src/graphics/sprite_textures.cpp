// The texture table's operations for sprites, and the services run-time sprites use of the rest
// of the runner: downloads through the HTTP layer and the instances' bounding boxes.
#include "graphics/sprite_textures.h"

#include "net/http.h"
#include "render/surface.h"
#include "room/instance_lists.h"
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
      .readPixels =
          [](int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h) {
            return Graphics_ReadPixelsForward(Texture_GetNativeTexture(texture), x, y, w, h);
          },
      .registerEntry = [](const CTexturePageEntry* e) { TextureEntry_Register(e); },
      .forgetEntry = TextureEntry_Forget,
  };
  Sprite_SetTextureOps(&ops);
  Sprite_SetHttpGet(Http_Get);
  Sprite_SetInvalidateBBoxesHook(Room_MarkSpriteUsers);
}
