// The frame, its value stack and the helpers the instruction handlers share.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "vm/interpreter.h"

struct CInstance;
struct KZObjectBase;
struct CScriptRef;

namespace vm {

// A suppressed runtime error stops the running frame.
struct Abort {};

// A try record of a script-call level.
struct TryRecord {
  CInstance* self;
  CInstance* other;
  size_t resumeTop;  // stack depth (bytes from the block's end) to resume at
  int32_t catchTarget;
  int32_t finallyTarget;
};

// A with-statement in progress. It lives in the frame, not on the value
// stack, which holds only its checked number: code cannot forge one.
struct WithRecord {
  CInstance* oldSelf;
  CInstance* oldOther;
  std::vector<CInstance*> pending;  // instances still to run, the next one last
  size_t level;                     // the script-call level that opened it
};

// One script-call level; levels[0] is the frame's own code.
struct Level {
  VMCode* code = nullptr;
  size_t argsTop = 0;   // depth of argument 0 (arguments run toward the block's end)
  int32_t argCount = 0;
  size_t base = 0;      // depth at which the level's value stack is empty
  // The level's "Locals" object (its local variables in direct slots; slot 0 holds the
  // Arguments object under the object runtime), or null for code without locals.
  KZObjectBase* locals = nullptr;
  bool ownsLocals = false;  // made for this level: released when the level ends
  std::vector<TryRecord> tries;
  size_t savedPc = 0;
  CInstance* savedSelf = nullptr;
  CInstance* savedOther = nullptr;
};

// What a pointer value on the stack names: element `index` of an array whose value the
// record holds (so the array outlives the reference and a moved items block is found again).
// Pointer values reach the stack only from pushac; pushaf and popaf accept only the frame's own.
struct ElementRef {
  RValue array;     // an array value (one reference held), undefined when the record is free
  int32_t index = 0;
};

// What each 4-byte word of the stack holds, so that no instruction takes a
// plain number for a string or a value: bytecode is outside input.
enum ItemTag : uint8_t { kPlain = 0, kString = 1, kValue = 2, kInner = 3 };

// Positions on the stack are depths: bytes used from the block's end, which
// stay valid when the block grows at its start.
struct Frame {
  Frame* caller = nullptr;
  std::vector<uint8_t> block;
  std::vector<uint8_t> tags;  // one ItemTag per word of the block
  size_t top = 0;
  std::vector<Level> levels;
  std::vector<WithRecord> withs;
  std::deque<ElementRef> elementRefs;  // stable addresses: pointer values hold them
  std::vector<ElementRef*> freeRefs;   // records of elementRefs free for reuse
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  size_t pc = 0;
  size_t currentPc = 0;
  size_t callArgsTop = 0;  // depth of the arguments of the built-in being called
  int resultType = -1;     // type of the item a return at depth 0 left on top
  // Kept in step with the block and the innermost level (Pin, Sync) for the fetch loop.
  uint8_t* end = nullptr;      // one past the block
  uint8_t* tagsEnd = nullptr;  // one past the tags
  size_t base = 0;             // the innermost level's empty-stack depth
  VMCode* running = nullptr;   // the innermost level's code
  const VMDecoded* runDecoded = nullptr;  // its pre-decoded instructions, bytes and size
  const uint8_t* runBytes = nullptr;
  size_t runSize = 0;
  KZObjectBase* runLocals = nullptr;  // its Locals object

  Level& level() { return levels.back(); }
  VMCode& code() { return *running; }
  uint8_t* At(size_t depth) { return end - depth; }
  uint8_t& TagAt(size_t depth) { return tagsEnd[-static_cast<ptrdiff_t>(depth / 4)]; }
  void Pin() {
    end = block.data() + block.size();
    tagsEnd = tags.data() + tags.size();
  }
  void Sync() {
    base = levels.empty() ? 0 : levels.back().base;
    running = levels.empty() ? nullptr : levels.back().code;
    runDecoded = running != nullptr ? running->decoded.data() : nullptr;
    runBytes = running != nullptr ? running->bytes.data() : nullptr;
    runSize = running != nullptr ? running->bytes.size() : 0;
    runLocals = levels.empty() ? nullptr : levels.back().locals;
  }
  // Tags an item of n bytes that starts at `depth`.
  void Mark(size_t depth, size_t n, uint8_t kind) {
    uint8_t* t = &TagAt(depth);  // the item's later words have the following tags
    const uint8_t inner = kind == kPlain ? kPlain : kInner;
    t[0] = kind;
    if (n <= 16) {  // the common widths without a loop
      if (n > 4) t[1] = inner;
      if (n > 8) t[2] = t[3] = inner;
      return;
    }
    for (size_t w = 1; w < n / 4; ++w) t[w] = inner;
  }
  void Grow(size_t need);
  // Bytes of the top n: an error when the level holds fewer.
  uint8_t* Peek(size_t n) {
    if (top < base + n) Underflow(n);
    return At(top);
  }
  [[noreturn]] void Underflow(size_t n);
  // The top item of `kind` (n bytes): an error when another kind lies there.
  uint8_t* PeekItem(size_t n, uint8_t kind);
  // Plain bytes only: an error when a string or value lies among them.
  uint8_t* Pop(size_t n);
  uint8_t* PopItem(size_t n, uint8_t kind) {
    uint8_t* p = PeekItem(n, kind);
    top -= n;
    return p;
  }
  uint8_t* PushItem(size_t n, uint8_t kind) {
    if (top + n > block.size()) Grow(n);
    top += n;
    Mark(top, n, kind);
    return At(top);
  }
  uint8_t* Push(size_t n) { return PushItem(n, kPlain); }
  // Checks that the top n bytes are whole value items (call arguments).
  void CheckValues(size_t count);
};

// Raises a runtime error naming the running block and position; a suppressed
// error stops the frame (throws Abort).
[[noreturn]] void Fault(Frame& f, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Raises a runtime error with the text as it stands (handler messages).
[[noreturn]] void FaultText(Frame& f, const char* text);

// Raw 16-byte moves: the stack owns what it holds, no reference changes.
// Field by field: a value just built in registers is not reloaded as one 16-byte block.
inline void StoreValue(uint8_t* p, const RValue& v) {
  std::memcpy(p, &v.v64, 8);
  std::memcpy(p + 8, &v.flags, 4);
  std::memcpy(p + 12, &v.kind, 4);
}
inline RValue LoadValue(const uint8_t* p) {
  RValue v;
  std::memcpy(static_cast<void*>(&v), p, 16);
  return v;
}
// Forgets a value's payload without releasing it (its owner moved elsewhere).
inline void Forget(RValue& v) {
  v.kind = VALUE_UNDEFINED;
  v.v64 = 0;
}
// A raw copy of a stack value that the stack goes on owning.
struct BorrowedValue {
  RValue v;
  explicit BorrowedValue(const uint8_t* p) { std::memcpy(static_cast<void*>(&v), p, 16); }
  ~BorrowedValue() { Forget(v); }
  BorrowedValue(const BorrowedValue&) = delete;
  BorrowedValue& operator=(const BorrowedValue&) = delete;
};

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline void PushValue(Frame& f, RValue& v) {
  StoreValue(f.PushItem(16, kValue), v);
  Forget(v);
}
inline void PushInt(Frame& f, int32_t v) { Store(f.Push(4), v); }
inline void PushBool(Frame& f, bool v) { Store(f.Push(4), static_cast<int32_t>(v ? 1 : 0)); }
RefCountedString* NewString(const char* text);
void PushString(Frame& f, RefCountedString* s);

// Pops one item of `type` as a value (the value owns what the item owned).
RValue PopTyped(Frame& f, int type);
// Frees whatever an item of `type` owns and pops it.
void DropTyped(Frame& f, int type);

// A decoded variable reference. Scopes -9 and -10 pop their container (and key) with it.
struct Reference {
  int32_t scope = 0;
  int32_t id = -1;
  int32_t index = static_cast<int32_t>(0x80000000u);
  RValue container;  // scope -9 and -10
  RValue key;        // scope -10
  bool forWrite = false;  // bit 28 of a push: the element's place is pushed
  bool grow = false;      // bits 31 and 28: the array may grow to the index
};
// A for-write read answered with a pointer into an array: the frame's own element reference
// takes its place, so the pointer value can neither outlive nor miss its element.
void AdoptElementPointer(Frame& f, RValue& result);

// Reads and stores in the scopes beyond self, other, global, local, argument and the
// target numbers: -6, -8 .. -12, -15, -16. False when `r.scope` is not one of them.
bool ReadScope(Frame& f, Reference& r, RValue* result, bool* ok);
bool StoreScope(Frame& f, Reference& r, const RValue& value, bool* ok);
// Argument `id & 0xFF` of the call `(id >> 8) & 0xFF` steps up the Locals chain; null when
// the chain is too short or holds no Arguments object there.
RValue* OuterArgumentSlot(Frame& f, int32_t id);
// The delete form of pop in every scope: pushes its answer as a 16-byte bool.
void DeleteVariable(Frame& f, Reference& r);
// The first instance a selector names, seen from the running code: -1 self, -2 other, -3 the
// first live instance of the room, -5 the global object, an object index or an instance id.
// Null when none.
KZObjectBase* FirstInstance(Frame& f, int32_t selector);
// The name of a variable for messages.
const char* VariableName(Frame& f, int32_t scope, int32_t id);
// The extended instructions other than the breakpoint and chkindex.
void DoExtendedArray(Frame& f, uint32_t word);
// Frees the frame's element references (frame end).
void ReleaseElementRefs(Frame& f);
// A new "Locals" object of `count` slots, all unset.
KZObjectBase* NewLocals(int32_t count);
// Releases a level's Locals object when the level owns it.
void ReleaseLocals(Level& level);

// What a call of a script function object starts its level with.
struct ScriptCall {
  KZObjectBase* locals = nullptr;           // a new Locals object (none for code without locals)
  bool ownsLocals = false;                  // released when the call ends
  KZObjectBase* argumentsObject = nullptr;  // for code that reads `arguments`
};
// Copies of the "[[BoundArgs]]" elements of a function with a bound self (nothing otherwise).
void BoundArguments(CScriptRef* function, std::vector<RValue>& out);
// The function's "length" member as a count (0 when missing or not positive).
int32_t FunctionLength(KZObjectBase* function);
// The Locals object (its outer scope the function's) and the Arguments object of `passed`
// arguments at args, as the code's flags ask.
ScriptCall PrepareScriptCall(CScriptRef* function, const VMCode& code, int32_t passed, RValue* args);
// Points the runtime's call of script function objects, and the name rules' lookup of a
// function's script, at the interpreter; Remove takes both out again.
void InstallFunctionRunner();
void RemoveFunctionRunner();

// Calls and locals the fast handlers share with the generic ones.
void CallBuiltin(Frame& f, int32_t id, int32_t argc);
void CallScriptIndex(Frame& f, int32_t index, int32_t argc);
RValue* LocalSlot(Frame& f, int32_t id);
// Counts a branch; every 4096th pumps the window messages.
void CountBranch();
// Runs any instruction by its opcode: the fast loop's routine for the instructions it has no
// special one for, and the checked loop's for all.
void ExecuteGeneric(Frame& f, uint32_t word, const uint8_t* operand);
// The fast loop's routine for an instruction (ExecuteGeneric when it has none of its own).
using Handler = void (*)(Frame& f, uint32_t word, const uint8_t* operand);
Handler VM_ChooseHandler(uint32_t word, const uint8_t* operand);

// Comparison kinds 1-6 on a difference, with the comparison epsilon.
inline bool CompareDifference(int kind, double d, double e) {
  switch (kind) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return d >= -e && d <= e;
    case 4: return d < -e || d > e;
    case 5: return d >= -e;
    default: return d > e;
  }
}

// The with-statement pair; both set pc themselves when they branch.
void DoPushEnv(Frame& f, uint32_t word);
void DoPopEnv(Frame& f, uint32_t word);
// Sets pc to the target of the branch-class word being run.
void Branch(Frame& f, uint32_t word);

// Instruction handlers of the arithmetic, conversion and comparison families.
void DoArith(Frame& f, uint32_t word);
void DoUnary(Frame& f, uint32_t word);
void DoConv(Frame& f, uint32_t word);
void DoSet(Frame& f, uint32_t word);

// The running frame (null outside the interpreter).
Frame* Current();
// Runs one instruction as the fetch loop does (pc already past it); the frame is current again
// afterwards.
void ExecuteWord(Frame& f, uint32_t word, const uint8_t* operand);
// The debugger loop's check before an instruction: the forced-stop word when a step or a pause
// request stops here, else the word itself.
uint32_t DebugBeforeInstruction(Frame& f, uint32_t word);
// The break instruction (sub-code 0); pc lies just past the break word.
void DoBreak(Frame& f);
// Whether the debugger server exists (the debugger loop runs); the poll counter back at 0.
bool DebugServerRunning();
void ResetDebugPoll();

// Checked double to integer truncation (NaN gives 0, out of range saturates).
int64_t TruncToInt64(double d);
int32_t TruncToInt32(double d);

}  // namespace vm
