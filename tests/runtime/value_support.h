// Value makers and error capture shared by the value tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace test {

inline RValue Real(double d) { return RValue_Real(d); }
inline RValue Bool(bool b) { return RValue_Bool(b); }
inline RValue Int32(int32_t i) { return RValue_Int32(i); }
inline RValue Int64(int64_t i) { return RValue_Int64(i); }
inline RValue Str(const char* text) { return RValue_String(text); }
inline RValue ObjectValue(KZObjectBase* object) {
  RValue v;
  v.kind = VALUE_OBJECT;
  v.obj = object;
  return v;
}
inline RValue Ptr(void* p) {
  RValue v;
  v.kind = VALUE_PTR;
  v.ptr = p;
  return v;
}
inline RValue Kind(uint32_t kind) {
  RValue v;
  v.kind = kind;
  return v;
}
inline RValue Undefined() {
  return RValue();
}
inline RValue Unset() {
  RValue v;
  RValue_SetUnset(v);
  return v;
}
// An array value holding copies of the given values.
inline RValue ArrayOf(std::initializer_list<RValue> items) {
  RValue v;
  RValue_SetNewArray(v, static_cast<int32_t>(items.size()));
  int32_t i = 0;
  for (const RValue& item : items)
    v.arr->items[i++] = item;
  return v;
}

// The text form of a value.
inline std::string TextOf(const RValue& value) {
  TextBlock block;
  RValue_ToString(block, value);
  std::string text = block.text != nullptr ? block.text : "";
  TextBlock_Free(block);
  return text;
}

// Runs fn; returns the message of the script error it raised, "" when none.
template <typename Fn>
std::string ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const KZTKLException& e) {
    return e.Message();
  }
  return "";
}

// Runs the routine a family's finder gives for `name` with args, as the registry does (the
// running built-in names it). The result lands in `result` even when the routine raises a
// script error part-way; a name the finder does not know fails the test.
inline void RunBuiltin(RValue& result, BuiltinRoutine (*find)(const char*), const char* name,
                       std::vector<RValue>& args) {
  BuiltinRoutine routine = find(name);
  EXPECT_NE(routine, nullptr) << name;
  if (routine == nullptr) return;
  RunningFunctionScope running(name);
  routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
}

// Starts every value test from clean runtime state and leaves none behind.
class ValueFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager_Init();
    RefCount_CreateLock();
  }
  void TearDown() override {
    Value_Shutdown();
    Array_FreeAll();
    Error_Shutdown();
    Function_SetRunningName(nullptr);
  }
};

}  // namespace test
