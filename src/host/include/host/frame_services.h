// What the frame loop calls of its neighbours (graphics, input, audio, sequences, physics,
// particles, networking and debugger link, profiler and debug overlay, asynchronous delivery,
// platform stubs, room and game flow). Each owner installs its hooks; a missing hook does
// nothing (a missing flow hook runs the small default below). Every call passes its name to the
// trace hook first, so tests can see the order of a frame.
#pragma once

#include <cstdint>

struct CRoom;

struct FrameServices {
  // Graphics and drawing.
  void (*graphicsBeginFrame)() = nullptr;
  void (*graphicsEndFrame)(bool present, int32_t swapInterval) = nullptr;
  void (*resetRenderState)() = nullptr;  // the render state's cached bindings
  void (*drawFrame)() = nullptr;         // FrameRender_DrawFrame
  // The drawing area fitted to the room's views (Screen_FitToViews): at the end of a room's
  // start and after a saved game is loaded.
  void (*fitToViews)() = nullptr;
  void (*applyClientSize)() = nullptr;   // pending client size, top-left corner kept
  void (*resetDisplay)() = nullptr;      // Graphics_ResetDisplay
  // Audio and input.
  void (*audioTick)() = nullptr;
  void (*audioStopAll)() = nullptr;  // every voice stopped at once (the game's end)
  void (*ioUpdate)() = nullptr;
  void (*keyboardEvents)() = nullptr;  // held, pressed and released
  void (*joystickEvents)() = nullptr;
  void (*mouseEvents)() = nullptr;  // mouse events and touch gestures
  void (*virtualKeys)() = nullptr;  // virtual keys against the pointer positions
  void (*gamepadPoll)() = nullptr;
  // Sequences and layers.
  void (*sequenceStepBegin)() = nullptr;
  void (*sequenceUpdateRoom)() = nullptr;
  void (*sequenceStep)() = nullptr;
  void (*sequenceStepEnd)() = nullptr;
  void (*sequenceMessages)() = nullptr;  // message events posted, sprite message queue cleared
  void (*sequenceAsyncEvent)(int32_t kind) = nullptr;  // the room's sequences' asynchronous event
  void (*layerAnimation)(CRoom* room) = nullptr;
  // Physics and particles: true when the room's world stepped (the collision pass is skipped).
  bool (*physicsStep)(CRoom* room, double rate, bool pathsFollowed) = nullptr;
  void (*collisionPass)() = nullptr;
  void (*particles)() = nullptr;
  // Games with layers: the particle systems' pending depth list (after every stage, with the
  // other pending lists) and their layers across a room change.
  void (*particlesPendingDepths)() = nullptr;
  void (*particlesRoomEnd)() = nullptr;
  void (*particlesRoomStart)() = nullptr;
  // Networking, Steam, debugger link.
  void (*networkTick)() = nullptr;
  void (*steamTick)() = nullptr;
  void (*debugTick)() = nullptr;
  // Writes the breakpoints back once the debugger's restart has happened (before debugTick).
  void (*debugReinsertBreakpoints)() = nullptr;
  void (*debugResetGame)() = nullptr;
  // True when the debugger asked the game to wait for it ("-debuggerwait"): the game start then
  // holds the game paused for it.
  bool (*debugStartWait)() = nullptr;
  // Asynchronous events and the callbacks other threads queued.
  void (*asyncEvents)() = nullptr;
  void (*callbackDrain)() = nullptr;
  // Saved games queued from a buffer.
  void (*queuedLoad)() = nullptr;
  // Platform: the per-step pass (achievement cache, pause event) and push notifications.
  void (*platformFrameUpdate)() = nullptr;
  void (*pushNotificationPoll)() = nullptr;
  // Profiler (samples of a kind and id) and debug-timing sections (name and colour).
  void (*profilerBeginFrame)() = nullptr;
  void (*profilerEndFrame)() = nullptr;
  bool (*profilerRunning)() = nullptr;
  int64_t (*profilerLastFrameTime)() = nullptr;  // microseconds the profiler took last frame
  void (*profilerSample)(int32_t kind, int32_t id, bool enter) = nullptr;
  void (*profilerStepSample)(bool enter) = nullptr;  // the game step's own sample
  void (*debugTimingBegin)(const char* name, uint32_t colour) = nullptr;
  void (*debugTimingEnd)() = nullptr;
  // Extension files' initialisation (false stops the game's start) and final functions.
  bool (*extensionInit)() = nullptr;
  bool (*extensionFinal)() = nullptr;
  // Room and game flow (the defaults: the first room of the order, switch rooms, end).
  void (*startGame)() = nullptr;
  void (*endGame)() = nullptr;
  void (*switchRoom)(int32_t room) = nullptr;
  // Sees the name of every call above before it is made.
  void (*trace)(const char* name) = nullptr;
};
FrameServices& Frame_Services();

// A profiler sample of (kind, id) over a scope, taken only while the profiler runs.
class ProfilerSampleScope {
 public:
  ProfilerSampleScope(int32_t kind, int32_t id);
  ~ProfilerSampleScope();
  ProfilerSampleScope(const ProfilerSampleScope&) = delete;
  ProfilerSampleScope& operator=(const ProfilerSampleScope&) = delete;

 private:
  int32_t kind_, id_;
  bool taken_;
};
