// Backgrounds and tile sets: one image on a texture page (or a bitmap held in memory) that rooms
// draw as a background layer and tile maps use as a tile set, with the tile geometry and the
// animated tile frames of version-2 game data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fonts.h"
#include "image/bitmap.h"

// A texture-page rectangle: 11 little-endian int16 fields (source x, y, width, height, target
// x, y, width, height, frame width, height, page), read in place in the game data. The texture
// table owns the type; backgrounds only point at entries and read their frame size.
struct CTexturePageEntry;
constexpr uint32_t kTexturePageEntrySize = 22;

// What a background draws from: its texture-page entry when it has one, else its texture id
// (-1 for none). Scripts get one of the two as a typed value, never an address as a number.
struct TextureRef {
  const CTexturePageEntry* entry = nullptr;
  int32_t texture = -1;
  bool operator==(const TextureRef&) const = default;
};

// The texture and drawing operations backgrounds call. The texture table installs its own with
// Background_SetTextureOps; until then the calls are recorded (while recording is on) and
// create no textures.
struct BackgroundTextureOps {
  int32_t (*createFromBitmap)(const CBitmap32& bitmap);  // new texture id, -1 on failure
  void (*free)(int32_t texture);
  void (*preload)(int32_t texture);
  // Angle in radians; four corner colours.
  bool (*drawGeneral)(TextureRef image, float left, float top, float width, float height,
                      float x, float y, float xscale, float yscale, float angle, uint32_t c1,
                      uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
  bool (*drawPart)(TextureRef image, float left, float top, float width, float height, float x,
                   float y, float xscale, float yscale, uint32_t colour, float alpha);
  bool (*drawTiled)(TextureRef image, float x, float y, float xscale, float yscale, bool htiled,
                    bool vtiled, float areaLeft, float areaTop, float areaWidth,
                    float areaHeight, uint32_t colour, float alpha);
};
// Null restores the recording operations.
void Background_SetTextureOps(const BackgroundTextureOps* ops);
// Installs the texture table's operations (start-up of the runner): textures are made and freed
// in the table; draws of an entry or texture with nothing loaded draw nothing.
void Background_UseTextureTable();
// The texture table's operations with drawing through the renderer's texture primitives (the
// runner once the frame drawing is installed).
void Background_UseRenderer();
const BackgroundTextureOps& Background_TextureOps();

// One recorded call of the recording operations: name and texture id (or -2 for an entry).
struct BackgroundTextureCall {
  std::string name;
  int32_t texture = -1;
  bool operator==(const BackgroundTextureCall&) const = default;
};
// Recording is off at start; turning it on or off clears the list. While it is on,
// createFromBitmap hands out ids from 1000 on.
void BackgroundTextures_SetRecording(bool on);
const std::vector<BackgroundTextureCall>& BackgroundTextures_Calls();

// Invariant: tileFrames, when set, points at tileCount x framesPerTile int32 values inside the
// game data (checked when the record was read); entry, when set and not owned, points at 22
// bytes inside the game data.
class CBackground final : public BackgroundAsset {
 public:
  CBackground();
  ~CBackground() override;
  CBackground(const CBackground&) = delete;
  CBackground& operator=(const CBackground&) = delete;

  // Deletes the bitmap, frees an owned entry and the texture, clears the size, flags and tile
  // geometry.
  void Reset();
  // Reads a BGND record: flags, texture-page entry and, with version-2 game data and a
  // tile-set version above 1, the tile geometry and frames. Every offset and count is checked.
  bool LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk) override;
  // A texture from the bitmap (-1 without one); preloaded when asked.
  void CreateTexture() override;
  // For a bitmap background: an owned entry covering the whole bitmap on its texture.
  void BuildTextureEntry() override;
  void FreeTexture() override;
  // Holds an image in memory (run-time backgrounds); the size becomes the bitmap's.
  void SetBitmap(std::unique_ptr<CBitmap32> bitmap);

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  TextureRef GetTexture() const;
  // Tile index of animation frame `frame` of tile `tile`; -1 outside the table.
  int32_t GetTileFrame(int32_t tile, int32_t frame) const;

  bool DrawTile(float left, float top, float width, float height, float x, float y,
                float xscale, float yscale, float angleDegrees, uint32_t c1, uint32_t c2,
                uint32_t c3, uint32_t c4, float alpha) const;
  void DrawExt(float left, float top, float width, float height, float x, float y, float xscale,
               float yscale, uint32_t colour, float alpha) const;
  bool DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                 float areaLeft, float areaTop, float areaWidth, float areaHeight,
                 uint32_t colour, float alpha) const;

  int32_t tileWidth = 0;      // tile size in pixels
  int32_t tileHeight = 0;
  int32_t borderX = 0;        // padding around each tile on the page
  int32_t borderY = 0;
  int32_t columns = 0;        // tiles per row of the tile-set image
  int32_t framesPerTile = 0;  // animation frames of every tile
  int32_t tileCount = 0;      // number of tiles
  int64_t frameTime = 0;      // microseconds per tile animation frame

 private:
  // Frees the owned entry and forgets its handle.
  void ForgetOwnedEntry();

  int32_t width_ = 0;   // frame size of the entry (0 without one), or the bitmap's size
  int32_t height_ = 0;
  int32_t texture_ = -1;                      // texture of the bitmap, -1 when none
  std::unique_ptr<CBitmap32> bitmap_;         // image held in memory (not game data)
  const CTexturePageEntry* entry_ = nullptr;  // in the game data, or ownedEntry_
  std::unique_ptr<int16_t[]> ownedEntry_;     // 11 fields built for a bitmap background
  const uint8_t* tileFrames_ = nullptr;       // tileCount x framesPerTile int32 in the game data
};

// Makes the registry fill itself with CBackground objects (start-up of the runner).
void Background_UseTileSets();
// The background of a slot, or null for an empty slot or another kind of background.
CBackground* Background_GetTileSet(int32_t index);
