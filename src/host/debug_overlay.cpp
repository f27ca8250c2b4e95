// The debug overlay: per-frame timings, the rate, the menu taps and the bars; the drawing goes
// through the kit the renderer installs.
#include "host/debug_overlay.h"
#include "host/main_loop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/timing.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/misc_builtins.h"
#include "host/options.h"
#include "host/os_builtins.h"
#include "host/rooms.h"
#include "host/window.h"
#include "input/input.h"
#include "room/object.h"
#include "room/room.h"

namespace {

struct DebugTiming {
  int64_t start = 0, end = 0;  // µs
  uint32_t colour = 0;
  const char* name = nullptr;  // not owned
};

// Tap words: byte 0 column, byte 1 row of a 10 x 10 grid over the display, byte 2 tolerance.
constexpr uint32_t Tap(uint32_t column, uint32_t row, uint32_t tolerance) {
  return column | (row << 8) | (tolerance << 16);
}
// Opening the menu: the four corners clockwise from the top left, then the top edge back and
// forth. Revealing the switches: the diagonals crossed twice, then the bottom corners.
constexpr uint32_t kMenuSequence[7] = {Tap(0, 0, 1), Tap(9, 0, 1), Tap(9, 9, 1), Tap(0, 9, 1),
                                       Tap(0, 0, 1), Tap(9, 0, 1), Tap(0, 0, 1)};
constexpr uint32_t kSwitchSequence[8] = {Tap(0, 0, 1), Tap(9, 9, 1), Tap(9, 0, 1), Tap(0, 9, 1),
                                         Tap(0, 0, 1), Tap(9, 9, 1), Tap(0, 9, 1), Tap(9, 9, 1)};

struct Overlay {
  DebugTiming records[kDebugTimingRecords];
  int32_t recordCount = 0;
  int32_t stack[kDebugTimingRecords];  // indices of the open records, innermost last
  int32_t depth = 0;
  bool frameBegun = false;
  int64_t frameStart = 0;
  int32_t textureBindings = 0, batches = 0;  // this frame
  float lastRate = 0.0f;       // from the last frame's duration
  float displayedRate = 0.0f;  // one frame behind
  int32_t progress = 0;        // shared by both tap sequences
  std::vector<DebugOverlayQuad> bars;
  char rateText[64] = "";
};

Overlay g_o;
DebugOverlayDrawKit g_kit;

bool MatchTap(const uint32_t* sequence, int32_t length, int32_t x, int32_t y, int32_t width,
              int32_t height) {
  if (width <= 0 || height <= 0) return false;
  const int32_t column = static_cast<int32_t>(static_cast<double>(x) / width * 10);
  const int32_t row = static_cast<int32_t>(static_cast<double>(y) / height * 10);
  if (column < 0 || column > 9 || row < 0 || row > 9) return false;
  if (g_o.progress < 0 || g_o.progress >= length) g_o.progress = 0;
  const uint32_t want = sequence[g_o.progress];
  const int32_t tolerance = static_cast<int32_t>((want >> 16) & 0xFF);
  if (std::abs(column - static_cast<int32_t>(want & 0xFF)) <= tolerance &&
      std::abs(row - static_cast<int32_t>((want >> 8) & 0xFF)) <= tolerance) {
    if (++g_o.progress == length) {
      g_o.progress = 0;
      return true;
    }
    return false;
  }
  g_o.progress = 0;
  return false;
}

int32_t DisplayWidth() {
  return g_kit.displayWidth != nullptr ? g_kit.displayWidth() : Window_GetClientWidth();
}
int32_t DisplayHeight() {
  return g_kit.displayHeight != nullptr ? g_kit.displayHeight() : Window_GetClientHeight();
}

// Once per frame: a left-button press of device 0 this step is a tap, at the pointer scaled
// from the window to the reference size (the current room's, else the window's).
void HandleInput() {
  if (IO_MouseCheckButtonPressed(1, 0) == 0.0) return;
  const int32_t clientW = Window_GetClientWidth(), clientH = Window_GetClientHeight();
  if (clientW <= 0 || clientH <= 0) return;
  int32_t refW = clientW, refH = clientH;
  if (CRoom* room = Room_Current()) {
    refW = room->width;
    refH = room->height;
  }
  const int32_t x = static_cast<int32_t>(int64_t{Device_GetMouseX(0)} * refW / clientW);
  const int32_t y = static_cast<int32_t>(int64_t{Device_GetMouseY(0)} * refH / clientH);
  DebugOverlay_HandleTap(x, y, DisplayWidth(), DisplayHeight());
}

void Fill(float x0, float y0, float x1, float y1, float depth, uint32_t colour) {
  const DebugOverlayQuad q{x0, y0, x1, y1, depth, colour};
  g_o.bars.push_back(q);
  if (g_kit.filledQuad != nullptr) g_kit.filledQuad(q);
}

void DrawBars(int32_t width) {
  if (g_kit.debuggerPaused != nullptr && g_kit.debuggerPaused()) return;
  const float w = static_cast<float>(width);
  for (int32_t i = 0; i < g_o.recordCount; ++i) {
    const DebugTiming& r = g_o.records[i];
    Fill(static_cast<float>(r.start - g_o.frameStart) / kDebugTimingPeriod * w, 10,
         static_cast<float>(r.end - g_o.frameStart) / kDebugTimingPeriod * w, 20, 0.5f, r.colour);
  }
  const int32_t q = width / 4;
  for (int32_t k = 0; k <= 4; ++k) {
    const float x = static_cast<float>(k * q);
    Fill(x, 8, x + 1, 20, 0.4f, 0xffffffffu);
  }
}

// Walks the text in runs between tabs: draw(pen, run) returns the run's width.
template <typename DrawRun>
float WalkTabs(float x, const char* text, int32_t maxChars, DrawRun draw) {
  if (text == nullptr) return 0.0f;
  std::string limited = text;
  if (maxChars >= 0 && static_cast<size_t>(maxChars) < limited.size()) limited.resize(maxChars);
  float pen = std::trunc(x);
  size_t start = 0;
  for (;;) {
    const size_t tab = limited.find('\t', start);
    const std::string run = limited.substr(start, tab == std::string::npos ? tab : tab - start);
    if (!run.empty()) pen += draw(pen, run.c_str());
    if (tab == std::string::npos) break;
    pen = std::trunc((pen + 63.0f) / 64.0f) * 64.0f;
    start = tab + 1;
  }
  return pen - std::trunc(x);
}

}  // namespace

float DebugDraw_Text(float x, float y, uint32_t colour, const char* text, int32_t maxChars) {
  if (g_kit.text == nullptr) return 0.0f;
  const float top = std::trunc(y);
  return WalkTabs(x, text, maxChars, [&](float pen, const char* run) {
    return g_kit.text(pen, top, colour, run);
  });
}

float DebugDraw_TextWidth(const char* text, int32_t maxChars) {
  if (g_kit.textWidth == nullptr) return 0.0f;
  // The sum of the glyph widths: a tab has no glyph, so it adds nothing here.
  if (text == nullptr) return 0.0f;
  std::string limited = text;
  if (maxChars >= 0 && static_cast<size_t>(maxChars) < limited.size()) limited.resize(maxChars);
  float width = 0.0f;
  size_t start = 0;
  for (;;) {
    const size_t tab = limited.find('\t', start);
    const std::string run = limited.substr(start, tab == std::string::npos ? tab : tab - start);
    if (!run.empty()) width += g_kit.textWidth(run.c_str());
    if (tab == std::string::npos) return width;
    start = tab + 1;
  }
}

float DebugDraw_TextOutlined(float x, float y, uint32_t outline, uint32_t colour,
                             const char* text) {
  if (text == nullptr) return 0.0f;
  DebugDraw_Text(x - 1, y - 1, outline, text);
  DebugDraw_Text(x + 1, y - 1, outline, text);
  DebugDraw_Text(x - 1, y + 1, outline, text);
  DebugDraw_Text(x + 1, y + 1, outline, text);
  return DebugDraw_Text(x, y, colour, text) + 2.0f;
}

float DebugDraw_TextCentred(float y, float fieldWidth, uint32_t colour, const char* text) {
  return DebugDraw_Text((fieldWidth + 1.0f - DebugDraw_TextWidth(text)) / 2.0f, y, colour, text);
}

void DebugDraw_FilledRect(float x, float y, float width, float height, uint32_t colour) {
  if (g_kit.filledQuad != nullptr) g_kit.filledQuad({x, y, x + width, y + height, 0.0f, colour});
}

namespace {
void Text(float x, float y, uint32_t colour, const char* text) {
  DebugDraw_Text(x, y, colour, text);
}
}  // namespace

void DebugOverlay_BeginDraw() {
  if (g_kit.beginDraw != nullptr) g_kit.beginDraw();
}

void DebugOverlay_EndDraw() {
  if (g_kit.endDraw != nullptr) g_kit.endDraw();
}

void DebugOverlay_Triangles(const OverlayVertex* vertices, int32_t count) {
  if (g_kit.triangles != nullptr && vertices != nullptr && count >= 3)
    g_kit.triangles(vertices, count - count % 3);
}

DebugOverlayDrawKit& DebugOverlay_DrawKit() {
  return g_kit;
}

void DebugOverlay_Init() {
  g_o.depth = 0;
  g_o.frameBegun = false;
}

void DebugOverlay_Shutdown() {}

void DebugTiming_BeginFrame() {
  g_o.depth = 0;
  g_o.recordCount = 0;
  g_o.frameBegun = true;
  g_o.frameStart = Timing_Time();
  g_o.textureBindings = g_o.batches = 0;
  DebugTiming_Begin(0xff000080u, "Total");
}

void DebugTiming_Begin(uint32_t colour, const char* name) {
  if (!g_o.frameBegun) DebugTiming_BeginFrame();
  if (g_o.recordCount >= kDebugTimingRecords) return;
  const int32_t index = g_o.recordCount++;
  DebugTiming& r = g_o.records[index];
  g_o.stack[g_o.depth++] = index;
  r.start = Timing_Time();
  r.end = r.start;
  r.colour = colour;
  r.name = name;
}

void DebugTiming_End() {
  if (g_o.depth == 0) return;
  g_o.records[g_o.stack[--g_o.depth]].end = Timing_Time();
}

void DebugOverlay_EndFrame() {
  if (!g_o.frameBegun) DebugTiming_BeginFrame();
  if (g_o.depth > 0) DebugTiming_End();
  g_o.depth = 0;
  g_o.bars.clear();
  const int64_t duration = g_o.records[0].end - g_o.records[0].start;
  const float rate = duration > 0 ? 1000000.0f / static_cast<float>(duration) : 0.0f;
  // fps_real: the rate this frame's work alone would allow.
  MainLoop_State().fpsReal = rate;
  HandleInput();
  DebugOverlay_BeginDraw();
  g_o.displayedRate = g_o.lastRate;
  g_o.lastRate = rate;
  const uint32_t flags = DebugOverlay_Flags();
  if ((flags & 2u) != 0) {
    DrawBars(DisplayWidth());
    snprintf(g_o.rateText, sizeof g_o.rateText, "%dfps\t\t(%d)(%d)",
             static_cast<int32_t>(g_o.displayedRate), g_o.textureBindings, g_o.batches);
    DebugDraw_TextOutlined(0, 0, 0xff000000u, 0xffffffffu, g_o.rateText);
  }
  if ((flags & 1u) != 0) {
    const int32_t w = DisplayWidth();
    DebugDraw_FilledRect(0, 0, static_cast<float>(w), 100, 0xc0000000u);
    char line[256];
    // '*' tells that some object definition of the loaded data carried the sprite-field marker.
    const char marked = (Object_MarkerWord() & 0x80000000u) != 0 ? '*' : ' ';
    snprintf(line, sizeof line, "Vanto Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", marked);
    DebugDraw_TextCentred(40, static_cast<float>(w), 0xffffffffu, line);
    const GameHeader& header = Loader_Header();
    if (header.loaded) {
      snprintf(line, sizeof line, "Game : %s v%d.%d",
               header.overlayName != nullptr ? header.overlayName : "", g_GameOptions.versionMajor,
               g_GameOptions.versionMinor);
      DebugDraw_TextCentred(54, static_cast<float>(w), 0xffffffffu, line);
    }
    Text(static_cast<float>(w - 80), 80, 0xffffffffu, "CLOSE");
    if ((flags & 8u) != 0) {
      Text(10, 10, 0xffffffffu, (flags & 2u) != 0 ? "FPS : ON" : "FPS : OFF");
      Text(10, 30, 0xffffffffu, (flags & 16u) != 0 ? "AUDIO : ON" : "AUDIO : OFF");
    }
  }
  if ((flags & 16u) != 0 && g_kit.audioPage != nullptr) g_kit.audioPage();
  if ((flags & 32u) != 0 && g_kit.audioSyncPage != nullptr) g_kit.audioSyncPage();
  DebugOverlay_EndDraw();
  g_o.frameBegun = false;
}

void DebugOverlay_HandleTap(int32_t x, int32_t y, int32_t width, int32_t height) {
  uint32_t& flags = DebugOverlay_Flags();
  if ((flags & 1u) == 0) {
    if (MatchTap(kMenuSequence, 7, x, y, width, height)) flags |= 1u;
    return;
  }
  if (x > width - 80 && x < width - 16 && y >= 81 && y <= 95) {
    flags &= ~(1u | 8u);
    g_o.progress = 0;  // the next sequence starts afresh
    return;
  }
  if ((flags & 8u) == 0) {
    if (MatchTap(kSwitchSequence, 8, x, y, width, height)) flags |= 8u;
  } else if (x >= 11 && x <= 73 && y >= 11 && y <= 25) {
    flags ^= 2u;
  } else if (x > 10 && x < 74 && y > 30 && y < 46) {
    flags ^= 16u;
  }
}

void DebugOverlay_CountTextureBinding() {
  ++g_o.textureBindings;
}
void DebugOverlay_CountBatch() {
  ++g_o.batches;
}

int32_t DebugTiming_RecordCount() {
  return g_o.recordCount;
}
int32_t DebugTiming_OpenCount() {
  return g_o.depth;
}
float DebugOverlay_DisplayedRate() {
  return g_o.displayedRate;
}
int32_t DebugOverlay_TapProgress() {
  return g_o.progress;
}
const std::vector<DebugOverlayQuad>& DebugOverlay_LastBars() {
  return g_o.bars;
}
const char* DebugOverlay_LastRateText() {
  return g_o.rateText;
}

void DebugOverlay_Install() {
  FrameServices& f = Frame_Services();
  f.debugTimingBegin = [](const char* name, uint32_t colour) { DebugTiming_Begin(colour, name); };
  f.debugTimingEnd = DebugTiming_End;
}
