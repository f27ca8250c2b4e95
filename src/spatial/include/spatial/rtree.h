// The spatial tree of the collision queries: an R-tree of inclusive integer rectangles with float
// areas and at most MaxNodes, at least MinNodes branches per node (Guttman, quadratic split),
// built from pooled node blocks. The split and the re-insertion rules fix the tree's shape, and
// so the order in which searches report their hits: the collision pass raises its events in
// that order, so these rules may not change without changing which events games see first.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/assert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  static_assert(MaxNodes <= 32, "a search marks a node's overlapping branches in 32 bits");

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
    int32_t k = 0;
    Node* leaf = IndexedLeaf(data, &k);
    if (leaf == nullptr) return false;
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

  // Gives `data` the rectangle `rect`: the tree that results is, node for node and branch for
  // branch, the one RemoveEntry(data) followed by Insert(rect, data) leaves, so searches report
  // their hits in the same order. When the entry's leaf keeps enough branches without it and
  // the insertion would come back down to that same leaf, the entry is rewritten where it
  // stands and only the covers on its path change; otherwise it is removed and inserted.
  // False when the leaf index names no leaf holding it (nothing changed).
  bool MoveEntry(Data data, const Rect& rect) {
    int32_t k = 0;
    Node* leaf = IndexedLeaf(data, &k);
    if (leaf == nullptr) return false;
    if (leaf != root_ && leaf->count - 1 < MinNodes) {
      // The leaf would fall under the minimum: its branches go back in one by one.
      RemoveEntry(data);
      Insert(rect, data);
      return true;
    }
    // The path from the leaf up (path[0] the leaf, path[height] the root), each node's branch
    // in its parent, and the covers the removal alone leaves on it: shrunk[l] is the rectangle
    // of path[l]'s branch in path[l + 1] after the removal, for the levels below `changed`;
    // above it the removal changes nothing (as RemoveEntry stops there).
    Node* path[kMaxHeight + 1];
    int32_t slot[kMaxHeight];
    Rect shrunk[kMaxHeight];
    int32_t height = 0;
    for (Node* child = leaf; child->parent != nullptr; child = child->parent) {
      if (height == kMaxHeight) {
        RemoveEntry(data);
        Insert(rect, data);
        return true;
      }
      path[height] = child;
      slot[height++] = SlotOf(child->parent, child);
    }
    path[height] = root_;
    int32_t changed = 0;
    if (height > 0) {
      Rect cover = CoverWithout(leaf, k);
      while (changed < height && !(cover == path[changed + 1]->branch[slot[changed]].rect)) {
        shrunk[changed] = cover;
        cover = CoverWith(path[changed + 1], slot[changed], cover);
        ++changed;
      }
    }
    // The insertion's descent over the shrunk covers: it must choose the path at every level.
    // A level's node is covered by its branch one level up; the root's cover before the
    // removal covers the root after it.
    const Rect rootCover = NodeCover(root_);
    bool stays = true;
    for (int32_t l = 0; l < height && stays; ++l) {
      const Node* node = path[l + 1];
      const Rect& own = l < changed ? shrunk[l] : node->branch[slot[l]].rect;
      const Rect& outer = l + 1 == height   ? rootCover
                          : l + 1 < changed ? shrunk[l + 1]
                                            : path[l + 2]->branch[slot[l + 1]].rect;
      stays =
          Keeps(rect, node, slot[l], own, outer) || PickBranch(rect, node, slot[l], own) == slot[l];
    }
    Disconnect(leaf, k);
    for (int32_t l = 0; l < changed; ++l)
      path[l + 1]->branch[slot[l]].rect = shrunk[l];
    if (!stays) {
      LeafIndex::Set(data, nullptr);
      Insert(rect, data);
      return true;
    }
    // The insertion's way down and back: appended to the leaf, each cover on the path grown by
    // the rectangle.
    Branch& appended = leaf->branch[leaf->count++];
    appended.rect = rect;
    appended.data = data;
    for (int32_t l = 0; l < height; ++l) {
      Rect& cover = path[l + 1]->branch[slot[l]].rect;
      cover = Combine(rect, cover);
    }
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
    // The overlapping branches as bits, found without a branch per rectangle, then visited in
    // order.
    for (uint32_t overlapping = Overlapping(node, rect); overlapping != 0;
         overlapping &= overlapping - 1) {
      const Branch& b = node->branch[std::countr_zero(overlapping)];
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
  // Bit k set when branch k of the node overlaps `rect`.
  static uint32_t Overlapping(const Node* node, const Rect& rect) {
    uint32_t bits = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Coord, int32_t>) {
      // Apart when a minimum of the branch is above the rectangle's maximum or a maximum below
      // its minimum.
      const __m128i above = _mm_setr_epi32(rect.max[0], rect.max[1], INT32_MAX, INT32_MAX);
      const __m128i below = _mm_setr_epi32(INT32_MIN, INT32_MIN, rect.min[0], rect.min[1]);
      for (int32_t k = 0; k < node->count; ++k) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&node->branch[k].rect));
        const int apart =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(r, above), _mm_cmpgt_epi32(below, r)));
        bits |= static_cast<uint32_t>(apart == 0) << k;
      }
      return bits;
    }
#endif
    for (int32_t k = 0; k < node->count; ++k)
      bits |= static_cast<uint32_t>(Overlap(rect, node->branch[k].rect)) << k;
    return bits;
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
  // The leaf the leaf index names for `data` and the slot holding it there; null when the index
  // names no leaf that holds it.
  Node* IndexedLeaf(Data data, int32_t* slot) {
    Node* leaf = static_cast<Node*>(LeafIndex::Get(data));
    if (leaf == nullptr || leaf->IsInternal()) return nullptr;
    int32_t k = 0;
    while (k < leaf->count && !(leaf->branch[k].data == data))
      ++k;
    if (k == leaf->count) return nullptr;
    *slot = k;
    return leaf;
  }
  // Guttman's quadratic split of a full node's branches and one more.
  struct Partition {
    Branch buffer[MaxNodes + 1];
    int32_t group[MaxNodes + 1];  // -1 unassigned, else 0 or 1
    int32_t count[2] = {0, 0};
    Rect cover[2];
    Area area[2] = {0, 0};
  };
  static constexpr int32_t kTotal = MaxNodes + 1;
  // The deepest path MoveEntry rewrites in place: with two branches a node at least, 32 levels
  // hold more entries than a tree ever has; deeper paths move by removal and insertion.
  static constexpr int32_t kMaxHeight = 32;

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

  // The branch that grows least in area, ties to the smaller area, then the first; branch
  // `swapped`, when one is named, is taken with the rectangle `swappedRect` instead of its own.
  static int32_t PickBranch(const Rect& rect, const Node* node, int32_t swapped = -1,
                            const Rect& swappedRect = Rect{}) {
#if defined(__SSE2__)
    if constexpr (kLanes) {
      int32_t best = 0;
      if (PickBranchLanes(rect, node, swapped, swappedRect, best)) return best;
    }
#endif
    int32_t best = 0;
    Area bestIncrease = 0, bestArea = 0;
    for (int32_t k = 0; k < node->count; ++k) {
      const Rect& r = k == swapped ? swappedRect : node->branch[k].rect;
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

#if defined(__SSE2__)
  // PickBranch on four float lanes at a time, without its unpredictable comparisons. With every
  // coordinate within 2^23 of 0 each is exact in float and so is every side (at most 2^24), so
  // the lanes compute the very areas and increases the scalar form does (one rounding each, in
  // single precision); the choice is then the first lane of least increase and, among those,
  // least area, as the scalar loop finds it. False (nothing chosen) when a coordinate is out of
  // that range.
  static constexpr bool kLanes =
      std::is_same_v<Coord, int32_t> && std::is_same_v<Area, float> && MaxNodes <= 8;
  static bool PickBranchLanes(const Rect& rect, const Node* node, int32_t swapped,
                              const Rect& swappedRect, int32_t& best) {
    const __m128i limit = _mm_set1_epi32(int32_t{1} << 23);
    const __m128i negLimit = _mm_set1_epi32(-(int32_t{1} << 23));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&rect));
    __m128i out = _mm_or_si128(_mm_cmpgt_epi32(q, limit), _mm_cmpgt_epi32(negLimit, q));
    // Every branch slot is read (those past the count hold old rectangles or zeros) and the
    // lanes past the count take the rectangle itself, so nothing here branches on the count;
    // those lanes are masked out below.
    __m128i lanes[8];
    for (int32_t k = 0; k < 8; ++k) {
      lanes[k] = q;
      if (k < MaxNodes) {
        const __m128i keep = _mm_set1_epi32(-static_cast<int32_t>(k < node->count));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&node->branch[k].rect));
        lanes[k] = _mm_or_si128(_mm_and_si128(keep, r), _mm_andnot_si128(keep, q));
      }
    }
    if (swapped >= 0)
      lanes[swapped] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&swappedRect));
    __m128 rects[8];
    for (int32_t k = 0; k < 8; ++k) {
      out = _mm_or_si128(
          out, _mm_or_si128(_mm_cmpgt_epi32(lanes[k], limit), _mm_cmpgt_epi32(negLimit, lanes[k])));
      rects[k] = _mm_cvtepi32_ps(lanes[k]);
    }
    if (_mm_movemask_epi8(out) != 0) return false;
    const __m128 qf = _mm_cvtepi32_ps(q);
    const __m128 qx0 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 qy0 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 qx1 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 qy1 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 increase[2], area[2];
    for (int32_t g = 0; g < 2; ++g) {
      // Rows become columns: x0, y0, x1, y1 of four rectangles.
      __m128 x0 = rects[4 * g], y0 = rects[4 * g + 1], x1 = rects[4 * g + 2], y1 = rects[4 * g + 3];
      _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
      const __m128 a = _mm_mul_ps(_mm_sub_ps(x1, x0), _mm_sub_ps(y1, y0));
      const __m128 grown = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(qx1, x1), _mm_min_ps(qx0, x0)),
                                      _mm_sub_ps(_mm_max_ps(qy1, y1), _mm_min_ps(qy0, y0)));
      const __m128 live = _mm_castsi128_ps(_mm_cmpgt_epi32(
          _mm_set1_epi32(node->count), _mm_setr_epi32(4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3)));
      increase[g] = Select(live, _mm_sub_ps(grown, a), inf);
      area[g] = Select(live, a, inf);
    }
    const __m128 leastIncrease = LeastOf(_mm_min_ps(increase[0], increase[1]));
    __m128 tied[2], tiedArea[2];
    for (int32_t g = 0; g < 2; ++g) {
      tied[g] = _mm_cmpeq_ps(increase[g], leastIncrease);
      tiedArea[g] = Select(tied[g], area[g], inf);
    }
    const __m128 leastArea = LeastOf(_mm_min_ps(tiedArea[0], tiedArea[1]));
    const int32_t chosen =
        _mm_movemask_ps(_mm_and_ps(tied[0], _mm_cmpeq_ps(area[0], leastArea))) |
        (_mm_movemask_ps(_mm_and_ps(tied[1], _mm_cmpeq_ps(area[1], leastArea))) << 4);
    best = std::countr_zero(static_cast<uint32_t>(chosen));
    return true;
  }
  static __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  }
  // The least of the four lanes, in every lane.
  static __m128 LeastOf(__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  }
#endif

  // True when PickBranch(rect, node, j, own) is sure to be j without working out the areas,
  // which holds for most levels a small move passes; `outer` covers the node with `own` in
  // branch j. A rectangle inside `own` makes it grow by nothing (+0 exactly). When every area
  // under `outer` is an exact integer in float (at most 2^24) and the rectangle has sides of at
  // least 1, a normalised sibling grows by nothing only when it holds the rectangle too (else
  // its exact area grows); so when no sibling holds it and all are normalised, branch j grows
  // least and wins. False means PickBranch must decide.
  static bool Keeps(const Rect& rect, const Node* node, int32_t j, const Rect& own,
                    const Rect& outer) {
    constexpr int64_t kExact = int64_t{1} << 24;  // every integer up to it is a float
    if constexpr (!std::is_integral_v<Coord> || sizeof(Coord) > 4 ||
                  std::numeric_limits<Area>::digits < 24) {
      return false;
    }
    const int64_t ox = static_cast<int64_t>(outer.max[0]) - outer.min[0];
    const int64_t oy = static_cast<int64_t>(outer.max[1]) - outer.min[1];
    if (!(ox <= kExact && oy <= kExact && ox * oy <= kExact && rect.min[0] < rect.max[0] &&
          rect.min[1] < rect.max[1] && Holds(own, rect)))
      return false;
    bool rival = false;
    for (int32_t k = 0; k < node->count; ++k) {
      const Rect& r = node->branch[k].rect;
      rival |= (k != j) & (Holds(r, rect) | (r.min[0] > r.max[0]) | (r.min[1] > r.max[1]));
    }
    return !rival;
  }
  // `outer` holds `inner` (edges may coincide); a branch-free test.
  static bool Holds(const Rect& outer, const Rect& inner) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Coord, int32_t>) {
      // Outside when a minimum of `outer` is above the one of `inner` or a maximum below.
      const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&outer));
      const __m128i above = _mm_setr_epi32(inner.min[0], inner.min[1], INT32_MAX, INT32_MAX);
      const __m128i below = _mm_setr_epi32(INT32_MIN, INT32_MIN, inner.max[0], inner.max[1]);
      return _mm_movemask_epi8(
                 _mm_or_si128(_mm_cmpgt_epi32(o, above), _mm_cmpgt_epi32(below, o))) == 0;
    }
#endif
    return (outer.min[0] <= inner.min[0]) & (outer.min[1] <= inner.min[1]) &
           (inner.max[0] <= outer.max[0]) & (inner.max[1] <= outer.max[1]);
  }
  // The node's cover with branch j taken as `own`, and the cover of a node of at least two
  // branches without branch j.
  static Rect CoverWith(const Node* node, int32_t j, const Rect& own) {
    Rect r = own;
    for (int32_t k = 0; k < node->count; ++k) {
      if (k != j) r = Combine(r, node->branch[k].rect);
    }
    return r;
  }
  static Rect CoverWithout(const Node* node, int32_t j) {
    return CoverWith(node, j, node->branch[j == 0 ? 1 : 0].rect);
  }
  // The branch of `node` linking `child`.
  static int32_t SlotOf(const Node* node, const Node* child) {
    int32_t j = 0;
    while (node->branch[j].child != child)
      ++j;
    return j;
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
    // Refilled in branch order. A branch that was in the node and stays there keeps its child's
    // parent and its entry's leaf as they are: those records sit in other nodes and in the
    // entries' own memory, and writing them again would only touch that memory.
    for (int32_t k = 0; k < kTotal; ++k) {
      Node* to = p.group[k] == 0 ? node : *split;
      if (to == node && k < MaxNodes) {
        to->branch[to->count++] = p.buffer[k];
      } else {
        AddBranch(p.buffer[k], to, nullptr);
      }
    }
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
