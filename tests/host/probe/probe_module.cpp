#include "probe/probe_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "probe/loader_stall.h"
#include "runtime/error.h"

namespace probe {

CODE_TABLE_DEFINE_LINK(Provide, PROBE_CODE, PROBE_VARIABLES, PROBE_BUILTIN_VARIABLES,
                       PROBE_FUNCTIONS)

namespace {

RValue Array(std::initializer_list<double> items) {
  RValue a;
  int32_t i = 0;
  for (double d : items)
    compiled::SetElement(a, i++, compiled::Real(d));
  return a;
}

bool ArrayIs(const RValue& v, std::initializer_list<double> items) {
  if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) return false;
  if (v.arr->length != static_cast<int32_t>(items.size())) return false;
  int32_t i = 0;
  for (double d : items) {
    const RValue& e = v.arr->items[i++];
    if (e.Kind() != VALUE_REAL || e.real != d) return false;
  }
  return true;
}

}  // namespace

// global.kept_struct = {field: 42}; global.kept_array = [1, 2, 3];
// global.kept_map = ds_map_create(); kept_map[? "inner"] = [7, 8] (held only by the map);
// global.weak_kept = weak_ref_create(kept_struct); global.weak_lost = weak_ref_create({});
// gc_collect();
RValue* tkl_GlobalScript_keep(CInstance* self, CInstance* other, RValue* result, int32_t,
                              RValue**) {
  compiled::Frame frame("tkl_GlobalScript_keep", self, result);
  RValue kept, lost, map, inner, ref, scratch;
  frame.Line(1);
  RValue_NewStruct(kept);
  compiled::SetOn(kept, VAR_field, compiled::Real(42));
  compiled::SetGlobal(VAR_kept_struct, kept);
  frame.Line(2);
  compiled::SetGlobal(VAR_kept_array, Array({1, 2, 3}));
  frame.Line(3);
  compiled::CallBuiltin(self, other, map, SLOT_FN_ds_map_create);
  compiled::SetGlobal(VAR_kept_map, map);
  inner = Array({7, 8});
  compiled::CallBuiltin(self, other, scratch, SLOT_FN_ds_map_add, map,
                        compiled::String("inner"), inner);
  inner.Free();
  frame.Line(4);
  compiled::CallBuiltin(self, other, ref, SLOT_FN_weak_ref_create, kept);
  compiled::SetGlobal(VAR_weak_kept, ref);
  RValue_NewStruct(lost);
  compiled::CallBuiltin(self, other, ref, SLOT_FN_weak_ref_create, lost);
  compiled::SetGlobal(VAR_weak_lost, ref);
  frame.Line(5);
  compiled::CallBuiltin(self, other, scratch, SLOT_FN_gc_collect);
  return result;
}

// An error raised by a built-in of the global initialisation.
RValue* tkl_GlobalScript_raise(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_raise", self, result);
  frame.Line(7);
  Error_Runtime("probe failed on purpose");
  return result;
}

// `throw 17`: a thrown value that is no exception struct.
RValue* tkl_GlobalScript_throw(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_throw", self, result);
  frame.Line(3);
  throw KZTKLException(compiled::Real(17));
}

// Reads the byte just past a heap block: the address sanitizer stops the process there (in
// other builds the read is undefined, and no test runs it). With PROBE_LOADER_STALL naming the
// stalling library, a thread of its own first loads it, and the read waits until the loader's
// lock is held for good.
RValue* tkl_GlobalScript_overrun(CInstance* self, CInstance*, RValue* result, int32_t,
                                 RValue**) {
  compiled::Frame frame("tkl_GlobalScript_overrun", self, result);
  frame.Line(1);
  if (const char* library = getenv("PROBE_LOADER_STALL")) {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], kLoaderStallFd) < 0) Error_Runtime("no stall pipe");
    std::thread([path = std::string(library)] { dlopen(path.c_str(), RTLD_NOW); }).detach();
    char byte = 0;
    if (read(ends[0], &byte, 1) != 1) Error_Runtime("the stalling library did not load");
  }
  frame.Line(2);
  constexpr size_t kSize = 8;
  volatile size_t past = kSize;
  char* bytes = new char[kSize]();
  const char read = static_cast<volatile char*>(bytes)[past];
  delete[] bytes;
  *result = compiled::Real(read);
  return result;
}

builder::GameDataBuilder GameData(int32_t initCode) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(PROBE_CODE);
  constexpr std::string_view kVariables[] = CODE_TABLE_NAMES(PROBE_VARIABLES);
  constexpr std::string_view kFunctions[] = CODE_TABLE_NAMES(PROBE_FUNCTIONS);
  b.AddCodeEntries(kCode);
  b.AddVariableNames(kVariables);
  b.AddFunctionNames(kFunctions);
  if (initCode >= 0) b.global_init_codes.push_back(initCode);
  b.rooms.push_back({.name = "rm_probe"});
  return b;
}

std::string CheckKept() {
  CInstance* global = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
  if (global == nullptr) return "no global object";
  std::string faults;
  RValue value, scratch;
  if (RValue_ToReal(compiled::GetOn(compiled::GetGlobal(VAR_kept_struct), VAR_field)) != 42)
    faults += "struct field lost; ";
  if (!ArrayIs(compiled::GetGlobal(VAR_kept_array), {1, 2, 3})) faults += "array lost; ";
  compiled::CallBuiltin(global, global, value, SLOT_FN_ds_map_find_value,
                        compiled::GetGlobal(VAR_kept_map), compiled::String("inner"));
  if (!ArrayIs(value, {7, 8})) faults += "array held by the map lost; ";
  compiled::CallBuiltin(global, global, value, SLOT_FN_weak_ref_alive,
                        compiled::GetGlobal(VAR_weak_kept));
  if (!RValue_ToBool(value)) faults += "weak reference to a kept struct died; ";
  compiled::CallBuiltin(global, global, value, SLOT_FN_weak_ref_alive,
                        compiled::GetGlobal(VAR_weak_lost));
  if (RValue_ToBool(value)) faults += "weak reference to an unreachable struct lives; ";
  return faults;
}

}  // namespace probe
