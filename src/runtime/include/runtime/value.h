// RValue: the 16-byte tagged script value, its string holder, the copy, assign
// and free rules that compiled code and the runtime share, the conversions,
// the text form, the argument getters and the binary form of a value.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "runtime/gc.h"

struct RefDynamicArrayOfRValue;  // collectable array (array.h)
struct KZObjectBase;             // collectable object (object.h)
class IBuffer;                   // byte buffer (ibuffer.h)

// Kind codes live in the low 24 bits of RValue::kind; every test masks them.
enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0xFFFFFF,
};
constexpr uint32_t KIND_MASK = 0xFFFFFF;
// Flags bit: a kind-3 value owns its pointer and deletes it when freed.
constexpr uint32_t VALUE_FLAG_OWNED = 0x8;

// One holder per distinct string payload; several values share it.
// Invariant: text is immutable after creation; the holder dies when refcount
// reaches 0. The count is a plain integer, changed by one thread at a time: the
// main thread, which runs scripts. The collector's freeing thread hands the
// strings of the objects it frees back to the main thread (its deferral record)
// instead of releasing them, and any other thread may make, copy and release
// only holders that the main thread does not use meanwhile (an async event's map
// filled under the ds lock and then handed over). A lock-prefixed count would
// cost every copy of a string a full memory barrier.
struct RefCountedString {
  char* text;                     // NUL-terminated UTF-8 (null for a null text)
  int32_t refcount;               // values referring to this holder
  int32_t length;                 // byte length at creation (0 for null text)
  // What lookups worked out from the text once, kept because the text never changes: bits
  // 0-31 the ds_map key hash and bit 32 set once it is kept (STRING_KEY_HASH_KEPT); bits 33-63
  // the variable id the variable built-ins found for the text as a name (STRING_NAME_*). Every
  // thread that works a part out stores the same value; each part is added without undoing the
  // other (OR, compare-and-swap). 0 until then.
  mutable std::atomic<uint64_t> keyHash{0};
  // Texts of up to 7 bytes live here, in the holder's own block (text points at it), so a
  // short text costs no second allocation and reading it touches no second cache line. The
  // bytes after such a text (and all eight of a null text) are zero: two texts of one length
  // under 8 are equal exactly when these words are.
  char shortText[8] = {};

  bool TextIsInside() const { return text == shortText; }
};
static_assert(sizeof(RefCountedString) == 32, "a string holder is one 32-byte pool block");
// The parts of RefCountedString::keyHash: the kept flag of the ds_map hash; the variable
// names' epoch tag (the low bits of g_VariableNamesEpoch when the id was found: any other tag
// means the names may have changed since) and the id + 1 (0: none kept).
constexpr uint64_t STRING_KEY_HASH_KEPT = uint64_t{1} << 32;
constexpr int32_t STRING_NAME_TAG_SHIFT = 33;
constexpr uint64_t STRING_NAME_TAG_MASK = 0x3FF;
constexpr int32_t STRING_NAME_ID_SHIFT = 43;
constexpr int64_t STRING_NAME_ID_LIMIT = (int64_t{1} << 21) - 1;  // ids below it can be kept

// A deleting-destructor interface for kind-3 values that own their pointer.
struct OwnedPointer {
  virtual ~OwnedPointer() = default;
};

// Frees a holder whose last reference the caller has just dropped.
void RefCountedString_FreeLast(RefCountedString* holder);

// Moves a value's 16 bytes as its payload word and its two 4-byte fields (flags, kind), through
// general registers. Values are written a field at a time (payload, flags, kind), and a load
// wider than the store that wrote its bytes cannot take them from that store: it waits until
// the store reaches the cache. Loads no wider than the fields' own stores never wait so.
[[gnu::always_inline]] inline void RValue_MoveWords(void* to, const void* from) {
  uint64_t payload;
  uint32_t flags, kind;
  const char* in = static_cast<const char*>(from);
  char* out = static_cast<char*>(to);
  __builtin_memcpy(&payload, in, 8);
  __builtin_memcpy(&flags, in + 8, 4);
  __builtin_memcpy(&kind, in + 12, 4);
  asm("" : "+r"(payload), "+r"(flags), "+r"(kind));  // keeps the moves from being merged
  __builtin_memcpy(out, &payload, 8);
  __builtin_memcpy(out + 8, &flags, 4);
  __builtin_memcpy(out + 12, &kind, 4);
}

struct RValue {
  union {
    double real;                   // kinds 0 and 13
    int64_t v64;                   // kind 10
    int32_t v32;                   // kinds 7, 14
    void* ptr;                     // kind 3 (whole 64-bit pointer)
    RefCountedString* str;         // kind 1 (may be null)
    RefDynamicArrayOfRValue* arr;  // kind 2 (may be null)
    KZObjectBase* obj;             // kind 6
  };
  uint32_t flags;  // 0x8 owned pointer; other bits are property attributes
  uint32_t kind;   // RValueKind in the low 24 bits

  RValue() : v64(0), flags(0), kind(VALUE_UNDEFINED) {}
  // A plain kind copies as its 16 bytes, which is what CopyFrom's rule gives it.
  RValue(const RValue& other) {
    const uint32_t from = other.kind & KIND_MASK;
    if (from < 16 && ((kPlainKinds >> from) & 1u) != 0) {
      RValue_MoveWords(this, &other);
      return;
    }
    v64 = 0;
    flags = 0;
    kind = VALUE_UNDEFINED;
    CopyFrom(other);
  }
  // Frees the old payload, then copies by the per-kind rule. Over a value that releases nothing
  // (a plain kind or an object: objects are not counted), a plain payload is a copy of the 16
  // bytes, done inline; so is an object while no holder is on the root stack, since the
  // barrier then has nothing to record.
  [[gnu::always_inline]] RValue& operator=(const RValue& other) {
    const uint32_t to = kind & KIND_MASK;
    const uint32_t from = other.kind & KIND_MASK;
    if ((to | from) < 16 && ((kReleasesNothing >> to) & 1u) != 0 &&
        (((kPlainKinds >> from) & 1u) != 0 || (from == VALUE_OBJECT && GCRoots_Empty()))) {
      RValue_MoveWords(this, &other);
      return *this;
    }
    if ((to ^ VALUE_STRING) == 0 && (from ^ VALUE_STRING) == 0) {
      // A string over a string (`w = words[i]`): the new holder gains its reference before the
      // old one loses its, so one holder shared by both (or a self-assignment) never dips to 0.
      RefCountedString* holder = other.str;
      if (holder != nullptr) ++holder->refcount;
      RefCountedString* old = str;
      if (old != nullptr && --old->refcount == 0)
        RefCountedString_FreeLast(old);
      str = holder;
      flags = other.flags;
      kind = other.kind;
      return *this;
    }
    return AssignFull(other);
  }
  // The full assignment every pairing of kinds goes through.
  RValue& AssignFull(const RValue& other);
  ~RValue() { Free(); }

  uint32_t Kind() const { return kind & KIND_MASK; }
  // Copies kind, flags and payload by the per-kind rule (adds references).
  // The destination's old payload is not released: use it on fresh values.
  void CopyFrom(const RValue& source) {
    kind = source.kind;
    flags = source.flags;
    switch (source.kind & KIND_MASK) {
      case VALUE_PTR:
        // Only the original owns its pointer: a copy that owned it too would delete it twice.
        flags &= ~VALUE_FLAG_OWNED;
        v64 = source.v64;
        break;
      case VALUE_REAL:
      case VALUE_UNDEFINED:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
      case VALUE_ITERATOR:
        // Kinds 7 and 14 use 4 bytes; moving all 8 keeps no stale upper half.
        v64 = source.v64;
        break;
      case VALUE_STRING:
        str = source.str;
        if (str != nullptr) ++str->refcount;
        break;
      case VALUE_OBJECT:
        // The barrier only acts for a holder on the root stack.
        if (GCRoots_Empty()) {
          obj = source.obj;
          break;
        }
        CopyCollectable(source);
        break;
      case VALUE_ARRAY:
        CopyCollectable(source);
        break;
      default:  // 4, 8, 9, 11, 12 and unset carry no payload
        break;
    }
  }
  // Releases the payload by the per-kind rule; the value keeps its kind bits.
  void FreePayload();
  // Releases the payload and leaves the value undefined.
  void Free() {
    if (((kind & KIND_MASK) - 1) & 0xFFFFFC) {
      v64 = 0;
      flags = 0;
      kind = VALUE_UNDEFINED;
      return;
    }
    FreePayload();
    v64 = 0;
    flags = 0;
    kind = VALUE_UNDEFINED;
  }
  // Compiled code's form of RValue_SetString.
  void AssignString(const char* text);

 private:
  // Kinds whose payload is the 8 bytes themselves: nothing to release, nothing to count, and a
  // copy keeps the whole payload (real, undefined, int32, int64, bool, iterator).
  static constexpr uint32_t kPlainKinds = (1u << VALUE_REAL) | (1u << VALUE_UNDEFINED) |
                                          (1u << VALUE_INT32) | (1u << VALUE_INT64) |
                                          (1u << VALUE_BOOL) | (1u << VALUE_ITERATOR);
  // Kinds whose old payload an assignment need not release.
  static constexpr uint32_t kReleasesNothing = kPlainKinds | (1u << VALUE_OBJECT);
  // Kinds 2 and 6: reference, owner stamp and write barrier (value.cpp).
  void CopyCollectable(const RValue& source);
};
static_assert(sizeof(RValue) == 16, "RValue is a 16-byte value");

// ---------------------------------------------------------------------------
// Strings and makers

// Drops one reference; frees text and holder at the last one. Null is ignored. Returns null for
// the caller to store back into its payload. The holder's thread rule applies (see above).
RefCountedString* RefCountedString_Release(RefCountedString* holder);
// Frees the old payload, then makes a new string holder (count 1) from a copy
// of text (a null text gives a holder with a null text). Flags become 0.
void RValue_SetString(RValue& value, const char* text);
// As RValue_SetString on a fresh value: the old payload and flags are untouched.
void RValue_MakeString(RValue& value, const char* text);
// As RValue_MakeString with the first `length` bytes of text (which need no terminator and
// hold no NUL byte).
void RValue_MakeStringN(RValue& value, const char* text, size_t length);
// Payload 0, flags 0, kind unset (no release: use on fresh values).
void RValue_SetUnset(RValue& value);
// Each frees the old payload (flags become 0), then holds the number given;
// a bool is stored as the real 1 or 0.
inline void RValue_SetReal(RValue& value, double d) {
  value.Free();
  value.kind = VALUE_REAL;
  value.real = d;
}
inline void RValue_SetBool(RValue& value, bool b) {
  value.Free();
  value.kind = VALUE_BOOL;
  value.real = b ? 1.0 : 0.0;
}
inline void RValue_SetInt32(RValue& value, int32_t v) {
  value.Free();
  value.kind = VALUE_INT32;
  value.v32 = v;
}
inline void RValue_SetInt64(RValue& value, int64_t v) {
  value.Free();
  value.kind = VALUE_INT64;
  value.v64 = v;
}
// Fresh values of one kind, for temporaries and arguments.
inline RValue RValue_Real(double d) {
  RValue v;
  RValue_SetReal(v, d);
  return v;
}
inline RValue RValue_Bool(bool b) {
  RValue v;
  RValue_SetBool(v, b);
  return v;
}
inline RValue RValue_Int32(int32_t i) {
  RValue v;
  RValue_SetInt32(v, i);
  return v;
}
inline RValue RValue_Int64(int64_t i) {
  RValue v;
  RValue_SetInt64(v, i);
  return v;
}
inline RValue RValue_String(const char* text) {
  RValue v;
  RValue_MakeString(v, text);
  return v;
}
// The text of a string value with a holder, else null.
const char* RValue_GetCString(const RValue& value);
// The text of a string value, "" for anything else (never null).
const char* RValue_StringOrEmpty(const RValue& value);
// The typeof text of a value's kind ("number", "string", ... "unknown").
const char* RValue_KindName(const RValue& value);

// ---------------------------------------------------------------------------
// Conversions: none changes the value. Failures go through Error_Runtime and,
// when errors are suppressed, return the neutral result (0, false, null).

double RValue_ToReal(const RValue& value);
// The full conversion to a 32-bit integer, for every kind.
int32_t RValue_ToInt32Full(const RValue& value);
int64_t RValue_ToInt64(const RValue& value);
// The full conversion to a bool, for every kind.
bool RValue_ToBoolFull(const RValue& value);
void* RValue_ToPtr(const RValue& value);

// Parses a boolean text: a number (true when above 0.5), else "true"/"false"
// in any letter case (ASCII only, independent of the process locale).
// Returns false when the text is neither; *result is then false.
bool String_ParseBool(const char* text, bool* result);
// Truncation toward zero to 64 bits; NaN and values outside the 64-bit range
// give 0x8000000000000000.
inline int64_t Real_TruncateToInt64(double value) {
#if defined(__x86_64__)
  // The processor's truncation is exactly this, its "integer indefinite" included.
  return _mm_cvttsd_si64(_mm_set_sd(value));
#else
  // The representable range is [-2^63, 2^63); NaN compares false everywhere.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(value);
#endif
}
// A value as a 32-bit integer (an index, a count): reals truncate toward zero to 64 bits and
// keep the low word; int32 as it is; every other kind through the full conversion.
inline int32_t RValue_ToInt32(const RValue& value) {
  const uint32_t k = value.Kind();
  if (k == VALUE_REAL) {
    return static_cast<int32_t>(static_cast<uint32_t>(Real_TruncateToInt64(value.real)));
  }
  if (k == VALUE_INT32) return value.v32;
  return RValue_ToInt32Full(value);
}
// A value as a condition: a real or bool is true above 0.5; every other kind through the full
// conversion.
inline bool RValue_ToBool(const RValue& value) {
  const uint32_t k = value.Kind();
  if (k == VALUE_REAL || k == VALUE_BOOL) return value.real > 0.5;
  return RValue_ToBoolFull(value);
}
// A double narrowed to binary32 with IEEE round-to-nearest, written out so that
// values beyond the float range are defined: they give infinity of their sign
// (or the largest float when round-to-nearest keeps them there).
float Real_NarrowToFloat(double value);

// ---------------------------------------------------------------------------
// Argument getters for built-ins: argument `index` (0-based) of `args`. Type
// errors name the running built-in and the 1-based position.

bool Arg_GetBool(const RValue* args, int index);
float Arg_GetFloat(const RValue* args, int index);
int32_t Arg_GetInt32(const RValue* args, int index);
int64_t Arg_GetInt64(const RValue* args, int index);
uint32_t Arg_GetUInt32(const RValue* args, int index);
double Arg_GetReal(const RValue* args, int index);
void* Arg_GetPtr(const RValue* args, int index);
// A string's own text, or the text form of a number, bool or object copied
// into the shared scratch area (valid until Text_ScratchReset).
const char* Arg_GetString(const RValue* args, int index);
// Empties the scratch area of Arg_GetString (its largest block stays).
void Text_ScratchReset();

// ---------------------------------------------------------------------------
// Text form

// A growable text block: text[0..length) is the text so far, always
// NUL-terminated once allocated; capacity counts allocated bytes.
struct TextBlock {
  char* text = nullptr;  // memory-manager block, or null before the first append
  int32_t length = 0;    // bytes of text before the terminator
  int32_t capacity = 0;  // bytes allocated
};
// Appends the text form of a value to a block (which grows to twice its
// capacity or to what is needed). Strings nested in arrays are quoted;
// self-containing arrays and structs print a warning in place of recursing.
void RValue_ToString(TextBlock& block, const RValue& value);
// The text RValue_ToString gives a whole number (a real with no fraction, an int32, an int64),
// written to the end of `buffer`: its first character, with *length set. Null (buffer unused)
// for every other value, whose text needs the full conversion.
const char* RValue_WholeNumberText(const RValue& value, char (&buffer)[24], size_t* length);
// Frees a block's memory and resets it.
void TextBlock_Free(TextBlock& block);

// The recursion guard shared by every walker of nested values (text form,
// JSON builder, ds_map clearing). Marks and thresholds compare unsigned.
struct ValueVisitState {
  uint32_t counter = 0;          // N: running visit counter
  uint32_t arrayThreshold = 1;   // TA: an array marked at or above it was seen
  uint32_t structThreshold = 1;  // TS: a struct marked at or above it was seen
};
ValueVisitState& ValueVisit_State();
// Enters an array: false when its mark shows it is being walked; else counts,
// marks it and returns true.
bool ValueVisit_EnterArray(RefDynamicArrayOfRValue* array);
// Counts one step (between elements, after the last one): N + 1, TA = N.
void ValueVisit_StepArray();
// Same for a struct: false when already marked at or above TS.
bool ValueVisit_EnterStruct(KZObjectBase* object);
// After a struct's conversion: N + 1, TS = N.
void ValueVisit_StepStruct();
// Enter forms over a mark kept elsewhere: ds lists walk under the array
// threshold, ds maps under the struct one.
bool ValueVisit_EnterArrayMark(uint32_t& mark);
bool ValueVisit_EnterStructMark(uint32_t& mark);

// The containers a walk of nested values is inside, outermost first. The
// visit marks alone miss a cycle that closes after a nested container of the
// same kind has finished (that kind's threshold has moved on), so walkers
// also look here before entering a container.
class ValueChain {
 public:
  // True when container is being walked further up.
  bool Contains(const void* container) const {
    for (const void* entry : entries_) {
      if (entry == container) return true;
    }
    return false;
  }
  // The number of containers entered.
  size_t Depth() const { return entries_.size(); }
  // Empties the chain and frees its storage (shutdown).
  void Reset() { std::vector<const void*>().swap(entries_); }

  // Holds one container on the chain for a scope and takes it off on every
  // exit path (a toString call or a runtime error may unwind through a walk).
  class Scope {
   public:
    Scope(ValueChain& chain, const void* container) : chain_(chain) {
      chain_.entries_.push_back(container);
    }
    ~Scope() { chain_.entries_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ValueChain& chain_;
  };

 private:
  std::vector<const void*> entries_;
};

// Growable text buffer. Invariant: when text is not null it holds a
// NUL-terminated text of `length` bytes within `capacity`.
struct StringBuilder {
  char* text = nullptr;  // memory-manager block (null while empty)
  int32_t capacity = 0;  // bytes allocated
  int32_t length = 0;    // bytes of text before the terminator

  StringBuilder() = default;
  StringBuilder(const StringBuilder&) = delete;
  StringBuilder& operator=(const StringBuilder&) = delete;
  ~StringBuilder();

  // Makes room for n more bytes (growth by 1.5).
  void Reserve(int32_t n);
  // Appends a text; null appends nothing.
  void Append(const char* s);
  // Appends the text form of a value; undefined is an error.
  void AppendValue(const RValue& value);
};

// ---------------------------------------------------------------------------
// Binary form (saved games, buffer built-ins)

// Writes kind (s32) and payload. Pointers are written as 0 (never an address).
// Returns false when the buffer refused a write (the rest is not written) or
// the value cannot be written (an array that contains itself).
bool RValue_WriteToBuffer(const RValue& value, IBuffer& buffer);
// Reads one value written by RValue_WriteToBuffer into `value`, replacing its
// payload; only the owned-pointer flag bit is cleared. Buffer contents are
// outside input: every count is checked and any failure raises a runtime
// error and leaves the value undefined. Returns true on success.
bool RValue_ReadFromBuffer(RValue& value, IBuffer& buffer);
// The deepest array nesting the binary form writes or reads.
constexpr int VALUE_BINARY_MAX_DEPTH = 1024;

// Frees the scratch area and resets the visit state (tests and shut-down).
void Value_Shutdown();
