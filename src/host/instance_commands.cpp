// Instance creation and destruction for scripts: create at a depth, destroy (with or without
// the Destroy event) and the existence test, over the current room's active list.
#include "host/instance_commands.h"

#include <vector>

#include "host/events.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

// Target numbers below the first instance id name objects; -1 self, -2 other, -3 all.
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kTargetSelf = -1, kTargetOther = -2, kTargetAll = -3;

bool Live(const CInstance* i) {
  return (i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

// The live instances a target designates, taken before any event runs (events may make and
// destroy instances while the caller walks the result).
std::vector<CInstance*> LiveTargets(CInstance* self, CInstance* other, int32_t target) {
  std::vector<CInstance*> out;
  auto add = [&out](CInstance* i) {
    if (i != nullptr && Live(i)) out.push_back(i);
  };
  if (target == kTargetSelf) {
    add(self);
  } else if (target == kTargetOther) {
    add(other);
  } else if (target >= kFirstInstanceId) {
    add(Instance_Find(target));
  } else if (target == kTargetAll || target >= 0) {
    CRoom* room = Room_Current();
    if (room == nullptr) return out;
    for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext) {
      if (target == kTargetAll || i->objectIndex == target) {
        add(i);
      } else if (const CObjectGM* object = Object_Get(i->objectIndex);
                 object != nullptr && object->IsChildOf(target)) {
        add(i);
      }
    }
  }
  return out;
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  if (argc < 4) return;
  CInstance* made = Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetReal(args, 0),
                                                Arg_GetReal(args, 1), Arg_GetInt32(args, 2));
  if (made != nullptr) RValue_SetReal(result, made->id);
}

void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args) {
  RValue_SetReal(result, 0);
  const int32_t target = argc >= 1 ? Arg_GetInt32(args, 0) : kTargetSelf;
  const bool execute = argc >= 2 ? Arg_GetBool(args, 1) : true;
  Instance_DestroyTarget(self, other, target, execute);
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args) {
  RValue_SetReal(result, argc >= 1 && Instance_ExistsTarget(self, other, Arg_GetInt32(args, 0)));
}

// The instance rows of the family's table, in its order.
constexpr BuiltinListEntry kRows[] = {
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"instance_exists", F_InstanceExists, 1},
};

}  // namespace

CInstance* Command_InstanceCreateDepth(int32_t object, double x, double y, int32_t depth) {
  CRoom* room = Room_Current();
  if (room == nullptr) return nullptr;
  if (!Object_Exists(object)) {
    Error_Runtime("Creating instance for non-existing object: %d", object);
    return nullptr;
  }
  CInstance* instance = Instance_Create(x, y, object);
  if (instance == nullptr) return nullptr;
  // Instance_Create appends; the new instance takes its place by depth.
  room->DetachInstance(instance);
  instance->depth = static_cast<float>(depth);
  room->InsertInstanceByDepth(instance);
  Event_Perform(instance, instance, EVENT_PRECREATE, 0);
  Event_Perform(instance, instance, EVENT_CREATE, 0);
  instance->instanceFlags |= INSTANCE_FLAG_CREATED;
  return instance;
}

void Command_InstanceDestroy(CInstance* instance) {
  if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) return;
  instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
  Event_Perform(instance, instance, EVENT_DESTROY, 0);
  Event_Perform(instance, instance, EVENT_CLEANUP, 0);
  Instance_MarkDestroyed(instance);
}

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent) {
  for (CInstance* i : LiveTargets(self, other, target)) {
    if (!Live(i)) continue;  // an earlier one's events may have destroyed it
    if (executeEvent) {
      Command_InstanceDestroy(i);
    } else {
      Event_Perform(i, i, EVENT_CLEANUP, 0);
      Instance_MarkDestroyed(i);
    }
  }
}

bool Instance_ExistsTarget(CInstance* self, CInstance* other, int32_t target) {
  return !LiveTargets(self, other, target).empty();
}

void InstanceCommands_Register() {
  Function_RegisterTable(kRows);
}
