// One frame of a 320 x 240 view over a builder-made room: a 128 x 128-cell tile map of 16 x 16
// tiles and 1,000 sprite instances on three layers, drawn by FrameRender_DrawFrame into the
// recording fake; against a plain loop writing the same vertices (the visible tiles and the
// instances' quads). BM_DrawFrameIntoGl draws the same frame on the GL back end and presents it
// (llvmpipe; bench/love_frame draws the same quads in LÖVE): the device is chosen once per
// process, so it runs only when selected alone (--benchmark_filter=IntoGl).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "camera/camera.h"
#include "frame/frame_render.h"
#include "gpu/fake_device.h"
#include "graphics/background.h"
#include "graphics/sprite_textures.h"
#include "host/loader.h"
#include "host/room_flow.h"
#include "host/runner.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "room/room.h"
#include "texture/texture.h"

namespace {

constexpr int32_t kInstances = 1000;
constexpr int32_t kCells = 128;
constexpr int32_t kViewW = 320, kViewH = 240;
// Tiles the view's bounds reach: columns 0..20 and rows 0..15 (the edge cells are kept).
constexpr int32_t kVisibleTiles = 21 * 16;

std::unique_ptr<gpu::Device> MakeFake(std::string*) {
  return std::make_unique<gpu::FakeDevice>();
}

builder::GameDataBuilder Game() {
  builder::GameDataBuilder b;
  b.header.window_width = kViewW;
  b.header.window_height = kViewH;
  builder::SpriteDef sprite{
      .name = "spr", .width = 8, .height = 8, .bbox_right = 7, .bbox_bottom = 7};
  builder::PackSprite(b, sprite, {{8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu)}}, false);
  b.sprites.push_back(sprite);
  builder::SpriteDef scratch{.name = "scratch"};
  builder::PackSprite(b, scratch, {{64, 64, std::vector<uint32_t>(64 * 64, 0xFF808080u)}}, false);
  std::vector<int32_t> frames(16);
  for (int32_t i = 0; i < 16; ++i)
    frames[i] = i;
  b.backgrounds.push_back({.name = "ts",
                           .tileset_version = 2,
                           .tile_width = 16,
                           .tile_height = 16,
                           .columns = 4,
                           .frames_per_tile = 1,
                           .tile_frames = frames,
                           .texture_entry = scratch.frames[0]});
  b.objects.push_back({.name = "obj", .sprite = 0});
  builder::RoomDef room{
      .name = "rm", .width = kCells * 16, .height = kCells * 16, .flags = 1, .record_version = 2};
  room.views = {{.visible = true,
                 .width = kViewW,
                 .height = kViewH,
                 .port_width = kViewW,
                 .port_height = kViewH}};
  builder::RoomLayerDef tiles{.name = "Tiles",
                              .id = 1,
                              .kind = 4,
                              .depth = 300,
                              .tileset = 0,
                              .width = kCells,
                              .height = kCells};
  tiles.cells.resize(kCells * kCells);
  for (size_t i = 0; i < tiles.cells.size(); ++i)
    tiles.cells[i] = 1 + static_cast<uint32_t>(i % 15);
  room.layers = {tiles};
  for (int32_t l = 0; l < 3; ++l)
    room.layers.push_back(
        {.name = "Instances" + std::to_string(l), .id = 2 + l, .kind = 2, .depth = 200 - 100 * l});
  for (int32_t i = 0; i < kInstances; ++i) {
    const int32_t id = 100001 + i;
    room.instances.push_back(
        {.x = (i * 7) % (kViewW - 8), .y = (i * 13) % (kViewH - 8), .object = 0, .id = id});
    room.layers[1 + i % 3].instance_ids.push_back(id);
  }
  b.rooms.push_back(room);
  return b;
}

// The runner's installs, the game loaded and its room started, once for every run of the case
// (the process ends with it).
enum class Device { kNone, kFake, kGl };
Device g_device = Device::kNone;

bool SetUpOnce(Device device) {
  static const bool ready = [device] {
    g_device = device;
    if (device == Device::kGl) {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    }
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(device == Device::kGl ? nullptr : MakeFake);
    Background_UseTileSets();
    Texture_Install();
    Background_UseTextureTable();
    Sprite_UseTextureTable();
    Render_Install();
    Camera_Install();
    FrameRender_Install();
    if (!Graphics_InitDisplay(kViewW, kViewH, 0)) return false;
    builder::BuildOutput out = Game().WriteToMemory();
    Loader_SetGameData(std::move(out.bytes));
    Code_Load();
    if (!LoadGameData()) return false;
    Run_StartRoom(0, true);
    return Room_Current() != nullptr;
  }();
  return ready && g_device == device;
}

void BM_DrawFrameIntoFake(benchmark::State& state) {
  if (!SetUpOnce(Device::kFake)) {
    state.SkipWithError("the game did not load, or the process drew on GL first");
    return;
  }
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  uint64_t vertices = 0;
  for (auto _ : state) {
    Graphics_BeginFrame();
    FrameRender_DrawFrame();
    Graphics_EndFrame(false);
    vertices = 0;
    for (const gpu::Record& r : fake->Log())
      if (r.op == gpu::Op::kDraw) vertices += r.a;
    fake->ClearLog();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFrameIntoFake)->Unit(benchmark::kMicrosecond);

// The same frame on llvmpipe, presented each time (the swap chain waits on nothing: no vsync).
void BM_DrawFrameIntoGl(benchmark::State& state) {
  if (!SetUpOnce(Device::kGl)) {
    state.SkipWithError("no GL device, or the process drew into the fake first (run it alone)");
    return;
  }
  for (auto _ : state) {
    Graphics_BeginFrame();
    FrameRender_DrawFrame();
    Graphics_EndFrame(true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFrameIntoGl)->Unit(benchmark::kMillisecond);

// The same vertices written by a loop that knows the tiles and the instances' places.
void BM_PlainLoopSameVertices(benchmark::State& state) {
  std::vector<TexVertex> out(static_cast<size_t>(kVisibleTiles + kInstances) * 6);
  for (auto _ : state) {
    TexVertex* v = out.data();
    for (int32_t row = 0; row < 16; ++row)
      for (int32_t col = 0; col < 21; ++col, v += 6) {
        const int32_t t = 1 + (row * kCells + col) % 15;
        const float u0 = static_cast<float>(t % 4) * 0.25f, v0 = static_cast<float>(t / 4) * 0.25f;
        const float x = static_cast<float>(col * 16), y = static_cast<float>(row * 16);
        const TexVertex tl{u0, v0, 0xFFFFFFFFu, x, y, 300},
            tr{u0 + 0.25f, v0, 0xFFFFFFFFu, x + 16, y, 300};
        const TexVertex bl{u0, v0 + 0.25f, 0xFFFFFFFFu, x, y + 16, 300};
        const TexVertex br{u0 + 0.25f, v0 + 0.25f, 0xFFFFFFFFu, x + 16, y + 16, 300};
        v[0] = tl, v[1] = tr, v[2] = bl, v[3] = bl, v[4] = tr, v[5] = br;
      }
    for (int32_t i = 0; i < kInstances; ++i, v += 6) {
      const float x = static_cast<float>((i * 7) % (kViewW - 8));
      const float y = static_cast<float>((i * 13) % (kViewH - 8));
      const TexVertex tl{0, 0, 0xFFFFFFFFu, x, y, 0}, tr{0.1f, 0, 0xFFFFFFFFu, x + 8, y, 0};
      const TexVertex br{0.1f, 1, 0xFFFFFFFFu, x + 8, y + 8, 0}, bl{0, 1, 0xFFFFFFFFu, x, y + 8, 0};
      v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = static_cast<double>(out.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainLoopSameVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
