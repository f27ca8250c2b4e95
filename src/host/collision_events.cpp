// The collision event pass: pairs gathered from the spatial tree before any event runs, then
// tested precisely and dispatched in the order gathered.
#include "host/collision_events.h"

#include <algorithm>
#include <vector>

#include "host/events.h"
#include "host/frame_services.h"
#include "room/collision_tree.h"
#include "room/instance.h"
#include "room/object.h"
#include "runtime/event.h"
#include "sprite/sprite.h"

namespace {

constexpr int32_t kSampleKind = 6;
constexpr int32_t kSampleCollisionPass = 0;
constexpr uint32_t kGone = INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED;

struct Pair {
  CInstance* first;
  CInstance* second;
};

struct PassState {
  // The pairs of the running pass. The pointers stay valid through the dispatch: instances
  // destroyed by events are only marked, and the purge that frees them runs after the stage.
  std::vector<Pair> pairs;
  std::vector<CInstance*> keep;  // queried instances with animated masks, in query order
  int64_t counter = 0;           // passes run; stamps the instances that queried
};
PassState g_pass;

void AddPair(CInstance* first, CInstance* second) {
  std::vector<Pair>& pairs = g_pass.pairs;
  if (pairs.size() == pairs.capacity()) pairs.reserve(2 * std::max<size_t>(pairs.capacity(), 32));
  pairs.push_back({first, second});
}

bool HasCollisionWith(const CInstance* self, const CInstance* other) {
  const CObjectGM* def = Object_Get(self->objectIndex);
  return def != nullptr && def->HasEvent(EVENT_COLLISION, other->objectIndex);
}

// The tree search's callback with the querying instance as context; never stops the search.
bool CollectPair(CInstance* found, void* context) {
  auto* self = static_cast<CInstance*>(context);
  // A found instance that queried earlier in this pass collected the pair from its side.
  if (found == self || found->collisionPass == g_pass.counter) return true;
  if (HasCollisionWith(self, found) || HasCollisionWith(found, self)) AddPair(self, found);
  return true;
}

// The mask changes with the frame: the instance queries again next pass though it rests.
bool AnimatedMask(const CInstance* i) {
  if ((i->instanceFlags & INSTANCE_FLAG_MASK_PER_FRAME) == 0) return false;
  const CSprite* mask = Sprite_Get(i->maskIndex >= 0 ? i->maskIndex : i->spriteIndex);
  return mask != nullptr && mask->frameCount > 1;
}

void PutBack(CInstance* i) {
  i->SetPosition(i->xPrevious, i->yPrevious);
  if (i->pathIndex >= 0) i->SetPathPosition(i->pathPositionPrevious);
}

void TestAndDispatch(CInstance* a, CInstance* b) {
  if (((a->instanceFlags | b->instanceFlags) & INSTANCE_FLAG_DEACTIVATED) != 0 ||
      !a->CollisionInstance(b, true, true))
    return;
  // b queries again next pass, so a resting overlap keeps raising events.
  Collision_LinkEventInstance(b);
  if (((a->instanceFlags | b->instanceFlags) & INSTANCE_FLAG_SOLID) != 0) {
    PutBack(a);
    PutBack(b);
  }
  Event_Perform(a, b, EVENT_COLLISION, b->objectIndex);
  Event_Perform(b, a, EVENT_COLLISION, a->objectIndex);
  if (((a->instanceFlags | b->instanceFlags) & INSTANCE_FLAG_SOLID) == 0) return;
  a->UpdatePath();
  b->UpdatePath();
  a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
  b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
  if (a->CollisionInstance(b, true, true)) {
    PutBack(a);
    PutBack(b);
  }
}

}  // namespace

void Collision_ProcessEvents() {
  ProfilerSampleScope sample(kSampleKind, kSampleCollisionPass);
  g_pass.pairs.clear();
  g_pass.keep.clear();
  if (InstanceTree* tree = CollisionTree_Get()) {
    CollisionTree_Refresh();
    while (CInstance* i = Collision_EventListHead()) {
      Collision_UnlinkEventInstance(i);
      if ((i->instanceFlags & kGone) != 0) continue;
      i->ComputeBoundingBox();
      const InstanceTree::Rect box{
          {std::min(i->bboxLeft, i->bboxRight), std::min(i->bboxTop, i->bboxBottom)},
          {std::max(i->bboxLeft, i->bboxRight), std::max(i->bboxTop, i->bboxBottom)}};
      int32_t hits = 0;
      tree->SearchNode(tree->Root(), box, hits, CollectPair, i);
      if (AnimatedMask(i)) g_pass.keep.push_back(i);
      i->collisionPass = g_pass.counter;
    }
  }
  ++g_pass.counter;
  while (CInstance* i = Collision_EventListHead())
    Collision_UnlinkEventInstance(i);
  for (auto it = g_pass.keep.rbegin(); it != g_pass.keep.rend(); ++it)
    Collision_LinkEventInstance(*it);
  // Events may gather no pairs of their own (no pass runs inside one), so the list is fixed.
  for (const Pair& p : g_pass.pairs)
    TestAndDispatch(p.first, p.second);
}

int64_t Collision_PassCounter() {
  return g_pass.counter;
}

int32_t Collision_LastPairCount() {
  return static_cast<int32_t>(g_pass.pairs.size());
}

int32_t Collision_PairCapacity() {
  return static_cast<int32_t>(g_pass.pairs.capacity());
}

void Collision_Reset() {
  g_pass.pairs.clear();
  g_pass.pairs.shrink_to_fit();
  g_pass.keep.clear();
  g_pass.counter = 0;
}
