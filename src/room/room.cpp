// Rooms at run time: active instance lists, the current room, instance making and removal, and
// the runtime's hooks over instances and objects.
#include "room/room.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "room/collision_tree.h"
#include "room/instance_lists.h"
#include "room/object.h"
#include "runtime/gc.h"
#include "sprite/sprite.h"

namespace {

CRoom* g_current = nullptr;
bool g_gameHasLayers = false;
// A purge of more pending deletions than this drops the spatial tree and rebuilds it once
// instead of removing each instance from it.
constexpr int32_t kPurgeRebuildAbove = 250;
// Id -> instance of every instance a room lists (the last one listed wins when two rooms hold
// the same id); lookups confirm that the current room lists it.
std::unordered_map<int32_t, CInstance*> g_ids;

void ListId(CInstance* instance) {
  g_ids[instance->id] = instance;
}

void UnlistId(const CInstance* instance) {
  auto it = g_ids.find(instance->id);
  if (it != g_ids.end() && it->second == instance) g_ids.erase(it);
}

void FreeInstance(CInstance* instance) {
  Room_FreeInstance(instance);
}

// While the collector runs, the root container keeps every instance a room lists alive.
void EnterRoot(CInstance* instance) {
  if (GC_State().collectorEnabled) GC_AddRoot(instance);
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
  Layer_FreeRoomLayers(this);
  FreeActiveInstances();
  FreeDeactivatedInstances();
  if (g_current == this) g_current = nullptr;
}

RoomPhysicsHooks& Room_PhysicsHooks() {
  static RoomPhysicsHooks hooks;
  return hooks;
}

void PhysicsWorldDeleter::operator()(CPhysicsWorld* world) const {
  if (world != nullptr && Room_PhysicsHooks().destroyWorld != nullptr)
    Room_PhysicsHooks().destroyWorld(world);
}

void CRoom::CopySettings(const CRoom& other) {
  record = other.record;
  caption = other.caption;
  ownedCaption = other.ownedCaption;
  width = other.width;
  height = other.height;
  speed = other.speed;
  persistent = other.persistent;
  creationCode = other.creationCode;
  viewsEnabled = other.viewsEnabled;
  clearViewBackground = other.clearViewBackground;
  clearDisplayBuffer = other.clearDisplayBuffer;
  colour = other.colour;
  showColour = other.showColour;
  recordVersion = other.recordVersion;
  views = other.views;
  // Layer-based data: each view gets its own clone of the source view's camera. A row of
  // defaults whose clones are all "none" stays shared.
  if (g_gameHasLayers) {
    const RoomCameraHooks& cameras = Room_CameraHooks();
    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
      const int32_t camera =
          cameras.cloneCamera != nullptr ? cameras.cloneCamera(other.views[k].cameraId) : -1;
      if (std::as_const(views)[k].cameraId != camera) views[k].cameraId = camera;
    }
  }
  backgrounds = other.backgrounds;
  instanceRecords = other.instanceRecords;
  tileRecords = other.tileRecords;
  sequences = other.sequences;
  // Layers exist, with their instance elements unbound, before any instance is made.
  if (other.layerData.first != nullptr || layerData.first != nullptr)
    Layer_CopyRoomLayers(this, &other);
  CopyPhysicsSettings(other);
}

void CRoom::CopyPhysicsSettings(const CRoom& other) {
  physics = other.physics;
  gravityX = other.gravityX;
  gravityY = other.gravityY;
  pixelToMetre = other.pixelToMetre;
  physicsWorld.reset();
  if (other.physicsWorld && Room_PhysicsHooks().copyWorld != nullptr)
    physicsWorld.reset(Room_PhysicsHooks().copyWorld(*other.physicsWorld));
}

void CRoom::InitNewRoomData() {
  const CRoom defaults;
  CopySettings(defaults);
  speed = 30;
}

int32_t CRoom::AddInstanceRecord(double x, double y, int32_t object) {
  // Truncation saturates: a script's out-of-range coordinate must not be undefined behaviour.
  auto truncated = [](double v) {
    if (std::isnan(v)) return 0.0;
    return std::trunc(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
  };
  RoomInstanceRecord r;
  r.id = ++Instance_LastId();
  r.object = object;
  r.x = truncated(x);
  r.y = truncated(y);
  instanceRecords.push_back(r);
  return r.id;
}

void CRoom::CopyFrom(const CRoom& other, bool, bool) {
  if (&other == this) return;
  CopySettings(other);  // the world too: the same settings, none of the bodies
  tiles = other.tiles;
}

void CRoom::SetCaption(const char* text) {
  ownedCaption = text != nullptr ? std::make_shared<const std::string>(text) : nullptr;
  caption = ownedCaption != nullptr ? ownedCaption->c_str() : nullptr;
}

void CRoom::CreateTiles() {
  tiles.clear();
  tiles.reserve(tileRecords.size());
  for (const TileListRecord& r : tileRecords)
    tiles.push_back(Tile_FromRecord(r));
}

void CRoom::UpdateLayerDepth(CInstance* instance) {
  if (Room_GameHasLayers()) Layer_OnInstanceDepthChanged(this, instance);
}

void CRoom::CreateInstances(const std::vector<int32_t>& carriedIds) {
  creationList.clear();
  creationList.reserve(instanceRecords.size());
  for (const RoomInstanceRecord& r : instanceRecords) {
    if (!Object_Exists(r.object) || Instance_Find(r.id) != nullptr) continue;
    if (std::find(carriedIds.begin(), carriedIds.end(), r.id) != carriedIds.end()) {
      creationList.push_back({r.id, r.preCreateCode, r.creationCode});
      continue;
    }
    auto* instance = new CInstance(r.id, r.object, r.x, r.y, true);
    instance->SetImageXScale(r.xScale);
    instance->SetImageYScale(r.yScale);
    instance->imageSpeed = r.imageSpeed;
    // The record's index is also where the sprite's own sequence starts (taken as a frame).
    instance->imageIndex = static_cast<float>(r.imageIndex);
    instance->sequenceHead = instance->sequencePreviousHead = instance->imageIndex;
    instance->SetImageAngle(r.angle);
    instance->SetImageBlend(r.colour & 0xFFFFFFu);
    instance->SetImageAlpha(static_cast<float>(r.colour >> 24) / 255.0f);
    instance->CreatePhysicsFixture(this);
    // Its layer's element waits for it (layers were copied before any instance was made).
    if (CLayer* layer = Layer_FindLayerById(this, Layer_GetInstanceLayerId(this, r.id)))
      Layer_AddInstanceToLayer(this, layer, instance);
    Room_EnterInstance(this, instance);
    creationList.push_back({r.id, r.preCreateCode, r.creationCode});
  }
}

namespace {

// Links and unlinks of one of a room's two lists.
void Append(CInstance*& first, CInstance*& last, int32_t& count, CInstance* instance) {
  instance->roomPrev = last;
  instance->roomNext = nullptr;
  if (last != nullptr)
    last->roomNext = instance;
  else
    first = instance;
  last = instance;
  ++count;
  Room_MarkSnapshotsStale();
}

// False when the instance is not on the list.
bool Unlink(CInstance*& first, CInstance*& last, int32_t& count, CInstance* instance) {
  if (instance->roomPrev != nullptr)
    instance->roomPrev->roomNext = instance->roomNext;
  else if (first == instance)
    first = instance->roomNext;
  else
    return false;
  if (instance->roomNext != nullptr)
    instance->roomNext->roomPrev = instance->roomPrev;
  else
    last = instance->roomPrev;
  instance->roomPrev = instance->roomNext = nullptr;
  --count;
  Room_MarkSnapshotsStale();
  return true;
}

// Leaves the object lists it stands in: its own object's and, while an object change is
// waiting for the flush, the old object's.
void LeaveObjectLists(CInstance* instance) {
  Object_RemoveInstance(instance);
  if (instance->previousObject >= 0) {
    const int32_t now = instance->objectIndex;
    instance->objectIndex = instance->previousObject;
    Object_RemoveInstance(instance);
    instance->objectIndex = now;
  }
}

}  // namespace

void CRoom::AddInstance(CInstance* instance) {
  ListId(instance);
  Append(activeFirst, activeLast, activeCount, instance);
  if (this == g_current) CollisionTree_AddInstance(instance);
}

void CRoom::AddDeactivatedInstance(CInstance* instance) {
  ListId(instance);
  instance->instanceFlags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
  Append(deactivatedFirst, deactivatedLast, deactivatedCount, instance);
}

void CRoom::DetachInstance(CInstance* instance) {
  const bool deactivated = (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0;
  const bool held = deactivated
                        ? Unlink(deactivatedFirst, deactivatedLast, deactivatedCount, instance)
                        : Unlink(activeFirst, activeLast, activeCount, instance);
  if (!held) return;  // not on this room's lists
  instance->instanceFlags &= ~INSTANCE_FLAG_IN_DEACTIVATED_LIST;
  UnlistId(instance);
}

void CRoom::ApplyActivation() {
  for (CInstance* i = deactivatedFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if ((i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0) {
      Unlink(deactivatedFirst, deactivatedLast, deactivatedCount, i);
      i->instanceFlags &= ~INSTANCE_FLAG_IN_DEACTIVATED_LIST;
      InsertInstanceByDepth(i);
      Object_AddInstance(i);
      Layer_RepositionInstanceElement(this, i);
      // The tree may have been rebuilt from the active list while it was away.
      if (this == g_current) CollisionTree_AddInstance(i);
    }
    i = next;
  }
  for (CInstance* i = activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if ((i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) {
      Unlink(activeFirst, activeLast, activeCount, i);
      Append(deactivatedFirst, deactivatedLast, deactivatedCount, i);
      LeaveObjectLists(i);
      i->instanceFlags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
      Layer_RepositionInstanceElement(this, i);
    }
    i = next;
  }
  Room_MarkSnapshotsStale();
}

void CRoom::RemoveDestroyedInstances() {
  const int32_t pending = destroyedCount;
  if (pending == 0) return;
  int32_t left = pending;
  destroyedCount = 0;
  const bool rebuild = pending > kPurgeRebuildAbove && this == g_current;
  if (rebuild) CollisionTree_Drop();
  // The deactivated list is walked only while marked instances are still counted.
  for (CInstance* list : {activeFirst, deactivatedFirst}) {
    if (list == deactivatedFirst && left <= 0) break;
    for (CInstance* i = list; i != nullptr;) {
      CInstance* next = i->roomNext;
      if ((i->instanceFlags & INSTANCE_FLAG_DELETED) != 0) {
        Layer_RemoveInstance(this, i);
        DetachInstance(i);
        FreeInstance(i);
        --left;
      }
      i = next;
    }
  }
  if (rebuild) CollisionTree_Rebuild(false);
}

void CRoom::FreeActiveInstances() {
  while (activeFirst != nullptr) {
    CInstance* i = activeFirst;
    Layer_RemoveInstance(this, i);
    DetachInstance(i);
    FreeInstance(i);
  }
}

void CRoom::FreeDeactivatedInstances() {
  while (deactivatedFirst != nullptr) {
    CInstance* i = deactivatedFirst;
    Layer_RemoveInstance(this, i);
    DetachInstance(i);
    FreeInstance(i);
  }
}

void CRoom::InsertInstanceByDepth(CInstance* instance) {
  ListId(instance);
  Room_MarkSnapshotsStale();
  // Lowest depth at the head; an instance goes after every instance of its own depth. The walk
  // starts at the tail: new instances mostly share the depth of the last ones, so it is short.
  CInstance* after = activeLast;
  while (after != nullptr && after->depth > instance->depth)
    after = after->roomPrev;
  instance->roomPrev = after;
  instance->roomNext = after != nullptr ? after->roomNext : activeFirst;
  if (instance->roomNext != nullptr)
    instance->roomNext->roomPrev = instance;
  else
    activeLast = instance;
  if (after != nullptr)
    after->roomNext = instance;
  else
    activeFirst = instance;
  ++activeCount;
}

void Room_SetInstanceFreeHook(void (*hook)(CInstance* instance)) {
  Instance_ListHooks().leaveFrameLists = hook;
}

void Room_EnterInstance(CRoom* room, CInstance* instance) {
  EnterRoot(instance);
  room->InsertInstanceByDepth(instance);
  if (room == g_current) CollisionTree_AddInstance(instance);
}

void Room_FreeInstance(CInstance* instance) {
  instance->Unlink();
  if (GC_State().collectorEnabled && instance->tableSlot >= 0) {
    // Script values may still hold it: the collector frees it once nothing does.
    GC_RemoveRoot(instance);
  } else {
    if (instance->physicsObject != nullptr && Object_Hooks().deleteInstancePhysics != nullptr)
      Object_Hooks().deleteInstancePhysics(instance);
    delete instance;
  }
}

RoomCameraHooks& Room_CameraHooks() {
  static RoomCameraHooks hooks;
  return hooks;
}

bool Room_GameHasLayers() {
  return g_gameHasLayers;
}

void Room_SetGameHasLayers(bool layers) {
  g_gameHasLayers = layers;
}

CRoom* Room_Current() {
  return g_current;
}

void Room_SetCurrent(CRoom* room) {
  g_current = room;
  Room_MarkSnapshotsStale();
  if (room == nullptr) return;
  for (CInstance* list : {room->activeFirst, room->deactivatedFirst}) {
    for (CInstance* i = list; i != nullptr; i = i->roomNext)
      ListId(i);
  }
}

void Room_ForgetInstanceId(const CInstance* instance) {
  UnlistId(instance);
}

CInstance* Instance_Create(double x, double y, int32_t objectIndex) {
  const CObjectGM* object = Object_Get(objectIndex);
  if (g_current == nullptr || object == nullptr) return nullptr;
  auto* instance = new CInstance(++Instance_LastId(), objectIndex, x, y, true);
  instance->CreatePhysicsFixture(g_current);
  Room_EnterInstance(g_current, instance);
  return instance;
}

void Instance_MarkDestroyed(CInstance* instance) {
  if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_DELETED) != 0) return;
  instance->instanceFlags |= INSTANCE_FLAG_DELETED;
  Room_MarkSnapshotsStale();
  if (g_current != nullptr) ++g_current->destroyedCount;
}

CInstance* Instance_Find(int32_t id) {
  if (g_current == nullptr) return nullptr;
  // The current room's instances are all in the map (entering a room lists them again).
  auto it = g_ids.find(id);
  return it != g_ids.end() && g_current->HasInstance(it->second) ? it->second : nullptr;
}

void Room_InstallServices() {
  // A freed instance leaves its physics world with its root.
  Object_Hooks().deleteInstancePhysics = [](KZObjectBase* o) {
    CInstance* instance = AsInstance(o);
    if (instance != nullptr && instance->physicsObject != nullptr &&
        Room_PhysicsHooks().deleteInstancePhysics != nullptr)
      Room_PhysicsHooks().deleteInstancePhysics(instance);
  };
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
  s.objectCount = Object_Count;
  Runtime_Services().objectGetName = Object_GetName;
}
