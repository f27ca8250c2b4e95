// Variable scopes beyond self, other, global, local and the target numbers (containers on
// the stack, the Locals chain, the scope chain, argument variables, static variables), the
// delete form of pop, the Locals objects of call levels, and the array instructions of the
// extended family (pushaf, popaf, pushac) with the static-variable pair.
#include <cstdio>
#include <cstring>

#include "room/object.h"
#include "room/room.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "vm_internal.h"

namespace vm {
namespace {

// An outer-scope chain longer than this is a loop.
constexpr int kMaxChain = 256;
// Element references alive at once in one frame.
constexpr size_t kMaxElementRefs = 65536;

// An object value that borrows its object (no reference taken or released).
struct BorrowedObject {
  RValue v;
  explicit BorrowedObject(KZObjectBase* object) {
    v.kind = VALUE_OBJECT;
    v.obj = object;
  }
  ~BorrowedObject() { Forget(v); }
};

bool IsSet(const RValue* v) {
  return v != nullptr && v->Kind() != VALUE_UNSET;
}

// The direct slot `index` of a Locals object, or null outside its slots.
RValue* LocalsSlot(KZObjectBase* locals, int64_t index) {
  if (locals == nullptr || locals->slots == nullptr || index < 0 ||
      index >= static_cast<int64_t>(locals->slotCount))
    return nullptr;
  return &locals->slots[index];
}

KZObjectBase* StaticStruct(Frame& f) {
  VMCode& code = f.code();
  if (code.staticStruct == nullptr) code.staticStruct = Method_NewObject();
  return code.staticStruct;
}

// The running call's argument `position` through argument0, argument1, ... ids.
RValue* ArgumentVariable(Frame& f, int32_t id) {
  int32_t relative = Variable_FindBuiltin("argument_relative");
  if (relative < 0) return nullptr;
  int64_t position = int64_t{id} - (relative + 2);
  Level& level = f.level();
  if (position < 0 || position >= level.argCount) return nullptr;
  return reinterpret_cast<RValue*>(f.At(level.argsTop - 16 * static_cast<size_t>(position)));
}

// The first Locals object of the chain with a set slot for `id` (100000 + index).
RValue* ChainSlot(Frame& f, int32_t id, KZObjectBase** owner) {
  int steps = 0;
  for (KZObjectBase* o = f.level().locals; o != nullptr && steps < kMaxChain;
       o = o->outerScope, ++steps) {
    RValue* slot = LocalsSlot(o, int64_t{id} - 100000);
    if (IsSet(slot)) {
      if (owner != nullptr) *owner = o;
      return slot;
    }
  }
  return nullptr;
}

std::string KeyText(const RValue& key) {
  RValue text;
  if (F_JS_ToString(text, key) != 0 || text.Kind() != VALUE_STRING) {
    text.Free();
    return std::string();
  }
  std::string out = RValue_StringOrEmpty(text);
  text.Free();
  return out;
}

void ThrowUnresolved(Frame& f, const Reference& r, bool unset) {
  char text[512];
  std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.",
                Variable_GetScopeName(r.scope, f.self, f.other), VariableName(f, r.scope, r.id),
                r.id, r.index);
  if (unset)
    JS_ThrowReferenceError(text);
  else
    JS_ThrowTypeError(text);
}

bool IsSelector(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}


KZObjectBase* SelectOrFail(Frame& f, int32_t selector, const char* format) {
  KZObjectBase* found = FirstInstance(f, selector);
  if (found == nullptr) Error_Runtime(format, selector);
  return found;
}

}  // namespace

KZObjectBase* FirstInstance(Frame& f, int32_t selector) {
  switch (selector) {
    case -1:
      return reinterpret_cast<KZObjectBase*>(f.self);
    case -2:
      return reinterpret_cast<KZObjectBase*>(f.other);
    case -5:
      return Variable_GetGlobalObject();
    case -3:
      if (CRoom* room = Room_Current())
        for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext)
          if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0)
            return reinterpret_cast<KZObjectBase*>(i);
      return nullptr;
    default:
      break;
  }
  if (selector < 0) return nullptr;
  ErrorSuppressScope quiet;  // no instance is this caller's error, with its own text
  return Instance_FindFirst(selector);
}

const char* VariableName(Frame& f, int32_t scope, int32_t id) {
  const char* name = Variable_GetName(f.levels.empty() ? "" : f.code().name.c_str(), scope, id);
  return name != nullptr ? name : "<unknown>";
}

KZObjectBase* NewLocals(int32_t count) {
  if (count < 1) count = 1;  // slot 0 takes the Arguments object
  KZObjectBase* locals =
      KZObjectBase_Allocate(static_cast<uint32_t>(count), VALUE_UNSET, OBJECT_STRUCT, true);
  locals->className = "Locals";
  return locals;
}

void ReleaseLocals(Level& level) {
  if (level.ownsLocals && level.locals != nullptr) {
    GC_ForgetObject(level.locals);
    KZObjectBase_Release(level.locals, false);
  }
  level.locals = nullptr;
  level.ownsLocals = false;
}

// Outer argument scopes (-13 with bits 8-15 set): slot 0 of the Locals object n steps up the
// chain holds the Arguments object, whose slot 1 holds the element store.
RValue* OuterArgumentSlot(Frame& f, int32_t id) {
  int32_t up = (id >> 8) & 0xFF;
  KZObjectBase* o = f.level().locals;
  for (int32_t i = 0; i < up && o != nullptr; ++i)
    o = o->outerScope;
  RValue* arguments = LocalsSlot(o, 0);
  if (arguments == nullptr || arguments->Kind() != VALUE_OBJECT || arguments->obj == nullptr)
    return nullptr;
  RValue* store = arguments->obj->FindVariable(1);
  if (store == nullptr || store->Kind() != VALUE_OBJECT || store->obj == nullptr) return nullptr;
  return LocalsSlot(store->obj, id & 0xFF);
}

bool ReadScope(Frame& f, Reference& r, RValue* result, bool* ok) {
  switch (r.scope) {
    case -16: {
      KZObjectBase* s = StaticStruct(f);
      if (RValue* slot = s->FindVariable(r.id))
        *ok = Variable_ReadSlot(result, slot, s, r.index, false, false);
      else
        *ok = Variable_GetValueById(s, r.id, r.index, result, false, false);
      return true;
    }
    case -15: {
      RValue* slot = ArgumentVariable(f, r.id);
      *ok = slot != nullptr && Variable_ReadSlot(result, slot, nullptr, r.index, false, false);
      return true;
    }
    case -12:
      if (RValue* slot = ChainSlot(f, r.id, nullptr))
        *ok = Variable_ReadSlot(result, slot, nullptr, r.index, false, false);
      return true;
    case -11:
      *ok = Variable_GetFromScopeChain(r.id, r.index, result);
      return true;
    case -10: {
      const RValue& c = r.container;
      if (c.Kind() == VALUE_ARRAY) {
        *ok = Variable_ReadSlot(result, &r.container, nullptr, RValue_ToInt32(r.key), false, false);
        return true;
      }
      if (c.Kind() == VALUE_UNDEFINED || c.Kind() == VALUE_UNSET) {
        ThrowUnresolved(f, r, c.Kind() == VALUE_UNSET);
        result->Free();  // the reference error leaves undefined
        return true;
      }
      KZObjectBase* object = nullptr;
      if (c.Kind() == VALUE_OBJECT)
        object = c.obj;
      else if (IsSelector(c.Kind()) || c.Kind() == VALUE_STRING)
        object = SelectOrFail(f, RValue_ToInt32(c), "Unable to get object for index %d\n");
      if (object == nullptr) {
        *ok = false;
        return true;
      }
      if (object->className != nullptr && std::strcmp(object->className, "Array") == 0) {
        BorrowedObject holder(object);
        JS_Array_GetProperty(holder.v, r.key, *result);
      } else {
        std::string name = KeyText(r.key);
        JS_GetPropertyValue(object, *result, name.c_str());
      }
      return true;
    }
    case -9: {
      const RValue& c = r.container;
      KZObjectBase* object = nullptr;
      if (c.Kind() == VALUE_OBJECT) {
        object = c.obj;
      } else if (IsSelector(c.Kind()) || c.Kind() == VALUE_STRING) {
        object = SelectOrFail(f, RValue_ToInt32(c), "Unable to find instance for object index %d");
      } else if (c.Kind() == VALUE_UNDEFINED || c.Kind() == VALUE_UNSET) {
        ThrowUnresolved(f, r, c.Kind() == VALUE_UNSET);
        return true;
      } else {
        // Pointers and other kinds are no containers a script may name: read as a selector.
        int32_t selector = 0;
        {
          ErrorSuppressScope quiet;
          selector = RValue_ToInt32(c);
        }
        object = SelectOrFail(f, selector, "Unable to get object for index %d\n");
      }
      *ok = object != nullptr && Variable_GetValueById(object, r.id, r.index, result, false, false);
      return true;
    }
    case -8: {
      RValue* slot = LocalsSlot(f.level().locals, int64_t{r.id} - 100000);
      if (IsSet(slot) && Variable_ReadSlot(result, slot, nullptr, r.index, false, false))
        return true;
      result->Free();
      RValue_SetUnset(*result);
      KZObjectBase* self = reinterpret_cast<KZObjectBase*>(f.self);
      if (self != nullptr) *ok = Variable_GetValueById(self, r.id, r.index, result, false, false);
      return true;
    }
    case -6: {
      if (Variable_GetGlobalFlag(r.id) != 0) {
        *ok = Variable_GetGlobal(r.id, r.index, result, false, false);
      } else if (f.self != nullptr) {
        *ok = Variable_GetValueById(reinterpret_cast<KZObjectBase*>(f.self), r.id, r.index, result,
                                    false, false);
      }
      return true;
    }
    default:
      return false;
  }
}

bool StoreScope(Frame& f, Reference& r, const RValue& value, bool* ok) {
  switch (r.scope) {
    case -16: {
      KZObjectBase* s = StaticStruct(f);
      if (RValue* slot = s->FindVariable(r.id)) {
        GCRootScope root(s);
        Variable_WriteSlot(slot, &value, s, r.index);
      } else {
        *ok = Variable_SetValueById(s, r.id, r.index, value);
      }
      return true;
    }
    case -15: {
      RValue* slot = ArgumentVariable(f, r.id);
      if (slot == nullptr)
        *ok = false;
      else
        Variable_WriteSlot(slot, &value, nullptr, r.index);
      return true;
    }
    case -12: {
      KZObjectBase* owner = nullptr;
      RValue* slot = ChainSlot(f, r.id, &owner);
      if (slot == nullptr) {
        *ok = false;
        return true;
      }
      GCRootScope root(owner);
      Variable_WriteSlot(slot, &value, owner, r.index);
      return true;
    }
    case -11:
      *ok = Variable_SetInScopeChain(r.id, r.index, value);
      return true;
    case -10: {
      RValue& c = r.container;
      if (c.Kind() == VALUE_ARRAY && c.arr != nullptr) {
        // The element is written in place: the stack's value shares the array with its variable.
        RefDynamicArrayOfRValue* array = c.arr;
        int32_t index = RValue_ToInt32(r.key);
        if (index < 0 || ((array->arrayFlags & ARRAY_FLAG_IMMUTABLE) == 0 &&
                          index >= array->length && !Array_Resize(array, int64_t{index} + 1))) {
          ArrayIndexFailure& failure = Variable_IndexFailure();
          failure.pending = true;
          failure.index = index;
          failure.length = array->length;
          *ok = false;
          return true;
        }
        if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
          Error_Runtime("Unable to write to immutable array");
          return true;
        }
        GC_StoreValue(array, &array->items[index], value);
        return true;
      }
      if (c.Kind() == VALUE_OBJECT && c.obj != nullptr) {
        RValue text;
        if (F_JS_ToString(text, r.key) != 0 || text.Kind() != VALUE_STRING) {
          text.Free();
          JS_ThrowTypeError("could not convert array-style access key to a string");
          return true;
        }
        std::string name = RValue_StringOrEmpty(text);
        text.Free();
        int32_t slotId = Variable_FindSlotId(name.c_str());
        RValue* slot = slotId >= 0 ? c.obj->FindVariable(slotId) : nullptr;
        if (slot != nullptr && slot->Kind() == VALUE_OBJECT && slot->obj != nullptr &&
            slot->obj->type == OBJECT_ACCESSOR) {
          RValue accessor(*slot);
          JS_CallSetter(c.obj, value, accessor);
        } else {
          JS_PutProperty(c.obj, value, name.c_str(), false);
        }
        return true;
      }
      char text[512];
      std::string key = KeyText(r.key);
      std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.",
                    Variable_GetScopeName(r.scope, f.self, f.other), key.c_str(), r.id, r.index);
      JS_ThrowTypeError(text);
      return true;
    }
    case -9: {
      const RValue& c = r.container;
      KZObjectBase* object = nullptr;
      if (c.Kind() == VALUE_OBJECT)
        object = c.obj;
      else if (IsSelector(c.Kind()))
        object = SelectOrFail(f, RValue_ToInt32(c), "Unable to find instance for object index %d");
      else {
        ThrowUnresolved(f, r, false);
        return true;
      }
      *ok = object != nullptr && Variable_SetValueById(object, r.id, r.index, value);
      return true;
    }
    case -8:
    case -6:
      if (Variable_GetGlobalFlag(r.id) != 0)
        *ok = Variable_SetGlobal(r.id, r.index, value);
      else
        *ok = f.self != nullptr &&
              Variable_SetValueById(reinterpret_cast<KZObjectBase*>(f.self), r.id, r.index, value);
      return true;
    default:
      return false;
  }
}

void DeleteVariable(Frame& f, Reference& r) {
  bool answer = false;
  switch (r.scope) {
    case -12: {
      KZObjectBase* owner = nullptr;
      if (RValue* slot = ChainSlot(f, r.id, &owner)) {
        if (slot->flags & PROPERTY_CONFIGURABLE) {
          slot->Free();
          slot->flags = 0;
          answer = true;
        }
      }
      break;
    }
    case -11:
      answer = Variable_DeleteInScopeChain(r.id, r.index);
      break;
    case -10:
    case -9:
      if (r.container.Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("Cannot find variable to delete");
        return;
      }
      if (r.scope == -10 && r.container.Kind() == VALUE_OBJECT && r.container.obj != nullptr) {
        std::string name = KeyText(r.key);
        RValue out;
        JS_DeleteProperty(r.container.obj, out, name.c_str(), false);
        answer = out.Kind() != VALUE_UNSET && RValue_ToBool(out);
        out.Free();
      }
      break;
    case -7: {
      RValue* slot = LocalsSlot(f.level().locals, r.id);
      answer = slot != nullptr && slot->Kind() == VALUE_UNDEFINED;
      break;
    }
    default:
      break;  // -13 and every other scope: nothing is deleted
  }
  RValue result;
  result.kind = VALUE_BOOL;
  result.real = answer ? 1.0 : 0.0;
  PushValue(f, result);
}

// ---------------------------------------------------------------------------
// Element references and the array instructions

namespace {

ElementRef* OwnRef(Frame& f, const RValue& v) {
  if (v.Kind() != VALUE_PTR || v.ptr == nullptr) return nullptr;
  for (ElementRef& ref : f.elementRefs)
    if (&ref == v.ptr) return ref.array.Kind() == VALUE_ARRAY ? &ref : nullptr;
  return nullptr;
}

void FreeRef(Frame& f, ElementRef* ref) {
  ref->array.Free();
  ref->array = RValue();
  f.freeRefs.push_back(ref);
}

ElementRef* NewRef(Frame& f, RefDynamicArrayOfRValue* array, int32_t index) {
  ElementRef* ref = nullptr;
  if (!f.freeRefs.empty()) {
    ref = f.freeRefs.back();
    f.freeRefs.pop_back();
  } else {
    if (f.elementRefs.size() >= kMaxElementRefs)
      Fault(f, "more than %zu array references", kMaxElementRefs);
    ref = &f.elementRefs.emplace_back();
  }
  RValue value;
  value.kind = VALUE_ARRAY;
  value.arr = array;
  ref->array = value;  // adds a reference
  value.kind = VALUE_UNDEFINED;
  ref->index = index;
  return ref;
}

[[noreturn]] void IndexOutOfRange(Frame& f, int32_t index, int32_t length) {
  Error_Runtime("Variable Index [%d] out of range [%d]", index, length);
  throw Abort{};
}

// The slot a pointer value's record names, checked against the array's length now.
RValue* RefSlot(Frame& f, ElementRef* ref) {
  RefDynamicArrayOfRValue* array = ref->array.arr;
  if (array == nullptr || ref->index < 0 || ref->index >= array->length)
    IndexOutOfRange(f, ref->index, array != nullptr ? array->length : 0);
  return &array->items[ref->index];
}

// Replaces the 16-byte item on top with `value` (moved in), freeing what the item held.
void ReplaceTop(Frame& f, RValue& value) {
  RValue old = LoadValue(f.PopItem(16, kValue));
  if (ElementRef* ref = OwnRef(f, old)) FreeRef(f, ref);
  old.Free();
  PushValue(f, value);
}

}  // namespace

void AdoptElementPointer(Frame& f, RValue& result) {
  if (result.Kind() != VALUE_PTR) return;
  RefDynamicArrayOfRValue* array = Variable_LastContainingArray();
  const RValue* element = static_cast<const RValue*>(result.ptr);
  Forget(result);  // the read's pointer owns nothing
  if (array == nullptr || array->items == nullptr || element < array->items ||
      element >= array->items + array->length)
    Fault(f, "for-write read gave no array element");
  result.kind = VALUE_PTR;
  result.ptr = NewRef(f, array, static_cast<int32_t>(element - array->items));
}

void ReleaseElementRefs(Frame& f) {
  for (ElementRef& ref : f.elementRefs)
    ref.array.Free();
  f.elementRefs.clear();
  f.freeRefs.clear();
}

void DoExtendedArray(Frame& f, uint32_t word) {
  switch (VM_Immediate(word)) {
    case VM_SUB_PUSHAF: {
      int32_t index = Load<int32_t>(f.Pop(4));
      RValue result;
      {
        BorrowedValue holder(f.PeekItem(16, kValue));
        ElementRef* ref = OwnRef(f, holder.v);
        RValue* slot = ref != nullptr ? RefSlot(f, ref) : &holder.v;
        Variable_IndexFailure().pending = false;
        bool ok = Variable_ReadSlot(&result, slot, nullptr, index, false, false);
        ArrayIndexFailure& failure = Variable_IndexFailure();
        if (!ok && failure.pending) {
          result.Free();
          Error_Runtime("Variable Index [%d] out of range [%d]", failure.index, failure.length);
        }
      }
      ReplaceTop(f, result);
      return;
    }
    case VM_SUB_POPAF: {
      int32_t index = Load<int32_t>(f.Pop(4));
      RValue pointer = LoadValue(f.PopItem(16, kValue));
      ElementRef* ref = OwnRef(f, pointer);
      if (ref == nullptr) {
        pointer.Free();
        Error_Runtime("Array setup incorrect");
        throw Abort{};
      }
      RValue value = LoadValue(f.PopItem(16, kValue));
      RValue* slot = RefSlot(f, ref);
      Variable_IndexFailure().pending = false;
      {
        GCRootScope root(ref->array.arr);
        Variable_WriteSlot(slot, &value, ref->array.arr, index);
      }
      FreeRef(f, ref);
      value.Free();
      ArrayIndexFailure& failure = Variable_IndexFailure();
      if (failure.pending)
        Error_Runtime("Variable Index [%d] out of range [%d]", failure.index, failure.length);
      return;
    }
    case VM_SUB_PUSHAC: {
      int32_t index = Load<int32_t>(f.Pop(4));
      RefDynamicArrayOfRValue* array = nullptr;
      {
        BorrowedValue holder(f.PeekItem(16, kValue));
        ElementRef* ref = OwnRef(f, holder.v);
        const RValue* target = ref != nullptr ? RefSlot(f, ref) : &holder.v;
        if (target->Kind() != VALUE_ARRAY) {
          Error_Runtime("variable is not an array");
          throw Abort{};
        }
        array = target->arr;
      }
      if (array == nullptr || index < 0)
        IndexOutOfRange(f, index, array != nullptr ? array->length : 0);
      Array_SetOwnerIfUnset(array);
      if (index >= array->length && !Array_Resize(array, int64_t{index} + 1))
        IndexOutOfRange(f, index, array->length);
      RValue* element = &array->items[index];
      if (element->Kind() != VALUE_ARRAY || element->arr == nullptr) {
        RValue inner;
        inner.kind = VALUE_ARRAY;
        inner.arr = Array_New(0);
        GC_StoreValue(array, element, inner);
        inner.Free();
      }
      RValue pointer;
      pointer.kind = VALUE_PTR;
      pointer.ptr = NewRef(f, array, index);
      ReplaceTop(f, pointer);
      return;
    }
    case VM_SUB_ISSTATICOK: {
      RValue* mark = f.levels.empty() ? nullptr : StaticStruct(f)->FindVariable(-1);
      PushBool(f, IsSet(mark));
      return;
    }
    case VM_SUB_SETSTATIC: {
      if (f.levels.empty()) return;
      KZObjectBase* s = StaticStruct(f);
      RValue one = RValue_Real(1.0);
      GC_StoreValue(s, s->GetOrCreateVariable(-1), one);
      return;
    }
    default:
      Fault(f, "Unhandled break instruction %08x", word & 0xFFFF);
  }
}

}  // namespace vm
