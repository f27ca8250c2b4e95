// Sprite collision masks: unpacking the game data's bit-packed masks on first use, building
// masks from frame bitmaps, and the precise point, rectangle, ellipse, line and sprite tests.
#include <algorithm>
#include <climits>
#include <cmath>

#include "image/bitmap.h"
#include "runtime/profile_hook.h"
#include "sprite/sprite.h"

namespace {

constexpr float kPi = 3.1415927f;

// The profiler's engine section of the sprite-against-sprite test.
constexpr int32_t kSampleKind = 6;
constexpr int32_t kSamplePrecise = 3;

// floor or truncation of a mapped coordinate as an int; values no frame can hold (NaN, huge)
// become INT_MIN, which every bounds test rejects.
int32_t FloorToInt(float v) {
  const float f = std::floor(v);
  return (f >= -2147483648.0f && f < 2147483648.0f) ? static_cast<int32_t>(f) : INT_MIN;
}
int32_t TruncToInt(float v) {
  return (v > -2147483649.0f && v < 2147483648.0f) ? static_cast<int32_t>(v) : INT_MIN;
}

int32_t WrapIndex(int32_t frame, int32_t count) {
  int32_t i = frame % count;
  return i < 0 ? i + count : i;
}

// Room pixel to mask pixel, in the general form: each room pixel taken at its centre, rotated
// by the angle and divided by the scales.
struct Mapping {
  float x0, y0, s, c, xscale, yscale;
  int32_t ox, oy;

  Mapping(const CSprite& sprite, const SpritePose& p)
      : x0(static_cast<float>(p.x) - 0.5f),
        y0(static_cast<float>(p.y) - 0.5f),
        xscale(p.xscale),
        yscale(p.yscale),
        ox(sprite.xOrigin),
        oy(sprite.yOrigin) {
    // An angle of exactly 0 needs no trigonometry: sin and cos of 0 are exactly 0 and 1.
    if (p.angle == 0.0f) {
      s = 0.0f;
      c = 1.0f;
      return;
    }
    const float a = p.angle * -kPi / 180.0f;
    s = std::sin(a);
    c = std::cos(a);
  }
  void Map(float px, float py, int32_t* u, int32_t* v) const {
    const float dx = px - x0, dy = py - y0;
    *u = FloorToInt((dx * c + dy * s) / xscale + static_cast<float>(ox));
    *v = FloorToInt((dy * c - dx * s) / yscale + static_cast<float>(oy));
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mask store
// ---------------------------------------------------------------------------------------------

void CSprite::UnpackMasks() {
  if (masksReady || packedMaskCount <= 0 || packedMasks == nullptr) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t rowBytes = (w + 7) / 8;
  masks.assign(static_cast<size_t>(packedMaskCount), std::vector<uint8_t>(w * h));
  const uint8_t* p = packedMasks;
  for (auto& mask : masks) {
    for (size_t y = 0; y < h; ++y, p += rowBytes) {
      uint8_t* row = mask.data() + y * w;
      for (size_t x = 0; x < w; ++x)
        row[x] = (p[x / 8] & (0x80u >> (x % 8))) != 0 ? 1 : 0;
    }
  }
  maskCount = packedMaskCount;
  masksReady = true;
}

void CSprite::FreeMasks() {
  if (!masksReady) return;
  masks.clear();
  maskCount = 0;
  masksReady = false;
}

const std::vector<uint8_t>* CSprite::MaskForFrame(int32_t frame) const {
  if (!masksReady || maskCount <= 0) return nullptr;
  return &masks[static_cast<size_t>(WrapIndex(frame, maskCount))];
}

void CSprite::BuildAlphaMasks() {
  FreeMasks();
  if (!precise || !transparent || kind != SPRITE_KIND_BITMAP || frameCount <= 0) return;
  if (!frameEntries.empty() && !ownsEntries) return;
  const size_t w = static_cast<size_t>(std::max(width, 0)), h = static_cast<size_t>(std::max(height, 0));
  masks.assign(static_cast<size_t>(frameCount), std::vector<uint8_t>(w * h));
  for (size_t f = 0; f < masks.size() && f < bitmaps.size(); ++f) {
    const CBitmap32* b = bitmaps[f].get();
    if (b == nullptr || !b->IsValid()) continue;
    const size_t bw = static_cast<size_t>(b->GetWidth());
    for (size_t y = 0; y < h && y < static_cast<size_t>(b->GetHeight()); ++y) {
      for (size_t x = 0; x < w && x < bw; ++x)
        masks[f][y * w + x] = (b->Pixels()[y * bw + x] >> 24) > 0 ? 1 : 0;
    }
  }
  maskCount = frameCount;
  masksReady = true;
}

void CSprite::FillMask(const std::vector<uint8_t>* unionWith, std::vector<uint8_t>* mask,
                       const CBitmap32& frame, int32_t maskKind, uint32_t tolerance) const {
  const int32_t w = width, h = height;
  std::fill(mask->begin(), mask->end(), 0);
  // The box clipped to the mask, so hostile or stale boxes never index outside it.
  const int32_t left = std::max(bboxLeft, 0), top = std::max(bboxTop, 0);
  const int32_t right = std::min(bboxRight, w - 1), bottom = std::min(bboxBottom, h - 1);
  auto at = [&](int32_t i, int32_t j) -> uint8_t& {
    return (*mask)[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
  };
  switch (maskKind) {
    case 0: {
      if (!frame.IsValid()) break;
      const int32_t bw = std::min(frame.GetWidth(), w), bh = std::min(frame.GetHeight(), h);
      for (int32_t j = 0; j < bh; ++j) {
        for (int32_t i = 0; i < bw; ++i) {
          const uint32_t pixel = frame.Pixels()[static_cast<size_t>(j) * frame.GetWidth() + i];
          at(i, j) = (pixel & 0xFF000000u) > tolerance ? 1 : 0;
        }
      }
      break;
    }
    case 1:
      for (int32_t j = top; j <= bottom; ++j) {
        for (int32_t i = left; i <= right; ++i)
          at(i, j) = 1;
      }
      break;
    case 2:
    case 3: {
      const int32_t cx = static_cast<int32_t>((int64_t{bboxLeft} + bboxRight) / 2);
      const int32_t cy = static_cast<int32_t>((int64_t{bboxTop} + bboxBottom) / 2);
      const float rx = static_cast<float>(cx) - static_cast<float>(bboxLeft) + 0.5f;
      const float ry = static_cast<float>(cy) - static_cast<float>(bboxTop) + 0.5f;
      if (!(rx > 0.0f && ry > 0.0f)) break;
      for (int32_t j = top; j <= bottom; ++j) {
        for (int32_t i = left; i <= right; ++i) {
          const float u = static_cast<float>(i - cx) / rx, v = static_cast<float>(j - cy) / ry;
          at(i, j) = maskKind == 2 ? (u * u + v * v < 1.0f) : (std::fabs(v) + std::fabs(u) < 1.0f);
        }
      }
      break;
    }
    default:
      break;
  }
  if (unionWith != nullptr) {
    for (size_t k = 0; k < mask->size() && k < unionWith->size(); ++k) {
      if ((*unionWith)[k] != 0) (*mask)[k] = 1;
    }
  }
}

void CSprite::BuildCollisionMask(bool separate, int32_t mode, SpriteRect rect, int32_t maskKind,
                                 uint32_t tolerance) {
  if (kind != SPRITE_KIND_BITMAP) return;
  FreeMasks();
  // The game data's packed masks are dropped too, or the next test would unpack them again:
  // a sprite whose frames are game-data entries is left without masks.
  packedMasks = nullptr;
  packedMaskCount = 0;
  if (!frameEntries.empty() && !ownsEntries) return;
  if (frameCount <= 0 || width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  masks.assign(static_cast<size_t>(frameCount), std::vector<uint8_t>(w * h));
  bboxMode = mode;
  if (mode == 1) {
    bboxLeft = 0, bboxTop = 0, bboxRight = width - 1, bboxBottom = height - 1;
  } else if (mode == 2) {
    bboxLeft = std::clamp(rect.left, 0, width - 1);
    bboxRight = std::clamp(rect.right, 0, width - 1);
    bboxTop = std::clamp(rect.top, 0, height - 1);
    bboxBottom = std::clamp(rect.bottom, 0, height - 1);
  } else {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (size_t f = 0; f < bitmaps.size(); ++f) {
      const CBitmap32* b = bitmaps[f].get();
      if (b == nullptr || !b->IsValid()) continue;
      int32_t fl = INT32_MAX, ft = INT32_MAX, fr = INT32_MIN, fb = INT32_MIN;
      for (int32_t j = 0; j < b->GetHeight(); ++j) {
        for (int32_t i = 0; i < b->GetWidth(); ++i) {
          const uint32_t pixel = b->Pixels()[static_cast<size_t>(j) * b->GetWidth() + i];
          if ((pixel & 0xFF000000u) > tolerance) {
            left = std::min(left, i), right = std::max(right, i);
            top = std::min(top, j), bottom = std::max(bottom, j);
          }
          if ((pixel >> 24) > 0) {
            fl = std::min(fl, i), fr = std::max(fr, i);
            ft = std::min(ft, j), fb = std::max(fb, j);
          }
        }
      }
      // An owned entry shows only the frame's visible pixels.
      if (ownsEntries && f < ownedEntries.size()) {
        CTexturePageEntry& e = *ownedEntries[f];
        using F = CTexturePageEntry;
        if (fr >= fl) {
          e.Set(F::kSourceX, static_cast<int16_t>(e.Get(F::kSourceX) + fl));
          e.Set(F::kSourceY, static_cast<int16_t>(e.Get(F::kSourceY) + ft));
          e.Set(F::kTargetX, static_cast<int16_t>(fl));
          e.Set(F::kTargetY, static_cast<int16_t>(ft));
          for (F::Field k : {F::kSourceWidth, F::kTargetWidth})
            e.Set(k, static_cast<int16_t>(fr - fl + 1));
          for (F::Field k : {F::kSourceHeight, F::kTargetHeight})
            e.Set(k, static_cast<int16_t>(fb - ft + 1));
        } else {
          e.Set(F::kTargetX, 0);
          e.Set(F::kTargetY, 0);
          e.Set(F::kTargetWidth, 1);
          e.Set(F::kTargetHeight, 1);
        }
      }
    }
    if (right < left) left = top = right = bottom = 0;
    bboxLeft = left, bboxTop = top, bboxRight = right, bboxBottom = bottom;
  }
  const CBitmap32 none;
  auto frame = [&](size_t f) -> const CBitmap32& {
    return f < bitmaps.size() && bitmaps[f] != nullptr ? *bitmaps[f] : none;
  };
  if (separate) {
    for (size_t f = 0; f < masks.size(); ++f)
      FillMask(nullptr, &masks[f], frame(f), maskKind, tolerance);
  } else {
    FillMask(nullptr, &masks[0], frame(0), maskKind, tolerance);
    for (size_t f = 1; f < masks.size(); ++f)
      FillMask(&masks[0], &masks[f], frame(f), maskKind, tolerance);
  }
  maskCount = frameCount;
  masksReady = true;
}

// ---------------------------------------------------------------------------------------------
// Precise tests
// ---------------------------------------------------------------------------------------------

namespace {

bool Solid(const CSprite& s, const std::vector<uint8_t>& mask, int32_t u, int32_t v) {
  return u >= 0 && u < s.width && v >= 0 && v < s.height &&
         mask[static_cast<size_t>(v) * static_cast<size_t>(s.width) + static_cast<size_t>(u)] != 0;
}

bool Unrotated(const SpritePose& p) {
  return std::fabs(p.angle) < 0.0001f;
}

}  // namespace

bool CSprite::CollisionPoint(const SpritePose& pose, int32_t px, int32_t py) {
  UnpackMasks();
  const std::vector<uint8_t>* maskOfFrame = MaskForFrame(pose.frame);
  if (maskOfFrame == nullptr) return true;  // no masks: the caller's box overlap decides
  if (frameCount <= 0) return false;
  const std::vector<uint8_t>& mask = *maskOfFrame;
  const Mapping m(*this, pose);
  int32_t u, v;
  if (Unrotated(pose)) {
    u = FloorToInt((static_cast<float>(px) - m.x0) / pose.xscale + static_cast<float>(xOrigin));
    v = FloorToInt((static_cast<float>(py) - m.y0) / pose.yscale + static_cast<float>(yOrigin));
  } else {
    m.Map(static_cast<float>(px), static_cast<float>(py), &u, &v);
  }
  return Solid(*this, mask, u, v);
}

bool CSprite::CollisionRectangle(const SpritePose& pose, SpriteRect rect) {
  UnpackMasks();
  const std::vector<uint8_t>* maskOfFrame = MaskForFrame(pose.frame);
  if (maskOfFrame == nullptr) return true;  // no masks: the caller's box overlap decides
  if (frameCount <= 0) return false;
  const std::vector<uint8_t>& mask = *maskOfFrame;
  const Mapping m(*this, pose);
  const bool plain = pose.xscale == 1.0f && pose.yscale == 1.0f && Unrotated(pose);
  const int32_t i0 = std::max(pose.box.left, rect.left), i1 = std::min(pose.box.right, rect.right);
  const int32_t j0 = std::max(pose.box.top, rect.top), j1 = std::min(pose.box.bottom, rect.bottom);
  for (int64_t j = j0; j <= j1; ++j) {
    for (int64_t i = i0; i <= i1; ++i) {
      int32_t u, v;
      if (plain) {
        u = TruncToInt(static_cast<float>(i) - m.x0 + static_cast<float>(xOrigin));
        v = TruncToInt(static_cast<float>(j) - m.y0 + static_cast<float>(yOrigin));
      } else {
        m.Map(static_cast<float>(i), static_cast<float>(j), &u, &v);
      }
      if (Solid(*this, mask, u, v)) return true;
    }
  }
  return false;
}

bool CSprite::CollisionEllipse(const SpritePose& pose, SpriteRect rect) {
  UnpackMasks();
  const std::vector<uint8_t>* maskOfFrame = MaskForFrame(pose.frame);
  if (maskOfFrame == nullptr) return true;  // no masks: the caller's box overlap decides
  if (frameCount <= 0) return false;
  const std::vector<uint8_t>& mask = *maskOfFrame;
  const Mapping m(*this, pose);
  const bool plain = pose.xscale == 1.0f && pose.yscale == 1.0f && Unrotated(pose);
  const float cx = static_cast<float>((int64_t{rect.left} + rect.right) / 2);
  const float cy = static_cast<float>((int64_t{rect.top} + rect.bottom) / 2);
  const float rx = static_cast<float>((int64_t{rect.right} - rect.left) / 2);
  const float ry = static_cast<float>((int64_t{rect.bottom} - rect.top) / 2);
  const int32_t i0 = std::max(pose.box.left, rect.left), i1 = std::min(pose.box.right, rect.right);
  const int32_t j0 = std::max(pose.box.top, rect.top), j1 = std::min(pose.box.bottom, rect.bottom);
  for (int64_t j = j0; j <= j1; ++j) {
    for (int64_t i = i0; i <= i1; ++i) {
      const float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
      if (!(ex * ex + ey * ey <= 1.0f)) continue;
      int32_t u, v;
      if (plain) {
        const int64_t uu = i - pose.x + xOrigin, vv = j - pose.y + yOrigin;
        u = uu >= INT32_MIN && uu <= INT32_MAX ? static_cast<int32_t>(uu) : INT32_MIN;
        v = vv >= INT32_MIN && vv <= INT32_MAX ? static_cast<int32_t>(vv) : INT32_MIN;
      } else {
        m.Map(static_cast<float>(i), static_cast<float>(j), &u, &v);
      }
      if (Solid(*this, mask, u, v)) return true;
    }
  }
  return false;
}

bool CSprite::CollisionLine(const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2) {
  if (x1 == x2 || y1 == y2)
    return CollisionRectangle(pose, {x1, std::min(y1, y2), x2, std::max(y1, y2)});
  UnpackMasks();
  const std::vector<uint8_t>* maskOfFrame = MaskForFrame(pose.frame);
  if (maskOfFrame == nullptr) return true;  // no masks: the caller's box overlap decides
  if (frameCount <= 0) return false;
  const std::vector<uint8_t>& mask = *maskOfFrame;
  const Mapping m(*this, pose);
  int32_t u, v;
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  if (std::llabs(dx) < std::llabs(dy)) {
    int32_t xa = x1, ya = y1, xb = x2, yb = y2;
    if (yb < ya) std::swap(xa, xb), std::swap(ya, yb);
    const float g = static_cast<float>(int64_t{xb} - xa) / static_cast<float>(int64_t{yb} - ya);
    for (int64_t i = std::max(ya, pose.box.top); i <= std::min(pose.box.bottom, yb); ++i) {
      m.Map(static_cast<float>(xa) + static_cast<float>(i - ya) * g, static_cast<float>(i), &u,
            &v);
      if (Solid(*this, mask, u, v)) return true;
    }
    return false;
  }
  const float g = static_cast<float>(dy) / static_cast<float>(dx);
  for (int64_t i = std::max(x1, pose.box.left); i <= std::min(pose.box.right, x2); ++i) {
    m.Map(static_cast<float>(i), static_cast<float>(y1) + static_cast<float>(i - x1) * g, &u, &v);
    if (Solid(*this, mask, u, v)) return true;
  }
  return false;
}

namespace {

// One sprite's side of the sprite-against-sprite walk.
struct SpriteSide {
  const CSprite& s;
  const SpritePose& p;
  const std::vector<uint8_t>* mask;  // null: solid over the frame
  float xs, ys;                      // lowered positions for negative scales
  float sn, cs, ix, iy;              // rotation and inverse scales

  SpriteSide(const CSprite& sprite, const SpritePose& pose)
      : s(sprite), p(pose), mask(sprite.MaskForFrame(pose.frame)) {
    xs = static_cast<float>(pose.x) - (pose.xscale < 0.0f ? 1.0f : 0.0f);
    ys = static_cast<float>(pose.y) - (pose.yscale < 0.0f ? 1.0f : 0.0f);
    const float a = pose.angle * -kPi / 180.0f;
    sn = pose.angle == 0.0f ? 0.0f : std::sin(a);
    cs = pose.angle == 0.0f ? 1.0f : std::cos(a);
    ix = 1.0f / pose.xscale;
    iy = 1.0f / pose.yscale;
  }
  bool Hit(int32_t u, int32_t v) const {
    if (u < 0 || u >= s.width || v < 0 || v >= s.height) return false;
    return mask == nullptr ||
           (*mask)[static_cast<size_t>(v) * static_cast<size_t>(s.width) + static_cast<size_t>(u)] != 0;
  }
  // Form 1: integers.
  bool HitPlain(int64_t i, int64_t j) const {
    const int64_t u = s.xOrigin + i - p.x, v = s.yOrigin + j - p.y;
    return u >= 0 && u < s.width && v >= 0 && v < s.height &&
           Hit(static_cast<int32_t>(u), static_cast<int32_t>(v));
  }
  // Form 2: scaled, not rotated.
  bool HitScaled(int64_t i, int64_t j) const {
    return Hit(TruncToInt((static_cast<float>(i) - xs) * ix + static_cast<float>(s.xOrigin)),
               TruncToInt((static_cast<float>(j) - ys) * iy + static_cast<float>(s.yOrigin)));
  }
  // Form 3: rotated.
  bool HitRotated(int64_t i, int64_t j) const {
    const float dx = static_cast<float>(i) - xs, dy = static_cast<float>(j) - ys;
    const float u = (dy * sn + dx * cs) * ix + static_cast<float>(s.xOrigin);
    const float v = (dy * cs - dx * sn) * iy + static_cast<float>(s.yOrigin);
    if (!(u >= 0.0f && u < static_cast<float>(s.width) && v >= 0.0f &&
          v < static_cast<float>(s.height)))
      return false;
    return Hit(static_cast<int32_t>(u), static_cast<int32_t>(v));
  }
};

}  // namespace

bool CSprite::CollisionSprite(const SpritePose& pose, CSprite* other, const SpritePose& op) {
  ProfileSampleGuard sample(kSampleKind, kSamplePrecise);
  if (other == nullptr || frameCount <= 0 || other->frameCount <= 0) return false;
  if (pose.xscale == 0.0f || pose.yscale == 0.0f || op.xscale == 0.0f || op.yscale == 0.0f)
    return false;
  UnpackMasks();
  other->UnpackMasks();
  const SpriteSide a(*this, pose), b(*other, op);
  const int32_t i0 = std::max(pose.box.left, op.box.left);
  const int32_t i1 = std::min(pose.box.right, op.box.right);
  const int32_t j0 = std::max(pose.box.top, op.box.top);
  const int32_t j1 = std::min(pose.box.bottom, op.box.bottom);
  const bool unrotated = pose.angle == 0.0f && op.angle == 0.0f;
  const bool unscaled = pose.xscale == 1.0f && pose.yscale == 1.0f && op.xscale == 1.0f &&
                        op.yscale == 1.0f;
  if (unrotated && unscaled) {
    // Integer form: the walk is clipped to both frames first, so each pixel is two loads.
    const int64_t l = std::max<int64_t>({i0, int64_t{pose.x} - xOrigin, int64_t{op.x} - other->xOrigin});
    const int64_t r = std::min<int64_t>({i1, int64_t{pose.x} - xOrigin + width - 1,
                                         int64_t{op.x} - other->xOrigin + other->width - 1});
    const int64_t t = std::max<int64_t>({j0, int64_t{pose.y} - yOrigin, int64_t{op.y} - other->yOrigin});
    const int64_t bottom = std::min<int64_t>({j1, int64_t{pose.y} - yOrigin + height - 1,
                                              int64_t{op.y} - other->yOrigin + other->height - 1});
    for (int64_t j = t; j <= bottom; ++j) {
      for (int64_t i = l; i <= r; ++i) {
        if (a.Hit(static_cast<int32_t>(xOrigin + i - pose.x), static_cast<int32_t>(yOrigin + j - pose.y)) &&
            b.Hit(static_cast<int32_t>(other->xOrigin + i - op.x),
                  static_cast<int32_t>(other->yOrigin + j - op.y)))
          return true;
      }
    }
    return false;
  }
  for (int64_t j = j0; j <= j1; ++j) {
    for (int64_t i = i0; i <= i1; ++i) {
      bool hit;
      if (unrotated && unscaled) {
        hit = a.HitPlain(i, j) && b.HitPlain(i, j);
      } else if (unrotated) {
        hit = a.HitScaled(i, j) && b.HitScaled(i, j);
      } else {
        hit = a.HitRotated(i, j) && b.HitRotated(i, j);
      }
      if (hit) return true;
    }
  }
  return false;
}
