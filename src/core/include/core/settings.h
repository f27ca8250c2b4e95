// Host settings the runtime core reads: command-line switches and flags of the loaded game data.
#pragma once

#include <string>

// Filled by the host (command line, game data header) before the runtime uses it; read by the
// consoles and the memory manager's fatal path. Valid by default: nothing logged, a window shown.
struct RunnerSettings {
  // "-headless": no message boxes (the out-of-memory box included).
  bool headless = false;
  // "-output": file the output console appends every message to; empty for none.
  std::string outputFile;
  // "-debugoutput": file the debug console (and then the loading console) appends to.
  std::string debugOutputFile;
  // "-outputdebugstring", or debug_event "OutputDebugOn"/"OutputDebugOff": copy console text to
  // the debugger channel (stderr here). Toggled while threads print: use the accessors below.
  bool outputDebugString = false;
  // Set when the game data header's version field is 2 or more (game data with layers).
  bool versionFlag = false;
};

// The process-wide settings.
extern RunnerSettings g_RunnerSettings;

// Back to the defaults (tests, restarts of the runner).
void RunnerSettings_Reset();
// Thread-safe reads and writes of the flags that change while other threads print.
bool RunnerSettings_OutputDebugString();
void RunnerSettings_SetOutputDebugString(bool on);
bool RunnerSettings_VersionFlag();
void RunnerSettings_SetVersionFlag(bool on);
