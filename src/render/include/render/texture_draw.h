// The texture drawing primitives every sprite, background, glyph, particle and surface is drawn
// with: each turns one textured rectangle (or a grid of them) into format-24 vertices in the
// primitive batch. One family draws a whole texture by texture id, the other a texture-page
// entry with its trim and its place on the page. Angles are radians; alpha is 0..1; colours
// are 24-bit with red in the low byte. Every member returns false when the texture id, the
// entry or its page is not a texture in use, and true when it drew or had nothing left to draw
// after cropping. Main thread only.
#pragma once

#include <cstdint>

struct CNativeTexture;
struct CTexturePageEntry;

// One vertex of the built-in format 24.
struct TexVertex {
  float u, v;
  uint32_t colour;  // alpha in the top byte, red in the low byte
  float x, y, z;
};
static_assert(sizeof(TexVertex) == 24);

// The order a quad's two triangles take its corners in, as indices into TL, TR, BR, BL. The
// order is part of what a frame looks like (it decides which triangle a diagonal's pixels fall
// to), so each drawer keeps its own.
struct QuadTriangles {
  uint8_t corner[6];
};
inline constexpr QuadTriangles kQuadTrianglesFan = {{0, 1, 2, 2, 3, 0}};    // (TL,TR,BR) (BR,BL,TL)
inline constexpr QuadTriangles kQuadTrianglesTile = {{0, 1, 3, 3, 1, 2}};   // (TL,TR,BL) (BL,TR,BR)
inline constexpr QuadTriangles kQuadTrianglesTiled = {{3, 0, 1, 1, 2, 3}};  // (BL,TL,TR) (TR,BR,BL)

// Writes one quad's six vertices at `out` from its corners TL, TR, BR, BL, in the given order.
inline void Render_EmitQuad(TexVertex* out, const TexVertex (&corners)[4],
                            const QuadTriangles& order = kQuadTrianglesFan) {
  for (int i = 0; i < 6; ++i)
    out[i] = corners[order.corner[i]];
}

// What the primitives take of the draw state (its owner installs it). Every member is set.
struct TextureDrawStateOps {
  // Four corner colours (TL, TR, BR, BL) for a colour and alpha, corner ids included when on;
  // valid until the next call.
  const uint32_t* (*vertexColours)(uint32_t colour, float alpha);
  float (*alpha)();     // the current draw alpha
  bool (*cornerIds)();  // shader_enable_corner_id
};
// Null restores the draw state (draw/draw_state.h).
void TextureDraw_SetDrawStateOps(const TextureDrawStateOps* ops);
// Whether the active camera draws in 2D (the camera module installs it; null: always 2D).
// Tiling is given up for a camera that does not, with version-2 game data.
void TextureDraw_SetCameraIs2DSource(bool (*is2D)());
// The installed answer (true without a source).
bool TextureDraw_CameraIs2D();

// Colour words: truncate(alpha x 255) limited to 0..255 afterwards, and alpha x 255 limited to
// 0..255 first and then rounded.
uint32_t TextureDraw_PackTruncated(uint32_t colour, float alpha);
uint32_t TextureDraw_PackRounded(uint32_t colour, float alpha);

// The model member: the frame with its trim at (x, y), origin subtracted, scaled, rotated.
bool TexturePageEntry_Draw(const CTexturePageEntry* entry, float xOrigin, float yOrigin, float x,
                           float y, float xScale, float yScale, float angle, uint32_t colour,
                           float alpha);
// The whole texture (a side of 0 is drawn 8 x 8), one packed colour.
bool Texture_Draw(int32_t texture, float xOrigin, float yOrigin, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colour, float alpha);
// A part of the frame (frame coordinates), cropped to the trimmed image.
bool TexturePageEntry_DrawPart(const CTexturePageEntry* entry, float left, float top, float width,
                               float height, float x, float y, float xScale, float yScale,
                               float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int32_t texture, float left, float top, float width, float height, float x,
                      float y, float xScale, float yScale, float angle, uint32_t colour,
                      float alpha);
// A part with four corner colours (TL, TR, BR, BL).
bool TexturePageEntry_DrawGeneral(const CTexturePageEntry* entry, float left, float top,
                                  float width, float height, float x, float y, float xScale,
                                  float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                  uint32_t colour3, uint32_t colour4, float alpha);
bool Texture_DrawGeneral(int32_t texture, float left, float top, float width, float height,
                         float x, float y, float xScale, float yScale, float angle,
                         uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                         float alpha);
// Unscaled and unrotated, white with the current draw alpha.
bool TexturePageEntry_DrawSimple(const CTexturePageEntry* entry, float x, float y);
bool Texture_DrawSimple(int32_t texture, float x, float y);
// The source rectangle stretched onto four corners TL, TR, BR, BL.
bool Texture_DrawPos(const CTexturePageEntry* entry, float x1, float y1, float x2, float y2,
                     float x3, float y3, float x4, float y4, uint32_t colour, float alpha);
inline bool TexturePageEntry_DrawPos(const CTexturePageEntry* entry, float x1, float y1, float x2,
                                     float y2, float x3, float y3, float x4, float y4,
                                     uint32_t colour, float alpha) {
  return Texture_DrawPos(entry, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
}
// The frame repeated over the view bounds in the tiled directions.
bool TexturePageEntry_DrawTiled(const CTexturePageEntry* entry, float xOrigin, float yOrigin,
                                float x, float y, float xScale, float yScale, bool tileX,
                                bool tileY, uint32_t colour, float alpha);
// The whole texture repeated over the given view rectangle, one fan per tile.
bool Texture_DrawTiled(int32_t texture, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, bool tileX, bool tileY, float viewLeft,
                       float viewTop, float viewWidth, float viewHeight, uint32_t colour,
                       float alpha);
// One quad exactly as given: corners TL, TR, BR, BL, their uvs and colours.
void Texture_AddQuad(CNativeTexture* texture, float x1, float y1, float x2, float y2, float x3,
                     float y3, float x4, float y4, float uLeft, float vTop, float uRight,
                     float vBottom, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4);
