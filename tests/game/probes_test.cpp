// The collision probes of collision_master inside the running game, on the probes' room (a wall
// covering 100..131 x 50..81; boxes include both ends) and the empty room with what each case
// places: a pixel either side of each edge, the ground angle finder, the platform probes, and
// the errors that pass through them.
#include <cmath>

#include "game_harness.h"
#include "room/room.h"
#include "runtime/array.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace probes_test {

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::R;
using namespace tarnwick;

std::vector<RValue> Args(std::initializer_list<double> values) {
  std::vector<RValue> args;
  for (double v : values)
    args.push_back(R(v));
  return args;
}

// A caller that keeps no platform: one_way and platform hold noone, as the player sets them up.
CInstance* Caller(double x, double y) {
  CInstance* self = GameTest::CreateBody(x, y);
  EXPECT_NE(self, nullptr);
  compiled::Set(self, VAR_one_way, R(-4));
  compiled::Set(self, VAR_platform, R(-4));
  return self;
}

// The outcome as "real V", "undefined", or the error.
std::string Answer(const CallOutcome& o) {
  if (!o.error.empty()) return "error " + o.error;
  if (o.result.Kind() == VALUE_REAL) {
    char text[32];
    snprintf(text, sizeof text, "real %g", o.result.real);
    return text;
  }
  return RValue_KindName(o.result);
}

std::string Real(double v) {
  char text[32];
  snprintf(text, sizeof text, "real %g", v);
  return text;
}

using ProbesTest = GameTest;

TEST_F(ProbesTest, ProbesFindWhatLiesAPixelPastEachEdge) {
  StartRoom("rm_probes");
  OnFrame([&](int32_t) {
    CInstance* self = Caller(10, 10);
    // Extra walls and a plank for some cases, each removed after its case.
    struct Case {
      const char* what;
      CompiledFunction probe;
      std::vector<double> args;
      double want;
      int32_t place = -1;  // an object placed for the case
      double px = 0, py = 0;
      bool oneWayIsPlaced = false;  // one_way holds the placed instance
    } cases[] = {
        {"right reaches the wall's left edge", tkl_Script_s_collision_right, {86, 60, 12, 0, 1}, 1},
        {"right a pixel short", tkl_Script_s_collision_right, {84, 60, 12, 0, 1}, 0},
        {"left reaches the right edge", tkl_Script_s_collision_left, {145, 60, 12, 0, 1}, 1},
        {"left a pixel short", tkl_Script_s_collision_left, {147, 60, 12, 0, 1}, 0},
        {"top reaches the bottom edge", tkl_Script_s_collision_top, {110, 95, 12, 0, 1}, 1},
        {"top a pixel short", tkl_Script_s_collision_top, {110, 97, 12, 0, 1}, 0},
        {"(s, c) = (1, 0): right tests (x, y - d)", tkl_Script_s_collision_right,
         {110, 96, 12, 1, 0}, 1},
        {"(s, c) = (1, 0): a pixel short", tkl_Script_s_collision_right, {110, 97, 12, 1, 0}, 0},
        {"under reaches the top edge", tkl_Script_s_collision_under, {110, 36, 12, 0, 1}, 1},
        {"under: a wall 3 px below is out of reach", tkl_Script_s_collision_under,
         {110, 35, 12, 0, 1}, 0},
        {"under: a plank 3 px below held in one_way", tkl_Script_s_collision_under,
         {210, 35, 12, 0, 1}, 1, OBJ_obj_simi_solid, 200, 50, true},
        {"under: the same plank not held", tkl_Script_s_collision_under, {210, 35, 12, 0, 1}, 0,
         OBJ_obj_simi_solid, 200, 50},
        {"ground: the plank held in one_way", tkl_Script_s_collision_ground, {210, 38, 8, 0, 1}, 1,
         OBJ_obj_simi_solid, 200, 50, true},
        {"main: a wall edge at 109", tkl_Script_s_collision_main, {100, 100, 20, 10, 1, 0}, 1,
         OBJ_obj_wall, 109, 84},
        {"main: a wall edge at 111", tkl_Script_s_collision_main, {100, 100, 20, 10, 1, 0}, 0,
         OBJ_obj_wall, 111, 84},
        {"line right: the segment on the wall's left edge", tkl_Script_s_collision_line_right,
         {92, 50, 8, 0, 1}, 1},
        {"line right: 2 px away", tkl_Script_s_collision_line_right, {90, 50, 8, 0, 1}, 0},
        {"line left: the segment on the wall's right edge", tkl_Script_s_collision_line_left,
         {139, 50, 8, 0, 1}, 1},
        {"line left: 2 px away", tkl_Script_s_collision_line_left, {141, 50, 8, 0, 1}, 0},
    };
    for (const Case& c : cases) {
      CInstance* placed = c.place >= 0 ? Create(c.place, c.px, c.py) : nullptr;
      compiled::Set(self, VAR_one_way, c.oneWayIsPlaced ? R(placed->id) : R(-4));
      std::vector<RValue> args;
      for (double a : c.args)
        args.push_back(R(a));
      EXPECT_EQ(Answer(Call(c.probe, self, args)), Real(c.want)) << c.what;
      if (placed != nullptr) Instance_MarkDestroyed(placed);
    }
    // A one_way left undefined is skipped: no query, so even missing arguments raise nothing.
    compiled::Set(self, VAR_one_way, RValue{});
    EXPECT_EQ(Answer(Call(tkl_Script_s_collision_ground, self, Args({1, 2}))), Real(0));
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// s_find_angle from (100, 50) with half-width 12: walls placed with their tops under the two
// feelers (columns 88 and 112) give the slope between where the feelers come to rest.
TEST_F(ProbesTest, TheAngleFinderMeasuresTheGroundUnderTwoFeelers) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    CInstance* self = Caller(100, 50);
    struct Wall {
      double x, y;
    };
    const struct {
      const char* what;
      std::vector<Wall> walls;  // 32 x 32; (60, top) lies under column 88, (108, top) under 112
      double angle, depth, want;
    } cases[] = {
        {"right lower", {{60, 52}, {108, 55}}, 0, 28.8, 353},
        {"left lower", {{60, 55}, {108, 52}}, 0, 28.8, 7},
        {"a ledge on the right", {{60, 52}}, 0, 28.8, 313},
        {"3 passes within the epsilon", {{60, 50}}, 0, 3.000005, 355},
        {"beyond it, 4 passes", {{60, 50}}, 0, 3.0001, 353},
        {"no pass: the start points' direction", {}, 8, 0, 9},
        {"12 snaps to 16", {}, 12, 0, 14},
        {"90, no ground", {}, 90, 28.8, 90},
        {"358 snaps to 360, no ground", {}, 358, 28.8, 0},
    };
    for (const auto& c : cases) {
      std::vector<CInstance*> placed;
      for (const Wall& w : c.walls)
        placed.push_back(Create(OBJ_obj_wall, w.x, w.y));
      EXPECT_EQ(Answer(Call(tkl_Script_s_find_angle, self, Args({100, 50, c.angle, 12, c.depth}))),
                Real(c.want))
          << c.what;
      for (CInstance* p : placed)
        Instance_MarkDestroyed(p);
    }
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// The platform probes from a caller at (100, 50) whose mask covers 88..111 x 26..73: the platform
// its mask meets moved down the reach, unless it moves up or its body circle already meets it.
TEST_F(ProbesTest, PlatformProbesAnswerThePlatformUnderTheCaller) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t) {
    CInstance* self = Caller(100, 50);
    compiled::Set(self, VAR_asin, R(0));
    compiled::Set(self, VAR_acos, R(1));
    const struct {
      const char* what;
      CompiledFunction probe;
      int32_t object;
      double x, y, vsp;
      bool answersId;       // else noone, or undefined when `inside`
      bool inside = false;
    } cases[] = {
        {"moving platform 24 below", tkl_Script_s_collision_platform, OBJ_obj_moving_platform,
         80, 90, -0.00001, true},
        {"moving up past the epsilon", tkl_Script_s_collision_platform, OBJ_obj_moving_platform,
         80, 90, -0.0001, false},
        {"the body circle meets it", tkl_Script_s_collision_platform, OBJ_obj_moving_platform,
         80, 68, 0, false, true},
        {"plank 12 below", tkl_Script_s_collision_one_way, OBJ_obj_simi_solid, 90, 80, -0.00001,
         true},
        {"plank, moving up", tkl_Script_s_collision_one_way, OBJ_obj_simi_solid, 90, 80, -0.0001,
         false},
        {"plank inside the body circle of 8.4", tkl_Script_s_collision_one_way,
         OBJ_obj_simi_solid, 90, 70, 0, false, true},
        {"plank just past the circle", tkl_Script_s_collision_one_way, OBJ_obj_simi_solid, 90, 71,
         0, true},
        {"an undefined vsp counts as moving up", tkl_Script_s_collision_platform,
         OBJ_obj_moving_platform, 80, 90, NAN, false},
    };
    for (const auto& c : cases) {
      CInstance* platform = Create(c.object, c.x, c.y);
      compiled::Set(self, VAR_vsp, std::isnan(c.vsp) ? RValue{} : R(c.vsp));
      const CallOutcome o = Call(c.probe, self, Args({12, 24}));
      const std::string want = c.inside     ? "undefined"
                               : c.answersId ? Real(platform->id)
                                             : Real(-4);
      EXPECT_EQ(Answer(o), want) << c.what;
      Instance_MarkDestroyed(platform);
    }
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

// Errors pass through the probes: the stack trace names the probe and its line, and the caller's
// stack-trace head and array owner stamp are back when the error arrives.
TEST_F(ProbesTest, ErrorsPassThroughWithTheProbesLine) {
  StartRoom("rm_probes");
  OnFrame([&](int32_t) {
    CInstance* self = Caller(10, 10);
    const StackTraceFrame* head = g_StackTraceHead;
    const uint64_t owner = Array_GetOwnerStamp();
    const CallOutcome line = Call(tkl_Script_s_collision_line_left, self, Args({100, 50, 8, 0}));
    EXPECT_EQ(line.error, "unable to add undefined to a string");
    EXPECT_NE(line.stack.find("tkl_Script_s_collision_line_left (line 157)"), std::string::npos)
        << line.stack;
    EXPECT_EQ(g_StackTraceHead, head);
    EXPECT_EQ(Array_GetOwnerStamp(), owner);
    // A caller that never set one_way: compiled code reads it as the interpreter does, so the
    // read itself is the error, before collision_circle sees the value.
    CInstance* bare = CreateBody(10, 10);
    const CallOutcome under = Call(tkl_Script_s_collision_under, bare, Args({20, 20, 6, 0, 1}));
    EXPECT_EQ(under.error,
              "Variable obj_null.one_way(100268, -2147483648) not set before reading it.");
    EXPECT_EQ(g_StackTraceHead, head);
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

}  // namespace

}  // namespace probes_test
