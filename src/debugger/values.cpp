// Typed fields, strings, values, object handles and the variable lists of the debugger's
// reply packets.
#include <algorithm>
#include <cstring>

#include "core/hashmap.h"
#include "debugger/debug_values.h"
#include "link_internal.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

namespace {

// Room for n more bytes at the position of a grow buffer, grown by doubling (one byte at a time
// would copy the whole reply per field); false when it cannot be had.
bool Room(IBuffer* buffer, int64_t n) {
  const int64_t end = int64_t{buffer->position} + n;
  if (end <= buffer->size) return true;
  if (end > BUFFER_MAX_SIZE) return false;
  int64_t grown = buffer->size > 0 ? buffer->size : 64;
  while (grown < end) grown *= 2;
  buffer->Resize(static_cast<int32_t>(std::min<int64_t>(grown, BUFFER_MAX_SIZE)));
  return end <= buffer->size;
}

// Little-endian fields are their bytes on this platform.
template <typename T>
void PutField(IBuffer* buffer, T value) {
  Debug_PutBytes(buffer, &value, sizeof value);
}

// A list whose length is known only at its end: a u32 0 now, the count written over it later.
class PatchedCount {
 public:
  explicit PatchedCount(IBuffer* buffer) : buffer_(buffer), at_(buffer->position) {
    Debug_PutU32(buffer, 0);
  }
  void Add() { ++count_; }
  ~PatchedCount() {
    const int32_t end = buffer_->position;
    buffer_->Seek(BUFFER_SEEK_START, at_);
    Debug_PutU32(buffer_, static_cast<uint32_t>(count_));
    buffer_->Seek(BUFFER_SEEK_START, end);
  }
  PatchedCount(const PatchedCount&) = delete;
  PatchedCount& operator=(const PatchedCount&) = delete;

 private:
  IBuffer* buffer_;
  int32_t at_;
  int32_t count_ = 0;
};

uint64_t Handle(const void* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

void Debug_PutBytes(IBuffer* buffer, const void* bytes, size_t length) {
  if (length == 0) return;
  // Reply buffers (grow, byte-aligned) take the bytes directly; any other goes the general way.
  if (buffer->kind != BUFFER_GROW || buffer->alignment != 1 || buffer->position < 0 ||
      length > static_cast<size_t>(BUFFER_MAX_SIZE) || !Room(buffer, static_cast<int64_t>(length))) {
    buffer->Write(bytes, 1, static_cast<int32_t>(std::min<size_t>(length, BUFFER_MAX_SIZE)));
    return;
  }
  std::memcpy(buffer->data + buffer->position, bytes, length);
  buffer->position += static_cast<int32_t>(length);
  buffer->RaiseUsed(buffer->position);
}
void Debug_PutU16(IBuffer* buffer, uint16_t value) { PutField(buffer, value); }
void Debug_PutU32(IBuffer* buffer, uint32_t value) { PutField(buffer, value); }
void Debug_PutS32(IBuffer* buffer, int32_t value) { PutField(buffer, value); }
void Debug_PutF32(IBuffer* buffer, float value) { PutField(buffer, value); }
void Debug_PutF64(IBuffer* buffer, double value) { PutField(buffer, value); }
void Debug_PutU64(IBuffer* buffer, uint64_t value) { PutField(buffer, value); }
void Debug_WriteU64(IBuffer* buffer, uint32_t low, uint32_t high) {
  Debug_PutU64(buffer, uint64_t{high} << 32 | low);
}

void Debug_WriteString(IBuffer* buffer, const char* text) {
  if (text == nullptr) text = "<null>";
  const size_t length = std::strlen(text);
  Debug_PutU32(buffer, static_cast<uint32_t>(length + 1));
  Debug_PutBytes(buffer, text, length + 1);
}

void Debug_WriteValue(const RValue& value, IBuffer* buffer) {
  Debug_PutU32(buffer, value.kind);
  switch (value.kind & 0x0FFFFFFF) {
    case VALUE_REAL:
    case VALUE_BOOL: Debug_PutF64(buffer, value.real); break;
    case VALUE_STRING:
      Debug_WriteString(buffer, value.str != nullptr ? value.str->text : nullptr);
      break;
    case VALUE_ARRAY:
    case VALUE_PTR: Debug_PutU64(buffer, Handle(value.ptr)); break;
    case VALUE_OBJECT:
      Debug_PutU64(buffer, Handle(value.obj));
      Debug_PutS32(buffer, value.obj != nullptr ? value.obj->type : 0);
      break;
    case VALUE_INT32: Debug_PutS32(buffer, value.v32); break;
    case VALUE_INT64: Debug_PutU64(buffer, static_cast<uint64_t>(value.v64)); break;
    default: break;
  }
}

KZObjectBase* Debug_ResolveObjectHandle(uint64_t handle) {
  debugger::HandleIndex index;
  return index.Find(handle);
}

namespace {

// The i-th live entries of an object's variable map in table order: s32 key + idBase, then the
// value; unset values are left out when asked.
void WriteMapEntries(IBuffer* buffer, KZObjectBase* object, bool on, int32_t idBase, bool skipUnset) {
  PatchedCount count(buffer);
  if (!on || object == nullptr || object->variables == nullptr) return;
  const VariableMap* map = object->variables;
  for (int32_t i = 0; i < map->count; ++i) {
    int32_t key = 0;
    auto* e = CHashMap_EntryAt(map, i, &key);
    if (e == nullptr || e->value == nullptr) break;
    if (skipUnset && e->value->Kind() == VALUE_UNSET) continue;
    Debug_PutS32(buffer, key + idBase);
    Debug_WriteValue(*e->value, buffer);
    count.Add();
  }
}

}  // namespace

void Debug_WriteStructVariables(IBuffer* buffer, KZObjectBase* object, bool on, int32_t) {
  WriteMapEntries(buffer, object, on, 0, false);
}

void Debug_WriteInstanceVariables(IBuffer* buffer, KZObjectBase* object, bool on, int32_t idBase) {
  WriteMapEntries(buffer, object, on, idBase, true);
}

void Debug_WriteVariablesByName(IBuffer* buffer, KZObjectBase* object, bool on) {
  PatchedCount count(buffer);
  if (!on || object == nullptr || object->variables == nullptr) return;
  int32_t position = 0;
  int32_t key = 0;
  while (auto* e = CHashMap_NextEntry(object->variables, &position, &key)) {
    RValue* cell = e->value;
    if (cell == nullptr || cell->kind == VALUE_UNSET) continue;
    Debug_WriteString(buffer, Variable_GetName(nullptr, -1, key));
    if (cell->Kind() == VALUE_UNDEFINED) {
      Debug_WriteValue(*cell, buffer);
    } else {
      // An accessor member shows its getter's value.
      RValue read;
      RValue_SetUnset(read);
      Variable_ReadSlot(&read, cell, object, static_cast<int32_t>(0x80000000u), false, false);
      Debug_WriteValue(read, buffer);
      read.Free();
    }
    count.Add();
  }
}

void Debug_WriteGlobals(IBuffer* buffer, bool on) {
  PatchedCount count(buffer);
  KZObjectBase* global = Variable_GetGlobalObject();
  if (!on || global == nullptr || global->variables == nullptr) return;
  int32_t position = 0;
  int32_t key = 0;
  while (auto* e = CHashMap_NextEntry(global->variables, &position, &key)) {
    const RValue* v = e->value;
    if (v == nullptr || v->Kind() == VALUE_UNSET || key < 100000) continue;
    if (v->Kind() == VALUE_OBJECT &&
        (v->obj == nullptr || v->obj->type == OBJECT_METHOD || v->obj->type == 7))
      continue;
    Debug_PutS32(buffer, key - 100000);
    Debug_WriteValue(*v, buffer);
    count.Add();
  }
}
