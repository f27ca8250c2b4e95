// An independent reachability model of a heap of structs and arrays for collector tests: a
// seeded mutator that allocates and links objects only through reachable holders (and releases
// one nothing else holds), and checks that every object the model can reach is still alive with
// its contents and that the remembered sets cover every reference from an older to a younger one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"

namespace test {

class GCModel {
 public:
  static constexpr int kEdges = 8;  // outgoing references per node

  // The root node is a struct entered in the root container.
  GCModel(GCObjectContainer* container, uint32_t seed) : rng_(seed) {
    (void)container;
    for (int k = 0; k < kEdges; ++k)
      edgeIds_[k] = Variable_FindOrAddSlotId(("e" + std::to_string(k)).c_str());
    tagId_ = Variable_FindOrAddSlotId("tag");
    int root = NewNode(false);
    GC_AddRoot(nodes_[root].object);
    Recompute();
  }

  // Performs n random operations on reachable nodes, then recomputes reachability.
  void Mutate(int n) {
    for (int i = 0; i < n; ++i) {
      int holder = reachable_[rng_() % reachable_.size()];
      int edge = static_cast<int>(rng_() % kEdges);
      uint32_t op = rng_() % 100;
      if (op < 45) {
        Link(holder, edge, NewNode(rng_() % 3 == 0));
      } else if (op < 60) {
        // Moves a reference: the pattern an incremental mark loses without the barrier.
        int from = reachable_[rng_() % reachable_.size()];
        int fromEdge = static_cast<int>(rng_() % kEdges);
        int moved = nodes_[from].edges[fromEdge];
        Link(holder, edge, moved);
        if (from != holder || fromEdge != edge) Link(from, fromEdge, -1);
      } else if (op < 75) {
        Link(holder, edge, reachable_[rng_() % reachable_.size()]);
      } else {
        Link(holder, edge, -1);
      }
      // Newly made nodes are reachable at once; keep the list usable for later picks.
      if (op < 45) reachable_.push_back(static_cast<int>(nodes_.size()) - 1);
    }
    Recompute();
  }

  // Unlinks every edge of the root.
  void DropAll() {
    for (int k = 0; k < kEdges; ++k)
      Link(0, k, -1);
    Recompute();
  }

  int32_t ReachableCount() const { return static_cast<int32_t>(reachable_.size()); }

  // Releases a reachable struct that one edge alone refers to, the way the runtime releases an
  // object nothing holds any more: that edge is cleared first. One an older node held (so it is
  // in a remembered set) goes first. False when no node qualifies.
  bool ReleaseOne() {
    std::vector<int> incoming(nodes_.size(), 0);
    std::vector<int> holderOf(nodes_.size(), -1);
    for (size_t id = 0; id < nodes_.size(); ++id) {
      for (int child : nodes_[id].edges) {
        if (child < 0) continue;
        ++incoming[child];
        holderOf[child] = static_cast<int>(id);
      }
    }
    std::vector<int> candidates;
    std::vector<int> heldByOlder;
    for (int id : reachable_) {
      if (id == 0 || nodes_[id].isArray || incoming[id] != 1) continue;
      candidates.push_back(id);
      if (nodes_[holderOf[id]].object->generation > nodes_[id].object->generation)
        heldByOlder.push_back(id);
    }
    const std::vector<int>& pick = heldByOlder.empty() ? candidates : heldByOlder;
    if (pick.empty()) return false;
    const int victim = pick[rng_() % pick.size()];
    const int holder = holderOf[victim];
    for (int k = 0; k < kEdges; ++k) {
      if (nodes_[holder].edges[k] == victim) Link(holder, k, -1);
    }
    KZObjectBase_Release(nodes_[victim].object, false);
    for (int& e : nodes_[victim].edges)
      e = -1;
    Recompute();
    return true;
  }

  // Every reference from an older reachable node to a younger one is covered in each
  // generation k from the younger's up to the older's: k's remembered set holds the younger
  // (so a collection of 0..k keeps it) or the older (whose mark reaches it). Holds between
  // collections, not while one is under way.
  ::testing::AssertionResult CheckRemembered() const {
    for (int id : reachable_) {
      KZObjectBase* holder = nodes_[id].object;
      for (int child : nodes_[id].edges) {
        if (child < 0) continue;
        KZObjectBase* target = nodes_[child].object;
        for (int32_t k = target->generation; k < holder->generation; ++k) {
          const GCGeneration& gen = GC_GetGeneration(k);
          if (!GCObjectSet_Contains(gen, target) && !GCObjectSet_Contains(gen, holder)) {
            return ::testing::AssertionFailure()
                   << "node " << id << " (generation " << holder->generation << ") -> node "
                   << child << " (generation " << target->generation
                   << ") not remembered in generation " << k;
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Every reachable node is in the object table with its tag and its edges intact.
  ::testing::AssertionResult CheckReachable() const {
    const ObjectTable& table = GC_GetObjectTable();
    for (int id : reachable_) {
      const Node& n = nodes_[id];
      if (n.object->tableSlot < 0 || n.object->tableSlot >= table.capacity ||
          table.slots[n.object->tableSlot] != n.object) {
        return ::testing::AssertionFailure() << "node " << id << " left the table";
      }
      if (Tag(n) != static_cast<double>(id))
        return ::testing::AssertionFailure() << "node " << id << " lost its tag";
      for (int k = 0; k < kEdges; ++k) {
        const RValue* cell = Cell(n, k);
        int child = n.edges[k];
        KZObjectBase* expected = child >= 0 ? nodes_[child].object : nullptr;
        KZObjectBase* actual = nullptr;
        if (cell != nullptr && cell->Kind() == VALUE_OBJECT) actual = cell->obj;
        if (cell != nullptr && cell->Kind() == VALUE_ARRAY) actual = cell->arr;
        if (actual != expected)
          return ::testing::AssertionFailure() << "node " << id << " edge " << k << " changed";
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  struct Node {
    KZObjectBase* object;  // struct or array
    bool isArray;          // arrays keep the tag in element 0 and edges in 1..kEdges
    int edges[kEdges];     // child node per edge, -1 none
  };

  int NewNode(bool isArray) {
    Node n{};
    n.isArray = isArray;
    for (int& e : n.edges)
      e = -1;
    double tag = static_cast<double>(nodes_.size());
    if (isArray) {
      RefDynamicArrayOfRValue* array = Array_New(kEdges + 1);
      array->items[0].real = tag;
      array->refCount = 0;  // only the values that the model stores count
      n.object = array;
    } else {
      KZObjectBase* object = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
      object->AddMemberReal("tag", tag, 0);
      n.object = object;
    }
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
  }

  RValue* Cell(const Node& n, int edge) const {
    if (n.isArray) return &static_cast<RefDynamicArrayOfRValue*>(n.object)->items[edge + 1];
    return n.object->FindVariable(edgeIds_[edge]);
  }

  double Tag(const Node& n) const {
    if (n.isArray) return static_cast<RefDynamicArrayOfRValue*>(n.object)->items[0].real;
    RValue* cell = n.object->FindVariable(tagId_);
    return cell != nullptr ? cell->real : -1;
  }

  // Stores child (or real 0) into the holder's edge the way compiled code stores values.
  void Link(int holder, int edge, int child) {
    Node& h = nodes_[holder];
    RValue value;
    if (child >= 0) {
      const Node& c = nodes_[child];
      if (c.isArray) {
        value.kind = VALUE_ARRAY;
        value.arr = static_cast<RefDynamicArrayOfRValue*>(c.object);
        Array_IncRef(value.arr);
      } else {
        value.kind = VALUE_OBJECT;
        value.obj = c.object;
      }
    } else {
      value.kind = VALUE_REAL;
      value.real = 0;
    }
    RValue* cell = h.isArray ? &static_cast<RefDynamicArrayOfRValue*>(h.object)->items[edge + 1]
                             : h.object->GetSlot(edgeIds_[edge]);
    GC_StoreValue(h.object, cell, value);
    h.edges[edge] = child;
  }

  void Recompute() {
    std::vector<char> seen(nodes_.size(), 0);
    reachable_.clear();
    std::vector<int> stack{0};
    seen[0] = 1;
    while (!stack.empty()) {
      int id = stack.back();
      stack.pop_back();
      reachable_.push_back(id);
      for (int child : nodes_[id].edges) {
        if (child >= 0 && !seen[child]) {
          seen[child] = 1;
          stack.push_back(child);
        }
      }
    }
  }

  std::mt19937 rng_;
  std::vector<Node> nodes_;     // every node ever made (freed ones are never touched)
  std::vector<int> reachable_;  // nodes reachable from the root
  int32_t edgeIds_[kEdges];     // variable ids of the struct edges
  int32_t tagId_;               // variable id of "tag"
};

}  // namespace test
