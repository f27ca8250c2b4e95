// Sprite precise tests and sprite drawing: CSprite::CollisionSprite of two 64 x 64 precise
// sprites (plain, scaled, rotated) and CSprite::CollisionPoint against a plain loop over the
// same mask bytes; 10,000 CSprite::Draw calls into the batch against a plain loop writing the
// same 60,000 vertices.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gpu/fake_device.h"
#include "image/bitmap.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"
#include "support/plain_quads.h"
#include "support/fake_display.h"

namespace {

constexpr int32_t kSize = 64;

// A ring (solid between radii 20 and 30 around the centre) or, with `empty`, a frame with no
// solid pixel: tested against the empty one, every overlap pixel is visited.
std::unique_ptr<CSprite> Frame(bool empty) {
  std::vector<std::unique_ptr<CBitmap32>> frames;
  frames.push_back(std::make_unique<CBitmap32>(kSize, kSize, 0));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
      const bool solid = !empty && d >= 400 && d <= 900;
      frames[0]->Pixels()[y * kSize + x] = solid ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
  }
  auto s = std::make_unique<CSprite>();
  s->SetBitmaps(std::move(frames));
  s->xOrigin = s->yOrigin = 32;
  s->BuildAlphaMasks();
  return s;
}
std::unique_ptr<CSprite> Ring() {
  return Frame(false);
}

SpritePose Pose(int32_t x, int32_t y, float scale, float angle) {
  SpritePose p;
  p.x = x, p.y = y, p.xscale = p.yscale = scale, p.angle = angle;
  const int32_t half = static_cast<int32_t>(32 * scale);
  p.box = {x - half, y - half, x + half - 1, y + half - 1};
  return p;
}

// Arg 0 plain, 1 scaled by 1.5, 2 rotated by 30 degrees.
void BM_CollisionSprite(benchmark::State& state) {
  auto a = Ring(), b = Frame(true);
  const float scale = state.range(0) == 1 ? 1.5f : 1.0f;
  const float angle = state.range(0) == 2 ? 30.0f : 0.0f;
  const SpritePose pa = Pose(100, 100, scale, angle);
  SpritePose pb = Pose(100, 100, scale, angle);
  for (auto _ : state)
    benchmark::DoNotOptimize(a->CollisionSprite(pa, b.get(), pb));
}
BENCHMARK(BM_CollisionSprite)->Arg(0)->Arg(1)->Arg(2);

// The plain case as a loop over the same two masks.
void BM_CollisionSpritePlainLoop(benchmark::State& state) {
  auto a = Ring(), b = Frame(true);
  const std::vector<uint8_t>& ma = a->masks[0];
  const std::vector<uint8_t>& mb = b->masks[0];
  for (auto _ : state) {
    bool hit = false;
    for (int j = 68; j < 132 && !hit; ++j) {
      for (int i = 68; i < 132 && !hit; ++i) {
        const int u = i - 100 + 32, v = j - 100 + 32;
        hit = ma[v * kSize + u] != 0 && mb[v * kSize + u] != 0;
      }
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_CollisionSpritePlainLoop);

void BM_CollisionPoint(benchmark::State& state) {
  auto a = Ring();
  const SpritePose p = Pose(100, 100, 1.0f, 0.0f);
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a->CollisionPoint(p, 68 + (i & 63), 68 + ((i >> 6) & 63)));
    ++i;
  }
}
BENCHMARK(BM_CollisionPoint);

void BM_CollisionPointPlainLoop(benchmark::State& state) {
  auto a = Ring();
  const std::vector<uint8_t>& m = a->masks[0];
  int32_t i = 0;
  for (auto _ : state) {
    const int32_t u = 68 + (i & 63) - 100 + 32, v = 68 + ((i >> 6) & 63) - 100 + 32;
    benchmark::DoNotOptimize(u >= 0 && u < kSize && v >= 0 && v < kSize && m[v * kSize + u] != 0);
    ++i;
  }
}
BENCHMARK(BM_CollisionPointPlainLoop);

constexpr int kDraws = 10000;

void BM_SpriteDrawIntoFake(benchmark::State& state) {
  bench::StartFakeDisplay();
  Render_InstallSpriteDrawing();
  Graphics_SetCullingOff(true);  // the view's bounds are not set up here
  const std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
  const int32_t page = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
  CTexturePageEntry entry{};
  const int16_t v[] = {32, 16, 12, 10, 2, 3, 12, 10, 16, 16, static_cast<int16_t>(page)};
  for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
    entry.Set(static_cast<CTexturePageEntry::Field>(f), v[f]);
  CSprite sprite;
  sprite.width = sprite.height = 16;
  sprite.xOrigin = sprite.yOrigin = 8;
  sprite.frameCount = 1;
  sprite.frameEntries = {&entry};
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    for (int i = 0; i < kDraws; ++i)
      sprite.Draw(0, static_cast<float>(i % 640), static_cast<float>(i % 360), 1, 1, 0, 0xFFFFFF,
                  1.0f);
    Display_EndFrame();
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
  Texture_FreeAll();
  Texture_SetNativeOps(nullptr);
  Sprite_SetDrawOps(nullptr);
  Display_ResetForTests();
}
BENCHMARK(BM_SpriteDrawIntoFake)->Unit(benchmark::kMicrosecond);

void BM_SpriteDrawPlainLoop(benchmark::State& state) {
  bench::WritePlainQuads(state, kDraws);
}
BENCHMARK(BM_SpriteDrawPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
