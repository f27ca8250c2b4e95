// Surfaces: off-screen render targets scripts create, draw into, draw from and read back. The
// surface table, the four render-target slots, the surface target stack that saves and
// restores viewport, view and projection, the surface drawing back ends, surface copies, and
// pixel read-back and write through staging textures. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CBitmap32;
struct CNativeTexture;

// One surface. Owned by the surface table.
struct CSurface {
  int32_t id = -1;
  int32_t texture = -1;  // texture id; -1 after the texture was released
  int32_t width = 0;
  int32_t height = 0;
};

// The id of the application surface when there is none.
inline constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
// The application surface's id (the frame drawing keeps it): it is freed only when forced,
// and its size lives in the display state.
void Surface_SetApplicationSurface(int32_t id);
int32_t Surface_GetApplicationSurface();

// What the target stack asks of cameras and the frame drawing with version-2 game data (their
// owners install it; until then the view area is set with Graphics_SetViewArea). Every member
// is set.
struct SurfaceViewOps {
  // The active camera's view area (x, y, width, height, angle), view and projection; false
  // when no camera is active.
  bool (*activeView)(float area[5], float view[16], float projection[16]);
  // Points the default camera at the rectangle and makes it active.
  void (*setDefaultView)(float x, float y, float width, float height, float angle);
  // Puts the area on the active camera, sets its matrices and applies it.
  void (*restoreView)(const float area[5], const float view[16], const float projection[16]);
  bool (*guiDrawing)();  // the GUI stages are drawing
  void (*beginGUI)();    // the GUI set-up, redone when the stack empties while they draw
};
// Null restores the stand-in.
void Surface_SetViewOps(const SurfaceViewOps* ops);

// The table. Sizes of 0 or less, or above the largest texture side, are refused (-1) without
// an allocation; a new surface takes the next id of a counter that never goes back.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id = -1);
void Surface_Free(int32_t id, bool force = false);
void Surface_FreeAll();
// Forgets every record, target and stack entry without freeing textures: the texture table
// freed them all (it calls this once installed with Surface_InstallTextureHook).
void Surface_ForgetAll();
void Surface_InstallTextureHook();
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
bool Surface_Exists(int32_t id);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
CSurface* Surface_Find(int32_t id);
int32_t Surface_Count();
// Every surface's id in the table's order (by bucket, oldest first within one).
std::vector<int32_t> Surface_Ids();
// In a render-target slot, or saved in any stack entry.
bool Surface_IsInUse(int32_t id);
// The surface depth setting: surfaces created while it is on get a depth buffer (on at first).
void Surface_SetDepthEnabled(bool on);
bool Surface_DepthEnabled();

// The target stack.
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot);
int32_t Surface_StackDepth();

// Drawing back ends (angles in degrees).
void Surface_Draw(int32_t id, float x, float y, float xScale, float yScale, float angle,
                  uint32_t colour, float alpha);
void Surface_DrawSimple(int32_t id, float x, float y);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height,
                           uint32_t colour, float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x,
                      float y, float xScale, float yScale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x,
                         float y, float xScale, float yScale, float angle, uint32_t colour1,
                         uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX,
                       bool tileY, float viewLeft, float viewTop, float viewWidth,
                       float viewHeight, uint32_t colour, float alpha);

// Copies a source rectangle into the destination at (x, y); the caller has pushed the
// destination as the target.
void Surface_CopyPart(CNativeTexture* destination, float x, float y, CNativeTexture* source,
                      float sourceX, float sourceY, float width, float height);

// Read-back: width x height pixels in R, G, B, A byte order, rows top to bottom; the part
// outside the texture is zero. Empty when nothing of the rectangle lies inside the texture,
// without a device, or for a size no texture can have.
std::vector<uint8_t> Graphics_ReadPixels(CNativeTexture* texture, int32_t x, int32_t y,
                                         int32_t width, int32_t height);
std::vector<uint8_t> Graphics_ReadPixelsForward(CNativeTexture* texture, int32_t x, int32_t y,
                                                int32_t width, int32_t height);
std::vector<uint8_t> Screen_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height);
// A copy of a surface's rectangle; the part outside the surface is zero (and said on the
// console). Null without a device, surface or texture.
std::unique_ptr<CBitmap32> Surface_GrabRegion(int32_t id, int32_t x, int32_t y, int32_t width,
                                              int32_t height);
// Writes width x height pixels (same order) clipped to the texture; nothing when `size` holds
// fewer than width x height x 4 bytes.
void Graphics_WritePixels(const uint8_t* pixels, size_t size, CNativeTexture* texture, int32_t x,
                          int32_t y, int32_t width, int32_t height);

// Installs the buffer built-ins' surface hooks (surface existence, pixels in and out).
void Surface_InstallBufferHooks();

// Installs what the sprite rows take from here: surface rectangles for the sprites made from
// surfaces, and the batch submitted before sprite textures are flushed.
void Surface_InstallSpriteHooks();

// Back to the process-start state (tests).
void Surface_ResetForTests();
