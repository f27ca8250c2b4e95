// The time-line family of the resource built-ins: names and existence, time lines made and
// deleted at run time, and their moments.
#include <cstdint>

#include "core/console.h"
#include "host/resource_builtins.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "timeline/timeline.h"

namespace {

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

CTimeLine* TimeLineArg(const RValue* args) { return TimeLine_Get(Arg_GetInt32(args, 0)); }

void F_TimeLineName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, TimeLine_GetName(Arg_GetInt32(args, 0)));
}
void F_TimeLineExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, TimeLine_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
void F_TimeLineAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, TimeLine_Add());
}
void F_TimeLineDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!TimeLine_Exists(index)) {
    Error_RuntimeText("Trying to delete non-existing timeline.");
    return;
  }
  SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}
void F_TimeLineClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CTimeLine* t = TimeLineArg(args)) t->Clear();
}
void F_TimeLineMomentClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CTimeLine* t = TimeLineArg(args)) t->DeleteMoment(Arg_GetInt32(args, 1));
}
// A moment already at that step keeps its action.
void F_TimeLineMomentAddScript(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CTimeLine* t = TimeLineArg(args)) t->AddMoment(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}
void F_TimeLineMomentAdd(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  DebugConsole->Print("timeline_moment_add :: deprecated function\n");
}
void F_TimeLineSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CTimeLine* t = TimeLineArg(args);
  SetReal(result, t != nullptr ? t->GetMomentCount() : -1);
}
void F_TimeLineMaxMoment(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CTimeLine* t = TimeLineArg(args);
  if (t == nullptr) {
    SetReal(result, -1);
    return;
  }
  const int32_t count = t->GetMomentCount();
  SetReal(result, count > 0 ? t->GetMomentTime(count - 1) : 0);
}

constexpr BuiltinListEntry kTimeLineRows[] = {
    {"timeline_name", F_TimeLineName, 1},
    {"timeline_get_name", F_TimeLineName, 1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
};

}  // namespace

void TimeLineBuiltins_Register() {
  Function_RegisterTable(kTimeLineRows);
}
