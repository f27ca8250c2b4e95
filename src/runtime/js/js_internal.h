// Helpers shared by the object runtime's files.
#pragma once

#include <cstdint>

#include "runtime/js_runtime.h"

namespace js {

constexpr uint32_t kAttributeMask = PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

// Variable ids below this are internal slots (0 and 1), never named members.
inline bool IsNamedId(int32_t id) { return id >= 100000; }

// The object value of an object (kind 6, no attributes); the caller owns it.
inline void SetObject(RValue& value, KZObjectBase* object) {
  value.Free();
  value.kind = VALUE_OBJECT;
  value.obj = object;
}
inline bool IsObjectValue(const RValue& value) { return value.Kind() == VALUE_OBJECT; }
inline bool IsAccessorObject(const RValue& value) {
  return value.Kind() == VALUE_OBJECT && value.obj != nullptr && value.obj->type == OBJECT_ACCESSOR;
}
inline bool IsFunctionObject(const RValue& value) {
  return value.Kind() == VALUE_OBJECT && value.obj != nullptr && value.obj->type == OBJECT_METHOD;
}
inline bool IsUnset(const RValue& value) { return value.Kind() == VALUE_UNSET; }

// Internal slot 0 or 1 of an object: a direct slot when it has them, else its map.
RValue* InternalSlot(KZObjectBase* object, int32_t id);
// The element store (slot 1) of an "Array" or "Arguments" object, or null.
KZObjectBase* ElementStore(KZObjectBase* object);
// The decimal value of a name made only of digits (the empty name when
// emptyIsZero); -1 when it is not such a name or exceeds 2^31 - 1.
int64_t DigitsIndex(const char* name, bool emptyIsZero);
bool ClassIs(const KZObjectBase* object, const char* text);

// The prototype chain's next step, with the runtime error of a chain that is
// too deep (or loops); null at the end.
KZObjectBase* NextInChain(KZObjectBase* object, int* depth);

}  // namespace js
