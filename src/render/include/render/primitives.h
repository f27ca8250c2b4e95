// The untextured shapes (points, lines, wide lines, arrows, rectangles, rounded rectangles,
// triangles, circles, ellipses, buttons, health bars), the screen clear, and the user primitive
// that scripts build vertex by vertex. Each shape reserves its vertices in the primitive batch
// in one call and writes them in place, in the draw colour and alpha, at the current drawing
// depth. Coordinates are room (or surface) units; colours are 24-bit with red in the low byte.
// Main thread only.
#pragma once

#include <cstdint>

struct CTexturePageEntry;

// One vertex of the built-in format 16.
struct ColourVertex {
  float x, y, z;
  uint32_t colour;  // alpha in the top byte, red in the low byte
};
static_assert(sizeof(ColourVertex) == 16);

// The offset every shape adds to the coordinates its algorithm names; user primitives never
// get it.
inline constexpr float kPrimitiveOffset = 1.0f;

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// A quad `width` wide along the line; nothing for ends that coincide.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2);
// A line with a head of side min(length, size) at its second end; nothing for ends that coincide.
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
// Only the second corner is offset, before the corners are sorted; a whole-number right or
// bottom edge gains 0.01. Filled: a five-vertex fan; outlined: a closed strip and the corners as
// points. A rectangle of alpha 0 is left out where the drawing state would keep every pixel
// as it is (the built-in shader with a normal or additive blend, no stencil or depth write).
// Compiled game code calls Draw_Rectangle directly.
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1,
                          uint32_t colour2, uint32_t colour3, uint32_t colour4, bool outline);
// The radii are the corner ellipse's full width and height, cut to the rectangle's.
void Draw_RoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY,
                    bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY,
                          uint32_t colour1, uint32_t colour2, bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3,
                         uint32_t colour1, uint32_t colour2, uint32_t colour3, bool outline);
// precision + 1 vertices outlined (a strip), 3 x precision filled (a list).
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge,
                       bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                        bool outline);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100 (clamped); direction 0 from the left, 1 from the right, 2 from the top, 3 from
// the bottom. The background's border exists only with the background.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                    uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                    bool showBack, bool showBorder);

// Flushes the batch and clears colour (to the 0xAABBGGRR word), depth to 1 and stencil to 0.
void Draw_Clear(uint32_t word);
void Draw_ClearAlpha(uint32_t colour, float alpha);

// The user primitive. Begin with a primitive kind 1-6 and what to texture it with: a texture id
// (-1 for none) or, when `entry` is set, a texture-page entry, whose page is then the texture.
// False (nothing begun) for a texture id that is neither -1 nor a loaded texture.
bool Draw_PrimitiveBegin(int32_t kind, int32_t texture, const CTexturePageEntry* entry);
// At most kUserPrimitiveMax vertices are recorded; later ones are dropped without a word.
inline constexpr int32_t kUserPrimitiveMax = 1001;
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Submits every recorded vertex when they make at least one whole primitive. The recording is
// kept: a second end without a begin submits it again.
void Draw_PrimitiveEnd();
// The recorded vertex count (tests).
int32_t Draw_PrimitiveCount();
// Forgets the user primitive (tests, restarts).
void Draw_PrimitiveReset();
