// Texture atlases: the atlas text of a skeleton (pages and the regions packed on them) read
// into records, with each region's texture coordinates. Page textures are made and released by
// the owner through two hooks the reader calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skel {

enum AtlasFormat : int32_t {
  ATLAS_UNKNOWN_FORMAT = 0,
  ATLAS_ALPHA = 1,
  ATLAS_INTENSITY = 2,
  ATLAS_LUMINANCE_ALPHA = 3,
  ATLAS_RGB565 = 4,
  ATLAS_RGBA4444 = 5,
  ATLAS_RGB888 = 6,
  ATLAS_RGBA8888 = 7,
};

enum AtlasFilter : int32_t {
  ATLAS_UNKNOWN_FILTER = 0,
  ATLAS_NEAREST = 1,
  ATLAS_LINEAR = 2,
  ATLAS_MIPMAP = 3,
  ATLAS_MIPMAP_NEAREST_NEAREST = 4,
  ATLAS_MIPMAP_LINEAR_NEAREST = 5,
  ATLAS_MIPMAP_NEAREST_LINEAR = 6,
  ATLAS_MIPMAP_LINEAR_LINEAR = 7,
};

enum AtlasWrap : int32_t {
  ATLAS_CLAMP_TO_EDGE = 1,  // no repeat
  ATLAS_REPEAT = 2,
};

struct Atlas;

struct AtlasPage {
  Atlas* atlas;            // owning atlas
  char* name;              // the page line
  int32_t format;          // AtlasFormat
  int32_t minFilter;       // AtlasFilter
  int32_t magFilter;
  int32_t uWrap;           // AtlasWrap
  int32_t vWrap;
  void* rendererObject;    // set by the page hook (the owner's texture)
  int32_t width, height;   // page size in pixels
  AtlasPage* next;         // next page in file order
};

struct AtlasRegion {
  char* name;                             // the region line
  int32_t x, y;                           // top-left on the page, pixels
  int32_t width, height;                  // packed size
  float u, v, u2, v2;                     // texture coordinates of the packed rectangle
  int32_t offsetX, offsetY;               // packed image inside the uncropped image
  int32_t originalWidth, originalHeight;  // size before whitespace stripping
  int32_t index;                          // frame index, -1 when none
  int32_t rotate;                         // stored rotated by 90 degrees
  int32_t* splits;                        // 4 nine-patch splits in file order, or null
  int32_t* pads;                          // 4 nine-patch pads in file order, or null
  AtlasPage* page;
  AtlasRegion* next;                      // next region in file order
};

// Owns its pages and regions.
struct Atlas {
  AtlasPage* pages;
  AtlasRegion* regions;
  void* rendererObject;  // given at creation
};

// The owner's page hooks: create runs once per page after its header lines and may set the
// page's rendererObject, width and height; dispose runs once per page when the atlas goes.
// Unset hooks do nothing.
struct AtlasPageHooks {
  void (*createPageTexture)(AtlasPage* page, const char* path) = nullptr;
  void (*disposePageTexture)(AtlasPage* page) = nullptr;
};
// Installs the hooks (null: none) and returns the previous ones.
AtlasPageHooks Atlas_SetPageHooks(const AtlasPageHooks* hooks);

// Reads `length` bytes of atlas text (never read as zero-terminated); directory (zero-terminated,
// may be empty) prefixes page paths. Null on any malformed line, after disposing what was built
// (the dispose hook runs for every page already made).
Atlas* Atlas_Create(const char* text, size_t length, const char* directory,
                    void* rendererObject);
void Atlas_Dispose(Atlas* atlas);
// The first region with exactly this name (letter case counts), or null.
AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name);

// A zeroed page of atlas with a copy of name; a zeroed region.
AtlasPage* AtlasPage_Create(Atlas* atlas, const char* name);
void AtlasPage_Dispose(AtlasPage* page);
AtlasRegion* AtlasRegion_Create();
void AtlasRegion_Dispose(AtlasRegion* region);

}  // namespace skel
