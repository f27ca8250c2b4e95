// The binary form of values in byte buffers (saved games, buffer built-ins).
// Reading treats the buffer as outside input: every count is checked.
#include <cstdint>
#include <vector>

#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/ibuffer.h"
#include "runtime/value.h"

namespace {

// ---------------------------------------------------------------------------
// Writing

bool WriteValue(const RValue& value, IBuffer& buffer,
                std::vector<const RefDynamicArrayOfRValue*>& chain) {
  uint32_t kind = value.Kind();
  if (buffer.WriteTyped(BUFFER_S32, RValue_Real(static_cast<int32_t>(kind))) != 0) return false;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return buffer.WriteTyped(BUFFER_F64, RValue_Real(value.real)) == 0;
    case VALUE_STRING: {
      if (RValue_GetCString(value) != nullptr) {
        return buffer.WriteTyped(BUFFER_STRING, value) == 0;
      }
      RValue empty;
      RValue_MakeString(empty, "");
      return buffer.WriteTyped(BUFFER_STRING, empty) == 0;
    }
    case VALUE_ARRAY: {
      const RefDynamicArrayOfRValue* array = value.arr;
      // A null array is written as an empty one: a reader always expects a length.
      if (array == nullptr) return buffer.WriteTyped(BUFFER_S32, RValue_Real(0)) == 0;
      for (const RefDynamicArrayOfRValue* a : chain) {
        if (a == array) {
          Error_Runtime("unable to write value to buffer: array contains itself");
          return false;
        }
      }
      if (static_cast<int>(chain.size()) >= VALUE_BINARY_MAX_DEPTH) {
        Error_Runtime("unable to write value to buffer: arrays nested deeper than %d",
                      VALUE_BINARY_MAX_DEPTH);
        return false;
      }
      if (buffer.WriteTyped(BUFFER_S32, RValue_Real(array->length)) != 0) return false;
      chain.push_back(array);
      bool ok = true;
      for (int32_t i = 0; ok && i < array->length; ++i)
        ok = WriteValue(array->items[i], buffer, chain);
      chain.pop_back();
      return ok;
    }
    case VALUE_PTR:
      // Keeps the record's size; an address never leaves the process.
      return buffer.WriteTyped(BUFFER_U64, RValue_Int64(0)) == 0;
    case VALUE_INT32:
      return buffer.WriteTyped(BUFFER_S32, RValue_Real(value.v32)) == 0;
    case VALUE_INT64:
      return buffer.WriteTyped(BUFFER_U64, value) == 0;
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// Reading

bool IsKnownKind(uint32_t kind) {
  return kind <= VALUE_ITERATOR || kind == VALUE_UNSET;
}

// Bytes between the position and the end; a wrap buffer continues at its start.
int64_t RemainingBytes(const IBuffer& buffer) {
  if (buffer.kind == BUFFER_WRAP) return buffer.size;
  int64_t left = static_cast<int64_t>(buffer.size) - buffer.position;
  return left > 0 ? left : 0;
}

bool Truncated(int32_t kind) {
  Error_Runtime("unable to read value from buffer: data ends inside a value of kind %d", kind);
  return false;
}

// Reads one value into `out`, a fresh undefined value.
bool ReadValue(RValue& out, IBuffer& buffer, int depth) {
  RValue word;
  if (buffer.ReadTyped(BUFFER_S32, word) != 0) {
    Error_Runtime("unable to read value from buffer: no data for the value's kind");
    return false;
  }
  int32_t kindWord = RValue_ToInt32(word);
  uint32_t kind = static_cast<uint32_t>(kindWord) & KIND_MASK;
  if (!IsKnownKind(kind)) {
    Error_Runtime("unable to read value from buffer: unknown kind %d", kindWord);
    return false;
  }
  RValue item;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (buffer.ReadTyped(BUFFER_F64, item) != 0) return Truncated(kindWord);
      out.real = RValue_ToReal(item);
      out.kind = static_cast<uint32_t>(kindWord);
      return true;
    case VALUE_STRING:
      if (buffer.ReadTyped(BUFFER_STRING, item) != 0 || item.Kind() != VALUE_STRING) {
        return Truncated(kindWord);
      }
      out.kind = static_cast<uint32_t>(kindWord);
      out.str = item.str;  // takes over the new holder
      item.str = nullptr;
      item.kind = VALUE_UNDEFINED;
      return true;
    case VALUE_ARRAY: {
      if (depth >= VALUE_BINARY_MAX_DEPTH) {
        Error_Runtime("unable to read value from buffer: arrays nested deeper than %d",
                      VALUE_BINARY_MAX_DEPTH);
        return false;
      }
      if (buffer.ReadTyped(BUFFER_S32, item) != 0) return Truncated(kindWord);
      int32_t length = RValue_ToInt32(item);
      // Every element takes at least the 4 bytes of its kind.
      int64_t remaining = RemainingBytes(buffer);
      if (length < 0 || static_cast<int64_t>(length) * 4 > remaining) {
        Error_Runtime(
            "unable to read value from buffer: array length %d does not fit the %lld bytes left",
            length, static_cast<long long>(remaining));
        return false;
      }
      RefDynamicArrayOfRValue* array = Array_New(length);
      if (array == nullptr) return false;
      out.kind = static_cast<uint32_t>(kindWord);
      out.arr = array;
      for (int32_t i = 0; i < length; ++i) {
        if (!ReadValue(array->items[i], buffer, depth + 1)) return false;
      }
      return true;
    }
    case VALUE_PTR:
      // An address from outside is never taken: the record reads as undefined
      // (also inside an array, whose fresh elements hold the real 0).
      if (buffer.ReadTyped(BUFFER_U64, item) != 0) return Truncated(kindWord);
      out.v64 = 0;
      out.kind = VALUE_UNDEFINED;
      return true;
    case VALUE_INT32:
      if (buffer.ReadTyped(BUFFER_S32, item) != 0) return Truncated(kindWord);
      out.v32 = RValue_ToInt32(item);
      out.kind = static_cast<uint32_t>(kindWord);
      return true;
    case VALUE_INT64:
      if (buffer.ReadTyped(BUFFER_U64, item) != 0) return Truncated(kindWord);
      out.v64 = RValue_ToInt64(item);
      out.kind = static_cast<uint32_t>(kindWord);
      return true;
    default:  // kinds without a payload in the binary form
      out.kind = static_cast<uint32_t>(kindWord);
      return true;
  }
}

}  // namespace

bool RValue_WriteToBuffer(const RValue& value, IBuffer& buffer) {
  std::vector<const RefDynamicArrayOfRValue*> chain;
  return WriteValue(value, buffer, chain);
}

bool RValue_ReadFromBuffer(RValue& value, IBuffer& buffer) {
  // The flags word carries property attributes that belong to the slot; only
  // the owned-pointer bit goes with the old payload.
  uint32_t kept = value.flags & ~VALUE_FLAG_OWNED;
  value.FreePayload();
  value.v64 = 0;
  value.kind = VALUE_UNDEFINED;
  value.flags = kept;
  RValue read;
  if (!ReadValue(read, buffer, 0)) return false;
  value.v64 = read.v64;
  value.kind = read.kind;
  read.v64 = 0;  // the payload's references moved to `value`
  read.kind = VALUE_UNDEFINED;
  return true;
}
