// The debugger link's life: the loopback server made at start-up, its per-frame service, the
// pause loop and picking with the mouse, pausing, resuming and restarting at the debugger's
// request, the start-up wait, the thread that serves the debugger while a modal dialog holds
// the main thread, and the hooks through which the rest of the runner reaches the link.
#include "debugger/debug_link.h"

#include <chrono>
#include <thread>

#include "core/console.h"
#include "core/lock.h"
#include "data/timing.h"
#include "debugger/debug_values.h"
#include "draw/draw_state.h"
#include "host/code_link.h"
#include "host/command_line.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "host/game_commands.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/profiler.h"
#include "host/runner.h"
#include "host/views.h"
#include "host/window.h"
#include "input/hooks.h"
#include "input/input.h"
#include "link_internal.h"
#include "net/network.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/services.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"

namespace debugger {
namespace {

// The Debugger Thread, null when not running. Main thread only.
CThread* g_thread = nullptr;
int32_t g_threadRuns = 0;

// One poll of the server with the breakpoint words out of the code, so code is never patched
// while packets are handled.
void ProcessServer() {
  LinkState& link = Link();
  if (link.server == nullptr) return;
  VM_RemoveAllBreakpoints();
  DebugServer_Process(link.server);
  VM_InsertAllBreakpoints();
}

int ThreadMain(CThread* thread) {
  MarkDebuggerThread();
  ProcessServer();
  while (!thread->StopRequested()) {
    Thread_Sleep(16);
    ProcessServer();
  }
  return 0;
}

void SetConnected(bool connected) {
  Link().connected = connected;
  DebugConsole->Print(connected ? "Debugger connected\n" : "Debugger disconnected\n");
  if (!connected) {
    // What the debugger turned off is the game's again: frames wait, no profiling.
    MainLoop_State().timingWait = true;
    CProfiler::SetEnabled(false);
  }
}

void CleanUp() {
  // The words go back before the slots are freed: none may stay in the code without a slot.
  VM_RemoveAllBreakpoints();
  VM_ClearBreakpoints();
  SetPaused(false);
  VM_DebugState().stepMode = -1;
}

bool ServerExists() { return Link().server != nullptr; }
bool GameRunning() { return g_Runner.running; }
int64_t LastService() { return Link().lastService; }

void WaitHook() { Debug_WaitWhilePaused(); }

// A server started with "-debuggerwait" holds the game at its start until the debugger resumes
// it, so the first room's steps cannot outrun the breakpoints set in them.
bool HoldsAtStart() { return Link().server != nullptr && g_Switches.debuggerWait; }

void QueueFromInput(const char* text, int32_t kind) { Debug_AddMessage(kind, text); }

// The start-up wait: the debugger is served until it has connected and sent its breakpoints.
void WaitForDebugger() {
  LinkState& link = Link();
  if (!link.waitForDebugger || link.server == nullptr) return;
  DebugConsole->Print("Waiting for debugger to connect...\n");
  while (link.server != nullptr && (link.waitForDebugger || !link.breakpointsReceived)) {
    Debug_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void SetPaused(bool paused) {
  CProfiler::SetSuspended(paused);
  g_Runner.paused = paused;
  VMDebugState& state = VM_DebugState();
  state.pauseRequested = paused;
  state.stepLine = -1;
  state.stepCode = nullptr;
  // The window belongs to the main thread; a resume the Debugger Thread serves leaves it be.
  if (!paused && !OnDebuggerThread()) Window_BringToFront();
}

void RestartGame() {
  // The breakpoints stay out of the code until the restart has happened (the next frame's
  // Debug_ReinsertBreakpoints), and the old game's end runs no game-end code meanwhile.
  VM_DebugState().breakpointsDisabled = true;
  VM_RemoveAllBreakpoints();
  Command_GameRestart();
  if (g_Runner.paused) SetPaused(false);
}

}  // namespace debugger

using debugger::Link;
using debugger::LinkState;

void Debug_InitRemoteInterface() {
  LinkState& link = Link();
  Debug_SetVersion2(Loader_Header().majorVersion >= 2);
  // Every pass installs the hooks again: shut-down takes them out.
  FrameServices& frame = Frame_Services();
  frame.debugTick = Debug_Tick;
  frame.debugReinsertBreakpoints = Debug_ReinsertBreakpoints;
  frame.debugResetGame = Debug_ResetGame;
  frame.debugStartWait = debugger::HoldsAtStart;
  VMDebugLink vmLink;
  vmLink.serverExists = debugger::ServerExists;
  vmLink.gameRunning = debugger::GameRunning;
  vmLink.nowMicros = Timing_Time;
  vmLink.lastServiceMicros = debugger::LastService;
  vmLink.tick = Debug_Tick;
  VM_SetDebugLink(vmLink);
  VMBreakHooks hooks;
  hooks.waitWhilePaused = debugger::WaitHook;
  hooks.runCondition = Debug_RunCondition;
  hooks.suspendProfiler = CProfiler::SetSuspended;
  VM_SetBreakHooks(hooks);
  NetworkDebuggerHooks& net = Network_DebuggerHooks();
  net.processPacket = Debug_HandlePackets;
  net.setConnected = debugger::SetConnected;
  net.cleanUp = debugger::CleanUp;
  net.destroyDiscoverySocket = [] {};
  // The runtime error window and the dialogs find the link through these; they do their part
  // (the message queue fills, errors go their usual way) while no debugger is connected.
  RuntimeServices& services = Runtime_Services();
  services.debugIsConnected = Debug_IsConnected;
  services.debugWaitWhilePaused = debugger::WaitHook;
  services.debugSetPendingError = Debug_SetPendingError;
  Debug_SetOutputHook(Debug_AddMessage);
  InputHooks& input = Input_Hooks();
  input.debugOutput = debugger::QueueFromInput;
  input.debugStartThread = Debug_StartThread;
  input.debugStopThread = Debug_StopThread;
  DebugStateHooks state;
  state.writeOutputText = Debug_WriteOutputText;
  state.writeSurfaces = Debug_WriteSurfaces;
  state.writeLastError = Debug_WriteLastError;
  Debug_SetStateHooks(state);
  CodeLink_SetDebuggerWait(debugger::WaitForDebugger);
  Runner_AddShutdownStep(Debug_ShutdownRemoteInterface);
  if (link.server != nullptr || g_Switches.debuggerPort < 0) return;
  link.server = DebugServer_Create(g_Switches.debuggerPort);
  if (link.server == nullptr) {
    DebugConsole->Print("Debugger: cannot listen on port %d\n", g_Switches.debuggerPort);
    return;
  }
  DebugConsole->Print("Debugger listening on 127.0.0.1:%d\n", Server_LocalPort(link.server));
  link.waitForDebugger = g_Switches.debuggerWait;
}

void Debug_ShutdownRemoteInterface() {
  Debug_StopThread();
  Debug_ResetState();
  VM_SetDebugLink({});
  VM_SetBreakHooks({});
  Network_DebuggerHooks() = {};
  RuntimeServices& services = Runtime_Services();
  services.debugIsConnected = nullptr;
  services.debugWaitWhilePaused = nullptr;
  services.debugSetPendingError = nullptr;
  InputHooks& input = Input_Hooks();
  input.debugOutput = nullptr;
  input.debugStartThread = nullptr;
  input.debugStopThread = nullptr;
  Debug_SetOutputHook(nullptr);
  Debug_SetStateHooks({});
  CodeLink_SetDebuggerWait(nullptr);
  FrameServices& frame = Frame_Services();
  frame.debugTick = nullptr;
  frame.debugReinsertBreakpoints = nullptr;
  frame.debugResetGame = nullptr;
  frame.debugStartWait = nullptr;
}

void Debug_Tick() {
  LinkState& link = Link();
  if (link.server == nullptr || link.serving > 0) return;
  link.lastService = Timing_Time();
  debugger::ProcessServer();
  if (link.waitForDebugger && !g_Runner.paused) link.waitForDebugger = false;
  if (g_Runner.paused) {
    Debug_PickInstanceUnderMouse();
  } else {
    debugger::SampleFrameRate();
  }
  if (!link.connected && link.quitRequested) {
    DebugConsole->Print("Killing debug server\n");
    link.quitRequested = false;
    Debug_DestroyServer();
  }
}

void Debug_ReinsertBreakpoints() {
  VMDebugState& state = VM_DebugState();
  if (Link().server == nullptr || !state.breakpointsDisabled) return;
  state.breakpointsDisabled = false;
  VM_InsertAllBreakpoints();
}

int32_t Debug_WaitWhilePaused() {
  LinkState& link = Link();
  // Code the debugger's own request runs does not hold the game (its reply is still to go).
  if (link.server == nullptr || link.serving > 0) return 0;
  g_Runner.paused = true;
  VM_DebugState().pauseRequested = false;
  int32_t stepped = 0;
  while (link.server != nullptr) {
    Debug_PickInstanceUnderMouse();
    link.lastService = Timing_Time();
    // The window stays alive (and the mouse reaches the picker) while the game holds.
    Posix_PumpMessages();
    DebugServer_Process(link.server);
    if (VM_DebugState().stepMode >= 0) {
      stepped = 1;
      break;
    }
    if (!g_Runner.paused || !g_Runner.running) break;
    // The link answers within a millisecond without spinning a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g_Runner.paused = false;
  return stepped;
}

bool Debug_IsConnected() { return Link().connected; }
int32_t Debug_ServerPort() { return Link().server != nullptr ? Server_LocalPort(Link().server) : 0; }
bool Debug_IsPaused() { return g_Runner.paused; }

void Debug_DestroyServer() {
  LinkState& link = Link();
  if (link.server == nullptr) return;
  DebugServer_Destroy(link.server);
  link.server = nullptr;
  link.connected = false;
  link.waitForDebugger = false;
}

void Debug_ResetGame() {
  // The old game's instances are gone with it.
  Link().picked = -1;
}

void Debug_PickInstanceUnderMouse() {
  LinkState& link = Link();
  const PointerEntry& left = IO_LivePointers()[0];
  const bool held = (left.flags & IO_POINTER_DOWN) != 0;
  if (held == link.leftHeld) return;
  link.leftHeld = held;
  if (!held) return;
  link.picked = -1;
  int32_t x = 0, y = 0;
  IO_WindowToRoom(left.x, left.y, &x, &y);
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext) {
    if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) != 0) continue;
    if (i->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
      link.picked = i->id;
      return;
    }
  }
}

int32_t Debug_PickedInstance() { return Link().picked; }

void Debug_StartThread() {
  CProfiler::SetSuspended(true);
  if (debugger::g_thread != nullptr) return;
  auto* thread = new CThread();
  if (!thread->Start(debugger::ThreadMain, nullptr, "Debugger Thread", kThreadPriorityNormal)) {
    DebugConsole->Print("Debugger: the Debugger Thread could not start\n");
    delete thread;
    return;
  }
  debugger::g_thread = thread;
  ++debugger::g_threadRuns;
}

void Debug_StopThread() {
  CProfiler::SetSuspended(false);
  if (debugger::g_thread == nullptr) return;
  debugger::g_thread->Stop();
  delete debugger::g_thread;
  debugger::g_thread = nullptr;
}

int32_t Debug_ThreadRuns() { return debugger::g_threadRuns; }

void Debug_ResetState() {
  Debug_DestroyServer();
  LinkState& link = Link();
  link.quitRequested = false;
  link.breakpointsReceived = false;
  link.lastService = 0;
  link.picked = -1;
  link.leftHeld = false;
  link.samples.clear();
  link.sampleSum = 0.0f;
  link.sampleCount = 0;
  // The runtime frees every object at the end of a pass, the watch-self instance with them.
  link.watchSelf = nullptr;
  link.reply.reset();
  std::lock_guard<std::mutex> guard(link.lock);
  std::vector<debugger::DebugMessage>().swap(link.messages);
  link.overflow = false;
  link.pendingError.clear();
  link.hasPendingError = false;
}

void Debugger_Install() {
  Runner_SetRemoteInterfaceHook(Debug_InitRemoteInterface);
  // The state summary shows the draw colour word and the alpha byte scripts set.
  DebugDrawStateQuery draw;
  draw.colour = Draw_GetColour;
  draw.alpha = Draw_GetAlphaByte;
  Debug_SetDrawStateQuery(draw);
}
