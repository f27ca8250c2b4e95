// The per-frame passes: step order and instances made during a pass, alarms and the alarm
// built-ins, time lines, and the room, boundary and view events.
#include "event_fixture.h"
#include "runtime/function.h"
#include "timeline_data.h"
#include "support/test_sprite.h"

namespace hosttest {
namespace {

using testgame::EventRecord;

// (step, object) of each logged event, for order checks.
std::vector<std::pair<int64_t, int32_t>> StepsAndObjects(const std::vector<EventRecord>& log) {
  std::vector<std::pair<int64_t, int32_t>> out;
  for (const EventRecord& r : log)
    out.emplace_back(r.step, r.object);
  return out;
}

TEST_F(EventTest, StepPassVisitsObjectsInIndexOrderAndSkipsInstancesMadeDuringIt) {
  const int32_t first = Object("obj_first", {{EVENT_STEP, EVENT_STEP_NORMAL}});
  const int32_t second = Object("obj_second", {{EVENT_STEP, EVENT_STEP_NORMAL}});
  Object("obj_stepless", {});
  CInstance* b = Make(second);
  CInstance* a = Make(first);
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    if (self == a && step_ == 1) Make(first);  // joins obj_first's list during the pass
  };
  for (step_ = 1; step_ <= 2; ++step_)
    Run_StepEvents(EVENT_STEP_NORMAL);
  EXPECT_EQ(StepsAndObjects(Log()),
            (std::vector<std::pair<int64_t, int32_t>>{
                {1, first}, {1, second}, {2, first}, {2, first}, {2, second}}));
  EXPECT_EQ(Log()[0].self, a->id);
  EXPECT_EQ(Log()[0].other, a->id);
  EXPECT_EQ(Log()[1].self, b->id);

  // Begin and End Step are their own lists; marked and deactivated instances are skipped.
  Log().clear();
  Run_StepEvents(EVENT_STEP_BEGIN);
  EXPECT_TRUE(Log().empty());
  a->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
  Instance_MarkDestroyed(b);
  Run_StepEvents(EVENT_STEP_NORMAL);
  EXPECT_EQ(Log().size(), 1u);  // the instance made in step 1
}

TEST_F(EventTest, AlarmsCountDownOnlyWhereTheObjectHasTheEvent) {
  const int32_t timed = Object("obj_timed", {{EVENT_CREATE, 0}, {EVENT_ALARM, 0}});
  const int32_t plain = Object("obj_plain", {{EVENT_ALARM, 1}});
  struct Case {
    int32_t setTo;
    int64_t firesInPass;  // 0: never
  } cases[] = {{3, 3}, {1, 1}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setTo);
    // The Create event calls alarm_set(0, value) through the registry.
    testgame::Events().action = [&c](CInstance* self, CInstance* other) {
      if (Event_Current().type != EVENT_CREATE) return;
      RValue args[2];
      args[0].kind = args[1].kind = VALUE_REAL;
      args[0].real = 0;
      args[1].real = c.setTo;
      RValue result;
      int32_t id = -1;
      ASSERT_TRUE(Function_FindByName("alarm_set", &id));
      BuiltinRoutine routine = nullptr;
      const char* name = nullptr;
      int32_t argc = 0;
      Function_GetInfo(id, &name, &routine, &argc);
      routine(result, self, other, 2, args);
    };
    CInstance* i = Make(timed);
    Event_Perform(i, i, EVENT_CREATE, 0);
    Log().clear();
    for (step_ = 1; step_ <= 5; ++step_)
      Run_AlarmEvents();
    if (c.firesInPass == 0) {
      EXPECT_TRUE(Log().empty());
    } else {
      ASSERT_EQ(Log().size(), 1u);
      EXPECT_EQ(Log()[0].step, c.firesInPass);
      EXPECT_EQ(Log()[0].type, EVENT_ALARM);
    }
    Instance_MarkDestroyed(i);
    room_->RemoveDestroyedInstances();
  }
  // An object without Alarm 0 keeps alarm 0 as set.
  CInstance* p = Make(plain);
  p->alarm[0] = 3;
  Run_AlarmEvents();
  EXPECT_EQ(p->alarm[0], 3);
}

TEST_F(EventTest, AlarmBuiltinsIgnoreIndicesOutsideTheTwelve) {
  CInstance* i = Make(Object("obj_a", {}));
  i->alarm[11] = 7;
  auto get = [&](double index) {
    RValue arg;
    arg.kind = VALUE_REAL;
    arg.real = index;
    RValue result;
    F_AlarmGet(result, i, i, 1, &arg);
    return result.real;
  };
  EXPECT_EQ(get(11), 7);
  EXPECT_EQ(get(12), -1);
  EXPECT_EQ(get(-1), -1);
  RValue args[2];
  args[0].kind = args[1].kind = VALUE_REAL;
  args[0].real = -1;
  args[1].real = 5;
  RValue result;
  F_AlarmSet(result, i, i, 2, args);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a)
    EXPECT_EQ(i->alarm[a], a == 11 ? 7 : -1);
  // A struct as self has no alarms.
  KZObjectBase plainStruct;
  RValue arg;
  arg.kind = VALUE_REAL;
  arg.real = 0;
  F_AlarmGet(result, reinterpret_cast<CInstance*>(&plainStruct), nullptr, 1, &arg);
  EXPECT_EQ(result.real, -1);
}

// A time line of moments (each running tkl_Event_log) on a new instance, read from TMLN data
// that holds the time lines made so far.
class TimeLineTest : public EventTest {
 protected:
  CInstance* Running(std::initializer_list<int32_t> times, float position, float speed,
                     bool loops) {
    builder::TimeLineDef def;
    for (int32_t t : times)
      def.moments.push_back({t, testgame::CODE_tkl_Event_log});
    lines_.push_back(def);
    std::string error;
    EXPECT_TRUE(BuildTimeLines(lines_).Load(&error)) << error;
    line_ = static_cast<int32_t>(lines_.size()) - 1;
    CInstance* i = Make(Object("obj_a", {}));
    InstanceTimeLine& t = i->TimeLineRecord();
    t.index = line_;
    t.position = position;
    t.speed = speed;
    i->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING | (loops ? INSTANCE_FLAG_TIMELINE_LOOPS : 0);
    return i;
  }
  // (pass, moment time) of each moment run.
  std::vector<std::pair<int64_t, int32_t>> Moments() {
    std::vector<std::pair<int64_t, int32_t>> out;
    for (const EventRecord& r : Log())
      out.emplace_back(r.step, r.subtype);
    return out;
  }
  int32_t line_ = -1;
  std::vector<builder::TimeLineDef> lines_;
};

TEST_F(TimeLineTest, ForwardMomentsRunAsThePositionPassesThemAndLoopBack) {
  CInstance* i = Running({0, 5, 10}, 0.0f, 1.0f, true);
  std::vector<float> positions;
  for (step_ = 1; step_ <= 12; ++step_) {
    Run_TimeLines();
    positions.push_back(i->GetTimelinePosition());
  }
  EXPECT_EQ(Moments(),
            (std::vector<std::pair<int64_t, int32_t>>{{1, 0}, {6, 5}, {11, 10}, {12, 0}}));
  EXPECT_EQ(positions[9], 10.0f);
  EXPECT_EQ(positions[10], 0.0f);  // passed 10 and looped
  EXPECT_EQ(Log()[0].type, EVENT_TYPE_TIMELINE);
  EXPECT_EQ(Log()[0].object, line_);
}

TEST_F(TimeLineTest, BackwardMomentsRunFromTheLastAtOrBeforeThePosition) {
  CInstance* i = Running({4, 5}, 5.0f, -2.0f, false);
  step_ = 1;
  Run_TimeLines();
  EXPECT_EQ(Moments(), (std::vector<std::pair<int64_t, int32_t>>{{1, 5}}));
  EXPECT_EQ(i->GetTimelinePosition(), 3.0f);
  EXPECT_EQ(i->timeLine->prevPosition, 5.0f);
}

TEST_F(TimeLineTest, StoppedOrAbsentTimeLinesRunNothing) {
  CInstance* stopped = Running({0}, 0.0f, 1.0f, false);
  stopped->instanceFlags &= ~INSTANCE_FLAG_TIMELINE_RUNNING;
  CInstance* missing = Running({0}, 0.0f, 1.0f, false);
  missing->timeLine->index = 99;
  CInstance* empty = Running({}, 0.0f, 1.0f, false);
  Run_TimeLines();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(empty->GetTimelinePosition(), 0.0f);
  // Accessors read -1 without a record.
  CInstance* bare = Make(Object("obj_b", {}));
  EXPECT_EQ(bare->GetTimelinePosition(), -1.0f);
  EXPECT_EQ(bare->GetTimelineSpeed(), -1.0f);
  // No moment runs while a room change is pending.
  Run_SetPendingRoom(2);
  TimeLine_PerformMoment(stopped, stopped, line_, 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(EventTest, OutsideRoomFiresOnLeavingAndAgainOnlyAfterComingBack) {
  const int32_t obj =
      Object("obj_a", {{EVENT_OTHER, EVENT_OTHER_OUTSIDE}, {EVENT_OTHER, EVENT_OTHER_BOUNDARY}});
  CInstance* i = Make(obj);
  const double xs[] = {10, -5, -6, 10, -5, 700};
  std::vector<std::pair<int64_t, int32_t>> fired;
  for (step_ = 1; step_ <= 6; ++step_) {
    i->x = xs[step_ - 1];
    Run_OtherEvents();
  }
  for (const EventRecord& r : Log())
    fired.emplace_back(r.step, r.subtype);
  EXPECT_EQ(fired, (std::vector<std::pair<int64_t, int32_t>>{{2, EVENT_OTHER_OUTSIDE},
                                                             {2, EVENT_OTHER_BOUNDARY},
                                                             {3, EVENT_OTHER_BOUNDARY},
                                                             {5, EVENT_OTHER_OUTSIDE},
                                                             {5, EVENT_OTHER_BOUNDARY},
                                                             {6, EVENT_OTHER_BOUNDARY}}));
}

TEST_F(EventTest, SpriteBoxDecidesRoomAndBoundaryEvents) {
  const int32_t sprite = test::MakeSprite(32, 32, 0);
  const int32_t obj =
      Object("obj_a", {{EVENT_OTHER, EVENT_OTHER_OUTSIDE}, {EVENT_OTHER, EVENT_OTHER_BOUNDARY}});
  Object_Get(obj)->spriteIndex = sprite;
  CInstance* i = Make(obj, -10, 100);  // straddles the left edge: inside, but crossing it
  for (step_ = 1; step_ <= 3; ++step_)
    Run_OtherEvents();
  std::vector<int32_t> subtypes;
  for (const EventRecord& r : Log())
    subtypes.push_back(r.subtype);
  EXPECT_EQ(subtypes, (std::vector<int32_t>{1, 1, 1}));
  Log().clear();
  i->x = -40;  // the box is now wholly left of the room
  i->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
  Run_OtherEvents();
  EXPECT_EQ(Log().size(), 2u);
  // Coordinates beyond any box a 32-bit room has: the box clamps, the instance stays outside.
  for (double far : {1e300, -1e300, 3e9}) {
    Log().clear();
    i->MoveTo(far, far);
    Run_OtherEvents();
    EXPECT_EQ(Log().size(), 1u) << far;  // Intersect Boundary only: it never came back inside
  }
}

TEST_F(EventTest, ViewEventsFireWhileOutsideOrCrossingTheView) {
  room_->viewsEnabled = true;
  CView& view = room_->views[0];
  view.visible = true;
  view.x = 0;
  view.y = 0;
  view.width = 100;
  view.height = 100;
  const int32_t sprite = test::MakeSprite(10, 10, 0);
  const int32_t point = Object("obj_point", {{EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW0}});
  const int32_t boxed = Object("obj_boxed", {{EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW0},
                                             {EVENT_OTHER, EVENT_OTHER_BOUNDARY_VIEW0}});
  Object_Get(boxed)->spriteIndex = sprite;
  struct Case {
    int32_t object;
    double x, y;
    float angle;
    std::vector<int32_t> subtypes;  // per step
  } cases[] = {
      {point, 150, 50, 0, {40}},  // outside a non-rotated view: every step
      {point, 50, 50, 0, {}},    {boxed, 50, 50, 0, {}},
      {boxed, 95, 50, 0, {50}},   // crosses the right edge
      {boxed, 300, 50, 0, {40}},  // wholly outside
      {point, 50, 50, 45, {}},    // the centre of a rotated view
      {point, 2, 2, 45, {40}},    // a corner the rotated view no longer covers
      {boxed, 45, 45, 45, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Object_GetName(c.object) << " at " << c.x << "," << c.y
                                    << " angle " << c.angle);
    view.angle = c.angle;
    CInstance* i = Make(c.object, c.x, c.y);
    Log().clear();
    Run_OtherEvents();
    Run_OtherEvents();
    std::vector<int32_t> subtypes;
    for (const EventRecord& r : Log())
      subtypes.push_back(r.subtype);
    std::vector<int32_t> expected;
    for (int s = 0; s < 2; ++s)
      expected.insert(expected.end(), c.subtypes.begin(), c.subtypes.end());
    EXPECT_EQ(subtypes, expected);
    Instance_MarkDestroyed(i);
    room_->RemoveDestroyedInstances();
  }
}

}  // namespace
}  // namespace hosttest
