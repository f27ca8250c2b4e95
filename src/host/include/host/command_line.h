// The runner's command line: the argument splitter, the switch parser and the settings it fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Settings written by the switch parser. Fields marked "reset" go back to their value at the
// start of every parse; the others keep what an earlier pass set (a restart pass keeps
// "-headless", "-debugoutput" and the rest of the first command line).
struct RunnerSwitches {
  uint32_t debugOverlayFlags = 0;        // reset; "-debug" (2), "-audiodebug" (bit 0x10)
  bool physicsAssertHook = false;        // "-debug" installed the physics assertion hook
  bool scriptTrace = false;              // "-trace"
  bool extensionCallsOff = false;        // reset; "-ext"
  bool showErrorDialogs = true;          // "-noerrors" clears it
  bool codeExecution = true;             // reset; "-oldexec" clears it
  bool audioOff = false;                 // reset; "-noaudio"
  bool forceWindowed = false;            // reset; "-inawindow"
  bool crashDumps = false;               // "-minidump", "-fullminidump", "-headless"
  bool fullDump = false;                 // "-fullminidump"
  bool outputDebugString = false;        // "-outputdebugstring"
  std::string dumpFolder;                // "-minidumpdir"
  std::string gameFile;                  // "-game" (also the default data.win); empty = none
  bool gameFileSet = false;              // a game file path is known
  std::string exitGame;                  // "-exit": game to run when this one ends
  std::string dirValue;                  // "-dir": stored, no effect
  std::string debugPathValue;            // "-kzdebugpath": stored, no effect
  bool inputRecording = false;           // reset; "-record"
  bool inputPlayback = false;            // reset; "-playback"
  std::string recordFile;                // "-record" / "-playback" file
  bool steamWanted = false;              // "-steam"
  bool networkDebug = false;             // "-networkdebug"
  int32_t debuggerPort = -1;             // "-debugger": loopback port of the debugger link
  bool debuggerWait = false;             // "-debuggerwait": start-up waits for the debugger
  std::string outputFile;                // "-output": game-output console log file
  std::string debugOutputFile;           // "-debugoutput": diagnostic console log file
  bool headless = false;                 // "-headless"
  bool noErrorDialogs = false;           // "-headless"
  bool noSplash = false;                 // "-headless"
  bool collectorEnabled = true;          // "-headless" clears it
  std::string profileDumpFile;           // "-profiledump" file
  int32_t profileDumpInterval = 0;       // "-profiledump" interval in seconds
  bool sleepMarginGiven = false;         // "-sleepmargin" was given (the ini key is then ignored)
  bool vertexBufferMethodGiven = false;  // "-multivb" or "-novb"
  int32_t vertexBufferMethod = 0;        // 1 several vertex buffers, 2 none
  bool alternateSyncMethod = false;      // "-manualvsync"
  bool directInputOff = false;           // "-nodirectinput"
};

// The process-wide switches.
extern RunnerSwitches g_Switches;

// Back to the process-start state: every setting, the argument list and the sleep margin (10).
void CommandLine_ResetProcessState();

// Most arguments the parameter list keeps; later ones are parsed as switches but not listed.
inline constexpr int kMaxParameters = 100;

// Splits the next argument of `text` from `position`: blanks and control bytes (1 to 32) end an
// argument outside double quotes; a quote toggles quoting and is not copied. Appends the
// argument to the parameter list and stores it in *argument. Returns the position of the byte
// that ended it, or `position` unchanged at the end of the text (then *argument is empty and
// nothing is appended).
size_t CommandLine_SplitArgs(size_t position, const char* text, std::string* argument);

// Parses a command-line text (split as above). A null or empty text leaves the settings reset.
void Runner_ParseCommandLine(const char* text);
// Parses an argument vector that the system has already split (argv of main).
void Runner_ParseArguments(const std::vector<std::string>& arguments);

// parameter_count and parameter_string: the arguments of the last parse, program name first.
int32_t CommandLine_ParameterCount();
// The argument at `index`, or the empty text outside 0..count-1.
std::string CommandLine_ParameterString(int32_t index);

// The decimal text-to-integer rule of the switch values: leading blanks, an optional sign,
// digits; anything else ends the number; no digits give 0. Saturates at the 32-bit limits.
int32_t CommandLine_ParseInt(const char* text);
