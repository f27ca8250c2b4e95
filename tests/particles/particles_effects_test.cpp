// The ready-made effects: the time scale from the target and measured rates, what each call adds
// and where, the two systems' depths in games with layers, and clearing.
#include <gtest/gtest.h>

#include "core/hash.h"
#include "host/main_loop.h"
#include "particles/particles.h"
#include "room/layers.h"
#include "room/room.h"

namespace {

constexpr int32_t kExplosion = 0, kFirework = 3, kRain = 10, kSnow = 11;
constexpr int32_t kRed = 0x0000FF;

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_Init();
    Random_Seed(99);
    Room_SetGameHasLayers(false);
    room_.speed = 30;
    room_.width = 640;
    room_.height = 480;
    Room_SetCurrent(&room_);
    MainLoop_State().fps = 30;
  }
  void TearDown() override {
    Particle_FreeAll();
    Layer_FreeRoomLayers(&room_);
    Room_SetCurrent(nullptr);
    Room_SetGameHasLayers(false);
    MainLoop_State().fps = 0;
    MainLoop_FrameTimer() = FrameTimer{};
  }
  static const std::vector<CParticle>& Particles(bool below) {
    return ParticleSystem_Get(Effect_System(below))->particles;
  }
  CRoom room_;
};

TEST_F(EffectsTest, TheTimeScaleStretchesLivesAndSlowsSpeeds) {
  struct Case {
    int32_t target, measured;
    float scale;
    int32_t lifeMin, lifeMax;
  };
  const Case cases[] = {
      {30, 30, 1.0f, 10, 15},                           // at 30 or less nothing is scaled
      {20, 60, 1.0f, 10, 15},  {60, 60, 0.5f, 20, 30},  // keeping up with 60
      {60, 40, 0.75f, 13, 20},                          // 60 / 40 = 1.5: the measured rate rules
      {60, 55, 0.5f, 20, 30},                           // within 1.2 of the target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " / " << c.measured);
    room_.speed = c.target;
    MainLoop_State().fps = c.measured;
    EXPECT_FLOAT_EQ(Effect_GetTimeScale(), c.scale);
    Effect_Clear();
    Effect_Create(false, kExplosion, 100, 100, 0, kRed);
    const std::vector<CParticle>& p = Particles(false);
    ASSERT_EQ(p.size(), 21u);
    for (int i = 0; i < 20; ++i) {
      EXPECT_GE(p[i].life, c.lifeMin);
      EXPECT_LE(p[i].life, c.lifeMax);
      EXPECT_FLOAT_EQ(p[i].speed, 2.0f * c.scale);
    }
  }
  // Games with layers take the frame timer's rate, not the room's speed.
  Room_SetGameHasLayers(true);
  room_.speed = 30;
  MainLoop_FrameTimer().SetFPS(60);
  MainLoop_State().fps = 60;
  EXPECT_FLOAT_EQ(Effect_GetTimeScale(), 0.5f);
  // No room and no layers: unscaled.
  Room_SetGameHasLayers(false);
  Room_SetCurrent(nullptr);
  EXPECT_FLOAT_EQ(Effect_GetTimeScale(), 1.0f);
}

TEST_F(EffectsTest, WhatEachCallAddsAndWhere) {
  Effect_Create(false, kExplosion, 50, 60, 0, kRed);
  const std::vector<CParticle>& above = Particles(false);
  ASSERT_EQ(above.size(), 21u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(above[i].colour, kRed) << i;
  EXPECT_EQ(above[20].colour, 0) << "the core is black";
  EXPECT_EQ(above[0].x, 50);
  EXPECT_EQ(above[0].y, 60);
  EXPECT_TRUE(Particles(true).empty());
  EXPECT_EQ(ParticleSystem_Get(Effect_System(true))->depth, 100000.0f);
  EXPECT_EQ(ParticleSystem_Get(Effect_System(false))->depth, -100000.0f);

  // Any size but 0 and 2 is medium: the medium explosion's size.
  Effect_Create(true, kExplosion, 0, 0, 7, kRed);
  EXPECT_FLOAT_EQ(Particles(true).at(0).size, 0.3f);

  struct Count {
    int32_t kind, size;
    size_t added;
  };
  for (const Count c : {Count{kFirework, 0, 75}, Count{kFirework, 1, 150}, Count{kFirework, 2, 250},
                        Count{kSnow, 2, 7}, Count{12, 1, 0}, Count{-1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.kind << " size " << c.size);
    Effect_Clear();
    Effect_Create(true, c.kind, 10, 10, c.size, kRed);
    EXPECT_EQ(Particles(true).size(), c.added);
  }

  // Rain falls along the top of the room wherever it is asked for.
  Effect_Clear();
  Effect_Create(true, kRain, -5000, 9000, 2, kRed);
  const std::vector<CParticle>& rain = Particles(true);
  ASSERT_EQ(rain.size(), 9u);
  for (const CParticle& p : rain) {
    EXPECT_GE(p.y, -30.0f);
    EXPECT_LT(p.y, -10.0f);
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LT(p.x, 1.2f * 640);
  }
  // Without a room, rain and snow add nothing.
  Effect_Clear();
  Room_SetCurrent(nullptr);
  Effect_Create(true, kRain, 0, 0, 2, kRed);
  EXPECT_TRUE(Particles(true).empty());
}

TEST_F(EffectsTest, ClearingKeepsTheSystemsAndTypes) {
  Effect_Create(true, kExplosion, 0, 0, 1, kRed);
  Effect_Create(false, kExplosion, 0, 0, 1, kRed);
  const int32_t types = ParticleType_CountAllocated();
  EXPECT_EQ(types, 35);
  Effect_Clear();
  EXPECT_TRUE(Particles(true).empty());
  EXPECT_TRUE(Particles(false).empty());
  EXPECT_EQ(ParticleType_CountAllocated(), types);
  EXPECT_EQ(ParticleSystem_CountAllocated(), 2);
  // A destroyed system is made again by the next effect; the types are not.
  ParticleSystem_Destroy(Effect_System(true));
  Effect_Create(true, kExplosion, 0, 0, 1, kRed);
  EXPECT_EQ(Particles(true).size(), 21u);
  EXPECT_EQ(ParticleType_CountAllocated(), types);
  // An emptied type table makes them again.
  Particle_Init();
  Effect_Create(true, kExplosion, 0, 0, 1, kRed);
  EXPECT_EQ(ParticleType_CountAllocated(), 35);
  EXPECT_EQ(Particles(true).size(), 21u);
}

TEST_F(EffectsTest, WithLayersTheSystemsReachTheirDepthsAfterTheStage) {
  Room_SetGameHasLayers(true);
  Effect_Create(true, kExplosion, 0, 0, 1, kRed);
  ParticleSystem_ProcessPendingDepths();
  for (const auto& [below, depth] : {std::pair{true, 50}, std::pair{false, -15000}}) {
    const int32_t layer = ParticleSystem_GetLayer(Effect_System(below));
    const CLayer* l = Layer_FindLayerById(&room_, layer);
    ASSERT_NE(l, nullptr) << below;
    EXPECT_EQ(l->depth, depth);
    EXPECT_TRUE(l->automatic);
    EXPECT_EQ(ParticleSystem_Get(Effect_System(below))->depth, static_cast<float>(depth));
  }
}

}  // namespace
