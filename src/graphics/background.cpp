// CBackground: the BGND record with its tile set, the background's texture and its draw helpers.
#include "graphics/background.h"

#include <cstring>

#include "core/settings.h"
#include "room/layers.h"
#include "texture/texture.h"

namespace {

// Offsets inside a BGND record.
constexpr uint32_t kTransparentAt = 4;
constexpr uint32_t kEntryAt = 16;
constexpr uint32_t kTileSetVersionAt = 20;
constexpr uint32_t kTileWidthAt = 24;
constexpr uint32_t kFramesPerTileAt = 44;
constexpr uint32_t kTileCountAt = 48;
constexpr uint32_t kFrameTimeAt = 56;
constexpr uint32_t kTileFramesAt = 64;
// Offsets inside a texture-page entry.
constexpr uint32_t kEntryFrameWidthAt = 16;
constexpr uint32_t kEntryFrameHeightAt = 18;
enum EntryField { kSourceX, kSourceY, kSourceW, kSourceH, kTargetX, kTargetY, kTargetW, kTargetH,
                  kFrameW, kFrameH, kPage, kEntryFieldCount };

// Records may sit at any offset: every field is read bytewise.
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
int16_t ReadI16(const uint8_t* p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}

}  // namespace

CBackground::CBackground() {
  Reset();
}

CBackground::~CBackground() {
  Reset();
}

void CBackground::Reset() {
  bitmap_.reset();
  width_ = 0;
  height_ = 0;
  transparent = false;
  smooth = false;
  preload = false;
  ForgetOwnedEntry();
  entry_ = nullptr;
  FreeTexture();
  tileWidth = 0;
  tileHeight = 0;
  borderX = 0;
  borderY = 0;
  columns = 0;
  // A record read again must not keep the frames of the one before.
  framesPerTile = 0;
  tileCount = 0;
  frameTime = 0;
  tileFrames_ = nullptr;
}

bool CBackground::LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk) {
  Reset();
  const GameImage& image = *chunk.image;
  const uint64_t chunkEnd = uint64_t{chunk.offset} + chunk.length;
  auto inChunk = [&](uint64_t at, uint64_t length) {
    return at >= chunk.offset && at <= chunkEnd && length <= chunkEnd - at;
  };
  const bool version2 = RunnerSettings_VersionFlag();
  if (!inChunk(recordOffset, version2 ? kTileWidthAt : kTileSetVersionAt)) {
    loadError = "not inside the chunk";
    return false;
  }
  const uint8_t* record = image.data + recordOffset;
  transparent = ReadI32(record + kTransparentAt) != 0;
  smooth = ReadI32(record + kTransparentAt + 4) != 0;
  preload = ReadI32(record + kTransparentAt + 8) != 0;

  const uint32_t entryAt = uint32_t(ReadI32(record + kEntryAt));
  if (entryAt != 0) {
    if (!Image_Contains(image, entryAt, kTexturePageEntrySize)) {
      loadError = "pointing at a texture-page entry outside the file";
      return false;
    }
    const uint8_t* entry = image.data + entryAt;
    entry_ = reinterpret_cast<const CTexturePageEntry*>(entry);
    width_ = ReadI16(entry + kEntryFrameWidthAt);
    height_ = ReadI16(entry + kEntryFrameHeightAt);
  }

  if (!version2 || ReadI32(record + kTileSetVersionAt) <= 1) return true;
  if (!inChunk(recordOffset, kTileFramesAt)) {
    loadError = "a tile set cut off by the chunk end";
    return false;
  }
  int32_t tile[5];
  for (int i = 0; i < 5; ++i)
    tile[i] = ReadI32(record + kTileWidthAt + 4 * i);
  const int32_t perTile = ReadI32(record + kFramesPerTileAt);
  const int32_t count = ReadI32(record + kTileCountAt);
  if (perTile < 0 || count < 0) {
    loadError = "a tile set with a negative tile or frame count";
    return false;
  }
  const uint64_t frames = uint64_t(count) * uint64_t(perTile);
  if (frames > (chunkEnd - recordOffset - kTileFramesAt) / 4) {
    loadError = "a tile set with more tile frames than the chunk holds";
    return false;
  }
  tileWidth = tile[0];
  tileHeight = tile[1];
  borderX = tile[2];
  borderY = tile[3];
  columns = tile[4];
  framesPerTile = perTile;
  tileCount = count;
  memcpy(&frameTime, record + kFrameTimeAt, 8);
  tileFrames_ = record + kTileFramesAt;
  return true;
}

void CBackground::SetBitmap(std::unique_ptr<CBitmap32> bitmap) {
  bitmap_ = std::move(bitmap);
  width_ = bitmap_ ? bitmap_->GetWidth() : 0;
  height_ = bitmap_ ? bitmap_->GetHeight() : 0;
}

void CBackground::CreateTexture() {
  FreeTexture();
  if (bitmap_ && bitmap_->IsValid()) texture_ = Background_TextureOps().createFromBitmap(*bitmap_);
  if (preload && texture_ >= 0) Background_TextureOps().preload(texture_);
}

void CBackground::BuildTextureEntry() {
  if (entry_ != nullptr && !ownedEntry_) return;  // an entry of the game data
  ForgetOwnedEntry();
  entry_ = nullptr;
  if (!bitmap_ || !bitmap_->IsValid()) return;
  // Bitmap sizes are at most 2^31 bytes, yet an entry holds 16-bit fields.
  const int32_t w = bitmap_->GetWidth();
  const int32_t h = bitmap_->GetHeight();
  if (w > INT16_MAX || h > INT16_MAX || texture_ > INT16_MAX) return;
  ownedEntry_ = std::make_unique<int16_t[]>(kEntryFieldCount);
  int16_t* e = ownedEntry_.get();
  e[kSourceW] = e[kTargetW] = e[kFrameW] = int16_t(w);
  e[kSourceH] = e[kTargetH] = e[kFrameH] = int16_t(h);
  e[kPage] = int16_t(texture_);
  entry_ = reinterpret_cast<const CTexturePageEntry*>(e);
  // Scripts may hold a handle to it: it is live until ForgetOwnedEntry.
  TextureEntry_Register(entry_);
}

void CBackground::ForgetOwnedEntry() {
  if (!ownedEntry_) return;
  TextureEntry_Forget(reinterpret_cast<const CTexturePageEntry*>(ownedEntry_.get()));
  ownedEntry_.reset();
}

void CBackground::FreeTexture() {
  if (texture_ >= 0) Background_TextureOps().free(texture_);
  texture_ = -1;
}

TextureRef CBackground::GetTexture() const {
  return entry_ != nullptr ? TextureRef{entry_, -1} : TextureRef{nullptr, texture_};
}

int32_t CBackground::GetTileFrame(int32_t tile, int32_t frame) const {
  if (tileFrames_ == nullptr || tile < 0 || tile >= tileCount || frame < 0 ||
      frame >= framesPerTile) {
    return -1;
  }
  return ReadI32(tileFrames_ + (size_t(tile) * size_t(framesPerTile) + size_t(frame)) * 4);
}

bool CBackground::DrawTile(float left, float top, float width, float height, float x, float y,
                           float xscale, float yscale, float angleDegrees, uint32_t c1,
                           uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
  return Background_TextureOps().drawGeneral(GetTexture(), left, top, width, height, x, y, xscale,
                                             yscale, angleDegrees * 3.1415927f / 180.0f, c1, c2,
                                             c3, c4, alpha);
}

void CBackground::DrawExt(float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, uint32_t colour, float alpha) const {
  Background_TextureOps().drawPart(GetTexture(), left, top, width, height, x, y, xscale, yscale,
                                   colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled,
                            bool vtiled, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha) const {
  return Background_TextureOps().drawTiled(GetTexture(), x, y, xscale, yscale, htiled, vtiled,
                                           areaLeft, areaTop, areaWidth, areaHeight, colour,
                                           alpha);
}

void Background_UseTileSets() {
  static constexpr InPlaceMaker<BackgroundAsset> kMaker =
      InPlaceMakerOf<CBackground, BackgroundAsset>();
  Background_SetFactory(&kMaker);
  // Rooms and tile maps read a background's size and tile geometry through the layers.
  Layer_Hooks().tileSet = [](int32_t index, TileSetInfo* out) {
    const CBackground* b = Background_GetTileSet(index);
    if (b == nullptr) return false;
    out->width = b->GetWidth();
    out->height = b->GetHeight();
    out->tileWidth = b->tileWidth;
    out->tileHeight = b->tileHeight;
    out->tileCount = b->tileCount;
    out->frameCount = b->framesPerTile;
    out->frameTime = b->frameTime;
    return true;
  };
}

CBackground* Background_GetTileSet(int32_t index) {
  return dynamic_cast<CBackground*>(Background_Get(index));
}
