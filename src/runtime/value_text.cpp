// The text form of values: RValue_ToString with its recursion guard, the
// growable text blocks (TextBlock, StringBuilder) and the text helpers.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/text.h"
#include "runtime/value.h"
#include "runtime/variable_slot.h"

namespace {

const char kRecursiveArray[] = "\"Warning: recursive array found\"";
const char kRecursiveStruct[] = "\"Warning: recursive struct found\"";

// Text-form state; main thread only.
ValueVisitState g_visit;  // counters shared with the JSON and ds walkers
ValueChain g_chain;       // arrays and objects being printed, outermost first

void ReportTooLarge(uint64_t bytes) {
  Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                static_cast<unsigned long long>(bytes));
}

// Makes room for n more bytes plus the terminator: twice the capacity, or
// what is needed plus one when that is larger. False when it cannot grow.
bool BlockReserve(TextBlock& block, size_t n) {
  uint64_t needed = static_cast<uint64_t>(block.length) + n + 1;
  if (block.text != nullptr && needed <= static_cast<uint64_t>(block.capacity)) return true;
  uint64_t grown = static_cast<uint64_t>(block.capacity) * 2;
  if (grown < needed + 1) grown = needed + 1;
  if (grown > static_cast<uint64_t>(INT32_MAX)) {
    if (needed > static_cast<uint64_t>(INT32_MAX)) {
      ReportTooLarge(needed);
      return false;
    }
    grown = INT32_MAX;
  }
  char* text = static_cast<char*>(
      block.text == nullptr ? MemoryManager_Alloc(grown, TAG_CODE_MAIN, __LINE__, true)
                            : MemoryManager_Realloc(block.text, grown, TAG_CODE_MAIN, __LINE__));
  if (text == nullptr) return false;
  if (block.text == nullptr) text[0] = '\0';
  block.text = text;
  block.capacity = static_cast<int32_t>(grown);
  return true;
}

void BlockAppend(TextBlock& block, const char* s, size_t n) {
  if (!BlockReserve(block, n)) return;
  memcpy(block.text + block.length, s, n);
  block.length += static_cast<int32_t>(n);
  block.text[block.length] = '\0';
}

void BlockAppend(TextBlock& block, const char* s) {
  BlockAppend(block, s, strlen(s));
}

// A TextBlock freed on scope exit, with its first allocation of `initial` bytes.
class ScopedBlock {
 public:
  explicit ScopedBlock(int32_t initial) {
    block.text = static_cast<char*>(MemoryManager_Alloc(initial, TAG_CODE_MAIN, __LINE__, true));
    if (block.text != nullptr) block.capacity = initial;
  }
  ~ScopedBlock() { TextBlock_Free(block); }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  const char* Text() const { return block.text != nullptr ? block.text : ""; }

  TextBlock block;
};

// The decimal digits of v, as printf's %d forms them, ending at the end of the buffer: whole
// numbers are the commonest texts made, and the formatter's parsing of its pattern cost more
// than the digits. Returns the first character.
char* FormatInteger(char (&text)[24], int64_t v) {
  char* p = text + sizeof text;
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) *--p = '-';
  return p;
}

void AppendInteger(TextBlock& block, int64_t v) {
  char text[24];
  const char* p = FormatInteger(text, v);
  BlockAppend(block, p, static_cast<size_t>(text + sizeof text - p));
}

void AppendReal(TextBlock& block, double d) {
  if (std::isnan(d)) {
    BlockAppend(block, "NaN");
    return;
  }
  int64_t whole = Real_TruncateToInt64(d);
  if (static_cast<double>(whole) == d) {
    AppendInteger(block, whole);
  } else {
    char text[512];
    snprintf(text, sizeof text, "%.2f", d);
    BlockAppend(block, text);
  }
}

void AppendArray(TextBlock& block, RefDynamicArrayOfRValue* array) {
  if (array == nullptr || g_chain.Contains(array) || !ValueVisit_EnterArray(array)) {
    BlockAppend(block, kRecursiveArray);
    return;
  }
  ValueChain::Scope scope(g_chain, array);
  BlockAppend(block, "[ ");
  // Length and items are read again for every element: a toString member
  // called on the way may have changed the array.
  for (int32_t i = 0; i < array->length; ++i) {
    if (i > 0) {
      BlockAppend(block, ",");
      ValueVisit_StepArray();
    }
    // Read as the slot reader reads an element: a property object's getter answers.
    RValue element;
    Property_Get(&element, &array->items[i], nullptr, i);
    RValue_ToString(block, element);
  }
  ValueVisit_StepArray();
  BlockAppend(block, " ]");
}

void AppendObject(TextBlock& block, KZObjectBase* object) {
  if (object == nullptr) {
    BlockAppend(block, "null");
    return;
  }
  if (g_chain.Contains(object) || !ValueVisit_EnterStruct(object)) {
    BlockAppend(block, kRecursiveStruct);
    return;
  }
  {
    ValueChain::Scope scope(g_chain, object);
    RValue result;
    if (object->CallToString(result)) {
      const char* text = RValue_GetCString(result);
      if (text != nullptr) BlockAppend(block, text);
    }
  }
  ValueVisit_StepStruct();
}

}  // namespace

// ---------------------------------------------------------------------------
// Recursion guard

ValueVisitState& ValueVisit_State() {
  return g_visit;
}

bool ValueVisit_EnterArrayMark(uint32_t& mark) {
  if (mark >= g_visit.arrayThreshold) return false;
  g_visit.arrayThreshold = ++g_visit.counter;
  mark = g_visit.counter;
  return true;
}

bool ValueVisit_EnterArray(RefDynamicArrayOfRValue* array) {
  return ValueVisit_EnterArrayMark(array->visitStamp);
}

void ValueVisit_StepArray() {
  g_visit.arrayThreshold = ++g_visit.counter;
}

bool ValueVisit_EnterStructMark(uint32_t& mark) {
  if (mark >= g_visit.structThreshold) return false;
  g_visit.structThreshold = ++g_visit.counter;
  mark = g_visit.counter;
  return true;
}

bool ValueVisit_EnterStruct(KZObjectBase* object) {
  return ValueVisit_EnterStructMark(object->printStamp);
}

void ValueVisit_StepStruct() {
  g_visit.structThreshold = ++g_visit.counter;
}

// ---------------------------------------------------------------------------
// Text form

const char* RValue_WholeNumberText(const RValue& value, char (&buffer)[24], size_t* length) {
  int64_t whole;
  switch (value.Kind()) {
    case VALUE_REAL:
      // AppendReal's test: NaN truncates to a whole that does not compare equal.
      whole = Real_TruncateToInt64(value.real);
      if (static_cast<double>(whole) != value.real) return nullptr;
      break;
    case VALUE_INT32:
      whole = value.v32;
      break;
    case VALUE_INT64:
      whole = value.v64;
      break;
    default:
      return nullptr;
  }
  const char* p = FormatInteger(buffer, whole);
  *length = static_cast<size_t>(buffer + sizeof buffer - p);
  return p;
}

void RValue_ToString(TextBlock& block, const RValue& value) {
  switch (value.Kind()) {
    case VALUE_REAL:
      AppendReal(block, value.real);
      break;
    case VALUE_STRING: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) break;
      if (g_chain.Depth() > 0) {
        BlockAppend(block, "\"");
        BlockAppend(block, text);
        BlockAppend(block, "\"");
      } else {
        BlockAppend(block, text);
      }
      break;
    }
    case VALUE_ARRAY:
      AppendArray(block, value.arr);
      break;
    case VALUE_PTR: {
      // The pointer-width hexadecimal form, the same on every C library.
      char text[256];
      snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(value.ptr));
      BlockAppend(block, text);
      break;
    }
    case VALUE_UNDEFINED:
      BlockAppend(block, "undefined");
      break;
    case VALUE_OBJECT:
      AppendObject(block, value.obj);
      break;
    case VALUE_INT32:
      AppendInteger(block, value.v32);
      break;
    case VALUE_INT64:
      AppendInteger(block, value.v64);
      break;
    case VALUE_BOOL:
      BlockAppend(block, value.real == 0.0 ? "0" : "1");
      break;
    case VALUE_UNSET:
      Error_Runtime("STRING argument is unset");
      break;
    default:  // vectors, accessors, null, iterators print nothing
      break;
  }
}

void TextBlock_Free(TextBlock& block) {
  MemoryManager_Free(block.text);
  block.text = nullptr;
  block.length = 0;
  block.capacity = 0;
}

// ---------------------------------------------------------------------------
// StringBuilder

StringBuilder::~StringBuilder() {
  MemoryManager_Free(text);
  text = nullptr;
  capacity = 0;
  length = 0;
}

void StringBuilder::Reserve(int32_t n) {
  if (n < 0) return;
  int64_t cap = capacity;
  int64_t len = length;
  if (text != nullptr && cap - len - 1 >= n) return;
  int64_t grown = cap == 0 ? n + n / 2 : cap + cap / 2;
  if (grown - len - 1 < n) grown = (len + n) + (len + n) / 2;
  if (grown < len + n + 1) grown = len + n + 1;
  if (grown > INT32_MAX) {
    if (len + n + 1 > INT32_MAX) {
      ReportTooLarge(static_cast<uint64_t>(len + n + 1));
      return;
    }
    grown = INT32_MAX;
  }
  char* block = static_cast<char*>(
      text == nullptr ? MemoryManager_Alloc(grown, TAG_CODE_MAIN, __LINE__, true)
                      : MemoryManager_Realloc(text, grown, TAG_CODE_MAIN, __LINE__));
  if (block == nullptr) return;
  text = block;
  capacity = static_cast<int32_t>(grown);
}

void StringBuilder::Append(const char* s) {
  if (s == nullptr) return;
  size_t n = strlen(s);
  if (n + 1 > static_cast<size_t>(INT32_MAX)) {
    ReportTooLarge(static_cast<uint64_t>(n) + 1);
    return;
  }
  Reserve(static_cast<int32_t>(n + 1));
  if (text == nullptr || static_cast<int64_t>(capacity) - length < static_cast<int64_t>(n) + 1) {
    return;  // the block could not grow (errors suppressed)
  }
  memcpy(text + length, s, n + 1);
  length += static_cast<int32_t>(n);
}

void StringBuilder::AppendValue(const RValue& value) {
  if (value.Kind() == VALUE_UNDEFINED) {
    Error_Runtime("unable to add undefined to a string");
    return;
  }
  ScopedBlock temp(256);
  RValue_ToString(temp.block, value);
  Append(temp.Text());
}

// ---------------------------------------------------------------------------
// Scratch area of Arg_GetString

namespace {

// Texts handed out stay valid until the next reset, so a full block is kept
// aside rather than moved by a reallocation.
struct Scratch {
  char* block = nullptr;       // current block
  size_t capacity = 0;         // bytes in the current block
  size_t used = 0;             // bytes handed out from the current block
  std::vector<char*> retired;  // full blocks whose texts may still be in use
};
Scratch g_scratch;  // main thread only

const char* ScratchCopy(const char* text) {
  size_t n = strlen(text) + 1;
  if (g_scratch.block == nullptr || g_scratch.capacity - g_scratch.used < n) {
    uint64_t grown = static_cast<uint64_t>(g_scratch.capacity) * 3 / 2;
    uint64_t wanted = static_cast<uint64_t>(n) * 3 / 2 + 1;
    if (grown < wanted) grown = wanted;
    char* block = static_cast<char*>(MemoryManager_Alloc(grown, TAG_CODE_MAIN, __LINE__, false));
    if (block == nullptr) return "";
    if (g_scratch.block != nullptr) {
      if (g_scratch.used > 0) {
        g_scratch.retired.push_back(g_scratch.block);
      } else {
        MemoryManager_Free(g_scratch.block);
      }
    }
    g_scratch.block = block;
    g_scratch.capacity = grown;
    g_scratch.used = 0;
  }
  char* out = g_scratch.block + g_scratch.used;
  memcpy(out, text, n);
  g_scratch.used += n;
  return out;
}

}  // namespace

const char* Value_ScratchText(const RValue& value) {
  ScopedBlock temp(16);
  RValue_ToString(temp.block, value);
  return ScratchCopy(temp.Text());
}

void Text_ScratchReset() {
  for (char* block : g_scratch.retired)
    MemoryManager_Free(block);
  g_scratch.retired.clear();
  g_scratch.used = 0;
}

void Value_Shutdown() {
  Text_ScratchReset();
  MemoryManager_Free(g_scratch.block);
  g_scratch = Scratch();
  g_visit = ValueVisitState();
  g_chain.Reset();
}

// ---------------------------------------------------------------------------
// Text helpers

char* Text_Duplicate(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager_Alloc(n, "string copy", __LINE__, false));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

char* Text_Concat(const char* a, const char* b) {
  if (a == nullptr) return Text_Duplicate(b);
  if (b == nullptr) return Text_Duplicate(a);
  size_t na = strlen(a);
  size_t nb = strlen(b);
  char* out = static_cast<char*>(MemoryManager_Alloc(na + nb + 1, TAG_CODE_MAIN, __LINE__, false));
  if (out == nullptr) return nullptr;
  memcpy(out, a, na);
  memcpy(out + na, b, nb + 1);
  return out;
}

int Text_Format(char* buffer, size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

int Text_FormatN(char* buffer, size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return -1;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    buffer[0] = '\0';
    return -1;
  }
  return n;
}

char* Text_IntToString(int32_t value, char* buffer, int radix) {
  buffer[0] = '\0';
  if (radix < 2 || radix > 36) return buffer;
  bool negative = radix == 10 && value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[33];
  int count = 0;
  do {
    uint32_t d = magnitude % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (count > 0)
    *out++ = digits[--count];
  *out = '\0';
  return buffer;
}

size_t Text_BoundedLength(const char* text, size_t maximum) {
  return strnlen(text, maximum);
}

const char* String_Empty() {
  return "";
}

void* MemAlloc_CodeMain(uint64_t size) {
  return MemoryManager_Alloc(size, TAG_CODE_MAIN, __LINE__, true);
}

void* MemRealloc_CodeMain(void* p, uint64_t size) {
  return MemoryManager_Realloc(p, size, TAG_CODE_MAIN, __LINE__);
}

void MemFree(void* p) {
  MemoryManager_Free(p);
}

void MemFree_ArrayItems(void* items) {
  MemoryManager_Free(items);
}
