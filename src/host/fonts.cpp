// The font and background registries: slots, names, run-time fonts and their loaders.
#include "host/fonts.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/asset_table.h"
#include "core/console.h"
#include "host/loader.h"
#include "sprite/sprite.h"

namespace {

// A registry's objects: those of a load are built in place in its blocks (the deleter then
// only destroys them), those made at run time are heap objects of their own.
template <typename Asset>
struct AssetDelete {
  bool inBlock = false;
  void operator()(Asset* asset) const {
    if (inBlock) {
      asset->~Asset();
    } else {
      delete asset;
    }
  }
};
template <typename Asset>
using AssetPtr = std::unique_ptr<Asset, AssetDelete<Asset>>;

// Storage for up to kBlockObjects objects of one load. Blocks are taken as the records are read,
// so a file that fails early has not reserved room for every slot it declares.
constexpr size_t kBlockObjects = 1024;
struct BlockFree {
  size_t align = 1;
  void operator()(std::byte* p) const { ::operator delete(p, std::align_val_t(align)); }
};
using Block = std::unique_ptr<std::byte, BlockFree>;

// A registry: its slots and names in the asset table, and the blocks its loaded objects live in.
// Invariant: capacity >= table.Count() (fonts grow by 5). The table is declared after the
// blocks, so every object in a block is destroyed before the blocks are freed.
template <typename Asset>
struct Registry {
  std::vector<Block> blocks;  // the storage of the loaded objects
  // A loaded name points into the game data, which the loader keeps for as long as the assets
  // read from it (as the fonts' faces do); a run-time name is the table's copy.
  AssetTable<Asset, AssetPtr<Asset>> table;
  int32_t capacity = 0;  // capacity in the font table's growth rule

  void Clear() {
    table.Clear();
    blocks.clear();
    capacity = 0;
  }
  // Takes over a loaded table; the old objects go before their blocks.
  void Replace(Registry&& loaded) {
    table.Adopt(std::move(loaded.table));
    blocks = std::move(loaded.blocks);
    capacity = loaded.capacity;
  }
  // Builds the next loaded object in place. When the last block is full a new one is taken,
  // for at most `remaining` objects (the slots still to read), so a small table gets a small
  // block.
  // `stride` is the maker's size rounded up to its alignment (StrideOf).
  Asset* Build(const InPlaceMaker<Asset>& maker, size_t stride, size_t remaining,
               size_t* inBlock, size_t* blockObjects) {
    if (blocks.empty() || *inBlock == *blockObjects) {
      *blockObjects = std::min(remaining, kBlockObjects);
      const size_t bytes = stride * *blockObjects;
      blocks.emplace_back(
          static_cast<std::byte*>(::operator new(bytes, std::align_val_t(maker.align))),
          BlockFree{maker.align});
      *inBlock = 0;
    }
    return maker.construct(blocks.back().get() + stride * (*inBlock)++);
  }
};

template <typename Asset>
size_t StrideOf(const InPlaceMaker<Asset>& maker) {
  return (maker.size + maker.align - 1) / maker.align * maker.align;
}

Registry<CFontTK> g_fonts;                        // font table
Registry<BackgroundAsset> g_backgrounds;          // background (tile set) table
InPlaceMaker<BackgroundAsset> g_backgroundMaker;  // builds the loaded backgrounds
FontMakers g_fontMakers;                          // makes the registry's fonts
bool g_fontLibraryStarted = false;                // the font library is running
bool g_fontAddAntialias = true;                   // font_add_enable_aa

const InPlaceMaker<CFontTK>& MakerOf(CFontTK*) {
  return g_fontMakers.gameData;
}
const InPlaceMaker<BackgroundAsset>& MakerOf(BackgroundAsset*) {
  return g_backgroundMaker;
}

// Reads one record; false with the reason when it does not fit.
bool LoadRecord(CFontTK& font, uint32_t at, const ChunkView& chunk, const char** why) {
  font.loadError = nullptr;
  const bool ok = font.LoadFromGameData(at, chunk, Loader_Header().version);
  *why = font.loadError != nullptr ? font.loadError : "outside the file";
  return ok;
}
bool LoadRecord(BackgroundAsset& background, uint32_t at, const ChunkView& chunk,
                const char** why) {
  background.loadError = nullptr;
  const bool ok = background.LoadFromGameData(at, chunk);
  *why = background.loadError != nullptr ? background.loadError : "outside the file";
  return ok;
}

// The shared FONT/BGND framing: {count, count record offsets}; each record starts with the
// offset of its name. Nothing changes unless every record reads.
template <typename Asset>
bool LoadAssets(const ChunkView& chunk, Registry<Asset>* reg, const char* kind) {
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u %s do not fit the body", count, kind);
  const InPlaceMaker<Asset>& maker = MakerOf(static_cast<Asset*>(nullptr));
  Registry<Asset> loaded;
  loaded.table.Resize(static_cast<int32_t>(count));
  loaded.capacity = static_cast<int32_t>(count);
  size_t inBlock = 0;
  size_t blockObjects = 0;
  const size_t stride = StrideOf(maker);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at;
    // The offsets lie inside the body (HasWords above).
    memcpy(&at, chunk.At(4 + 4 * i), 4);
    if (at == 0) continue;
    uint32_t nameAt;
    const char* name;
    size_t nameLength;
    const char* why = "outside the file";
    AssetPtr<Asset>& asset = loaded.table.LoadedSlot(static_cast<int32_t>(i));
    asset = AssetPtr<Asset>(loaded.Build(maker, stride, count - i, &inBlock, &blockObjects),
                            AssetDelete<Asset>{true});
    if (!Image_U32(*chunk.image, at, &nameAt) ||
        !Image_TextN(*chunk.image, nameAt, &name, &nameLength) ||
        !LoadRecord(*asset, at, chunk, &why)) {
      return ChunkError(chunk, "%s %u: record at %u is %s", kind, i, at, why);
    }
    if (!ChunkCharge(chunk, 8 + nameLength)) return false;
    loaded.table.SetLoadedName(static_cast<int32_t>(i), name ? name : "");
  }
  reg->Replace(std::move(loaded));
  return true;
}

// The record's first N words, which the caller has checked lie inside the image: one copy.
template <size_t N>
void ReadWords(const GameImage& image, uint32_t at, uint32_t (&w)[N]) {
  static_assert(std::endian::native == std::endian::little, "words are copied as stored");
  memcpy(w, image.data + at, sizeof w);
}

}  // namespace

bool CFontTK::LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk, int32_t) {
  // name, face, size, bold, italic, first/charset/antialias, last
  const GameImage& image = *chunk.image;
  if (!Image_Contains(image, recordOffset, 28)) return false;
  uint32_t w[7];
  ReadWords(image, recordOffset, w);
  if (!Image_Text(image, w[1], &face)) return false;
  if (w[2] & 0x80000000u) {
    // Bit 31 marks a float size in the low 31 bits (sizes are positive).
    const uint32_t bits = w[2] & 0x7FFFFFFFu;
    memcpy(&size, &bits, 4);
  } else {
    size = static_cast<float>(static_cast<int32_t>(w[2]));
  }
  bold = w[3] != 0;
  italic = w[4] != 0;
  first = static_cast<int32_t>(w[5] & 0xFFFFu);
  last = static_cast<int32_t>(w[6]);
  loaded_ = true;
  return true;
}

bool BackgroundAsset::LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk) {
  // name, transparent, smooth, preload
  const GameImage& image = *chunk.image;
  if (!Image_Contains(image, recordOffset, 16)) return false;
  uint32_t w[4];
  ReadWords(image, recordOffset, w);
  transparent = w[1] != 0;
  smooth = w[2] != 0;
  preload = w[3] != 0;
  return true;
}

// ---- fonts ----

void Font_SetMakers(const FontMakers* makers) {
  g_fontMakers = makers != nullptr ? *makers : FontMakers{};
}

void Font_InitFreeType() {
  g_fonts.Clear();
  if (g_fontLibraryStarted || g_fontMakers.startLibrary == nullptr) return;
  int32_t error = 0;
  if (g_fontMakers.startLibrary(&error)) {
    g_fontLibraryStarted = true;
  } else {
    DebugConsole->Print("Error while initialising FreeType %d\n", error);
  }
}

bool Font_Load(const ChunkView& chunk) {
  return LoadAssets(chunk, &g_fonts, "fonts");
}

int32_t Font_AddBuilt(std::unique_ptr<CFontTK> font) {
  if (!font || !font->Loaded()) return -1;
  if (g_fonts.table.Count() == g_fonts.capacity) g_fonts.capacity = g_fonts.table.Count() + 5;
  char name[256];
  snprintf(name, sizeof name, "__newfont%d", g_fonts.table.Count());
  return g_fonts.table.Append(AssetPtr<CFontTK>(font.release()), name);
}

bool Font_ReplaceBuilt(int32_t index, std::unique_ptr<CFontTK> font) {
  if (!g_fonts.table.InTable(index)) return false;
  if (!font || !font->Loaded()) return false;
  g_fonts.table.Exchange(index, AssetPtr<CFontTK>(font.release()));
  return true;
}

namespace {

// The characters first, first + 1, ... one per frame of the sprite, as UTF-8.
std::string SpriteCharacters(int32_t sprite, int32_t first) {
  std::string out;
  const CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) return out;
  for (int32_t i = 0; i < s->frameCount; ++i) {
    const int64_t c = int64_t{first} + i;
    // Code points outside Unicode (or negative) cannot be written; the list stops there.
    if (c < 1 || c > 0x10FFFF) break;
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::unique_ptr<CFontTK> SpriteFont(int32_t sprite, const char* characters, bool proportional,
                                    int32_t separation) {
  if (g_fontMakers.fromSprite == nullptr) return nullptr;
  return g_fontMakers.fromSprite(sprite, characters != nullptr ? characters : "", proportional,
                                 separation);
}

}  // namespace

int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first,
                 int32_t last) {
  if (g_fontMakers.fromFile == nullptr || file == nullptr) return -1;
  return Font_AddBuilt(
      g_fontMakers.fromFile(file, size, bold, italic, first, last, g_fontAddAntialias));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_AddBuilt(
      SpriteFont(sprite, SpriteCharacters(sprite, first).c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional,
                          int32_t separation) {
  return Font_AddBuilt(SpriteFont(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional,
                        int32_t separation) {
  if (!g_fonts.table.Exists(index)) return false;
  return Font_ReplaceBuilt(
      index, SpriteFont(sprite, SpriteCharacters(sprite, first).c_str(), proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters,
                           bool proportional, int32_t separation) {
  if (!g_fonts.table.Exists(index)) return false;
  return Font_ReplaceBuilt(index, SpriteFont(sprite, characters, proportional, separation));
}

void Font_SetAddAntialias(bool on) {
  g_fontAddAntialias = on;
}

bool Font_GetAddAntialias() {
  return g_fontAddAntialias;
}

bool Font_Delete(int32_t index) {
  CFontTK* font = g_fonts.table.Get(index);
  if (font == nullptr) return false;
  font->FreeTexture();
  return g_fonts.table.Delete(index);
}

CFontTK* Font_Get(int32_t index) {
  return g_fonts.table.Get(index);
}

bool Font_Exists(int32_t index) {
  return g_fonts.table.Exists(index);
}

const char* Font_GetName(int32_t index) {
  return g_fonts.table.GetName(index);
}

int32_t Font_FindByName(const char* name) {
  return g_fonts.table.FindByName(name);
}

int32_t Font_Count() {
  return g_fonts.table.Count();
}

int32_t Font_Capacity() {
  return g_fonts.capacity;
}

int32_t Font_CountUsed() {
  return g_fonts.table.CountUsed();
}

void Font_FreeAll() {
  g_fonts.table.ForEach([](int32_t, CFontTK& f) { f.FreeTexture(); });
  // The fonts go before the library their faces belong to.
  g_fonts.Clear();
  if (g_fontLibraryStarted && g_fontMakers.stopLibrary != nullptr) g_fontMakers.stopLibrary();
  g_fontLibraryStarted = false;
  g_fontAddAntialias = true;
}

// ---- backgrounds ----

void Background_SetFactory(const InPlaceMaker<BackgroundAsset>* maker) {
  g_backgroundMaker = maker != nullptr ? *maker : InPlaceMaker<BackgroundAsset>{};
}

void Background_Init() {
  g_backgrounds.Clear();
}

bool Background_Load(const ChunkView& chunk) {
  return LoadAssets(chunk, &g_backgrounds, "backgrounds");
}

void Background_InitTextures() {
  g_backgrounds.table.ForEach([](int32_t, BackgroundAsset& b) {
    b.CreateTexture();
    b.BuildTextureEntry();
  });
}

BackgroundAsset* Background_Get(int32_t index) {
  return g_backgrounds.table.Get(index);
}

bool Background_Exists(int32_t index) {
  return g_backgrounds.table.Exists(index);
}

const char* Background_GetName(int32_t index) {
  return g_backgrounds.table.GetName(index);
}

int32_t Background_FindByName(const char* name) {
  return g_backgrounds.table.FindByName(name);
}

int32_t Background_Count() {
  return g_backgrounds.table.Count();
}

void Background_FreeAll() {
  g_backgrounds.table.ForEach([](int32_t, BackgroundAsset& b) { b.FreeTexture(); });
  g_backgrounds.Clear();
}
