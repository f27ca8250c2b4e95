// The untextured shapes, the screen clear and the user primitive: vertices written in place into
// the primitive batch, coloured from the draw state, at the current drawing depth.
#include "render/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/draw_state.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

namespace {

constexpr float kOx = kPrimitiveOffset, kOy = kPrimitiveOffset;
constexpr uint32_t kWhite = 0xFFFFFFu, kGrey = 0x808080u, kBlack = 0u;

// The white default texture's GPU texture; null (which the batch also draws white) before the
// display made it. Shapes never read its texels, so its size does not matter.
CNativeTexture* White() {
  return Texture_GetNativeTexture(Graphics_Display().defaultTexture);
}

ColourVertex* Colour16(int32_t kind, int32_t count) {
  return static_cast<ColourVertex*>(
      VertexBuilder_AllocVerts(kind, White(), kVertexPosColour, count));
}
TexVertex* Colour24(int32_t kind, int32_t count) {
  return static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kind, White(), kVertexTexColourPos, count));
}

// A colour with the draw alpha byte.
uint32_t WithAlpha(uint32_t colour) {
  return Colour_PackARGB(colour, Draw_GetAlphaByte());
}

TexVertex Tex(float x, float y, float z, uint32_t colour) {
  return {0.0f, 0.0f, colour, x, y, z};
}

// Whether a shape whose every vertex has alpha 0 leaves the target and its depth and stencil as
// they are in the state of now: the built-in shader, whose alpha is the vertex's times the
// texel's; a blend that takes none of a source of alpha 0 and all of the destination, on colour
// and alpha alike (source factor zero or source alpha, destination one or one less source alpha;
// the alpha channel's colour codes name the same there); and nothing else written: no stencil,
// no depth write under a depth test, no lighting or fog to change the colour first.
bool TransparentDrawsNothing() {
  const CGPUState& g = GPUState();
  if (VertexBuilder_UserShaderActive() || g.GetRenderState(kRsBlendEnable) == 0 ||
      g.GetRenderState(kRsStencilEnable) != 0 || g.GetRenderState(kRsLighting) != 0 ||
      g.GetRenderState(kRsFogEnable) != 0 ||
      (g.GetRenderState(kRsDepthTest) != 0 && g.GetRenderState(kRsDepthWrite) != 0))
    return false;
  // Blend factor codes: 1 zero, 2 one, 3 source colour, 4 one less source colour, 5 source
  // alpha, 6 one less source alpha.
  auto takesNone = [](uint32_t f) { return f == 1 || f == 5; };
  auto keepsAll = [](uint32_t f) { return f == 2 || f == 6; };
  if (!takesNone(g.GetRenderState(kRsSrcBlend)) || !keepsAll(g.GetRenderState(kRsDestBlend)))
    return false;
  if (g.GetRenderState(kRsSepAlphaBlend) == 0) return true;
  const uint32_t sa = g.GetRenderState(kRsSrcBlendAlpha), da = g.GetRenderState(kRsDestBlendAlpha);
  return (takesNone(sa) || sa == 3) && (keepsAll(da) || da == 4);
}

// Whole numbers get a hundredth more, so that the right and bottom pixel columns are covered.
float NudgeWhole(float v) {
  return std::floor(v) == v ? v + 0.01f : v;
}

void Ellipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
             bool outline) {
  const float X1 = x1 + kOx, Y1 = y1 + kOy, X2 = x2 + kOx, Y2 = y2 + kOy;
  const float cx = (X1 + X2) / 2.0f, cy = (Y1 + Y2) / 2.0f;
  const float rx = std::fabs(X1 - X2) / 2.0f, ry = std::fabs(Y1 - Y2) / 2.0f;
  const int32_t n = Draw_GetCirclePrecision();
  if (n <= 0) return;
  const float* cosT = Draw_CircleCos();
  const float* sinT = Draw_CircleSin();
  const float z = Graphics_GetDrawDepth();
  if (outline) {
    ColourVertex* v = Colour16(kPrLineStrip, n + 1);
    for (int32_t i = 0; i <= n; ++i) v[i] = {cosT[i] * rx + cx, sinT[i] * ry + cy, z, edge};
    return;
  }
  ColourVertex* v = Colour16(kPrTriangleList, 3 * n);
  for (int32_t i = 0; i < n; ++i) {
    v[3 * i] = {cx, cy, z, centre};
    v[3 * i + 1] = {cosT[i] * rx + cx, sinT[i] * ry + cy, z, edge};
    v[3 * i + 2] = {cosT[i + 1] * rx + cx, sinT[i + 1] * ry + cy, z, edge};
  }
}

// The user primitive's recording. Invariant: count <= kUserPrimitiveMax. The entry's place on
// its page is copied at begin: a sprite freed before the vertices arrive leaves nothing to read.
struct UserPrimitive {
  TexVertex vertices[kUserPrimitiveMax] = {};
  int32_t count = 0;
  int32_t kind = 0;
  int32_t texture = -1;        // texture drawn with, -1 for none
  bool mapUVs = false;         // begun with an entry on a loaded page
  float sourceX = 0.0f, sourceY = 0.0f;      // the entry's rectangle on its page
  float targetWidth = 0.0f, targetHeight = 0.0f;
  float pageWidth = 0.0f, pageHeight = 0.0f;  // allocated size of the entry's page
};
UserPrimitive g_user;

void Record(float x, float y, float u, float v, uint32_t colour, bool mapUVs) {
  UserPrimitive& p = g_user;
  if (p.count >= kUserPrimitiveMax) return;
  if (mapUVs && p.mapUVs) {
    u = (p.targetWidth * u + p.sourceX) / p.pageWidth;
    v = (p.targetHeight * v + p.sourceY) / p.pageHeight;
  }
  p.vertices[p.count++] = {u, v, colour, x, y, Graphics_GetDrawDepth()};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Points and lines
// ---------------------------------------------------------------------------------------------

void Draw_Point(float x, float y) {
  Colour16(kPrPointList, 1)[0] = {x + kOx, y + kOy, Graphics_GetDrawDepth(), Draw_GetColour()};
}

void Draw_PointColour(float x, float y, uint32_t colour) {
  Colour16(kPrPointList, 1)[0] = {x + kOx, y + kOy, Graphics_GetDrawDepth(), WithAlpha(colour)};
}

namespace {
void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  const float z = Graphics_GetDrawDepth();
  ColourVertex* v = Colour16(kPrLineList, 2);
  v[0] = {x1 + kOx, y1 + kOy, z, c1};
  v[1] = {x2 + kOx, y2 + kOy, z, c2};
}

void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  const float X1 = x1 + kOx, Y1 = y1 + kOy, X2 = x2 + kOx, Y2 = y2 + kOy;
  const float len = std::sqrt((X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1));
  if (!(len > 0.0f)) return;
  const float h = width / 2.0f;
  const float px = (Y2 - Y1) * h / len, py = (X2 - X1) * h / len;
  const float z = Graphics_GetDrawDepth();
  ColourVertex* v = Colour16(kPrTriangleFan, 4);
  v[0] = {X1 - px, Y1 + py, z, c1};
  v[1] = {X2 - px, Y2 + py, z, c2};
  v[2] = {X2 + px, Y2 - py, z, c2};
  v[3] = {X1 + px, Y1 - py, z, c1};
}
}  // namespace

void Draw_Line(float x1, float y1, float x2, float y2) {
  Line(x1, y1, x2, y2, Draw_GetColour(), Draw_GetColour());
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  Line(x1, y1, x2, y2, WithAlpha(colour1), WithAlpha(colour2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  WideLine(x1, y1, x2, y2, width, Draw_GetColour(), Draw_GetColour());
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2) {
  WideLine(x1, y1, x2, y2, width, WithAlpha(colour1), WithAlpha(colour2));
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  if (!(len > 0.0f)) return;
  const uint32_t word = Draw_GetColour();
  Line(x1, y1, x2, y2, word, word);
  const float s = std::min(len, size);
  const float a = (x2 - x1) * s / len, b = (y2 - y1) * s / len;
  const float X2 = x2 + kOx, Y2 = y2 + kOy, z = Graphics_GetDrawDepth();
  TexVertex* v = Colour24(kPrTriangleList, 3);
  v[0] = Tex(X2 - a - b / 3.0f, Y2 - b + a / 3.0f, z, word);
  v[1] = Tex(X2, Y2, z, word);
  v[2] = Tex(X2 - a + b / 3.0f, Y2 - b - a / 3.0f, z, word);
}

// ---------------------------------------------------------------------------------------------
// Rectangles and triangles
// ---------------------------------------------------------------------------------------------

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t w = Draw_GetColour();
  Draw_RectangleColour(x1, y1, x2, y2, w, w, w, w, outline);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1,
                          uint32_t colour2, uint32_t colour3, uint32_t colour4, bool outline) {
  // The offset goes to the second corner before sorting: (10, 10, 0, 0) covers 1 to 10.01.
  float l = x1, t = y1, r = x2 + kOx, b = y2 + kOy;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  r = NudgeWhole(r);
  b = NudgeWhole(b);
  const uint32_t c[4] = {WithAlpha(colour1), WithAlpha(colour2), WithAlpha(colour3),
                         WithAlpha(colour4)};
  // A rectangle that draws as nothing (a fade or flash at rest over the whole GUI) would cost a
  // blended pass over its area for no pixel: it is left out.
  if (((c[0] | c[1] | c[2] | c[3]) >> 24) == 0 && TransparentDrawsNothing()) return;
  const float z = Graphics_GetDrawDepth();
  const TexVertex corners[4] = {Tex(l, t, z, c[0]), Tex(r, t, z, c[1]), Tex(r, b, z, c[2]),
                                Tex(l, b, z, c[3])};
  TexVertex* v = Colour24(outline ? kPrLineStrip : kPrTriangleFan, 5);
  std::copy(corners, corners + 4, v);
  v[4] = corners[0];
  if (!outline) return;
  // The strip misses the corner pixels that the rasteriser's last-pixel rule leaves out.
  std::copy(corners, corners + 4, Colour24(kPrPointList, 4));
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t w = Draw_GetColour();
  Draw_TriangleColour(x1, y1, x2, y2, x3, y3, w, w, w, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3,
                         uint32_t colour1, uint32_t colour2, uint32_t colour3, bool outline) {
  const float z = Graphics_GetDrawDepth();
  const TexVertex p[3] = {Tex(x1 + kOx, y1 + kOy, z, WithAlpha(colour1)),
                          Tex(x2 + kOx, y2 + kOy, z, WithAlpha(colour2)),
                          Tex(x3 + kOx, y3 + kOy, z, WithAlpha(colour3))};
  TexVertex* v = Colour24(outline ? kPrLineStrip : kPrTriangleList, outline ? 4 : 3);
  std::copy(p, p + 3, v);
  if (outline) v[3] = p[0];
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY,
                    bool outline) {
  const uint32_t w = Draw_GetColour();
  Draw_RoundRectColour(x1, y1, x2, y2, radiusX, radiusY, w, w, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY,
                          uint32_t colour1, uint32_t colour2, bool outline) {
  float l = std::min(x1, x2), t = std::min(y1, y2);
  float r = NudgeWhole(std::max(x1, x2)), b = NudgeWhole(std::max(y1, y2));
  l += kOx, r += kOx, t += kOy, b += kOy;
  const float w = std::fabs(r - l), h = std::fabs(b - t);
  const float rx = std::min(w, radiusX), ry = std::min(h, radiusY);
  const float cx = (l + r) / 2.0f, cy = (t + b) / 2.0f;
  const float dx = w / 2.0f - rx / 2.0f, dy = h / 2.0f - ry / 2.0f;
  const int32_t n = Draw_GetCirclePrecision();
  if (n <= 0) return;
  const float* cosT = Draw_CircleCos();
  const float* sinT = Draw_CircleSin();
  const float z = Graphics_GetDrawDepth();
  const uint32_t centre = WithAlpha(colour1), rim = WithAlpha(colour2);
  TexVertex* v = Colour24(outline ? kPrLineStrip : kPrTriangleFan, n + 6);
  int32_t k = 0;
  v[k++] = Tex(cx, cy, z, centre);
  // Four quarter arcs about the inner corners; each shares its end angle with the next, so the
  // straight edges join the arc ends.
  const float ax[4] = {cx + dx, cx - dx, cx - dx, cx + dx};
  const float ay[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
  const int32_t quarter = n / 4;
  for (int32_t arc = 0; arc < 4; ++arc) {
    for (int32_t i = arc * quarter; i <= (arc + 1) * quarter; ++i)
      v[k++] = Tex(cosT[i] * rx * 0.5f + ax[arc], sinT[i] * ry * 0.5f + ay[arc], z, rim);
  }
  v[k] = v[1];
  if (outline) v[0] = v[1];
}

// ---------------------------------------------------------------------------------------------
// Circles, ellipses, buttons and health bars
// ---------------------------------------------------------------------------------------------

void Draw_Circle(float x, float y, float radius, bool outline) {
  const uint32_t w = Draw_GetColour();
  Ellipse(x - radius, y - radius, x + radius, y + radius, w, w, outline);
}

void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge,
                       bool outline) {
  Ellipse(x - radius, y - radius, x + radius, y + radius, WithAlpha(centre), WithAlpha(edge),
          outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t w = Draw_GetColour();
  Ellipse(x1, y1, x2, y2, w, w, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                        bool outline) {
  Ellipse(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t light = up ? kWhite : kGrey, dark = up ? kGrey : kWhite;
  Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
  Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  const uint32_t w = Draw_GetColour();
  Draw_RectangleColour(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, w, w, w, w, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                    uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                    bool showBack, bool showBorder) {
  if (showBack) {
    Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, true);
  }
  amount = amount == amount ? std::clamp(amount, 0.0f, 100.0f) : 0.0f;
  if (amount == 0.0f) return;
  const float t = amount / 100.0f;
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * t; break;
    case 2: y2 = y1 + (y2 - y1) * t; break;
    case 3: y1 = y2 - (y2 - y1) * t; break;
    default: x2 = x1 + (x2 - x1) * t; break;
  }
  const uint32_t c = amount > 50.0f ? Colour_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                    : Colour_Merge(minColour, midColour, amount / 50.0f);
  Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
  if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, true);
}

// ---------------------------------------------------------------------------------------------
// Clear
// ---------------------------------------------------------------------------------------------

void Draw_Clear(uint32_t word) {
  VertexBuilder_Flush();
  Graphics_Clear(word, 1.0f, 0, 7);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) {
  Draw_Clear(Colour_PackARGB(colour, Colour_AlphaToByte(alpha)));
}

// ---------------------------------------------------------------------------------------------
// User primitive
// ---------------------------------------------------------------------------------------------

bool Draw_PrimitiveBegin(int32_t kind, int32_t texture, const CTexturePageEntry* entry) {
  UserPrimitive& p = g_user;
  p.count = 0;
  p.kind = kind;
  p.texture = -1;
  p.mapUVs = false;
  if (entry != nullptr) {
    p.texture = TextureEntry_Texture(entry);
    // Coordinates are fractions of the allocated page, which may be larger than its image.
    const CTexture* page = Texture_GetEntry(p.texture);
    if (page == nullptr) return true;
    p.pageWidth = page->texelWidth > 0.0f ? 1.0f / page->texelWidth : float(page->width);
    p.pageHeight = page->texelHeight > 0.0f ? 1.0f / page->texelHeight : float(page->height);
    using F = CTexturePageEntry;
    p.sourceX = entry->Get(F::kSourceX);
    p.sourceY = entry->Get(F::kSourceY);
    p.targetWidth = entry->Get(F::kTargetWidth);
    p.targetHeight = entry->Get(F::kTargetHeight);
    p.mapUVs = p.pageWidth > 0.0f && p.pageHeight > 0.0f;
    return true;
  }
  if (texture == -1) return true;
  if (!Texture_Exists(texture)) return false;
  p.texture = texture;
  return true;
}

void Draw_Vertex(float x, float y) {
  Record(x, y, 0.0f, 0.0f, Draw_GetColour(), false);
}

void Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  Record(x, y, 0.0f, 0.0f, Colour_PackARGB(colour, Colour_AlphaToByte(alpha)), false);
}

void Draw_VertexTexture(float x, float y, float u, float v) {
  Record(x, y, u, v, Draw_GetColour(), true);
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  Record(x, y, u, v, Colour_PackARGB(colour, Colour_AlphaToByte(alpha)), true);
}

void Draw_PrimitiveEnd() {
  const UserPrimitive& p = g_user;
  int32_t whole = 0;
  switch (p.kind) {
    case kPrPointList: whole = p.count; break;
    case kPrLineList: whole = p.count / 2; break;
    case kPrLineStrip: whole = p.count - 1; break;
    case kPrTriangleList: whole = p.count / 3; break;
    case kPrTriangleStrip:
    case kPrTriangleFan: whole = p.count - 2; break;
    default: break;
  }
  if (whole <= 0) return;
  // Vertices past the last whole primitive go along; the batch draws whole primitives only.
  auto* v = static_cast<TexVertex*>(VertexBuilder_AllocVerts(
      p.kind, Texture_GetNativeTexture(p.texture), kVertexTexColourPos, p.count));
  std::memcpy(v, p.vertices, sizeof(TexVertex) * static_cast<size_t>(p.count));
}

int32_t Draw_PrimitiveCount() {
  return g_user.count;
}

void Draw_PrimitiveReset() {
  g_user.count = 0;
  g_user.kind = 0;
  g_user.texture = -1;
  g_user.mapUVs = false;
}
