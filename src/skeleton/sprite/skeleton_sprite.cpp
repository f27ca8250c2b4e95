// Skeleton sprites: loading from game-data records and files, atlas page textures, and the
// installation of the sprite, atlas and texture-group hooks.
#include "skeleton/skeleton_sprite.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "format/game_data.h"
#include "image/codecs.h"
#include "texture/texture.h"

namespace skel {

namespace {

// Page images that came with a game-data record, handed to the atlas's pages in order; empty
// when page images are read from files. The last image serves every further page.
struct PageQueue {
  std::vector<SpriteSkeletonBlock::Page> entries;
  size_t next = 0;
};
PageQueue g_queue;

// Set only while a skeleton sprite disposes its atlas: atlases made for anything else hold
// pages whose textures belong to others.
bool g_disposing = false;

int32_t MakeTexture(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height) {
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeImage(bytes, length, &w, &h, false);
  if (pixels == nullptr) return -1;
  int32_t texture = -1;
  const SpriteTextureOps& ops = Sprite_TextureOps();
  if (ops.createFromPixels != nullptr)
    texture = ops.createFromPixels(w, h, reinterpret_cast<const uint32_t*>(pixels));
  ReadPNG_Cleanup(pixels);
  *width = w;
  *height = h;
  return texture;
}

bool ReadFile(const std::string& name, std::string* out) {
  return LoadSave_ReadSaveFile(name.c_str(), *out) || LoadSave_ReadBundleFile(name.c_str(), *out);
}

}  // namespace

void SkeletonSprite_SetPageTexture(AtlasPage* page, int32_t texture) {
  page->rendererObject =
      texture >= 0 ? reinterpret_cast<void*>(static_cast<intptr_t>(texture) + 1) : nullptr;
}

int32_t SkeletonSprite_PageTexture(const AtlasPage* page) {
  if (page == nullptr || page->rendererObject == nullptr) return -1;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(page->rendererObject) - 1);
}

void SkeletonAtlas_CreatePageTexture(AtlasPage* page, const char* path) {
  if (!g_queue.entries.empty()) {
    const SpriteSkeletonBlock::Page& entry = g_queue.entries[g_queue.next];
    if (g_queue.next + 1 < g_queue.entries.size()) ++g_queue.next;
    int32_t w = 0, h = 0;
    SkeletonSprite_SetPageTexture(page, MakeTexture(entry.data, entry.length, &w, &h));
    // The record's size stands, as the atlas's coordinates were made for it.
    page->width = static_cast<int32_t>(std::min<uint32_t>(entry.width, INT32_MAX));
    page->height = static_cast<int32_t>(std::min<uint32_t>(entry.height, INT32_MAX));
    return;
  }
  std::string bytes;
  if (path == nullptr || !ReadFile(path, &bytes)) return;
  int32_t w = 0, h = 0;
  const int32_t texture =
      MakeTexture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h);
  if (w <= 0 || h <= 0) return;  // the image did not decode: the atlas's size stays
  SkeletonSprite_SetPageTexture(page, texture);
  page->width = w;
  page->height = h;
}

void SkeletonAtlas_DisposePageTexture(AtlasPage* page) {
  const int32_t texture = SkeletonSprite_PageTexture(page);
  if (texture < 0 || !g_disposing) return;
  if (Sprite_TextureOps().free != nullptr) Sprite_TextureOps().free(texture);
  page->rendererObject = nullptr;
}

void SkeletonSprite_Unscramble(std::string& text) {
  uint8_t key = kSkeletonTextSeed;
  for (char& c : text) {
    c = static_cast<char>(static_cast<uint8_t>(c) - key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
}

// ---------------------------------------------------------------------------------------------
// The sprite content
// ---------------------------------------------------------------------------------------------

SkeletonSprite::SkeletonSprite(const char* path) {
  if (path == nullptr) return;
  // Scanning back from the end: the first '.' ends the base name, the first separator ends the
  // scan; a path without a separator names nothing.
  const std::string text = path;
  size_t dot = std::string::npos;
  size_t separator = std::string::npos;
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '/' || text[i] == '\\') {
      separator = i;
      break;
    }
    if (text[i] == '.' && dot == std::string::npos) dot = i;
  }
  if (separator == std::string::npos) return;
  const std::string folder = text.substr(0, separator + 1);
  const size_t end = dot != std::string::npos ? dot : text.size();
  const std::string name = text.substr(separator + 1, end - separator - 1);
  g_queue = PageQueue{};
  Load(name.c_str(), folder.c_str());
}

SkeletonSprite::SkeletonSprite(const SpriteSkeletonBlock& block) {
  g_queue = PageQueue{};
  g_queue.entries = block.pages;
  std::string jsonText(reinterpret_cast<const char*>(block.json), block.jsonLength);
  std::string atlasText(reinterpret_cast<const char*>(block.atlas), block.atlasLength);
  SkeletonSprite_Unscramble(jsonText);
  SkeletonSprite_Unscramble(atlasText);
  Read(atlasText, jsonText, "");
  if (data == nullptr) PrintReadError();
  g_queue = PageQueue{};
}

bool SkeletonSprite::Load(const char* name, const char* folder) {
  const std::string base = std::string(folder != nullptr ? folder : "") + (name != nullptr ? name : "");
  std::string atlasText, jsonText;
  if (!ReadFile(base + ".atlas", &atlasText) || !ReadFile(base + ".json", &jsonText)) return false;
  Read(atlasText, jsonText, folder != nullptr ? folder : "");
  if (atlas != nullptr && atlas->regions != nullptr)
    DebugConsole->Print("First region name: %s, x: %d, y: %d\n", atlas->regions->name,
                        atlas->regions->x, atlas->regions->y);
  if (atlas != nullptr && atlas->pages != nullptr)
    DebugConsole->Print("First page name: %s, size: %d, %d\n", atlas->pages->name,
                        atlas->pages->width, atlas->pages->height);
  if (data == nullptr) {
    PrintReadError();
    return false;
  }
  DebugConsole->Print("Default skin name: %s\n",
                      data->defaultSkin != nullptr && data->defaultSkin->name != nullptr
                          ? data->defaultSkin->name
                          : "");
  return true;
}

void SkeletonSprite::Read(const std::string& atlasText, const std::string& jsonText,
                          const char* directory) {
  atlas = Atlas_Create(atlasText.data(), atlasText.size(), directory, nullptr);
  json = SkeletonJson_Create(atlas);
  // The text ends at its first zero byte, as a terminated text does.
  data = SkeletonJson_ReadSkeletonData(json, jsonText.c_str());
}

void SkeletonSprite::PrintReadError() const {
  DebugConsole->Print("Error: %s\n", json != nullptr && json->error != nullptr ? json->error : "");
}

SkeletonSprite::~SkeletonSprite() {
  SkeletonData_Dispose(data);
  SkeletonJson_Dispose(json);
  SkeletonClipping_Dispose(clipper);
  g_disposing = true;
  Atlas_Dispose(atlas);
  g_disposing = false;
}

bool SkeletonSprite::IsLoaded() const {
  return json != nullptr && data != nullptr && atlas != nullptr;
}

int32_t SkeletonSprite::GetPageCount() const {
  int32_t count = 0;
  for (const AtlasPage* p = atlas != nullptr ? atlas->pages : nullptr; p != nullptr; p = p->next)
    ++count;
  return count;
}

int32_t SkeletonSprite::GetPageTexture(int32_t index) const {
  if (atlas == nullptr || atlas->pages == nullptr) return -1;
  const AtlasPage* page = atlas->pages;
  for (int32_t i = 0; i < index && page->next != nullptr; ++i)
    page = page->next;
  // Past the last page, or negative: the first page.
  if (index < 0 || index >= GetPageCount()) page = atlas->pages;
  return SkeletonSprite_PageTexture(page);
}

// ---------------------------------------------------------------------------------------------
// Sprite-level lists
// ---------------------------------------------------------------------------------------------

namespace {

// Appends name(i) for i below count to the list, in order.
template <typename Name>
void AppendNames(int32_t list, int32_t count, Name name) {
  CDS_List* target = DsList_Find(list);
  if (target == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = name(i);
    target->Add(RValue_String(text != nullptr ? text : ""));
  }
}

}  // namespace

void SkeletonSprite::ListAnimations(int32_t list) const {
  if (data == nullptr) return;
  AppendNames(list, data->animationsCount, [&](int32_t i) { return data->animations[i]->name; });
}

void SkeletonSprite::ListBones(int32_t list) const {
  if (data == nullptr) return;
  AppendNames(list, data->bonesCount, [&](int32_t i) { return data->bones[i]->name; });
}

void SkeletonSprite::ListSkins(int32_t list) const {
  if (data == nullptr) return;
  AppendNames(list, data->skinsCount, [&](int32_t i) { return data->skins[i]->name; });
}

void SkeletonSprite::ListSlots(int32_t list) const {
  if (data == nullptr) return;
  AppendNames(list, data->slotsCount, [&](int32_t i) { return data->slots[i]->name; });
}

void SkeletonSprite::ListSlotData(int32_t list) const {
  if (data == nullptr || DsList_Find(list) == nullptr) return;
  for (int32_t i = 0; i < data->slotsCount; ++i) {
    const SlotData* slot = data->slots[i];
    const DsMapPair pairs[] = {
        {"name", 0.0, slot->name != nullptr ? slot->name : ""},
        {"bone", 0.0, slot->boneData != nullptr ? slot->boneData->name : ""},
        {"attachment", 0.0, slot->attachmentName != nullptr ? slot->attachmentName : "(none)"},
    };
    DsList_AddMapIndex(list, DsMap_CreateFromPairs(3, pairs));
  }
}

// ---------------------------------------------------------------------------------------------
// Installation
// ---------------------------------------------------------------------------------------------

namespace {

const CSkeletonSprite* SkeletonOf(int32_t sprite) {
  const CSprite* s = Sprite_Get(sprite);
  if (s == nullptr || s->kind != SPRITE_KIND_SKELETON || s->skeleton == nullptr ||
      !s->skeleton->IsLoaded())
    return nullptr;
  return s->skeleton.get();
}

}  // namespace

void SkeletonSprite_Install() {
  Sprite_SkeletonHooks().fromBlock = [](const SpriteSkeletonBlock& block) {
    return std::unique_ptr<CSkeletonSprite>(std::make_unique<SkeletonSprite>(block));
  };
  Sprite_SkeletonHooks().fromFile = [](const char* path) {
    return std::unique_ptr<CSkeletonSprite>(std::make_unique<SkeletonSprite>(path));
  };
  const AtlasPageHooks hooks{SkeletonAtlas_CreatePageTexture, SkeletonAtlas_DisposePageTexture};
  Atlas_SetPageHooks(&hooks);
  static const SkeletonPageOps pages{
      [](int32_t sprite) {
        const CSkeletonSprite* s = SkeletonOf(sprite);
        return s != nullptr ? s->GetPageCount() : 0;
      },
      [](int32_t sprite, int32_t page) {
        const CSkeletonSprite* s = SkeletonOf(sprite);
        return s != nullptr ? s->GetPageTexture(page) : -1;
      }};
  TextureGroup_SetSkeletonPageOps(&pages);
}

}  // namespace skel
