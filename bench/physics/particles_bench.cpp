// Particles against plain loops: one step of 10,000 particles resting in a static box against a
// loop over arrays applying gravity, integration and a floor clamp to the same particles; and
// physics_particle_draw of 10,000 particles against a loop writing the same 60,000 vertices.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "physics/particles.h"
#include "physics/physics.h"
#include "render/texture_draw.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

constexpr int kSide = 100;  // 100 x 100 particles
constexpr float kRadius = 0.1f;
constexpr float kDt = 1.0f / 60.0f;

// A world with a static box (floor and two walls) holding a settled pool of 10,000 particles.
std::unique_ptr<CPhysicsWorld> RestingPool() {
  auto w = std::make_unique<CPhysicsWorld>(0.1f, 60);
  w->SetGravity(0, 10);
  b2BodyDef bd;
  b2Body* box = w->world->CreateBody(&bd);
  b2PolygonShape part;
  const float width = kSide * 0.75f * 2 * kRadius;
  part.SetAsBox(width, 0.5f, b2Vec2(width / 2, 20.5f), 0);
  box->CreateFixture(&part, 0);
  part.SetAsBox(0.5f, 20, b2Vec2(-0.5f, 0), 0);
  box->CreateFixture(&part, 0);
  part.SetAsBox(0.5f, 20, b2Vec2(width + 0.5f, 0), 0);
  box->CreateFixture(&part, 0);
  CPhysicsParticleSystem& ps = *w->particles;
  ps.SetRadius(kRadius);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      ps.CreateParticle(0, b2Vec2(0.1f + i * ps.Stride(), 20.0f - kRadius - j * ps.Stride()),
                        b2Vec2(0, 0), ParticleColour{255, 255, 255, 255}, 0);
    }
  }
  for (int k = 0; k < 120; ++k) ps.Step(kDt);
  return w;
}

void BM_ParticleStepRestingPool(benchmark::State& state) {
  std::unique_ptr<CPhysicsWorld> w = RestingPool();
  // How packed the resting pool is: pairs closer than a diameter, per particle.
  const std::vector<b2Vec2>& p = w->particles->position;
  int64_t pairs = 0;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = i + 1; j < p.size(); ++j)
      pairs += b2DistanceSquared(p[i], p[j]) < 4 * kRadius * kRadius ? 1 : 0;
  state.counters["pairs_per_particle"] = static_cast<double>(pairs) / static_cast<double>(p.size());
  for (auto _ : state) {
    w->particles->Step(kDt);
    benchmark::DoNotOptimize(w->particles->position.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ParticleStepRestingPool)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopGravityIntegrateClamp(benchmark::State& state) {
  std::unique_ptr<CPhysicsWorld> w = RestingPool();
  std::vector<b2Vec2> p = w->particles->position, v = w->particles->velocity;
  const float floorY = 20.0f - kRadius;
  for (auto _ : state) {
    for (size_t i = 0; i < p.size(); ++i) {
      v[i].y += 10.0f * kDt;
      p[i] += kDt * v[i];
      if (p[i].y > floorY) {
        p[i].y = floorY;
        v[i].y = 0;
      }
    }
    benchmark::DoNotOptimize(p.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainLoopGravityIntegrateClamp)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Drawing into a plain block in place of the batch

std::vector<TexVertex>& Block() {
  static std::vector<TexVertex> block(16384);
  return block;
}

void* IntoBlock(int32_t, CNativeTexture*, int32_t, int32_t count) {
  if (Block().size() < static_cast<size_t>(count)) Block().resize(static_cast<size_t>(count));
  return Block().data();
}

struct DrawScene {
  std::unique_ptr<CPhysicsWorld> world;
  CTexturePageEntry entry{};
  int32_t sprite = -1;
};

DrawScene& Scene() {
  static DrawScene* s = [] {
    auto* d = new DrawScene;
    d->world = std::make_unique<CPhysicsWorld>(0.1f, 60);
    for (int k = 0; k < kSide * kSide; ++k)
      PhysicsParticle_Create(*d->world, 0, float(k % 100) * 5, float(k / 100) * 5, 0, 0, 0xFF, 1, 0);
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    const int32_t page = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
    const int16_t v[] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
    for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
      d->entry.Set(static_cast<CTexturePageEntry::Field>(f), v[f]);
    d->sprite = Sprite_CreateFromSurface();
    Sprite_Get(d->sprite)->frameCount = 1;
    Sprite_Get(d->sprite)->frameEntries = {&d->entry};
    static const PhysicsDrawOps ops = {IntoBlock, [] { return 0.0f; }, nullptr, nullptr, nullptr,
                                       nullptr};
    Physics_SetDrawOps(&ops);
    return d;
  }();
  return *s;
}

void BM_ParticleDraw(benchmark::State& state) {
  DrawScene& s = Scene();
  for (auto _ : state) {
    PhysicsParticle_Draw(*s.world, 0, 0, s.sprite, 0);
    benchmark::DoNotOptimize(Block().data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopSixtyThousandVertices(benchmark::State& state) {
  DrawScene& s = Scene();
  const CPhysicsParticleSystem& ps = *s.world->particles;
  std::vector<TexVertex> out(60000);
  for (auto _ : state) {
    for (size_t i = 0; i < ps.position.size(); ++i) {
      const float l = ps.position[i].x * 10.0f, t = ps.position[i].y * 10.0f;
      const float r = l + 8, b = t + 8;
      const ParticleColour c = ps.colour[i];
      const uint32_t word = uint32_t{c.a} << 24 | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
      TexVertex* v = &out[i * 6];
      v[0] = {0, 0, word, l, t, 0};
      v[1] = {0.125f, 0, word, r, t, 0};
      v[2] = {0.125f, 0.125f, word, r, b, 0};
      v[3] = v[2];
      v[4] = {0, 0.125f, word, l, b, 0};
      v[5] = v[0];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainLoopSixtyThousandVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
