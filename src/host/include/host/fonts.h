// The font and background registries: slots and names from the FONT and BGND chunks and the
// fonts added, replaced and deleted at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "host/game_image.h"

struct CTexturePageEntry;

// What a font draws from: its texture-page entry when it has one, else a texture id (-1: none).
struct FontTexture {
  const CTexturePageEntry* entry = nullptr;
  int32_t texture = -1;
};

// How a registry builds the objects a load reads: all of one kind, built in place in storage the
// registry keeps (one block for many objects), destroyed through their virtual destructors.
template <typename Base>
struct InPlaceMaker {
  size_t size = sizeof(Base);
  size_t align = alignof(Base);
  Base* (*construct)(void* at) = [](void* at) -> Base* { return new (at) Base(); };
};
// The maker of a derived kind T.
template <typename T, typename Base>
constexpr InPlaceMaker<Base> InPlaceMakerOf() {
  return {sizeof(T), alignof(T), [](void* at) -> Base* { return new (at) T(); }};
}

// The part of a font the host reads: its record's fixed fields and its life cycle. The sprite
// and font subsystem's full font (glyphs, glyph page, drawing) derives from it and is made
// through the makers below.
class CFontTK {
 public:
  virtual ~CFontTK() = default;
  // Reads the FONT record at a file offset (its chunk given for the bounds; data versions below
  // 17 lack the ascender field); false, with loadError set, when it does not fit.
  virtual bool LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk,
                                int32_t dataVersion);
  // Whether the font loaded (a run-time font that failed reports false).
  bool Loaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  // Frees a texture of the font's own (every font at shut-down).
  virtual void FreeTexture() {}
  // The texture its glyphs are cut from (font_get_texture, font_get_uvs).
  virtual FontTexture GetTexture() const { return {}; }

  const char* face = nullptr;  // font face name (the record's text, or the font's own copy)
  float size = 0.0f;           // point size
  bool bold = false;
  bool italic = false;
  int32_t first = 32;          // character range as declared
  int32_t last = 128;
  const char* loadError = nullptr;  // why LoadFromGameData failed (static text)

 private:
  bool loaded_ = false;
};

// How the registry makes fonts; the sprite and font subsystem installs its own. By default
// game-data fonts are the plain CFontTK; each other member may be null, and run-time fonts are
// then not made.
struct FontMakers {
  InPlaceMaker<CFontTK> gameData;
  // A font rendered from a font file; antialias is the font_add_enable_aa switch.
  std::unique_ptr<CFontTK> (*fromFile)(const char* file, float size, bool bold, bool italic,
                                       int32_t first, int32_t last, bool antialias) = nullptr;
  // A font whose glyphs are the frames of a sprite, one per character of the UTF-8 list.
  std::unique_ptr<CFontTK> (*fromSprite)(int32_t sprite, const char* characters,
                                         bool proportional, int32_t separation) = nullptr;
  // The font library's start (false when it failed, with its error code) and shut-down.
  bool (*startLibrary)(int32_t* error) = nullptr;
  void (*stopLibrary)() = nullptr;
};
// Null restores the plain fonts.
void Font_SetMakers(const FontMakers* makers);

// What the background registry needs of a background: its record read from the BGND chunk and
// its texture life cycle. The sprite subsystem's full background (tile sets, texture-page
// entry) derives from it and is made through the factory below.
class BackgroundAsset {
 public:
  virtual ~BackgroundAsset() = default;
  // Reads the record at a file offset inside the chunk; false, with loadError set, when it does
  // not fit.
  virtual bool LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk);
  virtual void CreateTexture() {}
  virtual void BuildTextureEntry() {}
  virtual void FreeTexture() {}
  // Frame size in pixels (0 until a back end that knows its image).
  virtual int32_t GetWidth() const { return 0; }
  virtual int32_t GetHeight() const { return 0; }

  bool transparent = false;
  bool smooth = false;
  bool preload = false;
  const char* loadError = nullptr;  // why LoadFromGameData failed (static text)
};

// Builds the background objects the registry loads; null restores the plain BackgroundAsset.
void Background_SetFactory(const InPlaceMaker<BackgroundAsset>* maker);

// Font registry.
// Starts the font library ("Error while initialising FreeType %d\n" on failure) and empties the
// table.
void Font_InitFreeType();
bool Font_Load(const ChunkView& chunk);
// Adds a built font (the sprite and file constructors of the sprite subsystem hand theirs
// here): when it loaded it gets the next slot and the name "__newfont%d"; otherwise it is
// destroyed and -1 returned.
int32_t Font_AddBuilt(std::unique_ptr<CFontTK> font);
// Replaces the font of a slot with a built font when that loaded; the name stays.
bool Font_ReplaceBuilt(int32_t index, std::unique_ptr<CFontTK> font);
// The font_add family: fonts from a file, from a sprite's frames for the characters first,
// first + 1, ... (one per frame) or for the characters of a UTF-8 text. The new index or -1.
int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first,
                 int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional,
                          int32_t separation);
// The replace forms: false when the slot holds no font or the new font did not load.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional,
                        int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters,
                           bool proportional, int32_t separation);
// The font_add_enable_aa switch (on at start), read when a font file is opened.
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
bool Font_Delete(int32_t index);
CFontTK* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);
int32_t Font_Count();
int32_t Font_Capacity();
int32_t Font_CountUsed();
// FreeTexture on every font, every font deleted, the font library shut down.
void Font_FreeAll();

// Background registry.
void Background_Init();
bool Background_Load(const ChunkView& chunk);
// CreateTexture then BuildTextureEntry for every background (after graphics start-up).
void Background_InitTextures();
BackgroundAsset* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_FindByName(const char* name);
int32_t Background_Count();
// FreeTexture then delete, for every background.
void Background_FreeAll();
