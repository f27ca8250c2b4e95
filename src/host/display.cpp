// Display-mode presets of the options and the splash image's letter-box.
#include "host/display.h"

#include <string>

#include "data/files.h"
#include "host/command_line.h"
#include "host/options.h"

DisplayModeRequest Graphics_DisplayModeFromOptions(const GameOptions& o) {
  static const int32_t kSizes[][2] = {{320, 240},  {640, 480},   {800, 600},
                                      {1024, 768}, {1280, 1024}, {1600, 1200}};
  static const int32_t kRates[] = {60, 70, 85, 100, 120};
  DisplayModeRequest r;
  if (o.resolutionCode >= 1 && o.resolutionCode <= 6) {
    r.width = kSizes[o.resolutionCode - 1][0];
    r.height = kSizes[o.resolutionCode - 1][1];
  }
  if (o.frequencyCode >= 1 && o.frequencyCode <= 5) r.frequency = kRates[o.frequencyCode - 1];
  if (o.colourDepthCode == 1) r.colourDepth = 16;
  if (o.colourDepthCode == 2) r.colourDepth = 32;
  return r;
}

SplashRect Splash_LetterBox(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth,
                            int32_t imageHeight) {
  SplashRect r;
  if (imageHeight == 0 || windowHeight == 0) return r;
  const double a = static_cast<double>(windowWidth) / windowHeight;
  const double b = static_cast<double>(imageWidth) / imageHeight;
  if (a > b) {
    r.x0 = (1.0 - b / a) / 2.0;
    r.x1 = 1.0 - r.x0;
  } else if (a < b) {
    r.y0 = (1.0 - a / b) / 2.0;
    r.y1 = 1.0 - r.y0;
  }
  return r;
}

bool Runner_HasSplash() {
  return LoadSave_BundleFileExists("splash.png");
}

namespace {
SplashDrawer g_splashDrawer = nullptr;  // the renderer's
}  // namespace

void Runner_SetSplashDrawer(SplashDrawer drawer) {
  g_splashDrawer = drawer;
}

void Runner_ShowSplash() {
  if (g_Switches.noSplash || g_splashDrawer == nullptr || !Runner_HasSplash()) return;
  std::string png;
  if (!LoadSave_ReadBundleFile("splash.png", png)) return;
  g_splashDrawer(reinterpret_cast<const uint8_t*>(png.data()), png.size());
}

namespace {
DisplayState g_display;  // the display flags the window and the frame read
}  // namespace

DisplayState& Display_State() {
  return g_display;
}

void Display_ResetState() {
  g_display = DisplayState{};
}
