// A golden frame on the GL back end (SDL's offscreen driver over llvmpipe): an instance of a
// two-slot skeleton sprite drawn by the room, the later slot over the earlier.
#include <gtest/gtest.h>

#include "builder/skeleton.h"
#include "frame_fixture.h"
#include "room/skeleton.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace skeleton_golden_test {

namespace {

using frametest::Abgr;

constexpr uint32_t kRed = Abgr(255, 0, 0), kGreen = Abgr(0, 255, 0), kBlack = Abgr(0, 0, 0);

class SkeletonGoldenTest : public frametest::RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    skel::SkeletonSprite_Install();
    SkeletonInstance_Install();
  }
  void TearDown() override {
    Room_SkeletonHooks() = {};
    Sprite_SkeletonHooks() = {};
    skel::Atlas_SetPageHooks(nullptr);
    RunnerTest::TearDown();
  }
};

// Slot "a": a red 16 x 16 region on the root; slot "b": a green 8 x 8 region 8 pixels right.
// Each region has a page of its own colour.
TEST_F(SkeletonGoldenTest, ATwoSlotSkeletonDrawsAtItsInstance) {
  builder::SkeletonDef def{.bones = {{.name = "root"}}};
  def.slots = {{{.name = "a", .bone = "root", .attachment = "r"},
                {.name = "b", .bone = "root", .attachment = "g"}}};
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "a", .attachments = {{.key = "r", .width = 16, .height = 16}}},
                           {.slot = "b",
                            .attachments = {{.key = "g", .x = 8, .width = 8, .height = 8}}}}}}};
  def.animations = {{{.name = "still"}}};
  std::vector<builder::AtlasPageDef> pages(2);
  pages[0] = {.name = "red.png", .size = std::make_pair(16, 16)};
  pages[0].regions = {{.name = "r", .width = 16, .height = 16}};
  pages[1] = {.name = "green.png", .size = std::make_pair(8, 8)};
  pages[1].regions = {{.name = "g", .width = 8, .height = 8}};

  builder::GameDataBuilder b = NewGame(64, 48);
  b.header.major_version = 2;
  b.sprites.push_back({.name = "spr_skeleton", .extended = true, .kind = 2,
                       .skeleton_json = builder::WriteSkeletonJson(def),
                       .skeleton_atlas = builder::WriteAtlasText(pages),
                       .skeleton_textures = {builder::EncodePng(builder::SolidImage(16, 16, kRed)),
                                             builder::EncodePng(builder::SolidImage(8, 8, kGreen))}});
  b.objects.push_back({.name = "obj_skeleton", .sprite = 0});
  builder::RoomDef room{.name = "rm", .width = 64, .height = 48, .colour = 0, .record_version = 2};
  room.instances = {{.x = 32, .y = 32, .object = 0, .id = 100001}};
  builder::RoomLayerDef instances{.name = "Instances", .id = 1, .kind = 2, .depth = 0};
  instances.instance_ids = {100001};
  room.layers = {instances};
  b.rooms.push_back(room);

  EXPECT_EQ(Run(b, 1), 0) << Log();
  ASSERT_EQ(frames_.size(), 1u) << Log();
  frametest::ExpectPixels(frames_[0], {
                                          {27, 32, kRed, "slot a alone"},
                                          {32, 27, kRed, "slot a above slot b"},
                                          {42, 32, kGreen, "slot b alone"},
                                          {38, 32, kGreen, "slot b drawn over slot a"},
                                          {32, 20, kBlack, "above the skeleton"},
                                          {46, 32, kBlack, "right of slot b"},
                                      });
}

}  // namespace

}  // namespace skeleton_golden_test
