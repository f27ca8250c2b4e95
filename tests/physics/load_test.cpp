// Physics from builder-made game data through the real loader: room worlds with their gravity,
// scale and update rate, and the bodies that objects' physics blocks of versions 8 and 9 make.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"
#include "physics/physics.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "sprite/sprite.h"
#include "host/rooms.h"

namespace {

class PhysicsLoadTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Physics_Install();
    Physics_Startup();
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    HostTest::TearDown();
    Physics_Shutdown();
  }
  bool LoadManifest(const std::string& lines) {
    builder::GameDataBuilder b;
    builder::ManifestResult r = builder::Manifest_Parse(lines, dir_.str(), b);
    EXPECT_TRUE(r.ok) << r.error;
    return Load(b);
  }
};

constexpr const char* kObjects =
    "object name=box physics=1 shape=1 density=0.5 friction=0.7 awake=0 "
    "points=-8,-8,8,-8,8,8,-8,8\n"
    "object name=wall physics=1 shape=1 density=0 points=-8,-8,8,-8,8,8,-8,8\n"
    "object name=mover physics=1 shape=1 density=0 kinematic=1 points=-8,-8,8,-8,8,8,-8,8\n"
    "room name=rm physics=1 gravity_y=9.8 pixels_to_metres=0.1 speed=45\n"
    "room name=plain\n";

TEST_F(PhysicsLoadTest, RoomsGetWorldsAndObjectsBodiesFromTheirRecords) {
  struct Case {
    const char* header;
    float friction;
    bool awake;
    int32_t updateSpeed;
    b2BodyType moverType;  // kinematic is read from version 9 on
  } cases[] = {
      {"header version=8 major=1\n", 0.2f, true, 45, b2_staticBody},
      {"header version=9 major=1\n", 0.7f, false, 45, b2_kinematicBody},
      // Version-2 data steps at the header's frame rate.
      {"header version=17 major=2 speed=50\n", 0.7f, false, 50, b2_kinematicBody},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadManifest(std::string(c.header) + kObjects)) << c.header << Log();
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->physicsWorld) << c.header;
    EXPECT_FALSE(Room_Get(1)->physicsWorld) << c.header;
    CPhysicsWorld& w = *room->physicsWorld;
    // Gravity is whole numbers: 9.8 gives 9.
    EXPECT_EQ(w.world->GetGravity().y, 9.0f) << c.header;
    EXPECT_EQ(w.world->GetGravity().x, 0.0f) << c.header;
    EXPECT_EQ(w.scale, 0.1f) << c.header;
    EXPECT_EQ(w.updateSpeed, c.updateSpeed) << c.header;

    // Bodies need a sprite, which these objects do not name: one is made here.
    const int32_t sprite = Sprite_CreateFromSurface();
    for (int32_t k = 0; k < 3; ++k)
      Object_Get(k)->spriteIndex = sprite;
    Room_SetCurrent(room);
    CInstance* box = Instance_Create(10, 10, 0);
    CInstance* wall = Instance_Create(50, 10, 1);
    CInstance* mover = Instance_Create(90, 10, 2);
    ASSERT_NE(box->physicsObject, nullptr) << c.header;
    const b2Body* body = box->physicsObject->body;
    EXPECT_EQ(body->GetType(), b2_dynamicBody) << c.header;
    EXPECT_EQ(wall->physicsObject->body->GetType(), b2_staticBody) << c.header;
    EXPECT_EQ(mover->physicsObject->body->GetType(), c.moverType) << c.header;
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetFriction(), c.friction) << c.header;
    EXPECT_EQ(body->IsAwake(), c.awake) << c.header;
    EXPECT_TRUE(Physics_CheckInvariants(room));
    Room_SetCurrent(nullptr);
    Room_FreeAll();
    Sprite_FreeAll();
  }
}

}  // namespace

namespace {

// The runner itself on a builder-made physics room: the objects' sprites come from the game
// data, so the placed instances get bodies; the box starts overlapping the floor, and only the
// world's contact can raise its Collision event (a physics room has no collision pass), which
// ends the game with exception 1 before End Step's exception 2.
TEST_F(PhysicsLoadTest, TheRunnerGivesPlacedInstancesBodiesAndStepsThem) {
  struct Case {
    const char* name;
    bool physicsRoom;
    const char* expected;
  } cases[] = {
      {"physics room", true, "Unable to find a handler for exception 1"},
      {"plain room: no bodies, and the boxes do not overlap", false,
       "Unable to find a handler for exception 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::GameDataBuilder b;
    b.header.major_version = 2;
    builder::SpriteDef sprite{.name = "spr_dot"};
    builder::PackImage image{4, 4, std::vector<uint32_t>(4 * 4, 0xFFFFFFFFu)};
    ASSERT_EQ(builder::PackSprite(b, sprite, {image}, false), "");
    b.sprites.push_back(sprite);
    b.rooms.push_back({.name = "rm", .physics = c.physicsRoom});
    b.rooms[0].instances.push_back({.x = 100, .y = 100, .object = 0, .id = 100001});
    // 12 pixels down: the 16 x 16 body shapes overlap by 4, the 4 x 4 sprites do not touch.
    b.rooms[0].instances.push_back({.x = 100, .y = 112, .object = 1, .id = 100002});
    b.header.last_instance_id = 100002;
    const int32_t hit = hosttest::AddMarkedCode(
        b, "tkl_Object_a_Collision", {"push.e 1", "conv.i.v", "call.i 0 argc=1 @fn @@throw@@"});
    const int32_t end = hosttest::AddMarkedCode(
        b, "tkl_Object_a_EndStep", {"push.e 2", "conv.i.v", "call.i 0 argc=1 @fn @@throw@@"});
    const std::vector<std::array<float, 2>> box = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    b.objects.push_back({.name = "obj_a",
                         .sprite = 0,
                         .physics = true,
                         .shape = 1,
                         .points = box,
                         .events = {{EVENT_COLLISION, 1, hit}, {EVENT_STEP, EVENT_STEP_END, end}}});
    b.objects.push_back(
        {.name = "obj_floor", .sprite = 0, .physics = true, .shape = 1, .density = 0, .points = box});
    const std::string game = dir_.file("physics.win");
    ASSERT_EQ(b.Write(game), "");
    hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    hosttest::ExpectInOrder(r.output, {c.expected});
  }
}

}  // namespace
