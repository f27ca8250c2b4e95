// Vector content of a sprite: loading a vector block (SPRT kind 1 or a ".kzs" file) into the
// sprite's fields, its run-length masks, the textures of its bitmaps and gradients, and freeing.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "data/files.h"
#include "sprite/sprite.h"
#include "sprite_internal.h"

namespace {

// Sizes read from vector data stay within what frames and masks can hold.
constexpr int32_t kMaxVectorSize = 65536;

}  // namespace

int32_t Sprite_TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void CSprite::FreeVectorData() {
  if (vector == nullptr) return;
  const SpriteTextureOps& ops = Sprite_TextureOps();
  auto release = [&](int32_t t) {
    if (t >= 0 && ops.free != nullptr) ops.free(t);
  };
  for (auto& item : vector->items) {
    release(item.texture);
    for (auto& s : item.subshapes) {
      for (auto& f : s.fillStyles)
        release(f.texture);
    }
  }
  vector.reset();
}

void CSprite::CreateVectorTextures() {
  if (vector == nullptr) return;
  const SpriteTextureOps& ops = Sprite_TextureOps();
  if (ops.createFromPixels == nullptr) return;
  for (auto& item : vector->items) {
    if (item.kind == VECTOR_ITEM_BITMAP && item.texture < 0 && !item.pixels.empty()) {
      item.texture = ops.createFromPixels(item.width, item.height, item.pixels.data());
      item.pixels.clear();
      item.pixels.shrink_to_fit();
    }
    for (auto& s : item.subshapes) {
      for (auto& f : s.fillStyles) {
        if (f.type != VECTOR_FILL_GRADIENT || f.texture >= 0) continue;
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> texels = Vector_GradientTexels(f, &w, &h);
        if (!texels.empty()) f.texture = ops.createFromPixels(w, h, texels.data());
      }
    }
  }
}

void CSprite::LoadRLEMasks(const std::vector<std::vector<uint8_t>>& runs) {
  FreeMasks();
  if (!precise || runs.empty() || width <= 0 || height <= 0) return;
  const size_t total = size_t(width) * size_t(height);
  masks.assign(runs.size(), std::vector<uint8_t>(total));
  for (size_t m = 0; m < runs.size(); ++m) {
    size_t at = 0;
    for (uint8_t run : runs[m]) {
      const uint8_t value = (run & 0x80) != 0 ? 1 : 0;
      const size_t length = size_t(run & 0x7F) + 1;
      if (at + length > total) break;
      std::fill_n(masks[m].begin() + static_cast<ptrdiff_t>(at), length, value);
      at += length;
    }
  }
  maskCount = static_cast<int32_t>(runs.size());
  masksReady = true;
}

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t originX, int32_t originY,
                             bool fromGameData, std::string* error) {
  FreeVectorData();
  std::unique_ptr<VectorData> v =
      Vector_Read(data, size, static_cast<int32_t>(frameEntries.size()), error);
  if (v == nullptr) return false;
  const VectorTimeline& t = v->timeline;
  if (!t.masks.empty()) {
    if (t.maskWidth > kMaxVectorSize || t.maskHeight > kMaxVectorSize) {
      *error = "mask size out of range";
      return false;
    }
    width = t.maskWidth;
    height = t.maskHeight;
    if (!fromGameData) precise = true;
  } else {
    width = std::clamp(Sprite_TruncToInt(t.right), 0, kMaxVectorSize);
    height = std::clamp(Sprite_TruncToInt(t.bottom), 0, kMaxVectorSize);
    if (!fromGameData) precise = false;
  }
  kind = SPRITE_KIND_VECTOR;
  LoadRLEMasks(t.masks);
  if (!fromGameData) {
    bboxMode = 0;
    preload = true;
  }
  if (!fromGameData || precise) {
    bboxLeft = Sprite_TruncToInt(t.left);
    bboxRight = Sprite_TruncToInt(t.right);
    bboxTop = Sprite_TruncToInt(t.top);
    bboxBottom = Sprite_TruncToInt(t.bottom);
    xOrigin = originX;
    yOrigin = originY;
  }
  frameCount = t.frameCount;
  transparent = true;
  // The radius is truncated for vector sprites.
  double radius = 0;
  for (double cx : {double(bboxLeft), double(bboxRight)}) {
    for (double cy : {double(bboxTop), double(bboxBottom)}) {
      const double dx = cx - xOrigin, dy = cy - yOrigin;
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
  }
  boundingRadius = std::max(Sprite_TruncToInt(radius), 0);
  vector = std::move(v);
  // Records of the game data are read before graphics start-up empties the texture table: their
  // textures are made with the other sprites' (Sprite_PrepareTextures).
  if (!fromGameData) CreateVectorTextures();
  return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t originX, int32_t originY) {
  if (path == nullptr) return false;
  std::string bytes;
  if (!LoadSave_ReadSaveFile(path, bytes) && !LoadSave_ReadBundleFile(path, bytes)) return false;
  std::string error;
  if (!LoadVectorData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), originX,
                      originY, false, &error)) {
    DebugConsole->Print("Vector sprite %s refused: %s\n", path, error.c_str());
    return false;
  }
  return true;
}
