// The code tests' fixture: module load and clean shut-down.
#include "code_fixture.h"

#include <cstring>

#include "runtime/array.h"
#include "runtime/object.h"

namespace test {

double CodeFixture::roomSpeed = 0;

namespace {

bool GetRoomSpeed(CInstance*, int32_t, RValue* out) {
  out->Free();
  out->kind = VALUE_REAL;
  out->real = CodeFixture::roomSpeed;
  return true;
}

bool SetRoomSpeed(CInstance*, int32_t, RValue* in) {
  CodeFixture::roomSpeed = RValue_ToReal(*in);
  return true;
}

void Accessors(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  if (strcmp(name, "room_speed") == 0) {
    *getter = GetRoomSpeed;
    *setter = SetRoomSpeed;
  }
}

}  // namespace

void CodeFixture::SetUp() {
  MemoryManager_Init();
  RefCount_CreateLock();
  g_RunnerSettings.headless = true;
  GC_Init();
  roomSpeed = 0;
  Variable_SetBuiltinAccessorProvider(Accessors);
  Variable_InitBuiltinTable();
  Variable_InitBuiltIns();
  LoadModule();
}

void CodeFixture::LoadModule() {
  testgame::RegisterBuiltins();
  for (const testgame::ScriptAsset& script : testgame::kScriptOrder)
    Script_Add(script.name, script.code);
  ASSERT_TRUE(Link_InstallFrom(testgame::Link_GetCompiledCodeInfo));
  Link_DefineVariables();
  GC_CreateRootContainer();
  KZObjectBase* global = KZObjectBase_Allocate(static_cast<uint32_t>(Link_Get()->globalNameCount),
                                               VALUE_UNSET, OBJECT_STRUCT, false);
  Variable_SetGlobalObject(global);
  GC_AddRoot(global);
  Variable_InitGlobalFlags();
  ASSERT_TRUE(Script_Prepare(nullptr, 0));
  ASSERT_TRUE(Link_ResolveSlots());
}

void CodeFixture::TearDown() {
  g_StackTraceHead = nullptr;
  Code_Shutdown();
  Link_Reset();
  Function_FreeAll();
  Variable_AccessShutdown();
  Variable_SlotShutdown();
  Variable_FreeNameTables();
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);
  Services_Reset();
  Error_Shutdown();
  Array_FreeAll();
  Value_Shutdown();
  g_RunnerSettings.headless = false;
  testgame::LastInner() = {};
  testgame::Events() = {};
  testgame::EventLog().clear();
}

}  // namespace test
