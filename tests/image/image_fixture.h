// Shared helpers of the image tests: a save area and captured console, and encoders that make
// PNG, GIF and JPEG fixtures in memory with the real libraries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/files.h"
#include "data/paths.h"
#include "support/capture_console.h"
#include "support/temp_dir.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::canonical(tmp_.path()).string();
    save_ = root_ + "/save";
    std::filesystem::create_directories(save_);
    Paths_Reset();
    Paths_SetGameDirectory(root_ + "/game");
    Paths_SetSaveAreaRoot(save_);
    Files_Init();
    oldDebug_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = oldDebug_;
    Files_Shutdown();
    Paths_Reset();
  }

  test::TempDir tmp_;
  std::string root_;
  std::string save_;
  test::CaptureConsole console_;
  tagIConsole* oldDebug_ = nullptr;
};

// PNG of any colour type and depth; `rows` holds packed rows as libpng expects them.
struct PngSpec {
  int width = 1;
  int height = 1;
  int colourType = 6;  // PNG_COLOR_TYPE_*
  int depth = 8;
  Bytes rows;                 // height rows of packed samples
  std::vector<uint8_t> rgbPalette;  // palette images: 3 bytes per entry
  std::vector<uint8_t> alphas;      // palette tRNS entries (empty: no chunk)
};
Bytes EncodePng(const PngSpec& spec);
// RGBA pixels as a PNG.
Bytes EncodeRgbaPng(int width, int height, const Bytes& rgba);

// A GIF screen with one image; `transparent` >= 0 adds a graphic control block.
struct GifSpec {
  int screenWidth = 1;
  int screenHeight = 1;
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  bool interlace = false;
  Bytes raster;                     // width x height indices
  std::vector<uint8_t> rgbColours;  // global table, 3 bytes per entry (power of two entries)
  int transparent = -1;
  bool image = true;                // false: screen and table only
};
Bytes EncodeGif(const GifSpec& spec);

// JPEG of 1 or 3 components at quality 95.
Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples);

}  // namespace imagetest
