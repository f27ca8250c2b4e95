// Golden frames on the GL back end (SDL's offscreen driver over llvmpipe): particle systems made
// by an instance's Create event draw where their layer elements stand, with the built-in shape
// artwork and additive blending, under a nearer layer's sprite.
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "particles/particles.h"
#include "room/layers.h"
#include "room/room.h"

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;

constexpr uint32_t kBlue = Abgr(0, 0, 255), kGreen = Abgr(0, 255, 0);
constexpr uint32_t kMagenta = Abgr(255, 0, 255), kBlack = Abgr(0, 0, 0);

class ParticleGoldenTest : public frametest::RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    Particles_Install();
  }
};

// A type of one colour (24-bit, red in the low byte) and shape at a quarter size.
int32_t Type(int32_t shape, uint32_t colour, bool additive) {
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, shape);
  ParticleType_SetColour1(t, colour);
  ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
  ParticleType_SetBlend(t, additive);
  return t;
}

TEST_F(ParticleGoldenTest, SystemsDrawOnTheirLayersWithTheBuiltInShapes) {
  builder::GameDataBuilder b = NewGame(64, 48);
  const int32_t blue = frametest::AddSolidSprite(b, "spr_blue", 8, 8, kBlue);
  builder::ObjectDef maker{.name = "obj_maker"};
  maker.events = {{.type = 0, .number = 0, .code = frametest::CODE_tkl_ev0}};
  b.objects.push_back(maker);
  frametest::g_events[0] = [](CInstance*) {
    // On "fx": a red square with an additive blue one over it at (16, 16).
    const CLayer* fx = Layer_FindLayerByName(Room_Current(), "fx");
    ASSERT_NE(fx, nullptr);
    const int32_t onFx = ParticleSystem_Create(fx->id, false);
    ParticleSystem_CreateParticles(onFx, 16, 16, Type(2, 0x0000FF, false), 1);
    ParticleSystem_CreateParticles(onFx, 16, 16, Type(2, 0xFF0000, true), 1);
    // At depth 0 on an automatic layer: a green disk at (40, 24), under the front sprite at
    // (44, 20).
    const int32_t atDepth = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(atDepth, 40, 24, Type(1, 0x00FF00, false), 1);
  };
  builder::RoomDef room{.name = "rm", .width = 64, .height = 48, .colour = 0, .record_version = 2};
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  builder::RoomLayerDef front{.name = "Front", .id = 1, .kind = 3, .depth = -100};
  front.sprites = {{.asset = blue, .x = 44, .y = 20}};
  builder::RoomLayerDef instances{.name = "Instances", .id = 2, .kind = 2, .depth = 0};
  instances.instance_ids = {100001};
  builder::RoomLayerDef fx{.name = "fx", .id = 3, .kind = 2, .depth = 100};
  room.layers = {front, instances, fx};
  b.rooms.push_back(room);

  const int code = Run(b, 1);
  EXPECT_EQ(code, 0) << Log();
  ASSERT_EQ(frames_.size(), 1u) << Log();
  const frametest::Frame& f = frames_[0];
  ASSERT_FALSE(f.bytes.empty());
  frametest::ExpectPixels(
      f, {
             {16, 16, kMagenta, "red square with blue added"},
             {10, 10, kMagenta, "inside the square's artwork (pixels 3..60 at a quarter)"},
             {7, 7, kBlack, "outside the square"},
             {38, 26, kGreen, "the disk"},
             {33, 17, kBlack, "the disk's corner is outside it"},
             {45, 22, kBlue, "the front layer's sprite over the disk"},
             {60, 44, kBlack, "room colour"},
         });
}

}  // namespace
