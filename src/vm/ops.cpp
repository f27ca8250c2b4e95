// Arithmetic, conversion and comparison instructions over the typed stack.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <limits>
#include <string>

#include "runtime/error.h"
#include "runtime/js_runtime.h"
#include "runtime/math.h"
#include "runtime/object.h"
#include "vm_internal.h"

namespace vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A typed operand after variable items were retyped by kind.
struct Operand {
  char t = 'x';  // d f i l b s u x(no item / unusable)
  double d = 0;
  int64_t l = 0;
  RefCountedString* s = nullptr;  // owned reference for t == 's'
  bool array = false;             // an array value retyped as i (comparisons)
};

struct Result {
  char t = 'd';
  double d = 0;
  int64_t l = 0;
  RefCountedString* s = nullptr;
};

const char* HandlerName(uint8_t opcode) {
  switch (opcode) {
    case VM_OP_MUL: return "DoMul";
    case VM_OP_DIV: return "DoDiv";
    case VM_OP_REM: return "DoRem";
    case VM_OP_MOD: return "DoMod";
    case VM_OP_ADD: return "DoAdd";
    case VM_OP_SUB: return "DoSub";
    case VM_OP_AND: return "DoAnd";
    case VM_OP_OR: return "DoOr";
    case VM_OP_XOR: return "DoXor";
    case VM_OP_NEG: return "DoNeg";
    case VM_OP_NOT: return "DoNot";
    case VM_OP_SHL: return "DoShl";
    case VM_OP_SHR: return "DoShr";
    case VM_OP_CONV: return "DoConv";
    default: return "DoSet";
  }
}

const char* Text(const RefCountedString* s) { return s != nullptr && s->text != nullptr ? s->text : ""; }
void Release(RefCountedString*& s) { s = RefCountedString_Release(s); }

// Reads a typed item; variable items are retyped by kind with the handler's
// error texts (operand 1 is the top, 2 the one below).
Operand ReadOperand(Frame& f, int type, uint8_t opcode, int number) {
  Operand o;
  switch (type) {
    case VM_T_DOUBLE: o.t = 'd'; o.d = Load<double>(f.Pop(8)); return o;
    case VM_T_FLOAT: o.t = 'f'; o.d = Load<float>(f.Pop(4)); return o;
    case VM_T_INT: o.t = 'i'; o.l = Load<int32_t>(f.Pop(4)); return o;
    case VM_T_LONG: o.t = 'l'; o.l = Load<int64_t>(f.Pop(8)); return o;
    case VM_T_BOOL: o.t = 'b'; o.l = Load<int32_t>(f.Pop(4)); return o;
    case VM_T_STRING: o.t = 's'; o.s = Load<RefCountedString*>(f.PopItem(sizeof(void*), kString)); return o;
    case VM_T_VAR: break;
    default: return o;
  }
  RValue v = LoadValue(f.PopItem(16, kValue));
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: o.t = 'd'; o.d = v.real; return o;
    case VALUE_STRING:
      o.t = 's';
      o.s = v.str;  // the reference moves over
      Forget(v);
      return o;
    case VALUE_INT32: o.t = 'i'; o.l = v.v32; return o;
    case VALUE_INT64: o.t = 'l'; o.l = v.v64; return o;
    default: break;
  }
  const char* fault = v.Kind() == VALUE_ARRAY       ? "illegal array use"
                      : v.Kind() == VALUE_PTR       ? "illegal pointer use"
                      : v.Kind() == VALUE_UNDEFINED ? "undefined value"
                                                    : "Malformed variable";
  v.Free();
  char text[128];
  if (opcode == VM_OP_MUL) {
    if (std::strcmp(fault, "Malformed variable") == 0) fault = "Variable is malformed";
    FaultText(f, fault);
  }
  if (opcode == VM_OP_NOT)
    std::snprintf(text, sizeof text, "DoNot :: %s",
                  std::strcmp(fault, "illegal array use") == 0 ? fault : "Malformed variable");
  else
    std::snprintf(text, sizeof text, "%s :%d: %s", HandlerName(opcode), number, fault);
  FaultText(f, text);
}

void FreeOperand(Operand& o) {
  if (o.t == 's') Release(o.s);
}

// The two operands of an instruction, released when it ends (or fails).
struct OperandPair {
  Operand left, right;
  OperandPair() = default;
  OperandPair(const OperandPair&) = delete;
  OperandPair& operator=(const OperandPair&) = delete;
  ~OperandPair() {
    FreeOperand(left);
    FreeOperand(right);
  }
};

// Standard string-to-double over the longest numeric prefix.
bool ParseReal(const char* text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text, &end);
  return end != text;
}
bool ParseInt64(const char* text, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(text, &end, 10);
  return end != text;
}

// A string operand of a numeric operator becomes a double.
void StringToReal(Frame& f, Operand& o, uint8_t opcode, int number, bool wasVariable) {
  double d = 0;
  std::string copy = Text(o.s);
  Release(o.s);
  if (!ParseReal(copy.c_str(), &d)) {
    Error_Runtime("unable to convert string \"%s\" to float", copy.c_str());
    char text[128];
    if (wasVariable)
      std::snprintf(text, sizeof text, "%s :%d: Execution Engine - Cannot operate on string type",
                    HandlerName(opcode), number);
    else
      std::snprintf(text, sizeof text, "%s :: Execution Engine - Cannot operate on string type",
                    HandlerName(opcode));
    FaultText(f, text);
  }
  o.t = 'd';
  o.d = d;
}

double AsDouble(const Operand& o) { return o.t == 'd' || o.t == 'f' ? o.d : static_cast<double>(o.l); }

[[noreturn]] void ExecutionError(Frame& f, uint8_t opcode) {
  if (opcode == VM_OP_SUB) FaultText(f, "DoSub:: Execution Error");
  char text[64];
  std::snprintf(text, sizeof text, "%s :: Execution Error", HandlerName(opcode));
  FaultText(f, text);
}

[[noreturn]] void DivideByZero(Frame& f, uint8_t opcode) {
  char text[64];
  std::snprintf(text, sizeof text, "%s :: Divide by zero", HandlerName(opcode));
  FaultText(f, text);
}

int64_t Shl64(int64_t v, int64_t count) {
  count &= 0xFF;
  return count >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << count);
}
int64_t Shr64(int64_t v, int64_t count) {
  count &= 0xFF;
  return count >= 64 ? (v < 0 ? -1 : 0) : v >> count;
}

RefCountedString* Repeat(Frame& f, const RefCountedString* s, int32_t n) {
  std::string text;
  size_t length = std::strlen(Text(s));
  if (n > 0 && length > 0) {
    if (length * static_cast<size_t>(n) > (size_t{1} << 28)) FaultText(f, "DoMul :: string too long");
    text.reserve(length * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) text += Text(s);
  }
  return NewString(text.c_str());
}

// The typed pair rules; false for a pair the operator does not take.
bool Compute(Frame& f, uint8_t op, uint32_t word, Operand& a, Operand& b, Result& r) {
  const bool unsignedShift = (word & 0x8000u) != 0;
  // Strings that add and mul keep.
  if (a.t == 's' || b.t == 's') {
    if (op == VM_OP_ADD && a.t == 's' && b.t == 's') {
      std::string text = std::string(Text(a.s)) + Text(b.s);
      r.t = 's';
      r.s = NewString(text.c_str());
      return true;
    }
    if (b.t != 's' || a.t == 's') return false;
    std::string right = Text(b.s);
    if (op == VM_OP_MUL && (a.t == 'd' || a.t == 'i')) {
      r.t = 's';
      r.s = Repeat(f, b.s, a.t == 'd' ? TruncToInt32(a.d) : static_cast<int32_t>(a.l));
      return true;
    }
    if (op != VM_OP_ADD) return false;
    if (a.t == 'd') {
      double d = 0;
      if (!ParseReal(right.c_str(), &d))
        Error_Runtime("unable to convert string \"%s\" to float", right.c_str());
      r.t = 'd';
      r.d = a.d + TruncToInt32(d);
      return true;
    }
    if (a.t == 'i' || a.t == 'l') {
      int64_t v = 0;
      if (!ParseInt64(right.c_str(), &v))
        Error_Runtime("unable to convert string \"%s\" to int64", right.c_str());
      if (a.t == 'i') {
        r.t = 'i';
        r.l = static_cast<int32_t>(static_cast<uint32_t>(a.l) + static_cast<uint32_t>(v));
      } else {
        r.t = 'l';
        r.l = static_cast<int64_t>(static_cast<uint64_t>(a.l) + static_cast<uint64_t>(v));
      }
      return true;
    }
    return false;
  }
  // Bool pairs of the logical operators.
  if (a.t == 'b' || b.t == 'b') {
    if (a.t == 'b' && b.t == 'b') {
      bool x = a.l != 0, y = b.l != 0;
      r.t = 'b';
      if (op == VM_OP_AND) r.l = x && y;
      else if (op == VM_OP_OR) r.l = x || y;
      else if (op == VM_OP_XOR) r.l = x != y;
      else return false;
      return true;
    }
    const Operand& boolean = a.t == 'b' ? a : b;
    const Operand& number = a.t == 'b' ? b : a;
    if (number.t != 'd') return false;
    r.t = 'd';
    if (op == VM_OP_AND) r.d = static_cast<double>(TruncToInt64(number.d) & boolean.l);
    else if (op == VM_OP_OR) r.d = static_cast<double>(TruncToInt64(number.d) | (boolean.l == 1 ? 1 : 0));
    else return false;
    return true;
  }
  auto numeric = [](char t) { return t == 'd' || t == 'i' || t == 'l'; };
  if (!numeric(a.t) || !numeric(b.t)) return false;
  if (a.t == 'd' || b.t == 'd') {
    double x = AsDouble(a), y = AsDouble(b);
    r.t = 'd';
    switch (op) {
      case VM_OP_ADD: r.d = x + y; return true;
      case VM_OP_SUB: r.d = x - y; return true;
      case VM_OP_MUL: r.d = x * y; return true;
      case VM_OP_DIV: r.d = x / y; return true;
      case VM_OP_REM: {
        int64_t xi = a.t == 'd' ? TruncToInt64(x) : a.l;
        int64_t yi = b.t == 'd' ? TruncToInt64(y) : b.l;
        if (yi == 0) DivideByZero(f, op);
        int64_t q = (xi == INT64_MIN && yi == -1) ? xi : xi / yi;
        if (a.t == 'd' && b.t == 'l') {
          r.t = 'l';
          r.l = q;
        } else {
          r.d = static_cast<double>(q);
        }
        return true;
      }
      case VM_OP_MOD:
        if (b.t == 'd' ? std::fabs(y) < 1e-10 : b.l == 0) DivideByZero(f, op);
        r.d = std::fmod(x, y);
        return true;
      case VM_OP_AND: r.d = static_cast<double>(TruncToInt64(x) & TruncToInt64(y)); return true;
      case VM_OP_OR: r.d = static_cast<double>(TruncToInt64(x) | TruncToInt64(y)); return true;
      case VM_OP_XOR: r.d = static_cast<double>(TruncToInt64(x) ^ TruncToInt64(y)); return true;
      case VM_OP_SHL:
        if (a.t == 'i') {
          r.d = static_cast<int32_t>(static_cast<uint32_t>(a.l) << (TruncToInt64(y) & 31));
        } else {
          r.d = static_cast<double>(Shl64(TruncToInt64(x), TruncToInt64(y)));
        }
        return true;
      case VM_OP_SHR:
        if (a.t == 'i') {
          uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(a.l) >> (TruncToInt64(y) & 31));
          if (unsignedShift) v &= 0x7FFFFFFFu;
          r.d = v;
        } else {
          uint64_t v = static_cast<uint64_t>(Shr64(TruncToInt64(x), TruncToInt64(y)));
          if (unsignedShift) v &= 0x7FFFFFFFFFFFFFFFull;
          r.d = static_cast<double>(v);
        }
        return true;
      default: return false;
    }
  }
  if (a.t == 'i' && b.t == 'i') {
    int32_t x = static_cast<int32_t>(a.l), y = static_cast<int32_t>(b.l);
    uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    r.t = 'i';
    int32_t v = 0;
    switch (op) {
      case VM_OP_ADD: v = static_cast<int32_t>(ux + uy); break;
      case VM_OP_SUB: v = static_cast<int32_t>(ux - uy); break;
      case VM_OP_MUL: v = static_cast<int32_t>(ux * uy); break;
      case VM_OP_DIV:
      case VM_OP_REM:
        if (y == 0) DivideByZero(f, op);
        v = (x == INT32_MIN && y == -1) ? x : x / y;
        break;
      case VM_OP_MOD:
        if (y == 0) DivideByZero(f, op);
        v = y == -1 ? 0 : x % y;
        break;
      case VM_OP_AND: v = x & y; break;
      case VM_OP_OR: v = x | y; break;
      case VM_OP_XOR: v = x ^ y; break;
      case VM_OP_SHL: v = static_cast<int32_t>(ux << (uy & 31)); break;
      case VM_OP_SHR:
        v = x >> (uy & 31);
        if (unsignedShift) v &= 0x7FFFFFFF;
        break;
      default: return false;
    }
    r.l = v;
    return true;
  }
  int64_t x = a.l, y = b.l;
  uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  r.t = 'l';
  switch (op) {
    case VM_OP_ADD: r.l = static_cast<int64_t>(ux + uy); return true;
    case VM_OP_SUB: r.l = static_cast<int64_t>(ux - uy); return true;
    case VM_OP_MUL: r.l = static_cast<int64_t>(ux * uy); return true;
    case VM_OP_DIV:
    case VM_OP_REM:
      if (y == 0) DivideByZero(f, op);
      r.l = (x == INT64_MIN && y == -1) ? x : x / y;
      return true;
    case VM_OP_MOD:
      if (y == 0) DivideByZero(f, op);
      r.l = y == -1 ? 0 : x % y;
      return true;
    case VM_OP_AND: r.l = x & y; return true;
    case VM_OP_OR: r.l = x | y; return true;
    case VM_OP_XOR: r.l = x ^ y; return true;
    case VM_OP_SHL: r.l = Shl64(x, y); return true;
    case VM_OP_SHR:
      r.l = Shr64(x, y);
      if (unsignedShift) r.l &= INT64_MAX;
      return true;
    default: return false;
  }
}

void PushResult(Frame& f, Result& r, bool asValue) {
  if (asValue) {
    RValue v;
    switch (r.t) {
      case 'd': v.kind = VALUE_REAL; v.real = r.d; break;
      case 's': v.kind = VALUE_STRING; v.str = r.s; break;
      case 'i': v.kind = VALUE_INT32; v.v64 = 0; v.v32 = static_cast<int32_t>(r.l); break;
      case 'l': v.kind = VALUE_INT64; v.v64 = r.l; break;
      default: v.kind = VALUE_BOOL; v.real = r.l != 0 ? 1.0 : 0.0; break;
    }
    PushValue(f, v);
    return;
  }
  switch (r.t) {
    case 'd': Store(f.Push(8), r.d); break;
    case 'l': Store(f.Push(8), r.l); break;
    case 's': PushString(f, r.s); break;
    default: PushInt(f, static_cast<int32_t>(r.l)); break;
  }
}

// Conversions of the object-runtime modes; false when an exception unwinds.
bool ToNumber(const RValue& v, double* out) {
  RValue n;
  if (F_JS_ToNumber(n, v) != 0) return false;
  *out = n.Kind() == VALUE_INT32 ? n.v32 : n.Kind() == VALUE_INT64 ? static_cast<double>(n.v64) : n.real;
  n.Free();
  return true;
}
bool ToInt32(const RValue& v, int32_t* out) {
  RValue n;
  if (F_JS_ToInt32(n, v) != 0) return false;
  *out = n.Kind() == VALUE_INT32 ? n.v32 : static_cast<int32_t>(JS_DoubleToUint32Bits(n.real));
  n.Free();
  return true;
}
bool ToUint32(const RValue& v, uint32_t* out) {
  RValue n;
  if (F_JS_ToUint32(n, v) != 0) return false;
  *out = n.Kind() == VALUE_INT32 ? static_cast<uint32_t>(n.v32) : JS_DoubleToUint32Bits(n.real);
  n.Free();
  return true;
}

bool IsUnset(const RValue& v) { return v.Kind() == VALUE_UNSET; }

void PushReal(Frame& f, double d) {
  RValue v = RValue_Real(d);
  PushValue(f, v);
}

// Object-runtime forms of the two-operand operators.
void ArithObject(Frame& f, uint32_t word, uint8_t op, int mode) {
  RValue right = PopTyped(f, VM_Type1(word));  // both released on the way out
  RValue left = PopTyped(f, VM_Type2(word));
  const char* sym = op == VM_OP_ADD ? "+" : op == VM_OP_SUB ? "-" : op == VM_OP_AND ? "&"
                    : op == VM_OP_OR ? "|" : op == VM_OP_XOR ? "^" : op == VM_OP_SHL ? "<<" : ">>";
  char text[128];
  if (IsUnset(left) || IsUnset(right)) {
    if (op == VM_OP_MUL) JS_ThrowReferenceError("could not find lhs variable on multiply");
    else if (op == VM_OP_DIV) JS_ThrowReferenceError("could not find lhs variable on div");
    else if (op == VM_OP_MOD) JS_ThrowReferenceError("could not find lhs variable on mod");
    else {
      std::snprintf(text, sizeof text, "could not find variable %s '%s'%s",
                    IsUnset(left) ? "before" : "after", sym,
                    op == VM_OP_ADD && mode == 1 ? " operator" : "");
      JS_ThrowReferenceError(text);
    }
    return;
  }
  if (op == VM_OP_ADD && mode == 1) {
    RValue lp, rp;
    if (F_JS_ToPrimitive(lp, left, 0) != 0) {
      JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
      return;
    }
    if (F_JS_ToPrimitive(rp, right, 0) != 0) {
      lp.Free();
      JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
      return;
    }
    if (lp.Kind() == VALUE_STRING || rp.Kind() == VALUE_STRING) {
      RValue ls, rs;
      F_JS_ToString(ls, lp);
      F_JS_ToString(rs, rp);
      std::string text2 = std::string(RValue_StringOrEmpty(ls)) + RValue_StringOrEmpty(rs);
      ls.Free();
      rs.Free();
      lp.Free();
      rp.Free();
      RValue out = RValue_String(text2.c_str());
      PushValue(f, out);
      return;
    }
    double x = 0, y = 0;
    bool ok = ToNumber(lp, &x) && ToNumber(rp, &y);
    lp.Free();
    rp.Free();
    if (!ok) {
      JS_ThrowTypeError("Could not convert left-hand-side of add operator to a number");
      return;
    }
    PushReal(f, x + y);
    return;
  }
  if (op == VM_OP_AND || op == VM_OP_OR || op == VM_OP_XOR || op == VM_OP_SHL ||
      op == VM_OP_SHR) {
    int32_t x = 0, y = 0;
    uint32_t ux = 0, uy = 0;
    bool unsignedShift = (word & 0x8000u) != 0;
    const bool lhs = op == VM_OP_SHR ? (unsignedShift ? ToUint32(left, &ux) : ToInt32(left, &x))
                                     : ToInt32(left, &x);
    const bool rhs = lhs && (op == VM_OP_SHR ? ToUint32(right, &uy) : ToInt32(right, &y));
    if (!rhs) {
      // The side that failed names itself for | and ^.
      if (op == VM_OP_OR)
        JS_ThrowTypeError(lhs ? "DoOr - could not convert rhs expr to a number"
                              : "DoOr - could not convert lhs expr to a number");
      else if (op == VM_OP_XOR)
        JS_ThrowTypeError(lhs ? "DoXor - could not convert rhs expr to a number"
                              : "DoXor - could not convert lhs expr to a number");
      else
        JS_ThrowTypeError("NoMessage");
      return;
    }
    double out = 0;
    switch (op) {
      case VM_OP_AND: out = x & y; break;
      case VM_OP_OR: out = x | y; break;
      case VM_OP_XOR: out = x ^ y; break;
      case VM_OP_SHL: out = static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)); break;
      default: out = unsignedShift ? static_cast<double>(ux >> (uy & 31)) : (x >> (uy & 31)); break;
    }
    PushReal(f, out);
    return;
  }
  double x = 0, y = 0;
  if (!ToNumber(left, &x)) {
    JS_ThrowTypeError(op == VM_OP_SUB   ? "Could not convert left-hand-side of subtraction operator to a number"
                      : op == VM_OP_MUL ? "Could not convert left-hand-side of '*' operator to a number"
                      : op == VM_OP_MOD ? "Could not convert left-hand-side of '%' operator to a number"
                      : op == VM_OP_ADD ? "Could not convert left-hand-side of add operator to a number # 2"
                                        : "NoMessage");
    return;
  }
  if (!ToNumber(right, &y)) {
    JS_ThrowTypeError(op == VM_OP_SUB   ? "Could not convert right-hand-side of subtraction operator to a number"
                      : op == VM_OP_MUL ? "Could not convert right-hand-side of '*' operator to a number"
                      : op == VM_OP_MOD ? "Could not convert right-hand-side of '%' operator to a number"
                      : op == VM_OP_ADD ? "Could not convert right-hand-side of add operator to a number # 2"
                                        : "NoMessage");
    return;
  }
  double out = 0;
  switch (op) {
    case VM_OP_ADD: out = x + y; break;
    case VM_OP_SUB: out = x - y; break;
    case VM_OP_MUL: out = x * y; break;
    case VM_OP_DIV: out = x / y; break;
    default:  // ECMAScript remainder
      if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) out = kNaN;
      else if (std::isinf(y) || x == 0) out = x;
      else out = std::fmod(x, y);
      break;
  }
  PushReal(f, out);
}

}  // namespace

int64_t TruncToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

int32_t TruncToInt32(double d) { return static_cast<int32_t>(static_cast<uint64_t>(TruncToInt64(d))); }

void DoArith(Frame& f, uint32_t word) {
  uint8_t op = VM_Opcode(word);
  int mode = VM_Mode(word);
  bool objectMode = false;
  if (op == VM_OP_ADD) objectMode = mode == 1 || mode == 2;
  else if (op == VM_OP_SUB || op == VM_OP_MUL || op == VM_OP_DIV || op == VM_OP_MOD) objectMode = mode == 1;
  else if (op != VM_OP_REM) objectMode = mode != 0;
  if (objectMode) {
    ArithObject(f, word, op, mode);
    return;
  }
  int t1 = VM_Type1(word), t2 = VM_Type2(word);
  OperandPair pair;
  pair.right = ReadOperand(f, t1, op, 1);
  pair.left = ReadOperand(f, t2, op, 2);
  Operand& left = pair.left;
  Operand& right = pair.right;
  if (op != VM_OP_ADD && op != VM_OP_MUL) {
    if (right.t == 's') StringToReal(f, right, op, 1, t1 == VM_T_VAR);
    if (left.t == 's') StringToReal(f, left, op, 2, t2 == VM_T_VAR);
  }
  Result r;
  if (!Compute(f, op, word, left, right, r)) ExecutionError(f, op);
  PushResult(f, r, t1 == VM_T_VAR || t2 == VM_T_VAR);
}

void DoUnary(Frame& f, uint32_t word) {
  uint8_t op = VM_Opcode(word);
  int mode = VM_Mode(word);
  if (mode == 1 || mode == 2) {
    RValue v = PopTyped(f, VM_Type1(word));
    if (IsUnset(v)) {
      JS_ThrowReferenceError(op == VM_OP_NEG ? (mode == 1 ? "could not find lhs variable in unary-"
                                                          : "could not find lhs variable in unary - #2")
                                             : (mode == 1 ? "could not find lhs variable in logical not"
                                                          : "could not find lhs variable in binary not"));
      return;
    }
    if (op == VM_OP_NOT && mode == 1) {
      bool b = JS_ToBoolean(v);
      v.Free();
      PushBool(f, !b);
      return;
    }
    if (op == VM_OP_NOT) {
      int32_t x = 0;
      bool ok = ToInt32(v, &x);
      v.Free();
      if (!ok) {
        JS_ThrowTypeError("Unary ~ could not convert expr to a number");
        return;
      }
      PushReal(f, ~x);
      return;
    }
    double d = 0;
    bool ok = ToNumber(v, &d);
    v.Free();
    if (!ok) {
      JS_ThrowTypeError("Unary - could not convert expr to a number");
      return;
    }
    PushReal(f, mode == 1 && !std::isnan(d) ? -d : d);
    return;
  }
  int type = VM_Type1(word);
  bool neg = op == VM_OP_NEG;
  switch (type) {
    case VM_T_DOUBLE: {
      uint8_t* p = f.Peek(8);
      double d = Load<double>(p);
      Store(p, neg ? -d : static_cast<double>(~TruncToInt64(d)));
      return;
    }
    case VM_T_FLOAT: {
      uint8_t* p = f.Peek(4);
      float d = Load<float>(p);
      Store(p, neg ? -d : static_cast<float>(~TruncToInt32(d)));
      return;
    }
    case VM_T_INT: {
      uint8_t* p = f.Peek(4);
      uint32_t v = Load<uint32_t>(p);
      Store(p, neg ? 0u - v : ~v);
      return;
    }
    case VM_T_LONG: {
      uint8_t* p = f.Peek(8);
      uint64_t v = Load<uint64_t>(p);
      Store(p, neg ? 0ull - v : ~v);
      return;
    }
    case VM_T_BOOL: {
      uint8_t* p = f.Peek(4);
      uint32_t v = Load<uint32_t>(p);
      Store(p, neg ? 0u - v : (v == 0 ? 1u : 0u));
      return;
    }
    case VM_T_STRING: {
      Operand o = ReadOperand(f, type, op, 1);
      StringToReal(f, o, op, 1, false);
      PushReal(f, neg ? -o.d : static_cast<double>(~TruncToInt64(o.d)));
      return;
    }
    case VM_T_VAR: {
      RValue v = LoadValue(f.PeekItem(16, kValue));
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL: v.real = neg ? -v.real : static_cast<double>(~TruncToInt64(v.real)); break;
        case VALUE_INT32: v.v32 = static_cast<int32_t>(neg ? 0u - static_cast<uint32_t>(v.v32) : ~static_cast<uint32_t>(v.v32)); break;
        case VALUE_INT64: v.v64 = static_cast<int64_t>(neg ? 0ull - static_cast<uint64_t>(v.v64) : ~static_cast<uint64_t>(v.v64)); break;
        case VALUE_STRING: {
          Forget(v);  // the stack's item is read (and released) below
          Operand o = ReadOperand(f, type, op, 1);
          StringToReal(f, o, op, 1, true);
          PushReal(f, neg ? -o.d : static_cast<double>(~TruncToInt64(o.d)));
          return;
        }
        default:
          f.PopItem(16, kValue);
          v.Free();
          FaultText(f, neg ? (v.Kind() == VALUE_ARRAY ? "DoNeg :1: illegal array use" : "DoNeg :1: Malformed variable")
                           : (v.Kind() == VALUE_ARRAY ? "DoNot :: illegal array use" : "DoNot :: Malformed variable"));
      }
      StoreValue(f.Peek(16), v);
      Forget(v);
      return;
    }
    default:
      ExecutionError(f, op);
  }
}

void DoConv(Frame& f, uint32_t word) {
  int mode = VM_Mode(word);
  int from = VM_Type1(word), to = VM_Type2(word);
  if (mode & 1) {
    RValue v = PopTyped(f, from);
    if (IsUnset(v)) {
      JS_ThrowReferenceError("could not find lhs variable on conv");
      return;
    }
    bool b = JS_ToBoolean(v);
    v.Free();
    PushBool(f, b);
    return;
  }
  if (mode & 2) {
    RValue v = PopTyped(f, from);
    double d = 0;
    bool ok = ToNumber(v, &d);
    v.Free();
    if (!ok) {
      JS_ThrowTypeError("DoConv - could not convert expr to a number");
      return;
    }
    PushReal(f, d);
    return;
  }
  Operand o;
  if (from == VM_T_VAR) {
    RValue v = LoadValue(f.PopItem(16, kValue));
    switch (v.Kind()) {
      case VALUE_REAL:
      case VALUE_BOOL: o.t = 'd'; o.d = v.real; break;
      case VALUE_STRING: o.t = 's'; o.s = v.str; Forget(v); break;
      case VALUE_INT32: o.t = 'i'; o.l = v.v32; break;
      case VALUE_INT64:
      case VALUE_OBJECT: o.t = 'l'; o.l = v.v64; break;
      case VALUE_UNDEFINED:
      case VALUE_NULL:
        if (to == VM_T_BOOL) {
          o.t = 'b';
          o.l = v.v32;
          break;
        }
        FaultText(f, "DoConv :1: illegal undefined/null use");
      case VALUE_ARRAY: v.Free(); FaultText(f, "DoConv :1: illegal array use");
      case VALUE_PTR: FaultText(f, "DoConv :1: illegal pointer use");
      case VALUE_UNSET: FaultText(f, "DoConv :1: Could not find variable");
      default: v.Free(); FaultText(f, "DoConv :1: Malformed variable");
    }
    if (v.Kind() == VALUE_OBJECT) v.Free();
  } else {
    o = ReadOperand(f, from, VM_OP_CONV, 1);
  }
  struct Cleanup {
    Operand& o;
    ~Cleanup() { FreeOperand(o); }
  } cleanup{o};
  // The source as double / int64 / bool.
  double d = 0;
  int64_t l = 0;
  char text[64];
  switch (o.t) {
    case 'd':
    case 'f': d = o.d; l = TruncToInt64(o.d); break;
    case 'i':
    case 'l':
    case 'b': d = static_cast<double>(o.l); l = o.l; break;
    case 's': break;
    default: ExecutionError(f, VM_OP_CONV);
  }
  if (o.t == 's') {
    std::string s = Text(o.s);
    switch (to) {
      case VM_T_DOUBLE:
      case VM_T_FLOAT:
        if (!ParseReal(s.c_str(), &d)) Error_Runtime("unable to convert string \"%s\" to float", s.c_str());
        l = TruncToInt64(d);
        break;
      case VM_T_INT:
      case VM_T_LONG:
        if (!ParseInt64(s.c_str(), &l)) Error_Runtime("unable to convert string \"%s\" to int64", s.c_str());
        d = static_cast<double>(l);
        break;
      case VM_T_BOOL: {
        bool b = false;
        if (ParseReal(s.c_str(), &d)) b = d > 0.5;
        else if (strcasecmp(s.c_str(), "true") == 0) b = true;
        else if (strcasecmp(s.c_str(), "false") != 0)
          Error_Runtime("unable to convert string \"%s\" to bool", s.c_str());
        PushBool(f, b);
        return;
      }
      case VM_T_VAR: {
        RValue v;
        v.kind = VALUE_STRING;
        v.str = o.s;
        o.s = nullptr;
        o.t = 'x';
        PushValue(f, v);
        return;
      }
      case VM_T_STRING:
        PushString(f, o.s);
        o.s = nullptr;
        o.t = 'x';
        return;
      default: ExecutionError(f, VM_OP_CONV);
    }
  }
  bool floating = o.t == 'd' || o.t == 'f';
  switch (to) {
    case VM_T_DOUBLE: Store(f.Push(8), o.t == 'b' ? (o.l != 0 ? 1.0 : 0.0) : d); return;
    case VM_T_FLOAT: Store(f.Push(4), static_cast<float>(o.t == 'b' ? (o.l != 0 ? 1.0 : 0.0) : d)); return;
    case VM_T_INT: PushInt(f, o.t == 'b' ? (o.l != 0) : static_cast<int32_t>(static_cast<uint64_t>(l))); return;
    case VM_T_LONG: Store(f.Push(8), o.t == 'b' ? int64_t{o.l != 0} : l); return;
    case VM_T_BOOL: PushBool(f, floating ? d > 0.5 : o.t == 'b' ? o.l != 0 : o.l > 0); return;
    case VM_T_VAR: {
      RValue v;
      if (o.t == 'l') {
        v.kind = VALUE_INT64;
        v.v64 = o.l;
      } else if (o.t == 'b') {
        v.kind = VALUE_BOOL;
        v.real = o.l != 0 ? 1.0 : 0.0;
      } else {
        v.kind = VALUE_REAL;
        v.real = d;
      }
      PushValue(f, v);
      return;
    }
    case VM_T_STRING:
      if (floating) std::snprintf(text, sizeof text, "%g", d);
      else if (o.t == 'i') std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(o.l));
      else if (o.t == 'l') std::snprintf(text, sizeof text, "%" PRId64, o.l);
      else std::snprintf(text, sizeof text, "%s", o.l != 0 ? "true" : "false");
      PushString(f, NewString(text));
      return;
    default: ExecutionError(f, VM_OP_CONV);
  }
}

namespace {

Operand ReadCompared(Frame& f, int type, int number) {
  if (type != VM_T_VAR) {
    Operand o = ReadOperand(f, type, 0x15, number);
    if (type == VM_T_UNDEF) o.t = 'u';
    return o;
  }
  RValue v = LoadValue(f.PopItem(16, kValue));
  Operand o;
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: o.t = 'd'; o.d = v.real; break;
    case VALUE_STRING: o.t = 's'; o.s = v.str; Forget(v); break;
    case VALUE_INT32:
    case VALUE_PTR:
    case VALUE_OBJECT: o.t = 'i'; o.l = static_cast<int32_t>(v.v64); break;
    case VALUE_ARRAY: o.t = 'i'; o.l = static_cast<int32_t>(v.v64); o.array = true; break;
    case VALUE_UNDEFINED: o.t = 'u'; break;
    case VALUE_INT64: o.t = 'l'; o.l = v.v64; break;
    default: {
      v.Free();
      char text[64];
      std::snprintf(text, sizeof text, "DoSet :%d: Malformed variable", number);
      FaultText(f, text);
    }
  }
  v.Free();
  return o;
}

bool SetTyped(Frame& f, int kind, Operand& a, Operand& b) {
  double e = Math_GetEpsilon();
  if ((a.array || b.array) && kind != 3 && kind != 4) {
    bool otherOk = (a.array || a.t == 'u') && (b.array || b.t == 'u');
    if (!otherOk) FaultText(f, "illegal array use");
  }
  auto number = [](char t) { return t == 'd' || t == 'i' || t == 'l' || t == 'b'; };
  if (a.t == 's' && b.t == 's') {
    const char* x = a.s != nullptr ? a.s->text : nullptr;
    const char* y = b.s != nullptr ? b.s->text : nullptr;
    int c;
    if (x == nullptr || y == nullptr) {
      bool xe = x == nullptr || *x == 0, ye = y == nullptr || *y == 0;
      c = xe && ye ? 0 : 1;
    } else {
      c = std::strcmp(x, y);
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return CompareDifference(kind, c, 0);
  }
  if ((a.t == 's') != (b.t == 's')) {
    Operand& s = a.t == 's' ? a : b;
    Operand& n = a.t == 's' ? b : a;
    if (!number(n.t) && n.t != 'f') return kind == 4;
    std::string text = Text(s.s);
    bool ok;
    if (n.t == 'd' || n.t == 'f') {
      ok = ParseReal(text.c_str(), &s.d);
      s.t = 'd';
      if (!ok && kind != 3 && kind != 4) Error_Runtime("unable to convert string \"%s\" to float", text.c_str());
    } else if (n.t == 'b') {
      double parsed = 0;
      ok = ParseReal(text.c_str(), &parsed);
      bool v = ok && parsed > 0.5;
      if (!ok) {
        if (strcasecmp(text.c_str(), "true") == 0) ok = v = true;
        else if (strcasecmp(text.c_str(), "false") == 0) ok = true;
      }
      if (!ok && kind != 3 && kind != 4) Error_Runtime("unable to convert string \"%s\" to bool", text.c_str());
      s.t = 'b';
      s.l = v;
    } else {
      ok = ParseInt64(text.c_str(), &s.l);
      s.t = 'l';
      if (!ok && kind != 3 && kind != 4) Error_Runtime("unable to convert string \"%s\" to int64", text.c_str());
    }
    Release(s.s);
    if (!ok) return kind == 4;
    if (s.t == 'd' && n.t == 'f') n.t = 'd';
  }
  if (a.t == 'u' && b.t == 'u') return kind == 3 || kind == 2 || kind == 5;
  if (a.t == 'f' || b.t == 'f') {
    if (a.t == 'f' && b.t == 'f') return CompareDifference(kind, a.d - b.d, e);
    return kind == 4;
  }
  if (!number(a.t) || !number(b.t)) return kind == 4;
  double d;
  if (a.t == 'd' || b.t == 'd') {
    double x = a.t == 'd' ? a.d : static_cast<double>(a.l);
    double y = b.t == 'd' ? b.d : static_cast<double>(b.l);
    if ((a.t == 'd' && b.t == 'b') || (a.t == 'b' && b.t == 'd'))
      d = static_cast<double>(TruncToInt64(x - y));
    else
      d = x - y;
    if (std::isnan(d)) {
      if (std::isinf(x) && std::isinf(y)) d = 0;
      else return false;
    }
  } else {
    d = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(a.l) - static_cast<uint64_t>(b.l)));
  }
  return CompareDifference(kind, d, e);
}

}  // namespace

void DoSet(Frame& f, uint32_t word) {
  int kind = VM_Mode(word);
  if (kind >= 1 && kind <= 6) {
    OperandPair pair;
    pair.right = ReadCompared(f, VM_Type1(word), 1);
    pair.left = ReadCompared(f, VM_Type2(word), 2);
    bool r = SetTyped(f, kind, pair.left, pair.right);
    PushBool(f, r);
    return;
  }
  RValue right = PopTyped(f, VM_Type1(word));  // both released on the way out
  RValue left = PopTyped(f, VM_Type2(word));
  if (IsUnset(left) || IsUnset(right)) {
    const char* text = "could not find lhs variable on assignment";
    if (kind == 11) text = IsUnset(left) ? "could not find variable before 'in'" : "could not find variable after 'in'";
    if (kind == 12 || kind == 13) text = IsUnset(left) ? "could not find variable before comparison" : "could not find variable after comparison";
    if (kind == 14 || kind == 15) text = IsUnset(left) ? "could not find variable before '==='/'!=='" : "could not find variable after '==='/'!=='";
    JS_ThrowReferenceError(text);
    return;
  }
  RValue out;
  bool r = false;
  switch (kind) {
    case 7:
    case 10:
      if (JS_RelationalCompare(out, left, right, true) != 0) return;
      r = out.Kind() == VALUE_UNDEFINED ? false : JS_ToBoolean(out);
      if (kind == 10) r = out.Kind() == VALUE_UNDEFINED ? false : !r;
      break;
    case 8:
    case 9:
      if (JS_RelationalCompare(out, right, left, false) != 0) return;
      r = out.Kind() == VALUE_UNDEFINED ? false : JS_ToBoolean(out);
      if (kind == 9) r = out.Kind() == VALUE_UNDEFINED ? false : !r;
      break;
    case 11: {
      if (right.Kind() != VALUE_OBJECT || right.obj == nullptr) {
        JS_ThrowTypeError("right-hand side of in operator must be an object");
        return;
      }
      RValue name;
      if (F_JS_ToString(name, left) != 0) {
        JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
        return;
      }
      RValue found;
      uint32_t k = JS_GetProperty(right.obj, found, RValue_StringOrEmpty(name));
      r = k != VALUE_UNSET;
      found.Free();
      name.Free();
      break;
    }
    case 12:
    case 13:
      if (JS_AbstractEquals(out, left, right) != 0) return;
      r = JS_ToBoolean(out) == (kind == 12);
      break;
    case 14:
    case 15: r = JS_StrictEquals(left, right) == (kind == 14); break;
    default: FaultText(f, "DoSet :: Execution Error");
  }
  out.Free();
  PushBool(f, r);
}

}  // namespace vm
