// The fetch loop, frames and script-call levels, calls, the stack and
// variable instructions, flow instructions and script exceptions.
#include "vm/interpreter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "runtime/array.h"
#include "runtime/code.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/js_runtime.h"
#include "runtime/builtin_vars.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "vm/debugger.h"
#include "vm_internal.h"

namespace vm {
namespace {

constexpr int32_t kWholeValue = static_cast<int32_t>(0x80000000u);

Frame* g_current = nullptr;
int32_t g_frameCount = 0;
bool g_objectRuntime = false;
bool g_trace = false;  // "-trace": every code block run and every script called is named
VMPumpHook g_pump = nullptr;
VMExtensionHook g_extension = nullptr;
uint64_t g_budget = 0;
uint32_t g_branches = 0;
VMDebugLink g_debug;
int32_t g_debugPoll = 0;

// Script-exception state.
RValue g_exception;
bool g_pending = false;
bool g_unwinding = false;
Frame* g_handlerFrame = nullptr;
size_t g_resumeTop = 0;

uint32_t ReadWord(const VMCode& code, size_t at) { return Load<uint32_t>(code.bytes.data() + at); }

bool IsInstructionStart(const VMCode& code, int64_t position) {
  if (position < 0 || position > static_cast<int64_t>(code.bytes.size()) || position % 4 != 0)
    return false;
  if (position == static_cast<int64_t>(code.bytes.size())) return true;
  size_t at = 0;
  while (at < static_cast<size_t>(position)) at += static_cast<size_t>(VM_InstructionSize(ReadWord(code, at)));
  return at == static_cast<size_t>(position);
}

}  // namespace

void Frame::Grow(size_t need) {
  size_t size = block.size();
  while (top + need > size) size += VM_STACK_GROWTH;
  if (size > VM_MAX_STACK) Fault(*this, "value stack overflow (%zu bytes)", size);
  std::vector<uint8_t> bigger(size);
  std::memcpy(bigger.data() + (size - block.size()), block.data(), block.size());
  block.swap(bigger);
  std::vector<uint8_t> biggerTags(size / 4, kPlain);
  std::memcpy(biggerTags.data() + (biggerTags.size() - tags.size()), tags.data(), tags.size());
  tags.swap(biggerTags);
  Pin();
}

void Frame::Underflow(size_t n) { Fault(*this, "stack underflow: %zu bytes wanted, %zu held", n, top - base); }

uint8_t* Frame::PeekItem(size_t n, uint8_t kind) {
  uint8_t* p = Peek(n);
  if (n > 0 && TagAt(top) != kind)
    Fault(*this, "stack item is not a %s", kind == kValue ? "value" : kind == kString ? "string" : "number");
  return p;
}

uint8_t* Frame::Pop(size_t n) {
  uint8_t* p = Peek(n);
  for (size_t w = 0; w < n; w += 4)
    if (TagAt(top - w) != kPlain) Fault(*this, "stack item is not a number");
  top -= n;
  return p;
}

void Frame::CheckValues(size_t count) {
  Peek(count * 16);
  for (size_t i = 0; i < count; ++i)
    if (TagAt(top - 16 * i) != kValue) Fault(*this, "call argument %zu is not a value", i);
}

void FaultText(Frame& f, const char* text) {
  (void)f;
  Error_RuntimeText(text);
  throw Abort{};
}

void Fault(Frame& f, const char* format, ...) {
  char body[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(body, sizeof body, format, args);
  va_end(args);
  char text[768];
  std::snprintf(text, sizeof text, "%s at 0x%08zx: %s", f.levels.empty() ? "<none>" : f.code().name.c_str(),
                f.currentPc, body);
  FaultText(f, text);
}

RefCountedString* NewString(const char* text) {
  RValue v;
  RValue_MakeString(v, text);
  RefCountedString* s = v.str;
  Forget(v);
  return s;
}

void PushString(Frame& f, RefCountedString* s) { Store(f.PushItem(sizeof(void*), kString), s); }

RValue PopTyped(Frame& f, int type) {
  RValue v;
  switch (type) {
    case VM_T_DOUBLE: v.kind = VALUE_REAL; v.real = Load<double>(f.Pop(8)); break;
    case VM_T_FLOAT: v.kind = VALUE_REAL; v.real = Load<float>(f.Pop(4)); break;
    case VM_T_INT: v.kind = VALUE_REAL; v.real = Load<int32_t>(f.Pop(4)); break;
    case VM_T_LONG: v.kind = VALUE_REAL; v.real = static_cast<double>(Load<int64_t>(f.Pop(8))); break;
    case VM_T_BOOL: v.kind = VALUE_BOOL; v.real = Load<int32_t>(f.Pop(4)) != 0 ? 1.0 : 0.0; break;
    case VM_T_VAR: v = LoadValue(f.PopItem(16, kValue)); break;
    case VM_T_STRING:
      v.kind = VALUE_STRING;
      v.str = Load<RefCountedString*>(f.PopItem(sizeof(void*), kString));
      break;
    default: break;
  }
  return v;
}

void DropTyped(Frame& f, int type) {
  RValue v = PopTyped(f, type);
  v.Free();
}

namespace {

// ---------------------------------------------------------------------------
// The pool of first stack blocks: a frame takes one and gives it back, so a call from native
// code allocates nothing once the pool holds a block. Neither bytes nor tags need clearing:
// every item is tagged when pushed, and nothing below the level's base is read.

struct PooledBlock {
  std::vector<uint8_t> block, tags;
};
std::vector<PooledBlock> g_blockPool;
constexpr size_t kPoolMax = VM_MAX_NESTED_FRAMES;

void TakeBlock(Frame& f) {
  if (!g_blockPool.empty()) {
    f.block.swap(g_blockPool.back().block);
    f.tags.swap(g_blockPool.back().tags);
    g_blockPool.pop_back();
    return;
  }
  f.block.resize(VM_INITIAL_STACK);
  f.tags.assign(VM_INITIAL_STACK / 4, kPlain);
}

void GiveBlock(Frame& f) {
  if (f.block.size() != VM_INITIAL_STACK || g_blockPool.size() >= kPoolMax) return;
  g_blockPool.emplace_back();
  g_blockPool.back().block.swap(f.block);
  g_blockPool.back().tags.swap(f.tags);
}

// ---------------------------------------------------------------------------
// Levels

// The Locals object a level of `code` starts with: none for code flagged as having none or
// without local slots.
KZObjectBase* LocalsFor(const VMCode& code) {
  return (code.flags & 4u) == 0 && code.localCount > 0 ? NewLocals(code.localCount) : nullptr;
}

// Under the object runtime slot 0 of a Locals object holds the call's Arguments object.
void SetArgumentsSlot(KZObjectBase* locals, KZObjectBase* argumentsObject) {
  if (!g_objectRuntime || locals == nullptr || locals->slots == nullptr || locals->slotCount == 0 ||
      argumentsObject == nullptr)
    return;
  GCRootScope root(locals);
  RValue* slot = &locals->slots[0];
  slot->Free();
  slot->kind = VALUE_OBJECT;
  slot->flags = PROPERTY_ENUMERABLE | PROPERTY_WRITABLE;
  slot->obj = argumentsObject;
  GC_WriteBarrier(locals, argumentsObject);
}

// Moves the argc arguments on top down so that n (> argc) fit, the new ones undefined.
void PadArguments(Frame& f, int32_t argc, int32_t n) {
  if (n <= argc) return;
  size_t extra = static_cast<size_t>(n - argc) * 16;
  f.Push(extra);
  std::memmove(f.At(f.top), f.At(f.top - extra), static_cast<size_t>(argc) * 16);
  RValue undefined;
  for (int32_t i = 0; i < n; ++i) {
    size_t depth = f.top - 16 * static_cast<size_t>(i);
    if (i >= argc) StoreValue(f.At(depth), undefined);
    f.Mark(depth, 16, kValue);
  }
}

// Opens a script-call level for `code` whose argc arguments are on top. `locals` is a Locals
// object the caller made for it (null: the level makes its own when the code has locals);
// `ownsLocals` says whether the level releases it when it ends.
void OpenLevel(Frame& f, VMCode* code, int32_t argc, KZObjectBase* locals = nullptr,
               bool ownsLocals = true, KZObjectBase* argumentsObject = nullptr) {
  if (!code->resolved) VM_Resolve(*code);
  if (!code->valid) FaultText(f, code->error.c_str());
  if (static_cast<int32_t>(f.levels.size()) >= VM_MAX_CALL_DEPTH)
    Fault(f, "script calls nested deeper than %d levels", VM_MAX_CALL_DEPTH);
  f.CheckValues(static_cast<size_t>(argc));
  if (f.top + 1024 > f.block.size()) f.Grow(1024);
  int32_t n = argc > code->argumentCount ? argc : code->argumentCount;
  PadArguments(f, argc, n);
  Level level;
  level.code = code;
  level.argsTop = f.top;
  level.argCount = n;
  level.base = f.top;
  level.locals = locals != nullptr ? locals : LocalsFor(*code);
  level.ownsLocals = locals != nullptr ? ownsLocals : true;
  SetArgumentsSlot(level.locals, argumentsObject);
  level.savedPc = f.pc;
  level.savedSelf = f.self;
  level.savedOther = f.other;
  f.levels.push_back(std::move(level));
  f.Sync();
  f.pc = code->start;
}

// Closes the innermost level: its arguments and locals are released and the
// stack returns to where the call's arguments began.
void CloseLevel(Frame& f) {
  Level& level = f.level();
  for (int32_t i = 0; i < level.argCount; ++i) {
    RValue v = LoadValue(f.At(level.argsTop - 16 * static_cast<size_t>(i)));
    v.Free();
  }
  ReleaseLocals(level);
  f.top = level.argsTop - 16 * static_cast<size_t>(level.argCount);
  f.pc = level.savedPc;
  f.self = level.savedSelf;
  f.other = level.savedOther;
  // With-statements the level left open end with it.
  while (!f.withs.empty() && f.withs.back().level >= f.levels.size() - 1) f.withs.pop_back();
  f.levels.pop_back();
  f.Sync();
}

// ---------------------------------------------------------------------------
// Calls

}  // namespace

void CallBuiltin(Frame& f, int32_t id, int32_t argc) {
  const BuiltinFunction* record = Function_GetRecord(id);
  if (record == nullptr || record->function == nullptr)
    Fault(f, "attempting to call invalid function with script index %d", id);
  size_t bytes = static_cast<size_t>(argc) * 16;
  f.CheckValues(static_cast<size_t>(argc));
  uint8_t* items = f.At(f.top);
  constexpr int32_t kLocal = 16;
  RValue local[kLocal];
  std::vector<RValue> heap;
  RValue* args = local;
  if (argc > kLocal) {
    heap.resize(static_cast<size_t>(argc));
    args = heap.data();
  }
  for (int32_t i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&args[i]), items + 16 * i, 16);
  RValue result;
  f.callArgsTop = f.top;
  record->function(result, f.self, f.other, argc, args);
  g_current = &f;
  if (g_unwinding) {
    for (int32_t i = 0; i < argc; ++i) Forget(args[i]);  // the stack still owns them
    result.Free();
    return;
  }
  for (int32_t i = 0; i < argc; ++i) args[i].Free();
  f.top -= bytes;
  PushValue(f, result);
}

namespace {

// Raw copies of the argc value items on top, for a native callee. The stack
// keeps owning them until EndNativeCall.
std::vector<RValue> BorrowArguments(Frame& f, int32_t argc) {
  f.CheckValues(static_cast<size_t>(argc));
  uint8_t* items = f.At(f.top);
  std::vector<RValue> args(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) std::memcpy(static_cast<void*>(&args[i]), items + 16 * i, 16);
  return args;
}

// The callee returned: its arguments are released and its result takes their place.
void EndNativeCall(Frame& f, std::vector<RValue>& args, RValue& result) {
  for (RValue& v : args) v.Free();
  f.top -= args.size() * 16;
  PushValue(f, result);
}

}  // namespace

void CallScriptIndex(Frame& f, int32_t index, int32_t argc) {
  CScript* script = Script_GetByIndex(index);
  if (script == nullptr) FaultText(f, "call to non-existent script\n");
  CCode* code = script->GetCode();
  if (code != nullptr && code->bytecode != nullptr) {
    if (g_trace && DebugConsole != nullptr)
      DebugConsole->Print("script call = %s\n", script->name != nullptr ? script->name : "");
    OpenLevel(f, static_cast<VMCode*>(code->bytecode), argc);
    return;
  }
  std::vector<RValue> args = BorrowArguments(f, argc);
  RValue result;
  if (script->compiledEntry != nullptr && script->compiledEntry->function != nullptr) {
    // A compiled script called from bytecode runs as Script_Perform runs it.
    std::vector<RValue*> pointers(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
    script->compiledEntry->function(f.self, f.other, &result, argc, pointers.data());
    g_current = &f;
  }
  EndNativeCall(f, args, result);
}

namespace {

void DoCall(Frame& f, uint32_t word, const uint8_t* operand) {
  int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  if (VM_Opcode(word) == VM_OP_CALL && VM_Type1(word) == VM_T_INT) {
    int32_t id = Load<int32_t>(operand);
    f.Peek(static_cast<size_t>(argc) * 16);
    if (id < 100000) {
      CallBuiltin(f, id, argc);
    } else if (id < 500000) {
      if (id == 499999) {
        if (argc < 1) Fault(f, "call 499999 without a script id");
        RValue target = LoadValue(f.PopItem(16, kValue));
        int32_t scriptId = RValue_ToInt32(target);
        target.Free();
        --argc;
        id = scriptId;
        if (id < 100000) Fault(f, "attempting to call invalid function with script index %d", id);
      }
      CallScriptIndex(f, id - 100000, argc);
    } else {
      std::vector<RValue> args = BorrowArguments(f, argc);
      RValue result;
      if (g_extension == nullptr) {
        for (RValue& v : args) Forget(v);
        Fault(f, "attempting to call invalid function with script index %d", id);
      }
      // An id the extensions cannot call leaves the result undefined, as compiled code's calls do.
      g_extension(id - 500000, argc, args.data(), &result);
      g_current = &f;
      EndNativeCall(f, args, result);
    }
    return;
  }
  if (VM_Type1(word) != VM_T_VAR) FaultText(f, "DoCall :: Execution Engine type error");
  // Function value, self item, then the arguments.
  f.CheckValues(2 + static_cast<size_t>(argc));
  BorrowedValue borrowed(f.At(f.top));
  const RValue& function = borrowed.v;
  switch (function.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int32_t id = RValue_ToInt32(function);
      if (id >= 0 && id < Function_GetCount()) {
        f.PopItem(16, kValue);
        f.PopItem(16, kValue);
        CallBuiltin(f, id, argc);
        return;
      }
      if (id >= 100000 && Script_GetByIndex(id - 100000) != nullptr) {
        f.PopItem(16, kValue);
        f.PopItem(16, kValue);
        CallScriptIndex(f, id - 100000, argc);
        return;
      }
      Fault(f, "attempting to call invalid function with script index %d", id);
    }
    case VALUE_UNSET: JS_ThrowReferenceError("Invalid callv target"); return;
    default: break;
  }
  if (function.Kind() != VALUE_OBJECT || function.obj == nullptr ||
      function.obj->type != OBJECT_METHOD) {
    JS_ThrowTypeError("Invalid callv target #2");
    return;
  }
  auto* ref = static_cast<CScriptRef*>(function.obj);
  BorrowedValue selfBorrowed(f.At(f.top - 16));
  const RValue& self = selfBorrowed.v;
  CInstance* callSelf = f.self;
  if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj != nullptr) {
    callSelf = reinterpret_cast<CInstance*>(ref->boundSelf.obj);
  } else if (self.Kind() == VALUE_OBJECT && self.obj != nullptr) {
    callSelf = reinterpret_cast<CInstance*>(self.obj);
  } else {
    // Any other self item selects an instance (-1 self, -2 other, an object or an id). A
    // pointer value is no instance a script may name: it is read as a number too.
    int32_t selector = 0;
    {
      ErrorSuppressScope quiet;
      selector = RValue_ToInt32(self);
    }
    // Self and other are taken as they are (code run without an instance has none).
    if (selector == -2) callSelf = f.other;
    else if (selector != -1) {
      if (KZObjectBase* found = FirstInstance(f, selector))
        callSelf = reinterpret_cast<CInstance*>(found);
      else
        Error_Runtime("Unable to get object for index %d\n", selector);
    }
  }
  // The function and self items go; the arguments stay for the call.
  RValue fn = LoadValue(f.PopItem(16, kValue));  // released when the call is made
  RValue selfItem = LoadValue(f.PopItem(16, kValue));
  if (ref->script != nullptr) {
    CCode* block = static_cast<CScript*>(ref->script)->GetCode();
    if (block != nullptr && block->bytecode != nullptr) {
      VMCode* code = static_cast<VMCode*>(block->bytecode);
      f.CheckValues(static_cast<size_t>(argc));
      // Bound arguments come first: the last is pushed first, so the first ends on top.
      std::vector<RValue> bound;
      BoundArguments(ref, bound);
      for (size_t i = bound.size(); i-- > 0;) PushValue(f, bound[i]);
      argc += static_cast<int32_t>(bound.size());
      const int32_t passed = argc;
      const int32_t length = FunctionLength(ref);
      if (length > argc) {
        PadArguments(f, argc, length);
        argc = length;
      }
      std::vector<RValue> view = BorrowArguments(f, passed);
      ScriptCall call = PrepareScriptCall(ref, *code, passed, view.data());
      for (RValue& v : view) Forget(v);
      OpenLevel(f, code, argc, call.locals, call.ownsLocals, call.argumentsObject);
      f.self = callSelf;
      return;
    }
  }
  std::vector<RValue> args = BorrowArguments(f, argc);
  RValue result;
  f.callArgsTop = f.top;
  JS_CallFunction(reinterpret_cast<KZObjectBase*>(callSelf), reinterpret_cast<KZObjectBase*>(f.other),
                  result, ref, argc, args.data());
  g_current = &f;
  if (g_unwinding) {
    for (RValue& v : args) Forget(v);
    result.Free();
    return;
  }
  EndNativeCall(f, args, result);
}

// ---------------------------------------------------------------------------
// Stack and variable instructions

void PushConstant(Frame& f, uint32_t word, const uint8_t* operand) {
  switch (VM_Type1(word)) {
    case VM_T_DOUBLE:
    case VM_T_LONG: std::memcpy(f.Push(8), operand, 8); return;
    case VM_T_FLOAT:
    case VM_T_INT:
    case VM_T_BOOL: std::memcpy(f.Push(4), operand, 4); return;
    case VM_T_IMM: PushInt(f, VM_Immediate(word)); return;
    case VM_T_STRING: {
      int32_t index = Load<int32_t>(operand);
      const std::vector<std::string>& strings = f.code().Strings();
      if (index < 0 || index >= static_cast<int32_t>(strings.size()))
        Fault(f, "string index %d out of range", index);
      PushString(f, NewString(strings[static_cast<size_t>(index)].c_str()));
      return;
    }
    case VM_T_DSTRING: PushString(f, nullptr); return;  // no debugger strings outside an evaluation
    default: return;
  }
}

// Decodes a variable reference, popping the array index, scope and containers it asks for.
void DecodeReference(Frame& f, uint32_t word, const uint8_t* operand, bool hasOperand, Reference& r) {
  r.scope = VM_Immediate(word);
  if (hasOperand) {
    if (VM_OperandSize(VM_Type1(word)) != 4) Fault(f, "variable reference without its operand");
    uint32_t bits = Load<uint32_t>(operand);
    bool grow = (bits & 0x80000000u) && (bits & 0x10000000u);
    r.forWrite = (bits & 0x10000000u) != 0;
    r.grow = grow;
    if (grow || !(bits & 0x80000000u)) r.index = Load<int32_t>(f.Pop(4));
    if (!(bits & 0x20000000u)) r.scope = Load<int32_t>(f.Pop(4));
    if (bits & 0x40000000u) r.scope += 100000;
    r.id = static_cast<int32_t>(bits & 0x7FFFFFF);
  }
  if (r.scope == -9 || r.scope == -10) r.container = LoadValue(f.PopItem(16, kValue));
  if (r.scope == -10) r.key = LoadValue(f.PopItem(16, kValue));
}

}  // namespace

RValue* LocalSlot(Frame& f, int32_t id) {
  KZObjectBase* locals = f.level().locals;
  uint32_t count = locals != nullptr && locals->slots != nullptr ? locals->slotCount : 0;
  if (id < 0 || static_cast<uint32_t>(id) >= count)
    Fault(f, "local variable %d out of range (%u locals)", id, count);
  return &locals->slots[id];
}

namespace {

RValue* ArgumentSlot(Frame& f, int32_t id) {
  if ((id & 0xFF00) != 0) {
    RValue* slot = OuterArgumentSlot(f, id);
    if (slot == nullptr) Fault(f, "Unable to find any instance for argument scope '%d / %d'", (id >> 8) & 0xFF, id & 0xFF);
    return slot;
  }
  int32_t position = id & 0xFF;
  Level& level = f.level();
  if (position >= level.argCount) Fault(f, "argument %d out of range (%d arguments)", position, level.argCount);
  return reinterpret_cast<RValue*>(f.At(level.argsTop - 16 * static_cast<size_t>(position)));
}

void PushVariable(Frame& f, uint32_t word, const uint8_t* operand, bool hasOperand) {
  Reference r;
  DecodeReference(f, word, operand, hasOperand, r);
  RValue result;
  RValue_SetUnset(result);
  bool ok = true;
  switch (r.scope) {
    case -7: {
      RValue* slot = LocalSlot(f, r.id);
      if (slot->Kind() == VALUE_UNSET && !r.forWrite) break;
      ok = Variable_ReadSlot(&result, slot, f.level().locals, r.index, r.forWrite, r.grow);
      break;
    }
    case -13: {
      RValue copy;
      std::memcpy(static_cast<void*>(&copy), ArgumentSlot(f, r.id), 16);
      result.CopyFrom(copy);
      Forget(copy);
      break;
    }
    case -14: break;
    case -5: ok = Variable_GetGlobal(r.id, r.index, &result, r.forWrite, r.grow); break;
    case -1:
    case -2: {
      CInstance* target = r.scope == -1 ? f.self : f.other;
      if (target != nullptr)
        ok = Variable_GetValueById(reinterpret_cast<KZObjectBase*>(target), r.id, r.index, &result, r.forWrite,
                                   r.grow);
      break;
    }
    default:
      if (r.scope >= 0) {
        ok = Variable_GetOnTarget(r.scope, r.id, r.index, &result);
      } else if (!ReadScope(f, r, &result, &ok)) {
        Fault(f, "variable scope %d is not supported here", r.scope);
      }
      break;
  }
  if (!ok && result.Kind() != VALUE_UNSET) {
    result.Free();
    Fault(f, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.scope, VariableName(f, r.scope, r.id), r.id, r.index);
  }
  if (result.Kind() == VALUE_UNSET && !g_objectRuntime && r.scope != -14)
    Fault(f, "Variable %s.%s(%d, %d) not set before reading it.", Variable_GetScopeName(r.scope, f.self, f.other),
          VariableName(f, r.scope, r.id), r.id, r.index);
  if (r.forWrite) AdoptElementPointer(f, result);
  PushValue(f, result);
}

void DoPop(Frame& f, uint32_t word, const uint8_t* operand) {
  int t1 = VM_Type1(word), t2 = VM_Type2(word);
  bool hasOperand = VM_HasOperand(word);
  if (t1 != VM_T_INT && t1 != VM_T_VAR && t1 != VM_T_IMM) FaultText(f, "Pop :: Execution Error - Instruction malformed");
  if (t1 == VM_T_IMM) {
    // The top n bytes move below the next k bytes, then sp moves.
    size_t n = static_cast<size_t>(VM_StackItemSize(t2));
    int32_t k = 4 * static_cast<int8_t>(word & 0xFF);
    int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
    if (k < 0) Fault(f, "negative rearrangement");
    size_t span = n + static_cast<size_t>(k);
    uint8_t* p = f.Peek(span);
    // Only whole items move.
    if ((n > 0 && f.TagAt(f.top) == kInner) || (k > 0 && f.TagAt(f.top - n) == kInner) ||
        (f.top - span > f.base && f.TagAt(f.top - span) == kInner))
      Fault(f, "rearrangement splits a stack item");
    std::vector<uint8_t> saved(p, p + n);
    std::memmove(p, p + n, static_cast<size_t>(k));
    std::memcpy(p + k, saved.data(), n);
    uint8_t* t = &f.TagAt(f.top);
    std::vector<uint8_t> savedTags(t, t + n / 4);
    std::memmove(t, t + n / 4, static_cast<size_t>(k) / 4);
    std::memcpy(t + k / 4, savedTags.data(), n / 4);
    if (move > 0) f.Pop(static_cast<size_t>(move));
    else if (move < 0) std::memset(f.Push(static_cast<size_t>(-move)), 0, static_cast<size_t>(-move));
    return;
  }
  RValue value;
  if (t1 == VM_T_INT) {
    if (t2 > VM_T_STRING || t2 == VM_T_FLOAT) FaultText(f, "Pop :: Execution Engine");
    value = PopTyped(f, t2);
  }
  Reference r;
  DecodeReference(f, word, operand, hasOperand, r);
  if (t1 == VM_T_VAR && t2 == VM_T_NONE) {
    DeleteVariable(f, r);
    return;
  }
  if (t1 == VM_T_VAR && t2 == VM_T_UNDEF && r.scope == -12) {
    // Declares the local in the frame's Locals object.
    if (r.id != 100000) {
      KZObjectBase* locals = f.level().locals;
      int64_t index = int64_t{r.id} - 100000;
      if (locals != nullptr && locals->slots != nullptr && index >= 0 && index < locals->slotCount) {
        locals->slots[index].Free();
        locals->slots[index] = RValue();
      }
    }
    return;
  }
  if (t1 == VM_T_VAR) {
    if (t2 == VM_T_UNDEF) {
      RValue_SetUnset(value);
    } else {
      if (t2 > VM_T_STRING || t2 == VM_T_FLOAT) FaultText(f, "Pop :: Execution Engine");
      if (t2 == VM_T_LONG) {
        value.kind = VALUE_INT64;
        value.v64 = Load<int64_t>(f.Pop(8));
      } else {
        value = PopTyped(f, t2);
      }
    }
  }
  // Bit 28 of the reference: the stored value loses its configurable attribute.
  if (hasOperand && (Load<uint32_t>(operand) & 0x10000000u)) value.flags &= ~PROPERTY_CONFIGURABLE;
  if (g_objectRuntime && value.Kind() == VALUE_UNSET) {
    char text[256];
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value", VariableName(f, r.scope, r.id));
    JS_ThrowReferenceError(text);
    return;
  }
  bool ok = true;
  Variable_IndexFailure().pending = false;
  switch (r.scope) {
    case -7: Variable_WriteSlot(LocalSlot(f, r.id), &value, nullptr, r.index); break;
    case -13: {
      RValue* slot = ArgumentSlot(f, r.id);
      RValue old;
      std::memcpy(static_cast<void*>(&old), slot, 16);
      old.Free();
      RValue copy(value);
      std::memcpy(static_cast<void*>(slot), &copy, 16);
      Forget(copy);
      break;
    }
    case -5: ok = Variable_SetGlobal(r.id, r.index, value); break;
    case -1:
    case -2: {
      CInstance* target = r.scope == -1 ? f.self : f.other;
      ok = target != nullptr && Variable_SetValueById(reinterpret_cast<KZObjectBase*>(target), r.id, r.index, value);
      break;
    }
    case -14:
    case -4:
    case -3:
      Fault(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, VariableName(f, r.scope, r.id));
    default:
      if (r.scope >= 0) ok = Variable_SetOnTarget(r.scope, r.id, r.index, value);
      else if (!StoreScope(f, r, value, &ok)) Fault(f, "variable scope %d is not supported here", r.scope);
      break;
  }
  value.Free();
  if (!ok) {
    ArrayIndexFailure& failure = Variable_IndexFailure();
    if (failure.pending)
      Fault(f, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", failure.index,
            failure.length, r.scope, VariableName(f, r.scope, r.id), r.id, r.index);
    Fault(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", VariableName(f, r.scope, r.id));
  }
}

void DoPopNull(Frame& f, uint32_t word) {
  int type = VM_Type1(word);
  if (type == VM_T_VAR) {
    RValue v = LoadValue(f.PopItem(16, kValue));
    if (v.Kind() == VALUE_UNSET) {
      JS_ThrowReferenceError("DoPopNull : Could not find variable");
      return;
    }
    v.Free();
    return;
  }
  DropTyped(f, type);
}

void DoDup(Frame& f, uint32_t word) {
  int type = VM_Type1(word);
  size_t width = static_cast<size_t>(type == VM_T_STRING ? sizeof(void*) : VM_StackItemSize(type));
  if (type > VM_T_STRING) return;
  if (word & 0x8000u) {
    if (type != VM_T_INT && type != VM_T_VAR) {
      Error_Runtime("Argument type %d currently unhandled by DoDup swap mode", type);
      throw Abort{};
    }
    size_t g = (word & 0x7FF) * width, e = ((word >> 11) & 0xF) * width;
    uint8_t* p = f.Peek(g + e);
    for (size_t at = 0; at < g + e; at += width)
      if (f.TagAt(f.top - at) != (type == VM_T_VAR ? kValue : kPlain)) Fault(f, "dup rotates a different item");
    if (type == VM_T_INT && f.top - (g + e) > f.base && f.TagAt(f.top - (g + e)) == kInner)
      Fault(f, "dup rotates part of an item");
    std::vector<uint8_t> moved(p, p + g);
    std::memmove(p, p + g, e);
    std::memcpy(p + e, moved.data(), g);
    return;
  }
  size_t count = (word & 0x7FFF) + 1;
  size_t bytes = count * width;
  f.Peek(bytes);
  uint8_t kind = type == VM_T_VAR ? kValue : type == VM_T_STRING ? kString : kPlain;
  for (size_t at = 0; at < bytes; at += width)
    if (f.TagAt(f.top - at) != kind) Fault(f, "dup copies a different item");
  if (kind == kPlain && f.top - bytes > f.base && f.TagAt(f.top - bytes) == kInner)
    Fault(f, "dup copies part of an item");
  f.Push(bytes);
  uint8_t* dst = f.At(f.top);
  const uint8_t* src = dst + bytes;
  std::memcpy(dst, src, bytes);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* item = dst + i * width;
    f.Mark(f.top - i * width, width, kind);
    if (type == VM_T_VAR) {
      RValue raw = LoadValue(item);
      RValue copy(raw);
      Forget(raw);
      StoreValue(item, copy);
      Forget(copy);
    } else if (type == VM_T_STRING) {
      auto* s = Load<RefCountedString*>(item);
      Store(item, NewString(s != nullptr ? s->text : nullptr));
    }
  }
}

// ---------------------------------------------------------------------------
// Flow

}  // namespace

void Branch(Frame& f, uint32_t word) {
  int64_t target = VM_BranchTarget(word, static_cast<int64_t>(f.currentPc));
  f.pc = static_cast<size_t>(target);  // verified: an instruction start or the end
}

namespace {

}  // namespace

void CountBranch() {
  if ((++g_branches & 0xFFF) == 0 && g_pump != nullptr) g_pump();
}

namespace {

void DoReturn(Frame& f, uint32_t word, bool exit) {
  if (exit) {
    if (f.levels.size() == 1) {
      f.pc = f.code().bytes.size();
      return;
    }
    CloseLevel(f);
    RValue undefined;
    PushValue(f, undefined);
    return;
  }
  int type = VM_Type1(word);
  if (type == VM_T_IMM) {
    RValue undefined;
    PushValue(f, undefined);
    type = VM_T_VAR;
  }
  size_t width = static_cast<size_t>(type == VM_T_STRING ? sizeof(void*) : VM_StackItemSize(type));
  if (f.levels.size() == 1) {
    if (type == VM_T_VAR) f.PeekItem(16, kValue);
    else if (type == VM_T_STRING) f.PeekItem(sizeof(void*), kString);
    else f.Pop(width), f.top += width;  // checks the bytes are plain
    f.resultType = type;
    f.pc = f.code().bytes.size();
    return;
  }
  if (type == VM_T_VAR || type == VM_T_STRING) {
    RValue item = PopTyped(f, type);
    CloseLevel(f);
    if (type == VM_T_VAR) PushValue(f, item);
    else PushString(f, item.str);
    return;
  }
  std::vector<uint8_t> item(width);
  std::memcpy(item.data(), f.Pop(width), width);
  CloseLevel(f);
  std::memcpy(f.Push(width), item.data(), width);
}

void DoExtended(Frame& f, uint32_t word) {
  switch (VM_Immediate(word)) {
    case VM_SUB_BREAK: DoBreak(f); return;
    case VM_SUB_CHKINDEX: {
      int32_t index = Load<int32_t>(f.Peek(4));
      if (index < 0) FaultText(f, "Array index must be positive");
      if (index >= 32000) Fault(f, "Array index must be < %d", 32000);
      return;
    }
    case VM_SUB_SETOWNER:
      Array_SetOwnerStamp(static_cast<uint64_t>(static_cast<int64_t>(Load<int32_t>(f.Pop(4)))));
      return;
    default: DoExtendedArray(f, word); return;
  }
}

}  // namespace

void ExecuteGeneric(Frame& f, uint32_t word, const uint8_t* operand) {
  uint8_t opcode = VM_Opcode(word);
  switch (opcode) {
    case VM_OP_POPV:
    case VM_OP_POP: DoPop(f, word, operand); return;
    case VM_OP_CONV: DoConv(f, word); return;
    case VM_OP_MUL: case VM_OP_DIV: case VM_OP_REM: case VM_OP_MOD: case VM_OP_ADD:
    case VM_OP_SUB: case VM_OP_AND: case VM_OP_OR: case VM_OP_XOR: case VM_OP_SHL:
    case VM_OP_SHR: DoArith(f, word); return;
    case VM_OP_NEG:
    case VM_OP_NOT: DoUnary(f, word); return;
    case VM_OP_SET: DoSet(f, word); return;
    case VM_OP_PUSHV: PushVariable(f, word, operand, false); return;
    case VM_OP_PUSHI: PushInt(f, VM_Immediate(word)); return;
    case VM_OP_DUP: DoDup(f, word); return;
    case VM_OP_CALLV:
    case VM_OP_CALL: DoCall(f, word, operand); return;
    case VM_OP_RET: DoReturn(f, word, false); return;
    case VM_OP_EXIT: DoReturn(f, word, true); return;
    case VM_OP_POPZ: DoPopNull(f, word); return;
    case VM_OP_B:
      CountBranch();
      Branch(f, word);
      return;
    case VM_OP_BT:
    case VM_OP_BF: {
      CountBranch();
      bool value = Load<int32_t>(f.Pop(4)) != 0;
      if (value == (opcode == VM_OP_BT)) Branch(f, word);
      return;
    }
    case VM_OP_PUSHENV: DoPushEnv(f, word); return;
    case VM_OP_POPENV: DoPopEnv(f, word); return;
    case VM_OP_PUSH:
      if (VM_Type1(word) == VM_T_VAR) PushVariable(f, word, operand, true);
      else PushConstant(f, word, operand);
      return;
    case VM_OP_PUSHL: {
      if (VM_OperandSize(VM_Type1(word)) != 4) Fault(f, "variable push without its operand");
      uint32_t bits = Load<uint32_t>(operand);
      RValue* slot = LocalSlot(f, static_cast<int32_t>(bits & 0x7FFFFFF));
      if (slot->Kind() == VALUE_UNSET)
        Fault(f, "local variable %s(%d, %d) not set before reading it.",
              VariableName(f, -7, static_cast<int32_t>(bits & 0x7FFFFFF)), static_cast<int32_t>(bits), kWholeValue);
      RValue copy(*slot);
      PushValue(f, copy);
      return;
    }
    case VM_OP_PUSHG: {
      if (VM_OperandSize(VM_Type1(word)) != 4) Fault(f, "variable push without its operand");
      int32_t id = static_cast<int32_t>(Load<uint32_t>(operand) & 0x7FFFFFF);
      RValue v;
      RValue_SetUnset(v);
      Variable_GetGlobal(id, kWholeValue, &v, false, false);
      if (v.Kind() == VALUE_UNSET)
        Fault(f, "global variable name '%s' index (%d) not set before reading it.", VariableName(f, -5, id), id);
      PushValue(f, v);
      return;
    }
    case VM_OP_PUSHB: {
      if (VM_OperandSize(VM_Type1(word)) != 4) Fault(f, "variable push without its operand");
      int32_t index = static_cast<int32_t>(Load<uint32_t>(operand) & 0x7FFFFFF);
      if (index >= Variable_BuiltinCount())
        Fault(f, "DoPushBuiltin :: variable index is out of range %d max is %d", index, Variable_BuiltinCount());
      RValue v = RValue_Real(0);
      Variable_GetBuiltIn(nullptr, index, kWholeValue, &v);
      PushValue(f, v);
      return;
    }
    case VM_OP_BREAK: DoExtended(f, word); return;
    default: Fault(f, "unknown opcode 0x%02x", opcode);
  }
}

namespace {

// ---------------------------------------------------------------------------
// The loop

bool ResumeAtHandler(Frame& f) {
  if (g_handlerFrame != &f) return false;
  Level& level = f.level();
  if (g_resumeTop < level.base || g_resumeTop + 16 > f.block.size())
    Fault(f, "try record's stack position lies outside its level");
  f.top = g_resumeTop + 16;
  f.Mark(f.top, 16, kValue);
  RValue copy(g_exception);
  StoreValue(f.At(f.top), copy);
  Forget(copy);
  g_unwinding = false;
  return true;
}

// Keeps the debugger link serviced while long code runs.
void PollDebugger() {
  if (g_debug.gameRunning != nullptr && !g_debug.gameRunning()) return;
  if (++g_debugPoll <= 20000) return;
  g_debugPoll = 0;
  if (g_debug.nowMicros != nullptr && g_debug.lastServiceMicros != nullptr && g_debug.tick != nullptr &&
      g_debug.nowMicros() - g_debug.lastServiceMicros() > 500000)
    g_debug.tick();
}

// An exception that left an instruction: thrown on when no frame can catch it, else handed to
// the handler search. Called inside the catch clause (the bare throw rethrows).
void HandOver(Frame& f, KZTKLException& e) {
  g_current = &f;
  if (!VM_HasHandler()) throw;
  RValue value(e.value);
  JS_ThrowValue(value);
  value.Free();
}

// The checked loop, while a debugger server exists or a budget is set: every word is read
// from the block and run by the generic routine. False when the loop must end (an exception
// unwinds toward another frame); true when the level's code ended.
bool RunChecked(Frame& f, uint64_t& executed, bool debugging) {
  while (f.pc < f.code().bytes.size()) {
    if (g_budget != 0 && ++executed > g_budget) Fault(f, "instruction budget exhausted");
    if (debugging) PollDebugger();
    f.currentPc = f.pc;
    const VMCode& code = f.code();
    uint32_t word = ReadWord(code, f.pc);
    if (debugging) word = DebugBeforeInstruction(f, word);
    f.pc += static_cast<size_t>(VM_InstructionSize(word));
    const uint8_t* operand = code.bytes.data() + f.currentPc + 4;
    try {
      ExecuteGeneric(f, word, operand);
    } catch (KZTKLException& e) {
      HandOver(f, e);
    }
    if (g_unwinding) {
      if (!ResumeAtHandler(f)) return false;
    }
  }
  return true;
}

// The fast loop: one pre-decoded routine per instruction (VM_Resolve chose them), the
// exception guard outside the loop. Same answers as RunChecked. The budgeted form (tests of
// random code) counts instructions.
template <bool Budgeted>
bool RunFast(Frame& f, uint64_t& executed) {
  for (;;) {
    try {
      for (;;) {
        const size_t pc = f.pc;
        if (pc >= f.runSize) return true;
        if (Budgeted && ++executed > g_budget) Fault(f, "instruction budget exhausted");
        const VMDecoded& d = f.runDecoded[pc >> 2];
        f.currentPc = pc;
        f.pc = pc + d.size;
        d.handler(f, d.word, f.runBytes + pc + 4);
        if (g_unwinding && !ResumeAtHandler(f)) return false;
      }
    } catch (KZTKLException& e) {
      HandOver(f, e);
      if (g_unwinding && !ResumeAtHandler(f)) return false;
    }
  }
}

void RunLoop(Frame& f) {
  uint64_t executed = 0;
  const bool debugging = g_debug.serverExists != nullptr && g_debug.serverExists();
  for (;;) {
    bool ended = debugging          ? RunChecked(f, executed, debugging)
                 : g_budget != 0 ? RunFast<true>(f, executed)
                                 : RunFast<false>(f, executed);
    if (!ended) return;
    if (f.levels.size() <= 1) return;
    CloseLevel(f);
    RValue zero = RValue_Real(0);
    PushValue(f, zero);
  }
}

}  // namespace

// Handler search over the running frames.
void FindHandler() {
  for (Frame* f = g_current; f != nullptr; f = f->caller) {
    for (;;) {
      while (f->levels.size() > 1 && f->level().tries.empty()) CloseLevel(*f);
      std::vector<TryRecord>& tries = f->level().tries;
      if (tries.empty()) break;
      TryRecord& record = tries.back();
      int32_t target = record.catchTarget != -1 ? record.catchTarget : record.finallyTarget;
      if (target == -1) {
        // A record whose handlers already ran cannot catch again.
        tries.pop_back();
        continue;
      }
      if (record.catchTarget != -1) record.catchTarget = -1;
      else record.finallyTarget = -1;
      if (!IsInstructionStart(f->code(), target))
        Fault(*f, "try record target 0x%08x is not an instruction", target);
      f->pc = static_cast<size_t>(target);
      f->self = record.self;
      f->other = record.other;
      g_unwinding = true;
      g_handlerFrame = f;
      g_resumeTop = record.resumeTop;
      return;
    }
  }
  g_unwinding = false;
  RValue text;
  if (F_JS_ToString(text, g_exception) == 0 && text.Kind() == VALUE_STRING) {
    std::string message = RValue_StringOrEmpty(text);
    text.Free();
    std::string callstack = "NO CALLSTACK";
    if (g_exception.Kind() == VALUE_OBJECT && g_exception.obj != nullptr) {
      RValue member;
      JS_GetPropertyValue(g_exception.obj, member, "callstack");
      if (member.Kind() == VALUE_STRING) callstack = RValue_StringOrEmpty(member);
      member.Free();
    }
    g_pending = false;
    Error_Runtime("Unable to find a handler for exception %s\n%s\n", message.c_str(), callstack.c_str());
    return;
  }
  text.Free();
}

Frame* Current() { return g_current; }

void ExecuteWord(Frame& f, uint32_t word, const uint8_t* operand) {
  ExecuteGeneric(f, word, operand);
  g_current = &f;
}

}  // namespace vm

using namespace vm;

bool VM_Resolve(VMCode& code) {
  if (code.resolved) return code.valid;
  VMVerifyLimits limits;
  limits.stringCount = static_cast<int32_t>(code.Strings().size());
  limits.debugStringCount = 0;
  limits.builtinCount = Function_GetCount();
  code.valid = VM_Verify(code.name.c_str(), code.bytes.data(), code.bytes.size(), limits, &code.error);
  if (code.valid && !IsInstructionStart(code, static_cast<int64_t>(code.start))) {
    char text[256];
    std::snprintf(text, sizeof text, "%s at 0x%08zx: the start is not an instruction", code.name.c_str(), code.start);
    code.error = text;
    code.valid = false;
  }
  code.decoded.clear();
  if (code.valid) {
    // Each instruction start gets the routine chosen for it once; operands lie inside the block
    // (verified).
    code.decoded.resize(code.bytes.size() / 4);
    for (size_t at = 0; at < code.bytes.size();) {
      uint32_t word = ReadWord(code, at);
      uint32_t size = static_cast<uint32_t>(VM_InstructionSize(word));
      code.decoded[at / 4] = VMDecoded{VM_ChooseHandler(word, code.bytes.data() + at + 4), word, size};
      at += size;
    }
  }
  code.resolved = true;
  if (code.valid) VM_RegisterCode(&code);
  return code.valid;
}

void VM_ExecuteCode(VMCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                    RValue* args, KZObjectBase* locals, KZObjectBase* argumentsObject) {
  if (code == nullptr) return;
  if (g_trace && DebugConsole != nullptr) DebugConsole->Print("script = %s\n", code->name.c_str());
  if (!code->resolved) VM_Resolve(*code);
  if (!code->valid) {
    Error_RuntimeText(code->error.c_str());
    return;
  }
  if (g_frameCount >= VM_MAX_NESTED_FRAMES) {
    Error_Runtime("%s: interpreter frames nested deeper than %d", code->name.c_str(), VM_MAX_NESTED_FRAMES);
    return;
  }
  if (argc < 0 || args == nullptr) argc = 0;
  Frame f;
  int32_t n = argc > code->argumentCount ? argc : code->argumentCount;
  size_t need = 16 + 16 * static_cast<size_t>(n) + 1024;
  if (need > VM_INITIAL_STACK) {
    f.block.resize(need + VM_STACK_GROWTH);
    f.tags.assign(f.block.size() / 4, kPlain);
  } else {
    TakeBlock(f);
  }
  f.Pin();
  f.self = self;
  f.other = other;
  Level level;
  level.code = code;
  level.argsTop = 16 + 16 * static_cast<size_t>(n);
  level.argCount = n;
  level.base = level.argsTop;
  level.locals = locals != nullptr ? locals : LocalsFor(*code);
  level.ownsLocals = locals == nullptr;
  if (level.locals == nullptr && g_objectRuntime && argumentsObject != nullptr) {
    level.locals = NewLocals(code->localCount);
    level.ownsLocals = true;
  }
  SetArgumentsSlot(level.locals, argumentsObject);
  f.levels.push_back(std::move(level));
  f.Sync();
  f.pc = code->start;
  RValue undefined;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* slot = f.At(f.level().argsTop - 16 * static_cast<size_t>(i));
    if (i < argc) std::memcpy(slot, static_cast<const void*>(&args[i]), 16);
    else StoreValue(slot, undefined);
    f.Mark(f.level().argsTop - 16 * static_cast<size_t>(i), 16, kValue);
  }
  f.top = f.base;
  f.caller = g_current;
  g_current = &f;
  ++g_frameCount;
  // Unlinks the frame, hands the arguments back and releases what the levels
  // hold, on every way out.
  struct Unlink {
    Frame& f;
    int32_t argc;
    RValue* args;
    ~Unlink() {
      while (f.levels.size() > 1) CloseLevel(f);
      Level& outer = f.levels.front();
      for (int32_t i = 0; i < outer.argCount; ++i) {
        uint8_t* slot = f.At(outer.argsTop - 16 * static_cast<size_t>(i));
        if (i < argc) {
          std::memcpy(static_cast<void*>(&args[i]), slot, 16);
        } else {
          RValue extra = LoadValue(slot);
          extra.Free();
        }
      }
      ReleaseLocals(outer);
      ReleaseElementRefs(f);
      GiveBlock(f);
      if (g_handlerFrame == &f) g_handlerFrame = nullptr;
      g_current = f.caller;
      --g_frameCount;
    }
  } unlink{f, argc, args};
  try {
    RunLoop(f);
  } catch (Abort&) {
    return;  // a suppressed error stopped the code
  }
  // The result is the item a return left, read by its type: a typed item
  // is never taken for a whole value.
  if (result != nullptr && !g_unwinding && f.resultType >= 0 && f.levels.size() == 1) {
    RValue value = PopTyped(f, f.resultType);
    result->Free();
    std::memcpy(static_cast<void*>(result), &value, 16);
    Forget(value);
  }
}

void VM_SetPumpHook(VMPumpHook hook) { g_pump = hook; }
void VM_SetDebugLink(const VMDebugLink& link) {
  g_debug = link;
  g_debugPoll = 0;
}
bool vm::DebugServerRunning() { return g_debug.serverExists != nullptr && g_debug.serverExists(); }
void vm::ResetDebugPoll() { g_debugPoll = 0; }
void VM_SetExtensionHook(VMExtensionHook hook) { g_extension = hook; }
void VM_SetObjectRuntime(bool on) { g_objectRuntime = on; }
void VM_SetTrace(bool on) { g_trace = on; }
bool VM_Trace() { return g_trace; }
bool VM_ObjectRuntime() { return g_objectRuntime; }
void VM_SetInstructionBudget(uint64_t budget) { g_budget = budget; }
uint32_t VM_BranchCount() { return g_branches; }
void VM_SetBranchCount(uint32_t count) { g_branches = count; }

bool VM_HasHandler() {
  for (Frame* f = g_current; f != nullptr; f = f->caller)
    for (auto it = f->levels.rbegin(); it != f->levels.rend(); ++it)
      for (const TryRecord& r : it->tries)
        if (r.catchTarget != -1 || r.finallyTarget != -1) return true;
  return false;
}

bool VM_IsUnwinding() { return g_unwinding; }

void JS_ThrowValue(const RValue& value) {
  RValue copy(value);
  g_exception.Free();
  g_exception = copy;
  g_pending = true;
  FindHandler();
}

void VM_ResetExceptions() {
  g_exception.Free();
  g_pending = false;
  g_unwinding = false;
  g_handlerFrame = nullptr;
  g_resumeTop = 0;
}

// ---------------------------------------------------------------------------
// The try built-ins

namespace {

void TryHook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  result.Free();
  Frame* f = Current();
  if (f == nullptr || argc < 2) return;
  if (f->callArgsTop < 32) return;
  TryRecord record{self, other, f->callArgsTop - 32, RValue_ToInt32(args[0]), RValue_ToInt32(args[1])};
  f->level().tries.push_back(record);
}

void TryUnhook(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  Frame* f = Current();
  if (f == nullptr || f->level().tries.empty()) return;
  TryRecord record = f->level().tries.back();
  f->level().tries.pop_back();
  f->self = record.self;
  f->other = record.other;
}

void FinishCatch(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  g_pending = false;
  g_handlerFrame = nullptr;
}

void FinishFinally(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  if (!g_pending) return;
  FindHandler();
  result.CopyFrom(g_exception);
}

void Throw(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  result.Free();
  RValue undefined;
  JS_ThrowValue(argc > 0 ? args[0] : undefined);
}

}  // namespace

namespace {

void RunBlock(CCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argc,
              RValue* args) {
  VM_ExecuteCode(static_cast<VMCode*>(code->bytecode), self, other, result, argc, args);
}

// What an error report says about the running frame.
bool FrameQuery(ErrorFrameInfo* info) {
  static std::string file, line;
  Frame* f = Current();
  if (f == nullptr || f->levels.empty()) return false;
  const VMCode& code = f->code();
  info->name = code.name.c_str();
  info->self = f->self;
  info->other = f->other;
  info->hasDebugInfo = !code.lines.empty();
  const VMLineEntry* entry = LineTable_Find(code.lines.data(), code.lines.size(),
                                            static_cast<int32_t>(f->currentPc));
  int number = VM_SourceLineNumber(entry, code.source.c_str(), &file);
  line = VM_FindSourceLine(entry, code.source.c_str());
  info->line = number < 0 ? 0 : number;
  info->file = file.empty() ? nullptr : file.c_str();
  info->sourceLine = entry != nullptr ? line.c_str() : nullptr;
  return true;
}

}  // namespace

void VM_Install() {
  Code_SetBytecodeRunner(RunBlock);
  InstallFunctionRunner();
  Error_SetFrameQuery(FrameQuery);
  Function_Replace("@@try_hook@@", TryHook);
  Function_Replace("@@try_unhook@@", TryUnhook);
  Function_Replace("@@finish_catch@@", FinishCatch);
  Function_Replace("@@finish_finally@@", FinishFinally);
  Function_Replace("@@throw@@", Throw);
}

void VM_Shutdown() {
  VM_ResetExceptions();
  std::vector<PooledBlock>().swap(g_blockPool);
  Code_SetBytecodeRunner(nullptr);
  RemoveFunctionRunner();
  Error_SetFrameQuery(nullptr);
  g_pump = nullptr;
  g_extension = nullptr;
  g_budget = 0;
  g_branches = 0;
  VM_SetDebugLink({});
}
