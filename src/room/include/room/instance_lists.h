// Instance iteration and the lists behind it: the frame's object-change and activation-change
// lists, the cached snapshots of the current room's active and deactivated instances, and
// CInstanceIterator, which walks what a target selector names (-1 self, -2 other, -3 all, -5
// global, an instance id, or an object with its descendants).
#pragma once

#include <cstdint>
#include <vector>

#include "room/instance.h"
#include "room/object.h"
#include "runtime/variable_access.h"

// The frame's pending lists (the frame loop flushes them after every stage of the step): the
// instances whose object changed this step, and every instance an activation or deactivation
// built-in touched this step (one instance may stand in it several times).
std::vector<CInstance*>& Room_ObjectChangeList();
std::vector<CInstance*>& Room_ActivationChangeList();

// Snapshots of the current room: the live instances (flag bits 0 and 1 clear) of the active
// list, plus, while the activation-change list is not empty, those of the deactivated list; and
// the deactivated ones (bit 1 set, bit 0 clear) of the deactivated list plus, while the change
// list is not empty, those of the active list. A plain request rebuilds its array only when it
// is stale; a request with a visitor walks the same lists (the active list first, then the
// deactivated one, each from its head), tests each instance when it reaches it, and leaves the
// array stale. Every flag change of bit 0 or 1 and every list change makes both stale.
const std::vector<CInstance*>& Room_SnapshotActive();
const std::vector<CInstance*>& Room_SnapshotDeactivated();
void Room_SnapshotActive(void (*visit)(CInstance* instance, void* context), void* context);
void Room_SnapshotDeactivated(void (*visit)(CInstance* instance, void* context), void* context);
void Room_MarkSnapshotsStale();
// A sprite's origin, box or frames changed: every instance of the current room, active or
// deactivated, that shows it (as sprite or mask) gets a stale box and is queued for the spatial
// tree's refresh. Nothing without a current room.
void Room_MarkSpriteUsers(int32_t sprite);

// Target selectors besides the runtime's (all, noone and the first instance id).
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_GLOBAL = -5;

// Walks the instances a selector names and leaves the judgement of which count to the caller
// (it yields deleted and deactivated ones, and may yield one twice). Calling order: Begin, then
// Current (stop at null), use it, Next; Current may be called again without moving. For an
// object: the instances of the object and its descendants in the order they joined its
// including-children list, then the object-change list's instances of exactly this object,
// then the activation-change list's. Any other negative selector, or an object that does not
// exist, yields nothing; -3 without a current room yields nothing. The lists must not be freed
// while an iteration is open.
class CInstanceIterator {
 public:
  static constexpr int32_t kSingle = -1, kRoom = -2, kObjectList = 0, kObjectChanges = 1,
                           kActivationChanges = 2, kFinished = 3;

  void Begin(int32_t selector, KZObjectBase* self, KZObjectBase* other);
  // The instance (or, for -1, -2 and -5, the object) the iterator stands on; null at the end.
  KZObjectBase* Current();
  void Next();
  // Which source Current's result came from (one of the k constants).
  int32_t State() const { return state_; }

 private:
  CInstance* ScanPending(const std::vector<CInstance*>& list);

  const ObjectInstanceNode* node_ = nullptr;
  CInstance* roomPosition_ = nullptr;
  const CObjectGM* object_ = nullptr;
  KZObjectBase* single_ = nullptr;
  int32_t selector_ = 0;
  int32_t state_ = kFinished;
  size_t pendingIndex_ = 0;
};

// The instance when the object is a game instance with flag bits 0 and 1 clear; else null.
inline CInstance* Instance_IfLive(KZObjectBase* object) {
  if (object == nullptr || object->type != OBJECT_INSTANCE) return nullptr;
  auto* i = static_cast<CInstance*>(object);
  return (i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0 ? i
                                                                                       : nullptr;
}

// The instance's object is `object` or one of its descendants.
bool Instance_IsOfObject(const CInstance* instance, int32_t object);

// The live instances a selector names, each once, through CInstanceIterator: visit returns
// false to stop the walk. An instance of the object list whose object changed this step counts
// only when its new object is the selected one or a descendant; the pending lists' instances
// count unless the object list already gave them.
template <typename Visit>
void Instance_ForEachLive(int32_t selector, KZObjectBase* self, KZObjectBase* other, Visit visit) {
  CInstanceIterator it;
  it.Begin(selector, self, other);
  // The pending lists are short: their instances are checked against one another by a scan.
  std::vector<CInstance*> fromPending;
  for (KZObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
    CInstance* i = Instance_IfLive(o);
    if (i == nullptr) continue;
    const int32_t state = it.State();
    if (state == CInstanceIterator::kObjectList) {
      if ((i->instanceFlags & INSTANCE_FLAG_OBJECT_CHANGE) != 0 &&
          !Instance_IsOfObject(i, selector))
        continue;
    } else if (state == CInstanceIterator::kObjectChanges ||
               state == CInstanceIterator::kActivationChanges) {
      if (Object_ListsInstance(i, selector)) continue;
      bool seen = false;
      for (CInstance* p : fromPending)
        seen = seen || p == i;
      if (seen) continue;
      fromPending.push_back(i);
    }
    if (!visit(i)) return;
  }
}
