// The instance spatial tree's upkeep: membership, the moved list, the collision-event list, and
// the tree's reset, drop and rebuild.
#include "room/collision_tree.h"

#include <memory>

#include "core/assert.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"

namespace {

constexpr int32_t kNodesPerBlock = 1024;

struct TreeState {
  std::unique_ptr<InstanceTree> tree;  // none until first needed
  CInstance* movedHead = nullptr;      // boxes the next refresh brings into the tree
  CInstance* eventHead = nullptr;      // instances that query in the next collision pass
  bool allInstances = false;           // a query targeted all instances
  bool oneByOne = false;               // moves remove and insert (the tests' reference)
  CollisionTreeStats stats;
};
TreeState g_tree;

constexpr uint32_t kGone = INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED;

InstanceTree::Rect BoxOf(const CInstance* i) {
  return InstanceTree::Rect{
      {std::min(i->bboxLeft, i->bboxRight), std::min(i->bboxTop, i->bboxBottom)},
      {std::max(i->bboxLeft, i->bboxRight), std::max(i->bboxTop, i->bboxBottom)}};
}

InstanceTree::Rect TreeBoxOf(const CInstance* i) {
  return InstanceTree::Rect{{i->treeBox[0], i->treeBox[1]}, {i->treeBox[2], i->treeBox[3]}};
}

bool ObjectHas(const CInstance* i, uint8_t bits) {
  const CObjectGM* def = Object_Get(i->objectIndex);
  return def != nullptr && (def->flags & bits) != 0;
}

InstanceTree& EnsureTree() {
  if (!g_tree.tree) g_tree.tree = std::make_unique<InstanceTree>(kNodesPerBlock);
  return *g_tree.tree;
}

// Records the box the tree holds for the instance.
void Inserted(CInstance* i, const InstanceTree::Rect& box) {
  i->treeBox[0] = box.min[0];
  i->treeBox[1] = box.min[1];
  i->treeBox[2] = box.max[0];
  i->treeBox[3] = box.max[1];
  i->instanceFlags |= INSTANCE_FLAG_IN_TREE;
  ++g_tree.stats.inserts;
}

void Insert(CInstance* i) {
  const InstanceTree::Rect box = BoxOf(i);
  EnsureTree().Insert(box, i);
  Inserted(i, box);
}

// The intrusive lists: each instance knows whether it is on a list, so unlinking one that is
// not listed does nothing. Invariant: the mark is set exactly while the instance is linked, and
// a listed instance without a predecessor is the head.
void LinkHead(CInstance*& head, CInstance* i, CInstance* CInstance::*prev,
              CInstance* CInstance::*next, bool CInstance::*on) {
  ENGINE_ASSERT(!(i->*on));  // linking twice would cut the list behind it
  i->*prev = nullptr;
  i->*next = head;
  if (head != nullptr) head->*prev = i;
  head = i;
  i->*on = true;
}

void Unlink(CInstance*& head, CInstance* i, CInstance* CInstance::*prev,
            CInstance* CInstance::*next, bool CInstance::*on) {
  if (!(i->*on)) return;
  ENGINE_ASSERT((i->*prev == nullptr) == (head == i));
  if (i->*prev != nullptr)
    (i->*prev)->*next = i->*next;
  else
    head = i->*next;
  if (i->*next != nullptr) (i->*next)->*prev = i->*prev;
  i->*prev = i->*next = nullptr;
  i->*on = false;
}

void UnlinkMoved(CInstance* i) {
  Unlink(g_tree.movedHead, i, &CInstance::movedPrev, &CInstance::movedNext,
         &CInstance::onMovedList);
}

void EmptyLists() {
  while (g_tree.movedHead != nullptr)
    UnlinkMoved(g_tree.movedHead);
  while (g_tree.eventHead != nullptr)
    Collision_UnlinkEventInstance(g_tree.eventHead);
}

// Every instance the tree holds is alive (freed instances leave it first): its membership mark
// goes with the tree.
void DeleteTree() {
  if (!g_tree.tree) return;
  g_tree.tree->ForEach([](const InstanceTree::Rect&, CInstance* i) {
    i->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
    i->treeLeaf = nullptr;
  });
  g_tree.tree.reset();
}

// Takes an instance out of the tree: from its leaf, else (a leaf the tree never recorded) by
// its tree box with the whole-tree retry. Either way the tree that results is the same.
void RemoveFromTree(InstanceTree& tree, CInstance* i) {
  if (!tree.RemoveEntry(i)) tree.RemoveAnywhere(TreeBoxOf(i), i);
}

}  // namespace

void* InstanceTreeLeaves::Get(CInstance* instance) {
  return instance->treeLeaf;
}

void InstanceTreeLeaves::Set(CInstance* instance, void* leaf) {
  instance->treeLeaf = leaf;
}

CollisionTreeStats& CollisionTree_Stats() {
  return g_tree.stats;
}

InstanceTree* CollisionTree_Get() {
  return g_tree.tree.get();
}

bool CollisionTree_AllInstances() {
  return g_tree.allInstances;
}

void CollisionTree_TargetAllInstances() {
  if (g_tree.allInstances) return;
  g_tree.allInstances = true;
  for (int32_t k = 0; k < Object_Count(); ++k) {
    CObjectGM* def = Object_Get(k);
    if (def == nullptr || (def->flags & OBJECT_DEF_IN_TREE_FLAGS) != 0) continue;
    def->flags |= OBJECT_DEF_TREE_TARGET;
    for (CInstance* i = def->firstInstance; i != nullptr; i = i->objectNext)
      CollisionTree_InsertTarget(i);
  }
}

bool CollisionTree_Qualifies(const CInstance* i) {
  if (i->IsUnlinked()) return false;
  return g_tree.allInstances || ObjectHas(i, OBJECT_DEF_IN_TREE_FLAGS) ||
         (i->instanceFlags & INSTANCE_FLAG_SOLID) != 0;
}

void CollisionTree_Reset() {
  DeleteTree();
  g_tree.tree = std::make_unique<InstanceTree>(kNodesPerBlock);
  EmptyLists();
  g_tree.allInstances = false;
}

void CollisionTree_Drop() {
  DeleteTree();
}

void CollisionTree_Shutdown() {
  DeleteTree();
  EmptyLists();
  g_tree.allInstances = false;
  g_tree.oneByOne = false;
  g_tree.stats = CollisionTreeStats{};
}

void CollisionTree_AddInstance(CInstance* i) {
  CObjectGM* def = Object_Get(i->objectIndex);
  if (def != nullptr && (def->flags & OBJECT_DEF_IN_TREE_FLAGS) == 0) {
    // Collision interest is inherited: the walk stops at the first ancestor with either bit.
    const CObjectGM* p = Object_Get(def->parent);
    for (int32_t steps = 0; p != nullptr && steps < Object_Count(); ++steps) {
      if ((p->flags & OBJECT_DEF_IN_TREE_FLAGS) != 0) {
        def->flags |= OBJECT_DEF_TREE_TARGET;
        break;
      }
      p = Object_Get(p->parent);
    }
  }
  EnsureTree();
  i->ComputeBoundingBox(true);
  Collision_LinkEventInstance(i);
}

void CollisionTree_MarkMoved(CInstance* i) {
  if (!CollisionTree_Qualifies(i)) return;
  // At the head already (a place query moving its caller back), it would go out and in again.
  if (g_tree.movedHead != i) {
    UnlinkMoved(i);
    LinkHead(g_tree.movedHead, i, &CInstance::movedPrev, &CInstance::movedNext,
             &CInstance::onMovedList);
  }
  Collision_LinkEventInstance(i);
}

void Collision_LinkEventInstance(CInstance* i) {
  if (g_tree.eventHead == i || i->IsUnlinked() || !ObjectHas(i, OBJECT_DEF_COLLISIONS)) return;
  Collision_UnlinkEventInstance(i);
  LinkHead(g_tree.eventHead, i, &CInstance::eventPrev, &CInstance::eventNext,
           &CInstance::onEventList);
}

void Collision_UnlinkEventInstance(CInstance* i) {
  Unlink(g_tree.eventHead, i, &CInstance::eventPrev, &CInstance::eventNext,
         &CInstance::onEventList);
}

CInstance* Collision_EventListHead() {
  return g_tree.eventHead;
}

CInstance* CollisionTree_MovedListHead() {
  return g_tree.movedHead;
}

void CollisionTree_SetOneByOneMoves(bool on) {
  g_tree.oneByOne = on;
}

void CollisionTree_RemoveInstance(CInstance* i) {
  if (g_tree.tree && (i->instanceFlags & INSTANCE_FLAG_IN_TREE) != 0)
    RemoveFromTree(*g_tree.tree, i);
  i->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
  UnlinkMoved(i);
  Collision_UnlinkEventInstance(i);
}

void CollisionTree_UpdateInstance(CInstance* i) {
  const bool inTree = (i->instanceFlags & INSTANCE_FLAG_IN_TREE) != 0;
  const InstanceTree::Rect box = BoxOf(i);
  // The tree holds the box already: whether or not the instance still qualifies, nothing to do.
  if (inTree && box == TreeBoxOf(i)) return;
  if (!inTree && (i->instanceFlags & kGone) != 0) return;
  if (!CollisionTree_Qualifies(i)) return;
  InstanceTree& tree = EnsureTree();
  if (inTree) {
    // Out of its leaf and in again; an instance whose leaf the tree never recorded goes out by
    // its tree box.
    if (g_tree.oneByOne || !tree.MoveEntry(i, box)) {
      RemoveFromTree(tree, i);
      tree.Insert(box, i);
    }
    Inserted(i, box);
    return;
  }
  Insert(i);
}

void CollisionTree_Refresh() {
  while (CInstance* i = g_tree.movedHead) {
    UnlinkMoved(i);
    if ((i->instanceFlags & kGone) == 0) i->ComputeBoundingBox(true);
  }
}

void CollisionTree_Rebuild(bool resetObjectFlags) {
  DeleteTree();
  g_tree.tree = std::make_unique<InstanceTree>(kNodesPerBlock);
  ++g_tree.stats.rebuilds;
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  if (resetObjectFlags) {
    for (int32_t k = 0; k < Object_Count(); ++k) {
      if (CObjectGM* def = Object_Get(k)) def->flags &= ~OBJECT_DEF_TREE_TARGET;
    }
  }
  for (CInstance* i = room->activeFirst; i != nullptr; i = i->roomNext) {
    i->instanceFlags = (i->instanceFlags & ~INSTANCE_FLAG_IN_TREE) | INSTANCE_FLAG_BBOX_DIRTY;
    CollisionTree_MarkMoved(i);
    if ((i->instanceFlags & kGone) == 0) i->ComputeBoundingBox(true);
  }
}

void CollisionTree_InsertTarget(CInstance* i) {
  if ((i->instanceFlags & (kGone | INSTANCE_FLAG_IN_TREE)) != 0 || i->IsUnlinked() ||
      !i->HasSpriteOrMask())
    return;
  i->ComputeBoundingBox();
  Insert(i);
}
