// Vector sprite drawing: frames of the timeline walked with a stack of stencil clip masks, each
// shape's triangles (and optional antialiasing fringe) written into the renderer's batch.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "draw/draw_state.h"
#include "sprite/sprite.h"
#include "sprite_internal.h"

namespace {

VectorDrawOps g_vectorOps;  // the renderer's operations, or none

// Render and sampler state ids of the renderer's state model.
constexpr int32_t kRsDepthWrite = 4, kRsColourWrite = 24, kRsStencilEnable = 25,
                  kRsStencilPass = 28, kRsStencilFunc = 29, kRsStencilRef = 30;
constexpr int32_t kSsAddressU = 2, kSsAddressV = 3;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;
// A mesh with more vertices than this is skipped.
constexpr size_t kMaxMeshVerts = 65536;

// Row-vector 2D affine map: (x, y) -> (x a + y c + tx, x b + y d + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  void Apply(float x, float y, float* ox, float* oy) const {
    *ox = x * a + y * c + tx;
    *oy = x * b + y * d + ty;
  }
  // The linear part only (normals).
  void ApplyLinear(float x, float y, float* ox, float* oy) const {
    *ox = x * a + y * c;
    *oy = x * b + y * d;
  }
};
// First p, then q.
Affine Then(const Affine& p, const Affine& q) {
  return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c,
          p.c * q.b + p.d * q.d, p.tx * q.a + p.ty * q.c + q.tx, p.tx * q.b + p.ty * q.d + q.ty};
}
Affine FromData(const VectorMatrix& m) {
  return {m[0], m[3], m[1], m[4], m[2], m[5]};
}
Affine Translation(float x, float y) {
  return {1, 0, 0, 1, x, y};
}
Affine Scale(float x, float y) {
  return {x, 0, 0, y, 0, 0};
}
Affine RotationZ(float degrees) {
  const float r = degrees * 0.017453292f;
  const float s = static_cast<float>(std::sin(static_cast<double>(r)));
  const float c = static_cast<float>(std::cos(static_cast<double>(r)));
  return {c, -s, s, c, 0, 0};
}

struct PlainVertex {
  float x, y, z;
  uint32_t colour;
};
struct TexVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

using Bytes4 = std::array<int32_t, 4>;

Bytes4 Split(uint32_t word) {
  return {int32_t(word & 0xFF), int32_t((word >> 8) & 0xFF), int32_t((word >> 16) & 0xFF),
          int32_t(word >> 24)};
}

// A style colour through the draw colour (multiply set) and the object's colour transform.
uint32_t Transform(uint32_t style, const Bytes4& set, const std::array<int32_t, 4>& mul,
                   const std::array<int32_t, 4>& add) {
  const Bytes4 c = Split(style);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const int64_t v = (int64_t{c[i]} * set[i]) >> 8;
    const int64_t r = std::clamp<int64_t>(add[i] + ((int64_t{mul[i]} * v) >> 8), 0, 255);
    out |= static_cast<uint32_t>(r) << (8 * i);
  }
  return out;
}

// How one piece of a mesh is textured: none (plain vertices), a fixed coordinate (the page
// texture under a user shader), or coordinates from the position.
struct Paint {
  int32_t texture = -1;
  bool textured = false;
  bool fixedUV = false;
  float u0 = 0, v0 = 0;  // fixed coordinate
  Affine uv;             // shape position -> texture coordinate
};

struct Context {
  const VectorDrawOps& ops;
  const CSprite& sprite;
  Bytes4 setA, setB;
  float depth = 0;
  bool antialias = false;
  float fringe = 0;  // shape units
  Paint solid;       // solid fills and lines
};

// Writes triangles (3 indices each) and the fringe (segments of 2) of one piece.
class Writer {
 public:
  Writer(const Context& ctx, const Paint& paint) : ctx_(ctx), paint_(paint) {}

  void Vertex(float sx, float sy, float wx, float wy, uint32_t colour) {
    if (left_ == 0) Reserve();
    if (paint_.textured) {
      float u = paint_.u0, v = paint_.v0;
      if (!paint_.fixedUV) paint_.uv.Apply(sx, sy, &u, &v);
      *tex_++ = {u, v, colour, wx, wy, ctx_.depth};
    } else {
      *plain_++ = {wx, wy, ctx_.depth, colour};
    }
    --left_;
    --pending_;
  }
  // The next `count` vertices (a multiple of 3) go out in batches of whole triangles.
  void Begin(size_t count) { pending_ = count; }

 private:
  void Reserve() {
    const size_t max = static_cast<size_t>(std::max(ctx_.ops.maxVerts, 3)) / 3 * 3;
    left_ = std::min(pending_, max);
    void* p = ctx_.ops.allocVerts(paint_.textured ? paint_.texture : -1, paint_.textured ? 24 : 16,
                                  static_cast<int32_t>(left_));
    tex_ = static_cast<TexVertex*>(p);
    plain_ = static_cast<PlainVertex*>(p);
  }
  const Context& ctx_;
  const Paint& paint_;
  size_t left_ = 0, pending_ = 0;
  TexVertex* tex_ = nullptr;
  PlainVertex* plain_ = nullptr;
};

void DrawPiece(const Context& ctx, const Paint& paint, const Affine& m,
               const std::vector<float>& verts, const std::vector<uint16_t>& tris,
               const std::vector<uint16_t>& fringe, const std::vector<float>& normals,
               uint32_t inner, uint32_t outer) {
  const size_t n = verts.size() / 2;
  if (n > kMaxMeshVerts) {
    DebugConsole->Print("SWF subshape has too many verts!!\n");
    return;
  }
  const bool withFringe = ctx.antialias && !fringe.empty();
  if (withFringe && normals.size() / 2 > kMaxMeshVerts) {
    DebugConsole->Print("SWF subshape has too many aa verts!!\n");
    return;
  }
  // Scratch kept between draws (main thread only): no allocation per mesh once it has grown.
  static std::vector<float> world;
  world.resize(verts.size());
  for (size_t i = 0; i < n; ++i)
    m.Apply(verts[2 * i], verts[2 * i + 1], &world[2 * i], &world[2 * i + 1]);
  Writer w(ctx, paint);
  w.Begin(tris.size());
  for (uint16_t i : tris)
    w.Vertex(verts[2 * i], verts[2 * i + 1], world[2 * i], world[2 * i + 1], inner);
  if (!withFringe) return;
  // Outer points: each vertex pushed out along its normal by the fringe width.
  auto outerPoint = [&](uint16_t i, float* x, float* y, float* sx, float* sy) {
    float nx, ny;
    m.ApplyLinear(normals[2 * i], normals[2 * i + 1], &nx, &ny);
    *x = world[2 * i] + ctx.fringe * nx;
    *y = world[2 * i + 1] + ctx.fringe * ny;
    *sx = verts[2 * i] + ctx.fringe * normals[2 * i];
    *sy = verts[2 * i + 1] + ctx.fringe * normals[2 * i + 1];
  };
  w.Begin(fringe.size() / 2 * 6);
  for (size_t s = 0; s + 1 < fringe.size(); s += 2) {
    const uint16_t i0 = fringe[s], i1 = fringe[s + 1];
    float o0x, o0y, s0x, s0y, o1x, o1y, s1x, s1y;
    outerPoint(i0, &o0x, &o0y, &s0x, &s0y);
    outerPoint(i1, &o1x, &o1y, &s1x, &s1y);
    w.Vertex(verts[2 * i0], verts[2 * i0 + 1], world[2 * i0], world[2 * i0 + 1], inner);
    w.Vertex(verts[2 * i1], verts[2 * i1 + 1], world[2 * i1], world[2 * i1 + 1], inner);
    w.Vertex(s0x, s0y, o0x, o0y, outer);
    w.Vertex(s0x, s0y, o0x, o0y, outer);
    w.Vertex(verts[2 * i1], verts[2 * i1 + 1], world[2 * i1], world[2 * i1 + 1], inner);
    w.Vertex(s1x, s1y, o1x, o1y, outer);
  }
}

// The page rectangle of one of the sprite's frame entries: translation and scale into it.
bool EntryMapping(const Context& ctx, int32_t entryIndex, int32_t* texture, float* ox, float* oy,
                  float* sx, float* sy, bool gradient) {
  const auto& entries = ctx.sprite.frameEntries;
  if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= entries.size() ||
      entries[static_cast<size_t>(entryIndex)] == nullptr || ctx.ops.textureSize == nullptr)
    return false;
  const CTexturePageEntry& e = *entries[static_cast<size_t>(entryIndex)];
  int32_t pw = 0, ph = 0;
  *texture = e.Get(CTexturePageEntry::kTexture);
  if (!ctx.ops.textureSize(*texture, &pw, &ph) || pw <= 0 || ph <= 0) return false;
  const float w = e.Get(CTexturePageEntry::kSourceWidth) - (gradient ? 1.0f : 0.0f);
  const float h = e.Get(CTexturePageEntry::kSourceHeight) - (gradient ? 1.0f : 0.0f);
  *ox = float(e.Get(CTexturePageEntry::kSourceX)) / float(pw);
  *oy = float(e.Get(CTexturePageEntry::kSourceY)) / float(ph);
  *sx = w / float(pw);
  *sy = h / float(ph);
  return true;
}

void SetAddress(const Context& ctx, uint32_t mode) {
  if (ctx.ops.setSamplerState == nullptr) return;
  ctx.ops.setSamplerState(0, kSsAddressU, mode);
  ctx.ops.setSamplerState(0, kSsAddressV, mode);
}

void DrawShape(const Context& ctx, const VectorData& data, const VectorItem& item,
               const Affine& m, const VectorObject& object) {
  if (item.kind != VECTOR_ITEM_SHAPE) return;
  const uint32_t noColour = 0;
  for (const VectorSubshape& s : item.subshapes) {
    for (const VectorMesh& mesh : s.meshes) {
      if (mesh.fillStyle >= 0 && !mesh.fillTriangles.empty()) {
        const VectorFillStyle& f = s.fillStyles[static_cast<size_t>(mesh.fillStyle)];
        Paint paint = ctx.solid;
        uint32_t colour = 0xFFFFFFFF;
        bool draw = true;
        if (f.type == VECTOR_FILL_SOLID) {
          colour = f.colour;
        } else if (f.type == VECTOR_FILL_GRADIENT) {
          // Gradient space spans -16384..16384 over the texture.
          const Affine toTexture =
              Then(Then(FromData(f.matrix), Scale(1.0f / 32768, 1.0f / 32768)),
                   Translation(0.5f, 0.5f));
          paint = {f.texture, true, false, 0, 0, toTexture};
          float ox, oy, sx, sy;
          if (f.entryIndex >= 0) {
            draw = EntryMapping(ctx, f.entryIndex, &paint.texture, &ox, &oy, &sx, &sy, true);
            paint.uv = Then(toTexture, Then(Scale(sx, sy), Translation(ox, oy)));
          }
          draw = draw && paint.texture >= 0;
          SetAddress(ctx, 1);
        } else if (f.type == VECTOR_FILL_BITMAP) {
          const bool known = f.bitmapId >= 0 && static_cast<size_t>(f.bitmapId) < data.items.size() &&
                             data.items[static_cast<size_t>(f.bitmapId)].kind == VECTOR_ITEM_BITMAP;
          draw = known;
          if (known) {
            const VectorItem& b = data.items[static_cast<size_t>(f.bitmapId)];
            float ox, oy, sx, sy;
            if (b.entryIndex >= 0) {
              paint = {-1, true, false, 0, 0, FromData(f.matrix)};
              draw = EntryMapping(ctx, b.entryIndex, &paint.texture, &ox, &oy, &sx, &sy, false) &&
                     b.width > 0 && b.height > 0;
              if (draw)
                paint.uv = Then(FromData(f.matrix),
                                Then(Scale(sx / float(b.width), sy / float(b.height)),
                                     Translation(ox, oy)));
            } else {
              draw = b.texture >= 0 && b.width > 0 && b.height > 0;
              paint = {b.texture, true, false, 0, 0,
                       Then(FromData(f.matrix),
                            Scale(draw ? 1.0f / float(b.width) : 0, draw ? 1.0f / float(b.height) : 0))};
            }
            SetAddress(ctx, (f.bitmapMode == 0 || f.bitmapMode == 2) ? 0 : 1);
          }
        } else {
          draw = false;
        }
        if (draw)
          DrawPiece(ctx, paint, m, mesh.fillVertices, mesh.fillTriangles, mesh.fillFringe,
                    mesh.fillFringeNormals, Transform(colour, ctx.setA, object.mul, object.add),
                    Transform(colour, ctx.setB, object.mul, object.fringeAdd));
      }
      if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty()) {
        const uint32_t colour = s.lineStyles[static_cast<size_t>(mesh.lineStyle)];
        DrawPiece(ctx, ctx.solid, m, mesh.lineVertices, mesh.lineTriangles, mesh.lineFringe,
                  mesh.lineFringeNormals, Transform(colour, ctx.setA, object.mul, object.add),
                  Transform(colour, ctx.setB, object.mul, object.fringeAdd));
      }
    }
  }
  (void)noColour;
}

// The fringe width in shape units: the antialias level over the pixels one shape unit spans.
float FringeWidth(const VectorDrawOps& ops, const Affine& m) {
  if (ops.screenTransform == nullptr) return 0;
  float wvp[16];
  float tw = 0, th = 0;
  ops.screenTransform(wvp, &tw, &th);
  float ow = m.tx * wvp[3] + m.ty * wvp[7] + wvp[15];
  if (std::fabs(ow) < 1e-6f) ow = 1;
  auto pixels = [&](float dx, float dy) {
    const float cx = (dx * wvp[0] + dy * wvp[4]) / ow * tw * 0.5f;
    const float cy = (dx * wvp[1] + dy * wvp[5]) / ow * th * 0.5f;
    return std::sqrt(cx * cx + cy * cy);
  };
  const float px = std::max(pixels(m.a, m.b), pixels(m.c, m.d));
  if (!(px > 0)) return 0;
  return Draw_GetSwfAALevel() / px;
}

void DrawObject(Context& ctx, const VectorData& data, const VectorObject& object,
                const Affine& spriteMatrix, bool antialias) {
  if (object.present == 0) return;
  const Affine m = Then(FromData(object.matrix), spriteMatrix);
  ctx.antialias = antialias;
  ctx.fringe = antialias ? FringeWidth(ctx.ops, m) : 0;
  DrawShape(ctx, data, data.items[static_cast<size_t>(object.item)], m, object);
}

}  // namespace

void Sprite_SetVectorDrawOps(const VectorDrawOps* ops) {
  g_vectorOps = ops != nullptr ? *ops : VectorDrawOps{};
}

const VectorDrawOps& Sprite_VectorDrawOps() {
  return g_vectorOps;
}

void Matrix_BuildTranslation(float out[16], float x, float y, float z) {
  for (int i = 0; i < 16; ++i)
    out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void CSprite::DrawVector(float frame, float xOrigin_, float yOrigin_, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  const VectorDrawOps& ops = g_vectorOps;
  if (vector == nullptr || vector->timeline.frames.empty() || vector->items.empty() ||
      ops.allocVerts == nullptr || ops.getRenderState == nullptr || ops.setRenderState == nullptr)
    return;
  const int32_t n = static_cast<int32_t>(vector->timeline.frames.size());
  int32_t index = Sprite_TruncToInt(frame) % n;
  if (index < 0) index += n;
  const VectorFrame& f = vector->timeline.frames[static_cast<size_t>(index)];

  // Saved states, restored at the end.
  const uint32_t savedU = ops.getSamplerState != nullptr ? ops.getSamplerState(0, kSsAddressU) : 0;
  const uint32_t savedV = ops.getSamplerState != nullptr ? ops.getSamplerState(0, kSsAddressV) : 0;
  const int32_t ids[] = {kRsStencilRef, kRsStencilEnable, kRsStencilFunc, kRsStencilPass,
                         kRsColourWrite, kRsDepthWrite};
  uint32_t saved[6];
  for (int i = 0; i < 6; ++i)
    saved[i] = ops.getRenderState(ids[i]);
  const uint32_t colourWrite = saved[4], depthWrite = saved[5];

  Context ctx{ops, *this, Split(Colour_PackARGBFloat(colour, alpha)), {}, 0, false, 0, {}};
  ctx.setB = {ctx.setA[0], ctx.setA[1], ctx.setA[2], 0};
  ctx.depth = ops.drawDepth != nullptr ? ops.drawDepth() : 0.0f;
  // Under a user shader, solid colours sample the sprite's page at one fixed point.
  if (ops.userShaderActive != nullptr && ops.userShaderActive() && !frameEntries.empty() &&
      frameEntries[0] != nullptr && ops.textureSize != nullptr) {
    const CTexturePageEntry& e = *frameEntries[0];
    int32_t pw = 0, ph = 0;
    const int32_t t = e.Get(CTexturePageEntry::kTexture);
    if (ops.textureSize(t, &pw, &ph) && pw > 0 && ph > 0)
      ctx.solid = {t, true, true, float(e.Get(CTexturePageEntry::kSourceX)) / float(pw),
                   float(e.Get(CTexturePageEntry::kSourceY)) / float(ph), {}};
  }

  const Affine spriteMatrix =
      Then(Then(Then(Translation(-xOrigin_ / kVectorUnit, -yOrigin_ / kVectorUnit),
                     Scale(xscale * kVectorUnit, yscale * kVectorUnit)),
                RotationZ(angle)),
           Translation(x, y));
  const bool antialias = Draw_GetSwfAA();

  std::vector<const VectorObject*> masks;
  auto maskMode = [&](bool drawing) {
    ops.setRenderState(kRsStencilFunc, kCompareAlways);
    ops.setRenderState(kRsStencilPass, drawing ? kStencilIncrement : kStencilDecrement);
    ops.setRenderState(kRsColourWrite, 0);
    ops.setRenderState(kRsDepthWrite, 0);
  };
  auto testMode = [&] {
    ops.setRenderState(kRsStencilRef, static_cast<uint32_t>(masks.size()));
    ops.setRenderState(kRsStencilFunc, kCompareEqual);
    ops.setRenderState(kRsStencilPass, kStencilKeep);
    ops.setRenderState(kRsColourWrite, colourWrite);
    ops.setRenderState(kRsDepthWrite, depthWrite);
    if (masks.empty()) ops.setRenderState(kRsStencilEnable, 0);
  };
  auto removeMasks = [&](int32_t depth, bool all) {
    for (size_t i = masks.size(); i-- > 0;) {
      if (!all && masks[i]->clipDepth >= depth) continue;
      const VectorObject* mask = masks[i];
      masks.erase(masks.begin() + static_cast<ptrdiff_t>(i));
      maskMode(false);
      DrawObject(ctx, *vector, *mask, spriteMatrix, false);
      testMode();
    }
  };
  for (const VectorObject& object : f.objects) {
    removeMasks(object.depth, false);
    if (object.clipDepth > 0) {
      masks.push_back(&object);
      ops.setRenderState(kRsStencilEnable, 1);
      maskMode(true);
      DrawObject(ctx, *vector, object, spriteMatrix, false);
      testMode();
    } else {
      DrawObject(ctx, *vector, object, spriteMatrix, antialias);
    }
  }
  removeMasks(0, true);

  for (int i = 0; i < 6; ++i)
    ops.setRenderState(ids[i], saved[i]);
  if (ops.setSamplerState != nullptr) {
    ops.setSamplerState(0, kSsAddressU, savedU);
    ops.setSamplerState(0, kSsAddressV, savedV);
  }
}

void CSprite::DrawVectorTiled(float frame, float x, float y, float xscale, float yscale,
                              bool tileX, bool tileY, float areaLeft, float areaTop,
                              float areaWidth, float areaHeight, uint32_t colour, float alpha) {
  if (xscale == 0 || yscale == 0) return;
  const float stepX = std::fabs(xscale) * float(width), stepY = std::fabs(yscale) * float(height);
  if (!(stepX > 0) || !(stepY > 0)) return;
  float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
  if (xscale < 0) ox += stepX;
  if (yscale < 0) oy += stepY;
  if (!tileX) areaLeft = 0;
  if (!tileY) areaTop = 0;
  auto start = [](float p, float area, float origin, float step) {
    float s = p - area - origin;
    s -= static_cast<float>(std::floor(static_cast<double>(s / step))) * step;
    if (s > 0) s -= step;
    return s + origin + area;
  };
  const float sx = start(x, areaLeft, ox, stepX), sy = start(y, areaTop, oy, stepY);
  // Tiles beyond what any target can show are not drawn.
  const double cols = tileX ? std::ceil(double(areaWidth) / stepX) + 1 : 1;
  const double rows = tileY ? std::ceil(double(areaHeight) / stepY) + 1 : 1;
  if (!(cols >= 0 && rows >= 0) || cols * rows > 1e6) return;
  for (int32_t r = 0; r < int32_t(rows); ++r) {
    for (int32_t c = 0; c < int32_t(cols); ++c)
      DrawVector(frame, float(xOrigin), float(yOrigin), sx + float(c) * stepX,
                 sy + float(r) * stepY, xscale, yscale, 0, colour, alpha);
  }
}
