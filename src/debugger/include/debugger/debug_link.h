// The remote debugger's link: a loopback server made at start-up when "-debugger <port>" is
// given, its per-frame service and pause loop, the packets it serves, the message queue and
// pending error the debugger collects, the code it sends for evaluation, and the thread that
// serves it while a modal dialog holds the main thread. Main thread unless stated.
#pragma once

#include <cstdint>

#include "runtime/value.h"

class IBuffer;
class kzServer;
class kzSocket;

// Installs the link's start-up step into the runner.
void Debugger_Install();

// The start-up step of every pass: the hooks of the frame, the interpreter, the network, the
// runtime's error window, the dialogs and the message producers, then the server when a port
// was given.
void Debug_InitRemoteInterface();
// The runner's shut-down step: the thread stopped, every hook taken out, the state back to its
// start (safe twice).
void Debug_ShutdownRemoteInterface();
// The per-frame service: breakpoints out, requests served, breakpoints back in; frame-rate
// samples while running, picking while paused.
void Debug_Tick();
// After the debugger's restart has run: the breakpoints go back into the code.
void Debug_ReinsertBreakpoints();
// Serves requests until the debugger resumes (0) or steps (1), or the connection or the game
// ends (0).
int32_t Debug_WaitWhilePaused();
bool Debug_IsConnected();
// The port the debugger's server listens on (0 when there is none).
int32_t Debug_ServerPort();
bool Debug_IsPaused();
// The server goes (shut-down, quit).
void Debug_DestroyServer();
// The per-game state at a game restart (the picked instance).
void Debug_ResetGame();
// While paused: a fresh left click picks the first instance of the room's list under the mouse
// (precise masks), -1 on empty space.
void Debug_PickInstanceUnderMouse();
int32_t Debug_PickedInstance();

// The Debugger Thread, run by the dialogs around a modal dialog while a debugger is connected:
// it serves the debugger every 16 ms until stopped (the stop joins it).
void Debug_StartThread();
void Debug_StopThread();
// Times the thread was started (tests).
int32_t Debug_ThreadRuns();
// The link at process start: no server, empty queues, no samples, no watch-self instance (the
// end of a runner pass, and tests).
void Debug_ResetState();

// --- What the debugger collects -----------------------------------------------------------------

// Queues a message of `kind` (1 script output, 2 game flow, 4 graphics) for the status reply;
// the text is cut to 511 bytes. At 4096 queued messages a new one is dropped and the overflow
// flag set. Any thread.
void Debug_AddMessage(int32_t kind, const char* text);
int32_t Debug_MessageCount();
bool Debug_MessageOverflow();
// The runtime error shown to the debugger (null: none).
void Debug_SetPendingError(const char* text);
// Reply pieces of the state record: the pending error (then cleared), the console text and the
// surface list.
void Debug_WriteLastError(IBuffer* buffer);
void Debug_WriteOutputText(IBuffer* buffer);
void Debug_WriteSurfaces(IBuffer* buffer, bool detail);

// --- Code the debugger sends ---------------------------------------------------------------------

// Runs a breakpoint condition (its name and compiled code block, as the debugger sends it) for
// the paused code's self and other under the evaluation budget; true when it raised a runtime
// error or could not be decoded (the breakpoint then stops).
bool Debug_RunCondition(const uint8_t* bytes, int32_t length, RValue* result);

// --- Packets -------------------------------------------------------------------------------------

// One read from a debugger connection: the whole packets in it are served in order.
void Debug_HandlePackets(kzSocket* socket, const uint8_t* bytes, int32_t length);
// Tests: replies go to `sink` instead of the connection (null: the connection again).
void Debug_SetReplySink(void (*sink)(const uint8_t* bytes, int32_t length));
