// The runner in-process on the GL back end (SDL's offscreen driver over llvmpipe) with a
// builder-made game: a test module whose events run lambdas the tests set, and a hook that
// reads the back buffer after each FrameRender_DrawFrame, before the present.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "host/host_fixture.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"

struct CInstance;

namespace frametest {

#define FRAME_TEST_CODE(X) \
  X(tkl_ev0, "tkl_ev0")    \
  X(tkl_ev1, "tkl_ev1")    \
  X(tkl_ev2, "tkl_ev2")    \
  X(tkl_ev3, "tkl_ev3")    \
  X(tkl_ev4, "tkl_ev4")    \
  X(tkl_ev5, "tkl_ev5")
#define FRAME_TEST_NONE(X)
CODE_TABLE_DECLARE(FRAME_TEST_CODE, FRAME_TEST_NONE, FRAME_TEST_NONE, FRAME_TEST_NONE)

// What each code entry does when its event runs.
using EventBody = std::function<void(CInstance* self)>;
extern EventBody g_events[6];

using Rgba = std::array<uint8_t, 4>;
constexpr uint32_t Abgr(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// One frame's read-back: rows top to bottom, R, G, B, A bytes.
struct Frame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  Rgba At(int32_t x, int32_t y) const;
};

// Sprite of one solid colour (w x h), packed on its own page untrimmed; returns its index.
int32_t AddSolidSprite(builder::GameDataBuilder& b, const char* name, int32_t w, int32_t h,
                       uint32_t abgr, int32_t originX = 0, int32_t originY = 0);
// Sprite of given frames (each w x h pixels, 0xAABBGGRR); returns its index.
int32_t AddSprite(builder::GameDataBuilder& b, const char* name, int32_t w, int32_t h,
                  const std::vector<std::vector<uint32_t>>& frames, bool trim = false);

class RunnerTest : public hosttest::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the game for `frames` frames; before each frame `beforeFrame(n)` runs (n from 0),
  // after each drawing the back buffer is read (the whole window when small, else nothing:
  // tests read chosen pixels in `afterDraw`). Returns the exit code.
  int Run(builder::GameDataBuilder& b, int32_t frames,
          std::function<void(int32_t)> beforeFrame = nullptr,
          std::function<void(int32_t)> afterDraw = nullptr);
  builder::GameDataBuilder NewGame(int32_t width, int32_t height);

  std::vector<Frame> frames_;
};

void ExpectNear(Rgba got, Rgba want, const std::string& what);

// One expected pixel of a golden frame: its colour (0xAABBGGRR) and what it shows.
struct PixelCheck {
  int32_t x, y;
  uint32_t colour;
  const char* what;
};
// Checks each pixel of `frame` against its colour per channel, within the golden tolerance.
void ExpectPixels(const Frame& frame, std::initializer_list<PixelCheck> pixels);

// Runs the real bytecode runner headless on `game`, with its save area under `dir`, and decodes
// the "shot.png" its scripts saved into the folder of the game named `gameName`. The child's
// leak check is off: Mesa's driver, unloaded with the window at exit, leaves blocks whose
// stacks no longer resolve (the in-process frame tests keep it on for the engine's code).
// Fails the test (use under ASSERT_NO_FATAL_FAILURE) when the run or the file fails.
void RunRunnerForShot(const std::string& runner, const std::string& game, const std::string& dir,
                      const std::string& gameName, Frame* shot);
inline Rgba C(uint32_t abgr) {
  return {uint8_t(abgr), uint8_t(abgr >> 8), uint8_t(abgr >> 16), uint8_t(abgr >> 24)};
}

}  // namespace frametest
