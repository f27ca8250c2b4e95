// 10,000 filled rectangles and 10,000 filled circles (precision 24) drawn with the primitives
// into the batch over the recording fake, each against a plain loop writing the same vertices.
// Rectangles are fans, which the batch draws one by one; circles are triangle lists, which join.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "draw/draw_state.h"
#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/primitives.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"
#include "support/fake_display.h"

namespace {

constexpr int kCount = 10000;

void StartFake() {
  bench::StartFakeDisplay();
  Draw_ResetProcessState();
  Draw_Init();
}

void StopFake() {
  Texture_FreeAll();
  Texture_SetNativeOps(nullptr);
  Display_ResetForTests();
}

float X(int i) {
  return static_cast<float>(i % 640);
}
float Y(int i) {
  return static_cast<float>(i % 360);
}

void BM_RectangleIntoBatch(benchmark::State& state) {
  StartFake();
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    for (int i = 0; i < kCount; ++i) Draw_Rectangle(X(i), Y(i), X(i) + 12.5f, Y(i) + 10.5f, false);
    Display_EndFrame();
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  StopFake();
}
BENCHMARK(BM_RectangleIntoBatch)->Unit(benchmark::kMicrosecond);

// The five fan vertices of each rectangle, written by a loop that knows the colour.
void BM_RectanglePlainLoop(benchmark::State& state) {
  std::vector<TexVertex> out(static_cast<size_t>(kCount) * 5);
  for (auto _ : state) {
    TexVertex* v = out.data();
    for (int i = 0; i < kCount; ++i, v += 5) {
      const float l = X(i), t = Y(i), r = X(i) + 13.5f, b = Y(i) + 11.5f;
      v[0] = {0, 0, 0xFF000000u, l, t, 0};
      v[1] = {0, 0, 0xFF000000u, r, t, 0};
      v[2] = {0, 0, 0xFF000000u, r, b, 0};
      v[3] = {0, 0, 0xFF000000u, l, b, 0};
      v[4] = v[0];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RectanglePlainLoop)->Unit(benchmark::kMicrosecond);

void BM_CircleIntoBatch(benchmark::State& state) {
  StartFake();
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    for (int i = 0; i < kCount; ++i) Draw_Circle(X(i), Y(i), 8.0f, false);
    Display_EndFrame();
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  StopFake();
}
BENCHMARK(BM_CircleIntoBatch)->Unit(benchmark::kMicrosecond);

// The 72 triangle-list vertices of each circle from the same tables.
void BM_CirclePlainLoop(benchmark::State& state) {
  Draw_ResetProcessState();
  Draw_Init();
  const float* c = Draw_CircleCos();
  const float* s = Draw_CircleSin();
  std::vector<ColourVertex> out(static_cast<size_t>(kCount) * 72);
  for (auto _ : state) {
    ColourVertex* v = out.data();
    for (int i = 0; i < kCount; ++i, v += 72) {
      const float cx = X(i) + 1.0f, cy = Y(i) + 1.0f;
      for (int k = 0; k < 24; ++k) {
        v[3 * k] = {cx, cy, 0, 0xFF000000u};
        v[3 * k + 1] = {c[k] * 8.0f + cx, s[k] * 8.0f + cy, 0, 0xFF000000u};
        v[3 * k + 2] = {c[k + 1] * 8.0f + cx, s[k + 1] * 8.0f + cy, 0, 0xFF000000u};
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CirclePlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
