// The instance spatial tree and its upkeep: one R-tree of the bounding boxes of the instances
// that can take part in collisions, refreshed lazily from a moved list just before it is
// queried, and the collision-event list of instances that query it in the next collision pass.
// Main thread only.
#pragma once

#include <cstdint>

#include "spatial/rtree.h"

struct CInstance;

// Each instance keeps the tree's leaf that holds it, so a moved instance leaves the tree from
// its leaf instead of a search by its old box.
struct InstanceTreeLeaves {
  static void* Get(CInstance* instance);
  static void Set(CInstance* instance, void* leaf);
};
using InstanceTree = RTree<CInstance*, int32_t, float, 6, 2, InstanceTreeLeaves>;

// Counts for tests and the benchmark; CollisionTree_Shutdown zeroes them.
struct CollisionTreeStats {
  int64_t rebuilds = 0;  // CollisionTree_Rebuild calls
  int64_t inserts = 0;   // boxes inserted into the tree
};
CollisionTreeStats& CollisionTree_Stats();

// The tree, or null while none exists.
InstanceTree* CollisionTree_Get();
// Set when a query targeted all instances: every instance then qualifies for the tree. Cleared
// by CollisionTree_Reset (the room's end) and CollisionTree_Shutdown.
bool CollisionTree_AllInstances();
// A query targets all instances: from now on every instance qualifies, and those of objects
// not yet in the tree are inserted as targets (once; later calls do nothing).
void CollisionTree_TargetAllInstances();
// True when the instance belongs in the tree, its deletion and deactivation aside: an
// all-instances query, its object's flag bit 3 or 5, or its solid flag; never once unlinked.
bool CollisionTree_Qualifies(const CInstance* instance);

// A new empty tree; both lists emptied; the all-instances flag cleared (the room's end).
void CollisionTree_Reset();
// Deletes the tree and leaves it absent (a purge of more than 250 instances).
void CollisionTree_Drop();
// Frees the tree and every list, zeroes the counts (game end, tests).
void CollisionTree_Shutdown();

// An instance entering the current room: an object without bit 3 or 5 whose ancestor has either
// gets bit 5; the tree is made when absent; the box is brought into the tree; the instance joins
// the collision-event list when its object has bit 3.
void CollisionTree_AddInstance(CInstance* instance);
// A setter changed the box: an instance that qualifies goes to the head of the moved list, then
// Collision_LinkEventInstance. Otherwise nothing.
void CollisionTree_MarkMoved(CInstance* instance);
// Out of the tree (by its tree box, else a whole-tree search) and off both lists.
void CollisionTree_RemoveInstance(CInstance* instance);
// Puts the instance's current box into the tree when it qualifies (a box equal to the tree box
// does nothing); an instance outside the tree that is deleted or deactivated is left alone.
void CollisionTree_UpdateInstance(CInstance* instance);
// Every box of the moved list into the tree; the list is empty afterwards. Every tree query and
// the collision pass call it first.
void CollisionTree_Refresh();
// A new tree from the current room's active list (clearing object bit 5 first when asked).
void CollisionTree_Rebuild(bool resetObjectFlags);
// A query's lazy insertion of a target's instance: one that is live, outside the tree and has a
// mask sprite is inserted with its refreshed box (the tree is made when absent).
void CollisionTree_InsertTarget(CInstance* instance);

// The collision-event list: instances whose object has flag bit 3 go to its head when linked.
void Collision_LinkEventInstance(CInstance* instance);
void Collision_UnlinkEventInstance(CInstance* instance);
CInstance* Collision_EventListHead();
// The moved list's head (tests).
CInstance* CollisionTree_MovedListHead();
// Tests: a moved box leaves the tree and is inserted again by the tree's plain removal and
// insertion instead of its move (which must give the same tree); CollisionTree_Shutdown turns
// it off.
void CollisionTree_SetOneByOneMoves(bool on);
