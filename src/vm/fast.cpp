// The fast loop's own routines for the instructions that hot code is made of: constants, typed
// and numeric-value arithmetic and comparison, conversions from int, stack copies and
// rotations, branches, locals and calls by constant id. Each checks its operands as the generic
// routine would and hands anything it does not take (a string, a bad item, an unset local) to
// the generic routine before touching the stack, so errors read the same on both roads.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "runtime/math.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"
#include "vm_internal.h"

namespace vm {
namespace {

constexpr int32_t kWholeValue = static_cast<int32_t>(0x80000000u);

// A number read from a typed item without popping it.
struct Num {
  bool real = false;
  double d = 0;
  int32_t i = 0;
};

// Reads the item of `type` at `depth` when it is an int, a double or a value holding a real or
// an int32; false for anything else.
inline bool ReadNum(Frame& f, size_t depth, int type, Num& n) {
  const uint8_t* p = f.At(depth);
  switch (type) {
    case VM_T_INT:
      if (f.TagAt(depth) != kPlain) return false;
      n.i = Load<int32_t>(p);
      return true;
    case VM_T_DOUBLE:
      if (f.TagAt(depth) != kPlain || f.TagAt(depth - 4) != kPlain) return false;
      n.real = true;
      n.d = Load<double>(p);
      return true;
    default: {
      if (f.TagAt(depth) != kValue) return false;
      uint32_t kind = Load<uint32_t>(p + 12) & KIND_MASK;
      if (kind == VALUE_REAL) {
        n.real = true;
        n.d = Load<double>(p);
        return true;
      }
      if (kind == VALUE_INT32) {
        n.i = Load<int32_t>(p);
        return true;
      }
      return false;
    }
  }
}

inline double AsReal(const Num& n) {
  return n.real ? n.d : static_cast<double>(n.i);
}

// Reads both operands of a two-operand instruction (right, of type T1, on top); false leaves
// them in place. The types are the routine's own: chosen once per instruction.
template <int T1, int T2>
inline bool ReadPair(Frame& f, Num& left, Num& right, size_t& bytes) {
  constexpr size_t n1 = T1 == VM_T_INT ? 4 : T1 == VM_T_DOUBLE ? 8 : 16;
  constexpr size_t n2 = T2 == VM_T_INT ? 4 : T2 == VM_T_DOUBLE ? 8 : 16;
  bytes = n1 + n2;
  return f.top >= f.base + bytes && ReadNum(f, f.top, T1, right) &&
         ReadNum(f, f.top - n1, T2, left);
}

// Where the result of `width` bytes goes once both operands (`bytes` in all) are consumed: the
// left operand's place when it has the result's width and kind (its tags stay right), else a
// new item. The operands hold no counted payload, so nothing is released.
template <int T2>
inline uint8_t* ResultPlace(Frame& f, size_t bytes, size_t width, uint8_t kind) {
  constexpr size_t n2 = T2 == VM_T_INT ? 4 : T2 == VM_T_DOUBLE ? 8 : 16;
  constexpr uint8_t leftKind = T2 == VM_T_VAR ? kValue : kPlain;
  if (n2 == width && leftKind == kind) {
    f.top -= bytes - n2;
    return f.At(f.top);
  }
  f.top -= bytes;
  return f.PushItem(width, kind);
}

template <uint8_t Op, int T1, int T2>
void FastArith(Frame& f, uint32_t word, const uint8_t* operand) {
  Num left, right;
  size_t bytes;
  if (!ReadPair<T1, T2>(f, left, right, bytes)) return ExecuteGeneric(f, word, operand);
  constexpr bool asValue = T1 == VM_T_VAR || T2 == VM_T_VAR;
  if (!left.real && !right.real) {
    // 32-bit arithmetic wraps.
    uint32_t a = static_cast<uint32_t>(left.i), b = static_cast<uint32_t>(right.i);
    int32_t r = static_cast<int32_t>(Op == VM_OP_ADD ? a + b : Op == VM_OP_SUB ? a - b : a * b);
    if (asValue) {
      RValue v;
      v.kind = VALUE_INT32;
      v.v64 = 0;
      v.v32 = r;
      StoreValue(ResultPlace<T2>(f, bytes, 16, kValue), v);
    } else {
      Store(ResultPlace<T2>(f, bytes, 4, kPlain), r);
    }
    return;
  }
  const double a = AsReal(left), b = AsReal(right);
  const double r = Op == VM_OP_ADD ? a + b : Op == VM_OP_SUB ? a - b : a * b;
  if (asValue) {
    RValue v;
    v.kind = VALUE_REAL;
    v.real = r;
    StoreValue(ResultPlace<T2>(f, bytes, 16, kValue), v);
  } else {
    Store(ResultPlace<T2>(f, bytes, 8, kPlain), r);
  }
}

template <int T1, int T2>
void FastSet(Frame& f, uint32_t word, const uint8_t* operand) {
  Num left, right;
  size_t bytes;
  if (!ReadPair<T1, T2>(f, left, right, bytes)) return ExecuteGeneric(f, word, operand);
  double d;
  if (!left.real && !right.real) {
    d = static_cast<double>(static_cast<int64_t>(left.i) - static_cast<int64_t>(right.i));
  } else {
    const double x = AsReal(left), y = AsReal(right);
    d = x - y;
    if (std::isnan(d)) {
      if (!(std::isinf(x) && std::isinf(y))) {
        Store(ResultPlace<T2>(f, bytes, 4, kPlain), int32_t{0});
        return;
      }
      d = 0;
    }
  }
  const bool r = CompareDifference(VM_Mode(word), d, Math_GetEpsilon());
  Store(ResultPlace<T2>(f, bytes, 4, kPlain), static_cast<int32_t>(r ? 1 : 0));
}

void FastPushImmediate(Frame& f, uint32_t word, const uint8_t*) {
  PushInt(f, VM_Immediate(word));
}
void FastPush4(Frame& f, uint32_t, const uint8_t* operand) {
  std::memcpy(f.Push(4), operand, 4);
}
void FastPush8(Frame& f, uint32_t, const uint8_t* operand) {
  std::memcpy(f.Push(8), operand, 8);
}

// The top int as it lies, or the generic routine's error.
inline bool TopInt(Frame& f, int32_t* out) {
  if (f.top < f.base + 4 || f.TagAt(f.top) != kPlain) return false;
  *out = Load<int32_t>(f.At(f.top));
  return true;
}

void FastConvIntToBool(Frame& f, uint32_t word, const uint8_t* operand) {
  int32_t v;
  if (!TopInt(f, &v)) return ExecuteGeneric(f, word, operand);
  Store(f.At(f.top), static_cast<int32_t>(v > 0 ? 1 : 0));
}

void FastConvIntToValue(Frame& f, uint32_t word, const uint8_t* operand) {
  int32_t v;
  if (!TopInt(f, &v)) return ExecuteGeneric(f, word, operand);
  f.top -= 4;
  RValue value = RValue_Real(v);
  PushValue(f, value);
}

void FastConvIntToReal(Frame& f, uint32_t word, const uint8_t* operand) {
  int32_t v;
  if (!TopInt(f, &v)) return ExecuteGeneric(f, word, operand);
  f.top -= 4;
  Store(f.Push(8), static_cast<double>(v));
}

// Whether the `bytes` on top are plain words and the word below them is no part of an item.
inline bool PlainRun(Frame& f, size_t bytes) {
  if (f.top < f.base + bytes) return false;
  for (size_t at = 0; at < bytes; at += 4)
    if (f.TagAt(f.top - at) != kPlain) return false;
  return f.top - bytes <= f.base || f.TagAt(f.top - bytes) != kInner;
}

// dup.i of N ints (the counts are the routine's own, so the copies unroll).
template <size_t N>
void FastDupInt(Frame& f, uint32_t word, const uint8_t* operand) {
  constexpr size_t bytes = N * 4;
  if (!PlainRun(f, bytes)) return ExecuteGeneric(f, word, operand);
  f.Push(bytes);
  uint8_t* to = f.At(f.top);
  for (size_t at = 0; at < bytes; at += 4)
    Store(to + at, Load<uint32_t>(to + bytes + at));
}

// The rotation form of dup.i: the top G ints move below the next E.
template <size_t G, size_t E>
void FastRotateInt(Frame& f, uint32_t word, const uint8_t* operand) {
  if (!PlainRun(f, (G + E) * 4)) return ExecuteGeneric(f, word, operand);
  uint32_t moved[G];
  uint8_t* p = f.At(f.top);
  for (size_t i = 0; i < G; ++i)
    moved[i] = Load<uint32_t>(p + 4 * i);
  for (size_t i = 0; i < E; ++i)
    Store(p + 4 * i, Load<uint32_t>(p + 4 * (G + i)));
  for (size_t i = 0; i < G; ++i)
    Store(p + 4 * (E + i), moved[i]);
}

// Rotations of one to three ints below one to three, by [g - 1][e - 1].
constexpr Handler kRotations[3][3] = {
    {FastRotateInt<1, 1>, FastRotateInt<1, 2>, FastRotateInt<1, 3>},
    {FastRotateInt<2, 1>, FastRotateInt<2, 2>, FastRotateInt<2, 3>},
    {FastRotateInt<3, 1>, FastRotateInt<3, 2>, FastRotateInt<3, 3>}};
constexpr Handler kDups[4] = {FastDupInt<1>, FastDupInt<2>, FastDupInt<3>, FastDupInt<4>};

void FastPopz4(Frame& f, uint32_t word, const uint8_t* operand) {
  if (!PlainRun(f, 4)) return ExecuteGeneric(f, word, operand);
  f.top -= 4;
}

void FastBranch(Frame& f, uint32_t word, const uint8_t*) {
  CountBranch();
  Branch(f, word);
}

template <bool When>
void FastBranchIf(Frame& f, uint32_t word, const uint8_t* operand) {
  int32_t v;
  if (!TopInt(f, &v)) return ExecuteGeneric(f, word, operand);
  CountBranch();
  f.top -= 4;
  if ((v != 0) == When) Branch(f, word);
}

// Kinds without a counted or owned payload: a store is a copy of the 16 bytes.
inline bool Plain(uint32_t kind) {
  constexpr uint32_t kPlainKinds = (1u << VALUE_REAL) | (1u << VALUE_UNDEFINED) |
                                   (1u << VALUE_INT32) | (1u << VALUE_INT64) | (1u << VALUE_BOOL);
  kind &= KIND_MASK;
  return kind < 32 && ((kPlainKinds >> kind) & 1u) != 0;
}

// The running level's local `id` when the Locals object has it, else null.
inline RValue* RunningLocal(Frame& f, uint32_t id) {
  KZObjectBase* locals = f.runLocals;
  if (locals == nullptr || locals->slots == nullptr || id >= locals->slotCount) return nullptr;
  return &locals->slots[id];
}

void FastPushLocal(Frame& f, uint32_t word, const uint8_t* operand) {
  const RValue* slot = RunningLocal(f, Load<uint32_t>(operand) & 0x7FFFFFF);
  if (slot == nullptr || slot->Kind() == VALUE_UNSET) return ExecuteGeneric(f, word, operand);
  if (Plain(slot->kind)) {
    // Kinds without a counted payload copy as their 16 bytes.
    std::memcpy(f.PushItem(16, kValue), static_cast<const void*>(slot), 16);
    return;
  }
  RValue copy(*slot);
  PushValue(f, copy);
}

// pop.v.v and pop.v.i to a local, whole value.
template <int From>
void FastPopLocal(Frame& f, uint32_t word, const uint8_t* operand) {
  constexpr size_t width = From == VM_T_INT ? 4 : 16;
  RValue* slot = RunningLocal(f, Load<uint32_t>(operand) & 0x7FFFFFF);
  if (slot == nullptr || f.top < f.base + width ||
      f.TagAt(f.top) != (From == VM_T_INT ? kPlain : kValue))
    return ExecuteGeneric(f, word, operand);
  const uint8_t* item = f.At(f.top);
  if (From == VM_T_INT) {
    RValue value = RValue_Real(Load<int32_t>(item));
    f.top -= width;
    if (Plain(slot->kind))
      std::memcpy(static_cast<void*>(slot), &value, 16);
    else
      Variable_WriteSlot(slot, &value, nullptr, kWholeValue);
    return;
  }
  const uint32_t kind = Load<uint32_t>(item + 12);
  if (Plain(slot->kind) && Plain(kind)) {
    // Neither side holds a counted payload: the value's 16 bytes move into the slot.
    std::memcpy(static_cast<void*>(slot), item, 16);
    f.top -= width;
    return;
  }
  if ((kind & KIND_MASK) == VALUE_UNSET && VM_ObjectRuntime())
    return ExecuteGeneric(f, word, operand);
  RValue value = LoadValue(item);  // the value moves off the stack
  f.top -= width;
  Variable_WriteSlot(slot, &value, nullptr, kWholeValue);
  value.Free();
}

void FastCallBuiltin(Frame& f, uint32_t word, const uint8_t* operand) {
  const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  f.Peek(static_cast<size_t>(argc) * 16);
  CallBuiltin(f, Load<int32_t>(operand), argc);
}

void FastCallScript(Frame& f, uint32_t word, const uint8_t* operand) {
  const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
  f.Peek(static_cast<size_t>(argc) * 16);
  CallScriptIndex(f, Load<int32_t>(operand) - 100000, argc);
}

bool IsNumberType(int t) {
  return t == VM_T_INT || t == VM_T_DOUBLE || t == VM_T_VAR;
}

// The routine of a two-operand instruction for its pair of number types (right, left).
template <template <int, int> class Pick>
Handler ForPair(int t1, int t2) {
  auto column = [&](auto right) -> Handler {
    constexpr int R = decltype(right)::value;
    switch (t2) {
      case VM_T_INT:
        return Pick<R, VM_T_INT>::handler;
      case VM_T_DOUBLE:
        return Pick<R, VM_T_DOUBLE>::handler;
      default:
        return Pick<R, VM_T_VAR>::handler;
    }
  };
  switch (t1) {
    case VM_T_INT:
      return column(std::integral_constant<int, VM_T_INT>{});
    case VM_T_DOUBLE:
      return column(std::integral_constant<int, VM_T_DOUBLE>{});
    default:
      return column(std::integral_constant<int, VM_T_VAR>{});
  }
}

template <uint8_t Op>
struct ArithOf {
  template <int T1, int T2>
  struct Pick {
    static constexpr Handler handler = FastArith<Op, T1, T2>;
  };
};
template <int T1, int T2>
struct SetOf {
  static constexpr Handler handler = FastSet<T1, T2>;
};

}  // namespace

Handler VM_ChooseHandler(uint32_t word, const uint8_t* operand) {
  const uint8_t op = VM_Opcode(word);
  const int t1 = VM_Type1(word), t2 = VM_Type2(word), mode = VM_Mode(word);
  switch (op) {
    case VM_OP_PUSHI:
      return FastPushImmediate;
    case VM_OP_PUSH:
      if (t1 == VM_T_IMM) return FastPushImmediate;
      if (t1 == VM_T_INT || t1 == VM_T_FLOAT || t1 == VM_T_BOOL) return FastPush4;
      if (t1 == VM_T_DOUBLE || t1 == VM_T_LONG) return FastPush8;
      break;
    case VM_OP_ADD:
      if (mode == 0 && IsNumberType(t1) && IsNumberType(t2))
        return ForPair<ArithOf<VM_OP_ADD>::Pick>(t1, t2);
      break;
    case VM_OP_SUB:
      if ((mode == 0 || mode == 2) && IsNumberType(t1) && IsNumberType(t2))
        return ForPair<ArithOf<VM_OP_SUB>::Pick>(t1, t2);
      break;
    case VM_OP_MUL:
      if ((mode == 0 || mode == 2) && IsNumberType(t1) && IsNumberType(t2))
        return ForPair<ArithOf<VM_OP_MUL>::Pick>(t1, t2);
      break;
    case VM_OP_SET:
      if (mode >= 1 && mode <= 6 && IsNumberType(t1) && IsNumberType(t2))
        return ForPair<SetOf>(t1, t2);
      break;
    case VM_OP_CONV:
      if (mode == 0 && t1 == VM_T_INT) {
        if (t2 == VM_T_BOOL) return FastConvIntToBool;
        if (t2 == VM_T_VAR) return FastConvIntToValue;
        if (t2 == VM_T_DOUBLE) return FastConvIntToReal;
      }
      break;
    case VM_OP_DUP:
      if (t1 != VM_T_INT) break;
      if (word & 0x8000u) {
        const uint32_t g = word & 0x7FF, e = (word >> 11) & 0xF;
        if (g >= 1 && g <= 3 && e >= 1 && e <= 3) return kRotations[g - 1][e - 1];
      } else if ((word & 0x7FFF) < 4) {
        return kDups[word & 0x7FFF];
      }
      break;
    case VM_OP_POPZ:
      if (t1 == VM_T_INT || t1 == VM_T_BOOL || t1 == VM_T_FLOAT) return FastPopz4;
      break;
    case VM_OP_B:
      return FastBranch;
    case VM_OP_BT:
      return FastBranchIf<true>;
    case VM_OP_BF:
      return FastBranchIf<false>;
    case VM_OP_PUSHL:
      if (t1 == VM_T_VAR) return FastPushLocal;
      break;
    case VM_OP_POP: {
      if (VM_Immediate(word) != -7 || t1 != VM_T_VAR || (t2 != VM_T_VAR && t2 != VM_T_INT)) break;
      // A whole local named by the immediate scope: bits 31 and 29 set, 30 and 28 clear.
      if ((Load<uint32_t>(operand) & 0xF0000000u) != 0xA0000000u) break;
      return t2 == VM_T_VAR ? FastPopLocal<VM_T_VAR> : FastPopLocal<VM_T_INT>;
    }
    case VM_OP_CALL: {
      if (t1 != VM_T_INT) break;
      const int32_t id = Load<int32_t>(operand);
      if (id >= 0 && id < 100000) return FastCallBuiltin;
      if (id >= 100000 && id < 499999) return FastCallScript;
      break;
    }
    default:
      break;
  }
  return ExecuteGeneric;
}

}  // namespace vm
