// What input takes from subsystems above it, installed by their owners at start-up. Every hook
// may stay null: input then does the least that keeps a game running (nothing is drawn, no event
// runs, the identity GUI transform, the ten-entry high-score table in memory).
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;

// One vertex of the overlay batch: {u, v, colour, x, y, z}.
struct OverlayVertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

struct InputHooks {
  // --- Host ---
  void (*pumpMessages)() = nullptr;    // the window message pump of the main thread
  void (*gamepadStep)() = nullptr;     // the gamepad part of the step update
  void (*gamepadRelease)() = nullptr;  // input shut-down releases the gamepads
  bool (*windowVisible)() = nullptr;   // the mouse pass runs only while the window is visible
  // The debugger's output queue ("Show error" of show_error), for version-2 data only.
  void (*debugOutput)(const char* text, int32_t kind) = nullptr;
  // The debugger link's service thread, run while a modal dialog blocks the main thread (only
  // while the runtime's debugIsConnected answers true).
  void (*debugStartThread)() = nullptr;
  void (*debugStopThread)() = nullptr;

  // --- Views and the frame ---
  // The 2D part of the GUI transform: gx = m[0]x + m[2]y + m[4], gy = m[1]x + m[3]y + m[5].
  void (*guiTransform)(float m[6]) = nullptr;
  // GUI size (-1 when not set), window size, and where the application surface is shown.
  void (*guiSize)(int32_t* width, int32_t* height) = nullptr;
  void (*windowSize)(int32_t* width, int32_t* height) = nullptr;
  void (*appSurfaceOffset)(int32_t* x, int32_t* y) = nullptr;
  // Window-space overlay drawing: begin, one batch of triangles (list, no texture), end.
  void (*overlayBegin)() = nullptr;
  void (*overlayTriangles)(const OverlayVertex* vertices, int32_t count) = nullptr;
  void (*overlayEnd)() = nullptr;
  // Room position of mouse device 0..9.
  void (*mouseRoomPosition)(int32_t device, int32_t* x, int32_t* y) = nullptr;
  // Window to room through the views: the first visible view holding the point, else the plain
  // scaled mapping (null: the window position); one view's mapping (false when the view is
  // unusable); the view whose port holds the point, -1 when none (null: -1).
  void (*windowToRoom)(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) = nullptr;
  bool (*viewWindowToRoom)(int32_t view, int32_t x, int32_t y, int32_t* roomX,
                           int32_t* roomY) = nullptr;
  int32_t (*viewAtWindowPos)(int32_t x, int32_t y) = nullptr;
  // The screen's pixels per inch (null, or a 0 reported: 96).
  void (*displayDpi)(int32_t* x, int32_t* y) = nullptr;

  // --- Text (draw_highscore) ---
  void (*drawText)(float x, float y, const char* text) = nullptr;
  float (*textWidth)(const char* text) = nullptr;

  // --- High-score table ---
  void (*highscoreAdd)(const char* name, int32_t score) = nullptr;
  void (*highscoreClear)() = nullptr;
  const char* (*highscoreName)(int32_t index) = nullptr;
  int32_t (*highscoreValue)(int32_t index) = nullptr;

  // --- Instances and events ---
  // A new event-pass stamp (instances created after it are not reached by the pass).
  uint64_t (*newPassStamp)() = nullptr;
  // The instances of every object that has event (type, subtype), object-list order.
  void (*collectInstances)(int32_t type, int32_t subtype, std::vector<CInstance*>* out) = nullptr;
  // True unless the instance is deactivated, marked for destruction or created after stamp.
  bool (*eligible)(CInstance* instance, uint64_t stamp) = nullptr;
  void (*performEvent)(CInstance* self, CInstance* other, int32_t type, int32_t subtype) = nullptr;
  // The precise point test of the instance's mask at a room position.
  bool (*collisionPoint)(CInstance* instance, int32_t x, int32_t y) = nullptr;
  // The instance's 16-bit mouse-over word (2 when the instance is made).
  uint16_t* (*mouseOverState)(CInstance* instance) = nullptr;
  // Lookup by id (null for an unknown id), an instance's id, and whether its object has event
  // (type, subtype) (own or inherited).
  CInstance* (*findInstance)(int32_t id) = nullptr;
  int32_t (*instanceId)(CInstance* instance) = nullptr;
  bool (*hasEvent)(CInstance* instance, int32_t type, int32_t subtype) = nullptr;
  // The game data's layer flag (press events before held events).
  bool layerFlag = false;
};

InputHooks& Input_Hooks();
