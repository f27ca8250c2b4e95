// The test game module's compiled functions and its link record.
#include "test_game.h"

#include "runtime/debug_callstack.h"
#include "runtime/error.h"
#include "runtime/ops.h"
#include "runtime/services.h"

namespace testgame {

CODE_TABLE_DEFINE_LINK(Link_GetCompiledCodeInfo, TESTGAME_CODE, TESTGAME_VARIABLES,
                       TESTGAME_BUILTIN_VARIABLES, TESTGAME_FUNCTIONS)

namespace {

InnerProbe g_inner;  // what the last run of tkl_Script_inner saw
EventHooks g_eventHooks;
std::vector<EventRecord> g_eventLog;

void LogEvent(CInstance* self, CInstance* other) {
  const RunningEvent& e = Event_Current();
  auto id = [](CInstance* i) {
    auto hook = Instance_Services().instanceId;
    return hook != nullptr && i != nullptr ? hook(compiled::AsObject(i)) : -1;
  };
  g_eventLog.push_back({g_eventHooks.frame ? g_eventHooks.frame() : 0,
                        g_eventHooks.step ? g_eventHooks.step() : 0, e.object, e.type, e.number,
                        id(self), id(other)});
}

void F_TestFail(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  result.kind = VALUE_REAL;
  result.real = Arg_GetReal(args, 0);
}

void F_TestAdd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  result.kind = VALUE_REAL;
  result.real = Arg_GetReal(args, 0) + Arg_GetReal(args, 1);
}

}  // namespace

EventHooks& Events() {
  return g_eventHooks;
}

std::vector<EventRecord>& EventLog() {
  return g_eventLog;
}

InnerProbe& LastInner() {
  return g_inner;
}

void RegisterBuiltins() {
  Function_Register("test_fail", F_TestFail, 1);
  Function_Register("test_add", F_TestAdd, 2);
  Function_Register("debug_get_callstack", F_DebugGetCallstack, 0);
}

// Object obj_test, Step event 0: counts its steps, then calls the failing
// script on line 3.
RValue* tkl_Object_obj_test_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** args) {
  compiled::Frame frame("tkl_Object_obj_test_Step_0", self, result);
  RValue temp;
  frame.Line(1);
  compiled::Set(self, VAR_steps, compiled::Real(1));
  frame.Line(3);
  compiled::CallCompiled(tkl_Script_fail, self, other, temp);
  return result;
}

// Room rm_test's creation code: marks that it ran.
RValue* tkl_RoomCC_rm_test_Create(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                  RValue** args) {
  compiled::Frame frame("tkl_RoomCC_rm_test_Create", self, result);
  frame.Line(1);
  compiled::SetGlobal(VAR_room_ran, compiled::Real(1));
  return result;
}

// function probe(a, b, c): records its arguments in globals, calls inner()
// and returns a.
RValue* tkl_Script_probe(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                         RValue** args) {
  compiled::Frame frame("tkl_Script_probe", self, result);
  RValue a, b, c, temp;
  compiled::StaticStruct(SLOT_CODE_tkl_Script_probe);
  a = compiled::Arg(argc, args, 0);
  b = compiled::Arg(argc, args, 1);
  c = compiled::Arg(argc, args, 2);
  frame.Line(1);
  compiled::SetGlobal(VAR_seen_a, a);
  compiled::SetGlobal(VAR_seen_b, b);
  compiled::SetGlobal(VAR_seen_c, c);
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_inner, self, other, temp);
  frame.Line(3);
  *result = a;
  return result;
}

// function inner(): notes the stack-trace head and owner stamp, and stores
// debug_get_callstack() in a global.
RValue* tkl_Script_inner(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                         RValue** args) {
  compiled::Frame frame("tkl_Script_inner", self, result);
  RValue temp;
  compiled::StaticStruct(SLOT_CODE_tkl_Script_inner);
  frame.Line(4);
  g_inner.head = g_StackTraceHead;
  g_inner.headName = g_StackTraceHead->name;
  g_inner.callerName =
      g_StackTraceHead->previous != nullptr ? g_StackTraceHead->previous->name : "";
  g_inner.beyondCaller =
      g_StackTraceHead->previous != nullptr ? g_StackTraceHead->previous->previous : nullptr;
  g_inner.owner = Array_GetOwnerStamp();
  ++g_inner.calls;
  compiled::CallBuiltin(self, other, temp, SLOT_FN_debug_get_callstack);
  compiled::SetGlobal(VAR_callstack, temp);
  return result;
}

// function Point(x, y) constructor: self.px = x; self.py = y.
RValue* tkl_Script_Point(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                         RValue** args) {
  compiled::Frame frame("tkl_Script_Point", self, result);
  RValue x, y;
  compiled::StaticStruct(SLOT_CODE_tkl_Script_Point);
  compiled::ConstructorEntry(self, "Point", SLOT_CODE_tkl_Script_Point);
  x = compiled::Arg(argc, args, 0);
  y = compiled::Arg(argc, args, 1);
  frame.Line(1);
  compiled::Set(self, VAR_px, x);
  frame.Line(2);
  compiled::Set(self, VAR_py, y);
  return result;
}

// function fail(): passes a string where test_fail wants a number (line 2).
RValue* tkl_Script_fail(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue** args) {
  compiled::Frame frame("tkl_Script_fail", self, result);
  RValue temp;
  compiled::StaticStruct(SLOT_CODE_tkl_Script_fail);
  frame.Line(2);
  compiled::CallBuiltin(self, other, temp, SLOT_FN_test_fail, compiled::String("oops"));
  return result;
}

// function add2(a, b): return a + b.
RValue* tkl_Script_add2(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue** args) {
  compiled::Frame frame("tkl_Script_add2", self, result);
  RValue a, b;
  compiled::StaticStruct(SLOT_CODE_tkl_Script_add2);
  a = compiled::Arg(argc, args, 0);
  b = compiled::Arg(argc, args, 1);
  frame.Line(1);
  *result = a + b;
  return result;
}

// An object event that logs itself, then runs the test's action.
RValue* tkl_Event_log(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                      RValue** args) {
  compiled::Frame frame("tkl_Event_log", self, result);
  frame.Line(1);
  LogEvent(self, other);
  frame.Line(2);
  if (g_eventHooks.action) g_eventHooks.action(self, other);
  return result;
}

// An object event that logs itself, then fails (an argument error on line 2 of fail()).
RValue* tkl_Event_fail(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       RValue** args) {
  compiled::Frame frame("tkl_Event_fail", self, result);
  RValue temp;
  frame.Line(1);
  LogEvent(self, other);
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_fail, self, other, temp);
  return result;
}

// An event with an empty body.
RValue* tkl_Event_empty(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue** args) {
  compiled::Frame frame("tkl_Event_empty", self, result);
  return result;
}

}  // namespace testgame
