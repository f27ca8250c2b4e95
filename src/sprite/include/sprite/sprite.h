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
#include "sprite/vector.h"

class CBitmap32;
class TBitmap;
struct CSequence;
struct CInstance;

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

// Skeleton content of a kind-2 sprite: the skeleton data and atlas of the skeletal animation
// subsystem, which makes it through Sprite_SkeletonHooks(). Sprites only store and free it.
class CSkeletonSprite {
 public:
  virtual ~CSkeletonSprite() = default;
  // The JSON reader, the skeleton data and the atlas all exist.
  virtual bool IsLoaded() const = 0;
  // Atlas pages (0 without an atlas).
  virtual int32_t GetPageCount() const = 0;
  // Page index's texture id; the first page's for an index outside the pages; -1 without an
  // atlas or pages, or for a page whose image did not load.
  virtual int32_t GetPageTexture(int32_t index) const = 0;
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
// How an image becomes a sprite's frames; valid as it stands (one frame, origin at the top
// left, nothing removed), so each caller sets only what its arguments give.
struct SpriteImportDef {
  int32_t frames = 1;       // frames side by side in the strip (below 1: one)
  bool precise = false;     // precise collision masks
  bool removeBack = false;  // the bottom-left pixel's colour becomes transparent
  bool smooth = false;      // the edges of the removed background are smoothed
  bool preload = false;     // the surface import keeps it; files always preload
  int32_t originX = 0;
  int32_t originY = 0;
  bool keepAlpha = true;  // the image's own alpha is kept
};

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
  bool HasSequence() const { return sequence != nullptr; }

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
    CInstance* instance = nullptr;  // whose skeleton state a skeleton sprite poses, or null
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

  // skeleton_find_slot: empties the list, then appends the names of the instance's slots whose
  // attachment holds the point, top-most first. Nothing for other kinds.
  void FindSkeletonSlots(CInstance* instance, float x, float y, int32_t list);

  // ---- run-time loading and editing (frames held as bitmaps) ----
  // An image file (PNG, GIF or JPEG) from the save area, else the game folder, cut into
  // `frames` frames side by side; false when it cannot be read or decoded.
  bool LoadFromFile(const char* name, const SpriteImportDef& def);
  // Image bytes decoded by the first decoder whose signature they start with (JPEG, GIF, PNG);
  // with `pngWithoutSignature` PNG is tried last whatever the bytes start with.
  bool LoadFromImage(const uint8_t* data, size_t size, const SpriteImportDef& def,
                     bool pngWithoutSignature);
  // width x height RGBA pixels cut into frames; false when no frame could be made.
  bool LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height,
                      const SpriteImportDef& def);
  // One frame from a grabbed surface region (the sprite keeps its name and index); frames is
  // not read.
  void CreateFromSurface(const CBitmap32& bitmap, const SpriteImportDef& def);
  // Appends a frame, resized to the sprite's size.
  void AddFromSurface(const CBitmap32& bitmap, bool removeBack, bool smooth, bool keepAlpha);
  // Appends the other's frames resized to this size; both must hold bitmaps (a runtime error
  // otherwise).
  void Merge(const CSprite& other);
  // Becomes a copy of a bitmap sprite (frames, box, flags, origin); keeps its own index.
  void Copy(const CSprite& other);
  // Frame i's alpha from the other's frame i mod its count; both must own their entries.
  void SetAlphaFromSprite(const CSprite& other);
  // A format-7 copy of a frame's bitmap; null outside the frames, without bitmaps, or for
  // vector and skeleton sprites.
  std::unique_ptr<TBitmap> GetFrameBitmap(int32_t frame) const;
  // Reads the frames of texture-page entries back into bitmaps; false when any frame fails.
  bool ExtractFrameBitmaps();

  // ---- vector content (kind 1) ----
  // Reads a vector block into the sprite (`fromGameData`: an SPRT record, whose own box and
  // origin a sprite that is not precise keeps). False, with `error` set and the sprite's vector
  // content left empty, for a missing or malformed block.
  bool LoadVectorData(const uint8_t* data, size_t size, int32_t originX, int32_t originY,
                      bool fromGameData, std::string* error);
  // A ".kzs" file (the vector block alone) from the save area, else the game folder; false
  // (with a console line for a malformed file) when it cannot be read or is refused.
  bool LoadVectorFile(const char* path, int32_t originX, int32_t originY);
  // Frees the shapes, bitmaps, gradients with their textures, and the timeline.
  void FreeVectorData();
  // Textures for bitmap items and gradient fills that have none yet (made at load when the
  // texture table is installed, else at graphics start-up).
  void CreateVectorTextures();
  // Run-length masks (bit 7 the value, bits 0-6 plus 1 the run length); only for precise
  // sprites; runs past width x height are ignored.
  void LoadRLEMasks(const std::vector<std::vector<uint8_t>>& runs);
  // Draws timeline frame `frame` (wrapped) with the sprite's transform; angle in degrees.
  void DrawVector(float frame, float xOrigin, float yOrigin, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha);
  void DrawVectorTiled(float frame, float x, float y, float xscale, float yscale, bool tileX,
                       bool tileY, float areaLeft, float areaTop, float areaWidth,
                       float areaHeight, uint32_t colour, float alpha);

  // ---- record ----
  std::unique_ptr<VectorData> vector;         // kind 1 content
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
  // The sequence embedded in the record (version-2 data), owned through the sequence hooks;
  // never shared by copies.
  CSequence* sequence = nullptr;
  int32_t kind = SPRITE_KIND_BITMAP;
  bool precise = true;      // collision kind 1: the tests use the masks
  bool rotatedRect = false; // collision kind 2: the instance code tests the rotated rectangle
  bool masksReady = false;
  bool transparent = true;  // also gates the automatic box
  bool smooth = false;
  bool preload = true;
  bool ownsEntries = false;

 private:
  void FreeOwnedEntries();
  int32_t ComputeRadius() const;
};

// What sprites need of the texture table; its owner installs them (start-up of the runner).
// Until then textures are never made (-1) and entries are not registered.
struct SpriteTextureOps {
  int32_t (*createFromBitmap)(const CBitmap32& bitmap) = nullptr;  // texture id or -1
  // width x height RGBA pixels; texture id or -1.
  int32_t (*createFromPixels)(int32_t width, int32_t height, const uint32_t* pixels) = nullptr;
  void (*preload)(int32_t texture) = nullptr;
  void (*free)(int32_t texture) = nullptr;
  // width x height RGBA pixels of a texture's rectangle; empty when it cannot be read.
  std::vector<uint8_t> (*readPixels)(int32_t texture, int32_t x, int32_t y, int32_t width,
                                     int32_t height) = nullptr;
  void (*registerEntry)(const CTexturePageEntry* entry) = nullptr;
  void (*forgetEntry)(const CTexturePageEntry* entry) = nullptr;
};
// Null restores the empty set.
void Sprite_SetTextureOps(const SpriteTextureOps* ops);
// The installed texture operations (empty members when none).
const SpriteTextureOps& Sprite_TextureOps();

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
  // Whether an active camera draws other than plain 2D, asked only for a version-2 sprite whose
  // circle misses the rectangle; when set, `cull` need not fill cameraNot2D.
  bool (*cameraNot2D)() = nullptr;
};
// Null restores the empty set.
void Sprite_SetDrawOps(const SpriteDrawOps* ops);
// The instance being drawn: draw_self sets it for its draw and clears it afterwards (it does not
// restore an earlier one); skeleton drawing reads its pose state from it. Null when none.
struct CInstance;
void Sprite_SetDrawingInstance(CInstance* instance);
CInstance* Sprite_DrawingInstance();

// A sprite's own sequence belongs to the sequence module, which installs these; without them
// the record's sequence is only bounds-checked.
struct SpriteSequenceHooks {
  // Reads the sequence record at `record` (inside the source's chunk) and gives its origin;
  // null with `error` set when the record is refused.
  CSequence* (*read)(const CSprite::LoadSource& source, uint64_t record, float* xorigin,
                     float* yorigin, std::string* error) = nullptr;
  // Gives a sequence up (the sprite no longer refers to it).
  void (*release)(CSequence* sequence) = nullptr;
};
SpriteSequenceHooks& Sprite_SequenceHooks();

// A skeleton block of a sprite record, checked against its chunk: the two texts (still
// scrambled) and the page images that come with it.
struct SpriteSkeletonBlock {
  uint32_t version = 0;  // below 2: one page image; 2: a list of pages
  const uint8_t* json = nullptr;
  uint32_t jsonLength = 0;
  const uint8_t* atlas = nullptr;
  uint32_t atlasLength = 0;
  struct Page {
    const uint8_t* data = nullptr;  // encoded image
    uint32_t length = 0;
    uint32_t width = 0, height = 0;
  };
  std::vector<Page> pages;
};
// Skeleton content belongs to the skeletal animation subsystem, which installs these; without
// them skeleton records and ".json" files build nothing (the record reports the banner).
struct SpriteSkeletonHooks {
  std::unique_ptr<CSkeletonSprite> (*fromBlock)(const SpriteSkeletonBlock& block) = nullptr;
  // A skeleton from "name.json" and "name.atlas" beside it (save area first, then the game
  // folder); null when the hooks are not installed.
  std::unique_ptr<CSkeletonSprite> (*fromFile)(const char* path) = nullptr;
  // Draws a skeleton sprite at a frame: with an instance, that instance's own state (the
  // instance is the current skeleton instance for the call); without, a pose made for the call.
  void (*draw)(CSprite& sprite, CInstance* instance, float frame, float x, float y, float xscale,
               float yscale, float angle, uint32_t colour, float alpha) = nullptr;
  // The slots of the instance's skeleton whose attachments hold the point, into a ds_list.
  void (*findSlots)(CSprite& sprite, CInstance* instance, float x, float y, int32_t list) = nullptr;
};
SpriteSkeletonHooks& Sprite_SkeletonHooks();
// Every sprite gives its sequence up (the sequence module's shut-down, before its objects go).
void Sprite_ReleaseSequences();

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
// The skeleton loader's errors: the text the banner grows and the number of banners shown since
// the sprites were last freed (start-up reports them).
const std::string& Sprite_SkeletonErrorText();
int32_t Sprite_SkeletonErrorCount();

// ---- run-time management ----
// sprite_add: a new slot "__newsprite%d" loaded from a file (".kzs": a vector sprite), or
// downloaded when the name starts with "http://" or "https://" (the image arrives with an Image
// Loaded event). -1, with the slot given back, when the file is missing or does not load.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                   bool preload, int32_t originX, int32_t originY);
// True when a file was loaded into the slot; false outside the table, for a missing file and
// for any download.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise,
                    bool removeBack, bool smooth, bool preload, int32_t originX, int32_t originY);
// A new slot holding a copy of the sprite with bitmaps of its own; -1 when it does not exist.
int32_t Sprite_Duplicate(int32_t index);
// Copies source into target (an empty target slot gets a sprite first); false unless both lie
// inside the table and the source exists.
bool Sprite_Assign(int32_t target, int32_t source);
// Frees the sprite, empties its slot and forgets its name; false for a bad or empty index.
bool Sprite_Delete(int32_t index);

// The download seam: starts a GET whose completion runs on the main thread in the
// asynchronous delivery pass (the networking layer's Http_Get). Null: downloads never start.
struct HTTP_REQ_CONTEXT;
using SpriteHttpGet = void (*)(const char* url,
                               int32_t (*completion)(HTTP_REQ_CONTEXT*, void*, int32_t*),
                               void (*cleanup)(HTTP_REQ_CONTEXT*), void* payload);
void Sprite_SetHttpGet(SpriteHttpGet get);
// Marks every instance using the sprite (as sprite or mask) for a new bounding box; the room
// code installs it.
void Sprite_SetInvalidateBBoxesHook(void (*hook)(int32_t sprite));
void Sprite_InvalidateInstanceBBoxes(int32_t sprite);

// a - floor(a / b) x b for b > 0 (single precision), else a; wraps frame indices.
float Math_FloorMod(float a, float b);
