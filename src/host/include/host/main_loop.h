// The frame loop: pacing each frame to the game's rate against the frame clock and the display,
// the game step's stages in their fixed order, the pending instance lists, the frame timer of
// version-2 games, and the room codes a frame acts on.
#pragma once

#include <cstdint>

struct CInstance;
struct CRoom;

// The clock the frame paces itself by: the runtime's microsecond clock in the runner, a manual
// clock in tests.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual int64_t Now() = 0;
  virtual void Wait(int64_t micros) = 0;
};
// Null restores the runtime's clock (Timing_Time, Timing_Wait).
void MainLoop_SetClock(FrameClock* clock);
FrameClock& MainLoop_Clock();

// The rate source of version-2 games.
class FrameTimer {
 public:
  void Reset();
  void SetFPS(double rate);
  void Tick();
  double GetFPS() const;

  int64_t accumulated = 0;    // microseconds ticked so far
  int64_t lastTimestamp = 0;  // microseconds
  double fixedRate = 0.0;     // frames per second; 0 follows the real clock
  int64_t lastDelta = 0;      // microseconds
};
FrameTimer& MainLoop_FrameTimer();

// The frame clock and counters.
struct FrameState {
  int64_t lastFrameStart = 0;  // taken right after the previous wait
  int64_t frameStart = 0;
  int64_t elapsed = 0;
  int64_t sleepTime = 0;         // microseconds waited this frame
  int32_t targetRate = 60;       // frames per second
  int64_t secondStart = 0;       // start of the second being counted
  int32_t framesThisSecond = 0;  // frames counted in that second
  int32_t fps = 0;               // frames of the last whole second
  float fpsReal = 0.0f;          // frames per second the last frame's work would allow
  float cursorImageIndex = 0.0f;  // the frame of `cursor_sprite` drawn at the mouse
  int64_t frameCounter = 0;      // +1 after every frame
  int64_t lastStepTime = 0;      // the step clock
  int64_t stepDelta = 0;
  int32_t stepCounter = 0;  // +1 in every scroll stage
  bool timingWait = true;   // the frame waits only while set
  bool drawEnabled = true;  // the frame draws and presents only while set
};
FrameState& MainLoop_State();

// One frame; returns the rate used (frames per second).
int32_t MainLoop_Frame();
// The game step's stages.
void MainLoop_GameStep();
// The runner's frame hook (Run_SetFrameHook) and start-game hook (Run_SetStartGameHook): the
// flow's start of the game, by default the first room of the order as the pending room.
void MainLoop_RunFrame();
void MainLoop_StartGame();
// The runner's end-game hook (Run_SetEndGameHook): the flow's end of the game.
void MainLoop_EndGame();
// Game preparation: frame timer, counters and pending code back to their start.
void MainLoop_ResetStepState();
// "Entering main loop": the last frame start becomes now.
void Run_LogEnteringMainLoop();
// Installs the frame loop's hooks into the rooms (instances leave the pending lists when freed)
// and the neighbours' stages that already exist (the network's).
void MainLoop_Install();
// Process-start state of the frame loop (tests).
void MainLoop_Reset();

// Pending instance lists, flushed after each stage of the step.
void Run_QueueActivationChange(CInstance* instance);
void Run_QueueObjectChange(CInstance* instance);
void Run_QueueDepthChange(CInstance* instance);
void Run_ProcessPendingLists();
void Instance_RemoveFromFrameLists(CInstance* instance);
