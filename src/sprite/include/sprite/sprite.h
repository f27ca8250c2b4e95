// Sprites: the CSprite asset (frames, origin, bounding box, collision masks), the sprite
// registry with its names, the reader of the game data's SPRT records and the precise
// collision tests the instance code calls after its own box rejection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/texture_page_entry.h"

class CBitmap32;

// Playback speed units.
constexpr int32_t SPRITE_SPEED_FRAMES_PER_SECOND = 0;
constexpr int32_t SPRITE_SPEED_FRAMES_PER_GAME_FRAME = 1;

// Content kinds.
constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;

// Collision kinds of the record: 1 precise, 2 rotated rectangle, others the axis-aligned box.
constexpr int32_t SPRITE_COLLISION_RECTANGLE = 0;
constexpr int32_t SPRITE_COLLISION_PRECISE = 1;
constexpr int32_t SPRITE_COLLISION_ROTATED = 2;

// Frame count of skeleton sprites (their frames are the animation's).
constexpr int32_t SPRITE_SKELETON_FRAMES = 2147483647;

// Skeleton content. The skeletal animation subsystem replaces this stand-in; until then skeleton
// data never loads and draws nothing.
class CSkeletonSprite {
 public:
  bool IsLoaded() const { return false; }
};

// What a sprite draws a frame from: a texture-page entry when it has frame entries, else a
// texture id (-1 and null: nothing). Never an address held in an integer.
struct SpriteTexture {
  const CTexturePageEntry* entry = nullptr;
  int32_t texture = -1;
  bool operator==(const SpriteTexture&) const = default;
};

// Inclusive pixel rectangle {left, top, right, bottom}.
struct SpriteRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SpriteRect&) const = default;
};

// How an instance holds the sprite for a precise test: frame (the image index truncated), the
// instance's box, its position rounded to the nearest integer, scales and angle in degrees.
struct SpritePose {
  int32_t frame = 0;
  SpriteRect box;
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  float angle = 0.0f;
};

// Invariants: a sprite either uses frame entries of the game data (ownsEntries false, no
// bitmaps) or holds bitmaps with one texture and one owned entry per bitmap once its textures
// are prepared; frameCount equals the bitmap count for sprites that hold bitmaps. Pointers into
// the game data (frame entries, packed masks) are never freed. While masksReady, masks holds
// maskCount masks of width x height bytes (1 solid, 0 empty), row y starting at y x width.
class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Frees the content, masks, bitmaps, textures and owned entries; back to an empty 1 x 1
  // precise sprite without frames.
  void Reset();
  // Reads the record at byte `record` of the image (its chunk given for the bounds); false
  // with `error` set when any offset, size or count does not fit.
  struct LoadSource {
    const uint8_t* data = nullptr;  // the whole game data file
    size_t size = 0;
    uint64_t chunkBegin = 0;  // file offsets of the SPRT body
    uint64_t chunkEnd = 0;
    bool version2 = false;  // game data of major version 2 or more
    // Charges the memory a record demands against the load's budget (records that many slots
    // share could make a small file demand much); false when spent. Null: no budget.
    bool (*charge)(uint64_t units) = nullptr;
  };
  bool LoadFromGameData(uint64_t record, const LoadSource& source, std::string* error);

  // Holds frame images in memory (run-time sprites): frame count and size become the bitmaps'.
  void SetBitmaps(std::vector<std::unique_ptr<CBitmap32>> frames);
  // Textures from the held bitmaps (nothing for sprites using game-data entries).
  void CreateTextures();
  // One owned entry per held bitmap, registered with the texture-handle table.
  void BuildFrameEntries();
  void FreeTextures();

  void ComputeBoundingBox();
  // Only in mode 2; nothing is clamped and no mask is rebuilt.
  void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // 0, 1 or 2; a change recomputes the box.
  void SetBBoxMode(int32_t mode);
  // The frame's rectangle (entry target rectangle, or the opaque rectangle of its bitmap);
  // {0, 0, 0, 0} outside 0..frameCount-1.
  SpriteRect GetFrameRect(int32_t frame) const;
  // The frame's entry or texture; the frame wraps. Nothing for vector and skeleton sprites.
  SpriteTexture GetTexture(int32_t frame) const;
  const char* GetName() const;
  bool HasSequence() const { return false; }

  // ---- collision masks ----
  void UnpackMasks();
  void FreeMasks();
  // Run-time masks from the held bitmaps: alpha above 0 is solid (precise, transparent sprites).
  void BuildAlphaMasks();
  // sprite_collision_mask: kind 0 precise, 1 rectangle, 2 ellipse, 3 diamond; the tolerance is
  // already shifted left by 24.
  void BuildCollisionMask(bool separate, int32_t bboxMode, SpriteRect rect, int32_t kind,
                          uint32_t tolerance);
  // Fills one mask from a frame bitmap by kind (over the sprite's box), then ORs in `unionWith`.
  void FillMask(const std::vector<uint8_t>* unionWith, std::vector<uint8_t>* mask,
                const CBitmap32& frame, int32_t kind, uint32_t tolerance) const;
  // The mask serving a frame, or null when masks are not ready.
  const std::vector<uint8_t>* MaskForFrame(int32_t frame) const;

  // ---- precise tests (true: a solid pixel is hit) ----
  bool CollisionPoint(const SpritePose& pose, int32_t px, int32_t py);
  bool CollisionRectangle(const SpritePose& pose, SpriteRect rect);
  bool CollisionEllipse(const SpritePose& pose, SpriteRect rect);
  bool CollisionLine(const SpritePose& pose, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool CollisionSprite(const SpritePose& pose, CSprite* other, const SpritePose& otherPose);

  // ---- drawing (angles in degrees, colours 24-bit, alpha 0..1) ----
  void Draw(float frame, float x, float y, float xscale, float yscale, float angle,
            uint32_t colour, float alpha);
  // An instance's sprite at its image index, scales, angle, blend and alpha.
  struct InstanceView {
    float imageIndex = 0.0f;
    float x = 0.0f, y = 0.0f;
    float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
  };
  void DrawInstance(const InstanceView& instance);
  // Instances flagged as plain: unscaled, unrotated, in the draw colour and alpha.
  void DrawInstanceSimple(const InstanceView& instance);
  void DrawSimple(int32_t frame, float x, float y);
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x,
                float y, float xscale, float yscale, uint32_t colour, float alpha);
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x,
                   float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                   uint32_t c3, uint32_t c4, float alpha);
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3,
               float x4, float y4, uint32_t colour, float alpha);
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour,
                     float alpha);
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileX,
                 bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                 uint32_t colour, float alpha);

  // ---- record ----
  int32_t maskCount = 0;                      // masks unpacked or built
  std::vector<std::vector<uint8_t>> masks;    // width x height bytes each
  std::vector<std::unique_ptr<CBitmap32>> bitmaps;  // frames held in memory
  std::vector<int32_t> textures;              // texture per bitmap, -1 when none
  std::vector<const CTexturePageEntry*> frameEntries;  // per frame, or empty
  std::vector<std::unique_ptr<CTexturePageEntry>> ownedEntries;  // built for bitmaps
  std::unique_ptr<CSkeletonSprite> skeleton;  // kind 2 content
  const uint8_t* packedMasks = nullptr;       // inside the game data; not owned
  int32_t packedMaskCount = 0;                // masks in the packed data
  int32_t bboxMode = 0;                       // 0 automatic, 1 full image, 2 manual
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;  // inclusive, frame pixels
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t boundingRadius = 0;  // largest origin-to-corner distance, rounded up
  int32_t index = 0;           // own slot in the registry
  float playbackSpeed = 30.0f;
  int32_t speedType = SPRITE_SPEED_FRAMES_PER_SECOND;
  int32_t kind = SPRITE_KIND_BITMAP;
  bool precise = true;      // collision kind 1: the tests use the masks
  bool rotatedRect = false; // collision kind 2: the instance code tests the rotated rectangle
  bool masksReady = false;
  bool transparent = true;  // also gates the automatic box
  bool smooth = false;
  bool preload = true;
  bool ownsEntries = false;

 private:
  bool ExtractFrameBitmaps();
  void FreeOwnedEntries();
  int32_t ComputeRadius() const;
};

// What sprites need of the texture table; its owner installs them (start-up of the runner).
// Until then textures are never made (-1) and entries are not registered.
struct SpriteTextureOps {
  int32_t (*createFromBitmap)(const CBitmap32& bitmap) = nullptr;  // texture id or -1
  void (*preload)(int32_t texture) = nullptr;
  void (*free)(int32_t texture) = nullptr;
  void (*registerEntry)(const CTexturePageEntry* entry) = nullptr;
  void (*forgetEntry)(const CTexturePageEntry* entry) = nullptr;
};
// Null restores the empty set.
void Sprite_SetTextureOps(const SpriteTextureOps* ops);

// What sprite drawing needs of the renderer: the texture drawing family (entry and texture
// forms; angles in radians) and the culling state. The renderer installs them; until then
// nothing is drawn.
struct SpriteCullState {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // cull rectangle, current world space
  bool mode3D = false;       // depth-ordered drawing
  bool cullSuspend = false;  // perspective projection or full-screen copies
  bool version2 = false;     // game data of major version 2 or more
  bool cameraNot2D = false;  // an active camera that does not draw plain 2D
};
struct SpriteDrawOps {
  bool (*entryDraw)(const CTexturePageEntry* entry, float xOrigin, float yOrigin, float x,
                    float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha) = nullptr;
  bool (*textureDraw)(int32_t texture, float xOrigin, float yOrigin, float x, float y,
                      float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) = nullptr;
  bool (*entryDrawSimple)(const CTexturePageEntry* entry, float x, float y) = nullptr;
  bool (*textureDrawSimple)(int32_t texture, float x, float y) = nullptr;
  bool (*entryDrawPart)(const CTexturePageEntry* entry, float left, float top, float width,
                        float height, float x, float y, float xscale, float yscale, float angle,
                        uint32_t colour, float alpha) = nullptr;
  bool (*textureDrawPart)(int32_t texture, float left, float top, float width, float height,
                          float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha) = nullptr;
  bool (*entryDrawGeneral)(const CTexturePageEntry* entry, float left, float top, float width,
                           float height, float x, float y, float xscale, float yscale,
                           float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           float alpha) = nullptr;
  bool (*textureDrawGeneral)(int32_t texture, float left, float top, float width, float height,
                             float x, float y, float xscale, float yscale, float angle,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             float alpha) = nullptr;
  bool (*entryDrawPos)(const CTexturePageEntry* entry, float x1, float y1, float x2, float y2,
                       float x3, float y3, float x4, float y4, uint32_t colour,
                       float alpha) = nullptr;
  bool (*entryDrawTiled)(const CTexturePageEntry* entry, float xOrigin, float yOrigin, float x,
                         float y, float xscale, float yscale, bool tileX, bool tileY,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight,
                         uint32_t colour, float alpha) = nullptr;
  bool (*textureDrawTiled)(int32_t texture, float xOrigin, float yOrigin, float x, float y,
                           float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                           float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                           float alpha) = nullptr;
  void (*cull)(SpriteCullState* out) = nullptr;
};
// Null restores the empty set.
void Sprite_SetDrawOps(const SpriteDrawOps* ops);
// The instance being drawn: draw_self sets it for its draw and clears it afterwards (it does not
// restore an earlier one); skeleton drawing reads its pose state from it. Null when none.
struct CInstance;
void Sprite_SetDrawingInstance(CInstance* instance);
CInstance* Sprite_DrawingInstance();

// ---- registry ----
// The SPRT chunk: {count N, N record offsets (0: empty slot)}. False, with `error` set, when
// the chunk or a record is malformed.
bool Sprite_Load(const CSprite::LoadSource& source, std::string* error);
// The sprite of an index, null outside the table or for an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The slot's name or "<undefined>".
const char* Sprite_GetName(int32_t index);
// -1 when absent.
int32_t Sprite_FindByName(const char* name);
int32_t Sprite_GetCount();
int32_t Sprite_CountAllocated();
// Appends an empty sprite named "__newsprite%d" (its index) and returns the index.
int32_t Sprite_CreateFromSurface();
// Textures and owned entries of every sprite that holds bitmaps (graphics start-up).
void Sprite_PrepareTextures();
// Deletes every sprite and name (the start of the second pass over the game data).
void Sprite_FreeAll();
// Shut-down: every sprite's textures freed, then every sprite and name; the loader's skeleton
// error text emptied.
void Sprite_FreeNames();
// The loader's error text the skeleton banner grows (tests).
const std::string& Sprite_SkeletonErrorText();

// a - floor(a / b) x b for b > 0 (single precision), else a; wraps frame indices.
float Math_FloorMod(float a, float b);
