// Calls of script function objects: the bound arguments that come first, padding to the
// function's "length", the Arguments object, and the Locals object whose outer scope is the
// function's. The call instruction runs them inside its loop; calls from native code
// (JS_CallFunction, `new`) run them in a frame of their own.
#include <cstring>
#include <vector>

#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "vm_internal.h"

namespace vm {

void BoundArguments(CScriptRef* function, std::vector<RValue>& out) {
  if (function->boundSelf.Kind() != VALUE_OBJECT || function->boundSelf.obj == nullptr) return;
  int32_t id = Variable_FindSlotId("[[BoundArgs]]");
  RValue* member = id >= 0 ? function->FindVariable(id) : nullptr;
  if (member == nullptr || member->Kind() != VALUE_OBJECT || member->obj == nullptr) return;
  KZObjectBase* store = JS_ArrayElementStore(member->obj);
  if (store == nullptr || store->slots == nullptr) return;
  for (uint32_t i = 0; i < store->slotCount; ++i)
    out.emplace_back(store->slots[i]);
}

int32_t FunctionLength(KZObjectBase* function) {
  RValue length;
  JS_GetOwnPropertyDefault(function, length, "length");
  if (length.Kind() == VALUE_UNSET) return 0;
  double d = RValue_ToReal(length);
  length.Free();
  // A length no call could fill is no reason to move the stack.
  if (!(d > 0)) return 0;
  return d > 65535 ? 65535 : static_cast<int32_t>(d);
}

ScriptCall PrepareScriptCall(CScriptRef* function, const VMCode& code, int32_t passed,
                             RValue* args) {
  ScriptCall call;
  if ((code.flags & 4u) == 0) {
    call.locals = NewLocals(code.localCount);
    if (function->scope.Kind() == VALUE_OBJECT && function->scope.obj != nullptr) {
      call.locals->outerScope = function->scope.obj;
      GC_WriteBarrier(call.locals, function->scope.obj);
    }
    // Locals that a closure may capture outlive the call: the collector keeps them.
    call.ownsLocals = (code.flags & 2u) == 0;
  }
  if (code.flags & 1u) {
    GCRootScope root(call.locals);
    RValue out;
    JS_NewArgumentsObject(out, function, passed, args, false);
    if (out.Kind() == VALUE_OBJECT) call.argumentsObject = out.obj;
    out.Free();  // the Locals object's slot 0 holds it from here (the collector otherwise)
  }
  return call;
}

}  // namespace vm

namespace {

using namespace vm;

// A script function called from native code runs in a frame of its own.
void RunFunction(KZObjectBase* functionObject, CInstance* self, CInstance* other, RValue* result,
                 int32_t argc, RValue* args) {
  auto* function = static_cast<CScriptRef*>(functionObject);
  CCode* block = static_cast<CScript*>(function->script)->GetCode();
  if (block == nullptr || block->bytecode == nullptr) return;
  VMCode* code = static_cast<VMCode*>(block->bytecode);
  if (argc < 0 || args == nullptr) argc = 0;
  // [bound copies][the caller's values, borrowed][undefined up to the length]
  std::vector<RValue> all;
  BoundArguments(function, all);
  const size_t first = all.size();
  all.resize(first + static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i)
    std::memcpy(static_cast<void*>(&all[first + i]), &args[i], 16);
  const int32_t passed = static_cast<int32_t>(all.size());
  const int32_t length = FunctionLength(function);
  if (length > passed) all.resize(static_cast<size_t>(length));
  struct Give {
    std::vector<RValue>& all;
    size_t first;
    int32_t argc;
    RValue* args;
    ScriptCall call;
    ~Give() {
      // The caller's values go back as the code left them; the rest is freed.
      for (int32_t i = 0; i < argc; ++i) {
        std::memcpy(static_cast<void*>(&args[i]), &all[first + i], 16);
        Forget(all[first + i]);
      }
      // GCC 12 takes `call` for maybe uninitialised here (-Wmaybe-uninitialized) where it
      // inlines this destructor on the path on which PrepareScriptCall throws; `call` is
      // value-initialised with the rest of `give` below, before that call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
      if (call.ownsLocals && call.locals != nullptr) {
        GC_ForgetObject(call.locals);
        KZObjectBase_Release(call.locals, false);
      }
#pragma GCC diagnostic pop
    }
  } give{all, first, argc, args, {}};
  give.call = PrepareScriptCall(function, *code, passed, all.data());
  VM_ExecuteCode(code, self, other, result, static_cast<int32_t>(all.size()), all.data(),
                 give.call.locals, give.call.argumentsObject);
}

}  // namespace

namespace {

const VMCode* BytecodeOf(const CScript* script) {
  const CCode* block = script != nullptr ? script->GetCode() : nullptr;
  return block != nullptr ? static_cast<const VMCode*>(block->bytecode) : nullptr;
}

}  // namespace

CScript* Script_FindContainer(const char* name) {
  int32_t index = name != nullptr ? Script_FindByName(name) : -1;
  const VMCode* named = index >= 0 ? BytecodeOf(Script_GetByIndex(index)) : nullptr;
  if (named == nullptr) return nullptr;
  for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
    CScript* script = Script_GetByIndex(i);
    const VMCode* code = BytecodeOf(script);
    if (code == nullptr || code->start != 0) continue;
    if (code == named || (code->origin != 0 && code->origin == named->origin)) return script;
  }
  return nullptr;
}

namespace {

// The name rules' lookup: the name (without "tkl_Script_") of the script whose body holds the
// named code, so that a function's locals are named from its script's table.
const char* ContainerName(const char* codeName) {
  CScript* script = Script_FindContainer(codeName);
  if (script == nullptr || script->name == nullptr) return nullptr;
  return std::strncmp(script->name, "tkl_Script_", 11) == 0 ? script->name + 11 : script->name;
}

}  // namespace

namespace vm {
void InstallFunctionRunner() {
  Code_SetFunctionRunner(RunFunction);
  Variable_NameContext().findScriptContainer = ContainerName;
}
void RemoveFunctionRunner() {
  Code_SetFunctionRunner(nullptr);
  if (Variable_NameContext().findScriptContainer == ContainerName)
    Variable_NameContext().findScriptContainer = nullptr;
}
}  // namespace vm
