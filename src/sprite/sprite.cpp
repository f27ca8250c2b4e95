// The sprite table.
#include "sprite/sprite.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct SpriteSlot {
  std::unique_ptr<CSprite> sprite;
  std::string name;
};
std::vector<SpriteSlot> g_sprites;

}  // namespace

int32_t Sprite_CreateFromSurface() {
  const auto index = static_cast<int32_t>(g_sprites.size());
  g_sprites.push_back({std::make_unique<CSprite>(), "__newsprite" + std::to_string(index)});
  return index;
}

CSprite* Sprite_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_sprites.size()) return nullptr;
  return g_sprites[static_cast<size_t>(index)].sprite.get();
}

bool Sprite_Exists(int32_t index) {
  return Sprite_Get(index) != nullptr;
}

const char* Sprite_GetName(int32_t index) {
  return Sprite_Exists(index) ? g_sprites[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

void Sprite_FreeAll() {
  g_sprites.clear();
}
