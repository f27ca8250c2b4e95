// The frame loop and the game step.
#include "host/main_loop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "data/timing.h"
#include "host/collision_events.h"
#include "host/display.h"
#include "host/events.h"
#include "host/frame_events.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/options.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/runner.h"
#include "host/window.h"
#include "net/network.h"
#include "room/collision_tree.h"
#include "room/instance_lists.h"
#include "room/object.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/services.h"
#include "runtime/value.h"
#include "sprite/sprite.h"

namespace {

// Debug-timing colours of the stages.
constexpr uint32_t kColourGarbageCollector = 0xFFFF0000;
constexpr uint32_t kColourIo = 0xFF00FF00;
constexpr uint32_t kColourUpdate = 0xFF0000FF;
constexpr uint32_t kColourDraw = 0xFF00FFFF;
constexpr uint32_t kColourScroll = 0xFF008080;
constexpr uint32_t kColourTimingWait = 0xFF804040;
// Profiler sample ids of kind 6.
constexpr int32_t kSampleKind = 6;
constexpr int32_t kSampleMotion = 5;
constexpr int32_t kSamplePendingLists = 7;
constexpr int32_t kSampleWait = 20;

class SystemClock : public FrameClock {
 public:
  int64_t Now() override { return Timing_Time(); }
  void Wait(int64_t micros) override { Timing_Wait(micros); }
};

SystemClock g_systemClock;
FrameClock* g_clock = &g_systemClock;
FrameState g_state;
FrameTimer g_frameTimer;
FrameServices g_services;

// The pending instance lists: activation and object changes are the rooms' (the instance
// iterator reads them), the depth changes the frame's own.
std::vector<CInstance*>& g_activationList = Room_ActivationChangeList();
std::vector<CInstance*>& g_objectList = Room_ObjectChangeList();
std::vector<CInstance*> g_depthList;

// The runtime's walk of pending list 1 (object changed) or 2 (activation changed).
void ForEachPending(int32_t list, InstanceVisitor visit, void* context) {
  if (list != 1 && list != 2) return;
  const std::vector<CInstance*> snapshot = list == 1 ? g_objectList : g_activationList;
  for (CInstance* i : snapshot) {
    if (!visit(i, context)) return;
  }
}

// Every call of a service slot is traced under the slot's member name (FRAME_CALL), so the
// order tests read the code's own names; the loop's own steps trace their function names.
void Trace(const char* name) {
  if (g_services.trace != nullptr) g_services.trace(name);
}

template <typename... Args, typename... Given>
void Call(void (*hook)(Args...), const char* name, Given... args) {
  Trace(name);
  if (hook != nullptr) hook(args...);
}
#define FRAME_CALL(member, ...) Call(g_services.member, #member __VA_OPT__(, ) __VA_ARGS__)

bool Version2() {
  return Loader_Header().majorVersion >= 2;
}

bool ProfilerRunning() {
  return g_services.profilerRunning != nullptr && g_services.profilerRunning();
}

// A debug-timing section for the scope.
class TimingSection {
 public:
  TimingSection(const char* name, uint32_t colour) {
    if (g_services.debugTimingBegin != nullptr) g_services.debugTimingBegin(name, colour);
  }
  ~TimingSection() { FRAME_CALL(debugTimingEnd); }
  TimingSection(const TimingSection&) = delete;
  TimingSection& operator=(const TimingSection&) = delete;
};

// The rate of a version-1 frame: the room speed, raised to 1 in the room when below.
int32_t RoomRate() {
  CRoom* room = Room_Current();
  if (room == nullptr) return 60;
  if (room->speed <= 0) room->speed = 1;
  return room->speed;
}

// The frame timer's rate as an integer, truncated as scripts read it (out-of-range rates are 0).
int32_t TimerRate() {
  const double fps = g_frameTimer.GetFPS();
  if (!(fps >= 0.0) || fps >= 2147483647.0) return 0;
  return static_cast<int32_t>(fps);
}

// Whether the pending code stops the step after a stage.
bool Flush() {
  Run_ProcessPendingLists();
  return Run_PendingRoom() != ROOM_PENDING_NONE;
}

void AdvanceImage(CInstance* i) {
  const CSprite* sprite = Sprite_Get(i->spriteIndex);
  // A sprite that carries its own sequence animates through that sequence's head alone.
  const auto advance = Instance_SequenceHooks().advance;
  if (Version2() && sprite != nullptr && sprite->HasSequence() && advance != nullptr) {
    if (advance(i, g_frameTimer.GetFPS()))
      Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
    return;
  }
  if (Version2() && sprite != nullptr) {
    if (sprite->speedType == SPRITE_SPEED_FRAMES_PER_GAME_FRAME) {
      i->imageIndex += i->imageSpeed * sprite->playbackSpeed;
    } else {
      const double rate = g_frameTimer.GetFPS();
      if (rate != 0.0)
        i->imageIndex += static_cast<float>(sprite->playbackSpeed / rate * i->imageSpeed);
    }
  } else {
    i->imageIndex += i->imageSpeed;
  }
  // An instance without a sprite has no images: it wraps, and ends its animation, every step. A
  // skeleton's images are its animation's frames, and its box follows the pose.
  float count = sprite != nullptr ? static_cast<float>(sprite->frameCount) : 0.0f;
  if (sprite != nullptr && sprite->kind == SPRITE_KIND_SKELETON) {
    count = static_cast<float>(i->GetImageNumber());
    CollisionTree_MarkMoved(i);
  }
  if (i->imageIndex >= count) {
    i->imageIndex -= count;
    Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
  } else if (i->imageIndex < 0.0f) {
    i->imageIndex += count;
    Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
  }
}

// The cursor sprite animates as an instance's sprite at image speed 1 would: by the sprite's
// playback speed in version-2 data (per game frame, or per second against the frame timer's
// rate), else one frame a step; kept within its frames.
void AdvanceCursorImage() {
  float& index = g_state.cursorImageIndex;
  const CSprite* sprite = Sprite_Get(Run_State().cursorSprite);
  if (sprite == nullptr || sprite->frameCount <= 0) {
    index = 0.0f;
    return;
  }
  if (Version2()) {
    if (sprite->speedType == SPRITE_SPEED_FRAMES_PER_GAME_FRAME) {
      index += sprite->playbackSpeed;
    } else {
      const double rate = g_frameTimer.GetFPS();
      if (rate != 0.0) index += static_cast<float>(sprite->playbackSpeed / rate);
    }
  } else {
    index += 1.0f;
  }
  const auto count = static_cast<float>(sprite->frameCount);
  index = std::isfinite(index) ? std::fmod(index, count) : 0.0f;
  if (index < 0.0f) index += count;
}

// Paths, friction and gravity, and speeds, for every active instance.
void Motion(CRoom* room) {
  ProfilerSampleScope sample(kSampleKind, kSampleMotion);
  const int64_t step = Instance_MotionStepCounter()++;
  for (CInstance* i = room->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0) {
      if (i->UpdatePath() && i->creationStep <= step)
        Event_Perform(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
      i->ApplyFrictionGravity();
      i->MoveTo(i->x + i->hspeed, i->y + i->vspeed);
    }
    i = next;
  }
}

// The "Update" stage; false when a room change stopped it.
bool UpdateStage() {
  TimingSection section("Update", kColourUpdate);
  CRoom* room = Room_Current();
  DisplayState& display = Display_State();
  if (display.resizePending) {
    display.resizePending = false;
    if (room != nullptr) room->RemoveDestroyedInstances();
    Event_PerformAll(EVENT_DRAW, EVENT_DRAW_RESIZE);
    Run_ProcessPendingLists();
    if (room != nullptr) room->RemoveDestroyedInstances();
  }
  bool timeLines = false, paths = false;
  if (room != nullptr) {
    for (CInstance* i = room->activeFirst; i != nullptr;) {
      CInstance* next = i->roomNext;
      i->xPrevious = i->x;
      i->yPrevious = i->y;
      i->pathPositionPrevious = i->pathPosition;
      AdvanceImage(i);
      timeLines = timeLines || (i->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0;
      paths = paths || i->pathIndex >= 0;
      i = next;
    }
    FRAME_CALL(layerAnimation, room);
  }
  FRAME_CALL(sequenceStepBegin);
  Run_StepEvents(EVENT_STEP_BEGIN);
  if (Flush()) return false;
  FRAME_CALL(networkTick);
  FRAME_CALL(steamTick);
  if (Flush()) return false;
  if (timeLines) {
    Run_TimeLines();
    if (Flush()) return false;
  }
  Run_AlarmEvents();
  if (Flush()) return false;
  FRAME_CALL(keyboardEvents);
  if (Flush()) return false;
  FRAME_CALL(joystickEvents);
  if (Flush()) return false;
  FRAME_CALL(mouseEvents);
  if (Flush()) return false;
  FRAME_CALL(sequenceUpdateRoom);
  FRAME_CALL(sequenceStep);
  Run_StepEvents(EVENT_STEP_NORMAL);
  if (Flush()) return false;
  FRAME_CALL(sequenceMessages);
  bool worldStepped = false;
  if (room != nullptr) {
    const double rate = Version2() ? g_frameTimer.GetFPS() : RoomRate();
    Trace("physicsStep");
    worldStepped = g_services.physicsStep != nullptr && g_services.physicsStep(room, rate, paths);
    if (!worldStepped) Motion(room);
  }
  if (Flush()) return false;
  Run_OtherEvents();
  if (Flush()) return false;
  FRAME_CALL(asyncEvents);
  FRAME_CALL(callbackDrain);
  if (Flush()) return false;
  if (!worldStepped) {
    FRAME_CALL(collisionPass);
    if (Flush()) return false;
  }
  FRAME_CALL(sequenceStepEnd);
  Run_StepEvents(EVENT_STEP_END);
  if (Flush()) return false;
  FRAME_CALL(particles);
  return true;
}

// The mended form of an unknown room code: the game ends as it does on -400, with a line.
bool KnownRoomCode(int32_t code) {
  if (code >= 0) return Room_Exists(code);
  return code == ROOM_PENDING_END_GAME || code == ROOM_PENDING_RESTART || code == ROOM_PENDING_STOP;
}

bool Succeeds(bool (*hook)(), const char* name) {
  Trace(name);
  return hook == nullptr || hook();
}
#define FRAME_SUCCEEDS(member) Succeeds(g_services.member, #member)

// The least of the game's start and end until the room flow owns them: object event lists,
// extension functions, the first room of the order as the pending room; no room at the end.
void DefaultStartGame() {
  ObjectLists_Rebuild();
  if (!FRAME_SUCCEEDS(extensionInit)) return;
  Run_SetPendingRoom(Room_First());
}

void DefaultEndGame() {
  Room_SetCurrent(nullptr);
  FRAME_SUCCEEDS(extensionFinal);
}

void DefaultSwitchRoom(int32_t room) {
  Room_SetCurrent(Room_Get(room));
  Run_SetPendingRoom(ROOM_PENDING_NONE);
}

void StartGame() {
  Trace("startGame");
  (g_services.startGame != nullptr ? g_services.startGame : DefaultStartGame)();
}

void EndGame() {
  Trace("endGame");
  (g_services.endGame != nullptr ? g_services.endGame : DefaultEndGame)();
}

// Acts on the pending room code; false when the game ends.
bool ActOnRoomCode() {
  int32_t code = Run_PendingRoom();
  if (code == ROOM_PENDING_NONE) return true;
  if (!KnownRoomCode(code)) {
    DebugConsole->Print("Room change to %d: no such room, ending the game\n", code);
    code = ROOM_PENDING_STOP;
  }
  if (code == ROOM_PENDING_END_GAME || code == ROOM_PENDING_STOP) {
    g_Runner.running = false;
    return false;
  }
  if (code == ROOM_PENDING_RESTART) {
    EndGame();
    FRAME_CALL(gamepadPoll);
    FRAME_CALL(debugResetGame);
    StartGame();
    return true;
  }
  Trace("switchRoom");
  (g_services.switchRoom != nullptr ? g_services.switchRoom : DefaultSwitchRoom)(code);
  return true;
}

int32_t FrameRate() {
  return Version2() ? TimerRate() : RoomRate();
}

// The frame's pacing: its rate (whether that rate takes part in the vsync test), the sleep the
// rate leaves after the time already spent, a swap interval instead of the sleep when the
// display's refresh is within a tenth of a small multiple of the rate, and the wait itself.
void PaceFrame(FrameState& s, DisplayState& display) {
  // The rate, and whether it takes part in the vsync test.
  int32_t rate = 60;
  bool rateKnown = true;
  const bool version2 = Version2();
  if (version2) {
    g_frameTimer.Tick();
    if (g_frameTimer.fixedRate > 0.0) {
      rate = TimerRate();
    } else {
      rateKnown = false;
    }
  } else {
    rate = RoomRate();
  }
  if (rate < 1) rate = 1;
  s.targetRate = rate;

  s.elapsed = s.frameStart - s.lastFrameStart;
  if (ProfilerRunning() && g_services.profilerLastFrameTime != nullptr)
    s.elapsed -= g_services.profilerLastFrameTime();

  s.sleepTime = 0;
  if (!version2 || rateKnown) {
    // In single precision, which fixes how the sleep rounds; the rate is at least 1.
    float sleep = 1000000.0f / static_cast<float>(rate) - static_cast<float>(s.elapsed);
    if (!(sleep > 0.0f)) sleep = 0.0f;
    s.sleepTime = sleep >= 1000000.0f ? 1000000 : static_cast<int64_t>(sleep);
  }

  if (s.timingWait) {
    if (!display.sleepOnly && !display.vsyncFailed) {
      display.swapInterval = display.vsyncOn ? 1 : 0;
      if (rateKnown) {
        const double r = static_cast<double>(display.refreshRate) / rate;
        double n = std::floor(r);
        double f = r - n;
        if (f > 1.0 - f) {
          n = std::ceil(r);
          f = 1.0 - f;
        }
        if (f < 0.1 && n < 5) {
          s.sleepTime = 0;
          if (n > display.swapInterval) display.swapInterval = static_cast<int32_t>(n);
        }
      }
    }
    if (g_services.debugTimingBegin != nullptr)
      g_services.debugTimingBegin("TimingWait", kColourTimingWait);
    {
      ProfilerSampleScope sample(kSampleKind, kSampleWait);
      g_clock->Wait(s.sleepTime);
    }
    FRAME_CALL(debugTimingEnd);
  }
}

// One frame: its pacing, the frame counters, audio, the game step with its drawing and the
// pending room code; false when the frame ended the game (the rate is then 60).
bool FrameBody() {
  FrameState& s = g_state;
  DisplayState& display = Display_State();
  Text_ScratchReset();
  FRAME_CALL(profilerBeginFrame);
  s.frameStart = g_clock->Now();
  if (s.frameStart < s.lastFrameStart) s.lastFrameStart = s.frameStart;

  PaceFrame(s, display);
  if (!g_Runner.running) return false;

  const int64_t now = g_clock->Now();
  s.lastFrameStart = now;
  if (s.secondStart > now) s.secondStart = now;
  if (now / 1000000 > s.secondStart / 1000000) {
    s.fps = s.framesThisSecond;
    s.framesThisSecond = 0;
    s.secondStart = now;
  }
  ++s.framesThisSecond;

  FRAME_CALL(audioTick);
  if (g_Runner.paused) return true;
  int32_t& countdown = Window_ResetCountdown();
  if (countdown > 1) {
    FRAME_CALL(applyClientSize);
    --countdown;
  } else if (countdown == 1) {
    FRAME_CALL(resetDisplay);
    countdown = 0;
    display.vsyncFailed = false;
  }
  FRAME_CALL(graphicsBeginFrame);
  const bool sampled = ProfilerRunning() && g_services.profilerStepSample != nullptr;
  if (sampled) g_services.profilerStepSample(true);
  MainLoop_GameStep();
  if (sampled) g_services.profilerStepSample(false);
  FRAME_CALL(virtualKeys);
  const bool present = Run_PendingRoom() < 0 && s.drawEnabled;
  FRAME_CALL(graphicsEndFrame, present, display.swapInterval);
  return ActOnRoomCode();
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock, timer, state

void MainLoop_SetClock(FrameClock* clock) {
  g_clock = clock != nullptr ? clock : &g_systemClock;
}

FrameClock& MainLoop_Clock() {
  return *g_clock;
}

void FrameTimer::Reset() {
  accumulated = 0;
  lastDelta = 0;
  lastTimestamp = fixedRate > 0.0 ? g_clock->Now() : 0;
}

void FrameTimer::SetFPS(double rate) {
  fixedRate = rate;
  Reset();
}

void FrameTimer::Tick() {
  int64_t next = g_clock->Now();
  if (fixedRate > 0.0) {
    // A fixed step whatever the real clock does; rates below one step per hour are refused.
    const double step = 1000000.0 / fixedRate;
    next = lastTimestamp + (step < 3.6e9 ? static_cast<int64_t>(step) : 0);
  }
  lastDelta = next - lastTimestamp;
  accumulated += lastDelta;
  lastTimestamp = next;
}

double FrameTimer::GetFPS() const {
  if (fixedRate > 0.0) return fixedRate;
  if (lastDelta > 0) return 1000000.0 / static_cast<double>(lastDelta);
  return 30.0;
}

FrameTimer& MainLoop_FrameTimer() {
  return g_frameTimer;
}

FrameState& MainLoop_State() {
  return g_state;
}

FrameServices& Frame_Services() {
  return g_services;
}

ProfilerSampleScope::ProfilerSampleScope(int32_t kind, int32_t id)
    : kind_(kind), id_(id), taken_(ProfilerRunning() && g_services.profilerSample != nullptr) {
  if (taken_) g_services.profilerSample(kind_, id_, true);
}

ProfilerSampleScope::~ProfilerSampleScope() {
  if (taken_) g_services.profilerSample(kind_, id_, false);
}

// ---------------------------------------------------------------------------
// The frame

int32_t MainLoop_Frame() {
  bool running = true;
  try {
    running = FrameBody();
  } catch (const KZTKLException& e) {
    Error_ReportUnhandledException(e.value);
  }
  FRAME_CALL(profilerEndFrame);
  if (!running) return 60;
  // A restart the debugger asked for has run by now: its breakpoints go back in first.
  FRAME_CALL(debugReinsertBreakpoints);
  FRAME_CALL(debugTick);
  ++g_state.frameCounter;
  return FrameRate();
}

void MainLoop_RunFrame() {
  MainLoop_Frame();
}

void MainLoop_GameStep() {
  FrameState& s = g_state;
  const int64_t now = g_clock->Now();
  s.stepDelta = now - s.lastStepTime;
  s.lastStepTime = now;
  AdvanceCursorImage();
  { TimingSection gc("Garbage Collector", kColourGarbageCollector); }
  FRAME_CALL(resetRenderState);
  FRAME_CALL(queuedLoad);
  {
    TimingSection io("IO&Vanto", kColourIo);
    FRAME_CALL(ioUpdate);
    FRAME_CALL(platformFrameUpdate);
    FRAME_CALL(pushNotificationPoll);
  }
  // Headless runs and tests have no window and count as focused.
  if (g_GameOptions.pauseWhileInactive && !Window_State().focus) return;
  if (!UpdateStage()) return;
  {
    TimingSection draw("Draw", kColourDraw);
    if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances();
    if (s.drawEnabled) {
      FRAME_CALL(drawFrame);
      Run_ProcessPendingLists();
    }
  }
  {
    TimingSection scroll("Scroll", kColourScroll);
    if (CRoom* room = Room_Current()) {
      Trace("Room_ScrollBackgrounds");
      room->ScrollBackgrounds();
    }
    Run_ProcessPendingLists();
    ++s.stepCounter;
  }
  {
    TimingSection gc("Garbage Collector", kColourGarbageCollector);
    Trace("GC_FrameStep");
    GC_FrameStep(-1);
  }
}

void MainLoop_ResetStepState() {
  g_frameTimer = FrameTimer{};
  const GameHeader& header = Loader_Header();
  Room_SetGameHasLayers(header.majorVersion >= 2);
  g_frameTimer.SetFPS(header.majorVersion >= 2 && header.hasGameSpeed ? header.gameSpeed : 0.0);
  g_state.stepCounter = 0;
  Run_State().transitionKind = -1;
  g_state.lastStepTime = g_clock->Now();
  g_state.drawEnabled = true;
  g_state.timingWait = true;
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  GC_SetFrameRateSource([] { return static_cast<double>(g_state.fps > 0 ? g_state.fps : 30); });
}

void Run_LogEnteringMainLoop() {
  g_state.lastFrameStart = g_clock->Now();
}

void MainLoop_StartGame() {
  StartGame();
}

void MainLoop_EndGame() {
  EndGame();
}

void MainLoop_Install() {
  InstanceListHooks& hooks = Instance_ListHooks();
  hooks.leaveFrameLists = Instance_RemoveFromFrameLists;
  hooks.queueObjectChange = Run_QueueObjectChange;
  hooks.queueDepthChange = Run_QueueDepthChange;
  Instance_Services().forEachPending = ForEachPending;
  g_services.networkTick = Network_Tick;
  g_services.collisionPass = Collision_ProcessEvents;
}

void MainLoop_Reset() {
  g_state = FrameState{};
  g_frameTimer = FrameTimer{};
  g_services = FrameServices{};
  g_clock = &g_systemClock;
  // A game ended by game_end or an error leaves its code here.
  Run_SetPendingRoom(ROOM_PENDING_NONE);
  g_activationList.clear();
  g_objectList.clear();
  g_depthList.clear();
  Room_SetGameHasLayers(false);
  Instance_MotionStepCounter() = 0;
  Collision_Reset();
  Display_ResetState();
}

// ---------------------------------------------------------------------------
// Pending instance lists

void Run_QueueActivationChange(CInstance* instance) {
  g_activationList.push_back(instance);
}

void Run_QueueObjectChange(CInstance* instance) {
  g_objectList.push_back(instance);
}

void Run_QueueDepthChange(CInstance* instance) {
  // Each instance once, however often its depth is written before the flush.
  if (std::find(g_depthList.begin(), g_depthList.end(), instance) != g_depthList.end()) return;
  g_depthList.push_back(instance);
}

void Run_ProcessPendingLists() {
  if (g_activationList.empty() && g_objectList.empty() && g_depthList.empty()) {
    if (g_services.particlesPendingDepths != nullptr) g_services.particlesPendingDepths();
    return;
  }
  ProfilerSampleScope sample(kSampleKind, kSamplePendingLists);
  CRoom* room = Room_Current();
  if (!g_activationList.empty()) {
    if (room != nullptr) room->ApplyActivation();
    g_activationList.clear();
    Room_MarkSnapshotsStale();
  }
  if (!g_objectList.empty()) {
    // The instances already carry their new object: they move between the object lists and
    // take their place by depth. Events run by the moves may queue more: flush a snapshot.
    std::vector<CInstance*> changes;
    changes.swap(g_objectList);
    for (CInstance* i : changes)
      i->RelinkObject();
  }
  if (!g_depthList.empty()) {
    std::vector<CInstance*> changes;
    changes.swap(g_depthList);
    for (CInstance* i : changes) {
      if (Version2()) {
        if (room != nullptr) room->UpdateLayerDepth(i);
      } else if (room != nullptr && (i->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) == 0) {
        room->DetachInstance(i);
        room->InsertInstanceByDepth(i);
      }
    }
  }
  if (g_services.particlesPendingDepths != nullptr) g_services.particlesPendingDepths();
}

void Instance_RemoveFromFrameLists(CInstance* instance) {
  std::erase(g_activationList, instance);
  std::erase(g_objectList, instance);
  std::erase(g_depthList, instance);
}
