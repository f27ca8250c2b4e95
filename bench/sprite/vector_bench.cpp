// Vector sprite drawing: a frame of one 500-triangle shape drawn 1,000 times into the batch of
// the fake device, against a plain loop that transforms and writes the same 1,500,000 vertices.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "sprite/sprite.h"
#include "texture/texture.h"
#include "support/fake_display.h"

namespace {

constexpr int kTriangles = 500;
constexpr int kDraws = 1000;

// A strip of 500 triangles over 252 vertices (two rows of 126), one solid fill.
std::unique_ptr<CSprite> StripSprite() {
  auto data = std::make_unique<VectorData>();
  VectorItem item;
  item.kind = VECTOR_ITEM_SHAPE;
  VectorSubshape s;
  s.fillStyles.push_back({.type = VECTOR_FILL_SOLID, .colour = 0xFF3366CC});
  VectorMesh m;
  m.fillStyle = 0;
  const int columns = kTriangles / 2 + 1;
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < columns; ++c) {
      m.fillVertices.push_back(static_cast<float>(c * 20));
      m.fillVertices.push_back(static_cast<float>(row * 200));
    }
  for (int c = 0; c + 1 < columns; ++c) {
    const uint16_t a = uint16_t(c), b = uint16_t(c + 1), d = uint16_t(columns + c),
                   e = uint16_t(columns + c + 1);
    m.fillTriangles.insert(m.fillTriangles.end(), {a, b, e, a, e, d});
  }
  s.meshes.push_back(m);
  item.subshapes.push_back(s);
  data->items.push_back(item);
  VectorFrame frame;
  VectorObject object;
  object.present = 1;
  object.mul = {256, 256, 256, 256};
  frame.objects.push_back(object);
  data->timeline.frames.push_back(frame);
  data->timeline.frameCount = 1;
  auto sprite = std::make_unique<CSprite>();
  sprite->kind = SPRITE_KIND_VECTOR;
  sprite->frameCount = 1;
  sprite->vector = std::move(data);
  return sprite;
}

void BM_VectorDrawIntoFake(benchmark::State& state) {
  bench::StartFakeDisplay();
  Render_InstallSpriteDrawing();
  auto sprite = StripSprite();
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    for (int i = 0; i < kDraws; ++i)
      sprite->DrawVector(0, 0, 0, static_cast<float>(i % 640), static_cast<float>(i % 360), 1, 1,
                         0, 0xFFFFFF, 1.0f);
    Display_EndFrame();
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  sprite.reset();
  Texture_FreeAll();
  Texture_SetNativeOps(nullptr);
  Sprite_SetDrawOps(nullptr);
  Sprite_SetVectorDrawOps(nullptr);
  Display_ResetForTests();
}
BENCHMARK(BM_VectorDrawIntoFake)->Unit(benchmark::kMicrosecond);

// The same vertices: each shape vertex through the sprite's affine map, coloured, as a loop that
// knows the mesh would write them.
void BM_VectorDrawPlainLoop(benchmark::State& state) {
  auto sprite = StripSprite();
  const VectorMesh& m = sprite->vector->items[0].subshapes[0].meshes[0];
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  std::vector<V> out(static_cast<size_t>(kDraws) * m.fillTriangles.size());
  std::vector<float> world(m.fillVertices.size());
  for (auto _ : state) {
    V* v = out.data();
    for (int i = 0; i < kDraws; ++i) {
      const float tx = static_cast<float>(i % 640), ty = static_cast<float>(i % 360);
      for (size_t k = 0; k + 1 < m.fillVertices.size(); k += 2) {
        world[k] = m.fillVertices[k] * 0.05f + tx;
        world[k + 1] = m.fillVertices[k + 1] * 0.05f + ty;
      }
      for (uint16_t t : m.fillTriangles)
        *v++ = {world[2 * t], world[2 * t + 1], 0.0f, 0xFE6532CBu};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_VectorDrawPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
