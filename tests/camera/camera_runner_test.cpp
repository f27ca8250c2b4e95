// Cameras from builder-made game data: the real loader gives version-2 rooms' views their
// cameras, and the real runner clones them at room start and answers the camera built-ins.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "camera/camera.h"
#include "host/events.h"
#include "host/rooms.h"
#include "host/saved_game.h"
#include "host/views.h"
#include "host_fixture.h"
#include "render/texture_draw.h"
#include "room/room.h"
#include "support/registry_call.h"

namespace {

class CameraLoadTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Camera_Install();
  }
  void TearDown() override {
    Room_CameraHooks() = RoomCameraHooks{};
    SavedGame_SetCameraSection(nullptr, nullptr);
    View_SetCameraSource(nullptr);
    View_SetCameraUpdateSource(nullptr);
    TextureDraw_SetCameraIs2DSource(nullptr);
    Runner_SetCameraRegistration(nullptr);
    HostTest::TearDown();
    Camera_Shutdown();
  }
};

TEST_F(CameraLoadTest, VersionTwoRoomViewsGetCamerasAtLoad) {
  for (int32_t major : {1, 2}) {
    builder::GameDataBuilder b;
    b.header.major_version = major;
    b.rooms.push_back({.name = "rm_a"});
    b.rooms[0].views.push_back({.visible = true, .x = 30, .y = 40, .width = 320, .height = 240,
                                .hborder = 12, .hspeed = 5, .follow = 3});
    b.rooms[0].views.push_back({});
    b.rooms.push_back({.name = "rm_b"});
    b.rooms[1].views.push_back({.width = 100, .height = 50});
    ASSERT_TRUE(Load(b)) << Log();
    const CRoom* a = Room_Get(0);
    const CRoom* second = Room_Get(1);
    if (major < 2) {
      EXPECT_EQ(a->views[0].cameraId, -1) << "older data has no cameras";
      continue;
    }
    EXPECT_EQ(a->views[0].cameraId, 0);
    EXPECT_EQ(a->views[1].cameraId, 1);
    EXPECT_EQ(a->views[2].cameraId, -1) << "views the record does not hold have none";
    EXPECT_EQ(second->views[0].cameraId, 2);
    const CCamera* c = Camera_Manager().GetCamera(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->viewX, 30);
    EXPECT_EQ(c->viewWidth, 320);
    EXPECT_EQ(c->borderX, 12);
    EXPECT_EQ(c->speedX, 5);
    EXPECT_EQ(c->target, 3);
    EXPECT_EQ(Camera_Manager().FirstSearchSlot(), 2) << "run-time cameras come after these";
    // A second load starts the table over.
    ASSERT_TRUE(Load(b)) << Log();
    EXPECT_EQ(Room_Get(1)->views[0].cameraId, 2);
    EXPECT_EQ(Camera_Manager().GetCamera(3), nullptr);
  }
}

// room_duplicate clones the source's view cameras for the copy; those belong to the stored copy,
// so a room's end (the duplicate's own included) does not free them.
TEST_F(CameraLoadTest, DuplicatedRoomsKeepTheirCamerasPastRoomEnds) {
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].views.push_back({.visible = true, .width = 320, .height = 240});
  ASSERT_TRUE(Load(b)) << Log();
  Room_SetGameHasLayers(true);  // as the runner sets it for version-2 data
  const int32_t source = Room_Get(0)->views[0].cameraId;
  ASSERT_NE(source, -1);
  RValue copy = test::RegistryCall("room_duplicate", {RValue_Real(0)});
  const CRoom* duplicate = Room_Get(static_cast<int32_t>(copy.real));
  ASSERT_NE(duplicate, nullptr);
  const int32_t camera = duplicate->views[0].cameraId;
  ASSERT_NE(camera, -1);
  EXPECT_NE(camera, source);
  Room_CameraHooks().endRoom(const_cast<CRoom*>(duplicate));
  EXPECT_NE(Camera_Manager().GetCamera(camera), nullptr);
  EXPECT_EQ(Camera_Manager().GetCamera(camera)->viewWidth, 320);
  Room_SetGameHasLayers(false);
}

// game_save_buffer and game_load_buffer in the real runner: Create saves the game into a buffer,
// destroys view 0's camera and queues the load; the next Step, after the load, throws the width
// of view 0's camera, which is back.
TEST_F(CameraLoadTest, SavedGamesBringDestroyedCamerasBack) {
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a", .flags = 1});
  b.rooms[0].views.push_back({.visible = true, .width = 320, .height = 240});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "saved", .kind = -5, .id = 0});
  const int32_t create = hosttest::AddMarkedCode(
      b, "tkl_Object_a_Create",
      {// saved = buffer_create(1024, buffer_grow, 1)
       "push.e 1", "conv.i.v", "push.e 1", "conv.i.v", "push.e 1024", "conv.i.v",
       "call.i 0 argc=3 @fn buffer_create", "pop.v.v global 0 @var",
       // game_save_buffer(saved)
       "push.v global 0 @var", "call.i 0 argc=1 @fn game_save_buffer", "popz.v",
       // camera_destroy(view_get_camera(0))
       "push.e 0", "conv.i.v", "call.i 0 argc=1 @fn view_get_camera",
       "call.i 0 argc=1 @fn camera_destroy", "popz.v",
       // game_load_buffer(saved)
       "push.v global 0 @var", "call.i 0 argc=1 @fn game_load_buffer", "popz.v"});
  const int32_t step = hosttest::AddMarkedCode(
      b, "tkl_Object_a_Step",
      {"push.e 0", "conv.i.v", "call.i 0 argc=1 @fn view_get_camera",
       "call.i 0 argc=1 @fn camera_get_view_width", "call.i 0 argc=1 @fn @@throw@@"});
  b.objects.push_back(
      {.name = "obj_a", .events = {{EVENT_CREATE, 0, create}, {EVENT_STEP, 0, step}}});
  const std::string game = dir_.file("saved.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_NE(r.output.find("Unable to find a handler for exception 320\n"), std::string::npos)
      << r.output;
}

// The real runner: a placed instance's Create throws a value made from camera built-ins, which
// the runner's report shows.
TEST_F(CameraLoadTest, TheRunnerClonesViewCamerasAtRoomStartAndAnswersTheBuiltins) {
  const struct {
    const char* what;
    std::vector<std::string> code;
    const char* value;
  } cases[] = {
      // The renderer's default camera, made at load before the rooms, holds id 0.
      {"view 0 shows a copy of the stored camera: width * 1000 + its id",
       {"push.e 0", "conv.i.v", "call.i 0 argc=1 @fn view_get_camera",
        "call.i 0 argc=1 @fn camera_get_view_width", "push.e 1000", "conv.i.v", "mul.v.v",
        "push.e 0", "conv.i.v", "call.i 0 argc=1 @fn view_get_camera", "add.v.v",
        "call.i 0 argc=1 @fn @@throw@@"},
       "320002"},
      {"a camera made by a script comes after the stored rooms' cameras and the room's copies",
       {"call.i 0 argc=0 @fn camera_create", "call.i 0 argc=1 @fn @@throw@@"}, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    builder::GameDataBuilder b;
    b.rooms.push_back({.name = "rm_a", .flags = 1});
    b.rooms[0].views.push_back({.visible = true, .width = 320, .height = 240});
    b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = 0, .id = 100001});
    b.header.last_instance_id = 100001;
    const int32_t create = hosttest::AddMarkedCode(b, "tkl_Object_a_Create", c.code);
    b.objects.push_back({.name = "obj_a", .events = {{EVENT_CREATE, 0, create}}});
    const std::string game = dir_.file("cameras.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    const std::string prefix = "Unable to find a handler for exception ";
    const size_t at = r.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t from = at + prefix.size();
    EXPECT_EQ(r.output.substr(from, r.output.find_first_of("\r\n", from) - from), c.value);
  }
}

// The outside-view event of version-2 data tests the view's camera: an instance at (100, 100)
// lies inside view 0's camera and reaches End Step; one at (500, 100) lies outside it, unless its
// Create made the camera follow it and marked the view dirty: the event pass updates a dirty
// camera first.
TEST_F(CameraLoadTest, OutsideViewEventsUseTheViewsCamera) {
  const std::vector<std::string> follow = {
      // camera_set_view_target(view_get_camera(0), id)
      "push.i 100001", "conv.i.v", "push.e 0", "conv.i.v", "call.i 0 argc=1 @fn view_get_camera",
      "call.i 0 argc=2 @fn camera_set_view_target", "popz.v",
      // camera_set_view_pos(view_get_camera(0), 0, 0)
      "push.e 0", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0", "conv.i.v",
      "call.i 0 argc=1 @fn view_get_camera", "call.i 0 argc=3 @fn camera_set_view_pos",
      "popz.v"};
  const struct {
    int32_t x;
    bool follows;
    const char* value;
  } cases[] = {{100, false, "7"}, {500, false, "40"}, {500, true, "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    builder::GameDataBuilder b;
    b.rooms.push_back({.name = "rm_a", .flags = 1});
    b.rooms[0].views.push_back({.visible = true, .width = 320, .height = 240});
    b.rooms[0].instances.push_back({.x = c.x, .y = 100, .object = 0, .id = 100001});
    b.header.last_instance_id = 100001;
    const int32_t outside = hosttest::AddMarkedCode(
        b, "tkl_Object_a_Other_40", {"push.e 40", "conv.i.v", "call.i 0 argc=1 @fn @@throw@@"});
    const int32_t end = hosttest::AddMarkedCode(
        b, "tkl_Object_a_EndStep", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn @@throw@@"});
    b.objects.push_back(
        {.name = "obj_a", .events = {{EVENT_OTHER, 40, outside}, {EVENT_STEP, 2, end}}});
    if (c.follows) {
      const int32_t create = hosttest::AddMarkedCode(b, "tkl_Object_a_Create", follow);
      b.objects[0].events.push_back({EVENT_CREATE, 0, create});
    }
    const std::string game = dir_.file("views.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
    const std::string prefix = "Unable to find a handler for exception ";
    const size_t at = r.output.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t from = at + prefix.size();
    EXPECT_EQ(r.output.substr(from, r.output.find_first_of("\r\n", from) - from), c.value);
  }
}

}  // namespace
