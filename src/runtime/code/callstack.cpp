// debug_get_callstack: the script's view of the stack-trace list.
#include <cstdint>
#include <string>

#include "runtime/array.h"
#include "runtime/debug_callstack.h"
#include "runtime/link.h"

void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                         RValue* args) {
  int32_t count = 0;
  for (StackTraceFrame* f = StackTrace_Head(); f != nullptr && count < INT32_MAX - 1;
       f = f->previous)
    ++count;
  RValue_SetNewArray(result, count + 1);  // every element starts as the real 0
  if (result.Kind() != VALUE_ARRAY || result.arr == nullptr) return;
  int32_t i = 0;
  for (StackTraceFrame* f = StackTrace_Head(); f != nullptr && i < count; f = f->previous, ++i) {
    const char* name = f->name != nullptr ? f->name : "";
    if (f->line < 0) {
      RValue_SetString(result.arr->items[i], name);
    } else {
      std::string text =
          std::string(name) + ":" + std::to_string(static_cast<int64_t>(f->line) + 1);
      RValue_SetString(result.arr->items[i], text.c_str());
    }
  }
}
