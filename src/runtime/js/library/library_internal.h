// Helpers the library objects share: members, constructors and the wrapped
// primitive value.
#pragma once

#include <cstdint>

#include "js/js_internal.h"
#include "runtime/js_object.h"

namespace js {

constexpr uint32_t kLibraryHidden = 0;
constexpr uint32_t kLibraryMember = PROPERTY_WRITABLE | PROPERTY_CONFIGURABLE;  // 6

inline KZObjectBase* SelfObject(CInstance* self) { return reinterpret_cast<KZObjectBase*>(self); }

// Adds a native function object member with the given "length" and attributes.
void AddLibraryFunction(KZObjectBase* holder, const char* name, BuiltinRoutine routine,
                        int32_t length, uint32_t attributes);

// A new ordinary object of the given class text, kept alive as a root for the
// rest of the run (the runtime refers to it outside any script value).
KZObjectBase* NewLibraryPrototype(const char* className);

// out = a new ordinary object of the given class text on `prototype` (none
// while the prototype is null); the new object.
KZObjectBase* NewWrapperObject(RValue& out, KZObjectBase* prototype, const char* className);

// A native constructor: call routine, construct routine, "length" 0, slot 0 =
// prototype (attributes 6), prototype's "constructor" = it (given attributes),
// and the global object's member `globalName` (attributes 0).
KZObjectBase* NewLibraryConstructor(BuiltinRoutine call, JSConstructRoutine construct,
                                    KZObjectBase* prototype, const char* globalName,
                                    uint32_t constructorAttributes);

// The own "[[PrimitiveValue]]" of self (no prototype chain); false when self
// is no object or has no such member.
bool PrimitiveValue(CInstance* self, RValue& out);

// Argument i as a number (NaN when missing). A failed conversion throws the
// TypeError "NoMessage" and gives false.
bool NumberArgument(int32_t argc, RValue* args, int32_t i, double* out);

// ToInteger saturated to the 32-bit range (a huge position stays huge); 0
// when it cannot convert.
int32_t IntegerOf(const RValue& value);

// Calls a function value with self and the arguments; false when it left a
// script exception unwinding.
bool CallValue(const RValue& function, KZObjectBase* self, RValue& result, int32_t argc,
               RValue* args);

}  // namespace js
