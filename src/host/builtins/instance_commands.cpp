// Instance life cycle for scripts: create at a depth or on a layer, copy, change object,
// destroy (with or without the Destroy event), the queries over the live instances (exists,
// number and find through the instance iterator, id by position in the room's list), and
// activation and deactivation.
#include "host/instance_commands.h"

#include <vector>

#include "core/console.h"
#include "host/events.h"
#include "host/main_loop.h"
#include "room/instance_lists.h"
#include "room/object.h"
#include "room/room.h"
#include "sprite/sprite.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace {

// Target numbers below the first instance id name objects; -1 self, -2 other, -3 all, -4 noone.
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kTargetSelf = -1, kTargetOther = -2, kTargetAll = -3, kNoone = -4;

bool Live(const CInstance* i) {
  return (i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

// Self and other reach the built-ins as any object (a struct's method may call them).
CInstance* AsInstance(CInstance* object) {
  return object != nullptr && object->type == OBJECT_INSTANCE ? object : nullptr;
}

// The live instances a target designates, taken before any event runs (events may make and
// destroy instances while the caller walks the result).
std::vector<CInstance*> LiveTargets(CInstance* self, CInstance* other, int32_t target) {
  std::vector<CInstance*> out;
  Instance_ForEachLive(target, self, other, [&out](CInstance* i) {
    out.push_back(i);
    return true;
  });
  return out;
}

// A target argument: a number, or in reference mode the instance itself.
int32_t TargetArg(const RValue* args, int index) {
  const RValue& v = args[index];
  if (v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->type == OBJECT_INSTANCE)
    return static_cast<CInstance*>(v.obj)->id;
  return Arg_GetInt32(args, index);
}

// Header flag bit 15: the load turns the object runtime on with it.
bool ReferenceMode() {
  return Object_Hooks().objectRuntime;
}

// An instance result: the instance itself in reference mode, else its id; `none` without one.
void SetInstanceResult(RValue& result, CInstance* instance, double none) {
  if (instance == nullptr) {
    RValue_SetReal(result, none);
  } else if (ReferenceMode()) {
    result.Free();
    result.kind = VALUE_OBJECT;
    result.obj = instance;
  } else {
    RValue_SetReal(result, instance->id);
  }
}

// Pre-Create then Create, and the creation-done flag.
void PerformCreate(CInstance* instance) {
  Event_Perform(instance, instance, EVENT_PRECREATE, 0);
  Event_Perform(instance, instance, EVENT_CREATE, 0);
  instance->instanceFlags |= INSTANCE_FLAG_CREATED;
}

// The point test of the position built-ins: the precise one.
bool ContainsPoint(CInstance* i, double x, double y) {
  return i->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true);
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  if (argc < 4) return;
  // Positions are read as single precision, as the built-ins' table gives their reals.
  CInstance* made = Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetFloat(args, 0),
                                                Arg_GetFloat(args, 1), Arg_GetInt32(args, 2));
  SetInstanceResult(result, made, -1);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, kNoone);
  if (argc < 4) return;
  const int32_t object = Arg_GetInt32(args, 3);
  const double x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  CInstance* made = args[2].Kind() == VALUE_STRING
                        ? Command_InstanceCreateLayerName(object, x, y, Arg_GetString(args, 2))
                        : Command_InstanceCreateLayer(object, x, y, Arg_GetInt32(args, 2));
  SetInstanceResult(result, made, kNoone);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  const bool perform = argc >= 1 && Arg_GetBool(args, 0);
  CInstance* copy = Command_InstanceCopy(AsInstance(self), perform);
  if (copy != nullptr) RValue_SetReal(result, copy->id);  // a real in every mode
}

void F_InstanceChange(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;
  Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

void F_PositionChange(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 4) return;
  Command_PositionChange(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetInt32(args, 2),
                         Arg_GetBool(args, 3));
}

void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args) {
  const int32_t target = argc >= 1 ? TargetArg(args, 0) : kTargetSelf;
  const bool execute = argc >= 2 ? Arg_GetBool(args, 1) : true;
  if (target == kTargetSelf && self != nullptr && AsInstance(self) == nullptr) {
    Error_Runtime("not an instance");
    return;
  }
  Instance_DestroyTarget(self, other, target, execute);
}

void F_PositionDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) return;
  Command_PositionDestroy(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args) {
  RValue_SetReal(result, argc >= 1 && Instance_ExistsTarget(self, other, TargetArg(args, 0)));
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args) {
  RValue_SetReal(result, argc >= 1 ? Command_InstanceNumber(self, other, TargetArg(args, 0)) : 0);
}

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                    RValue* args) {
  RValue_SetReal(result, kNoone);
  if (argc < 2) return;
  int32_t n = Arg_GetInt32(args, 1);
  CInstance* found = nullptr;
  if (n >= 0) {
    Instance_ForEachLive(TargetArg(args, 0), self, other, [&](CInstance* i) {
      if (n-- > 0) return true;
      found = i;
      return false;
    });
  }
  SetInstanceResult(result, found, kNoone);
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, kNoone);
  const CRoom* room = Room_Current();
  if (argc < 1 || room == nullptr) return;
  const int32_t n = Arg_GetInt32(args, 0);
  if (n < 0 || n >= room->activeCount) return;
  const CInstance* i = room->activeFirst;
  for (int32_t k = 0; k < n && i != nullptr; ++k)
    i = i->roomNext;
  if (i != nullptr) RValue_SetReal(result, i->id);
}

// The instance rows of the family's table, in its order.
constexpr BuiltinListEntry kRows[] = {
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_create_layer", F_InstanceCreateLayer, 4},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"position_destroy", F_PositionDestroy, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_find", F_InstanceFind, 2},
    {"instance_id_get", F_InstanceIdGet, 1},
};

// Makes the instance and performs its create events; the room and object are checked.
CInstance* CreateAt(CRoom* room, int32_t object, double x, double y, float depth, int32_t layer) {
  CInstance* instance = Instance_Create(x, y, object);
  if (instance == nullptr) return nullptr;
  if (instance->depth != depth) {
    instance->depth = depth;
    room->DetachInstance(instance);
    room->InsertInstanceByDepth(instance);
  }
  if (layer >= 0) instance->layer = layer;
  if (Room_GameHasLayers()) {
    Layer_AddInstance(room, instance);
  } else if (layer >= 0) {
    instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
  }
  PerformCreate(instance);
  return instance;
}

bool CheckObject(int32_t object) {
  if (Object_Exists(object)) return true;
  Error_Runtime("Creating instance for non-existing object: %d", object);
  return false;
}

}  // namespace

CInstance* Command_InstanceCreateDepth(int32_t object, double x, double y, int32_t depth) {
  CRoom* room = Room_Current();
  if (room == nullptr || !CheckObject(object)) return nullptr;
  return CreateAt(room, object, x, y, static_cast<float>(depth), -1);
}

CInstance* Command_InstanceCreateLayer(int32_t object, double x, double y, int32_t layerId) {
  CRoom* room = Room_Current();
  if (room == nullptr || !CheckObject(object)) return nullptr;
  const CLayer* layer = room->FindLayer(layerId);
  if (layer == nullptr) {
    DebugConsole->Print("Specified layer does not exist\n");
    return nullptr;
  }
  return CreateAt(room, object, x, y, static_cast<float>(layer->depth), layer->id);
}

CInstance* Command_InstanceCreateLayerName(int32_t object, double x, double y, const char* name) {
  CRoom* room = Room_Current();
  if (room == nullptr || !CheckObject(object)) return nullptr;
  const CLayer* layer = room->FindLayer(name);
  if (layer == nullptr) {
    Error_Runtime("instance_create_layer :: specified layer \"%s\" does not exist", name);
    return nullptr;
  }
  return CreateAt(room, object, x, y, static_cast<float>(layer->depth), layer->id);
}

CInstance* Command_InstanceCopy(CInstance* source, bool performCreate) {
  CRoom* room = Room_Current();
  if (room == nullptr || source == nullptr) return nullptr;
  const int32_t id = ++Instance_LastId();
  auto* copy = new CInstance(id, source->objectIndex, source->x, source->y);
  copy->CopyFrom(*source, true);
  copy->id = id;
  // Not on a layer yet, and its creation is its own.
  copy->instanceFlags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_CREATED);
  Room_EnterInstance(room, copy);
  // The copy joins the source's layer (or the automatic layer of its depth).
  Layer_AddInstance(room, copy);
  if (performCreate) PerformCreate(copy);
  return copy;
}

void Command_InstanceChange(CInstance* instance, int32_t object, bool performEvents) {
  if (!Object_Exists(object)) {
    Error_Runtime("Asking to change into non-existing object: %d", object);
    return;
  }
  // A struct has no object to compare, so the type check comes first.
  if (AsInstance(instance) == nullptr) {
    Error_Runtime("not an instance");
    return;
  }
  if (instance->objectIndex == object) return;
  if (performEvents && (instance->instanceFlags & INSTANCE_FLAG_DESTROYED) == 0) {
    Event_Perform(instance, instance, EVENT_DESTROY, 0);
    Event_Perform(instance, instance, EVENT_CLEANUP, 0);
  }
  instance->ChangeObject(object);
  if (performEvents) {
    Event_Perform(instance, instance, EVENT_PRECREATE, 0);
    Event_Perform(instance, instance, EVENT_CREATE, 0);
  }
}

void Command_PositionChange(double x, double y, int32_t object, bool performEvents) {
  if (!Object_Exists(object)) {
    Error_Runtime("Asking to change into non-existing object: %d", object);
    return;
  }
  for (CInstance* i : LiveTargets(nullptr, nullptr, kTargetAll)) {
    if (ContainsPoint(i, x, y)) Command_InstanceChange(i, object, performEvents);
  }
}

void Command_InstanceDestroy(CInstance* instance) {
  if (AsInstance(instance) == nullptr) {
    Error_Runtime("not an instance");
    return;
  }
  if ((instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) return;
  instance->instanceFlags |= INSTANCE_FLAG_DESTROYED;
  Event_Perform(instance, instance, EVENT_DESTROY, 0);
  Event_Perform(instance, instance, EVENT_CLEANUP, 0);
  Instance_MarkDestroyed(instance);
}

void Command_PositionDestroy(double x, double y) {
  for (CInstance* i : LiveTargets(nullptr, nullptr, kTargetAll)) {
    if (Live(i) && ContainsPoint(i, x, y)) Command_InstanceDestroy(i);
  }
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
  bool found = false;
  Instance_ForEachLive(target, self, other, [&found](CInstance*) {
    found = true;
    return false;
  });
  return found;
}

int32_t Command_InstanceNumber(CInstance* self, CInstance* other, int32_t target) {
  if (target != kTargetSelf && target != kTargetOther && Room_Current() == nullptr) return 0;
  // Instances whose object changed this step count under their new object only (they stay on
  // the old object's list until the frame flushes the change); instances activated this step
  // count once however often the activation-change list holds them.
  int32_t count = 0;
  Instance_ForEachLive(target, self, other, [&count](CInstance*) {
    ++count;
    return true;
  });
  return count;
}

void InstanceCommands_Register() {
  Function_RegisterTable(kRows);
}

// ---------------------------------------------------------------------------
// Activation and deactivation: a built-in only flips flag bit 1 and enters the instance in
// the activation-change list; the room's lists follow when the frame flushes that list.

namespace {

void Deactivate(CInstance* i) {
  Run_QueueActivationChange(i);
  i->SetDeactivated(true);
}

void Activate(CInstance* i) {
  Run_QueueActivationChange(i);
  i->SetDeactivated(false);
}

bool Deleted(const CInstance* i) {
  return (i->instanceFlags & INSTANCE_FLAG_DELETED) != 0;
}

bool Deactivated(const CInstance* i) {
  return (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
}

// The region of the region built-ins and the side they want, shared with their tests.
struct Region {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool inside = true;
};
Region g_region;

void SetRegion(float left, float top, float width, float height, bool inside) {
  g_region = {left, top, left + width, top + height, inside};
}

// Outside the region by the instance's box (refreshed when stale): touching counts as inside.
bool BoxOutside(CInstance* i) {
  i->ComputeBoundingBox();
  return static_cast<float>(i->bboxBottom) < g_region.y1 ||
         static_cast<float>(i->bboxTop) > g_region.y2 ||
         static_cast<float>(i->bboxRight) < g_region.x1 ||
         static_cast<float>(i->bboxLeft) > g_region.x2;
}

void Region_DeactivateTest(CInstance* i, void*) {
  if (!Live(i)) return;
  if (BoxOutside(i) == g_region.inside) return;  // on the side the call keeps
  Deactivate(i);
}

void Region_ActivateTest(CInstance* i, void*) {
  bool outside;
  if (Sprite_Get(i->spriteIndex) != nullptr || Sprite_Get(i->maskIndex) != nullptr) {
    outside = BoxOutside(i);
  } else {
    // No sprite and no mask: the position.
    outside = i->y > g_region.y2 || i->y < g_region.y1 || i->x > g_region.x2 ||
              i->x < g_region.x1;
  }
  if (outside != g_region.inside && !Deleted(i) && Deactivated(i)) Activate(i);
}

// notme: a calling instance not marked for deletion stays active.
void KeepCaller(CInstance* self, bool notme) {
  CInstance* caller = AsInstance(self);
  if (caller == nullptr || !notme || Deleted(caller)) return;
  Activate(caller);
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Command_InstanceDeactivateAll(self, argc >= 1 && Arg_GetBool(args, 0));
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args) {
  if (argc >= 1) Command_InstanceDeactivateObject(self, other, TargetArg(args, 0));
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int32_t argc,
                                RValue* args) {
  if (argc < 6) return;
  Command_InstanceDeactivateRegion(
      self, static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)),
      static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)),
      Arg_GetBool(args, 4), Arg_GetBool(args, 5));
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  Command_InstanceActivateAll();
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int32_t argc,
                              RValue* args) {
  if (argc >= 1) Instance_ActivateTarget(self, other, TargetArg(args, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 5) return;
  Command_InstanceActivateRegion(
      static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)),
      static_cast<float>(Arg_GetReal(args, 2)), static_cast<float>(Arg_GetReal(args, 3)),
      Arg_GetBool(args, 4));
}

// The activation rows of the family's table, in its order (after the room and game rows).
constexpr BuiltinListEntry kActivationRows[] = {
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
};

}  // namespace

void Command_InstanceDeactivateAll(CInstance* self, bool notme) {
  // Flag changes only mark the snapshot stale; nothing here asks for it again.
  for (CInstance* i : Room_SnapshotActive()) {
    if (Live(i)) Deactivate(i);
  }
  KeepCaller(self, notme);
}

void Command_InstanceDeactivateObject(CInstance* self, CInstance* other, int32_t target) {
  // Gathered first, so the walk does not read the change list it would grow.
  std::vector<CInstance*> gathered;
  Instance_ForEachLive(target, self, other, [&gathered](CInstance* i) {
    i->SetDeactivated(true);
    gathered.push_back(i);
    return true;
  });
  for (CInstance* i : gathered)
    Run_QueueActivationChange(i);
}

void Command_InstanceDeactivateRegion(CInstance* self, float left, float top, float width,
                                      float height, bool inside, bool notme) {
  SetRegion(left, top, width, height, inside);
  Room_SnapshotActive(Region_DeactivateTest, nullptr);
  CInstance* caller = AsInstance(self);
  if (caller != nullptr && Deactivated(caller)) KeepCaller(caller, notme);
}

void Command_InstanceActivateAll() {
  for (CInstance* i : Room_SnapshotDeactivated()) {
    if (Deactivated(i) && !Deleted(i)) Activate(i);
  }
}

void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target) {
  if (target == kTargetSelf || target == kTargetOther) {
    CInstance* i = AsInstance(target == kTargetSelf ? self : other);
    if (i != nullptr && !Deleted(i)) Activate(i);
  } else if (target == kTargetAll) {
    Command_InstanceActivateAll();
  } else if (target >= kFirstInstanceId) {
    CInstance* i = Instance_Find(target);
    if (i != nullptr && !Deleted(i) && Deactivated(i)) Activate(i);
  } else {
    // The object lists do not hold deactivated instances: the snapshot is walked instead.
    for (CInstance* i : Room_SnapshotDeactivated()) {
      if (Deactivated(i) && !Deleted(i) && Instance_IsOfObject(i, target)) Activate(i);
    }
  }
}

void Command_InstanceActivateRegion(float left, float top, float width, float height,
                                    bool inside) {
  SetRegion(left, top, width, height, inside);
  Room_SnapshotDeactivated(Region_ActivateTest, nullptr);
}

void InstanceActivation_Register() {
  Function_RegisterTable(kActivationRows);
}
