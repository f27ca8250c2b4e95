// The sprite table.
#include "sprite/sprite.h"

#include "core/named_slots.h"

namespace {

NamedSlots<CSprite> g_sprites;

}  // namespace

int32_t Sprite_CreateFromSurface() {
  return g_sprites.Add("__newsprite");
}

CSprite* Sprite_Get(int32_t index) {
  return g_sprites.Get(index);
}

bool Sprite_Exists(int32_t index) {
  return Sprite_Get(index) != nullptr;
}

const char* Sprite_GetName(int32_t index) {
  return g_sprites.Name(index);
}

void Sprite_FreeAll() {
  g_sprites.Clear();
}
