// The built-in variables' provider, the shared number conversions, the argument variables, the
// directory variables and the game-wide values read through the instance group.
#include "room/variables.h"

#include <cmath>

#include "core/console.h"
#include "data/ds.h"
#include "data/file_support.h"
#include "data/paths.h"
#include "input/variables.h"
#include "room/instance.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/variable_slot.h"
#include "variables_internal.h"

namespace {

constexpr int32_t kArgumentSlots = 16;  // argument0 .. argument15
constexpr const char* kArgumentError =
    "illegal access of argument, argument is not provided to script";

std::string g_workingDirectory;
bool g_workingDirectorySet = false;

KZObjectBase* AsObject(CInstance* self) {
  return self;  // any object may come as self; every one starts with its object header
}

// --- Arguments -------------------------------------------------------------------------------

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, Variable_Sources().relativeAction ? 1.0 : 0.0);
  return true;
}

bool GV_Argument(CInstance*, int32_t index, RValue* out) {
  const ScriptArguments& args = Script_RunningArguments();
  if (index < 0 || index >= args.count) {  // ARRAY_INDEX_NONE is negative: outside too
    Error_RuntimeText(kArgumentError);
    out->Free();  // errors suppressed: undefined
    return true;
  }
  *out = args.values[index];
  return true;
}

// Writes at or beyond the vector raise the read's text and store nothing.
bool SV_Argument(CInstance*, int32_t index, RValue* in) {
  const ScriptArguments& args = Script_RunningArguments();
  if (index < 0 || index >= kArgumentSlots) index = 0;
  if (index >= args.count) {
    Error_RuntimeText(kArgumentError);
    return true;
  }
  args.values[index] = *in;
  return true;
}

template <int32_t N>
bool GV_ArgumentN(CInstance* self, int32_t index, RValue* out) {
  out->Free();
  const ScriptArguments& args = Script_RunningArguments();
  if (args.count > N) Variable_ReadSlot(out, &args.values[N], AsObject(self), index, false, false);
  return true;
}

template <int32_t N>
bool SV_ArgumentN(CInstance* self, int32_t index, RValue* in) {
  const ScriptArguments& args = Script_RunningArguments();
  if (N >= args.count) {
    Error_RuntimeText(kArgumentError);
    return true;
  }
  Variable_WriteSlot(&args.values[N], in, AsObject(self), index);
  return true;
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, Script_RunningArguments().count);
  return true;
}

// --- Directories -----------------------------------------------------------------------------

bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) {
  Variable_SetDirectoryValue(out, g_workingDirectory);
  return true;
}

bool GV_GameSaveId(CInstance*, int32_t, RValue* out) {
  Variable_SetDirectoryValue(out, Paths_GetSaveAreaRoot());
  return true;
}

bool GV_TempDirectory(CInstance*, int32_t, RValue* out) {
  Variable_SetDirectoryValue(out, Support_GetTempDirectory());
  return true;
}

bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out) {
  auto hook = Variable_Sources().programDirectory;
  Variable_SetDirectoryValue(out, hook != nullptr ? hook() : std::string());
  return true;
}

// --- Game-wide values of the instance group --------------------------------------------------

bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, DS_AsyncLoadHandle());
  return true;
}

bool GV_IapData(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, -1.0);
  return true;
}

bool GV_DisplayAa(CInstance*, int32_t, RValue* out) {
  auto hook = Variable_Sources().displayAA;
  RValue_SetReal(*out, hook != nullptr ? hook() : 0);
  return true;
}

bool GV_DeltaTime(CInstance*, int32_t, RValue* out) {
  auto hook = Variable_Sources().deltaTime;
  RValue_SetReal(*out, hook != nullptr ? static_cast<double>(hook()) : 0.0);
  return true;
}

bool GV_WebglEnabled(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, 1.0);
  return true;
}

constexpr BuiltinAccessor kAccessors[] = {
    {"argument_relative", GV_ArgumentRelative, nullptr},
    {"argument", GV_Argument, SV_Argument},
    {"argument0", GV_ArgumentN<0>, SV_ArgumentN<0>},
    {"argument1", GV_ArgumentN<1>, SV_ArgumentN<1>},
    {"argument2", GV_ArgumentN<2>, SV_ArgumentN<2>},
    {"argument3", GV_ArgumentN<3>, SV_ArgumentN<3>},
    {"argument4", GV_ArgumentN<4>, SV_ArgumentN<4>},
    {"argument5", GV_ArgumentN<5>, SV_ArgumentN<5>},
    {"argument6", GV_ArgumentN<6>, SV_ArgumentN<6>},
    {"argument7", GV_ArgumentN<7>, SV_ArgumentN<7>},
    {"argument8", GV_ArgumentN<8>, SV_ArgumentN<8>},
    {"argument9", GV_ArgumentN<9>, SV_ArgumentN<9>},
    {"argument10", GV_ArgumentN<10>, SV_ArgumentN<10>},
    {"argument11", GV_ArgumentN<11>, SV_ArgumentN<11>},
    {"argument12", GV_ArgumentN<12>, SV_ArgumentN<12>},
    {"argument13", GV_ArgumentN<13>, SV_ArgumentN<13>},
    {"argument14", GV_ArgumentN<14>, SV_ArgumentN<14>},
    {"argument15", GV_ArgumentN<15>, SV_ArgumentN<15>},
    {"argument_count", GV_ArgumentCount, nullptr},
    {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
    {"async_load", GV_AsyncLoad, nullptr},
    {"iap_data", GV_IapData, nullptr},
    {"display_aa", GV_DisplayAa, nullptr},
    {"delta_time", GV_DeltaTime, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
};

}  // namespace

void Variable_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  if (name == nullptr) return;
  if (InstanceVariables_Find(name, getter, setter)) return;
  if (Variable_FindAccessor(kAccessors, name, getter, setter)) return;
  IO_BuiltinAccessor(name, getter, setter);
}

int32_t Variable_NumberToInt32(double number, IntRule rule) {
  if (std::isnan(number)) return 0;
  double whole = number;
  switch (rule) {
    case IntRule::RoundEven:
      whole = std::nearbyint(number);  // the default rounding mode: ties to even
      break;
    case IntRule::Truncate:
      whole = std::trunc(number);
      break;
    case IntRule::Floor:
      whole = std::floor(number);
      break;
  }
  if (whole >= 2147483647.0) return INT32_MAX;
  if (whole <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(whole);
}

double Variable_Number(const RValue* value) {
  return value->Kind() == VALUE_REAL ? value->real : RValue_ToReal(*value);
}

void Variable_SetDirectoryValue(RValue* result, const std::string& text) {
  const bool separated = !text.empty() && (text.back() == '/' || text.back() == '\\');
  RValue_SetString(*result, separated ? text.c_str() : (text + '/').c_str());
}

void Variable_InitWorkingDirectory(const std::string& gameFile) {
  if (g_workingDirectorySet) return;
  g_workingDirectorySet = true;
  size_t cut = gameFile.find_last_of('/');
  if (cut == std::string::npos) cut = gameFile.find_last_of('\\');
  g_workingDirectory = cut == std::string::npos ? std::string() : gameFile.substr(0, cut + 1);
  // The file layer resolves the program folder against the same text.
  Paths_SetProgramDirectory(g_workingDirectory);
  if (g_workingDirectory.empty() || DebugConsole == nullptr) return;
  const std::string rule(73, '#');
  DebugConsole->Print("%s\n", rule.c_str());
  DebugConsole->Print("####!!!!$$$$$$ pwd - %s\n", g_workingDirectory.c_str());
  DebugConsole->Print("%s\n", rule.c_str());
}

const std::string& Variable_GetWorkingDirectory() {
  return g_workingDirectory;
}

void Variable_ResetWorkingDirectory() {
  g_workingDirectory.clear();
  g_workingDirectorySet = false;
}

BuiltinVariableSources& Variable_Sources() {
  static BuiltinVariableSources sources;
  return sources;
}
