#include "vm/support/vm_fixture.h"

#include <deque>
#include <memory>

#include "core/lock.h"
#include "core/memory.h"
#include "core/settings.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

namespace vmtest {
namespace {

std::deque<std::unique_ptr<VMCode>> g_codes;

}  // namespace

void VMFixture::SetUp() {
  MemoryManager_Init();
  RefCount_CreateLock();
  g_RunnerSettings.headless = true;
  GC_Init();
  Variable_InitBuiltinTable();
  Variable_InitBuiltIns();
  JS_InitInternalFunctions();
  VM_Install();
  Script_Init();
}

void VMFixture::TearDown() {
  VM_Shutdown();
  VM_SetObjectRuntime(false);
  Code_Shutdown();
  g_codes.clear();
  Function_FreeAll();
  Variable_AccessShutdown();
  Variable_SlotShutdown();
  Variable_FreeNameTables();
  Variable_FreeBuiltins();
  Error_Shutdown();
  Array_FreeAll();
  Value_Shutdown();
  g_RunnerSettings.headless = false;
}

VMCode* VMFixture::Code(const std::string& text, int32_t arguments, int32_t locals) {
  Assembly a = AssembleOrDie(text);
  auto code = std::make_unique<VMCode>();
  code->name = "test_block_" + std::to_string(g_codes.size());
  code->bytes = a.bytes;
  code->strings = a.strings;
  code->argumentCount = arguments;
  code->localCount = locals;
  g_codes.push_back(std::move(code));
  return g_codes.back().get();
}

RValue VMFixture::Run(VMCode* code, int32_t argc, RValue* args) {
  RValue result;
  VM_ExecuteCode(code, nullptr, nullptr, &result, argc, args);
  return result;
}

int32_t VMFixture::AddScript(const char* name, VMCode* code) {
  int32_t index = Script_Add(name, -1);
  // The script owns its block; the bytecode stays the fixture's.
  auto* block = new CCode(-1, 0);
  block->bytecode = code;
  Script_GetByIndex(index)->code = block;
  return index;
}

std::string VMFixture::ErrorOf(VMCode* code, int32_t argc, RValue* args) {
  try {
    RValue r = Run(code, argc, args);
    r.Free();
  } catch (const KZTKLException& e) {
    return e.Message();
  }
  return "";
}

}  // namespace vmtest
