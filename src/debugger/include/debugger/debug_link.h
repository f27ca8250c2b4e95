// The remote debugger's link as far as the runner uses it now: a loopback server made at
// start-up when "-debugger <port>" is given, the per-frame service, the pause loop, and the
// requests that read state, data structures and instances, change data-structure elements,
// pause, resume, step and set breakpoints. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/value.h"

class kzServer;
class kzSocket;

// Installs the link's start-up step into the runner.
void Debugger_Install();

// The start-up step of every pass: the frame's service, the interpreter's debug link and break
// hooks, the network's debugger hooks and the shut-down step, then the server when a port was
// given.
void Debug_InitRemoteInterface();
// The per-frame service: breakpoints out, requests served, breakpoints back in.
void Debug_Tick();
// Serves requests until the debugger resumes or steps (or the connection or game ends).
void Debug_WaitWhilePaused();
bool Debug_IsConnected();
bool Debug_IsPaused();
// The server goes (shut-down, quit).
void Debug_DestroyServer();

// Runs a breakpoint condition (its name and compiled code block, as the debugger sends it) for
// the paused code's self and other, errors suppressed; true when it raised a runtime error or
// could not be decoded (the breakpoint then stops).
bool Debug_RunCondition(const uint8_t* bytes, int32_t length, RValue* result);

// One read from a debugger connection: the whole packets in it are served in order.
void Debug_HandlePackets(kzSocket* socket, const uint8_t* bytes, int32_t length);
