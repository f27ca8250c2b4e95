// 10,000 frames of one texture page drawn per frame with TexturePageEntry_Draw into the
// recording fake, against a plain loop writing the same 60,000 vertices.
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"
#include "support/plain_quads.h"
#include "support/fake_display.h"

namespace {

constexpr int kFrames = 10000;

// A 16 x 16 frame trimmed to 12 x 10 at (2, 3), held at (32, 16) on a 64 x 64 page.
CTexturePageEntry MakeEntry(int32_t page) {
  CTexturePageEntry e{};
  const int16_t v[] = {32, 16, 12, 10, 2, 3, 12, 10, 16, 16, static_cast<int16_t>(page)};
  for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f) e.Set(static_cast<CTexturePageEntry::Field>(f), v[f]);
  return e;
}

void BM_PageEntryDrawIntoFake(benchmark::State& state) {
  bench::StartFakeDisplay();
  const std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  const int32_t page = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
  const CTexturePageEntry entry = MakeEntry(page);
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    for (int i = 0; i < kFrames; ++i)
      TexturePageEntry_Draw(&entry, 8, 8, static_cast<float>(i % 640), static_cast<float>(i % 360),
                            1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    Display_EndFrame();
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  Texture_FreeAll();
  Texture_SetNativeOps(nullptr);
  Display_ResetForTests();
}
BENCHMARK(BM_PageEntryDrawIntoFake)->Unit(benchmark::kMicrosecond);

// The same quads' vertices, computed and written by a loop that knows the one entry.
void BM_PageEntryPlainLoop(benchmark::State& state) {
  bench::WritePlainQuads(state, kFrames);
}
BENCHMARK(BM_PageEntryPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
