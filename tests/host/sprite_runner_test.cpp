// Sprites inside the real runner: two placed instances with a precise, builder-packed sprite get
// a Collision event only when their masks share a pixel, not merely their boxes.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"
#include "sprite/vector_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;
using hosttest::HostTest;

std::vector<std::string> Throw(int value) {
  return {"push.e " + std::to_string(value), "conv.i.v", "call.i 0 argc=1 @fn @@throw@@"};
}

// Runs a room of two instances of sprite 0, the second at x = bx: obj_a throws 1 from its
// Collision event with obj_b and 2 from its End Step, so the first handler message tells which
// came first.
hosttest::RunResult RunCollisionRoom(GameDataBuilder& b, int32_t bx, const std::string& game,
                                     const std::string& out) {
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 10, .y = 10, .object = 0, .id = 100001});
  b.rooms[0].instances.push_back({.x = bx, .y = 10, .object = 1, .id = 100002});
  b.header.last_instance_id = 100002;
  const int32_t hit = AddMarkedCode(b, "tkl_Object_a_Collision", Throw(1));
  const int32_t end = AddMarkedCode(b, "tkl_Object_a_EndStep", Throw(2));
  b.objects.push_back({.name = "obj_a",
                       .sprite = 0,
                       .events = {{EVENT_COLLISION, 1, hit}, {EVENT_STEP, EVENT_STEP_END, end}}});
  b.objects.push_back({.name = "obj_b", .sprite = 0});
  if (std::string error = b.Write(game); !error.empty()) return {-1, error};
  return hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, out);
}

TEST_F(HostTest, TarnwickRaisesCollisionEventsFromSpriteMasks) {
  struct Case {
    const char* name;
    int32_t bx;
    const char* expected;
  } cases[] = {
      // The diagonal moved one pixel right shares no pixel: End Step throws first.
      {"boxes overlap, masks do not", 11, "Unable to find a handler for exception 2"},
      {"masks overlap", 10, "Unable to find a handler for exception 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataBuilder b;
    b.header.major_version = 2;
    builder::SpriteDef sprite{.name = "spr_diagonal", .collision_kind = 1};
    builder::PackImage image{8, 8, std::vector<uint32_t>(64, 0)};
    for (int i = 0; i < 8; ++i)
      image.pixels[i * 8 + i] = 0xFF0000FFu;
    ASSERT_EQ(builder::PackSprite(b, sprite, {image}, false), "");
    b.sprites.push_back(sprite);
    hosttest::RunResult r = RunCollisionRoom(b, c.bx, dir_.file("sprites.win"), dir_.file("out"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    hosttest::ExpectInOrder(r.output, {c.expected});
  }
}

// The same with a vector sprite of the game data (a clip mask over a square): the real loader
// reads its record and its run-length masks decide the collision.
TEST_F(HostTest, TarnwickCollidesAndDrawsVectorSprites) {
  struct Case {
    const char* name;
    int32_t bx;
    const char* expected;
  } cases[] = {
      {"boxes overlap, masks do not", 11, "Unable to find a handler for exception 2"},
      {"masks overlap", 10, "Unable to find a handler for exception 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataBuilder b;
    b.header.major_version = 2;
    builder::VectorDef vector = spritetest::Square(8, 0xFF0000FF);
    vector.frames[0].objects = {{.item = 0, .depth = 1, .clip_depth = 2}, {.item = 0, .depth = 2}};
    std::vector<uint8_t> mask(64, 0);
    for (int i = 0; i < 8; ++i)
      mask[i * 8 + i] = 1;
    vector.mask_width = 8;
    vector.mask_height = 8;
    vector.masks = {builder::EncodeRunLengthMask(mask)};
    b.sprites.push_back({.name = "spr_vector", .width = 8, .height = 8, .collision_kind = 1,
                         .extended = true, .kind = 1, .vector = vector});
    hosttest::RunResult r = RunCollisionRoom(b, c.bx, dir_.file("vectors.win"), dir_.file("out"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    hosttest::ExpectInOrder(r.output, {c.expected});
    EXPECT_EQ(r.output.find("Bad chunk"), std::string::npos) << r.output;
  }
}

}  // namespace
