// One frame of a 10,000-particle scene (a stream of 100 a step living 100 steps, gravity, three
// colours, three alphas, the built-in disk): the system's update and its drawing into the
// recording fake and into the GL back end on llvmpipe at 640 x 360, against a plain loop over a
// struct array doing the same maths and writing the same 60,000 vertices. bench/love_particles
// runs the same scene in LÖVE's ParticleSystem for the GL figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/hash.h"
#include "gpu/fake_device.h"
#include "particles/particles.h"
#include "render/builtin_images.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"

namespace {

constexpr int32_t kPerStep = 100, kLife = 100;
constexpr float kDegToRad = 3.1415927f / 180.0f;

std::unique_ptr<gpu::Device> MakeFake(std::string*) {
  return std::make_unique<gpu::FakeDevice>();
}

// The scene, warmed up to its steady 10,000 particles, then one update and one drawing a frame.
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
  Render_InstallTextureNatives();
  size_t bytes = 0;
  const uint8_t* table = BuiltinImages_Table(&bytes);
  TexturePages_Set(table, bytes);
  Particle_Init();
  Particle_CreateShapeRecords();
  Random_Seed(1);
  const int32_t type = ParticleType_Create();
  ParticleType_SetShape(type, 1);
  ParticleType_SetLife(type, kLife, kLife);
  ParticleType_SetSpeed(type, 1, 3, 0, 0);
  ParticleType_SetDirection(type, 0, 360, 0, 0);
  ParticleType_SetGravity(type, 0.05f, 270);
  ParticleType_SetColour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
  ParticleType_SetAlpha3(type, 1, 0.5f, 0);
  ParticleType_SetSize(type, 0.2f, 0.2f, 0, 0);
  const int32_t ps = ParticleSystem_Create();
  const int32_t emitter = ParticleEmitter_Create(ps);
  ParticleEmitter_SetRegion(ps, emitter, 300, 340, 160, 200, 0, 0);
  ParticleEmitter_Stream(ps, emitter, type, kPerStep);
  for (int i = 0; i < kLife + 1; ++i)
    ParticleSystem_Update(ps);
  auto* fake = gl ? nullptr : static_cast<gpu::FakeDevice*>(Display_Device());
  for (auto _ : state) {
    Display_BeginFrame();
    ParticleSystem_Update(ps);
    ParticleSystem_DrawIt(ps);
    Display_EndFrame();
    if (gl)
      Display_PresentFrame();
    else
      fake->ClearLog();
  }
  state.counters["particles"] = ParticleSystem_CountParticles(ps);
  state.SetItemsProcessed(state.iterations() * ParticleSystem_CountParticles(ps));
  Particle_FreeAll();
  TexturePages_Set(nullptr, 0);
  Display_ResetForTests();
}

void BM_ParticleFrameIntoFake(benchmark::State& state) {
  Frames(state, false);
}
void BM_ParticleFrameIntoGl(benchmark::State& state) {
  Frames(state, true);
}
BENCHMARK(BM_ParticleFrameIntoFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleFrameIntoGl)->Unit(benchmark::kMillisecond);

// The same scene as plain data: the same passes and the same vertices, nothing else.
struct Plain {
  float x, y, speed, direction, size, alpha;
  int32_t age, life;
  uint32_t colour;
};

uint32_t Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF),
                cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lrint(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

float Draw(float min, float max) {
  return min + static_cast<float>(Random_Real(1.0)) * (max - min);
}

void BM_PlainParticleLoop(benchmark::State& state) {
  std::vector<Plain> live;
  std::vector<TexVertex> out;
  Random_Seed(1);
  auto step = [&] {
    size_t kept = 0;
    for (Plain& p : live) {
      if (++p.age >= p.life) continue;
      live[kept++] = p;
    }
    live.resize(kept);
    for (Plain& p : live) {
      const float g = 0.05f, gd = 270 * kDegToRad, d = p.direction * kDegToRad;
      const float dx = std::cos(d) * p.speed + std::cos(gd) * g;
      const float dy = -std::sin(d) * p.speed - std::sin(gd) * g;
      const float a = std::atan2(dy, dx) * 180.0f / 3.1415927f;
      p.direction = a <= 0 ? -a : 360 - a;
      p.speed = std::sqrt(dx * dx + dy * dy);
      p.x += std::cos(p.direction * kDegToRad) * p.speed;
      p.y -= std::sin(p.direction * kDegToRad) * p.speed;
      const float u = std::min(2.0f, 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life));
      p.colour = u < 1 ? Lerp(0x0000FF, 0x00FF00, u) : Lerp(0x00FF00, 0xFF0000, u - 1);
      p.alpha = u < 1 ? (1 - u) + u * 0.5f : (2 - u) * 0.5f;
    }
    for (int i = 0; i < kPerStep; ++i) {
      Plain p{};
      p.x = Draw(300, 340), p.y = Draw(160, 200);
      p.speed = Draw(1, 3), p.direction = Draw(0, 360);
      p.size = 0.2f, p.alpha = 1, p.life = kLife, p.colour = 0x0000FF;
      live.push_back(p);
    }
  };
  auto draw = [&] {
    out.resize(live.size() * 6);
    TexVertex* v = out.data();
    for (const Plain& p : live) {
      const float px = std::trunc(p.x), py = std::trunc(p.y), h = 32 * p.size;
      const uint32_t word =
          p.colour | static_cast<uint32_t>(std::clamp(p.alpha * 255, 0.0f, 255.0f)) << 24;
      const TexVertex tl{0, 0, word, px - h, py - h, 0}, tr{1, 0, word, px + h, py - h, 0};
      const TexVertex br{1, 1, word, px + h, py + h, 0}, bl{0, 1, word, px - h, py + h, 0};
      v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
      v += 6;
    }
  };
  for (int i = 0; i < kLife + 1; ++i)
    step();
  for (auto _ : state) {
    step();
    draw();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["particles"] = static_cast<double>(live.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMillisecond);

}  // namespace
