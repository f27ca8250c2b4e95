// The texture pages of the game data (TXTR) with their entries' page indices turned into
// texture ids (TPAG), the embedded images (EMBI) and the texture groups (TGIN). Every count and
// offset is checked against the file before it is followed.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "host/loader.h"
#include "host/runner.h"
#include "texture/texture.h"
#include "texture_internal.h"

namespace {

struct PageState {
  std::vector<int32_t> pageIds;         // page index -> texture id, in TXTR order
  std::vector<EmbeddedImage> embedded;  // EMBI records in file order
  std::vector<TextureGroup> groups;     // TGIN records in file order
  const SkeletonPageOps* skeletons = nullptr;  // atlas pages of skeleton sprites, or null
};

PageState g_pages;
void (*g_embeddedHook)() = nullptr;  // told when an EMBI chunk has been read

constexpr uint32_t kEntrySize = sizeof(CTexturePageEntry);

// Turns every TPAG entry's page index into its page's texture id, in place.
bool RemapEntries() {
  const ChunkView tpag = Loader_TexturePageChunk();
  if (tpag.length == 0) return true;
  const GameImage& image = *tpag.image;
  uint8_t* bytes = Loader_MutableImageData();
  uint32_t count;
  if (!tpag.Word(0, &count)) return ChunkError(tpag, "body of %u bytes is too short", tpag.length);
  if (!tpag.HasWords(1, count)) return ChunkError(tpag, "%u entries do not fit the body", count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    tpag.Word(1 + uint64_t{i}, &at);
    if (!Image_Contains(image, at, kEntrySize) || bytes == nullptr) {
      return ChunkError(tpag, "entry %u at offset %u lies outside the file", i, at);
    }
    auto* entry = reinterpret_cast<CTexturePageEntry*>(bytes + at);
    const int32_t page = entry->Get(CTexturePageEntry::kTexture);
    if (page < 0 || size_t(page) >= g_pages.pageIds.size()) {
      DebugConsole->Print("what!!!!\n");
      continue;
    }
    const int32_t id = g_pages.pageIds[page];
    if (id > INT16_MAX) return ChunkError(tpag, "texture id %d does not fit entry %u", id, i);
    entry->Set(CTexturePageEntry::kTexture, static_cast<int16_t>(id));
  }
  return true;
}

// The ids of a {count, ids[count]} list at a file offset.
bool ReadIdList(const ChunkView& chunk, uint32_t at, const char* what, std::vector<int32_t>* out) {
  const GameImage& image = *chunk.image;
  uint32_t count;
  if (!Image_U32(image, at, &count)) {
    return ChunkError(chunk, "%s list at offset %u lies outside the file", what, at);
  }
  if (!Image_Contains(image, uint64_t{at} + 4, uint64_t{count} * 4)) {
    return ChunkError(chunk, "%s list of %u ids runs past the end of the file", what, count);
  }
  if (!ChunkCharge(chunk, uint64_t{count} * 4)) return false;
  out->resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t id = 0;
    Image_U32(image, uint64_t{at} + 4 + uint64_t{k} * 4, &id);
    (*out)[k] = static_cast<int32_t>(id);
  }
  return true;
}

// The {version, count} words that start EMBI and TGIN.
bool ReadVersionAndCount(const ChunkView& chunk, uint32_t* version, uint32_t* count) {
  if (chunk.Word(0, version) && chunk.Word(1, count)) return true;
  return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
}

}  // namespace

bool Texture_LoadTXTR(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  // Version-2 game data adds an extra word to every page record.
  const bool version2 = Loader_Header().majorVersion >= 2;
  const uint32_t recordSize = version2 ? 12 : 8;
  uint32_t count;
  if (!chunk.Word(0, &count)) return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u pages do not fit the body", count);
  g_pages.pageIds.clear();
  g_pages.pageIds.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.Word(1 + uint64_t{i}, &at);
    if (!Image_Contains(image, at, recordSize)) {
      return ChunkError(chunk, "page %u record at offset %u lies outside the file", i, at);
    }
    // Records may be shared by many offsets: each page's slot is charged to the load.
    if (!ChunkCharge(chunk, sizeof(CTexture) + recordSize)) return false;
    uint32_t flags = 0, extra = 0, dataAt = 0;
    Image_U32(image, at, &flags);
    if (version2) Image_U32(image, uint64_t{at} + 4, &extra);
    Image_U32(image, uint64_t{at} + recordSize - 4, &dataAt);
    if (dataAt == 0 || dataAt >= image.size) {
      return ChunkError(chunk, "page %u image at offset %u lies outside the file", i, dataAt);
    }
    // A record carries no size: the image is bounded by the end of the file.
    const int32_t id =
        Texture_CreateFromFileData(image.data + dataAt, image.size - dataAt, (flags & 1) != 0);
    CNativeTexture* native = Texture_GetNativeTexture(id);
    if (native != nullptr && extra != 0) Texture_NativeOps().setExtra(native, extra);
    g_pages.pageIds.push_back(id);
  }
  if (!RemapEntries()) return false;
  TextureGroup_RemapTextureIds();
  return true;
}

const std::vector<int32_t>& Texture_PageIds() {
  return g_pages.pageIds;
}

bool Texture_LoadEMBI(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  uint32_t version, count;
  if (!ReadVersionAndCount(chunk, &version, &count)) return false;
  g_pages.embedded.clear();
  if (version != 1) {
    DebugConsole->Print("Embedded images of version %u are not read\n", version);
    return false;
  }
  if (!chunk.HasWords(2, uint64_t{count} * 2)) {
    return ChunkError(chunk, "%u images do not fit the body", count);
  }
  std::vector<EmbeddedImage> images(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameAt = 0, imageAt = 0;
    chunk.Word(2 + uint64_t{i} * 2, &nameAt);
    chunk.Word(3 + uint64_t{i} * 2, &imageAt);
    if (!Image_Text(image, nameAt, &images[i].name)) {
      return ChunkError(chunk, "image %u names a text outside the file", i);
    }
    if (imageAt != 0) {
      if (!Image_Contains(image, imageAt, kEntrySize)) {
        return ChunkError(chunk, "image %u entry at offset %u lies outside the file", i, imageAt);
      }
      images[i].image = reinterpret_cast<const CTexturePageEntry*>(image.data + imageAt);
    }
  }
  g_pages.embedded = std::move(images);
  if (g_embeddedHook != nullptr) g_embeddedHook();
  return true;
}

void Texture_SetEmbeddedImagesHook(void (*hook)()) {
  g_embeddedHook = hook;
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring) {
  if (name == nullptr) return nullptr;
  for (const EmbeddedImage& e : g_pages.embedded) {
    if (e.name == nullptr) continue;
    if (substring ? strstr(e.name, name) != nullptr : strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

bool TextureGroup_LoadTGIN(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  uint32_t version, count;
  if (!ReadVersionAndCount(chunk, &version, &count)) return false;
  g_pages.groups.clear();
  if (version > 1) {
    DebugConsole->Print("Texture groups of version %u are not read\n", version);
    return false;
  }
  if (!chunk.HasWords(2, count)) return ChunkError(chunk, "%u groups do not fit the body", count);
  std::vector<TextureGroup> groups(count);
  for (uint32_t i = 0; i < count; ++i) {
    TextureGroup& g = groups[i];
    uint32_t at = 0, fields[6];
    chunk.Word(2 + uint64_t{i}, &at);
    if (!Image_Contains(image, at, sizeof fields)) {
      return ChunkError(chunk, "group %u record at offset %u lies outside the file", i, at);
    }
    if (!ChunkCharge(chunk, sizeof(TextureGroup))) return false;
    for (int k = 0; k < 6; ++k)
      Image_U32(image, uint64_t{at} + 4 * k, &fields[k]);
    if (!Image_Text(image, fields[0], &g.name)) {
      return ChunkError(chunk, "group %u names a text outside the file", i);
    }
    if (!ReadIdList(chunk, fields[1], "texture", &g.textures) ||
        !ReadIdList(chunk, fields[2], "sprite", &g.sprites) ||
        !ReadIdList(chunk, fields[3], "skeleton sprite", &g.skeletonSprites) ||
        !ReadIdList(chunk, fields[4], "font", &g.fonts) ||
        !ReadIdList(chunk, fields[5], "tile set", &g.tilesets)) {
      return false;
    }
    g.fileTextureCount = static_cast<int32_t>(g.textures.size());
    // Every skeleton sprite's atlas pages follow the file's textures; the counts come first,
    // so the array is sized once and within the load's budget.
    const SkeletonPageOps* skeletons = g_pages.skeletons;
    if (skeletons == nullptr) continue;
    uint64_t pages = 0;
    for (int32_t sprite : g.skeletonSprites)
      pages += uint64_t(std::max(skeletons->pageCount(sprite), 0));
    if (pages + g.textures.size() > INT32_MAX) {
      return ChunkError(chunk, "group %u has %llu atlas pages", i, (unsigned long long)pages);
    }
    if (!ChunkCharge(chunk, pages * 4)) return false;
    g.textures.reserve(g.textures.size() + pages);
    for (int32_t sprite : g.skeletonSprites) {
      const int32_t n = skeletons->pageCount(sprite);
      for (int32_t p = 0; p < n; ++p)
        g.textures.push_back(skeletons->pageTexture(sprite, p));
    }
  }
  g_pages.groups = std::move(groups);
  return true;
}

void TextureGroup_RemapTextureIds() {
  const std::vector<int32_t>& ids = g_pages.pageIds;
  for (TextureGroup& g : g_pages.groups) {
    for (int32_t i = 0; i < g.fileTextureCount; ++i) {
      const int32_t page = g.textures[i];
      if (page >= 0 && size_t(page) < ids.size()) g.textures[i] = ids[page];
    }
  }
}

const TextureGroup* TextureGroup_FindByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TextureGroup& g : g_pages.groups) {
    if (g.name != nullptr && strcmp(g.name, name) == 0) return &g;
  }
  return nullptr;
}

const TextureGroup* TextureGroup_FindByTexture(int32_t id) {
  for (const TextureGroup& g : g_pages.groups) {
    for (int32_t t : g.textures) {
      if (t == id) return &g;
    }
  }
  return nullptr;
}

int32_t TextureGroup_Count() {
  return static_cast<int32_t>(g_pages.groups.size());
}

const TextureGroup* TextureGroup_Get(int32_t index) {
  if (index < 0 || size_t(index) >= g_pages.groups.size()) return nullptr;
  return &g_pages.groups[index];
}

void TextureGroup_SetSkeletonPageOps(const SkeletonPageOps* ops) {
  g_pages.skeletons = ops;
}

void TexturePages_Reset() {
  g_pages.pageIds.clear();
  g_pages.embedded.clear();
  g_pages.groups.clear();
}

void Texture_Install() {
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "TXTR", Texture_LoadTXTR);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "EMBI", Texture_LoadEMBI);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "TGIN", TextureGroup_LoadTGIN);
  Runner_SetTextureTableHooks(Texture_FreeTable, Texture_FreeAll);
  Texture_InstallBuiltins();
}
