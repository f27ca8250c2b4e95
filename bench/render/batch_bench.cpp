// 100,000 textured quads per frame through the batch: into the recording fake and into the
// GL back end on llvmpipe at 640 x 360, against a plain loop writing the same vertices.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"

namespace {

constexpr int kQuads = 100000;

struct Vertex {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

// Six vertices of quad i (a small square somewhere on screen).
inline void WriteQuad(Vertex* out, int i) {
  const float x = static_cast<float>(i % 640) / 320.0f - 1.0f;
  const float y = static_cast<float>(i % 360) / 180.0f - 1.0f;
  const float s = 0.01f;
  out[0] = {0, 0, 0xFFFFFFFFu, x, y, 0.5f};
  out[1] = {1, 0, 0xFFFFFFFFu, x + s, y, 0.5f};
  out[2] = {0, 1, 0xFFFFFFFFu, x, y + s, 0.5f};
  out[3] = {1, 0, 0xFFFFFFFFu, x + s, y, 0.5f};
  out[4] = {1, 1, 0xFFFFFFFFu, x + s, y + s, 0.5f};
  out[5] = {0, 1, 0xFFFFFFFFu, x, y + s, 0.5f};
}

std::unique_ptr<gpu::Device> MakeFake(std::string*) {
  return std::make_unique<gpu::FakeDevice>();
}

void Frames(benchmark::State& state, bool gl) {
  if (gl) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  }
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(gl ? nullptr : MakeFake);
  Display_InitD3D(640, 360, 0);
  GPUState().SetDefaults();
  GPUState().FlushAll();
  const std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
  CNativeTexture* tex = NativeTexture_CreateRGBA(16, 16, pixels.data());
  auto* fake = gl ? nullptr : static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    for (int i = 0; i < kQuads; ++i)
      WriteQuad(static_cast<Vertex*>(VertexBuilder_AllocVerts(kPrTriangleList, tex, kVertexTexColourPos, 6)), i);
    Display_EndFrame();
    if (gl) Display_PresentFrame();
    else fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
  NativeTexture_Free(tex);
  Display_ResetForTests();
}

void BM_QuadsIntoFake(benchmark::State& state) { Frames(state, false); }
void BM_QuadsIntoGl(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_QuadsIntoFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadsIntoGl)->Unit(benchmark::kMillisecond);

void BM_QuadsPlainLoop(benchmark::State& state) {
  std::vector<Vertex> out(static_cast<size_t>(kQuads) * 6);
  for (auto _ : state) {
    for (int i = 0; i < kQuads; ++i) WriteQuad(out.data() + static_cast<size_t>(i) * 6, i);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_QuadsPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
