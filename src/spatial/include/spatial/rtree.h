// The spatial tree of the collision queries: an R-tree of inclusive integer rectangles with float
// areas and at most MaxNodes, at least MinNodes branches per node (Guttman, quadratic split),
// built from pooled node blocks. The split and the re-insertion rules fix the tree's shape, and
// so the order in which searches report their hits: the collision pass raises its events in
// that order, so these rules may not change without changing which events games see first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/assert.h"

// Where a tree records the leaf node that holds each entry, so an entry can leave the tree from
// its leaf instead of a search from the root: a policy with static `void* Get(Data)` and
// `void Set(Data, void* leaf)` (null once the entry left). This default records nothing; such a
// tree removes only by rectangle.
struct RTreeNoLeafIndex {
  template <typename Data>
  static void* Get(const Data&) {
    return nullptr;
  }
  template <typename Data>
  static void Set(const Data&, void*) {}
};

template <typename Data, typename Coord = int32_t, typename Area = float, int MaxNodes = 6,
          int MinNodes = 2, typename LeafIndex = RTreeNoLeafIndex>
class RTree {
  static_assert(std::is_trivially_copyable_v<Data>, "leaf data shares a slot with child links");
  static_assert(MinNodes >= 1 && MinNodes * 2 <= MaxNodes, "a split must fill both halves");

 public:
  // Bounds included on both axes: min <= max on a normalised rectangle.
  struct Rect {
    Coord min[2];
    Coord max[2];
    bool operator==(const Rect& o) const {
      return min[0] == o.min[0] && min[1] == o.min[1] && max[0] == o.max[0] && max[1] == o.max[1];
    }
  };
  struct Node;
  // An internal node's branch links a child; a leaf's carries the data.
  struct Branch {
    Rect rect;
    union {
      Node* child;
      Data data;
    };
  };
  // Invariants: level 0 is a leaf, children of a level-n node have level n - 1; every node but
  // the root holds at least MinNodes branches; a branch rectangle covers its child's branches;
  // a child's parent is the node whose branch links it (the root has none); the leaf index
  // names, for every entry, the leaf holding it.
  struct Node {
    int32_t count;  // branches in use
    int32_t level;  // 0 leaf, above 0 internal; -1 while a fresh node has none
    Node* parent;   // the node linking this one; null for the root and for free nodes
    Branch branch[MaxNodes];
    bool IsInternal() const { return level > 0; }
  };
  // Gets each hit with the context; false stops the whole search.
  using Callback = bool (*)(Data data, void* context);

  explicit RTree(int32_t nodesPerBlock = 1024) : nodesPerBlock_(nodesPerBlock) {
    root_ = AllocNode();
    root_->level = 0;
  }
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const Rect& rect, Data data) {
    Branch b;
    b.rect = rect;
    b.data = data;
    InsertAtLevel(b, 0);
    CheckIfValidating();
  }

  // Removes the leaf branch holding `data`, looking only under branches that overlap `rect`.
  // False when it was not found there (nothing changed).
  bool Remove(const Rect& rect, Data data) {
    reinsert_.clear();
    if (!RemoveRec(rect, data, root_, reinsert_)) return false;
    FinishRemove();
    CheckIfValidating();
    return true;
  }

  // Removes `data` from the leaf the leaf index names, condensing the path up to the root as
  // Remove does on its way back: the tree that results is the one Remove gives, without the
  // search. False when the index names no leaf holding it (nothing changed).
  bool RemoveEntry(Data data) {
    Node* leaf = static_cast<Node*>(LeafIndex::Get(data));
    if (leaf == nullptr || leaf->IsInternal()) return false;
    int32_t k = 0;
    while (k < leaf->count && !(leaf->branch[k].data == data))
      ++k;
    if (k == leaf->count) return false;
    Disconnect(leaf, k);
    LeafIndex::Set(data, nullptr);
    reinsert_.clear();
    for (Node* child = leaf; child->parent != nullptr; child = child->parent) {
      Node* node = child->parent;
      int32_t j = 0;
      while (node->branch[j].child != child)
        ++j;
      if (child->count >= MinNodes) {
        const Rect cover = NodeCover(child);
        // A cover that did not change leaves every node above as it was: Remove's way back
        // would only store the same rectangles again.
        if (cover == node->branch[j].rect) break;
        node->branch[j].rect = cover;
      } else {
        reinsert_.push_back(child);
        Disconnect(node, j);
      }
    }
    FinishRemove();
    CheckIfValidating();
    return true;
  }

  // Removes `data` under `rect`, and when that rectangle no longer leads to it (a box that
  // changed since it was inserted) under the root's cover, which searches the whole tree.
  bool RemoveAnywhere(const Rect& rect, Data data) {
    return Remove(rect, data) || (root_->count > 0 && Remove(NodeCover(root_), data));
  }

  // Every leaf entry overlapping `rect` (touching edges overlap) goes to the callback; the
  // result counts the hits reported, the one that stopped the search included.
  int32_t Search(const Rect& rect, Callback callback, void* context) const {
    int32_t hits = 0;
    SearchNode(root_, rect, hits, callback, context);
    return hits;
  }
  // The recursive walk; false when the callback stopped it.
  bool SearchNode(const Node* node, const Rect& rect, int32_t& hits, Callback callback,
                  void* context) const {
    for (int32_t k = 0; k < node->count; ++k) {
      const Branch& b = node->branch[k];
      if (!Overlap(rect, b.rect)) continue;
      if (node->IsInternal()) {
        if (!SearchNode(b.child, rect, hits, callback, context)) return false;
      } else {
        ++hits;
        if (callback != nullptr && !callback(b.data, context)) return false;
      }
    }
    return true;
  }

  // The segment walk of the line queries: nodes and entries whose rectangle the segment may
  // cross by the engine's clipping rule (below); the hits go to the callback as in Search.
  int32_t SearchLine(float x0, float y0, float x1, float y1, Callback callback,
                     void* context) const {
    if (x1 < x0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    int32_t hits = 0;
    SearchLineNode(root_, x0, y0, x1, y1, hits, callback, context);
    return hits;
  }
  // The clipping rule: the segment (x0 <= x1) reaches the rectangle's columns and rows, and
  // clipped to its columns (with the engine's +1 slopes) it is not wholly above or below.
  static bool LineVisits(const Rect& r, float x0, float y0, float x1, float y1) {
    const float minx = static_cast<float>(r.min[0]), maxx = static_cast<float>(r.max[0]);
    const float miny = static_cast<float>(r.min[1]), maxy = static_cast<float>(r.max[1]);
    if (!(x0 < maxx + 1 && x1 >= minx)) return false;
    if (!(std::min(y0, y1) < maxy + 1 && std::max(y0, y1) >= miny)) return false;
    const float yl = x0 < minx ? y0 + (y1 - y0 + 1) / (x1 - x0 + 1) * (minx - x0) : y0;
    const float yr =
        x1 > maxx ? y1 + (y1 - yl + 1) / (x1 - std::max(minx, x0) + 1) * (maxx - x1) : y1;
    if (yl < miny && yr < miny) return false;
    if (yl >= maxy + 1 && yr >= maxy + 1) return false;
    return true;
  }

  // The smallest rectangle holding every branch of the node (a zero rectangle for none).
  static Rect NodeCover(const Node* node) {
    if (node->count == 0) return Rect{{0, 0}, {0, 0}};
    Rect r = node->branch[0].rect;
    for (int32_t k = 1; k < node->count; ++k)
      r = Combine(r, node->branch[k].rect);
    return r;
  }
  static Rect Combine(const Rect& a, const Rect& b) {
    return Rect{{std::min(a.min[0], b.min[0]), std::min(a.min[1], b.min[1])},
                {std::max(a.max[0], b.max[0]), std::max(a.max[1], b.max[1])}};
  }
  // The sides are taken wider before the subtraction: a box spanning most of a 32-bit
  // coordinate range has a side that overflows the coordinate type. Integer coordinates of up
  // to 32 bits subtract exactly in 64 bits and convert once, which rounds as the exact
  // difference in double would (the insertion's hottest sum, with the same areas).
  static Area AreaOf(const Rect& r) { return Side(r.min[0], r.max[0]) * Side(r.min[1], r.max[1]); }
  static Area Side(Coord min, Coord max) {
    if constexpr (std::is_integral_v<Coord> && sizeof(Coord) <= 4) {
      return static_cast<Area>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    } else {
      return static_cast<Area>(static_cast<double>(max) - static_cast<double>(min));
    }
  }
  static bool Overlap(const Rect& a, const Rect& b) {
    return a.max[0] >= b.min[0] && b.max[0] >= a.min[0] && a.max[1] >= b.min[1] &&
           b.max[1] >= a.min[1];
  }

  // Every leaf entry, in tree order (inspection, dropping a tree's membership marks).
  template <typename Visit>
  void ForEach(Visit visit) const {
    ForEachRec(root_, visit);
  }

  // Walks the whole tree against the invariants stated at Node: null when they hold, else the
  // first one found broken. Validating builds run it after every change.
  const char* Validate() const {
    if (root_->parent != nullptr) return "the root has a parent";
    if (root_->IsInternal() && root_->count < 2) return "an internal root holds one branch";
    int32_t nodes = 0;
    const char* broken = ValidateNode(root_, nodes);
    if (broken == nullptr && nodes != nodesInUse_) return "nodes in use differ from the tree's";
    return broken;
  }

  const Node* Root() const { return root_; }
  // The root's level: 0 while the root is a leaf.
  int32_t Height() const { return root_->level; }
  // Nodes handed out and not freed; blocks allocated.
  int32_t NodesInUse() const { return nodesInUse_; }
  int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }

 private:
  // Guttman's quadratic split of a full node's branches and one more.
  struct Partition {
    Branch buffer[MaxNodes + 1];
    int32_t group[MaxNodes + 1];  // -1 unassigned, else 0 or 1
    int32_t count[2] = {0, 0};
    Rect cover[2];
    Area area[2] = {0, 0};
  };
  static constexpr int32_t kTotal = MaxNodes + 1;

  // The end of a removal: the nodes that fell under the minimum give their branches back at
  // their own level, the last one pushed first; a root left with one child hands over to it.
  void FinishRemove() {
    for (auto it = reinsert_.rbegin(); it != reinsert_.rend(); ++it) {
      Node* node = *it;
      for (int32_t k = 0; k < node->count; ++k)
        InsertAtLevel(node->branch[k], node->level);
      FreeNode(node);
    }
    reinsert_.clear();
    if (root_->count == 1 && root_->IsInternal()) {
      Node* child = root_->branch[0].child;
      FreeNode(root_);
      root_ = child;
      root_->parent = nullptr;
    }
  }

  // Inserts at `level` from the root; a split root gets a new root one level up.
  void InsertAtLevel(const Branch& branch, int32_t level) {
    Node* split = nullptr;
    if (!InsertRec(branch, root_, &split, level)) return;
    Node* newRoot = AllocNode();
    newRoot->level = root_->level + 1;
    Branch b;
    b.rect = NodeCover(root_);
    b.child = root_;
    AddBranch(b, newRoot, nullptr);
    b.rect = NodeCover(split);
    b.child = split;
    AddBranch(b, newRoot, nullptr);
    root_ = newRoot;
  }

  // True when `node` split, the split-off node in *split.
  bool InsertRec(const Branch& branch, Node* node, Node** split, int32_t level) {
    if (node->level == level) return AddBranch(branch, node, split);
    const int32_t k = PickBranch(branch.rect, node);
    Branch& chosen = node->branch[k];
    Node* other = nullptr;
    if (!InsertRec(branch, chosen.child, &other, level)) {
      chosen.rect = Combine(branch.rect, chosen.rect);
      return false;
    }
    chosen.rect = NodeCover(chosen.child);
    Branch b;
    b.rect = NodeCover(other);
    b.child = other;
    return AddBranch(b, node, split);
  }

  // The branch that grows least in area, ties to the smaller area, then the first.
  static int32_t PickBranch(const Rect& rect, const Node* node) {
    int32_t best = 0;
    Area bestIncrease = 0, bestArea = 0;
    for (int32_t k = 0; k < node->count; ++k) {
      const Rect& r = node->branch[k].rect;
      const Area area = AreaOf(r);
      const Area increase = AreaOf(Combine(rect, r)) - area;
      if (k == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
        best = k;
        bestArea = area;
        bestIncrease = increase;
      }
    }
    return best;
  }

  // Appends the branch, or splits a full node (true, the new node in *split).
  bool AddBranch(const Branch& branch, Node* node, Node** split) {
    if (node->count < MaxNodes) {
      node->branch[node->count++] = branch;
      if (node->IsInternal()) {
        branch.child->parent = node;
      } else {
        LeafIndex::Set(branch.data, node);
      }
      return false;
    }
    SplitNode(node, branch, split);
    return true;
  }

  void SplitNode(Node* node, const Branch& branch, Node** split) {
    const int32_t level = node->level;
    Partition p;
    for (int32_t k = 0; k < MaxNodes; ++k)
      p.buffer[k] = node->branch[k];
    p.buffer[MaxNodes] = branch;
    ChoosePartition(p);
    node->count = 0;
    node->level = -1;
    *split = AllocNode();
    (*split)->level = node->level = level;
    for (int32_t k = 0; k < kTotal; ++k)
      AddBranch(p.buffer[k], p.group[k] == 0 ? node : *split, nullptr);
  }

  static void Classify(Partition& p, int32_t k, int32_t group) {
    p.group[k] = group;
    p.cover[group] =
        p.count[group] == 0 ? p.buffer[k].rect : Combine(p.buffer[k].rect, p.cover[group]);
    p.area[group] = AreaOf(p.cover[group]);
    ++p.count[group];
  }

  static void ChoosePartition(Partition& p) {
    for (int32_t& g : p.group)
      g = -1;
    // Seeds: the first pair wasting the most area together.
    Area areas[kTotal];
    for (int32_t k = 0; k < kTotal; ++k)
      areas[k] = AreaOf(p.buffer[k].rect);
    int32_t seed0 = 0, seed1 = 1;
    bool first = true;
    Area worst = 0;
    for (int32_t a = 0; a < kTotal - 1; ++a) {
      for (int32_t b = a + 1; b < kTotal; ++b) {
        const Area waste =
            AreaOf(Combine(p.buffer[a].rect, p.buffer[b].rect)) - areas[a] - areas[b];
        if (first || waste > worst) {
          first = false;
          worst = waste;
          seed0 = a;
          seed1 = b;
        }
      }
    }
    Classify(p, seed0, 0);
    Classify(p, seed1, 1);
    const int32_t limit = kTotal - MinNodes;
    while (p.count[0] + p.count[1] < kTotal && p.count[0] < limit && p.count[1] < limit) {
      Area biggest = -1;
      int32_t chosen = -1, better = 0;
      for (int32_t k = 0; k < kTotal; ++k) {
        if (p.group[k] != -1) continue;
        const Rect& r = p.buffer[k].rect;
        const Area growth0 = AreaOf(Combine(r, p.cover[0])) - p.area[0];
        const Area growth1 = AreaOf(Combine(r, p.cover[1])) - p.area[1];
        Area diff = growth1 - growth0;
        int32_t group = 0;
        if (diff < 0) {
          group = 1;
          diff = -diff;
        }
        if (chosen < 0 || diff > biggest) {
          biggest = diff;
          chosen = k;
          better = group;
        } else if (diff == biggest && p.count[group] < p.count[better]) {
          chosen = k;
          better = group;
        }
      }
      Classify(p, chosen, better);
    }
    if (p.count[0] + p.count[1] < kTotal) {
      const int32_t group = p.count[0] >= limit ? 1 : 0;
      for (int32_t k = 0; k < kTotal; ++k) {
        if (p.group[k] == -1) Classify(p, k, group);
      }
    }
  }

  // True when removed below `node`; underfull children go onto `reinsert`.
  bool RemoveRec(const Rect& rect, Data data, Node* node, std::vector<Node*>& reinsert) {
    if (!node->IsInternal()) {
      for (int32_t k = 0; k < node->count; ++k) {
        if (node->branch[k].data == data) {
          Disconnect(node, k);
          LeafIndex::Set(data, nullptr);
          return true;
        }
      }
      return false;
    }
    for (int32_t k = 0; k < node->count; ++k) {
      Branch& b = node->branch[k];
      if (!Overlap(rect, b.rect) || !RemoveRec(rect, data, b.child, reinsert)) continue;
      if (b.child->count >= MinNodes) {
        b.rect = NodeCover(b.child);
      } else {
        reinsert.push_back(b.child);
        Disconnect(node, k);
      }
      return true;
    }
    return false;
  }

  // The last branch takes the removed one's place.
  static void Disconnect(Node* node, int32_t k) {
    node->branch[k] = node->branch[node->count - 1];
    --node->count;
  }

  bool SearchLineNode(const Node* node, float x0, float y0, float x1, float y1, int32_t& hits,
                      Callback callback, void* context) const {
    for (int32_t k = 0; k < node->count; ++k) {
      const Branch& b = node->branch[k];
      if (!LineVisits(b.rect, x0, y0, x1, y1)) continue;
      if (node->IsInternal()) {
        if (!SearchLineNode(b.child, x0, y0, x1, y1, hits, callback, context)) return false;
      } else {
        ++hits;
        if (callback != nullptr && !callback(b.data, context)) return false;
      }
    }
    return true;
  }

  const char* ValidateNode(const Node* node, int32_t& nodes) const {
    ++nodes;
    if (node->level < 0) return "a node in the tree has no level";
    if (node->count > MaxNodes) return "a node holds more than the most branches";
    if (node != root_ && node->count < MinNodes) return "a node holds fewer than the least branches";
    for (int32_t k = 0; k < node->count; ++k) {
      const Branch& b = node->branch[k];
      if (!node->IsInternal()) {
        if constexpr (!std::is_same_v<LeafIndex, RTreeNoLeafIndex>) {
          if (LeafIndex::Get(b.data) != node) return "the leaf index names another leaf";
        }
        continue;
      }
      if (b.child->parent != node) return "a child names another parent";
      if (b.child->level != node->level - 1) return "a child is not one level down";
      if (!(b.rect == NodeCover(b.child))) return "a branch rectangle is not its child's cover";
      if (const char* broken = ValidateNode(b.child, nodes)) return broken;
    }
    return nullptr;
  }

  void CheckIfValidating() const {
#if ENGINE_VALIDATE
    if (const char* broken = Validate()) Engine_AssertFailed(broken, __FILE__, __LINE__);
#endif
  }

  template <typename Visit>
  static void ForEachRec(const Node* node, Visit& visit) {
    for (int32_t k = 0; k < node->count; ++k) {
      if (node->IsInternal())
        ForEachRec(node->branch[k].child, visit);
      else
        visit(node->branch[k].rect, node->branch[k].data);
    }
  }

  // Nodes come from zero-filled blocks; freed nodes wait on a free list (linked through their
  // first branch) and blocks go only with the tree.
  Node* AllocNode() {
    Node* node;
    if (freeList_ != nullptr) {
      node = freeList_;
      freeList_ = node->branch[0].child;
    } else {
      if (blocks_.empty() || usedInLast_ == nodesPerBlock_) {
        blocks_.emplace_back(new Node[static_cast<size_t>(nodesPerBlock_)]());
        usedInLast_ = 0;
      }
      node = &blocks_.back()[static_cast<size_t>(usedInLast_++)];
    }
    node->count = 0;
    node->level = -1;
    node->parent = nullptr;
    ++nodesInUse_;
    return node;
  }
  void FreeNode(Node* node) {
    node->count = 0;
    node->level = -1;
    node->parent = nullptr;
    node->branch[0].child = freeList_;
    freeList_ = node;
    --nodesInUse_;
  }

  int32_t nodesPerBlock_;                        // nodes per pool block
  std::vector<std::unique_ptr<Node[]>> blocks_;  // the pool's blocks, the last one being filled
  int32_t usedInLast_ = 0;                       // nodes handed out of the last block
  Node* freeList_ = nullptr;                     // freed nodes, reused first
  int32_t nodesInUse_ = 0;                       // handed out and not freed
  Node* root_ = nullptr;                         // never null; a leaf while the tree is small
  std::vector<Node*> reinsert_;                  // a removal's underfull nodes (kept for reuse)
};
