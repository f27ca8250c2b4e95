// Vector sprites: pre-triangulated artwork (a library of shapes and bitmaps and a timeline whose
// frames place them with matrices, colour transforms and clip masks), its checked reader, the
// textures made for its bitmaps and gradients, and the drawing entry points the renderer serves.
//
// The data is outside input (SPRT records of kind 1, ".kzs" files): the reader checks every
// count and length against the bytes left, every index against the array it names, and refuses
// the whole block with a reason rather than keep part of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSprite;

// Coordinates in the data are twentieths of a pixel.
inline constexpr float kVectorUnit = 0.05f;

// A 2D affine map: (x, y) -> (m0 x + m1 y + m2, m3 x + m4 y + m5).
using VectorMatrix = std::array<float, 6>;

enum VectorFillType : int32_t {
  VECTOR_FILL_EMPTY = 0,
  VECTOR_FILL_SOLID = 1,
  VECTOR_FILL_GRADIENT = 2,
  VECTOR_FILL_BITMAP = 3,
  VECTOR_FILL_COUNT
};
enum VectorItemKind : int32_t {
  VECTOR_ITEM_EMPTY = 0,
  VECTOR_ITEM_SHAPE = 1,
  VECTOR_ITEM_BITMAP = 2,
  VECTOR_ITEM_COUNT
};

struct VectorGradientRecord {
  uint8_t ratio = 0;    // 0..255
  uint32_t colour = 0;  // channel bytes 0, 1, 2, alpha in memory order
};

// Invariant: records are as read (ratios need not rise); texture is this style's own gradient
// texture, or -1 (not a gradient, a kind without one, or no texture table installed).
struct VectorFillStyle {
  int32_t type = VECTOR_FILL_EMPTY;
  uint32_t colour = 0;            // solid
  int32_t gradientKind = 0;       // 0 linear, 1 radial
  int32_t entryIndex = -1;        // gradient on a texture page: the sprite's frame entry, or -1
  VectorMatrix matrix{1, 0, 0, 0, 1, 0};
  std::vector<VectorGradientRecord> records;
  int32_t bitmapMode = 0;         // 0 and 2 repeat, others clamp
  int32_t bitmapId = -1;          // bitmap item (index into the items)
  int32_t texture = -1;           // owned gradient texture
};

// Invariant: every index below the vertex count of the array it names (checked by the reader);
// normals hold one (x, y) per fringe vertex and fringe indices are below both the vertex and the
// normal count.
struct VectorMesh {
  int32_t fillStyle = -1;  // -1 none
  int32_t lineStyle = -1;
  std::vector<float> fillVertices;        // x, y pairs
  std::vector<uint16_t> fillTriangles;    // 3 per triangle
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillFringe;       // 2 per segment
  std::vector<float> fillFringeNormals;   // x, y pairs
  std::vector<uint16_t> lineFringe;
  std::vector<float> lineFringeNormals;
  int32_t edgeCount = 0;                  // read and checked; never drawn
};

struct VectorSubshape {
  std::vector<VectorFillStyle> fillStyles;
  std::vector<uint32_t> lineStyles;  // one colour each
  std::vector<VectorMesh> meshes;
};

// Invariant: texture is this item's own bitmap texture or -1; entryIndex names one of the
// sprite's frame entries or is -1.
struct VectorItem {
  int32_t kind = VECTOR_ITEM_EMPTY;
  int32_t id = 0;
  std::array<float, 4> bounds{};  // shapes
  std::vector<VectorSubshape> subshapes;
  int32_t imageFormat = 0;        // bitmaps
  int32_t width = 0, height = 0;
  int32_t entryIndex = -1;
  int32_t texture = -1;           // owned
  std::vector<uint32_t> pixels;   // decoded image kept until its texture is made
};

// One placement in a frame. mul and add are kept with their first and third terms exchanged;
// fringeAdd is add with its first term 0 (the edge fringe).
struct VectorObject {
  int32_t present = 0;
  int32_t item = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;  // above 0: a clip mask over the objects up to that depth
  std::array<int32_t, 4> mul{};
  std::array<int32_t, 4> add{};
  std::array<int32_t, 4> fringeAdd{};
  std::array<float, 4> bounds{};  // pixels
  VectorMatrix matrix{1, 0, 0, 0, 1, 0};
};

struct VectorFrame {
  std::array<float, 4> bounds{};  // pixels
  std::vector<VectorObject> objects;
};

struct VectorTimeline {
  int32_t frameCount = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length strings
  std::vector<VectorFrame> frames;
};

// Invariant: every present object names an item inside `items`.
struct VectorData {
  uint32_t version = 4;
  std::vector<VectorItem> items;
  VectorTimeline timeline;
};

// Reads a vector block of `size` bytes. `entryCount` is the number of frame entries the
// enclosing record listed (entry references must name one). Null with `error` set when the
// block is malformed; textures are not made here.
std::unique_ptr<VectorData> Vector_Read(const uint8_t* data, size_t size, int32_t entryCount,
                                        std::string* error);

// Gradient colour at t (clamped to 0..255): before the first ratio the first colour, after the
// last the last, otherwise each byte of the two neighbouring records mixed with e = ((t - r0) x
// 256) / (r1 - r0), the two terms shifted down separately. 0 for a gradient without records.
uint32_t Vector_GradientColour(const VectorFillStyle& fill, int32_t t);
// Texels of a gradient texture: linear 256 x 1, radial 64 x 64; empty for other kinds.
std::vector<uint32_t> Vector_GradientTexels(const VectorFillStyle& fill, int32_t* width,
                                            int32_t* height);
// RGBA pixels of a bitmap item before version 8 (blocks u, v, w and the shared JPEG tables);
// empty when the image cannot be decoded or does not match its size.
std::vector<uint32_t> Vector_DecodeBitmap(int32_t format, int32_t width, int32_t height,
                                          const uint8_t* u, size_t uSize, const uint8_t* v,
                                          size_t vSize, const uint8_t* w, size_t wSize,
                                          const uint8_t* tables, size_t tablesSize);

// What vector drawing needs of the renderer; the renderer installs it. Until then nothing is
// drawn. Textures are texture ids (-1: the white default texture).
struct VectorDrawOps {
  // Room for `count` vertices of `format` (16 plain, 24 textured) in a triangle-list batch.
  void* (*allocVerts)(int32_t texture, int32_t format, int32_t count) = nullptr;
  int32_t maxVerts = 16384;
  uint32_t (*getRenderState)(int32_t id) = nullptr;
  void (*setRenderState)(int32_t id, uint32_t value) = nullptr;
  uint32_t (*getSamplerState)(int32_t stage, int32_t state) = nullptr;
  void (*setSamplerState)(int32_t stage, int32_t state, uint32_t value) = nullptr;
  float (*drawDepth)() = nullptr;
  // world x view x projection, and the render target's size in pixels (antialias fringe).
  void (*screenTransform)(float wvp[16], float* targetWidth, float* targetHeight) = nullptr;
  bool (*userShaderActive)() = nullptr;
  // Allocated size of a texture; false when it is not loaded.
  bool (*textureSize)(int32_t texture, int32_t* width, int32_t* height) = nullptr;
};
// Null restores the empty set.
void Sprite_SetVectorDrawOps(const VectorDrawOps* ops);
const VectorDrawOps& Sprite_VectorDrawOps();

// 4 x 4 identity with the translation in the fourth row (row vectors).
void Matrix_BuildTranslation(float out[16], float x, float y, float z);
