// Skeleton instances in the real runner: a builder-made room with a skeleton object and a box,
// stepped and drawn for 120 frames, whose alarm throws what the events counted.
#include <gtest/gtest.h>

#include "builder/skeleton.h"
#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"
#include "support/skeleton_fixture.h"

namespace {

using skeltest::Bone;

// A 20 x 20 region over a bounding box of the same size, and one animation of half a second.
std::string Json() {
  builder::SkeletonDef def{.bones = {Bone("root"), Bone("arm", "root")}};
  def.slots = {{{.name = "body", .bone = "root", .attachment = "head"},
                {.name = "hit", .bone = "root", .attachment = "hit"}}};
  builder::SkeletonAttachmentDef hit{.key = "hit", .type = "boundingbox"};
  hit.vertex_count = 4;
  hit.vertices = std::vector<double>{-10, -10, 10, -10, 10, 10, -10, 10};
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "body", .attachments = {{.key = "head", .width = 20, .height = 20}}},
                           {.slot = "hit", .attachments = {hit}}}}}};
  builder::SkeletonTimelineDef rotate{.name = "rotate"};
  rotate.keys = {{.time = 0, .fields = builder::JsonFields{}.Set("angle", 0.0)},
                 {.time = 0.5f, .fields = builder::JsonFields{}.Set("angle", 45.0)}};
  def.animations = {{{.name = "idle", .bones = {{.name = "arm", .timelines = {rotate}}}}}};
  return builder::WriteSkeletonJson(def);
}

std::vector<std::string> AddOne(const char* variable) {
  return {std::string("push.v global 0 @var ") + variable, "push.e 1", "conv.i.v", "add.v.v",
          std::string("pop.v.v global 0 @var ") + variable};
}

// At the room speed of 60 the half-second animation has 30 frames: it ends four times in 120
// steps. The box overlaps the skeleton's bounding box but not the sprite's own 1 x 1 box, so its
// Collision events come from the posed skeleton.
TEST(SkeletonRunnerTest, InstancesAnimateDrawAndCollideInTheRunner) {
  test::TempDir dir;
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 100, .y = 100, .object = 0, .id = 100001});
  b.rooms[0].instances.push_back({.x = 105, .y = 95, .object = 1, .id = 100002});
  b.header.last_instance_id = 100002;
  b.variables.global_count = 2;
  b.variables.variables.push_back({.name = "ends", .kind = -5, .id = 0});
  b.variables.variables.push_back({.name = "hits", .kind = -5, .id = 1});
  b.sprites.push_back({.name = "spr_skel", .extended = true, .kind = 2, .skeleton_version = 2,
                       .skeleton_json = Json(),
                       .skeleton_atlas = builder::WriteAtlasText(skeltest::StandardPages()),
                       .skeleton_textures = {builder::EncodePng(
                           builder::SolidImage(256, 256, 0xFF00FF00u))}});
  b.sprites.push_back({.name = "spr_box", .width = 16, .height = 16, .bbox_right = 15,
                       .bbox_bottom = 15, .frames = {-1}});
  const int32_t create = hosttest::AddNamedCode(
      b, "tkl_Object_skel_Create",
      {"push.e 0", "conv.i.v", "pop.v.v global 0 @var ends", "push.e 0", "conv.i.v",
       "pop.v.v global 0 @var hits", "push.e 120", "conv.i.v", "push.e 0", "conv.i.v",
       "call.i 0 argc=2 @fn alarm_set", "popz.v"});
  const int32_t ended = hosttest::AddNamedCode(b, "tkl_Object_skel_Other_7", AddOne("ends"));
  const int32_t hit = hosttest::AddNamedCode(b, "tkl_Object_skel_Collision_1", AddOne("hits"));
  // throw ends * 1000 + hits
  const int32_t alarm = hosttest::AddNamedCode(
      b, "tkl_Object_skel_Alarm_0",
      {"push.v global 0 @var ends", "push.e 1000", "conv.i.v", "mul.v.v",
       "push.v global 0 @var hits", "add.v.v", "call.i 0 argc=1 @fn @@throw@@"});
  b.objects.push_back({.name = "obj_skel",
                       .sprite = 0,
                       .events = {{EVENT_CREATE, 0, create},
                                  {EVENT_OTHER, EVENT_OTHER_ANIMATION_END, ended},
                                  {EVENT_COLLISION, 1, hit},
                                  {EVENT_ALARM, 0, alarm}}});
  b.objects.push_back({.name = "obj_box", .sprite = 1, .visible = false});
  const std::string game = dir.file("skeleton.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir.file("out"));
  // Four loops; a collision in every step from the second (the first pose is the first step's
  // drawing) up to the 119th (the alarm ends the game before the 120th step's collisions).
  EXPECT_NE(r.output.find("Unable to find a handler for exception 4118\n"), std::string::npos)
      << r.output;
}

}  // namespace
