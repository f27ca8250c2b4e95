// The miscellaneous built-ins ("Misc.."): event calls, native-library built-ins, debug output,
// debug_event, the overlay switch, extension options and the game speed.
#include "host/misc_builtins.h"
#include "vm/interpreter.h"
#include "host/runner.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/buffer_table.h"
#include "data/builtins.h"
#include "data/ds.h"
#include "data/ini.h"
#include "host/command_line.h"
#include "host/events.h"
#include "host/fonts.h"
#include "host/frame_events.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/native_calls.h"
#include "host/rooms.h"
#include "host/views.h"
#include "path/mp_grid.h"
#include "path/path.h"
#include "room/room.h"
#include "runtime/builtins.h"
#include "runtime/debug_callstack.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "sprite/sprite.h"
#include "timeline/timeline.h"

namespace {

using Args = RValue*;

MiscSwitches g_switches;
MiscResourceCounters g_counters;

bool Version2() {
  return Loader_Header().majorVersion >= 2;
}

// ---- Event calls

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int32_t, Args) {
  Event_Inherited(self, other);
}
void F_EventPerform(RValue&, CInstance* self, CInstance* other, int32_t, Args a) {
  Event_Perform(self, other, Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}
void F_EventUser(RValue&, CInstance* self, CInstance* other, int32_t, Args a) {
  // No range test, which games rely on: 20 performs subtype 30. Subtypes beyond the 32-bit range name
  // no event.
  const int64_t subtype = int64_t{Arg_GetInt32(a, 0)} + 10;
  if (subtype > INT32_MAX) return;
  Event_Perform(self, other, EVENT_OTHER, static_cast<int32_t>(subtype));
}
void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int32_t, Args a) {
  Event_PerformFiltered(self, other, Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2));
}

// ---- Native libraries

void F_ExternalDefine(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc < 5) {
    Error_Runtime("Wrong number of arguments to external_define()");
    return;
  }
  const std::string dll = Arg_GetString(a, 0);
  const std::string name = Arg_GetString(a, 1);
  const int32_t callType = Arg_GetInt32(a, 2);
  const int32_t resType = Arg_GetInt32(a, 3);
  const int32_t argNumb = Arg_GetInt32(a, 4);
  if (int64_t{argNumb} + 5 != argc) {
    Error_Runtime("Wrong number of arguments to external_define()");
    return;
  }
  if (argNumb > kDllMaxArguments) {
    Error_Runtime("DLL functions can have at most 16 arguments");
    return;
  }
  bool strings[kDllArgumentSlots] = {};
  for (int32_t i = 0; i < argNumb; ++i) {
    const int32_t type = Arg_GetInt32(a, 5 + i);
    if (argNumb > 4 && type != 0) {
      Error_Runtime("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
    strings[i] = type == 1;
  }
  const int32_t id = DLL_Define(dll, name, callType == 0, argNumb, strings, resType == 1);
  RValue_SetReal(r, id);
  if (id == -1) Error_Runtime("Error defining an external function.");
}

void F_ExternalCall(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  const int32_t id = argc >= 1 ? Arg_GetInt32(a, 0) : -1;
  if (id < 0) {
    RValue_SetReal(r, -1);
    return;
  }
  // The block holds 17 values; a longer call keeps its count, which no definition matches.
  RValue block[kDllArgumentSlots];
  for (RValue& v : block) RValue_SetReal(v, 0);
  const int32_t count = argc - 1;
  for (int32_t i = 0; i < count && i < kDllArgumentSlots; ++i)
    block[i] = a[1 + i];
  RValue value;
  DLL_Call(id, count, block, value);
  r = value;
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  DLL_Free(Arg_GetString(a, 0));
}

// ---- Debug output

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc >= 1) Debug_ShowMessage(a[0]);
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  if (Arg_GetBool(a, 0)) {
    DebugOverlay_Flags() |= 2u;
  } else {
    DebugOverlay_Flags() &= ~2u;
  }
}

void ResourceCounts() {
  auto count = [](int32_t (*fn)()) { return fn != nullptr ? fn() : 0; };
  DebugConsole->Print("Resource Counts\n");
  DebugConsole->Print("DS Lists: %d\n", DS_CountLists());
  DebugConsole->Print("DS Maps: %d\n", DS_CountMaps());
  DebugConsole->Print("DS Queues: %d\n", DS_CountQueues());
  DebugConsole->Print("DS Grids: %d\n", DS_CountGrids());
  DebugConsole->Print("DS Priority: %d\n", DS_CountPriorities());
  DebugConsole->Print("DS Stacks: %d\n", DS_CountStacks());
  DebugConsole->Print("MP Grids: %d\n", MPGrid_CountAllocated());
  if (CRoom* room = Room_Current()) DebugConsole->Print("Instances: %d\n", room->activeCount);
  DebugConsole->Print("Sprites: %d\n", Sprite_CountAllocated());
  DebugConsole->Print("Surfaces: %d\n", count(g_counters.surfaces));
  DebugConsole->Print("Paths: %d\n", Path_CountAllocated());
  DebugConsole->Print("Buffers: %d\n", Buffer_CountLive());
  DebugConsole->Print("Fonts: %d\n", Font_CountUsed());
  DebugConsole->Print("Rooms: %d\n", Room_CountUsed());
  DebugConsole->Print("Timelines: %d\n", TimeLine_CountUsed());
  DebugConsole->Print("Audio Emitters: %d\n", count(g_counters.audioEmitters));
  DebugConsole->Print("Particle Systems: %d\n", count(g_counters.particleSystems));
  DebugConsole->Print("Particle Types: %d\n", count(g_counters.particleTypes));
  DebugConsole->Print("Particle Emitters: %d\n", count(g_counters.particleEmitters));
}

bool StartsWith(const char* text, const char* word, size_t length) {
  return strncmp(text, word, length) == 0;
}

void F_DebugEvent(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const char* text = Arg_GetString(a, 0);
  if (text == nullptr) text = "";
  // Script text is data: it never becomes a format.
  MemoryManager_LogEvent("%s", text);
  struct Command {
    const char* word;
    size_t length;  // compared over this many characters
    void (*run)();
  };
  static const Command kCommands[] = {
      {"DumpMemory", 6, [] { MemoryManager_DumpUsage(); }},
      {"VMTraceOn", 9, [] {
         g_switches.interpreterTrace = true;
         VM_SetTrace(true);
       }},
      {"VMTraceOff", 10, [] {
         g_switches.interpreterTrace = false;
         VM_SetTrace(false);
       }},
      {"VMBadRefsIgnore", 15, [] { g_switches.ignoreBadReferences = true; }},
      {"VMBadRefsCrash", 14, [] { g_switches.ignoreBadReferences = false; }},
      {"MultithreadGCOn", 15, [] { GC_SetBackgroundFreeRequest(true); }},
      {"MultithreadGCOff", 16, [] { GC_SetBackgroundFreeRequest(false); }},
      {"OutputDebugOn", 13, [] { RunnerSettings_SetOutputDebugString(true); }},
      {"OutputDebugOff", 14, [] { RunnerSettings_SetOutputDebugString(false); }},
      {"BreakOnError", 12, [] { g_switches.breakOnError = true; }},
      {"ResourceCounts", 14, ResourceCounts},
  };
  for (const Command& c : kCommands) {
    if (StartsWith(text, c.word, c.length)) {
      c.run();
      break;
    }
  }
  if (Version2() && Loader_Header().debuggingOff == 0) Debug_OutputMessage(1, text);
}

// ---- Extension options and game speed

void F_ExtensionGetString(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetString(r, "");
  if (argc != 2) {
    Error_Runtime("extension_get_string() - should be passed two parameters");
    return;
  }
  IniFile* ini = Loader_Options();
  const char* section = Arg_GetString(a, 0);
  if (ini == nullptr || section == nullptr || ini->FindSection(section) == nullptr) {
    Error_Runtime("extension_get_string() - Extension not found, extension name not listed with "
                  "options");
    return;
  }
  const char* option = Arg_GetString(a, 1);
  IniKey* key = option != nullptr ? ini->FindKey(section, option) : nullptr;
  RValue_SetString(r, key != nullptr ? key->value.c_str() : "<none>");
}

void F_GameGetSpeed(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const FrameTimer& timer = MainLoop_FrameTimer();
  const int32_t type = Arg_GetInt32(a, 0);
  if (!(timer.fixedRate > 0.0)) {
    RValue_SetReal(r, 0);
    return;
  }
  RValue_SetReal(r, type == 0 ? timer.GetFPS() : 1000000.0 / timer.GetFPS());
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const double speed = Arg_GetReal(a, 0);
  const int32_t type = Arg_GetInt32(a, 1);
  if (speed < 0.0) {
    Error_Runtime("game_set_speed() - game time can't run backwards");
    return;
  }
  FrameTimer& timer = MainLoop_FrameTimer();
  if (speed == 0.0) {
    timer.SetFPS(0.0);
  } else if (type == 0) {
    timer.SetFPS(speed);
  } else if (type == 1) {
    timer.SetFPS(1000000.0 / speed);
  }
}

}  // namespace

MiscSwitches& Misc_Switches() {
  return g_switches;
}

MiscResourceCounters& Misc_ResourceCounters() {
  return g_counters;
}

uint32_t& DebugOverlay_Flags() {
  return g_Switches.debugOverlayFlags;
}

void Misc_BreakOnErrorIfTraced() {
  if (!g_switches.breakOnError) return;
  FILE* status = fopen("/proc/self/status", "r");
  if (status == nullptr) return;
  char line[256];
  long tracer = 0;
  while (fgets(line, sizeof line, status) != nullptr) {
    if (sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
  }
  fclose(status);
  if (tracer > 0) raise(SIGTRAP);
}

void Misc_Reset() {
  g_switches = MiscSwitches{};
}

void Function_Misc_Register() {
  Function_Register("event_inherited", F_EventInherited, 0);
  Function_Register("event_perform", F_EventPerform, 2);
  Function_Register("event_user", F_EventUser, 1);
  Function_Register("event_perform_object", F_EventPerformObject, 3);
  if (!Loader_Header().steam) {
    Function_Register("external_define", F_ExternalDefine, -1);
    Function_Register("external_call", F_ExternalCall, -1);
    Function_Register("external_free", F_ExternalFree, 1);
  }
  WindowBuiltins_RegisterHandles();
  Function_Register("show_debug_message", F_ShowDebugMessage, 1);
  Function_Register("show_debug_overlay", F_ShowDebugOverlay, 1);
  Function_Register("debug_event", F_DebugEvent, 1);
  Function_Register("debug_get_callstack", F_DebugGetCallstack, 0);
  // The gif_* rows are the surface family's; they take version-2 data only.
  InitTKLFunctions_GifRows();
  FrameEvents_RegisterBuiltins();
  Function_Variable_Register();
  if (Version2()) Function_Gc_Register();
  WindowBuiltins_RegisterClipboard();
  Function_Date_Register();
  Function_Register("game_set_speed", F_GameSetSpeed, 2);
  Function_Register("game_get_speed", F_GameGetSpeed, 2);
  Function_Register("extension_get_string", F_ExtensionGetString, 2);
}
