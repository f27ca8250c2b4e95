// The texture drawing primitives: quads of whole textures and of texture-page entries written
// straight into the primitive batch, and the tiled forms.
#include "render/texture_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "draw/draw_state.h"
#include "render/graphics.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"

namespace {

constexpr float kAngleThreshold = 0.001f;         // below it a quad is not rotated
constexpr float kGeneralAngleThreshold = 0.0001f;  // the same for the general members

// The draw state's corner colours, alpha and corner-id switch, unless a test installs others.
const TextureDrawStateOps kDrawState = {
    Draw_GetVertexColours,
    Draw_GetAlpha,
    Draw_GetCornerId,
};
const TextureDrawStateOps* g_drawState = &kDrawState;
bool (*g_cameraIs2D)() = nullptr;

// The texture entry a page entry draws from, or null.
CTexture* PageTexture(const CTexturePageEntry* entry) {
  if (entry == nullptr) return nullptr;
  return Texture_GetEntry(entry->Get(CTexturePageEntry::kTexture));
}

// A target side of 0 is drawn as 1. The entry may lie in the read-only game data, so the
// substitute is used here rather than written back.
float TargetSide(const CTexturePageEntry* e, CTexturePageEntry::Field f) {
  const int16_t v = e->Get(f);
  return v == 0 ? 1.0f : static_cast<float>(v);
}

// Colour words with the corner numbers in bits 0 and 16.
void ApplyCornerIds(uint32_t c[4]) {
  for (int i = 0; i < 4; ++i) c[i] &= ~0x10001u;
  c[1] |= 0x1u;
  c[2] |= 0x10000u;
  c[3] |= 0x10001u;
}

// A rectangle whose top-left is at (x, y), local corners (l, t) to (r, b), rotated about (x, y)
// when |angle| reaches the threshold. Corners TL, TR, BR, BL.
struct Corners {
  float x[4], y[4];
};
// The unrotated rectangle.
Corners PlaceAxisAligned(float x, float y, float l, float t, float r, float b) {
  return {{x + l, x + r, x + r, x + l}, {y + t, y + t, y + b, y + b}};
}
Corners Place(float x, float y, float l, float t, float r, float b, float angle, float threshold) {
  if (std::fabs(angle) < threshold) return PlaceAxisAligned(x, y, l, t, r, b);
  Corners k;
  const float lx[4] = {l, r, r, l}, ly[4] = {t, t, b, b};
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 4; ++i) {
    k.x[i] = x + lx[i] * c + ly[i] * s;
    k.y[i] = y - lx[i] * s + ly[i] * c;
  }
  return k;
}

// Two triangles (TL, TR, BR) and (BR, BL, TL), the order of kQuadTrianglesFan, written in
// place: the corners go straight into the batch and the repeated two are copied from there.
void WriteQuad(CNativeTexture* native, const Corners& k, float uL, float vT, float uR, float vB,
               const uint32_t c[4]) {
  auto* v = static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, native, kVertexTexColourPos, 6));
  const float z = Graphics_GetDrawDepth();
  v[0] = {uL, vT, c[0], k.x[0], k.y[0], z};
  v[1] = {uR, vT, c[1], k.x[1], k.y[1], z};
  v[2] = {uR, vB, c[2], k.x[2], k.y[2], z};
  v[3] = v[2];
  v[4] = {uL, vB, c[3], k.x[3], k.y[3], z};
  v[5] = v[0];
}

// A float truncated toward zero into an int32, saturating (NaN gives 0).
int32_t Trunc(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// The whole texture's size; a side of 0 becomes 8 with texel size 0.125, kept in the entry.
void WholeSize(CTexture* t, float* w, float* h) {
  if (t->width == 0 || t->height == 0) {
    t->width = t->height = 8;
    t->texelWidth = t->texelHeight = 0.125f;
  }
  *w = static_cast<float>(t->width);
  *h = static_cast<float>(t->height);
}

// The page-entry crop of the part members: moves the origin along the quad's axes past the
// trimmed-away border and makes left and top relative to the trimmed image.
void CropStart(const CTexturePageEntry* e, float angle, float threshold, float xScale,
               float yScale, float* left, float* top, float* width, float* height, float* x,
               float* y) {
  float c = 1.0f, s = 0.0f;
  if (std::fabs(angle) >= threshold) {
    c = std::cos(angle);
    s = std::sin(angle);
  }
  const float tx = static_cast<float>(e->Get(CTexturePageEntry::kTargetX));
  const float ty = static_cast<float>(e->Get(CTexturePageEntry::kTargetY));
  if (*left < tx) {
    const float d = tx - *left;
    *x += d * xScale * c;
    *y -= d * xScale * s;
    *width -= d;
    *left = 0.0f;
  } else {
    *left -= tx;
  }
  if (*top < ty) {
    const float d = ty - *top;
    *x += d * yScale * s;
    *y += d * yScale * c;
    *height -= d;
    *top = 0.0f;
  } else {
    *top -= ty;
  }
}

}  // namespace

void TextureDraw_SetDrawStateOps(const TextureDrawStateOps* ops) {
  g_drawState = ops != nullptr ? ops : &kDrawState;
}

void TextureDraw_SetCameraIs2DSource(bool (*is2D)()) {
  g_cameraIs2D = is2D;
}

bool TextureDraw_CameraIs2D() {
  return g_cameraIs2D == nullptr || g_cameraIs2D();
}

uint32_t TextureDraw_PackTruncated(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  int32_t a = scaled >= 256.0f ? 255 : scaled < 0.0f ? 0 : Trunc(scaled);
  a = std::clamp(a, 0, 255);
  return (static_cast<uint32_t>(a) << 24) | (colour & 0xFFFFFFu);
}

uint32_t TextureDraw_PackRounded(uint32_t colour, float alpha) {
  float scaled = alpha * 255.0f;
  if (!(scaled == scaled)) scaled = 0.0f;
  scaled = std::clamp(scaled, 0.0f, 255.0f);
  const uint32_t a = static_cast<uint32_t>(std::nearbyint(scaled));
  return (a << 24) | (colour & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// Single quads
// ---------------------------------------------------------------------------------------------

bool TexturePageEntry_Draw(const CTexturePageEntry* e, float xOrigin, float yOrigin, float x,
                           float y, float xScale, float yScale, float angle, uint32_t colour,
                           float alpha) {
  CTexture* t = PageTexture(e);
  if (t == nullptr) return false;
  const uint32_t* c = g_drawState->vertexColours(colour, alpha);
  const float tw = TargetSide(e, CTexturePageEntry::kTargetWidth);
  const float th = TargetSide(e, CTexturePageEntry::kTargetHeight);
  const float l = (static_cast<float>(e->Get(CTexturePageEntry::kTargetX)) - xOrigin) * xScale;
  const float top = (static_cast<float>(e->Get(CTexturePageEntry::kTargetY)) - yOrigin) * yScale;
  const Corners k = Place(x, y, l, top, l + tw * xScale, top + th * yScale, angle, kAngleThreshold);
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const float sw = e->Get(CTexturePageEntry::kSourceWidth), sh = e->Get(CTexturePageEntry::kSourceHeight);
  WriteQuad(t->native, k, sx * t->texelWidth, sy * t->texelHeight, (sx + sw) * t->texelWidth,
            (sy + sh) * t->texelHeight, c);
  return true;
}

bool Texture_Draw(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colour, float alpha) {
  CTexture* t = Texture_GetEntry(texture);
  if (t == nullptr) return false;
  float w, h;
  WholeSize(t, &w, &h);
  const uint32_t packed = TextureDraw_PackTruncated(colour, alpha);
  const uint32_t c[4] = {packed, packed, packed, packed};
  const float l = -xOrigin * xScale, top = -yOrigin * yScale;
  const Corners k = Place(x, y, l, top, l + w * xScale, top + h * yScale, angle, kAngleThreshold);
  WriteQuad(t->native, k, 0.0f, 0.0f, w * t->texelWidth, h * t->texelHeight, c);
  return true;
}

bool TexturePageEntry_DrawPart(const CTexturePageEntry* e, float left, float top, float width,
                               float height, float x, float y, float xScale, float yScale,
                               float angle, uint32_t colour, float alpha) {
  CTexture* t = PageTexture(e);
  if (t == nullptr) return false;
  const uint32_t* c = g_drawState->vertexColours(colour, alpha);
  CropStart(e, angle, kAngleThreshold, xScale, yScale, &left, &top, &width, &height, &x, &y);
  const float tw = TargetSide(e, CTexturePageEntry::kTargetWidth);
  const float th = TargetSide(e, CTexturePageEntry::kTargetHeight);
  width = std::min(width, tw - left);
  height = std::min(height, th - top);
  if (width <= 0.0f || height <= 0.0f) return true;
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const float sw = e->Get(CTexturePageEntry::kSourceWidth), sh = e->Get(CTexturePageEntry::kSourceHeight);
  // The page may hold the frame at another scale than its trimmed size.
  const float uL = (sx + left * sw / tw) * t->texelWidth;
  const float uR = uL + width * (sw / tw) * t->texelWidth;
  const float vT = (sy + top * sh / th) * t->texelHeight;
  const float vB = vT + height * (sh / th) * t->texelHeight;
  const Corners k = Place(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kAngleThreshold);
  WriteQuad(t->native, k, uL, vT, uR, vB, c);
  return true;
}

bool Texture_DrawPart(int32_t texture, float left, float top, float width, float height, float x,
                      float y, float xScale, float yScale, float angle, uint32_t colour,
                      float alpha) {
  CTexture* t = Texture_GetEntry(texture);
  if (t == nullptr) return false;
  const uint32_t packed = TextureDraw_PackTruncated(colour, alpha);
  const uint32_t c[4] = {packed, packed, packed, packed};
  const Corners k = Place(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kAngleThreshold);
  WriteQuad(t->native, k, left * t->texelWidth, top * t->texelHeight, (left + width) * t->texelWidth,
            (top + height) * t->texelHeight, c);
  return true;
}

bool TexturePageEntry_DrawGeneral(const CTexturePageEntry* e, float left, float top, float width,
                                  float height, float x, float y, float xScale, float yScale,
                                  float angle, uint32_t colour1, uint32_t colour2,
                                  uint32_t colour3, uint32_t colour4, float alpha) {
  CTexture* t = PageTexture(e);
  if (t == nullptr) return false;
  uint32_t c[4] = {TextureDraw_PackRounded(colour1, alpha), TextureDraw_PackRounded(colour2, alpha),
                   TextureDraw_PackRounded(colour3, alpha), TextureDraw_PackRounded(colour4, alpha)};
  if (g_drawState->cornerIds()) ApplyCornerIds(c);
  CropStart(e, angle, kGeneralAngleThreshold, xScale, yScale, &left, &top, &width, &height, &x, &y);
  width = std::min(TargetSide(e, CTexturePageEntry::kTargetWidth), width);
  height = std::min(TargetSide(e, CTexturePageEntry::kTargetHeight), height);
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const Corners k =
      Place(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kGeneralAngleThreshold);
  Texture_AddQuad(t->native, k.x[0], k.y[0], k.x[1], k.y[1], k.x[2], k.y[2], k.x[3], k.y[3],
                  (sx + left) * t->texelWidth, (sy + top) * t->texelHeight,
                  (sx + left + width) * t->texelWidth, (sy + top + height) * t->texelHeight, c[0],
                  c[1], c[2], c[3]);
  return true;
}

bool Texture_DrawGeneral(int32_t texture, float left, float top, float width, float height,
                         float x, float y, float xScale, float yScale, float angle,
                         uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                         float alpha) {
  CTexture* t = Texture_GetEntry(texture);
  if (t == nullptr) return false;
  const uint32_t c[4] = {TextureDraw_PackTruncated(colour1, alpha),
                         TextureDraw_PackTruncated(colour2, alpha),
                         TextureDraw_PackTruncated(colour3, alpha),
                         TextureDraw_PackTruncated(colour4, alpha)};
  const Corners k =
      Place(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kGeneralAngleThreshold);
  WriteQuad(t->native, k, left * t->texelWidth, top * t->texelHeight, (left + width) * t->texelWidth,
            (top + height) * t->texelHeight, c);
  return true;
}

bool TexturePageEntry_DrawSimple(const CTexturePageEntry* e, float x, float y) {
  CTexture* t = PageTexture(e);
  if (t == nullptr) return false;
  const uint32_t* c = g_drawState->vertexColours(0xFFFFFFu, g_drawState->alpha());
  const float l = e->Get(CTexturePageEntry::kTargetX), top = e->Get(CTexturePageEntry::kTargetY);
  const Corners k = PlaceAxisAligned(x, y, l, top, l + TargetSide(e, CTexturePageEntry::kTargetWidth),
                                     top + TargetSide(e, CTexturePageEntry::kTargetHeight));
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const float sw = e->Get(CTexturePageEntry::kSourceWidth), sh = e->Get(CTexturePageEntry::kSourceHeight);
  WriteQuad(t->native, k, sx * t->texelWidth, sy * t->texelHeight, (sx + sw) * t->texelWidth,
            (sy + sh) * t->texelHeight, c);
  return true;
}

bool Texture_DrawSimple(int32_t texture, float x, float y) {
  return Texture_Draw(texture, 0.0f, 0.0f, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFu, g_drawState->alpha());
}

bool Texture_DrawPos(const CTexturePageEntry* e, float x1, float y1, float x2, float y2, float x3,
                     float y3, float x4, float y4, uint32_t colour, float alpha) {
  CTexture* t = PageTexture(e);
  if (t == nullptr) return false;
  const uint32_t* c = g_drawState->vertexColours(colour, alpha);
  const Corners k = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const float sw = e->Get(CTexturePageEntry::kSourceWidth), sh = e->Get(CTexturePageEntry::kSourceHeight);
  WriteQuad(t->native, k, sx * t->texelWidth, sy * t->texelHeight, (sx + sw) * t->texelWidth,
            (sy + sh) * t->texelHeight, c);
  return true;
}

void Texture_AddQuad(CNativeTexture* texture, float x1, float y1, float x2, float y2, float x3,
                     float y3, float x4, float y4, float uLeft, float vTop, float uRight,
                     float vBottom, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4) {
  const Corners k = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  const uint32_t c[4] = {colour1, colour2, colour3, colour4};
  WriteQuad(texture, k, uLeft, vTop, uRight, vBottom, c);
}

// ---------------------------------------------------------------------------------------------
// Tiling
// ---------------------------------------------------------------------------------------------

bool TexturePageEntry_DrawTiled(const CTexturePageEntry* e, float xOrigin, float yOrigin, float x,
                                float y, float xScale, float yScale, bool tileX, bool tileY,
                                uint32_t colour, float alpha) {
  if (e == nullptr || xScale < 0.0001f || yScale < 0.0001f) return false;
  CTexture* t = PageTexture(e);
  if (t == nullptr) return false;
  const bool camera2D = TextureDraw_CameraIs2D();
  if ((StateManager_Version2() && !camera2D) || (!tileX && !tileY))
    return TexturePageEntry_Draw(e, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
  const float tw = static_cast<float>(e->Get(CTexturePageEntry::kFrameWidth)) * xScale;
  const float th = static_cast<float>(e->Get(CTexturePageEntry::kFrameHeight)) * yScale;
  // A frame without a size has no step to tile by.
  if (!(tw > 0.0f) || !(th > 0.0f)) return true;
  const GraphicsDisplay& g = Graphics_Display();
  const float left = static_cast<float>(g.boundsLeft), right = static_cast<float>(g.boundsRight);
  const float top = static_cast<float>(g.boundsTop), bottom = static_cast<float>(g.boundsBottom);
  float startX = x, startY = y;
  int64_t columns = 1, rows = 1;
  if (tileX) {
    startX = std::fmod(x - left, tw) + left - tw;
    columns = std::max(0, Trunc((right - left + tw - 1.0f) / tw + 2.0f));
  }
  if (tileY) {
    startY = std::fmod(y - top, th) + top - th;
    rows = std::max(0, Trunc((bottom - top + th - 1.0f) / th + 2.0f));
  }
  const uint32_t* colours = g_drawState->vertexColours(colour, alpha);
  const uint32_t c[4] = {colours[0], colours[1], colours[2], colours[3]};
  const float qx = static_cast<float>(e->Get(CTexturePageEntry::kTargetX)) * xScale;
  const float qy = static_cast<float>(e->Get(CTexturePageEntry::kTargetY)) * yScale;
  const float qw = TargetSide(e, CTexturePageEntry::kTargetWidth) * xScale;
  const float qh = TargetSide(e, CTexturePageEntry::kTargetHeight) * yScale;
  const float sx = e->Get(CTexturePageEntry::kSourceX), sy = e->Get(CTexturePageEntry::kSourceY);
  const float sw = e->Get(CTexturePageEntry::kSourceWidth), sh = e->Get(CTexturePageEntry::kSourceHeight);
  const float uL = sx * t->texelWidth, vT = sy * t->texelHeight;
  const float uR = (sx + sw) * t->texelWidth, vB = (sy + sh) * t->texelHeight;
  const float z = Graphics_GetDrawDepth();
  // Vertices are reserved in runs of whole tiles, at most a batch's worth at a time.
  const double total = static_cast<double>(columns) * static_cast<double>(rows) * 6.0;
  int64_t remaining = total >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(total);
  TexVertex* v = nullptr;
  int64_t left6 = 0;
  float ty = startY;
  for (int64_t r = 0; r < rows; ++r, ty += th) {
    float tx = startX;
    for (int64_t col = 0; col < columns; ++col, tx += tw) {
      if (left6 == 0) {
        int64_t n = std::min<int64_t>(remaining, VertexBuilder_MaxVerts());
        if (n > 6) n -= n % 6;
        v = static_cast<TexVertex*>(VertexBuilder_AllocVerts(kPrTriangleList, t->native,
                                                              kVertexTexColourPos,
                                                              static_cast<int32_t>(n)));
        left6 = n;
      }
      const float x0 = tx + qx, y0 = ty + qy, x1 = x0 + qw, y1 = y0 + qh;
      // The corner colours go round from the bottom left.
      Render_EmitQuad(v,
                      {{uL, vT, c[1], x0, y0, z},
                       {uR, vT, c[2], x1, y0, z},
                       {uR, vB, c[3], x1, y1, z},
                       {uL, vB, c[0], x0, y1, z}},
                      kQuadTrianglesTiled);
      v += 6;
      left6 -= 6;
      remaining -= 6;
    }
  }
  return true;
}

bool Texture_DrawTiled(int32_t texture, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, bool tileX, bool tileY, float viewLeft,
                       float viewTop, float viewWidth, float viewHeight, uint32_t colour,
                       float alpha) {
  CTexture* t = Texture_GetEntry(texture);
  if (t == nullptr) return false;
  const float fw = static_cast<float>(t->width), fh = static_cast<float>(t->height);
  const int32_t w = Trunc(fw * xScale), h = Trunc(fh * yScale);
  if (w <= 0 || h <= 0) return true;
  const uint32_t packed = TextureDraw_PackRounded(colour, alpha);
  // Tile positions are whole pixels, kept in 64 bits so far-off views cannot overflow.
  auto start = [](float at, int32_t step, bool tiled, float viewStart) {
    int64_t s = Trunc(std::nearbyint(at));
    if (!tiled) return s;
    s %= step;
    if (s >= 1) s -= step;
    // A view far from the start is reached in one jump rather than tile by tile.
    if (const int64_t gap = int64_t{Trunc(viewStart)} - s - step; gap > step) s += gap / step * step - step;
    while (s + step < viewStart) s += step;
    return s;
  };
  const int64_t x0 = start(x, w, tileX, viewLeft), y0 = start(y, h, tileY, viewTop);
  const float uR = fw * t->texelWidth, vB = fh * t->texelHeight;
  const float qw = fw * xScale, qh = fh * yScale;
  const float z = Graphics_GetDrawDepth();
  // Each tile is a fan of its own, a draw call apiece: tiles of a pixel or two over a large (or
  // endless) view would stall the frame for seconds. Past this many tiles, row after row, the
  // rest is not drawn.
  constexpr int64_t kMaxTiles = 65536;
  int64_t tiles = 0;
  for (int64_t ty = y0;; ty += h) {
    if (tileY && !(static_cast<float>(ty) < viewTop + viewHeight)) break;
    for (int64_t tx = x0;; tx += w) {
      if (tileX && !(static_cast<float>(tx) < viewLeft + viewWidth)) break;
      if (++tiles > kMaxTiles) return true;
      const float px = static_cast<float>(tx) - xOrigin * xScale;
      const float py = static_cast<float>(ty) - yOrigin * yScale;
      auto* v = static_cast<TexVertex*>(
          VertexBuilder_AllocVerts(kPrTriangleFan, t->native, kVertexTexColourPos, 4));
      v[0] = {0.0f, 0.0f, packed, px, py, z};
      v[1] = {uR, 0.0f, packed, px + qw, py, z};
      v[2] = {uR, vB, packed, px + qw, py + qh, z};
      v[3] = {0.0f, vB, packed, px, py + qh, z};
      if (!tileX) break;
    }
    if (!tileY) break;
  }
  return true;
}
