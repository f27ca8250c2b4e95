// The debug overlay: named timings of each frame's stages, the frame rate, the timing bars, the
// tap-opened menu with its switches, and the seam of the drawing kit that puts them on screen.
#pragma once

#include <cstdint>
#include <vector>

#include "input/hooks.h"

inline constexpr int32_t kDebugTimingRecords = 1024;
inline constexpr float kDebugTimingPeriod = 66666.664f;  // µs across the display: 1/15 s

// A coloured quad of the overlay in window pixels (what the drawing kit is asked to fill).
struct DebugOverlayQuad {
  float x0, y0, x1, y1;
  float depth;
  uint32_t colour;
};

// What draws the overlay (the renderer installs it, the font library its text, the audio library
// its pages; null members draw nothing).
struct DebugOverlayDrawKit {
  void (*beginDraw)() = nullptr;  // window pixels from the top-left corner, font bound
  void (*endDraw)() = nullptr;
  void (*filledQuad)(const DebugOverlayQuad& quad) = nullptr;
  // One batch of untextured triangles (a list) in window pixels.
  void (*triangles)(const OverlayVertex* vertices, int32_t count) = nullptr;
  float (*text)(float x, float y, uint32_t colour, const char* text) = nullptr;  // width drawn
  float (*textWidth)(const char* text) = nullptr;  // width the text would take, nothing drawn
  float lineHeight = 16.0f;                        // the font's '@' height + 2
  void (*audioPage)() = nullptr;                   // flag bit 4
  void (*audioSyncPage)() = nullptr;               // flag bit 5
  int32_t (*displayWidth)() = nullptr;   // the renderer's drawing width
  int32_t (*displayHeight)() = nullptr;
  bool (*debuggerPaused)() = nullptr;    // the debugger holds the game: no bars
};
DebugOverlayDrawKit& DebugOverlay_DrawKit();

// The overlay's drawing calls, also used by the audio library's pages. Text is in window pixels;
// a tab moves the pen to the next multiple of 64 pixels. maxChars < 0 means the whole text.
float DebugDraw_Text(float x, float y, uint32_t colour, const char* text, int32_t maxChars = -1);
float DebugDraw_TextWidth(const char* text, int32_t maxChars = -1);
// The text at the four diagonal one-pixel offsets in the outline colour, then in its colour;
// returns the width + 2 (0 for no text).
float DebugDraw_TextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text);
float DebugDraw_TextCentred(float y, float fieldWidth, uint32_t colour, const char* text);
void DebugDraw_FilledRect(float x, float y, float width, float height, uint32_t colour);

// Bracket drawing in window pixels from the top-left corner, through the kit; the input layer
// draws its visible virtual keys between them with DebugOverlay_Triangles.
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_Triangles(const OverlayVertex* vertices, int32_t count);

void DebugOverlay_Init();
void DebugOverlay_Shutdown();
// The frame's timings: records and stack emptied, the outermost timing "Total" opened.
void DebugTiming_BeginFrame();
// Opens a named timing (the name is not copied); beyond 1024 records in a frame, nothing.
void DebugTiming_Begin(uint32_t colour, const char* name);
// Closes the innermost open timing; nothing when none is open.
void DebugTiming_End();
// Closes the frame, takes the rate, handles the menu taps and draws what the flag word asks.
void DebugOverlay_EndFrame();

// A tap at overlay position (x, y) on a display of width x height: the menu sequences, CLOSE
// and the two switches.
void DebugOverlay_HandleTap(int32_t x, int32_t y, int32_t width, int32_t height);
// Counters the renderer increments during a frame (texture bindings, vertex batches).
void DebugOverlay_CountTextureBinding();
void DebugOverlay_CountBatch();

// For tests and the drawing kit.
int32_t DebugTiming_RecordCount();
int32_t DebugTiming_OpenCount();
float DebugOverlay_DisplayedRate();
int32_t DebugOverlay_TapProgress();
// The bars of the last frame drawn with bit 1 (records in opening order, then the five ticks).
const std::vector<DebugOverlayQuad>& DebugOverlay_LastBars();
// The rate text of the last frame drawn with bit 1.
const char* DebugOverlay_LastRateText();

// Installs the timings into the frame loop (the renderer calls the frame's begin and end).
void DebugOverlay_Install();
