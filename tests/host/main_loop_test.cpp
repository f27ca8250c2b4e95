// The frame loop over a manual clock and the display's pacing facts: waits and swap intervals,
// fps and the frame timer, the order of the game step's stages, the image advance, and the room
// codes a frame acts on.
#include "host/main_loop.h"

#include <algorithm>
#include <string>

#include "event_fixture.h"
#include "host/display.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/rooms.h"
#include "host/runner.h"
#include "host_fixture.h"

namespace hosttest {
namespace {

// A wait advances the time by the amount asked and is recorded.
class ManualClock : public FrameClock {
 public:
  int64_t Now() override { return now; }
  void Wait(int64_t micros) override {
    waits.push_back(micros);
    now += micros;
  }
  int64_t now = 0;
  std::vector<int64_t> waits;
};

std::vector<std::string>* g_trace = nullptr;

class MainLoopTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    MainLoop_Reset();
    MainLoop_Install();
    MainLoop_SetClock(&clock_);
    g_Runner.running = true;
    g_trace = &trace_;
    Frame_Services().trace = [](const char* name) { g_trace->push_back(name); };
    // Events name themselves in the same trace.
    testgame::Events().action = [this](CInstance* self, CInstance* other) {
      const RunningEvent& e = Event_Current();
      trace_.push_back("event " + std::to_string(e.type) + "/" + std::to_string(e.number));
      if (onEvent_) onEvent_(self);
    };
  }
  void TearDown() override {
    MainLoop_Reset();
    Loader_Init();
    g_Runner = RunnerState{};
    g_trace = nullptr;
    EventTest::TearDown();
  }
  // Loads only a header: version-2 data (the builder's default) or version 1.
  void LoadHeader(int32_t majorVersion) {
    builder::GameDataBuilder b;
    b.header.major_version = majorVersion;
    Loader_SetGameData(Build(b));
    ASSERT_TRUE(Code_Load());
    ASSERT_EQ(Loader_Header().majorVersion, majorVersion);
  }
  // The trace without the debug-timing ends.
  std::vector<std::string> Trace() const {
    std::vector<std::string> out;
    for (const std::string& t : trace_)
      if (t != "debugTimingEnd") out.push_back(t);
    return out;
  }

  ManualClock clock_;
  std::vector<std::string> trace_;
  std::function<void(CInstance*)> onEvent_;
};

TEST_F(MainLoopTest, PacingWaitsOrLetsVsyncPace) {
  struct Case {
    const char* name;
    int32_t roomSpeed;
    int32_t work;  // microseconds between the last frame start and this frame
    bool vsyncOn = false, sleepOnly = false, vsyncFailed = false, timingWait = true;
    int32_t version = 1;
    double fixedRate = 0;
    int64_t clockBack = 0;  // the last frame start lies this far in the future
    std::vector<int64_t> waits;
    int32_t swapInterval;
    int32_t roomSpeedAfter;
  } cases[] = {
      {"60 on 60 Hz", 60, 0, false, false, false, true, 1, 0, 0, {0}, 1, 60},
      {"60 on 60 Hz, vsync on", 60, 0, true, false, false, true, 1, 0, 0, {0}, 1, 60},
      {"30 on 60 Hz", 30, 0, false, false, false, true, 1, 0, 0, {0}, 2, 30},
      {"50 on 60 Hz after 3000 us", 50, 3000, false, false, false, true, 1, 0, 0, {17000}, 0, 50},
      {"12 on 60 Hz", 12, 0, false, false, false, true, 1, 0, 0, {83333}, 0, 12},
      {"speed 0", 0, 0, false, false, false, true, 1, 0, 0, {1000000}, 0, 1},
      {"elapsed above the period", 50, 30000, false, false, false, true, 1, 0, 0, {0}, 0, 50},
      {"sleep only", 30, 0, false, true, false, true, 1, 0, 0, {33333}, 0, 30},
      {"vsync failed", 30, 0, false, false, true, true, 1, 0, 0, {33333}, 0, 30},
      {"timing wait clear", 30, 0, false, false, false, false, 1, 0, 0, {}, 0, 30},
      {"version 2, fixed 30", 60, 0, false, false, false, true, 2, 30, 0, {0}, 2, 60},
      {"version 2, real clock", 60, 0, false, false, false, true, 2, 0, 0, {0}, 0, 60},
      {"the clock goes back", 50, 0, false, false, false, true, 1, 0, 4000, {20000}, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loader_Init();
    if (c.version == 2) LoadHeader(2);
    MainLoop_FrameTimer().SetFPS(c.fixedRate);
    room_->speed = c.roomSpeed;
    Display_ResetState();
    DisplayState& d = Display_State();
    d.vsyncOn = c.vsyncOn;
    d.sleepOnly = c.sleepOnly;
    d.vsyncFailed = c.vsyncFailed;
    MainLoop_State().timingWait = c.timingWait;
    clock_.waits.clear();
    MainLoop_State().lastFrameStart = clock_.now + c.clockBack;
    clock_.now += c.work;
    MainLoop_Frame();
    EXPECT_EQ(clock_.waits, c.waits);
    EXPECT_EQ(d.swapInterval, c.swapInterval);
    EXPECT_EQ(room_->speed, c.roomSpeedAfter);
    if (c.clockBack != 0) {
      EXPECT_EQ(MainLoop_State().elapsed, 0);
    }
  }
}

TEST_F(MainLoopTest, FpsCountsWholeSecondsAndTheFrameTimerStepsFixed) {
  room_->speed = 30;
  Display_State().sleepOnly = true;  // the waits pace the frames
  for (int f = 0; f < 30; ++f)
    MainLoop_Frame();
  EXPECT_EQ(clock_.now, 30 * 33333);
  EXPECT_EQ(MainLoop_State().fps, 0);  // the first second is not over yet
  MainLoop_Frame();
  EXPECT_EQ(MainLoop_State().fps, 30);
  EXPECT_EQ(MainLoop_State().frameCounter, 31);

  FrameTimer timer;
  EXPECT_EQ(timer.GetFPS(), 30.0);  // no delta yet
  timer.SetFPS(30);
  const int64_t start = timer.lastTimestamp;
  clock_.now += 5000000;  // whatever the clock does
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(timer.lastTimestamp, start + 2 * 33333);
  EXPECT_EQ(timer.lastDelta, 33333);
  EXPECT_EQ(timer.accumulated, 2 * 33333);
  FrameTimer real;
  real.Tick();
  clock_.now += 20000;
  real.Tick();
  EXPECT_EQ(real.GetFPS(), 50.0);
}

TEST_F(MainLoopTest, GameStepRunsItsStagesInOrder) {
  const int32_t obj = Object("obj_all", {{EVENT_STEP, EVENT_STEP_BEGIN},
                                         {EVENT_STEP, EVENT_STEP_NORMAL},
                                         {EVENT_STEP, EVENT_STEP_END},
                                         {EVENT_ALARM, 0},
                                         {EVENT_OTHER, EVENT_OTHER_OUTSIDE},
                                         {EVENT_OTHER, EVENT_OTHER_ANIMATION_END}});
  CInstance* i = Make(obj, -50, 10);  // outside the room, no sprite
  i->alarm[0] = 1;
  i->hspeed = 3;
  const int32_t line = TimeLine_Add();
  TimeLine_Get(line)->AddMomentCode(0, testgame::CODE_tkl_Event_log);
  i->TimeLineRecord().index = line;
  i->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
  MainLoop_Frame();
  const std::vector<std::string> expected = {
      "profilerBeginFrame",
      "audioTick",
      "graphicsBeginFrame",
      "resetRenderState",
      "queuedLoad",
      "ioUpdate",
      "platformFrameUpdate",
      "pushNotificationPoll",
      "event 7/7",  // image advance: no images, so the animation ends
      "layerAnimation",
      "sequenceStepBegin",
      "event 3/1",
      "networkTick",
      "steamTick",
      "event 100000/0",  // the time line's moment
      "event 2/0",
      "keyboardEvents",
      "joystickEvents",
      "mouseEvents",
      "sequenceUpdateRoom",
      "sequenceStep",
      "event 3/0",
      "sequenceMessages",
      "physicsStep",
      "event 7/0",
      "asyncEvents",
      "callbackDrain",
      "collisionPass",
      "sequenceStepEnd",
      "event 3/2",
      "particles",
      "drawFrame",
      "Room_ScrollBackgrounds",
      "GC_FrameStep",
      "virtualKeys",
      "graphicsEndFrame",
      "profilerEndFrame",
      "debugReinsertBreakpoints",
      "debugTick"};
  EXPECT_EQ(Trace(), expected);
  EXPECT_EQ(i->xPrevious, -50);
  EXPECT_EQ(i->x, -47);  // moved by its speed
  EXPECT_EQ(MainLoop_State().stepCounter, 1);
}

TEST_F(MainLoopTest, InstanceMadeInStepIsSteppedFromTheNextFrame) {
  const int32_t obj = Object("obj_a", {{EVENT_STEP, EVENT_STEP_NORMAL}});
  CInstance* first = Make(obj);
  onEvent_ = [&](CInstance* self) {
    if (self == first && MainLoop_State().frameCounter == 0) Make(obj);
  };
  MainLoop_Frame();
  EXPECT_EQ(Log().size(), 1u);
  MainLoop_Frame();
  EXPECT_EQ(Log().size(), 3u);
}

TEST_F(MainLoopTest, PendingResizePerformsDraw65OnceOnEveryInstance) {
  const int32_t obj = Object("obj_a", {{EVENT_DRAW, 65}});
  Make(obj);
  Make(obj);
  Display_State().resizePending = true;
  MainLoop_Frame();
  MainLoop_Frame();
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_NE(Log()[0].self, Log()[1].self);
  EXPECT_FALSE(Display_State().resizePending);
}

TEST_F(MainLoopTest, ImageAdvanceWrapsOnceWithAnimationEnd) {
  const int32_t sprite = Sprite_CreateFromSurface();
  CSprite& frames = *Sprite_Get(sprite);
  frames.frameCount = 4;
  const int32_t obj = Object("obj_a", {{EVENT_OTHER, EVENT_OTHER_ANIMATION_END}});
  Object_Get(obj)->spriteIndex = sprite;
  struct Case {
    int32_t version;
    int32_t speedType;
    float playbackSpeed;
    float index, speed, after;
    size_t ends;
  } cases[] = {
      {1, SPRITE_SPEED_FRAMES_PER_SECOND, 15, 0, -1, 3, 1},  // version 1 ignores the sprite speed
      {1, SPRITE_SPEED_FRAMES_PER_SECOND, 15, 3, 1, 0, 1},
      {1, SPRITE_SPEED_FRAMES_PER_SECOND, 15, 1, 1, 2, 0},
      {1, SPRITE_SPEED_FRAMES_PER_SECOND, 15, 3.5f, 9, 8.5f, 1},  // the wrap takes 4 once
      {2, SPRITE_SPEED_FRAMES_PER_GAME_FRAME, 2, 1, 0.5f, 2, 0},
      {2, SPRITE_SPEED_FRAMES_PER_SECOND, 15, 1, 1, 1.5f, 0},  // 15 frames a second at 30 fps
      {2, SPRITE_SPEED_FRAMES_PER_SECOND, 15, 0, -2, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.speedType
                                    << " from " << c.index << " by " << c.speed);
    Loader_Init();
    if (c.version == 2) LoadHeader(2);
    MainLoop_FrameTimer().SetFPS(30);
    frames.speedType = c.speedType;
    frames.playbackSpeed = c.playbackSpeed;
    Log().clear();
    CInstance* i = Make(obj);
    i->imageIndex = c.index;
    i->imageSpeed = c.speed;
    MainLoop_Frame();
    EXPECT_EQ(i->imageIndex, c.after);
    EXPECT_EQ(Log().size(), c.ends);
    Instance_MarkDestroyed(i);
    room_->RemoveDestroyedInstances();
  }
}

// A game that ended by game_end or an error leaves its room code behind; the frame loop's reset
// forgets it, or the next game's steps would stop after their first stage.
TEST_F(MainLoopTest, ResetForgetsTheRoomCodeOfTheGameBefore) {
  for (int32_t code : {ROOM_PENDING_END_GAME, ROOM_PENDING_STOP}) {
    SCOPED_TRACE(code);
    Run_SetPendingRoom(code);
    MainLoop_Reset();
    MainLoop_Install();
    MainLoop_SetClock(&clock_);
    Frame_Services().trace = [](const char* name) { g_trace->push_back(name); };
    trace_.clear();
    MainLoop_GameStep();
    const std::vector<std::string> ran = Trace();
    EXPECT_NE(std::find(ran.begin(), ran.end(), "asyncEvents"), ran.end());
  }
}

TEST_F(MainLoopTest, RoomCodesEndRestartOrSwitchAfterTheStageThatSetThem) {
  Frame_Services().switchRoom = [](int32_t room) {
    g_trace->push_back("switch " + std::to_string(room));
    Run_SetPendingRoom(ROOM_PENDING_NONE);
  };
  static bool present = false;
  Frame_Services().graphicsEndFrame = [](bool p, int32_t) { present = p; };
  Room_Add();
  Room_Add();
  const int32_t obj =
      Object("obj_a", {{EVENT_STEP, EVENT_STEP_BEGIN}, {EVENT_STEP, EVENT_STEP_NORMAL}});
  Make(obj);
  struct Case {
    int32_t code;
    bool running;
    bool present;
    std::vector<std::string> flow;  // what the frame ran after presenting
  } cases[] = {
      {ROOM_PENDING_END_GAME, false, true, {}},
      {ROOM_PENDING_STOP, false, true, {}},
      {ROOM_PENDING_RESTART,
       true,
       true,
       {"endGame", "extensionFinal", "gamepadPoll", "debugResetGame",
        "startGame", "extensionInit"}},
      {1, true, false, {"switchRoom", "switch 1"}},
      {-7, false, true, {}},  // a code the flow does not know ends the game
      {5, false, false, {}},  // a room that does not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_Runner.running = true;
    Room_SetCurrent(room_.get());
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    trace_.clear();
    Log().clear();
    // Set in Begin Step: the step stops after that stage's flush, before Step and drawing.
    onEvent_ = [&c](CInstance*) {
      if (Event_Current().number == EVENT_STEP_BEGIN) Run_SetPendingRoom(c.code);
    };
    MainLoop_Frame();
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(g_Runner.running, c.running);
    EXPECT_EQ(present, c.present);
    const std::vector<std::string> trace = Trace();
    const auto end = std::find(trace.begin(), trace.end(), "graphicsEndFrame");
    ASSERT_NE(end, trace.end());
    EXPECT_EQ(std::find(trace.begin(), end, "drawFrame"), end);
    std::vector<std::string> flow(end + 1, trace.end());
    std::erase(flow, "profilerEndFrame");
    std::erase(flow, "debugReinsertBreakpoints");
    std::erase(flow, "debugTick");
    EXPECT_EQ(flow, c.flow);
  }
  Run_SetPendingRoom(ROOM_PENDING_NONE);
}

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

TEST_F(MainLoopTest, PendingListsMoveInstancesAfterTheStage) {
  const int32_t a = Object("obj_a", {{EVENT_STEP, EVENT_STEP_NORMAL}});
  const int32_t b = Object("obj_b", {{EVENT_STEP, EVENT_STEP_END}});
  CInstance* first = Make(a);
  CInstance* second = Make(a);
  second->SetDepth(-10);  // ahead of the first once its depth change is flushed (lowest first)
  first->ChangeObject(b);
  EXPECT_EQ(first->objectIndex, b);
  EXPECT_EQ(Object_Get(a)->instanceCount, 2);  // the lists follow at the flush
  Run_ProcessPendingLists();
  EXPECT_EQ(Object_Get(a)->firstInstance, second);
  EXPECT_EQ(Object_Get(a)->instanceCount, 1);
  EXPECT_EQ(Object_Get(b)->firstInstance, first);
  EXPECT_EQ(room_->activeFirst, second);
  EXPECT_EQ(first->instanceFlags & INSTANCE_FLAG_OBJECT_CHANGE, 0u);
  // A freed instance leaves the lists before they are flushed, under its new object and its old.
  first->ChangeObject(a);
  Instance_MarkDestroyed(first);
  room_->RemoveDestroyedInstances();
  Run_ProcessPendingLists();
  EXPECT_EQ(Object_Get(a)->instanceCount, 1);
  EXPECT_EQ(Object_Get(b)->instanceCount, 0);
}

}  // namespace
}  // namespace hosttest
