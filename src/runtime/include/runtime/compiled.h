// The kit for writing compiled game code: the frame guard that links the
// stack-trace frame and keeps the array owner stamp, argument access, calls of
// built-ins through name slots and of other compiled functions, variable
// access by id, struct construction and small value makers.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/link.h"
#include "runtime/object.h"
#include "runtime/value.h"
#include "runtime/variable_access.h"
#include "runtime/variable_slot.h"

// The engine operations behind the direct calls below, installed by their owners
// (drawing: the graphics library; text state: fonts). Null until installed.
struct DirectCalls {
  void (*drawSelf)(CInstance* self) = nullptr;
  void (*drawSprite)(CInstance* self, int32_t sprite, int32_t subimage, float x, float y) = nullptr;
  void (*drawSpriteExt)(CInstance* self, int32_t sprite, int32_t subimage, float x, float y,
                        float xscale, float yscale, float angle, int32_t colour,
                        float alpha) = nullptr;
  void (*drawSpritePart)(CInstance* self, int32_t sprite, int32_t subimage, float left, float top,
                         float width, float height, float x, float y) = nullptr;
  void (*setFont)(int32_t font) = nullptr;
  void (*setHAlign)(int32_t align) = nullptr;
  void (*setColour)(int32_t colour) = nullptr;
  void (*setAlpha)(float alpha) = nullptr;
  void (*drawRectangle)(float x1, float y1, float x2, float y2, bool outline) = nullptr;
};
DirectCalls& Compiled_DirectCalls();

namespace compiled {

// Entry and exit of every compiled function. Construction links the frame at
// the head of the stack-trace list (line 0), makes self the current array
// owner and leaves the result undefined, so a function that returns nothing
// gives undefined whatever the caller's value held before; destruction
// restores the list head and the owner, also when a KZTKLException unwinds.
// Declare it before the function's locals so they are freed first.
class Frame {
 public:
  Frame(const char* name, CInstance* self, RValue* result = nullptr)
      : savedOwner_(Array_GetOwnerStamp()) {
    frame_.previous = g_StackTraceHead;
    frame_.name = name;
    frame_.line = 0;
    g_StackTraceHead = &frame_;
    Array_SetOwnerStamp(static_cast<uint64_t>(reinterpret_cast<intptr_t>(self)));
    if (result != nullptr) result->Free();
  }
  ~Frame() {
    g_StackTraceHead = frame_.previous;
    Array_SetOwnerStamp(savedOwner_);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // The source line of the statement about to run.
  void Line(int32_t line) { frame_.line = line; }

 private:
  StackTraceFrame frame_;
  uint64_t savedOwner_;  // the caller's array owner
};

// Argument i of a call, or the shared undefined value when the caller passed
// fewer. Extra arguments are simply never read.
inline const RValue& Arg(int32_t argc, RValue** args, int32_t i) {
  return i < argc ? *args[i] : g_UndefinedValue;
}

// ---------------------------------------------------------------------------
// Value makers (RValue frees itself when it goes out of scope)

inline RValue Real(double d) { return RValue_Real(d); }
inline RValue Bool(bool b) { return RValue_Bool(b); }
inline RValue String(const char* text) { return RValue_String(text); }
// Assigns a copy (old payload freed first); the write barrier names the top of
// the root stack.
inline void Assign(RValue& target, const RValue& value) {
  target = value;
}

// a[i] = value: the array is copied first when it is shared under another
// owner, grows to fit, and is the barrier's holder. A negative index stores
// nothing (the index-failure record tells why).
inline void SetElement(RValue& target, int32_t index, const RValue& value) {
  // The common store: an array this code may write in place (its own, or held only here), a
  // mutable one, an index inside it or just past its end, and a value that passes no barrier.
  const uint32_t k = value.Kind();
  if (target.Kind() == VALUE_ARRAY && target.arr != nullptr && k != VALUE_ARRAY &&
      k != VALUE_OBJECT && index >= 0) {
    RefDynamicArrayOfRValue* array = target.arr;
    if ((array->owner == Array_GetOwnerStamp() || array->refCount == 1) &&
        (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) == 0 &&
        (index < array->length || (index == array->length && index < array->capacity))) {
      if (index == array->length) Array_ExtendInRoom(array, index + 1);
      array->items[index] = value;
      return;
    }
  }
  RValue* element = Array_GetElementForWrite(&target, index);
  if (element == nullptr) return;
  GCRootScope root(target.arr);
  *element = value;
}

// ---------------------------------------------------------------------------
// Calls

// True when `result` is one of the arguments (`s = f(s)`). The calls below
// free the result before the callee reads its arguments, so such a call runs
// into a temporary that is copied into the result afterwards.
template <typename... A>
bool ResultIsArgument([[maybe_unused]] const RValue& result, const A&... args) {
  return ((&result == &args) || ...);
}

// A built-in through its function-name slot: result is freed first, the
// arguments stay the caller's.
template <typename... A>
RValue& CallBuiltin(CInstance* self, CInstance* other, RValue& result, const NameSlot& slot,
                    const A&... args) {
  static_assert((std::is_same_v<A, RValue> && ...), "built-in arguments are values");
  // The arguments as the callee reads them: shallow 16-byte views side by side, laid out here
  // so the call copies nothing more (no reference changes, never freed).
  alignas(RValue) unsigned char views[(sizeof...(A) > 0 ? sizeof...(A) : 1) * sizeof(RValue)];
  [[maybe_unused]] size_t at = 0;
  ((RValue_MoveWords(views + at, &args), at += sizeof(RValue)), ...);
  RValue* first = reinterpret_cast<RValue*>(views);
  if (ResultIsArgument(result, args...)) {
    RValue temp(result);  // a refused call leaves the result as it was
    Function_CallWithViews(self, other, temp, static_cast<int32_t>(sizeof...(A)), slot.id, first);
    result = temp;
    return result;
  }
  return *Function_CallWithViews(self, other, result, static_cast<int32_t>(sizeof...(A)), slot.id,
                                 first);
}

// Another compiled function called directly (a script): result is freed, then
// receives what the callee returns.
template <typename... A>
RValue& CallCompiled(CompiledFunction function, CInstance* self, CInstance* other, RValue& result,
                     const A&... args) {
  RValue* pointers[sizeof...(A) + 1] = {const_cast<RValue*>(&args)..., nullptr};
  if (ResultIsArgument(result, args...)) {
    RValue temp;
    result = *function(self, other, &temp, static_cast<int32_t>(sizeof...(A)), pointers);
    return result;
  }
  result.Free();
  RValue* returned = function(self, other, &result, static_cast<int32_t>(sizeof...(A)), pointers);
  if (returned != &result) result = *returned;
  return result;
}

// A method value (function value, struct method).
template <typename... A>
RValue& CallMethod(CInstance* self, CInstance* other, RValue& result, const RValue& method,
                   const A&... args) {
  RValue* pointers[sizeof...(A) + 1] = {const_cast<RValue*>(&args)..., nullptr};
  if (ResultIsArgument(result, method, args...)) {
    RValue temp(result);  // a refused call leaves the result as it was
    Method_Call(self, other, temp, static_cast<int32_t>(sizeof...(A)), method, pointers);
    result = temp;
    return result;
  }
  return *Method_Call(self, other, result, static_cast<int32_t>(sizeof...(A)), method, pointers);
}

// A function used as a value: the real of its function-name slot's id.
inline RValue FunctionId(const NameSlot& slot) {
  return Real(slot.id);
}

// Script functions fetch their static struct with their own code id.
inline KZObjectBase* StaticStruct(const NameSlot& codeSlot) {
  return Code_GetStaticStruct(codeSlot.id);
}

// The entry steps of a struct constructor: its own name as class text (once)
// and its static struct as self's prototype.
inline void ConstructorEntry(CInstance* self, const char* name, const NameSlot& codeSlot) {
  KZObjectBase* object = reinterpret_cast<KZObjectBase*>(self);
  KZObjectBase::SetClassNameOnce(object, name);
  KZObjectBase* proto = Code_GetStaticStruct(codeSlot.id);
  if (KZObjectBase::GetPrototype(object) != proto) {
    KZObjectBase::SetPrototype(object, proto);
    GC_WriteBarrier(object, proto);
  }
}

// `new Constructor(args...)`: result becomes a new struct that the compiled
// constructor ran on as self.
template <typename... A>
RValue& NewStruct(CompiledFunction constructor, CInstance* other, RValue& result,
                  const A&... args) {
  if (ResultIsArgument(result, args...)) {
    RValue temp;
    NewStruct(constructor, other, temp, args...);
    result = temp;
    return result;
  }
  RValue_NewStruct(result);
  RValue scratch;
  RValue* pointers[sizeof...(A) + 1] = {const_cast<RValue*>(&args)..., nullptr};
  constructor(reinterpret_cast<CInstance*>(result.obj), other, &scratch,
              static_cast<int32_t>(sizeof...(A)), pointers);
  return result;
}

// ---------------------------------------------------------------------------
// Variables by id (ids of the game's variables are 100000 + slot index)

inline KZObjectBase* AsObject(CInstance* instance) {
  return reinterpret_cast<KZObjectBase*>(instance);
}

// Reads a variable of an instance or struct (own cell, else the prototype's). Reading one that
// was never set is the interpreter's error for the same read (Variable_RaiseUnsetRead).
inline const RValue& Get(CInstance* object, int32_t id) {
  const RValue* cell = AsObject(object)->FindOrCreateVariable(id);
  if (cell->Kind() == VALUE_UNSET) [[unlikely]]
    Variable_RaiseUnsetRead(AsObject(object), id);
  return *cell;
}
// Writes a variable of an instance or struct; the object is the barrier's holder.
inline void Set(CInstance* object, int32_t id, const RValue& value) {
  KZObjectBase* holder = AsObject(object);
  RValue* cell = holder->FindOrCreateVariableCopyProto(id);
  GCRootScope root(holder);
  *cell = value;
}
// A built-in variable (slot id below 10000) through its getter or setter.
inline RValue GetBuiltin(CInstance* self, const NameSlot& slot) {
  RValue out;
  Variable_GetValueById(AsObject(self), slot.id, ARRAY_INDEX_NONE, &out, false, false);
  return out;
}
inline void SetBuiltin(CInstance* self, const NameSlot& slot, const RValue& value) {
  Variable_SetValueById(AsObject(self), slot.id, ARRAY_INDEX_NONE, value);
}
// A global variable.
inline const RValue& GetGlobal(int32_t id) {
  return Get(reinterpret_cast<CInstance*>(Variable_GetGlobalObject()), id);
}
inline void SetGlobal(int32_t id, const RValue& value) {
  Set(reinterpret_cast<CInstance*>(Variable_GetGlobalObject()), id, value);
}
// `target.variable` for a target number or an object value: an own member straight to its
// cell, everything else down the full road.
// A plain own cell is read and written here without a call, as Variable_ReadOwnMember and
// Variable_WriteOwnMember would.
inline RValue GetOn(const RValue& target, int32_t id) {
  RValue out;
  if (target.Kind() == VALUE_OBJECT) {
    const RValue* cell = Variable_OwnMemberCell(target.obj, id);
    if (cell != nullptr && Variable_IsPlainCell(cell)) {
      Variable_ClearReadFailures();
      out = *cell;
      return out;
    }
  }
  if (!Variable_ReadOwnMember(target, id, &out))
    Variable_GetOnValueChecked(target, id, ARRAY_INDEX_NONE, &out, false, false);
  return out;
}
inline void SetOn(const RValue& target, int32_t id, const RValue& value) {
  const uint32_t k = value.Kind();
  if (target.Kind() == VALUE_OBJECT && k != VALUE_ARRAY && k != VALUE_OBJECT) {
    RValue* cell = Variable_OwnMemberCell(target.obj, id);
    if (cell != nullptr && Variable_IsPlainCell(cell)) {
      if (cell != &value) *cell = value;  // no barrier runs, so no holder need be rooted
      return;
    }
  }
  if (!Variable_WriteOwnMember(target, id, value))
    Variable_SetOnValue(target, id, ARRAY_INDEX_NONE, value);
}

// ---------------------------------------------------------------------------
// Direct calls: engine operations compiled code calls with plain values instead
// of going through the registry (the registered built-ins remain for the
// bytecode path). Their owners install them; one not installed yet does nothing.

inline void Draw_Self(CInstance* self) {
  if (auto f = Compiled_DirectCalls().drawSelf) f(self);
}
inline void Draw_Sprite(CInstance* self, int32_t sprite, int32_t subimage, float x, float y) {
  if (auto f = Compiled_DirectCalls().drawSprite) f(self, sprite, subimage, x, y);
}
inline void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t subimage, float x, float y,
                           float xscale, float yscale, float angle, int32_t colour, float alpha) {
  if (auto f = Compiled_DirectCalls().drawSpriteExt)
    f(self, sprite, subimage, x, y, xscale, yscale, angle, colour, alpha);
}
inline void Draw_SpritePart(CInstance* self, int32_t sprite, int32_t subimage, float left,
                            float top, float width, float height, float x, float y) {
  if (auto f = Compiled_DirectCalls().drawSpritePart)
    f(self, sprite, subimage, left, top, width, height, x, y);
}
inline void Draw_SetFont(int32_t font) {
  if (auto f = Compiled_DirectCalls().setFont) f(font);
}
inline void Draw_SetHAlign(int32_t align) {
  if (auto f = Compiled_DirectCalls().setHAlign) f(align);
}
inline void Draw_SetColour(int32_t colour) {
  if (auto f = Compiled_DirectCalls().setColour) f(colour);
}
inline void Draw_SetAlpha(float alpha) {
  if (auto f = Compiled_DirectCalls().setAlpha) f(alpha);
}
inline void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  if (auto f = Compiled_DirectCalls().drawRectangle) f(x1, y1, x2, y2, outline);
}

}  // namespace compiled
