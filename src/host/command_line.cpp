// The argument splitter, the switch parser and the parameter list of the runner.
#include "host/command_line.h"

#include <cstring>

#include "core/console.h"
#include "core/settings.h"
#include "data/file_builtins.h"
#include "data/timing.h"

RunnerSwitches g_Switches;

namespace {

// The arguments of the last parse, program name first (parameter_count, parameter_string).
std::vector<std::string> g_parameters;

void AppendParameter(const std::string& argument) {
  if (static_cast<int>(g_parameters.size()) < kMaxParameters) g_parameters.push_back(argument);
}

// Settings marked "reset" in the table go back at the start of every parse.
void ResetParsedSettings() {
  g_Switches.debugOverlayFlags = 0;
  g_Switches.extensionCallsOff = false;
  g_Switches.codeExecution = true;
  g_Switches.audioOff = false;
  g_Switches.forceWindowed = false;
  g_Switches.inputRecording = false;
  g_Switches.inputPlayback = false;
  g_parameters.clear();
}

// Hands the console settings to the core once the switches are known.
void ApplyConsoleSettings() {
  g_RunnerSettings.headless = g_Switches.headless;
  g_RunnerSettings.outputFile = g_Switches.outputFile;
  g_RunnerSettings.debugOutputFile = g_Switches.debugOutputFile;
  RunnerSettings_SetOutputDebugString(g_Switches.outputDebugString);
  Console_ApplySettings();
  // parameter_count and parameter_string read the list the file built-ins keep.
  FileBuiltin_SetParameters(g_parameters);
}

// Walks the arguments; the program name matches no switch and is skipped like any other
// non-switch. `next` yields the following argument (empty at the end of the command line), so a
// value switch takes it as its value.
template <typename Next>
void ParseSwitches(Next&& next) {
  for (;;) {
    std::string arg;
    if (!next(&arg)) break;
    auto value = [&]() {
      std::string v;
      next(&v);
      return v;
    };
    const char* a = arg.c_str();
    if (strcmp(a, "-debug") == 0) {
      // Only while no game file is known at this point of the parse.
      if (!g_Switches.gameFileSet) {
        g_Switches.debugOverlayFlags = 2;
        g_Switches.physicsAssertHook = true;
      }
    } else if (strcmp(a, "-trace") == 0) {
      g_Switches.scriptTrace = true;
    } else if (strcmp(a, "-vmtrace") == 0) {
    } else if (strcmp(a, "-ext") == 0) {
      g_Switches.extensionCallsOff = true;
    } else if (strcmp(a, "-noerrors") == 0) {
      g_Switches.showErrorDialogs = false;
    } else if (strcmp(a, "-oldexec") == 0) {
      g_Switches.codeExecution = false;
    } else if (strcmp(a, "-noaudio") == 0) {
      g_Switches.audioOff = true;
    } else if (strcmp(a, "-inawindow") == 0) {
      g_Switches.forceWindowed = true;
    } else if (strcmp(a, "-minidump") == 0) {
      g_Switches.crashDumps = true;
    } else if (strcmp(a, "-fullminidump") == 0) {
      g_Switches.crashDumps = true;
      g_Switches.fullDump = true;
    } else if (strcmp(a, "-outputdebugstring") == 0) {
      g_Switches.outputDebugString = true;
    } else if (strcmp(a, "-minidumpdir") == 0) {
      g_Switches.dumpFolder = value();
    } else if (strcmp(a, "-game") == 0) {
      g_Switches.gameFile = value();
      g_Switches.gameFileSet = true;
    } else if (strcmp(a, "-exit") == 0) {
      g_Switches.exitGame = value();
    } else if (strcmp(a, "-dir") == 0) {
      g_Switches.dirValue = value();
    } else if (strcmp(a, "-kzdebugpath") == 0) {
      g_Switches.debugPathValue = value();
    } else if (strcmp(a, "-record") == 0) {
      g_Switches.inputRecording = true;
      g_Switches.recordFile = value();
    } else if (strcmp(a, "-steam") == 0) {
      g_Switches.steamWanted = true;
    } else if (strcmp(a, "-software") == 0 || strcmp(a, "-intel") == 0) {
    } else if (strcmp(a, "-audiodebug") == 0) {
      g_Switches.debugOverlayFlags |= 0x10;
    } else if (strcmp(a, "-networkdebug") == 0) {
      g_Switches.networkDebug = true;
    } else if (strcmp(a, "-debugger") == 0) {
      const int32_t port = CommandLine_ParseInt(value().c_str());
      g_Switches.debuggerPort = port >= 0 && port <= 65535 ? port : -1;
    } else if (strcmp(a, "-debuggerwait") == 0) {
      g_Switches.debuggerWait = true;
    } else if (strcmp(a, "-vanillaGFX") == 0) {
    } else if (strcmp(a, "-playback") == 0) {
      g_Switches.inputPlayback = true;
      g_Switches.recordFile = value();
    } else if (strcmp(a, "-output") == 0) {
      g_Switches.outputFile = value();
    } else if (strcmp(a, "-debugoutput") == 0) {
      g_Switches.debugOutputFile = value();
    } else if (strcmp(a, "-headless") == 0) {
      g_Switches.headless = true;
      g_Switches.noErrorDialogs = true;
      g_Switches.noSplash = true;
      g_Switches.crashDumps = true;
      g_Switches.collectorEnabled = false;
    } else if (strcmp(a, "-profiledump") == 0) {
      g_Switches.profileDumpFile = value();
      g_Switches.profileDumpInterval = CommandLine_ParseInt(value().c_str());
    } else if (strcmp(a, "-sleepmargin") == 0) {
      Timing_SetSleepMargin(CommandLine_ParseInt(value().c_str()));
      g_Switches.sleepMarginGiven = true;
    } else if (strcmp(a, "-multivb") == 0) {
      g_Switches.vertexBufferMethodGiven = true;
      g_Switches.vertexBufferMethod = 1;
    } else if (strcmp(a, "-novb") == 0) {
      g_Switches.vertexBufferMethodGiven = true;
      g_Switches.vertexBufferMethod = 2;
    } else if (strcmp(a, "-compresstextures") == 0 || strcmp(a, "-runTest") == 0) {
    } else if (strcmp(a, "-manualvsync") == 0) {
      g_Switches.alternateSyncMethod = true;
    } else if (strcmp(a, "-nodirectinput") == 0) {
      g_Switches.directInputOff = true;
    }
    // Anything else (the program name among them) is not a switch and is ignored.
  }
  ApplyConsoleSettings();
}

}  // namespace

void CommandLine_ResetProcessState() {
  g_Switches = RunnerSwitches{};
  g_parameters.clear();
  FileBuiltin_SetParameters(g_parameters);
  Timing_SetSleepMargin(10);
}

int32_t CommandLine_ParseInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;  // saturate, never overflow
  }
  if (negative) return static_cast<int32_t>(-v);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

size_t CommandLine_SplitArgs(size_t position, const char* text, std::string* argument) {
  argument->clear();
  if (text == nullptr) return position;
  auto blank = [](unsigned char c) { return c >= 1 && c <= 32; };
  size_t p = position;
  while (text[p] != '\0' && blank(static_cast<unsigned char>(text[p])))
    ++p;
  if (text[p] == '\0') return position;
  bool quoted = false;
  while (text[p] != '\0') {
    unsigned char c = static_cast<unsigned char>(text[p]);
    if (c == '"') {
      quoted = !quoted;
    } else if (blank(c) && !quoted) {
      break;
    } else {
      argument->push_back(static_cast<char>(c));
    }
    ++p;
  }
  AppendParameter(*argument);
  return p;
}

void Runner_ParseCommandLine(const char* text) {
  ResetParsedSettings();
  if (text == nullptr || text[0] == '\0') {
    ApplyConsoleSettings();
    return;
  }
  size_t position = 0;
  ParseSwitches([&](std::string* out) {
    size_t next = CommandLine_SplitArgs(position, text, out);
    if (next == position) return false;  // end of the text
    position = next;
    return true;
  });
}

void Runner_ParseArguments(const std::vector<std::string>& arguments) {
  ResetParsedSettings();
  size_t i = 0;
  ParseSwitches([&](std::string* out) {
    if (i >= arguments.size()) {
      out->clear();
      return false;
    }
    *out = arguments[i++];
    AppendParameter(*out);
    return true;
  });
}

int32_t CommandLine_ParameterCount() {
  return static_cast<int32_t>(g_parameters.size());
}

std::string CommandLine_ParameterString(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_parameters.size())) return std::string();
  return g_parameters[static_cast<size_t>(index)];
}
