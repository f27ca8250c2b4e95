// A clean object model for each test: collector, registries, hooks and owner stamp reset,
// with helpers to make structs, arrays and values (the value makers and ErrorOf come from
// value_support.h).
#pragma once

#include <gtest/gtest.h>

#include "core/lock.h"
#include "core/memory.h"
#include "core/settings.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/value_support.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

// Tests of the collector's own schedule (slices, generations, headless) do not hold in a build
// that collects at every step.
#if ENGINE_GC_STRESS
#define SKIP_UNDER_GC_STRESS() GTEST_SKIP() << "the stress build collects at every step"
#else
#define SKIP_UNDER_GC_STRESS() (void)0
#endif

namespace test {

class ObjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryManager_Init();
    RefCount_CreateLock();
    RunnerSettings_Reset();
    GC_FreeAllObjects();
    Variable_InitNameTables(0, 0);
  }
  void TearDown() override {
    Array_FreeAll();
    Object_Hooks() = ObjectRuntimeHooks{};
    KZObjectBase_SetPoolingEnabled(true);
    GC_SetClock(nullptr);
    GC_SetCallbackRootsSource(nullptr);
    Variable_FreeNameTables();
    Variable_FreeBuiltins();
    Variable_SetShowMessageHook(nullptr);
    Variable_SetBuiltinAccessorProvider(nullptr);
    Error_Shutdown();
    RunnerSettings_Reset();
  }

  // The loader's roots: a generation-4 global object in generation 4's remembered set holding
  // the root container as "ObjectContainer". Returns the container.
  static GCObjectContainer* MakeRoots() {
    GC_SetNewObjectGeneration(4);
    KZObjectBase* global = NewStruct();
    GCObjectContainer* container = GC_CreateRootContainer();
    global->AddMemberObject("ObjectContainer", container, 0);
    GCObjectSet_Add(GC_GetGeneration(4), global);
    Variable_SetGlobalObject(global);
    GC_SetNewObjectGeneration(0);
    return container;
  }
  // A plain struct made as if during the given generation's era.
  static KZObjectBase* NewStructIn(int32_t generation) {
    GC_SetNewObjectGeneration(generation);
    KZObjectBase* object = NewStruct();
    GC_SetNewObjectGeneration(0);
    return object;
  }
  static KZObjectBase* NewStruct() {
    return KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
  }
  static RValue ObjectValue(KZObjectBase* object) {
    RValue v;
    v.kind = VALUE_OBJECT;
    v.obj = object;
    return v;
  }
  // An array value of `n` elements reading 0.
  static RValue NewArrayValue(int32_t n) {
    RValue v;
    RValue_SetNewArray(v, n);
    return v;
  }
};

}  // namespace test
