// Instance iteration: the pending lists, the activation snapshots and CInstanceIterator.
#include "room/instance_lists.h"

#include "room/collision_tree.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/variable_slot.h"

namespace {

std::vector<CInstance*> g_objectChanges;
std::vector<CInstance*> g_activationChanges;

struct Snapshot {
  std::vector<CInstance*> items;
  bool stale = true;
};
Snapshot g_active;
Snapshot g_deactivated;

constexpr uint32_t kLiveBits = INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED;

bool InActiveSnapshot(const CInstance* i) {
  return (i->instanceFlags & kLiveBits) == 0;
}

bool InDeactivatedSnapshot(const CInstance* i) {
  return (i->instanceFlags & kLiveBits) == INSTANCE_FLAG_DEACTIVATED;
}

// The snapshot's walk: the active list, then the deactivated list, each only when it can hold
// members (the other list only while activation changes are pending). Each instance is tested
// when the walk reaches it, so a visitor that changes flags is seen by the later tests.
template <typename Visit>
void WalkSnapshot(bool (*member)(const CInstance*), bool activeSide, Visit visit) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  const bool both = !g_activationChanges.empty();
  if (activeSide || both) {
    for (CInstance* i = room->activeFirst; i != nullptr;) {
      CInstance* next = i->roomNext;
      if (member(i)) visit(i);
      i = next;
    }
  }
  if (!activeSide || both) {
    for (CInstance* i = room->deactivatedFirst; i != nullptr;) {
      CInstance* next = i->roomNext;
      if (member(i)) visit(i);
      i = next;
    }
  }
}

const std::vector<CInstance*>& Request(Snapshot& s, bool (*member)(const CInstance*),
                                       bool activeSide) {
  if (s.stale) {
    s.items.clear();
    WalkSnapshot(member, activeSide, [&s](CInstance* i) { s.items.push_back(i); });
    s.stale = false;
  }
  return s.items;
}

void RequestWalk(Snapshot& s, bool (*member)(const CInstance*), bool activeSide,
                 void (*visit)(CInstance*, void*), void* context) {
  WalkSnapshot(member, activeSide, [&](CInstance* i) { visit(i, context); });
  s.stale = true;
}

}  // namespace

std::vector<CInstance*>& Room_ObjectChangeList() {
  return g_objectChanges;
}

std::vector<CInstance*>& Room_ActivationChangeList() {
  return g_activationChanges;
}

const std::vector<CInstance*>& Room_SnapshotActive() {
  return Request(g_active, InActiveSnapshot, true);
}

const std::vector<CInstance*>& Room_SnapshotDeactivated() {
  return Request(g_deactivated, InDeactivatedSnapshot, false);
}

void Room_SnapshotActive(void (*visit)(CInstance*, void*), void* context) {
  RequestWalk(g_active, InActiveSnapshot, true, visit, context);
}

void Room_SnapshotDeactivated(void (*visit)(CInstance*, void*), void* context) {
  RequestWalk(g_deactivated, InDeactivatedSnapshot, false, visit, context);
}

namespace {
void MarkSpriteUser(CInstance* instance, void* context) {
  const int32_t sprite = *static_cast<const int32_t*>(context);
  if (instance->spriteIndex != sprite && instance->maskIndex != sprite) return;
  instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
  CollisionTree_MarkMoved(instance);
}
}  // namespace

void Room_MarkSpriteUsers(int32_t sprite) {
  Room_SnapshotActive(MarkSpriteUser, &sprite);
  Room_SnapshotDeactivated(MarkSpriteUser, &sprite);
}

void Room_MarkSnapshotsStale() {
  g_active.stale = true;
  g_deactivated.stale = true;
}

bool Instance_IsOfObject(const CInstance* instance, int32_t object) {
  if (instance->objectIndex == object) return true;
  const CObjectGM* def = Object_Get(instance->objectIndex);
  return def != nullptr && def->IsChildOf(object);
}

// ---------------------------------------------------------------------------
// CInstanceIterator

void CInstanceIterator::Begin(int32_t selector, KZObjectBase* self, KZObjectBase* other) {
  node_ = nullptr;
  roomPosition_ = nullptr;
  object_ = nullptr;
  single_ = nullptr;
  selector_ = selector;
  state_ = kSingle;
  pendingIndex_ = 0;
  switch (selector) {
    case TARGET_SELF:
      single_ = self;
      return;
    case TARGET_OTHER:
      single_ = other;
      return;
    case TARGET_GLOBAL:
      single_ = Variable_GetGlobalObject();
      return;
    case TARGET_ALL:
      if (const CRoom* room = Room_Current()) {
        roomPosition_ = room->activeFirst;
        state_ = kRoom;
      }
      return;
    default:
      break;
  }
  if (selector >= TARGET_INSTANCE_BASE) {
    single_ = Instance_Find(selector);
    return;
  }
  // Any other negative value (noone among them) is an object index no object has.
  state_ = kObjectList;
  object_ = Object_Get(selector);
  if (object_ == nullptr) {
    state_ = kFinished;
    return;
  }
  node_ = object_->familyFirst;
  if (node_ == nullptr || node_->instance == nullptr) state_ = kObjectChanges;
}

CInstance* CInstanceIterator::ScanPending(const std::vector<CInstance*>& list) {
  for (; pendingIndex_ < list.size(); ++pendingIndex_) {
    CInstance* i = list[pendingIndex_];
    if (i->objectIndex == selector_) return i;
  }
  return nullptr;
}

KZObjectBase* CInstanceIterator::Current() {
  switch (state_) {
    case kSingle:
      return single_;
    case kRoom:
      return roomPosition_;
    case kObjectList:
      return node_ != nullptr ? node_->instance : nullptr;
    case kObjectChanges:
      if (CInstance* i = ScanPending(g_objectChanges)) return i;
      pendingIndex_ = 0;
      state_ = kActivationChanges;
      [[fallthrough]];
    case kActivationChanges:
      if (CInstance* i = ScanPending(g_activationChanges)) return i;
      pendingIndex_ = 0;
      state_ = kFinished;
      return nullptr;
    default:
      return nullptr;
  }
}

void CInstanceIterator::Next() {
  switch (state_) {
    case kSingle:
      single_ = nullptr;
      return;
    case kRoom:
      if (roomPosition_ != nullptr) roomPosition_ = roomPosition_->roomNext;
      return;
    case kObjectList:
      node_ = node_ != nullptr ? node_->next : nullptr;
      if (node_ == nullptr || node_->instance == nullptr) {
        state_ = kObjectChanges;
        pendingIndex_ = 0;
      }
      return;
    case kObjectChanges:
    case kActivationChanges: {
      const size_t count =
          state_ == kObjectChanges ? g_objectChanges.size() : g_activationChanges.size();
      if (pendingIndex_ < count) {
        ++pendingIndex_;
      } else {
        pendingIndex_ = 0;
        ++state_;
      }
      return;
    }
    default:
      return;
  }
}
