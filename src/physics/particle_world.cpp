// The world's particle operations in script units: group building and the slot table, single
// particles, data reads into byte buffers, and drawing particles as sprite quads.
#include <algorithm>
#include <climits>
#include <cmath>

#include "checks.h"
#include "physics/particles.h"
#include "physics/physics.h"
#include "draw/draw_state.h"
#include "render/graphics.h"
#include "render/primitives.h"
#include "render/vertex_builder.h"
#include "render/texture_draw.h"
#include "runtime/ibuffer.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

constexpr float kPi = 3.1415927f;

void* DefaultAllocVerts(int32_t type, CNativeTexture* texture, int32_t format, int32_t count) {
  return VertexBuilder_AllocVerts(type, texture, format, count);
}

const PhysicsDrawOps kRendererOps = {DefaultAllocVerts, Graphics_GetDrawDepth, Draw_Line,
                                     Draw_Ellipse,      Draw_Triangle,         Draw_SetColour};
PhysicsDrawOps g_drawOps = kRendererOps;

CPhysicsParticleSystem& System(CPhysicsWorld& w) {
  return *w.particles;
}

// Back to a new polygon's state: no points, the default skin. Assigning a new polygon instead
// would copy its point arrays, which the polygon's constructor leaves unset.
void ClearPolygon(b2PolygonShape& polygon) {
  polygon.m_count = 0;
  polygon.m_centroid.SetZero();
  polygon.m_radius = b2_polygonRadius;
}

// The low 8 bits of the integer part of alpha x 255 (out-of-range values saturate first).
uint8_t AlphaByte(float alpha) {
  const float a = alpha * 255.0f;
  if (!(a == a)) return 0;
  if (a >= 2147483647.0f) return 0xFF;
  if (a <= -2147483648.0f) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(a) & 0xFF);
}

}  // namespace

void Physics_SetDrawOps(const PhysicsDrawOps* ops) {
  g_drawOps = ops != nullptr ? *ops : kRendererOps;
}

const PhysicsDrawOps& Physics_DrawOps() {
  return g_drawOps;
}

ParticleColour PhysicsParticle_Colour(int32_t colour, float alpha) {
  const auto c = static_cast<uint32_t>(colour);
  return ParticleColour{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                        static_cast<uint8_t>((c >> 16) & 0xFF), AlphaByte(alpha)};
}

// ---------------------------------------------------------------------------
// Group building

void PhysicsParticle_GroupBegin(CPhysicsWorld& w, uint32_t flags, uint32_t groupFlags, float x,
                                float y, float angle, float vx, float vy, float angularVelocity,
                                int32_t colour, float alpha, float strength, int32_t category) {
  ParticleGroupDef& d = System(w).def;
  const float s = w.scale;
  d.flags = flags;
  d.groupFlags = groupFlags;
  d.position.Set(x * s, y * s);
  d.angle = angle * -kPi / 180.0f;
  d.linearVelocity.Set(vx * s, vy * s);
  d.angularVelocity = angularVelocity * kPi / 180.0f;
  d.colour = PhysicsParticle_Colour(colour, alpha);
  d.strength = strength;
  d.destroyAutomatically = true;
  d.userData = category;
}

void PhysicsParticle_GroupCircle(CPhysicsWorld& w, float radius) {
  ParticleGroupDef& d = System(w).def;
  d.circle.m_p.SetZero();
  d.circle.m_radius = std::fabs(radius * w.scale);
  d.shape = ParticleGroupDef::Shape::kCircle;
}

void PhysicsParticle_GroupBox(CPhysicsWorld& w, float halfWidth, float halfHeight) {
  ParticleGroupDef& d = System(w).def;
  if (halfWidth == 0.0f) halfWidth = 1.0f;
  if (halfHeight == 0.0f) halfHeight = 1.0f;
  const float hx = halfWidth * w.scale, hy = halfHeight * w.scale;
  ClearPolygon(d.polygon);
  if (physics::CheckFinite({hx, hy}, "b2IsValid(hx) && b2IsValid(hy)")) d.polygon.SetAsBox(hx, hy);
  d.shape = ParticleGroupDef::Shape::kPolygon;
}

void PhysicsParticle_GroupPolygon(CPhysicsWorld& w) {
  ParticleGroupDef& d = System(w).def;
  ClearPolygon(d.polygon);
  d.polygon.m_radius = 0.01f;
  d.shape = ParticleGroupDef::Shape::kPolygon;
}

void PhysicsParticle_GroupAddPoint(CPhysicsWorld& w, float x, float y) {
  ParticleGroupDef& d = System(w).def;
  if (d.shape != ParticleGroupDef::Shape::kPolygon || d.polygon.m_count >= b2_maxPolygonVertices)
    return;
  if (!physics::CheckFinite({x * w.scale, y * w.scale}, "v.IsValid()")) return;
  d.polygon.m_vertices[d.polygon.m_count++].Set(x * w.scale, y * w.scale);
}

int32_t PhysicsParticle_GroupEnd(CPhysicsWorld& w) {
  CPhysicsParticleSystem& ps = System(w);
  ParticleGroupDef& d = ps.def;
  if (d.shape == ParticleGroupDef::Shape::kPolygon) {
    // The added points become a finished polygon; points Box2D would assert on are refused.
    const std::vector<b2Vec2> points(d.polygon.m_vertices, d.polygon.m_vertices + d.polygon.m_count);
    if (!physics::CheckPolygon(points)) return -1;
    const float r = d.polygon.m_radius;
    d.polygon.Set(points.data(), static_cast<int32_t>(points.size()));
    d.polygon.m_radius = r;
  }
  ParticleGroup* group = ps.CreateGroup(d);
  if (group == nullptr) return -1;
  std::vector<ParticleGroup*>& slots = ps.slots;
  for (size_t k = 0; k < slots.size(); ++k) {
    if (slots[k] == nullptr) {
      slots[k] = group;
      return static_cast<int32_t>(k);
    }
  }
  const size_t old = slots.size();
  slots.resize((old * 3 + 3) / 2, nullptr);
  slots[old] = group;
  return static_cast<int32_t>(old);
}

ParticleGroup* PhysicsParticle_Slot(CPhysicsWorld& w, int32_t slot) {
  const std::vector<ParticleGroup*>& slots = System(w).slots;
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return nullptr;
  return slots[static_cast<size_t>(slot)];
}

void PhysicsParticle_GroupDelete(CPhysicsWorld& w, int32_t slot) {
  ParticleGroup* g = PhysicsParticle_Slot(w, slot);
  if (g == nullptr) return;
  CPhysicsParticleSystem& ps = System(w);
  ps.slots[static_cast<size_t>(slot)] = nullptr;
  if (g->dead) {
    ps.FreeGroup(g);
    return;
  }
  // The particles go at the next step, and the record with them.
  ps.DestroyParticlesInGroup(g);
  g->held = false;
  if (g->Count() == 0) ps.FreeGroup(g);
}

void PhysicsParticle_GroupJoin(CPhysicsWorld& w, int32_t slotA, int32_t slotB) {
  ParticleGroup* a = PhysicsParticle_Slot(w, slotA);
  ParticleGroup* b = PhysicsParticle_Slot(w, slotB);
  // A dead record takes nothing in; joined away it simply goes.
  if (a == nullptr || b == nullptr || a == b || a->dead) return;
  System(w).JoinGroups(a, b);
  System(w).slots[static_cast<size_t>(slotB)] = nullptr;
}

int32_t PhysicsParticle_GroupCount(CPhysicsWorld& w, int32_t slot) {
  const ParticleGroup* g = PhysicsParticle_Slot(w, slot);
  return g != nullptr ? g->Count() : 0;
}

float PhysicsParticle_GroupGet(CPhysicsWorld& w, int32_t slot, ParticleGroupValue which) {
  const ParticleGroup* g = PhysicsParticle_Slot(w, slot);
  if (g == nullptr || g->dead) return 0.0f;
  const CPhysicsParticleSystem& ps = System(w);
  const float k = 1.0f / w.scale;
  switch (which) {
    case ParticleGroupValue::kMass: return ps.GroupMass(g);
    case ParticleGroupValue::kInertia: return ps.GroupInertia(g);
    case ParticleGroupValue::kCentreX: return ps.GroupCentre(g).x * k;
    case ParticleGroupValue::kCentreY: return ps.GroupCentre(g).y * k;
    case ParticleGroupValue::kVelX: return ps.GroupVelocity(g).x * k;
    case ParticleGroupValue::kVelY: return ps.GroupVelocity(g).y * k;
    case ParticleGroupValue::kAngVel: return ps.GroupAngularVelocity(g) * 180.0f / kPi;
    case ParticleGroupValue::kX: return g->transform.p.x * k;
    case ParticleGroupValue::kY: return g->transform.p.y * k;
    case ParticleGroupValue::kAngle: return g->transform.q.GetAngle() * 180.0f / kPi;
    case ParticleGroupValue::kCount: break;
  }
  return 0.0f;
}

uint32_t PhysicsParticle_GetGroupFlags(CPhysicsWorld& w, int32_t slot) {
  const ParticleGroup* g = PhysicsParticle_Slot(w, slot);
  return g != nullptr && !g->dead ? g->groupFlags : 0;
}

void PhysicsParticle_SetGroupFlags(CPhysicsWorld& w, int32_t slot, uint32_t flags) {
  ParticleGroup* g = PhysicsParticle_Slot(w, slot);
  if (g != nullptr && !g->dead) g->groupFlags = flags;
}

// ---------------------------------------------------------------------------
// Single particles

int32_t PhysicsParticle_Create(CPhysicsWorld& w, uint32_t flags, float x, float y, float vx,
                               float vy, int32_t colour, float alpha, int32_t category) {
  const float s = w.scale;
  return System(w).CreateParticle(flags, b2Vec2(x * s, y * s), b2Vec2(vx * s, vy * s),
                                  PhysicsParticle_Colour(colour, alpha), category);
}

void PhysicsParticle_Delete(CPhysicsWorld& w, int32_t index) {
  System(w).DestroyParticle(index);
}

void PhysicsParticle_DeleteRegionBox(CPhysicsWorld& w, float x, float y, float halfWidth,
                                     float halfHeight) {
  const float s = w.scale;
  if (!physics::CheckFinite({x * s, y * s, halfWidth * s, halfHeight * s}, "xf.IsValid()"))
    return;
  b2PolygonShape box;
  box.SetAsBox(halfWidth * s, halfHeight * s);
  System(w).DestroyParticlesInShape(box, b2Transform(b2Vec2(x * s, y * s), b2Rot(0.0f)));
}

void PhysicsParticle_DeleteRegionCircle(CPhysicsWorld& w, float x, float y, float radius) {
  const float s = w.scale;
  if (!physics::CheckFinite({x * s, y * s, radius * s}, "xf.IsValid()")) return;
  b2CircleShape circle;
  circle.m_radius = radius * s;
  System(w).DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * s, y * s), b2Rot(0.0f)));
}

void PhysicsParticle_DeleteRegionPoly(CPhysicsWorld& w, const float* xy, int32_t count) {
  std::vector<b2Vec2> points;
  for (int32_t k = 0; k < std::min(count, b2_maxPolygonVertices); ++k)
    points.emplace_back(xy[2 * k] * w.scale, xy[2 * k + 1] * w.scale);
  if (!physics::CheckPolygon(points)) return;
  b2PolygonShape polygon;
  polygon.Set(points.data(), static_cast<int32_t>(points.size()));
  System(w).DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

void PhysicsParticle_SetFlags(CPhysicsWorld& w, int32_t index, uint32_t flags) {
  CPhysicsParticleSystem& ps = System(w);
  if (index < 0 || index >= ps.Count()) return;
  // Through the system, so a zombie flag set here is removed at the next step.
  ps.flags[static_cast<size_t>(index)] = flags & ~PARTICLE_FLAG_ZOMBIE;
  if ((flags & PARTICLE_FLAG_ZOMBIE) != 0) ps.DestroyParticle(index);
}

void PhysicsParticle_SetCategoryFlags(CPhysicsWorld& w, int32_t category, uint32_t flags) {
  CPhysicsParticleSystem& ps = System(w);
  for (int32_t i = 0; i < ps.Count(); ++i) {
    if (category == 0 || ps.category[static_cast<size_t>(i)] == category)
      PhysicsParticle_SetFlags(w, i, flags);
  }
}

// ---------------------------------------------------------------------------
// Data

void PhysicsParticle_WriteData(CPhysicsWorld& w, IBuffer* buffer, uint32_t flags, int32_t first,
                               int32_t end) {
  CPhysicsParticleSystem& ps = System(w);
  if (buffer == nullptr || first < 0 || first >= ps.Count() || end < first || end > ps.Count())
    return;
  const int32_t saved = buffer->position;
  const float k = 1.0f / w.scale;
  RValue v;
  auto put = [&](int type, double value) {
    RValue_SetReal(v, value);
    buffer->WriteTyped(type, v);
  };
  for (int32_t i = first; i < end; ++i) {
    const size_t n = static_cast<size_t>(i);
    if ((flags & 1) != 0) put(BUFFER_U32, ps.flags[n]);
    if ((flags & 2) != 0) {
      put(BUFFER_F32, ps.position[n].x * k);
      put(BUFFER_F32, ps.position[n].y * k);
    }
    if ((flags & 4) != 0) {
      put(BUFFER_F32, ps.velocity[n].x * k);
      put(BUFFER_F32, ps.velocity[n].y * k);
    }
    if ((flags & 8) != 0) {
      const ParticleColour c = ps.colour[n];
      put(BUFFER_U32, static_cast<double>(uint32_t{c.a} << 24 | uint32_t{c.r} << 16 |
                                          uint32_t{c.g} << 8 | c.b));
    }
    if ((flags & 16) != 0) put(BUFFER_S32, ps.category[n]);
  }
  buffer->Seek(BUFFER_SEEK_START, saved);
}

void PhysicsParticle_GroupGetData(CPhysicsWorld& w, int32_t slot, IBuffer* buffer,
                                  uint32_t flags) {
  const ParticleGroup* g = PhysicsParticle_Slot(w, slot);
  if (g == nullptr || g->dead) return;
  PhysicsParticle_WriteData(w, buffer, flags, g->first, g->first + g->Count());
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// What a particle quad is cut from.
struct QuadFrame {
  CNativeTexture* native = nullptr;
  float uL = 0, vT = 0, uR = 0, vB = 0;
  float xOffset = 0, yOffset = 0;  // the trimmed image inside the frame, less the origin
  float cropWidth = 0, cropHeight = 0;
};

bool ResolveFrame(int32_t sprite, int32_t frame, QuadFrame* out) {
  if (!Sprite_Exists(sprite)) return false;
  const CSprite* s = Sprite_Get(sprite);
  if (s == nullptr || s->frameCount <= 0) return false;
  int32_t f = frame % s->frameCount;
  if (f < 0) f += s->frameCount;
  const CTexturePageEntry* e = s->GetTexture(f).entry;
  if (e == nullptr || !Texture_Drawable(e, -1)) return false;
  const CTexture* t = Texture_GetEntry(e->Get(CTexturePageEntry::kTexture));
  if (t == nullptr || t->native == nullptr) return false;
  out->native = t->native;
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const float sw = e->Get(CTexturePageEntry::kSourceWidth);
  const float sh = e->Get(CTexturePageEntry::kSourceHeight);
  out->uL = sx * t->texelWidth;
  out->uR = (sx + sw) * t->texelWidth;
  out->vT = sy * t->texelHeight;
  out->vB = (sy + sh) * t->texelHeight;
  out->xOffset = static_cast<float>(e->Get(CTexturePageEntry::kTargetX) - s->xOrigin);
  out->yOffset = static_cast<float>(e->Get(CTexturePageEntry::kTargetY) - s->yOrigin);
  // A crop side of 0 is drawn as 1. Entries may lie in the read-only game data, so the
  // substitute is not stored back.
  const int16_t cw = e->Get(CTexturePageEntry::kTargetWidth);
  const int16_t ch = e->Get(CTexturePageEntry::kTargetHeight);
  out->cropWidth = cw == 0 ? 1.0f : static_cast<float>(cw);
  out->cropHeight = ch == 0 ? 1.0f : static_cast<float>(ch);
  return true;
}

bool Selected(const CPhysicsParticleSystem& ps, size_t i, uint32_t mask, int32_t category) {
  const uint32_t f = ps.flags[i];
  return (f == 0 || (f & mask) != 0) && (category == 0 || ps.category[i] == category);
}

// The frame's quad at corners TL, TR, BR, BL in one colour.
void WriteQuad(TexVertex* v, const QuadFrame& q, const float x[4], const float y[4], float z,
               uint32_t c) {
  Render_EmitQuad(v, {{q.uL, q.vT, c, x[0], y[0], z},
                      {q.uR, q.vT, c, x[1], y[1], z},
                      {q.uR, q.vB, c, x[2], y[2], z},
                      {q.uL, q.vB, c, x[3], y[3], z}});
}

int64_t CountSelected(const CPhysicsParticleSystem& ps, uint32_t mask, int32_t category) {
  int64_t selected = 0;
  for (size_t i = 0; i < ps.flags.size(); ++i)
    selected += Selected(ps, i, mask, category) ? 1 : 0;
  return selected;
}

// The frame's quad for each of the `selected` particles, in reservations of at most perChunk
// quads: quad(i, xs, ys) places particle i's corners TL, TR, BR, BL and gives its colour.
template <typename Quad>
void EmitSelected(const CPhysicsParticleSystem& ps, uint32_t mask, int32_t category,
                  const QuadFrame& q, int64_t selected, int64_t perChunk, float z,
                  const Quad& quad) {
  size_t i = 0;
  while (selected > 0) {
    const int64_t quads = std::min(selected, perChunk);
    auto* v = static_cast<TexVertex*>(g_drawOps.allocVerts(
        kPrTriangleList, q.native, kVertexTexColourPos, static_cast<int32_t>(quads * 6)));
    for (int64_t done = 0; done < quads; ++i) {
      if (!Selected(ps, i, mask, category)) continue;
      float xs[4], ys[4];
      const uint32_t colour = quad(i, xs, ys);
      WriteQuad(v + 6 * done, q, xs, ys, z, colour);
      ++done;
    }
    selected -= quads;
  }
}

}  // namespace

void PhysicsParticle_Draw(CPhysicsWorld& w, uint32_t typeMask, int32_t category, int32_t sprite,
                          int32_t frame) {
  QuadFrame q;
  if (!ResolveFrame(sprite, frame, &q)) return;
  const CPhysicsParticleSystem& ps = System(w);
  const int64_t selected = CountSelected(ps, typeMask, category);
  if (selected == 0) return;
  const float k = 1.0f / w.scale;
  const float z = g_drawOps.drawDepth();
  // Reservations that fit the batch, whole quads each.
  EmitSelected(ps, typeMask, category, q, selected, VertexBuilder_MaxVerts() / 6, z,
               [&](size_t i, float xs[4], float ys[4]) {
                 const float px = ps.position[i].x * k, py = ps.position[i].y * k;
                 const float l = px + q.xOffset, t = py + q.yOffset;
                 const float r = l + q.cropWidth, b = t + q.cropHeight;
                 xs[0] = l, xs[1] = r, xs[2] = r, xs[3] = l;
                 ys[0] = t, ys[1] = t, ys[2] = b, ys[3] = b;
                 const ParticleColour c = ps.colour[i];
                 return uint32_t{c.a} << 24 | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
               });
}

void PhysicsParticle_DrawExt(CPhysicsWorld& w, uint32_t typeMask, int32_t category,
                             int32_t sprite, int32_t frame, float xScale, float yScale,
                             float angle, int32_t colour, float alpha) {
  QuadFrame q;
  if (!ResolveFrame(sprite, frame, &q)) return;
  const CPhysicsParticleSystem& ps = System(w);
  const int64_t selected = CountSelected(ps, typeMask, category);
  if (selected == 0) return;
  const float k = 1.0f / w.scale;
  const float z = g_drawOps.drawDepth();
  const uint32_t word = TextureDraw_PackTruncated(static_cast<uint32_t>(colour) & 0xFFFFFF, alpha);
  const float L = q.xOffset * xScale, R = L + q.cropWidth * xScale;
  const float T = q.yOffset * yScale, B = T + q.cropHeight * yScale;
  const float cx[4] = {L, R, R, L}, cy[4] = {T, T, B, B};
  const bool turn = !(std::fabs(angle) < 0.001f);
  const float cs = std::cos(angle), sn = std::sin(angle);
  // One request for every quad; a count past what one request can name is split.
  EmitSelected(ps, typeMask, category, q, selected, INT32_MAX / 6, z,
               [&](size_t i, float xs[4], float ys[4]) {
                 const float px = ps.position[i].x * k, py = ps.position[i].y * k;
                 for (int c = 0; c < 4; ++c) {
                   if (turn) {
                     xs[c] = px + cx[c] * cs + cy[c] * sn;
                     ys[c] = py - cx[c] * sn + cy[c] * cs;
                   } else {
                     xs[c] = px + cx[c];
                     ys[c] = py + cy[c];
                   }
                 }
                 return word;
               });
}
