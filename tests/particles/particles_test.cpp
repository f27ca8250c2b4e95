// Particle types, systems and emitters: what a seed produces, the motion and appearance passes,
// emitter regions and distributions, and scripts' bad counts against the particle limit.
#include "particles/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "draw/draw_state.h"
#include "runtime/error.h"

namespace {

struct CaptureConsole : tagIConsole {
  std::vector<std::string> lines;
  void Print(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lines.push_back(buffer);
  }
};

class ParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_Init();
    Random_Seed(1234);
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = saved_;
    ParticleSystem_SetParticleLimit(1000000);
    Particle_FreeAll();
  }
  const CParticle& Only(int32_t ps) {
    return ParticleSystem_Get(ps)->particles.at(0);
  }
  CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

// How many generator words a call consumed, measured against a reseeded copy.
int WordsUsed(void (*action)()) {
  Random_Seed(77);
  action();
  uint32_t next = Random_NextWell512();
  for (int used = 0; used < 32; ++used) {
    Random_Seed(77);
    for (int i = 0; i < used; ++i) Random_NextWell512();
    if (Random_NextWell512() == next) return used;
  }
  return -1;
}

TEST_F(ParticlesTest, BirthDrawsOnlyWhatItsRangesNeed) {
  static int32_t type, ps;
  type = ParticleType_Create();
  ps = ParticleSystem_Create();
  EXPECT_EQ(WordsUsed([] { ParticleSystem_CreateParticles(ps, 0, 0, type, 1); }), 1);
  ParticleType_SetSpeed(type, 1, 3, 0, 0);
  EXPECT_EQ(WordsUsed([] { ParticleSystem_CreateParticles(ps, 0, 0, type, 1); }), 2);
  ParticleType_SetSpeed(type, 5, 3, 0, 0);  // min > max: min, nothing drawn
  EXPECT_EQ(WordsUsed([] { ParticleSystem_CreateParticles(ps, 0, 0, type, 1); }), 1);
  EXPECT_EQ(ParticleSystem_Get(ps)->particles.back().speed, 5.0f);

  // One seed, byte-identical particles.
  ParticleType_SetSpeed(type, 1, 3, 0.1f, 0.5f);
  ParticleType_SetDirection(type, 0, 360, 0, 0);
  ParticleType_SetColourHSV(type, 0, 255, 0, 255, 0, 255);
  ParticleType_SetSprite(type, 3, true, false, true);
  std::vector<CParticle> runs[2];
  for (auto& run : runs) {
    ParticleSystem_ClearParticles(ps);
    Random_Seed(9);
    ParticleSystem_CreateParticles(ps, 1, 2, type, 20);
    run = ParticleSystem_Get(ps)->particles;
  }
  ASSERT_EQ(runs[0].size(), 20u);
  EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), 20 * sizeof(CParticle)), 0);
}

TEST_F(ParticlesTest, GravityBendsThePath) {
  int32_t type = ParticleType_Create();
  ParticleType_SetSpeed(type, 2, 2, 0, 0);
  ParticleType_SetGravity(type, 0.5f, 270);
  int32_t ps = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps, 100, 100, type, 1);
  struct Expect { int steps; float x, y, speed, direction; };
  const Expect table[] = {{1, 102, 100.5f, 2.0616f, 345.964f},
                          {4, -1, -1, 2.8284f, 315.0f},
                          {10, 120, 127.5f, 5.3852f, 291.801f}};
  int done = 0;
  for (const Expect& e : table) {
    for (; done < e.steps; ++done) ParticleSystem_Update(ps);
    const CParticle& p = Only(ps);
    if (e.x >= 0) {
      EXPECT_NEAR(p.x, e.x, 1e-3) << e.steps;
      EXPECT_NEAR(p.y, e.y, 1e-3) << e.steps;
    }
    EXPECT_NEAR(p.speed, e.speed, 1e-3) << e.steps;
    EXPECT_NEAR(p.direction, e.direction, 1e-3) << e.steps;
  }

  int32_t slow = ParticleType_Create();
  ParticleType_SetSpeed(slow, 0.5f, 0.5f, -1, 0);
  int32_t ps2 = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps2, 0, 0, slow, 1);
  ParticleSystem_Update(ps2);
  ParticleSystem_Update(ps2);
  EXPECT_EQ(Only(ps2).speed, 0.0f);
  EXPECT_EQ(Only(ps2).x, 0.0f);
}

TEST_F(ParticlesTest, ColourAndAlphaOverLife) {
  int32_t ps = ParticleSystem_Create();
  auto at = [&](int32_t type, int age) {
    ParticleSystem_ClearParticles(ps);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
    for (int i = 0; i < age; ++i) ParticleSystem_Update(ps);
    return Only(ps);
  };
  int32_t fade = ParticleType_Create();
  ParticleType_SetLife(fade, 10, 10);
  ParticleType_SetAlpha3(fade, 1, 0.5f, 0);
  const int bytes[][2] = {{1, 229}, {2, 204}, {3, 178}, {5, 127}, {9, 25}};
  for (const auto& b : bytes) EXPECT_EQ(Colour_AlphaToByte(at(fade, b[0]).alpha), b[1]) << b[0];

  int32_t two = ParticleType_Create();
  ParticleType_SetLife(two, 10, 10);
  ParticleType_SetColour2(two, 0x0000FF, 0x00FF00);
  int32_t three = ParticleType_Create();
  ParticleType_SetLife(three, 10, 10);
  ParticleType_SetColour3(three, 0x0000FF, 0x00FF00, 0xFF0000);
  struct Case { int32_t type; int age; int32_t colour; };
  const Case cases[] = {{two, 0, 0x0000FF}, {two, 2, 0x0033CC}, {two, 5, 0x008080},
                        {three, 5, 0x00FF00}, {three, 7, 0x669900}};
  for (const Case& c : cases) EXPECT_EQ(at(c.type, c.age).colour, c.colour) << c.age;

  int32_t rgb = ParticleType_Create();
  ParticleType_SetColourRGB(rgb, 255, 255, 0, 0, 0, 0);
  EXPECT_EQ(at(rgb, 0).colour, 0x0000FF);
  ParticleType_SetColourRGB(rgb, 256, 256, 0, 0, 9, 9);
  EXPECT_EQ(at(rgb, 0).colour, 0x090000);

  // A given colour survives the update except where the type's colour moves with age.
  for (int32_t type : {rgb, two}) {
    ParticleSystem_ClearParticles(ps);
    ParticleSystem_CreateParticlesColour(ps, 0, 0, type, 0x123456, 1);
    ParticleSystem_Update(ps);
    EXPECT_EQ(Only(ps).colour == 0x123456, type == rgb);
  }
}

TEST_F(ParticlesTest, TypeDefaultsClearAndDestroy) {
  int32_t t = ParticleType_Create();
  ParticleType_SetBlend(t, true);
  ParticleType_SetSprite(t, 4, false, false, false);
  ParticleType_SetAlpha2(t, 1, 0);
  EXPECT_EQ(ParticleType_Get(t)->alpha2, 0.5f);
  ParticleType_SetShape(t, 3);
  EXPECT_EQ(ParticleType_Get(t)->sprite, -1);
  ParticleType_Clear(t);
  EXPECT_TRUE(ParticleType_Get(t)->additive);
  EXPECT_EQ(ParticleType_Get(t)->lifeMin, 100);
  EXPECT_EQ(ParticleType_Get(t)->gravityDirection, 270.0f);

  // A destroyed type's particles age and die but do not move.
  ParticleType_SetLife(t, 3, 3);
  ParticleType_SetSpeed(t, 1, 1, 0, 0);
  int32_t ps = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps, 5, 5, t, 2);
  ParticleType_Destroy(t);
  EXPECT_FALSE(ParticleType_Exists(t));
  ParticleSystem_Update(ps);
  EXPECT_EQ(Only(ps).x, 5.0f);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 0);
  EXPECT_EQ(ParticleType_Create(), t);  // the free slot is reused
  EXPECT_EQ(ParticleType_CountAllocated(), 1);
}

TEST_F(ParticlesTest, EmitterRegions) {
  int32_t type = ParticleType_Create();
  int32_t ps = ParticleSystem_Create();
  int32_t em = ParticleEmitter_Create(ps);
  ParticleEmitter_SetRegion(ps, em, 100, 300, 50, 150, 1, 0);
  ParticleEmitter_Burst(ps, em, type, 10000);
  ASSERT_EQ(ParticleSystem_CountParticles(ps), 10000);
  for (const CParticle& p : ParticleSystem_Get(ps)->particles) {
    float u = (p.x - 200) / 100, v = (p.y - 100) / 50;
    ASSERT_LE(u * u + v * v, 1.0001f);
  }
  ParticleSystem_ClearParticles(ps);
  ParticleEmitter_SetRegion(ps, em, 0, 10, 0, 20, 3, 1);
  ParticleEmitter_Burst(ps, em, type, 1000);
  for (const CParticle& p : ParticleSystem_Get(ps)->particles) ASSERT_NEAR(p.y, 2 * p.x, 1e-3);
  ParticleSystem_ClearParticles(ps);
  ParticleEmitter_SetRegion(ps, em, 7, 7, 0, 20, 0, 0);
  ParticleEmitter_Burst(ps, em, type, 100);
  for (const CParticle& p : ParticleSystem_Get(ps)->particles) ASSERT_EQ(p.x, 7.0f);

  ParticleSystem_ClearParticles(ps);
  for (int i = 0; i < 4000; ++i) ParticleEmitter_Burst(ps, em, type, -4);
  EXPECT_GT(ParticleSystem_CountParticles(ps), 880);
  EXPECT_LT(ParticleSystem_CountParticles(ps), 1120);

  // Gaussian values gather mid-range, inverse gaussian at the ends.
  int middle[3] = {0, 0, 0};
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < 3000; ++i) {
      float x = Particle_DistributedRandom(0, 1, d);
      ASSERT_GE(x, 0.0f);
      ASSERT_LE(x, 1.0f);
      middle[d] += (x > 0.25f && x < 0.75f) ? 1 : 0;
    }
  EXPECT_GT(middle[1], middle[0] + 500);
  EXPECT_LT(middle[2], middle[0] - 500);

  ParticleSystem_ClearParticles(ps);
  ParticleEmitter_Stream(ps, em, type, 3);
  ParticleSystem_Update(ps);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 6);

  int32_t second = ParticleEmitter_Create(ps);
  EXPECT_EQ(ParticleEmitter_CountLive(), 2);
  ParticleSystem_Reset(ps);
  EXPECT_EQ(ParticleEmitter_CountLive(), 0);
  EXPECT_FALSE(ParticleEmitter_Exists(ps, second));
  ParticleEmitter_Stream(ps, 5, type, 1);
  EXPECT_EQ(console_.lines.back(), "part_emitter_stream :: specified emitter does not exist\n");
}

TEST_F(ParticlesTest, ScriptCountsStopAtTheLimit) {
  ParticleSystem_SetParticleLimit(1000);
  int32_t type = ParticleType_Create();
  int32_t ps = ParticleSystem_Create();
  ParticleSystem_CreateParticles(ps, 0, 0, type, 10);
  struct Case { double count; int32_t expect; size_t lines; };
  const Case cases[] = {{std::nan(""), 10, 0}, {-5, 10, 0}, {2e9, 1000, 1}};
  for (const Case& c : cases) {
    console_.lines.clear();
    // Scripts' numbers reach here as int32 after the argument conversion.
    int32_t n = std::isnan(c.count) ? 0 : static_cast<int32_t>(static_cast<int64_t>(c.count));
    ParticleSystem_CreateParticles(ps, 0, 0, type, n);
    EXPECT_EQ(ParticleSystem_CountParticles(ps), c.expect) << c.count;
    EXPECT_EQ(console_.lines.size(), c.lines) << c.count;
  }
  EXPECT_EQ(console_.lines.back(), "part_particles_create :: particle limit reached\n");

  int32_t em = ParticleEmitter_Create(ps);
  ParticleSystem_ClearParticles(ps);
  ParticleEmitter_Burst(ps, em, type, std::numeric_limits<int32_t>::min());
  EXPECT_LE(ParticleSystem_CountParticles(ps), 1);

  // Types that spawn each other, and a chain of deaths at life 0, end the pass at the limit.
  int32_t a = ParticleType_Create(), b = ParticleType_Create();
  ParticleType_SetStep(a, 5, b);
  ParticleType_SetStep(b, 5, a);
  ParticleSystem_ClearParticles(ps);
  ParticleSystem_CreateParticles(ps, 0, 0, a, 1);
  for (int i = 0; i < 5; ++i) ParticleSystem_Update(ps);
  EXPECT_LE(ParticleSystem_CountParticles(ps), 1000);
  int32_t d = ParticleType_Create();
  ParticleType_SetLife(d, 0, 0);
  ParticleType_SetDeath(d, 2, d);
  ParticleSystem_ClearParticles(ps);
  ParticleSystem_CreateParticles(ps, 0, 0, d, 1);
  ParticleSystem_Update(ps);
  EXPECT_LE(ParticleSystem_CountParticles(ps), 1000);

  // Positions that are not numbers move and age without harm.
  int32_t wild = ParticleType_Create();
  ParticleType_SetSpeed(wild, 1e30f, 1e30f, 0, 0);
  ParticleSystem_ClearParticles(ps);
  ParticleSystem_CreateParticles(ps, std::nanf(""), 1e30f, wild, 2);
  ParticleSystem_Update(ps);
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 2);

  // A type that steps itself is an error.
  int32_t self = ParticleType_Create();
  ParticleType_SetStep(self, 1, self);
  ParticleSystem_ClearParticles(ps);
  ParticleSystem_CreateParticles(ps, 0, 0, self, 1);
  ErrorSuppressScope quiet;
  Error_ClearOccurred();
  ParticleSystem_Update(ps);
  EXPECT_TRUE(Error_Occurred());
  EXPECT_EQ(ParticleSystem_CountParticles(ps), 1);
}

}  // namespace
