// KZObjectBase: the collectable object that object values (kind 6) and arrays
// point to, with the hooks the value layer calls (method test, "toString",
// conversion to number).
#pragma once

#include <cstdint>

#include "runtime/value.h"

// Object type codes (stored in KZObjectBase::type).
enum ObjectType : int32_t {
  OBJECT_STRUCT = 0,
  OBJECT_INSTANCE = 1,
  OBJECT_ACCESSOR = 2,
  OBJECT_METHOD = 3,
  OBJECT_PROPERTY = 4,
  OBJECT_ARRAY = 5,
  OBJECT_WEAKREF = 6,
  OBJECT_CONTAINER = 7,
  OBJECT_TYPE_COUNT = 20
};

struct KZObjectBase {
  explicit KZObjectBase(int32_t objectType = OBJECT_STRUCT) : type(objectType) {}
  virtual ~KZObjectBase() = default;
  KZObjectBase(const KZObjectBase&) = delete;
  KZObjectBase& operator=(const KZObjectBase&) = delete;

  // Calls the object's own "toString" member with the object as self and no
  // arguments when it is callable; false when there is none. `result` is a
  // fresh value the call fills.
  virtual bool CallToString(RValue& result) { return false; }
  // The object's number (ECMAScript ToNumber of an object): fills `out` with a
  // real (or int64) and returns 0, 1 when not possible, 2 when a script
  // exception is unwinding.
  virtual int ToNumber(RValue& out);

  uint32_t flags = 1;       // bit 0 extensible, bit 2 constructor
  uint32_t printStamp = 0;  // last visit mark of the text-form walkers
  int32_t type;             // ObjectType
};

// True when the object is a method or function object (type 3).
bool KZObjectBase_IsMethod(const KZObjectBase* object);

// ECMAScript ToNumber of a value: out becomes a real (or an int64 for a large
// hexadecimal text, or any hexadecimal text when keepInteger). Status 0 ok,
// 1 not possible, 2 a script exception is unwinding. NaN has the bits
// 0x7FFFFFFFFFFFFFFF.
int F_JS_ToNumber(RValue& out, const RValue& value, bool keepInteger = false);
// The NaN that ToNumber produces.
double JS_NaN();
