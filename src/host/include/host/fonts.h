// The font and background registries: slots and names from the FONT and BGND chunks and the
// fonts added, replaced and deleted at run time.
#pragma once

#include <cstdint>
#include <memory>

#include "host/game_image.h"

// The part of a font the host reads; glyphs and textures are the sprite subsystem's.
class CFontTK {
 public:
  virtual ~CFontTK() = default;
  // Reads the record's fixed fields; false when the record lies outside the file.
  bool LoadFromGameData(uint32_t recordOffset, const GameImage& image);
  // Whether the font loaded (a run-time font that failed reports false).
  bool Loaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  virtual void FreeTexture() {}

  const char* face = nullptr;  // font face name
  int32_t size = 0;            // point size
  bool bold = false;
  bool italic = false;

 private:
  bool loaded_ = false;
};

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

// Makes the background objects the registry fills; null restores the plain BackgroundAsset.
using BackgroundFactory = std::unique_ptr<BackgroundAsset> (*)();
void Background_SetFactory(BackgroundFactory factory);

// Font registry.
void Font_InitFreeType();
bool Font_Load(const ChunkView& chunk);
// Adds a built font (the sprite and file constructors of the sprite subsystem hand theirs
// here): when it loaded it gets the next slot and the name "__newfont%d"; otherwise it is
// destroyed and -1 returned.
int32_t Font_AddBuilt(std::unique_ptr<CFontTK> font);
// Replaces the font of a slot with a built font when that loaded; the name stays.
bool Font_ReplaceBuilt(int32_t index, std::unique_ptr<CFontTK> font);
bool Font_Delete(int32_t index);
CFontTK* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);
int32_t Font_Count();
int32_t Font_Capacity();
int32_t Font_CountUsed();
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
