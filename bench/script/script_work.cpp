// The reference script workloads (arrays, structs, strings, maps) written as the game's compiled
// scripts are written: values are RValue, built-ins go through name slots (the map and struct
// accessors through their direct entries), members by variable id, elements through the kit. Each prints its time and result in the form the Lua reference
// file prints, so scripts/bench.sh can time both side by side. Three variants run the same
// algorithms another way: structs_builtin names its members x, y, hspeed and vspeed by the
// built-in variables' ids (what compiled code does for those names on a struct); maps_update
// counts with the accessor's read-modify-write, m[? w] = (m[? w] ?? 0) + 1, as Lua's
// (m[w] or 0) + 1; struct_map counts the same way in a struct through variable_struct_get and
// variable_struct_set (their direct entries).
//
//   script_work NAME [presized]
//   NAME: arrays | structs | structs_builtin | strings | maps | maps_update | struct_map | all
//
// "presized" makes each array at its final length before filling it; without it the arrays
// grow by index as the Lua file's tables do. A result that differs from the Lua one exits 1.
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lock.h"
#include "core/memory.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "runtime/builtins.h"
#include "runtime/compiled.h"
#include "runtime/error.h"
#include "runtime/ops.h"

namespace {

// Name slots as a game module declares them; resolved by name at start.
NameSlot g_arrayCreate{"array_create", -1};
NameSlot g_arrayLength{"array_length", -1};
NameSlot g_string{"string", -1};
NameSlot g_stringCount{"string_count", -1};
NameSlot g_stringLength{"string_length", -1};
NameSlot g_isUndefined{"is_undefined", -1};
NameSlot g_bufferCreate{"buffer_create", -1};
NameSlot g_bufferWrite{"buffer_write", -1};
NameSlot g_bufferPeek{"buffer_peek", -1};
NameSlot g_bufferDelete{"buffer_delete", -1};
NameSlot g_mapCreate{"ds_map_create", -1};
NameSlot g_mapDestroy{"ds_map_destroy", -1};
NameSlot g_mapFindFirst{"ds_map_find_first", -1};
NameSlot g_mapFindNext{"ds_map_find_next", -1};
NameSlot g_structNamesCount{"variable_struct_names_count", -1};

// The game's own variables: ids 100000 + slot index.
constexpr int32_t VAR_x = 100000;
constexpr int32_t VAR_y = 100001;
constexpr int32_t VAR_hspeed = 100002;
constexpr int32_t VAR_vspeed = 100003;
// The built-in variables of the same names, as a game module's slots resolve them at load.
int32_t g_builtinX = -1, g_builtinY = -1, g_builtinHSpeed = -1, g_builtinVSpeed = -1;

// Script constants the workloads use.
constexpr double kBufferGrow = 1, kBufferU8 = 1, kBufferString = 11, kBufferText = 13;

bool g_presized = false;

using compiled::Real;

// function arrays(): fill 2,000,000 elements, then sum them ten times.
RValue* tkl_Script_arrays(CInstance* self, CInstance* other, RValue* result, int32_t,
                          RValue**) {
  compiled::Frame frame("tkl_Script_arrays", self, result);
  RValue a, i, r, s, n, temp;
  frame.Line(1);
  if (g_presized) compiled::CallBuiltin(self, other, a, g_arrayCreate, Real(2000000));
  for (i = Real(0); i < 2000000; i += 1)
    compiled::SetElement(a, RValue_ToInt32(i), (i + 1) * 0.5);
  frame.Line(2);
  s = Real(0);
  for (r = Real(0); r < 10; r += 1) {
    compiled::CallBuiltin(self, other, n, g_arrayLength, a);
    for (i = Real(0); i < n; i += 1)
      s += *RValue_Index(a, RValue_ToInt32(i));
  }
  *result = s;
  return result;
}

// function structs(): 100,000 structs moved 100 steps by their speeds.
RValue* tkl_Script_structs(CInstance* self, CInstance* other, RValue* result, int32_t,
                           RValue**) {
  compiled::Frame frame("tkl_Script_structs", self, result);
  RValue objs, o, i, step, n, h, v;
  frame.Line(1);
  if (g_presized) compiled::CallBuiltin(self, other, objs, g_arrayCreate, Real(100000));
  for (i = Real(1); i <= 100000; i += 1) {
    RValue_NewStruct(o);
    compiled::SetOn(o, VAR_x, i);
    compiled::SetOn(o, VAR_y, 0 - i);
    h = i;
    h %= Real(7);
    compiled::SetOn(o, VAR_hspeed, h - 3);
    v = i;
    v %= Real(5);
    compiled::SetOn(o, VAR_vspeed, v - 2);
    compiled::SetElement(objs, RValue_ToInt32(i) - 1, o);
  }
  frame.Line(2);
  for (step = Real(0); step < 100; step += 1) {
    compiled::CallBuiltin(self, other, n, g_arrayLength, objs);
    for (i = Real(0); i < n; i += 1) {
      o = *RValue_Index(objs, RValue_ToInt32(i));
      compiled::SetOn(o, VAR_x, compiled::GetOn(o, VAR_x) + compiled::GetOn(o, VAR_hspeed));
      compiled::SetOn(o, VAR_y, compiled::GetOn(o, VAR_y) + compiled::GetOn(o, VAR_vspeed));
    }
  }
  frame.Line(3);
  *result = compiled::GetOn(*RValue_Index(objs, 0), VAR_x);
  return result;
}

// structs() again, with the members named like instance built-ins: on a struct they are plain
// members, read and written by the built-ins' ids.
RValue* tkl_Script_structs_builtin(CInstance* self, CInstance* other, RValue* result, int32_t,
                                   RValue**) {
  compiled::Frame frame("tkl_Script_structs_builtin", self, result);
  RValue objs, o, i, step, n, h, v;
  const int32_t x = g_builtinX, y = g_builtinY, hs = g_builtinHSpeed, vs = g_builtinVSpeed;
  frame.Line(1);
  if (g_presized) compiled::CallBuiltin(self, other, objs, g_arrayCreate, Real(100000));
  for (i = Real(1); i <= 100000; i += 1) {
    RValue_NewStruct(o);
    compiled::SetOn(o, x, i);
    compiled::SetOn(o, y, 0 - i);
    h = i;
    h %= Real(7);
    compiled::SetOn(o, hs, h - 3);
    v = i;
    v %= Real(5);
    compiled::SetOn(o, vs, v - 2);
    compiled::SetElement(objs, RValue_ToInt32(i) - 1, o);
  }
  frame.Line(2);
  for (step = Real(0); step < 100; step += 1) {
    compiled::CallBuiltin(self, other, n, g_arrayLength, objs);
    for (i = Real(0); i < n; i += 1) {
      o = *RValue_Index(objs, RValue_ToInt32(i));
      compiled::SetOn(o, x, compiled::GetOn(o, x) + compiled::GetOn(o, hs));
      compiled::SetOn(o, y, compiled::GetOn(o, y) + compiled::GetOn(o, vs));
    }
  }
  frame.Line(3);
  *result = compiled::GetOn(*RValue_Index(objs, 0), x);
  return result;
}

// function strings(): 200,000 parts joined with spaces through a growing buffer, then the
// matches of "item1" counted and the length added.
RValue* tkl_Script_strings(CInstance* self, CInstance* other, RValue* result, int32_t,
                           RValue**) {
  compiled::Frame frame("tkl_Script_strings", self, result);
  RValue parts, i, n, b, text, count, length, temp;
  frame.Line(1);
  if (g_presized) compiled::CallBuiltin(self, other, parts, g_arrayCreate, Real(200000));
  for (i = Real(1); i <= 200000; i += 1) {
    compiled::CallBuiltin(self, other, temp, g_string, i);
    compiled::SetElement(parts, RValue_ToInt32(i) - 1, compiled::String("item") + temp);
  }
  frame.Line(2);
  compiled::CallBuiltin(self, other, b, g_bufferCreate, Real(1024), Real(kBufferGrow), Real(1));
  compiled::CallBuiltin(self, other, n, g_arrayLength, parts);
  const RValue space = compiled::String(" ");
  for (i = Real(0); i < n; i += 1) {
    if (i > 0) compiled::CallBuiltin(self, other, temp, g_bufferWrite, b, Real(kBufferText), space);
    compiled::CallBuiltin(self, other, temp, g_bufferWrite, b, Real(kBufferText),
                          *RValue_Index(parts, RValue_ToInt32(i)));
  }
  compiled::CallBuiltin(self, other, temp, g_bufferWrite, b, Real(kBufferU8), Real(0));
  compiled::CallBuiltin(self, other, text, g_bufferPeek, b, Real(0), Real(kBufferString));
  compiled::CallBuiltin(self, other, temp, g_bufferDelete, b);
  frame.Line(3);
  compiled::CallBuiltin(self, other, count, g_stringCount, compiled::String("item1"), text);
  compiled::CallBuiltin(self, other, length, g_stringLength, text);
  *result = count + length;
  return result;
}

// function maps(): 20 passes counting 50,000 words (5,000 distinct) in a map, then its keys
// walked.
RValue* tkl_Script_maps(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_maps", self, result);
  RValue m, words, i, r, n, w, value, undefined, c, key, temp;
  frame.Line(1);
  compiled::CallBuiltin(self, other, m, g_mapCreate);
  if (g_presized) compiled::CallBuiltin(self, other, words, g_arrayCreate, Real(50000));
  for (i = Real(1); i <= 50000; i += 1) {
    temp = i;
    temp %= Real(5000);
    compiled::CallBuiltin(self, other, temp, g_string, temp);
    compiled::SetElement(words, RValue_ToInt32(i) - 1, compiled::String("w") + temp);
  }
  frame.Line(2);
  for (r = Real(0); r < 20; r += 1) {
    compiled::CallBuiltin(self, other, n, g_arrayLength, words);
    for (i = Real(0); i < n; i += 1) {
      w = *RValue_Index(words, RValue_ToInt32(i));
      DsMap_FindValue(value, m, w);
      compiled::CallBuiltin(self, other, undefined, g_isUndefined, value);
      if (RValue_ToBool(undefined)) value = Real(0);
      DsMap_SetValue(m, w, value + 1);
    }
  }
  frame.Line(3);
  c = Real(0);
  compiled::CallBuiltin(self, other, key, g_mapFindFirst, m);
  while (key.Kind() != VALUE_UNDEFINED) {
    c += 1;
    compiled::CallBuiltin(self, other, key, g_mapFindNext, m, key);
  }
  compiled::CallBuiltin(self, other, temp, g_mapDestroy, m);
  *result = c;
  return result;
}

// The words of the map workloads: "w" + string(i % 5000) for i in 1..50,000.
void MakeWords(CInstance* self, CInstance* other, RValue& words) {
  RValue i, temp;
  if (g_presized) compiled::CallBuiltin(self, other, words, g_arrayCreate, Real(50000));
  for (i = Real(1); i <= 50000; i += 1) {
    temp = i;
    temp %= Real(5000);
    compiled::CallBuiltin(self, other, temp, g_string, temp);
    compiled::SetElement(words, RValue_ToInt32(i) - 1, compiled::String("w") + temp);
  }
}

// maps() with the accessor's update: m[? w] = (m[? w] ?? 0) + 1.
RValue* tkl_Script_maps_update(CInstance* self, CInstance* other, RValue* result, int32_t,
                               RValue**) {
  compiled::Frame frame("tkl_Script_maps_update", self, result);
  RValue m, words, i, r, n, w, value, c, key, temp;
  frame.Line(1);
  compiled::CallBuiltin(self, other, m, g_mapCreate);
  MakeWords(self, other, words);
  frame.Line(2);
  for (r = Real(0); r < 20; r += 1) {
    compiled::CallBuiltin(self, other, n, g_arrayLength, words);
    for (i = Real(0); i < n; i += 1) {
      w = *RValue_Index(words, RValue_ToInt32(i));
      DsMap_FindValue(value, m, w);
      if (value.Kind() == VALUE_UNDEFINED) value = Real(0);
      DsMap_SetValue(m, w, value + 1);
    }
  }
  frame.Line(3);
  c = Real(0);
  compiled::CallBuiltin(self, other, key, g_mapFindFirst, m);
  while (key.Kind() != VALUE_UNDEFINED) {
    c += 1;
    compiled::CallBuiltin(self, other, key, g_mapFindNext, m, key);
  }
  compiled::CallBuiltin(self, other, temp, g_mapDestroy, m);
  *result = c;
  return result;
}

// maps() in a struct: variable_struct_set(s, w, (variable_struct_get(s, w) ?? 0) + 1), then its
// member count.
RValue* tkl_Script_struct_map(CInstance* self, CInstance* other, RValue* result, int32_t,
                              RValue**) {
  compiled::Frame frame("tkl_Script_struct_map", self, result);
  RValue m, words, i, r, n, w, value, temp;
  frame.Line(1);
  RValue_NewStruct(m);
  MakeWords(self, other, words);
  frame.Line(2);
  for (r = Real(0); r < 20; r += 1) {
    compiled::CallBuiltin(self, other, n, g_arrayLength, words);
    for (i = Real(0); i < n; i += 1) {
      w = *RValue_Index(words, RValue_ToInt32(i));
      Variable_StructGet(self, other, value, m, w);
      if (value.Kind() == VALUE_UNDEFINED) value = Real(0);
      Variable_StructSet(self, other, m, w, value + 1);
    }
  }
  frame.Line(3);
  compiled::CallBuiltin(self, other, *result, g_structNamesCount, m);
  return result;
}

struct Workload {
  const char* name;
  CompiledFunction function;
  double expected;  // the Lua file's result
};
const Workload kWorkloads[] = {
    {"arrays", tkl_Script_arrays, 10000005000000.0},
    {"structs", tkl_Script_structs, -199},
    {"structs_builtin", tkl_Script_structs_builtin, -199},
    {"strings", tkl_Script_strings, 2200005},
    {"maps", tkl_Script_maps, 5000},
    {"maps_update", tkl_Script_maps_update, 5000},
    {"struct_map", tkl_Script_struct_map, 5000},
};

bool Setup() {
  Thread_SetSlot(1);  // the main thread, as the runner marks it at start-up
  MemoryManager_Init();
  RefCount_CreateLock();
  GC_Init();
  Variable_InitBuiltIns();
  Function_Math_Register();
  Function_Variable_Register();
  Function_DS_Register();
  Function_Buffer_Register();
  DS_Init();
  GC_CreateRootContainer();
  for (NameSlot* slot : {&g_arrayCreate, &g_arrayLength, &g_string, &g_stringCount,
                         &g_stringLength, &g_isUndefined, &g_bufferCreate, &g_bufferWrite,
                         &g_bufferPeek, &g_bufferDelete, &g_mapCreate, &g_mapDestroy,
                         &g_mapFindFirst, &g_mapFindNext, &g_structNamesCount}) {
    if (!Function_FindByName(slot->name, &slot->id)) {
      fprintf(stderr, "no built-in named %s\n", slot->name);
      return false;
    }
  }
  g_builtinX = Variable_FindBuiltin("x");
  g_builtinY = Variable_FindBuiltin("y");
  g_builtinHSpeed = Variable_FindBuiltin("hspeed");
  g_builtinVSpeed = Variable_FindBuiltin("vspeed");
  if (g_builtinX < 0 || g_builtinY < 0 || g_builtinHSpeed < 0 || g_builtinVSpeed < 0) {
    fprintf(stderr, "the instance built-ins are not registered\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* which = argc > 1 ? argv[1] : "all";
  g_presized = argc > 2 && strcmp(argv[2], "presized") == 0;
  if (!Setup()) return 1;
  // The workloads run as a struct's methods would: self is an object, so the arrays they make
  // have an owner.
  RValue self;
  RValue_NewStruct(self);
  GC_AddRoot(self.obj);
  int status = 0;
  bool any = false;
  for (const Workload& w : kWorkloads) {
    if (strcmp(which, "all") != 0 && strcmp(which, w.name) != 0) continue;
    any = true;
    RValue result;
    // Processor time, as the Lua file's os.clock() measures it: on a busy machine wall time
    // would count the turns other processes take.
    const std::clock_t start = std::clock();
    try {
      w.function(reinterpret_cast<CInstance*>(self.obj), nullptr, &result, 0, nullptr);
    } catch (const KZTKLException& e) {
      fprintf(stderr, "%s: %s\n", w.name, e.Message());
      return 1;
    }
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    double value = RValue_ToReal(result);
    printf("compiled%s %s %.3f s (result %.17g)\n", g_presized ? " presized" : "", w.name,
           seconds, value);
    if (value != w.expected) {
      fprintf(stderr, "%s: result %.17g, the Lua file gives %.17g\n", w.name, value, w.expected);
      status = 1;
    }
  }
  if (!any) {
    fprintf(stderr,
            "usage: script_work arrays|structs|structs_builtin|strings|maps|maps_update|"
            "struct_map|all [presized]\n");
    return 2;
  }
  return status;
}
