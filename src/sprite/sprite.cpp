// The sprite asset: its life cycle, bounding box and radius, frame textures, and the registry
// of sprites by index and name.
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "image/bitmap.h"
#include "sprite_internal.h"

namespace {

SpriteTextureOps g_textureOps;  // the texture table's operations, or none

// Invariant: names.size() == sprites.size(); a null slot has an empty name and no map entry.
struct SpriteRegistry {
  std::vector<std::unique_ptr<CSprite>> sprites;       // by index; null = empty slot
  std::vector<std::string> names;                      // owned copies, by index
  std::unordered_map<std::string, int32_t> nameMap;    // name -> index
};
SpriteRegistry g_registry;

}  // namespace

void Sprite_SetTextureOps(const SpriteTextureOps* ops) {
  g_textureOps = ops != nullptr ? *ops : SpriteTextureOps{};
}

const SpriteTextureOps& Sprite_TextureOps() {
  return g_textureOps;
}

SpriteSequenceHooks& Sprite_SequenceHooks() {
  static SpriteSequenceHooks hooks;
  return hooks;
}

SpriteSkeletonHooks& Sprite_SkeletonHooks() {
  static SpriteSkeletonHooks hooks;
  return hooks;
}

void Sprite_ReleaseSequences() {
  for (auto& sprite : g_registry.sprites) {
    if (sprite == nullptr || sprite->sequence == nullptr) continue;
    if (Sprite_SequenceHooks().release != nullptr) Sprite_SequenceHooks().release(sprite->sequence);
    sprite->sequence = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// CSprite life cycle
// ---------------------------------------------------------------------------------------------

CSprite::CSprite() {
  Reset();
}

CSprite::~CSprite() {
  Reset();
}

void CSprite::Reset() {
  if (sequence != nullptr) {
    if (Sprite_SequenceHooks().release != nullptr) Sprite_SequenceHooks().release(sequence);
    sequence = nullptr;
  }
  FreeVectorData();
  skeleton.reset();
  FreeOwnedEntries();
  bitmaps.clear();
  FreeTextures();
  FreeMasks();
  frameEntries.clear();
  packedMasks = nullptr;
  packedMaskCount = 0;
  frameCount = 0;
  width = height = 1;
  bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  bboxMode = 0;
  transparent = true;
  smooth = false;
  preload = true;
  precise = true;
  rotatedRect = false;
  xOrigin = yOrigin = 0;
  index = 0;
  kind = SPRITE_KIND_BITMAP;
}

void CSprite::FreeOwnedEntries() {
  for (const auto& e : ownedEntries) {
    if (g_textureOps.forgetEntry != nullptr) g_textureOps.forgetEntry(e.get());
  }
  if (ownsEntries) frameEntries.clear();
  ownedEntries.clear();
  ownsEntries = false;
}

void CSprite::SetBitmaps(std::vector<std::unique_ptr<CBitmap32>> frames) {
  FreeOwnedEntries();
  FreeTextures();
  FreeMasks();
  frameEntries.clear();
  packedMasks = nullptr;
  packedMaskCount = 0;
  bitmaps = std::move(frames);
  frameCount = static_cast<int32_t>(bitmaps.size());
  if (!bitmaps.empty() && bitmaps[0] != nullptr) {
    width = bitmaps[0]->GetWidth();
    height = bitmaps[0]->GetHeight();
  }
  kind = SPRITE_KIND_BITMAP;
  boundingRadius = ComputeRadius();
}

void CSprite::CreateTextures() {
  if (kind == SPRITE_KIND_VECTOR) {
    CreateVectorTextures();
    return;
  }
  if (!frameEntries.empty() && !ownsEntries) return;
  FreeTextures();
  textures.assign(static_cast<size_t>(std::max(frameCount, 0)), -1);
  for (size_t i = 0; i < textures.size() && i < bitmaps.size(); ++i) {
    if (bitmaps[i] == nullptr || g_textureOps.createFromBitmap == nullptr) continue;
    textures[i] = g_textureOps.createFromBitmap(*bitmaps[i]);
    if (preload && textures[i] >= 0 && g_textureOps.preload != nullptr)
      g_textureOps.preload(textures[i]);
  }
}

void CSprite::BuildFrameEntries() {
  if (!frameEntries.empty() && !ownsEntries) return;
  FreeOwnedEntries();
  frameEntries.clear();
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    auto e = std::make_unique<CTexturePageEntry>();
    const int16_t w = static_cast<int16_t>(std::clamp(bitmaps[i] ? bitmaps[i]->GetWidth() : 0,
                                                      0, 32767));
    const int16_t h = static_cast<int16_t>(std::clamp(bitmaps[i] ? bitmaps[i]->GetHeight() : 0,
                                                      0, 32767));
    const int32_t texture = i < textures.size() ? textures[i] : -1;
    const int16_t fields[CTexturePageEntry::kFieldCount] = {
        0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(std::clamp(texture, -1, 32767))};
    for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
      e->Set(static_cast<CTexturePageEntry::Field>(f), fields[f]);
    if (g_textureOps.registerEntry != nullptr) g_textureOps.registerEntry(e.get());
    frameEntries.push_back(e.get());
    ownedEntries.push_back(std::move(e));
  }
  ownsEntries = true;
}

void CSprite::FreeTextures() {
  for (int32_t t : textures) {
    if (t >= 0 && g_textureOps.free != nullptr) g_textureOps.free(t);
  }
  textures.clear();
}

// ---------------------------------------------------------------------------------------------
// Box, radius, frames
// ---------------------------------------------------------------------------------------------

int32_t CSprite::ComputeRadius() const {
  // Sizes and origins come from the file: the squares are taken in 64 bits.
  int32_t radius = 0;
  for (int64_t dx : {int64_t{xOrigin}, int64_t{width} - xOrigin}) {
    for (int64_t dy : {int64_t{yOrigin}, int64_t{height} - yOrigin}) {
      const float d = std::ceil(std::sqrt(static_cast<float>(dx * dx) + static_cast<float>(dy * dy)));
      const int32_t r = d < 2147483647.0f ? static_cast<int32_t>(d) : 2147483647;
      radius = std::max(radius, r);
    }
  }
  return radius;
}

void CSprite::ComputeBoundingBox() {
  boundingRadius = ComputeRadius();
  if (bboxMode == 2) return;
  if (!transparent || bboxMode == 1) {
    bboxLeft = 0;
    bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  }
  if (frameCount == 0) bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
  if (kind == SPRITE_KIND_VECTOR) {
    if (vector != nullptr) {
      bboxLeft = Sprite_TruncToInt(vector->timeline.left);
      bboxRight = Sprite_TruncToInt(vector->timeline.right);
      bboxTop = Sprite_TruncToInt(vector->timeline.top);
      bboxBottom = Sprite_TruncToInt(vector->timeline.bottom);
    }
    return;
  }
  if (bboxMode != 0 || kind != SPRITE_KIND_BITMAP) return;
  if (bitmaps.empty() && !ExtractFrameBitmaps()) return;
  if (bitmaps.empty()) return;
  int32_t left = width - 1, top = height - 1, right = 0, bottom = 0;
  for (const auto& b : bitmaps) {
    if (b == nullptr) continue;
    const OpaqueRect r = b->GetOpaqueRect();
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
  }
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bboxMode != 2) return;
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
  if (mode < 0 || mode > 2 || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBoundingBox();
}

SpriteRect CSprite::GetFrameRect(int32_t frame) const {
  if (frame < 0 || frame >= frameCount) return {};
  if (kind == SPRITE_KIND_VECTOR) {
    if (vector == nullptr || static_cast<size_t>(frame) >= vector->timeline.frames.size())
      return {};
    const auto& b = vector->timeline.frames[static_cast<size_t>(frame)].bounds;
    return {Sprite_TruncToInt(b[0]), Sprite_TruncToInt(b[2]), Sprite_TruncToInt(b[1]),
            Sprite_TruncToInt(b[3])};
  }
  if (static_cast<size_t>(frame) < frameEntries.size() && frameEntries[frame] != nullptr) {
    const CTexturePageEntry& e = *frameEntries[frame];
    const int32_t tx = e.Get(CTexturePageEntry::kTargetX);
    const int32_t ty = e.Get(CTexturePageEntry::kTargetY);
    return {tx, ty, tx + e.Get(CTexturePageEntry::kSourceWidth),
            ty + e.Get(CTexturePageEntry::kSourceHeight)};
  }
  if (static_cast<size_t>(frame) < bitmaps.size() && bitmaps[frame] != nullptr) {
    const OpaqueRect r = bitmaps[frame]->GetOpaqueRect();
    return {r.left, r.top, r.right, r.bottom};
  }
  return {};
}

SpriteTexture CSprite::GetTexture(int32_t frame) const {
  if (kind != SPRITE_KIND_BITMAP || frameCount <= 0) return {};
  int32_t i = frame % frameCount;
  if (i < 0) i += frameCount;
  if (!frameEntries.empty()) {
    return {static_cast<size_t>(i) < frameEntries.size() ? frameEntries[i] : nullptr, -1};
  }
  return {nullptr, static_cast<size_t>(i) < textures.size() ? textures[i] : -1};
}

const char* CSprite::GetName() const {
  return Sprite_GetName(index);
}

float Math_FloorMod(float a, float b) {
  if (b <= 0.0f) return a;
  const float q = a / b;
  return a - static_cast<float>(std::floor(static_cast<double>(q))) * b;
}

// ---------------------------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------------------------

CSprite* Sprite_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_registry.sprites.size()) return nullptr;
  return g_registry.sprites[static_cast<size_t>(index)].get();
}

bool Sprite_Exists(int32_t index) {
  return Sprite_Get(index) != nullptr;
}

const char* Sprite_GetName(int32_t index) {
  if (Sprite_Get(index) == nullptr) return "<undefined>";
  return g_registry.names[static_cast<size_t>(index)].c_str();
}

int32_t Sprite_FindByName(const char* name) {
  if (name == nullptr) return -1;
  auto found = g_registry.nameMap.find(name);
  return found != g_registry.nameMap.end() ? found->second : -1;
}

int32_t Sprite_GetCount() {
  return static_cast<int32_t>(g_registry.sprites.size());
}

int32_t Sprite_CountAllocated() {
  return static_cast<int32_t>(std::count_if(g_registry.sprites.begin(), g_registry.sprites.end(),
                                            [](const auto& s) { return s != nullptr; }));
}

namespace {

void AddSlot(std::unique_ptr<CSprite> sprite, std::string name) {
  const auto index = static_cast<int32_t>(g_registry.sprites.size());
  if (sprite != nullptr) {
    sprite->index = index;
    g_registry.nameMap.insert_or_assign(name, index);
  }
  g_registry.sprites.push_back(std::move(sprite));
  g_registry.names.push_back(std::move(name));
}

}  // namespace

int32_t Sprite_CreateFromSurface() {
  const int32_t index = Sprite_AppendNewSlot();
  Sprite_EnterName(index);
  return index;
}

void Sprite_PrepareTextures() {
  for (auto& s : g_registry.sprites) {
    if (s == nullptr) continue;
    s->CreateTextures();
    s->BuildFrameEntries();
  }
}

void Sprite_FreeAll() {
  g_registry = SpriteRegistry{};
}

void Sprite_FreeNames() {
  for (auto& s : g_registry.sprites) {
    if (s != nullptr) s->FreeTextures();
  }
  g_registry = SpriteRegistry{};
  Sprite_ResetSkeletonErrorText();
}

void Sprite_ClearTable() {
  g_registry = SpriteRegistry{};
}

void Sprite_AddLoaded(std::unique_ptr<CSprite> sprite, const char* name) {
  AddSlot(std::move(sprite), name != nullptr ? name : "");
}

int32_t Sprite_AppendNewSlot() {
  const int32_t index = Sprite_GetCount();
  auto sprite = std::make_unique<CSprite>();
  sprite->index = index;
  g_registry.sprites.push_back(std::move(sprite));
  g_registry.names.push_back("__newsprite" + std::to_string(index));
  return index;
}

void Sprite_DropLastSlot() {
  if (g_registry.sprites.empty()) return;
  g_registry.sprites.pop_back();
  g_registry.names.pop_back();
}

void Sprite_EnterName(int32_t index) {
  if (Sprite_Get(index) == nullptr) return;
  g_registry.nameMap.insert_or_assign(g_registry.names[static_cast<size_t>(index)], index);
}

CSprite* Sprite_FillEmptySlot(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_registry.sprites.size()) return nullptr;
  auto& slot = g_registry.sprites[static_cast<size_t>(index)];
  if (slot == nullptr) {
    slot = std::make_unique<CSprite>();
    slot->index = index;
    // An emptied slot lost its name: it takes the run-time name of its index again.
    std::string& name = g_registry.names[static_cast<size_t>(index)];
    if (name.empty()) name = "__newsprite" + std::to_string(index);
  }
  return slot.get();
}

bool Sprite_Delete(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (s == nullptr) return false;
  s->Reset();
  g_registry.sprites[static_cast<size_t>(index)].reset();
  std::string& name = g_registry.names[static_cast<size_t>(index)];
  g_registry.nameMap.erase(name);
  name.clear();
  return true;
}
