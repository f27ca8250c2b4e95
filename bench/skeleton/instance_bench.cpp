// Skeleton instances against plain loops doing the same work:
//   frame: 100 states (30 bones, 20 region slots, two tracks, the first mixing) posed at a new
//     frame and drawn into the batch of the recording fake, against a plain loop composing the
//     same bone matrices and writing the same 12,000 vertices;
//   hit tests: point and rectangle tests on a posed state's bounding-box polygon against a
//     plain crossing-number and segment loop over the same polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "builder/skeleton.h"
#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "skeleton/skeleton_instance.h"
#include "texture/texture.h"

namespace {

constexpr int kSkeletons = 100, kBones = 30, kRegions = 20;

std::unique_ptr<gpu::Device> MakeFake(std::string*) {
  return std::make_unique<gpu::FakeDevice>();
}

// 30 bones in a tree, 20 region slots on bones 10 to 29, a bounding box on the root, and two
// one-second animations turning every bone.
std::string Json() {
  builder::SkeletonDef def;
  for (int i = 0; i < kBones; ++i) {
    builder::SkeletonBoneDef b{.name = "b" + std::to_string(i)};
    if (i > 0) b.parent = "b" + std::to_string((i - 1) / 2), b.x = 10, b.rotation = float(i * 7 % 90);
    def.bones.push_back(b);
  }
  std::vector<builder::SkeletonSlotDef> slots;
  builder::SkeletonSkinDef skin{.name = "default"};
  for (int i = 0; i < kRegions; ++i) {
    const std::string name = "s" + std::to_string(i);
    slots.push_back({.name = name, .bone = "b" + std::to_string(i + 10), .attachment = "box"});
    skin.slots.push_back({.slot = name, .attachments = {{.key = "box", .width = 20, .height = 10}}});
  }
  slots.push_back({.name = "hit", .bone = "b0", .attachment = "hit"});
  builder::SkeletonAttachmentDef hit{.key = "hit", .type = "boundingbox"};
  hit.vertex_count = 6;
  hit.vertices = std::vector<double>{-40, -40, 40, -40, 40, 0, 0, 0, 0, 40, -40, 40};
  skin.slots.push_back({.slot = "hit", .attachments = {hit}});
  def.slots = slots;
  def.skins = {{skin}};
  std::vector<builder::SkeletonAnimationDef> animations;
  for (int a = 0; a < 2; ++a) {
    builder::SkeletonAnimationDef anim{.name = "a" + std::to_string(a)};
    for (int i = 0; i < kBones; ++i) {
      builder::SkeletonTimelineDef rotate{.name = "rotate"};
      rotate.keys = {{.time = 0, .fields = builder::JsonFields().Set("angle", double(a * 10))},
                     {.time = 1, .fields = builder::JsonFields().Set("angle", double(30 + i))}};
      anim.bones.push_back({.name = "b" + std::to_string(i), .timelines = {rotate}});
    }
    animations.push_back(anim);
  }
  def.animations = animations;
  return builder::WriteSkeletonJson(def);
}

// The fake display, one page texture and the sprite over it.
struct Scene {
  std::unique_ptr<skel::SkeletonSprite> sprite;
  std::vector<std::unique_ptr<CSkeletonInstance>> states;
  gpu::FakeDevice* fake = nullptr;

  Scene() {
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(MakeFake);
    Display_InitD3D(640, 360, 0);
    GPUState().SetDefaults();
    GPUState().FlushAll();
    Render_InstallTextureNatives();
    fake = static_cast<gpu::FakeDevice*>(Display_Device());
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    const int32_t page = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
    builder::AtlasPageDef atlas{.name = "page.png", .size = std::make_pair(64, 64)};
    atlas.regions.push_back({.name = "box", .width = 20, .height = 10});
    const std::string json = builder::ScrambleSkeletonText(Json());
    const std::string text = builder::ScrambleSkeletonText(builder::WriteAtlasText({atlas}));
    SpriteSkeletonBlock block;
    block.json = reinterpret_cast<const uint8_t*>(json.data());
    block.jsonLength = static_cast<uint32_t>(json.size());
    block.atlas = reinterpret_cast<const uint8_t*>(text.data());
    block.atlasLength = static_cast<uint32_t>(text.size());
    sprite = std::make_unique<skel::SkeletonSprite>(block);
    skel::SkeletonSprite_SetPageTexture(sprite->atlas->pages, page);
    skel::Bone_SetYAxisDown(1);
    for (int k = 0; k < kSkeletons; ++k) {
      auto state = std::make_unique<CSkeletonInstance>(sprite->data);
      state->SetMix("a1", "a0", 0.5f);
      state->SetAnimation("a1");
      state->Pose(1, 0, 0, 1, 1, 0, nullptr, nullptr);
      state->SetAnimation("a0");
      state->SetAnimationOnTrack("a1", 1);
      states.push_back(std::move(state));
    }
  }
  ~Scene() {
    states.clear();
    sprite.reset();
    Texture_FreeAll();
    Display_ResetForTests();
  }
};

void BM_SkeletonFramePoseAndDraw(benchmark::State& state) {
  Scene scene;
  float frame = 0;
  for (auto _ : state) {
    frame += 1;
    for (int k = 0; k < kSkeletons; ++k) {
      CSkeletonInstance& s = *scene.states[k];
      s.Pose(frame, float(k % 10) * 60, float(k / 10) * 36, 1, 1, 0, nullptr, nullptr);
      SkeletonDraw_Skeleton(*scene.sprite, s.skeleton, 0xFFFFFF, 1);
    }
    VertexBuilder_Flush();
    scene.fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_SkeletonFramePoseAndDraw)->Unit(benchmark::kMillisecond);

// The same work as plain data: each bone's rotation from two keys on two tracks, its world
// matrix from its parent's, and six vertices per region.
void BM_PlainSkeletonLoop(benchmark::State& state) {
  struct M {
    float a, b, c, d, x, y;
  };
  std::vector<TexVertex> out(static_cast<size_t>(kSkeletons * kRegions * 6));
  std::vector<M> world(kBones);
  float frame = 0;
  for (auto _ : state) {
    frame += 1;
    const float t = std::fmod(frame / 30.0f, 1.0f);
    size_t v = 0;
    for (int k = 0; k < kSkeletons; ++k) {
      for (int i = 0; i < kBones; ++i) {
        const float r0 = 0 + (30 + i - 0) * t, r1 = 10 + (30 + i - 10) * t;
        const float rotation = (r0 + (r1 - r0) * 0.5f) * 0.017453292f;
        const float c = std::cos(rotation), s = std::sin(rotation);
        if (i == 0) {
          world[0] = {c, -s, -s, -c, float(k % 10) * 60, float(k / 10) * 36};
          continue;
        }
        const M& p = world[(i - 1) / 2];
        world[i] = {p.a * c + p.b * s, -p.a * s + p.b * c, p.c * c + p.d * s, -p.c * s + p.d * c,
                    p.a * 10 + p.x, p.c * 10 + p.y};
      }
      for (int r = 0; r < kRegions; ++r) {
        const M& m = world[r + 10];
        const float cx[4] = {10, -10, -10, 10}, cy[4] = {-5, -5, 5, 5};
        static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
        for (int q = 0; q < 6; ++q) {
          const int n = kCorner[q];
          out[v++] = TexVertex{float(n & 1), float(n >> 1), 0xFFFFFFFFu,
                               m.a * cx[n] + m.b * cy[n] + m.x, m.c * cx[n] + m.d * cy[n] + m.y, 0};
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSkeletons);
}
BENCHMARK(BM_PlainSkeletonLoop)->Unit(benchmark::kMillisecond);

// ---- hit tests ----

void BM_SkeletonPointAndRectangleTests(benchmark::State& state) {
  Scene scene;
  CSkeletonInstance& s = *scene.states[0];
  s.Pose(5, 100, 100, 1, 1, 0, nullptr, nullptr);
  int hits = 0;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k) {
      const float x = 60 + float(k % 10) * 8, y = 60 + float(k / 10) * 8;
      hits += s.CollidePoint(5, 100, 100, 1, 1, 0, x, y);
      hits += s.CollideRectangle(5, 100, 100, 1, 1, 0, x, y, x + 6, y + 6);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_SkeletonPointAndRectangleTests);

bool Crosses(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
  const auto side = [](float px, float py, float qx, float qy, float rx, float ry) {
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  const float d1 = side(cx, cy, dx, dy, ax, ay), d2 = side(cx, cy, dx, dy, bx, by);
  const float d3 = side(ax, ay, bx, by, cx, cy), d4 = side(ax, ay, bx, by, dx, dy);
  return d1 * d2 <= 0 && d3 * d4 <= 0;
}

void BM_PlainPolygonTests(benchmark::State& state) {
  const float p[12] = {60, 60, 140, 60, 140, 100, 100, 100, 100, 140, 60, 140};
  const int n = 6;
  int hits = 0;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k) {
      const float x = 60 + float(k % 10) * 8, y = 60 + float(k / 10) * 8;
      bool inside = false;
      for (int i = 0, j = n - 1; i < n; j = i++) {
        if ((p[2 * i + 1] < y) != (p[2 * j + 1] < y) &&
            x < (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) / (p[2 * j + 1] - p[2 * i + 1]) + p[2 * i])
          inside = !inside;
      }
      hits += inside;
      // The diagonal, then the four edges, as the skeleton's rectangle test orders them.
      const float segments[5][4] = {{x, y, x + 6, y + 6}, {x, y, x + 6, y}, {x + 6, y, x + 6, y + 6},
                                    {x + 6, y + 6, x, y + 6}, {x, y + 6, x, y}};
      bool crossed = false;
      for (const auto& g : segments) {
        for (int i = 0, j = n - 1; i < n && !crossed; j = i++)
          crossed = Crosses(g[0], g[1], g[2], g[3], p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1]);
      }
      hits += crossed;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_PlainPolygonTests);

}  // namespace
