// Rooms at run time: active instance lists, the current room, instance making and removal, and
// the runtime's hooks over instances and objects.
#include "room/room.h"

#include "sprite/sprite.h"
#include "room/object.h"

namespace {

CRoom* g_current = nullptr;
void (*g_freeHook)(CInstance*) = nullptr;

void FreeInstance(CInstance* instance) {
  if (g_freeHook != nullptr) g_freeHook(instance);
  delete instance;
}

// The runtime's instance hooks.
bool ForEachActive(InstanceVisitor visit, void* context) {
  if (g_current == nullptr) return false;
  for (CInstance* i = g_current->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if (!visit(i, context)) break;
    i = next;
  }
  return true;
}

bool ForEachOfObject(int32_t objectIndex, InstanceVisitor visit, void* context) {
  const CObjectGM* object = Object_Get(objectIndex);
  if (object == nullptr) return false;
  for (CInstance* i = object->firstInstance; i != nullptr;) {
    CInstance* next = i->objectNext;
    if (!visit(i, context)) break;
    i = next;
  }
  return true;
}

CInstance* AsInstance(KZObjectBase* object) {
  return object != nullptr && object->type == OBJECT_INSTANCE ? static_cast<CInstance*>(object)
                                                              : nullptr;
}

}  // namespace

CRoom::~CRoom() {
  FreeActiveInstances();
  if (g_current == this) g_current = nullptr;
}

void CRoom::CopySettings(const CRoom& other) {
  record = other.record;
  caption = other.caption;
  width = other.width;
  height = other.height;
  speed = other.speed;
  persistent = other.persistent;
  creationCode = other.creationCode;
  viewsEnabled = other.viewsEnabled;
  for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k)
    views[k] = other.views[k];
}

void CRoom::InitNewRoomData() {
  const CRoom defaults;
  CopySettings(defaults);
  speed = 30;
}

void CRoom::CopyFrom(const CRoom& other, bool, bool) {
  CopySettings(other);
}

void CRoom::AddInstance(CInstance* instance) {
  instance->roomPrev = activeLast;
  instance->roomNext = nullptr;
  if (activeLast != nullptr)
    activeLast->roomNext = instance;
  else
    activeFirst = instance;
  activeLast = instance;
  ++activeCount;
}

void CRoom::DetachInstance(CInstance* instance) {
  if (instance->roomPrev != nullptr)
    instance->roomPrev->roomNext = instance->roomNext;
  else if (activeFirst == instance)
    activeFirst = instance->roomNext;
  else
    return;  // not on this list
  if (instance->roomNext != nullptr)
    instance->roomNext->roomPrev = instance->roomPrev;
  else
    activeLast = instance->roomPrev;
  instance->roomPrev = instance->roomNext = nullptr;
  --activeCount;
}

void CRoom::RemoveDestroyedInstances() {
  if (destroyedCount == 0) return;
  destroyedCount = 0;
  for (CInstance* i = activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if ((i->instanceFlags & INSTANCE_FLAG_DELETED) != 0) {
      DetachInstance(i);
      FreeInstance(i);
    }
    i = next;
  }
}

void CRoom::FreeActiveInstances() {
  while (activeFirst != nullptr) {
    CInstance* i = activeFirst;
    DetachInstance(i);
    FreeInstance(i);
  }
}

void CRoom::InsertInstanceByDepth(CInstance* instance) {
  CInstance* before = activeFirst;
  while (before != nullptr && before->depth >= instance->depth)
    before = before->roomNext;
  if (before == nullptr) {
    AddInstance(instance);
    return;
  }
  instance->roomNext = before;
  instance->roomPrev = before->roomPrev;
  if (before->roomPrev != nullptr)
    before->roomPrev->roomNext = instance;
  else
    activeFirst = instance;
  before->roomPrev = instance;
  ++activeCount;
}

void Room_SetInstanceFreeHook(void (*hook)(CInstance* instance)) {
  g_freeHook = hook;
}

CRoom* Room_Current() {
  return g_current;
}

void Room_SetCurrent(CRoom* room) {
  g_current = room;
}

CInstance* Instance_Create(double x, double y, int32_t objectIndex) {
  const CObjectGM* object = Object_Get(objectIndex);
  if (g_current == nullptr || object == nullptr) return nullptr;
  auto* instance = new CInstance(++Instance_LastId(), objectIndex, x, y);
  instance->spriteIndex = object->spriteIndex;
  instance->maskIndex = object->maskIndex;
  if ((object->flags & OBJECT_DEF_PERSISTENT) != 0)
    instance->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
  Object_AddInstance(instance);
  g_current->AddInstance(instance);
  return instance;
}

void Instance_MarkDestroyed(CInstance* instance) {
  if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_DELETED) != 0) return;
  instance->instanceFlags |= INSTANCE_FLAG_DELETED;
  if (g_current != nullptr) ++g_current->destroyedCount;
}

CInstance* Instance_Find(int32_t id) {
  if (g_current == nullptr) return nullptr;
  for (CInstance* i = g_current->activeFirst; i != nullptr; i = i->roomNext) {
    if (i->id == id) return i;
  }
  return nullptr;
}

void Room_InstallServices() {
  InstanceServices& s = Instance_Services();
  s.forEachActive = ForEachActive;
  s.forEachOfObject = ForEachOfObject;
  s.findById = [](int32_t id) -> KZObjectBase* { return Instance_Find(id); };
  s.flags = [](KZObjectBase* o) -> uint32_t {
    CInstance* i = AsInstance(o);
    return i != nullptr ? i->instanceFlags : 0;
  };
  s.objectIndex = [](KZObjectBase* o) -> int32_t {
    CInstance* i = AsInstance(o);
    return i != nullptr ? i->objectIndex : -1;
  };
  s.instanceId = [](KZObjectBase* o) -> int32_t {
    CInstance* i = AsInstance(o);
    return i != nullptr ? i->id : -1;
  };
  s.objectParent = [](int32_t index) -> int32_t {
    const CObjectGM* object = Object_Get(index);
    return object != nullptr ? object->parent : -1;
  };
  s.objectExists = Object_Exists;
  Runtime_Services().objectGetName = Object_GetName;
}
