// The tag manager: interned tag texts, per-asset tag lists and the asset lookup by name.
#include "host/tags.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "core/hashmap.h"
#include "core/memory.h"
#include "host/fonts.h"
#include "host/loader.h"
#include "host/rooms.h"
#include "sprite/sprite.h"

namespace {

constexpr const char* kTagSource = "Files\\Tags\\TagManager";
// Lists up to this long are searched in place when tags are added.
constexpr int32_t kLinearTagLimit = 32;

using TagTextMap = CHashMap<const char*, StringKeyPolicy>;  // text -> canonical pointer
using AssetTagMap = CHashMap<TagList*, IntKeyPolicy>;       // asset key -> tag list

// The loaded lists' tags, handed out from a few large blocks instead of one block per asset.
struct TagBlocks {
  std::vector<std::unique_ptr<const char*[]>> blocks;
  const char** next = nullptr;
  size_t left = 0;

  // In line: every loaded list takes its tags here, and a new block is rarely needed.
  [[gnu::always_inline]] const char** Take(size_t n) {
    if (n > left) NewBlock(n);
    const char** taken = next;
    next += n;
    left -= n;
    return taken;
  }
  [[gnu::noinline]] void NewBlock(size_t n) {
    const size_t size = std::max<size_t>(n, 4096);
    blocks.push_back(std::make_unique_for_overwrite<const char*[]>(size));
    next = blocks.back().get();
    left = size;
  }
};

// A small open-addressed table for one load, keyed by non-zero 32-bit values (file offsets,
// asset keys). It is never more than half full: past that, a capped table takes no more keys
// (the caller takes its slower road) and a growing one doubles.
template <typename Value>
struct LoadTable {
  struct Cell {
    uint32_t key;  // 0: free
    Value value;
  };
  std::unique_ptr<Cell[]> cells;
  uint32_t mask = 0;
  uint32_t shift = 0;
  uint32_t used = 0;
  uint32_t maxCells = 0;

  void Reset(uint64_t count, uint32_t cap) {
    maxCells = cap;
    uint32_t size = 16;
    while (size < count * 2 && size < maxCells)
      size <<= 1;
    Allocate(size);
  }
  Cell* Find(uint32_t key) const {
    for (uint32_t i = (key * 0x9E3779B1u) >> shift;; i = (i + 1) & mask) {
      if (cells[i].key == key) return &cells[i];
      if (cells[i].key == 0) return nullptr;
    }
  }
  // The cell of `key`, made when absent; null when the table is half full at its cap.
  Cell* FindOrAdd(uint32_t key) {
    for (;;) {
      uint32_t i = (key * 0x9E3779B1u) >> shift;
      while (cells[i].key != 0 && cells[i].key != key)
        i = (i + 1) & mask;
      if (cells[i].key == key) return &cells[i];
      if (used < (mask + 1) / 2) {
        ++used;
        cells[i].key = key;
        return &cells[i];
      }
      if (mask + 1 >= maxCells) return nullptr;
      Grow();
    }
  }

 private:
  void Allocate(uint32_t size) {
    cells = std::make_unique<Cell[]>(size);  // zeroed: every cell free
    mask = size - 1;
    shift = 32 - static_cast<uint32_t>(std::countr_zero(size));
    used = 0;
  }
  void Grow() {
    std::unique_ptr<Cell[]> old = std::move(cells);
    const uint32_t oldSize = mask + 1;
    Allocate(oldSize * 2);
    for (uint32_t k = 0; k < oldSize; ++k) {
      if (old[k].key == 0) continue;
      uint32_t i = (old[k].key * 0x9E3779B1u) >> shift;
      while (cells[i].key != 0)
        i = (i + 1) & mask;
      cells[i] = old[k];
      ++used;
    }
  }
};

struct TagText {
  const char* canonical;
  size_t length;
};

struct TagManager {
  bool created = false;             // both tables exist
  TagTextMap texts;                 // every tag text once
  AssetTagMap assets;               // asset key -> owned tag list
  std::vector<char*> runTimeTexts;  // tag texts made at run time (memory-manager blocks)
  // The lists of the loaded asset records, one block for all; lists made at run time are
  // allocated one by one.
  std::unique_ptr<TagList[]> loadedLists;
  std::unique_ptr<uint32_t[]> loadedKeys;  // the asset key of each loaded list
  uint32_t loadedListCount = 0;
  uint32_t loadedListsUsed = 0;
  TagBlocks loadedTags;
  // The loaded lists enter `assets` on first use, in the order the file gave them, so the
  // table and the slot order that tag queries return are those that inserting at load builds.
  bool assetsPending = false;
};

TagManager g_tags;

// Registries of the kinds the host does not own yet, installed by their subsystems.
AssetFindFn g_find[ASSET_TYPE_COUNT] = {};
AssetNameFn g_name[ASSET_TYPE_COUNT] = {};

void FreeList(TagList* list) {
  if (list == nullptr) return;
  if (list->ownsTags) MemoryManager_Free(list->tags);
  const TagList* loaded = g_tags.loadedLists.get();
  if (loaded == nullptr || list < loaded || list >= loaded + g_tags.loadedListCount) delete list;
}

void EnsureTables() {
  if (g_tags.created) return;
  g_tags.texts = TagTextMap{};
  g_tags.texts.capacity = 128;
  CHashMap_Init(&g_tags.texts);
  g_tags.assets = AssetTagMap{};
  g_tags.assets.capacity = 128;
  CHashMap_Init(&g_tags.assets);
  g_tags.created = true;
}

int32_t KeyOf(int32_t index, int32_t type) {
  return static_cast<int32_t>(Asset_Key(index, type));
}

// Enters the loaded lists into the asset table, first occurrence of each key first.
void EnterLoadedLists() {
  if (!g_tags.assetsPending) return;
  g_tags.assetsPending = false;
  for (uint32_t i = 0; i < g_tags.loadedListsUsed; ++i) {
    CHashMap_Insert(&g_tags.assets, static_cast<int32_t>(g_tags.loadedKeys[i]),
                    &g_tags.loadedLists[i]);
  }
}

TagList* ListOf(int32_t index, int32_t type) {
  if (!g_tags.created) return nullptr;
  EnterLoadedLists();
  int32_t slot = CHashMap_Find(&g_tags.assets, KeyOf(index, type));
  return slot < 0 ? nullptr : g_tags.assets.entries[slot].value;
}

// The canonical pointer of a text, or null when it is not interned.
const char* Canonical(const char* text) {
  if (!g_tags.created || text == nullptr) return nullptr;
  int32_t slot = CHashMap_Find(&g_tags.texts, text);
  return slot < 0 ? nullptr : g_tags.texts.entries[slot].value;
}

// Enters a text that lives elsewhere (the image) as its own canonical pointer.
const char* InternInPlace(const char* text) {
  if (const char* c = Canonical(text)) return c;
  CHashMap_Insert(&g_tags.texts, text, text);
  return text;
}

bool ListHas(const TagList* list, const char* tag) {
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->tags[i] == tag) return true;
  }
  return false;
}

bool TagList_AddUnique(TagList* list, const char** tags, int32_t count) {
  if (count <= 0) return false;
  if (static_cast<int64_t>(list->count) + count > list->capacity) {
    const int32_t capacity = list->count + count;
    auto** grown = static_cast<const char**>(
        MemoryManager_Alloc(MemoryManager_MulSize(static_cast<uint64_t>(capacity), sizeof(char*)),
                            kTagSource, __LINE__, true));
    if (grown == nullptr) return false;
    if (list->count > 0)
      memcpy(grown, list->tags, sizeof(char*) * static_cast<size_t>(list->count));
    if (list->ownsTags) MemoryManager_Free(list->tags);
    list->tags = grown;
    list->ownsTags = true;
    list->capacity = capacity;
  }
  const int32_t before = list->count;
  if (before + count <= kLinearTagLimit) {
    for (int32_t i = 0; i < count; ++i) {
      if (tags[i] != nullptr && !ListHas(list, tags[i])) list->tags[list->count++] = tags[i];
    }
    return list->count > before;
  }
  // Long lists (game data may give one asset 100,000 tags): a set of the canonical pointers
  // keeps the load linear; the first occurrence of each tag keeps its place.
  std::unordered_set<const char*> seen(list->tags, list->tags + list->count);
  for (int32_t i = 0; i < count; ++i) {
    if (tags[i] != nullptr && seen.insert(tags[i]).second) list->tags[list->count++] = tags[i];
  }
  return list->count > before;
}

}  // namespace

void Tags_Init() {
  Tags_Shutdown();
  EnsureTables();
}

void Tags_Shutdown() {
  if (g_tags.assetsPending) {
    // Only the loaded lists exist; none is in the asset table yet.
    for (uint32_t i = 0; i < g_tags.loadedListsUsed; ++i) {
      TagList& list = g_tags.loadedLists[i];
      if (list.ownsTags) MemoryManager_Free(list.tags);
    }
    g_tags.assetsPending = false;
  }
  if (g_tags.created) {
    int32_t pos = 0;
    while (auto* e = CHashMap_NextEntry(&g_tags.assets, &pos, static_cast<int32_t*>(nullptr))) {
      FreeList(e->value);
    }
    CHashMap_Free(&g_tags.assets);
    CHashMap_Free(&g_tags.texts);
  }
  for (char* t : g_tags.runTimeTexts)
    MemoryManager_Free(t);
  g_tags.runTimeTexts.clear();
  g_tags.loadedLists.reset();
  g_tags.loadedKeys.reset();
  g_tags.loadedListCount = g_tags.loadedListsUsed = 0;
  g_tags.loadedTags = TagBlocks{};
  g_tags.created = false;
}

bool Tags_Load(const ChunkView& chunk) {
  Tags_Init();
  uint32_t version, tagCount, assetCount;
  if (!chunk.Word(0, &version))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (version != 1) {
    OutputConsole->Print("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), 1);
    return false;
  }
  if (!chunk.Word(1, &tagCount) || !chunk.HasWords(2, tagCount) ||
      !chunk.Word(2 + uint64_t{tagCount}, &assetCount) ||
      !chunk.HasWords(3 + uint64_t{tagCount}, assetCount)) {
    return ChunkError(chunk, "tag and asset counts do not fit the body");
  }
  g_tags.loadedLists = std::make_unique<TagList[]>(assetCount);
  g_tags.loadedKeys = std::make_unique_for_overwrite<uint32_t[]>(assetCount);
  g_tags.loadedListCount = assetCount;
  // Records name their tags by the tag table's offsets: those are read and interned once.
  LoadTable<TagText> byOffset;
  byOffset.Reset(tagCount, 1u << 16);
  for (uint32_t i = 0; i < tagCount; ++i) {
    const uint32_t at = chunk.WordIn(2 + uint64_t{i});
    const char* text;
    size_t length;
    if (!Image_TextN(*chunk.image, at, &text, &length)) {
      Tags_Init();
      return ChunkError(chunk, "tag %u names a text outside the file", i);
    }
    if (text == nullptr) continue;
    const char* canonical = InternInPlace(text);
    if (auto* cell = byOffset.FindOrAdd(at)) cell->value = {canonical, length};
  }
  // Asset key -> loaded list number + 1, for files that give one asset several records. While
  // the keys rise, as files write them, none can repeat and no table is needed; the first key
  // that does not rise enters every key so far. The table grows with the distinct keys (a body
  // below 4 GiB holds fewer than 2^30 records, so 2^31 cells never fill).
  LoadTable<uint32_t> byKey;
  bool rising = true;
  uint32_t lastKey = 0;
  uint32_t keyZero = 0;  // the table keeps no key 0
  std::vector<const char*> tags;
  const GameImage& image = *chunk.image;
  for (uint32_t a = 0; a < assetCount; ++a) {
    const uint32_t recordAt = chunk.WordIn(3 + uint64_t{tagCount} + a);
    uint32_t key, n;
    if (!Image_U32(image, recordAt, &key) || !Image_U32(image, uint64_t{recordAt} + 4, &n) ||
        !Image_Contains(image, uint64_t{recordAt} + 8, uint64_t{n} * 4)) {
      Tags_Init();
      return ChunkError(chunk, "asset record %u at %u is outside the file", a, recordAt);
    }
    if (!ChunkCharge(chunk, 8 + uint64_t{n} * 8)) {
      Tags_Init();
      return false;
    }
    // The asset's list: a new one is numbered here and taken once its tags are read (a failed
    // record ends the load, table and all).
    uint32_t unmatched = 0;  // a new rising key, or a full table (never, see above)
    uint32_t* entry = &unmatched;
    if (rising && g_tags.loadedListsUsed > 0 && key <= lastKey) {
      rising = false;
      byKey.Reset(std::min<uint32_t>(assetCount, 1u << 15), 1u << 31);
      for (uint32_t i = 0; i < g_tags.loadedListsUsed; ++i) {
        const uint32_t k = g_tags.loadedKeys[i];
        if (k == 0) {
          keyZero = i + 1;
        } else if (auto* cell = byKey.FindOrAdd(k)) {
          cell->value = i + 1;
        }
      }
    }
    if (rising) {
      lastKey = key;
    } else if (key == 0) {
      entry = &keyZero;
    } else if (auto* cell = byKey.FindOrAdd(key)) {
      entry = &cell->value;
    }
    const bool fresh = *entry == 0;
    // A short record of a new asset is read straight into its list; others are gathered first
    // and merged.
    TagList* direct = nullptr;
    if (fresh && n <= kLinearTagLimit) {
      direct = &g_tags.loadedLists[g_tags.loadedListsUsed];
      if (n > 0) {
        direct->tags = g_tags.loadedTags.Take(n);
        direct->capacity = static_cast<int32_t>(n);
        direct->ownsTags = false;
      }
    } else {
      tags.resize(n);
    }
    auto keep = [&](uint32_t t, const char* tag) __attribute__((always_inline)) {
      if (direct == nullptr) {
        tags[t] = tag;
      } else if (tag != nullptr && !ListHas(direct, tag)) {
        direct->tags[direct->count++] = tag;
      }
    };
    const uint8_t* offsets = image.data + recordAt + 8;
    for (uint32_t t = 0; t < n; ++t) {
      const uint32_t at = Image_LoadU32(offsets + 4 * uint64_t{t});
      if (at != 0) {
        if (const auto* cell = byOffset.Find(at)) {
          // The table's own text: charged as scanning it again would be.
          if (!Image_ChargeText(cell->value.length)) {
            Tags_Init();
            return ChunkError(chunk, "asset record %u names a text outside the file", a);
          }
          keep(t, cell->value.canonical);
          continue;
        }
      }
      const char* text;
      if (!Image_Text(image, at, &text)) {
        Tags_Init();
        return ChunkError(chunk, "asset record %u names a text outside the file", a);
      }
      // The file points records at the tag table's texts; a copy elsewhere is matched by text
      // so that pointer comparison still finds one tag.
      keep(t, text ? InternInPlace(text) : nullptr);
    }
    TagList* list;
    if (!fresh) {
      list = &g_tags.loadedLists[*entry - 1];
    } else {
      const uint32_t used = g_tags.loadedListsUsed++;
      list = &g_tags.loadedLists[used];
      g_tags.loadedKeys[used] = key;
      g_tags.assetsPending = true;
      *entry = used + 1;
      if (direct != nullptr) continue;  // filled above
      if (n > 0) {
        list->tags = g_tags.loadedTags.Take(n);
        list->capacity = static_cast<int32_t>(n);
        list->ownsTags = false;
      }
    }
    TagList_AddUnique(list, tags.data(), static_cast<int32_t>(n));
  }
  return true;
}

bool Tags_LoadChunk(const ChunkView& chunk) {
  Tags_Load(chunk);
  return !Loader_Failed();
}

int32_t Tags_Intern(const char** texts, int32_t count, bool create) {
  EnsureTables();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* text = texts[i];
    if (text == nullptr) continue;
    const char* c = Canonical(text);
    if (c == nullptr && create && text[0] != '\0') {
      size_t n = strlen(text);
      char* copy = static_cast<char*>(MemoryManager_Alloc(n + 1, kTagSource, __LINE__, false));
      if (copy == nullptr) continue;
      memcpy(copy, text, n + 1);
      g_tags.runTimeTexts.push_back(copy);
      CHashMap_Insert(&g_tags.texts, static_cast<const char*>(copy),
                      static_cast<const char*>(copy));
      c = copy;
    }
    if (c != nullptr) texts[kept++] = c;
  }
  return kept;
}

bool Tags_AddToAsset(int32_t index, int32_t type, const char** texts, int32_t count) {
  if (index < 0) return false;
  EnsureTables();
  TagList* list = ListOf(index, type);
  if (list == nullptr) {
    list = new TagList{};
    CHashMap_Insert(&g_tags.assets, KeyOf(index, type), list);
  }
  std::vector<const char*> copy(texts, texts + (count > 0 ? count : 0));
  int32_t kept = Tags_Intern(copy.data(), static_cast<int32_t>(copy.size()), true);
  return TagList_AddUnique(list, copy.data(), kept);
}

bool Tags_RemoveFromAsset(int32_t index, int32_t type, const char** texts, int32_t count) {
  if (index < 0) return false;
  TagList* list = ListOf(index, type);
  if (list == nullptr) return false;
  std::vector<const char*> copy(texts, texts + (count > 0 ? count : 0));
  int32_t kept = Tags_Intern(copy.data(), static_cast<int32_t>(copy.size()), false);
  bool removed = false;
  for (int32_t k = 0; k < kept; ++k) {
    for (int32_t i = 0; i < list->count; ++i) {
      if (list->tags[i] == copy[static_cast<size_t>(k)]) {
        list->tags[i] = list->tags[--list->count];
        removed = true;
        break;
      }
    }
  }
  return removed;
}

bool Tags_AssetHasTags(int32_t index, int32_t type, const char** texts, int32_t count, bool all) {
  TagList* list = ListOf(index, type);
  if (list == nullptr) return false;
  std::vector<const char*> copy(texts, texts + (count > 0 ? count : 0));
  int32_t kept = Tags_Intern(copy.data(), static_cast<int32_t>(copy.size()), false);
  if (kept == 0) return all;
  for (int32_t k = 0; k < kept; ++k) {
    bool has = ListHas(list, copy[static_cast<size_t>(k)]);
    if (all && !has) return false;
    if (!all && has) return true;
  }
  return all;
}

bool Tags_ClearAsset(int32_t index, int32_t type) {
  if (index < 0) return false;
  TagList* list = ListOf(index, type);
  if (list == nullptr) return false;
  list->count = 0;
  return true;
}

const TagList* Tags_GetAssetTagList(int32_t index, int32_t type) {
  return ListOf(index, type);
}

namespace {

// Walks the asset table in slot order and calls `visit(key)` for every asset whose list holds
// any of the interned tags.
template <typename Visit>
void ForTaggedAssets(const char** texts, int32_t count, Visit&& visit) {
  if (!g_tags.created) return;
  EnterLoadedLists();
  std::vector<const char*> copy(texts, texts + (count > 0 ? count : 0));
  int32_t kept = Tags_Intern(copy.data(), static_cast<int32_t>(copy.size()), false);
  if (kept == 0) return;
  int32_t pos = 0;
  int32_t key = 0;
  while (auto* e = CHashMap_NextEntry(&g_tags.assets, &pos, &key)) {
    for (int32_t k = 0; k < kept; ++k) {
      if (ListHas(e->value, copy[static_cast<size_t>(k)])) {
        visit(static_cast<uint32_t>(key));
        break;
      }
    }
  }
}

}  // namespace

std::vector<std::string> Tags_GetAssetNames(const char** texts, int32_t count) {
  std::vector<std::string> names;
  ForTaggedAssets(texts, count, [&](uint32_t key) {
    const char* name =
        Asset_GetNameByType(static_cast<int32_t>(key & 0xFFFFFFu), static_cast<int32_t>(key >> 24));
    if (name != nullptr) names.emplace_back(name);
  });
  return names;
}

std::vector<int32_t> Tags_GetAssetIds(const char** texts, int32_t typeFilter, int32_t count) {
  std::vector<int32_t> ids;
  ForTaggedAssets(texts, count, [&](uint32_t key) {
    if (typeFilter == -1 || static_cast<int32_t>(key >> 24) == typeFilter) {
      ids.push_back(static_cast<int32_t>(key & 0xFFFFFFu));
    }
  });
  return ids;
}

void Asset_SetRegistry(int32_t type, AssetFindFn find, AssetNameFn name) {
  if (type < 0 || type >= ASSET_TYPE_COUNT) return;
  g_find[type] = find;
  g_name[type] = name;
}

int32_t Asset_FindByName(const char* name, int32_t* type) {
  if (name == nullptr) return -1;
  static const int32_t kOrder[] = {ASSET_OBJECT, ASSET_SPRITE, ASSET_SOUND,    ASSET_BACKGROUND,
                                   ASSET_PATH,   ASSET_FONT,   ASSET_TIMELINE, ASSET_SCRIPT,
                                   ASSET_ROOM,   ASSET_SHADER, ASSET_SEQUENCE, ASSET_ANIMCURVE};
  for (int32_t t : kOrder) {
    int32_t index = -1;
    if (t == ASSET_BACKGROUND) {
      index = Background_FindByName(name);
    } else if (t == ASSET_FONT) {
      index = Font_FindByName(name);
    } else if (t == ASSET_SPRITE) {
      index = Sprite_FindByName(name);
    } else if (t == ASSET_ROOM) {
      index = Room_FindByName(name);
    } else if (g_find[t] != nullptr) {
      index = g_find[t](name);
    }
    if (index >= 0) {
      *type = t;
      return index;
    }
  }
  return -1;
}

const char* Asset_GetNameByType(int32_t index, int32_t type) {
  switch (type) {
    case ASSET_ROOM:
      return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_BACKGROUND:
      return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case ASSET_FONT:
      return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case ASSET_SPRITE:
      return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    default:
      if (type < 0 || type >= ASSET_TYPE_COUNT || type == 9 || g_name[type] == nullptr) {
        return nullptr;
      }
      return g_name[type](index);
  }
}
