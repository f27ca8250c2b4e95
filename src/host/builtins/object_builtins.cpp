// The object family of the resource built-ins: queries and edits of object definitions, their
// parent relation, and definitions made and deleted at run time.
#include <cstdint>

#include "core/console.h"
#include "host/events.h"
#include "host/resource_builtins.h"
#include "room/object.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

CObjectGM* ObjectArg(const RValue* args) { return Object_Get(Arg_GetInt32(args, 0)); }

void F_ObjectName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, Object_GetName(Arg_GetInt32(args, 0)));
}
void F_ObjectExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Object_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// Index fields: -1 for an absent object.
template <int32_t CObjectGM::*Field>
void F_ObjectIndexField(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectGM* o = ObjectArg(args);
  SetReal(result, o != nullptr ? o->*Field : -1);
}
template <int32_t CObjectGM::*Field>
void F_ObjectSetIndexField(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CObjectGM* o = ObjectArg(args)) o->*Field = Arg_GetInt32(args, 1);
}

// Flag bits: 0 for an absent object.
template <uint8_t Bit>
void F_ObjectFlag(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectGM* o = ObjectArg(args);
  SetReal(result, o != nullptr && (o->flags & Bit) != 0 ? 1 : 0);
}
template <uint8_t Bit>
void F_ObjectSetFlag(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectGM* o = ObjectArg(args);
  if (o == nullptr) return;
  if (Arg_GetBool(args, 1))
    o->flags |= Bit;
  else
    o->flags &= static_cast<uint8_t>(~Bit);
}

void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectGM* o = ObjectArg(args);
  SetReal(result, o != nullptr && o->physics ? 1 : 0);
}

// The parent index is compared before it is looked up, so -1 is every object's ancestor. The
// walk takes at most as many steps as there are objects.
void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const CObjectGM* o = ObjectArg(args);
  const int32_t ancestor = Arg_GetInt32(args, 1);
  for (int32_t steps = 0; o != nullptr && steps <= Object_Count(); ++steps) {
    if (o->parent == ancestor) {
      SetReal(result, 1);
      return;
    }
    o = Object_Get(o->parent);
  }
}

// The checks come before any change, so a refused parent leaves the object exactly as it was
// (its inherited events included), also when the error is caught.
void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = Arg_GetInt32(args, 0);
  int32_t parent = Arg_GetInt32(args, 1);
  if (index == parent) return;
  CObjectGM* o = Object_Get(index);
  if (o == nullptr) return;
  if (parent < 0) {
    parent = -1;
  } else {
    const CObjectGM* p = Object_Get(parent);
    if (p == nullptr) {
      Error_RuntimeText("Setting a non-existing parent.");
      return;
    }
    if (p->IsChildOf(index)) {
      Error_RuntimeText("Creating a cycle in the parent relation.");
      return;
    }
  }
  Object_SetParent(index, parent);
  // Descendants inherited through the old chain as well: every map collects again.
  Object_InheritAllEvents();
  ObjectLists_Rebuild();
}

void F_ObjectAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, Object_Create());
}

void F_ObjectDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Object_Exists(index)) {
    Error_RuntimeText("Trying to delete non-existing object.");
    return;
  }
  const bool deleted = Object_Delete(index);
  // The event lists name objects by index: the deleted one must leave them.
  ObjectLists_Rebuild();
  SetReal(result, deleted ? 1 : 0);
}

void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectGM* o = ObjectArg(args);
  if (o == nullptr) return;
  CEvent* event = o->FindOwnEvent(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  if (event == nullptr) return;
  event->Clear();
  ObjectLists_Rebuild();
}

void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  DebugConsole->Print("object_event_add :: deprecated function\n");
}

constexpr BuiltinListEntry kObjectRows[] = {
    {"object_name", F_ObjectName, 1},
    {"object_get_name", F_ObjectName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_sprite", F_ObjectIndexField<&CObjectGM::spriteIndex>, 1},
    {"object_get_mask", F_ObjectIndexField<&CObjectGM::maskIndex>, 1},
    {"object_get_parent", F_ObjectIndexField<&CObjectGM::parent>, 1},
    {"object_get_solid", F_ObjectFlag<OBJECT_DEF_SOLID>, 1},
    {"object_get_visible", F_ObjectFlag<OBJECT_DEF_VISIBLE>, 1},
    {"object_get_persistent", F_ObjectFlag<OBJECT_DEF_PERSISTENT>, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetIndexField<&CObjectGM::spriteIndex>, 2},
    {"object_set_mask", F_ObjectSetIndexField<&CObjectGM::maskIndex>, 2},
    {"object_set_solid", F_ObjectSetFlag<OBJECT_DEF_SOLID>, 2},
    {"object_set_visible", F_ObjectSetFlag<OBJECT_DEF_VISIBLE>, 2},
    {"object_set_persistent", F_ObjectSetFlag<OBJECT_DEF_PERSISTENT>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
};

}  // namespace

void ObjectBuiltins_Register() {
  Function_RegisterTable(kObjectRows);
}
