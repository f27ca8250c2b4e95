// The frame drawing: one frame of the current room drawn through its views into the
// application surface, the surface copied onto the window, then the GUI layer and the cursor;
// the layer walk that draws one view (backgrounds, instances, tiles, tile maps, sprites,
// particle systems, sequences); the draw-event passes; and the single tile and tile map drawers
// behind draw_tile and draw_tilemap. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct CLayer;
struct CLayerTilemapElement;
struct CLayerSequenceElement;
struct CInstance;
class CCamera;

// A rectangle {left, top, right, bottom} in room (or GUI) units.
struct ViewBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the frame drawing calls of shaders and particle systems: FrameRender_Install sets the
// shader pair, the particle library (above this one) the particle members, and the runner
// checks at start-up that all are set. Tests set their own; a null member does nothing (or
// answers "none").
struct FrameRenderHooks {
  // Shaders: set exactly as shader_set does, and shader_reset.
  void (*shaderSet)(int32_t shader) = nullptr;
  void (*shaderReset)() = nullptr;
  // Particle systems: whether one draws automatically, its drawing, and for rooms without
  // layers the deepest automatically drawn system depth below `below` (a value at or below
  // -1e9 when none) and the drawing of every system at a depth.
  bool (*particleAutoDraw)(int32_t system) = nullptr;
  void (*particleDraw)(int32_t system) = nullptr;
  float (*particleNextDepth)(float below) = nullptr;
  void (*particleDrawAtDepth)(float depth) = nullptr;
};
FrameRenderHooks& FrameRender_Hooks();

// Process-wide frame state the surface stack, views and built-ins read.
struct FrameRenderState {
  float portScaleX = 1.0f, portScaleY = 1.0f;
  bool viewTargetPending = false;
  bool drawingGUI = false;
  uint64_t surfacePopTime = 0;  // microseconds spent popping the application surface
  int32_t createdWidth = 0, createdHeight = 0;  // size the application surface was made at
  bool inUseLastFrame = true;
  float guiInverse[16] = {};
  int32_t currentLayer = -1;      // the layer whose script runs
  bool layerScriptsSeen = false;  // a layer script has run (the draw-event shortcut is off)
};
FrameRenderState& FrameRender_State();

// --- The frame ------------------------------------------------------------------------------
void FrameRender_DrawFrame();
void FrameRender_PrepareViews();
void Screen_FitToViews();
void FrameRender_CreateDefaultCamera();
// Points a camera at a room rectangle (angle in degrees) and applies it; nothing for null.
void Camera_SetView(float x, float y, float width, float height, float angle, CCamera* camera);
void FrameRender_BeginGUI();
void FrameRender_SetGUIMatrices();
void FrameRender_BuildViewMatrices(float view[16], float inverse[16], float* scaleX, float* scaleY,
                                   float* offsetX, float* offsetY);
void FrameRender_DrawAppSurface(int32_t surface, float a, float b, float width, float height,
                                bool keepAspect, bool engine);

// --- One view and the draw-event passes ------------------------------------------------------
void FrameRender_DrawLayers(const ViewBounds& bounds);
void FrameRender_DrawLayerElements(const ViewBounds& bounds);
void FrameRender_PerformDrawEvent(const ViewBounds& bounds, int32_t type, int32_t subtype);
// Returns whether the clear happened.
bool FrameRender_PerformPreDrawEvent(const ViewBounds& bounds, int32_t type, int32_t subtype,
                                     bool clearFirst);
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype);
// The instance drawing rule of instance elements and sequence instance tracks.
void FrameRender_DrawInstance(CInstance* instance, bool layerElement);

// A sequence element: its playing instance's evaluated tracks.
void FrameRender_DrawSequenceElement(const ViewBounds& bounds, const CLayer* layer,
                                     const CLayerSequenceElement* element);

// --- Tiles ----------------------------------------------------------------------------------
// With a layer the element's position plus the layer offset and the current draw depth; without
// one the given x, y and depth.
void FrameRender_DrawTilemap(const ViewBounds& bounds, const CLayer* layer,
                             const CLayerTilemapElement* element, float x, float y, float depth);
void FrameRender_DrawTile(const ViewBounds& bounds, int32_t tileset, uint32_t word, int32_t frame,
                          float x, float y, float depth);
// The view bounds now in force.
ViewBounds FrameRender_CurrentBounds();

// Installs the frame drawing into the frame loop, the surface stack and the tile built-ins.
void FrameRender_Install();
// Back to the process-start state (tests, and the end of a pass): frees the layer-script
// instance.
void FrameRender_Reset();
