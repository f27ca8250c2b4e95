// The test game module: a script with arguments, nested scripts, a struct
// constructor, a Step event, a room creation code and a script that fails,
// linked through the compiled-code link record.
#pragma once

#include <functional>
#include <vector>

#include "runtime/compiled.h"
#include "test_game_table.h"

namespace testgame {

CODE_TABLE_DECLARE(TESTGAME_CODE, TESTGAME_VARIABLES, TESTGAME_BUILTIN_VARIABLES,
                   TESTGAME_FUNCTIONS)

// Fills the link record (the module's Link_GetCompiledCodeInfo).
void Link_GetCompiledCodeInfo(CompiledCodeInfo* info);

// Script table order of the module's scripts (script index i), which differs
// from their code-entry order on purpose.
struct ScriptAsset {
  const char* name;
  int32_t code;
};
inline constexpr ScriptAsset kScriptOrder[] = {{"tkl_Script_fail", CODE_tkl_Script_fail},
                                               {"tkl_Script_probe", CODE_tkl_Script_probe},
                                               {"tkl_Script_inner", CODE_tkl_Script_inner},
                                               {"tkl_Script_Point", CODE_tkl_Script_Point},
                                               {"tkl_Script_add2", CODE_tkl_Script_add2}};

// The built-ins the module calls: test_fail (raises an argument error),
// test_add (sum of two reals); registered by RegisterBuiltins with
// debug_get_callstack.
void RegisterBuiltins();

// What tkl_Script_inner saw: the stack-trace head and owner stamp inside it.
struct InnerProbe {
  StackTraceFrame* head = nullptr;          // valid only during the call
  const char* headName = nullptr;           // the head frame's name
  const char* callerName = nullptr;         // the next frame's name
  StackTraceFrame* beyondCaller = nullptr;  // the frame after that
  uint64_t owner = 0;
  int calls = 0;
};
InnerProbe& LastInner();

// What an event function saw: the counters the test supplies, the running event's object, type
// and subtype, and the ids of self and other.
struct EventRecord {
  int64_t frame = 0;
  int64_t step = 0;
  int32_t object = -1;
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t self = -1;
  int32_t other = -1;
  bool operator==(const EventRecord&) const = default;
};
// tkl_Event_log appends a record and then runs the test's action (create an instance, destroy
// self, set an alarm, change room, perform an event...); tkl_Event_fail appends a record and then
// calls the failing script; tkl_Event_empty does nothing.
struct EventHooks {
  std::function<int64_t()> frame;
  std::function<int64_t()> step;
  std::function<void(CInstance* self, CInstance* other)> action;
};
EventHooks& Events();
std::vector<EventRecord>& EventLog();

}  // namespace testgame
