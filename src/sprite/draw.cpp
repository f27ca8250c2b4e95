// Sprite drawing: frame selection, culling against the visible area, and the hand-over of one
// textured quad per frame to the renderer's texture drawing family.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "runtime/profile_hook.h"
#include "sprite/sprite.h"

namespace {

// The profiler's engine sections of the extended and the simple draw forms.
constexpr int32_t kSampleKind = 6;
constexpr int32_t kSampleDraw = 15;
constexpr int32_t kSampleDrawSimple = 16;

SpriteDrawOps g_drawOps;  // the renderer's family, or none
CInstance* g_drawingInstance = nullptr;  // the instance draw_self is drawing, or null

constexpr float kPi = 3.1415927f;

float Radians(float degrees) {
  return degrees * kPi / 180.0f;
}

// An int wrapped into 0..n-1 (n > 0); a frame already in range, the usual one, takes no
// division.
int32_t WrapInt(int32_t frame, int32_t n) {
  if (static_cast<uint32_t>(frame) < static_cast<uint32_t>(n)) return frame;
  const int32_t i = frame % n;
  return i < 0 ? i + n : i;
}
// floor(frame) as an int wrapped into 0..n-1; frames no int can hold select frame 0.
int32_t WrapFloor(float frame, int32_t n) {
  const double f = std::floor(static_cast<double>(frame));
  if (!(f > -2147483649.0 && f < 2147483648.0)) return 0;
  return WrapInt(static_cast<int32_t>(f), n);
}
// Truncation toward zero, wrapped likewise.
int32_t WrapTrunc(float frame, int32_t n) {
  if (!(frame > -2147483649.0f && frame < 2147483648.0f)) return 0;
  return WrapInt(static_cast<int32_t>(frame), n);
}

SpriteCullState CullState() {
  SpriteCullState s;
  if (g_drawOps.cull != nullptr) g_drawOps.cull(&s);
  return s;
}

// The bounding circle at (cx, cy) reaches the cull rectangle; otherwise a non-2D camera of
// version-2 data still draws. The camera is asked only then, when the renderer answers apart.
bool Visible(const SpriteCullState& s, float cx, float cy, float r) {
  if (r >= static_cast<float>(s.top) - cy && r >= cy - static_cast<float>(s.bottom) &&
      r >= static_cast<float>(s.left) - cx && r >= cx - static_cast<float>(s.right))
    return true;
  if (!s.version2) return false;
  return g_drawOps.cameraNot2D != nullptr ? g_drawOps.cameraNot2D() : s.cameraNot2D;
}

}  // namespace

void Sprite_SetDrawingInstance(CInstance* instance) {
  g_drawingInstance = instance;
}
CInstance* Sprite_DrawingInstance() {
  return g_drawingInstance;
}

void Sprite_SetDrawOps(const SpriteDrawOps* ops) {
  g_drawOps = ops != nullptr ? *ops : SpriteDrawOps{};
}

namespace {

// One frame handed over: the entry form when the sprite has frame entries, else the texture id.
// A false answer (texture not loaded, bad texture index) is reported with the sprite's name.
// Every caller passes a bitmap sprite's frame index already wrapped into 0..n-1, so the frame
// is looked up as CSprite::GetTexture would without its second wrap.
template <typename EntryCall, typename TextureCall>
void Hand(const CSprite& s, int32_t index, EntryCall entry, TextureCall texture) {
  const auto i = static_cast<size_t>(index);
  bool ok = true;
  if (!s.frameEntries.empty()) {
    ok = entry(i < s.frameEntries.size() ? s.frameEntries[i] : nullptr);
  } else {
    ok = texture(i < s.textures.size() ? s.textures[i] : -1);
  }
  if (!ok) DebugConsole->Print("Error attempting to draw sprite %s\n", s.GetName());
}

}  // namespace

void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha) {
  ProfileSampleGuard sample(kSampleKind, kSampleDraw);
  const int32_t n = frameCount;
  if (n <= 0 || (HasSequence() && frame < 0.0f)) return;
  const int32_t index = WrapFloor(frame, n);
  const SpriteCullState cull = CullState();
  if (!cull.mode3D && !cull.cullSuspend && kind != SPRITE_KIND_SKELETON) {
    const float r = static_cast<float>(boundingRadius) * std::max(std::fabs(xscale), std::fabs(yscale));
    if (!Visible(cull, x, y, r)) return;
  }
  if (kind == SPRITE_KIND_VECTOR) {
    const float nf = static_cast<float>(n);
    DrawVector(frame - static_cast<float>(std::floor(static_cast<double>(frame / nf))) * nf,
               static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, xscale, yscale,
               angle, colour, alpha);
    return;
  }
  if (kind == SPRITE_KIND_SKELETON) {
    // A skeleton's frames are its animation's: the frame goes over unwrapped.
    if (Sprite_SkeletonHooks().draw != nullptr)
      Sprite_SkeletonHooks().draw(*this, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  const float a = Radians(angle);
  const float ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
  Hand(*this, index,
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDraw == nullptr ||
                g_drawOps.entryDraw(e, ox, oy, x, y, xscale, yscale, a, colour, alpha);
       },
       [&](int32_t t) {
         return g_drawOps.textureDraw == nullptr ||
                g_drawOps.textureDraw(t, ox, oy, x, y, xscale, yscale, a, colour, alpha);
       });
}

void CSprite::DrawInstance(const InstanceView& i) {
  ProfileSampleGuard sample(kSampleKind, kSampleDraw);
  const int32_t n = frameCount;
  if (n <= 0) return;
  const int32_t index = WrapTrunc(i.imageIndex, n);
  const SpriteCullState cull = CullState();
  if (!cull.mode3D && !cull.cullSuspend && kind != SPRITE_KIND_SKELETON) {
    const float r =
        static_cast<float>(boundingRadius) * std::max(std::fabs(i.xscale), std::fabs(i.yscale));
    if (!Visible(cull, i.x, i.y, r)) return;
  }
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVector(Math_FloorMod(i.imageIndex, static_cast<float>(n)), static_cast<float>(xOrigin),
               static_cast<float>(yOrigin), i.x, i.y, i.xscale, i.yscale, i.angle, i.blend,
               i.alpha);
    return;
  }
  if (kind == SPRITE_KIND_SKELETON) {
    if (Sprite_SkeletonHooks().draw != nullptr)
      Sprite_SkeletonHooks().draw(*this, i.instance, i.imageIndex, i.x, i.y, i.xscale, i.yscale,
                                  i.angle, i.blend, i.alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  const float a = Radians(i.angle);
  const float ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
  Hand(*this, index,
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDraw == nullptr ||
                g_drawOps.entryDraw(e, ox, oy, i.x, i.y, i.xscale, i.yscale, a, i.blend, i.alpha);
       },
       [&](int32_t t) {
         return g_drawOps.textureDraw == nullptr ||
                g_drawOps.textureDraw(t, ox, oy, i.x, i.y, i.xscale, i.yscale, a, i.blend,
                                      i.alpha);
       });
}

void CSprite::DrawInstanceSimple(const InstanceView& i) {
  ProfileSampleGuard sample(kSampleKind, kSampleDrawSimple);
  const int32_t n = frameCount;
  if (n <= 0) return;
  const int32_t index = WrapTrunc(i.imageIndex, n);
  const SpriteCullState cull = CullState();
  if (!cull.cullSuspend && kind != SPRITE_KIND_SKELETON &&
      !Visible(cull, i.x, i.y, static_cast<float>(boundingRadius)))
    return;
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVector(Math_FloorMod(i.imageIndex, static_cast<float>(n)), static_cast<float>(xOrigin),
               static_cast<float>(yOrigin), i.x, i.y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    return;
  }
  if (kind == SPRITE_KIND_SKELETON) {
    if (Sprite_SkeletonHooks().draw != nullptr)
      Sprite_SkeletonHooks().draw(*this, i.instance, i.imageIndex, i.x, i.y, 1.0f, 1.0f, 0.0f,
                                  0xFFFFFFu, 1.0f);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  const float x = i.x - static_cast<float>(xOrigin), y = i.y - static_cast<float>(yOrigin);
  Hand(*this, index,
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDrawSimple == nullptr || g_drawOps.entryDrawSimple(e, x, y);
       },
       [&](int32_t t) {
         return g_drawOps.textureDrawSimple == nullptr || g_drawOps.textureDrawSimple(t, x, y);
       });
}

void CSprite::DrawSimple(int32_t frame, float x, float y) {
  ProfileSampleGuard sample(kSampleKind, kSampleDrawSimple);
  const int32_t n = frameCount;
  if (n <= 0 || (HasSequence() && frame < 0)) return;
  const int32_t index = WrapInt(frame, n);
  const SpriteCullState cull = CullState();
  if (!cull.cullSuspend && kind != SPRITE_KIND_SKELETON &&
      !Visible(cull, x, y, static_cast<float>(boundingRadius)))
    return;
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVector(static_cast<float>(index), static_cast<float>(xOrigin),
               static_cast<float>(yOrigin), x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    return;
  }
  if (kind == SPRITE_KIND_SKELETON) {
    if (Sprite_SkeletonHooks().draw != nullptr)
      Sprite_SkeletonHooks().draw(*this, nullptr, static_cast<float>(frame), x, y, 1.0f, 1.0f,
                                  0.0f, 0xFFFFFFu, 1.0f);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  const float dx = x - static_cast<float>(xOrigin), dy = y - static_cast<float>(yOrigin);
  Hand(*this, index,
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDrawSimple == nullptr || g_drawOps.entryDrawSimple(e, dx, dy);
       },
       [&](int32_t t) {
         return g_drawOps.textureDrawSimple == nullptr || g_drawOps.textureDrawSimple(t, dx, dy);
       });
}

void CSprite::FindSkeletonSlots(CInstance* instance, float x, float y, int32_t list) {
  if (kind == SPRITE_KIND_SKELETON && Sprite_SkeletonHooks().findSlots != nullptr)
    Sprite_SkeletonHooks().findSlots(*this, instance, x, y, list);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x,
                       float y, float xscale, float yscale, uint32_t colour, float alpha) {
  const int32_t n = frameCount;
  if (n <= 0 || (HasSequence() && frame < 0) || kind != SPRITE_KIND_BITMAP) return;
  Hand(*this, WrapInt(frame, n),
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDrawPart == nullptr ||
                g_drawOps.entryDrawPart(e, left, top, width, height, x, y, xscale, yscale, 0.0f,
                                        colour, alpha);
       },
       [&](int32_t t) {
         return g_drawOps.textureDrawPart == nullptr ||
                g_drawOps.textureDrawPart(t, left, top, width, height, x, y, xscale, yscale,
                                          0.0f, colour, alpha);
       });
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height,
                          float x, float y, float xscale, float yscale, float angle, uint32_t c1,
                          uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const int32_t n = frameCount;
  if (n <= 0 || (HasSequence() && frame < 0)) return;
  const SpriteCullState cull = CullState();
  const float a = Radians(angle);
  if (!cull.cullSuspend) {
    const float r = 0.5f * std::sqrt(width * width + height * height) *
                    std::max(std::fabs(xscale), std::fabs(yscale));
    const float s = std::max(xscale, yscale);
    const float cx = x + (std::cos(a) * width / 2.0f + std::sin(a) * height / 2.0f) * s;
    const float cy = y - (std::sin(a) * width / 2.0f - std::cos(a) * height / 2.0f) * s;
    if (!Visible(cull, cx, cy, r)) return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  Hand(*this, WrapInt(frame, n),
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDrawGeneral == nullptr ||
                g_drawOps.entryDrawGeneral(e, left, top, width, height, x, y, xscale, yscale, a,
                                           c1, c2, c3, c4, alpha);
       },
       [&](int32_t t) {
         return g_drawOps.textureDrawGeneral == nullptr ||
                g_drawOps.textureDrawGeneral(t, left, top, width, height, x, y, xscale, yscale,
                                             a, c1, c2, c3, c4, alpha);
       });
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, uint32_t colour, float alpha) {
  const int32_t n = frameCount;
  if (n <= 0 || (HasSequence() && frame < 0) || kind != SPRITE_KIND_BITMAP) return;
  if (frameEntries.empty()) return;  // frames held as plain textures have no entry to stretch
  Hand(*this, WrapInt(frame, n),
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDrawPos == nullptr ||
                g_drawOps.entryDrawPos(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
       },
       [](int32_t) { return true; });
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour,
                            float alpha) {
  const int32_t n = frameCount;
  if (n <= 0 || !(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0 ||
      (HasSequence() && frame < 0))
    return;
  const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVector(static_cast<float>(WrapInt(frame, n)), 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour,
               alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  Hand(*this, WrapInt(frame, n),
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDraw == nullptr ||
                g_drawOps.entryDraw(e, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
       },
       [&](int32_t t) {
         return g_drawOps.textureDraw == nullptr ||
                g_drawOps.textureDraw(t, 0.0f, 0.0f, x, y, xs, ys, 0.0f, colour, alpha);
       });
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX,
                        bool tileY, float areaLeft, float areaTop, float areaWidth,
                        float areaHeight, uint32_t colour, float alpha) {
  const int32_t n = frameCount;
  if (n <= 0 || (HasSequence() && frame < 0)) return;
  if (kind == SPRITE_KIND_VECTOR) {
    DrawVectorTiled(static_cast<float>(WrapInt(frame, n)), x, y, xscale, yscale, tileX, tileY,
                    areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    return;
  }
  if (kind != SPRITE_KIND_BITMAP) return;
  const float ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
  Hand(*this, WrapInt(frame, n),
       [&](const CTexturePageEntry* e) {
         return g_drawOps.entryDrawTiled == nullptr ||
                g_drawOps.entryDrawTiled(e, ox, oy, x, y, xscale, yscale, tileX, tileY, areaLeft,
                                         areaTop, areaWidth, areaHeight, colour, alpha);
       },
       [&](int32_t t) {
         return g_drawOps.textureDrawTiled == nullptr ||
                g_drawOps.textureDrawTiled(t, ox, oy, x, y, xscale, yscale, tileX, tileY,
                                           areaLeft, areaTop, areaWidth, areaHeight, colour,
                                           alpha);
       });
}
