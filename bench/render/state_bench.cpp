// Draws with alternating blend and sampler states: through the GPU state and the state
// manager into the recording fake, against the same device calls made directly.
#include <benchmark/benchmark.h>

#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/state_manager.h"

namespace {

constexpr int kDraws = 10000;

std::unique_ptr<gpu::Device> MakeFake(std::string*) {
  return std::make_unique<gpu::FakeDevice>();
}

gpu::FakeDevice* StartFake() {
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(MakeFake);
  Display_InitD3D(64, 64, 0);
  StateManager_SetStageTextured(0, true);
  GPUState().SetDefaults();
  GPUState().FlushAll();
  StateManager_ApplyDirty(true);
  return static_cast<gpu::FakeDevice*>(Display_Device());
}

void BM_DrawsThroughGpuState(benchmark::State& state) {
  gpu::FakeDevice* fake = StartFake();
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) {
      GPUState().SetRenderState(kRsSrcBlend, (i & 1) ? 2 : 5);
      GPUState().SetSamplerState(0, kSsMagFilter, i & 1);
      GPUState().Flush();
      StateManager_ApplyDirty(true);
      fake->Draw(6, 0);
    }
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  Display_ResetForTests();
}
BENCHMARK(BM_DrawsThroughGpuState)->Unit(benchmark::kMicrosecond);

void BM_DrawsDirect(benchmark::State& state) {
  gpu::FakeDevice fake;
  gpu::BlendState blend;
  gpu::SamplerState sampler;
  const float factor[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    for (int i = 0; i < kDraws; ++i) {
      gpu::BlendDesc b;
      b.enable = true;
      b.src = (i & 1) ? gpu::Blend::kOne : gpu::Blend::kSrcAlpha;
      b.dest = gpu::Blend::kInvSrcAlpha;
      fake.Release(&blend);
      fake.CreateBlendState(b, &blend);
      fake.OMSetBlendState(blend, factor, 0xFFFFFFFFu);
      gpu::SamplerDesc s;
      s.mag = (i & 1) ? gpu::Filter::kLinear : gpu::Filter::kPoint;
      fake.Release(&sampler);
      fake.CreateSamplerState(s, &sampler);
      fake.PSSetSamplers(0, {&sampler, 1});
      fake.Draw(6, 0);
    }
    fake.ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawsDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
