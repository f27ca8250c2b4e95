// gif_add_surface of a 256 x 256 surface on the GL back end (llvmpipe): the fixed palette and
// palettes learnt at sample factors 1, 10 and 30, against a plain loop mapping the same pixels
// to the fixed palette.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "data/buffer_table.h"
#include "graphics/builtins.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "runtime/function.h"
#include "texture/texture.h"

namespace {

constexpr int32_t kSide = 256;

// Every pixel a different mix: red and green by position, blue by both.
std::vector<uint8_t> Gradient() {
  std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* q = p.data() + (size_t(y) * kSide + x) * 4;
      q[0] = uint8_t(x);
      q[1] = uint8_t(y);
      q[2] = uint8_t((x * 3 + y * 5) & 255);
      q[3] = 255;
    }
  return p;
}

double Call(const char* name, std::vector<RValue> args) {
  int32_t id = -1;
  Function_FindByName(name, &id);
  std::vector<RValue*> pointers;
  for (RValue& a : args) pointers.push_back(&a);
  RValue result;
  Function_CallByIndex(nullptr, nullptr, result, int32_t(args.size()), id, pointers.data());
  return result.Kind() == VALUE_REAL ? result.real : -1;
}

// A GL display with one gradient surface and the graphics rows registered (once per process).
int32_t Surface() {
  static int32_t surface = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
    Graphics_InitDisplay(640, 360, 0);
    Graphics_BeginFrame();
    Buffer_Init();
    Function_Graphics_Register();
    GifWriter_Register();
    const int32_t s = Surface_Create(kSide, kSide);
    const std::vector<uint8_t> pixels = Gradient();
    Graphics_WritePixels(pixels.data(), pixels.size(), Texture_GetNativeTexture(Surface_GetTexture(s)),
                         0, 0, kSide, kSide);
    return s;
  }();
  return surface;
}

// quality: 0 fixed palette, 3 sample factor 1, 2 factor 10, 1 factor 30.
void BM_GifAddSurface(benchmark::State& state) {
  const int32_t surface = Surface();
  const double quality = double(state.range(0));
  double gif = Call("gif_open", {RValue_Real(kSide), RValue_Real(kSide)});
  int32_t frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Call("gif_add_surface", {RValue_Real(gif), RValue_Real(surface),
                                                      RValue_Real(4), RValue_Real(0),
                                                      RValue_Real(0), RValue_Real(quality)}));
    // Frames stay in memory until the GIF is saved: start a new one now and then.
    if (++frames == 32) {
      state.PauseTiming();
      Buffer_Delete(int32_t(Call("gif_save_buffer", {RValue_Real(gif)})));
      gif = Call("gif_open", {RValue_Real(kSide), RValue_Real(kSide)});
      frames = 0;
      state.ResumeTiming();
    }
  }
  Buffer_Delete(int32_t(Call("gif_save_buffer", {RValue_Real(gif)})));
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GifAddSurface)->ArgName("quality")->Arg(0)->Arg(3)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The same pixels to fixed-palette indices in a plain loop.
void BM_PlainFixedPalette(benchmark::State& state) {
  const std::vector<uint8_t> pixels = Gradient();
  std::vector<uint8_t> raster(size_t(kSide) * kSide);
  for (auto _ : state) {
    for (size_t i = 0; i < raster.size(); ++i) {
      const uint8_t* p = pixels.data() + i * 4;
      raster[i] = uint8_t(((p[0] >> 5) << 5) | ((p[1] >> 5) << 2) | (p[2] >> 6));
    }
    benchmark::DoNotOptimize(raster.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainFixedPalette)->Unit(benchmark::kMillisecond);

}  // namespace
