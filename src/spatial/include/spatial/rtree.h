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
  // A node keeps its branches side by side: each side of the rectangles in a row of its own
  // (lane k of every row is branch k), then the links, so the overlap tests and the branch choice
  // read four branches at a time and the scans for a child or an entry read one row.
  // Invariants: level 0 is a leaf, children of a level-n node have level n - 1; every node but
  // the root holds at least MinNodes branches; a branch rectangle covers its child's branches;
  // a child's parent is the node whose branch links it (the root has none); the leaf index
  // names, for every entry, the leaf holding it. Lanes at and past the count hold old values.
  struct Node {
    int32_t count;          // branches in use
    int32_t level;          // 0 leaf, above 0 internal; -1 while a fresh node has none
    Node* parent;           // the node linking this one; null for the root and for free nodes
    Coord lo[2][MaxNodes];  // branch k's minimum x and y in lane k
    Coord hi[2][MaxNodes];  // its maximum x and y
    union {
      Node* child[MaxNodes];  // an internal node's children
      Data data[MaxNodes];    // a leaf's entries
    };
    bool IsInternal() const { return level > 0; }
    Rect RectOf(int32_t k) const { return Rect{{lo[0][k], lo[1][k]}, {hi[0][k], hi[1][k]}}; }
    void SetRect(int32_t k, const Rect& r) {
      lo[0][k] = r.min[0];
      lo[1][k] = r.min[1];
      hi[0][k] = r.max[0];
      hi[1][k] = r.max[1];
    }
    // Branch k with its link, and branch k set from one (by the node's level).
    Branch BranchOf(int32_t k) const {
      Branch b;
      b.rect = RectOf(k);
      if (IsInternal()) {
        b.child = child[k];
      } else {
        b.data = data[k];
      }
      return b;
    }
    void SetBranch(int32_t k, const Branch& b) {
      SetRect(k, b.rect);
      if (IsInternal()) {
        child[k] = b.child;
      } else {
        data[k] = b.data;
      }
    }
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
      const int32_t j = SlotOf(node, child);
      if (child->count >= MinNodes) {
        const Rect cover = NodeCover(child);
        // A cover that did not change leaves every node above as it was: Remove's way back
        // would only store the same rectangles again.
        if (cover == node->RectOf(j)) break;
        node->SetRect(j, cover);
      } else {
        reinsert_.push_back(child);
        Disconnect(node, j);
      }
    }
    FinishRemove();
    CheckIfValidating();
    return true;
  }

  // Gives `data` the rectangle `rect`: RemoveEntry(data) followed by Insert(rect, data), so
  // searches report their hits in the order those give. False when the leaf index names no
  // leaf holding it (nothing changed).
  bool MoveEntry(Data data, const Rect& rect) {
    if (!RemoveEntry(data)) return false;
    Insert(rect, data);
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
      const int32_t k = std::countr_zero(overlapping);
      if (node->IsInternal()) {
        if (!SearchNode(node->child[k], rect, hits, callback, context)) return false;
      } else {
        ++hits;
        if (callback != nullptr && !callback(node->data[k], context)) return false;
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

  // PickBranch's choice when branches hold the rectangle, found without float areas; -1 when
  // it cannot be told so. A branch holding `rect` grows by nothing (+0 exactly). When every
  // area under the node's cover is an exact integer in float (at most 2^24) and the rectangle
  // has sides of at least 1, a normalised branch that does not hold it grows by a whole number
  // of at least 1. So when some branch holds it and all are normalised, the holders tie for
  // the least increase and the least of their areas, first on ties, decides; those areas are
  // exact integers, compared as such.
  static int32_t SmallestHolder(const Rect& rect, const Node* node, const Rect& cover) {
    constexpr int64_t kExact = int64_t{1} << 24;  // every integer up to it is a float
    if constexpr (!std::is_integral_v<Coord> || sizeof(Coord) > 4 ||
                  std::numeric_limits<Area>::digits < 24) {
      return -1;
    }
    const int64_t cx = static_cast<int64_t>(cover.max[0]) - cover.min[0];
    const int64_t cy = static_cast<int64_t>(cover.max[1]) - cover.min[1];
    if (!(cx <= kExact && cy <= kExact && cx * cy <= kExact && rect.min[0] < rect.max[0] &&
          rect.min[1] < rect.max[1]))
      return -1;
    uint32_t holders = Holders(rect, node);
    if (holders == 0 || holders == kNotNormalised) return -1;
    int32_t best = std::countr_zero(holders);
    if ((holders &= holders - 1) == 0) return best;
    int64_t least = SideOf(node, best, 0) * SideOf(node, best, 1);
    for (; holders != 0; holders &= holders - 1) {
      const int32_t k = std::countr_zero(holders);
      const int64_t area = SideOf(node, k, 0) * SideOf(node, k, 1);
      if (area < least) {
        least = area;
        best = k;
      }
    }
    return best;
  }
  static int64_t SideOf(const Node* node, int32_t k, int32_t axis) {
    return static_cast<int64_t>(node->hi[axis][k]) - node->lo[axis][k];
  }
  // The node's branches holding `rect` (edges may coincide) as bits; kNotNormalised when a
  // branch is not normalised.
  static constexpr uint32_t kNotNormalised = ~0u;
  static uint32_t Holders(const Rect& rect, const Node* node) {
#if defined(__SSE2__)
    if constexpr (kRows) {
      const __m128i x0 = _mm_set1_epi32(rect.min[0]), y0 = _mm_set1_epi32(rect.min[1]);
      const __m128i x1 = _mm_set1_epi32(rect.max[0]), y1 = _mm_set1_epi32(rect.max[1]);
      uint32_t holders = 0, inverted = 0;
      for (const int32_t first : {0, kSecond}) {
        const Rows r = RowsAt(node, first);
        const __m128i outside =
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(r.x0, x0), _mm_cmpgt_epi32(r.y0, y0)),
                         _mm_or_si128(_mm_cmpgt_epi32(x1, r.x1), _mm_cmpgt_epi32(y1, r.y1)));
        const __m128i wrong =
            _mm_or_si128(_mm_cmpgt_epi32(r.x0, r.x1), _mm_cmpgt_epi32(r.y0, r.y1));
        holders |= LaneMask(_mm_cmpeq_epi32(outside, _mm_setzero_si128())) << first;
        inverted |= LaneMask(wrong) << first;
      }
      const uint32_t live = (1u << node->count) - 1;
      return (inverted & live) != 0 ? kNotNormalised : holders & live;
    }
#endif
    uint32_t holders = 0;
    for (int32_t k = 0; k < node->count; ++k) {
      const Rect r = node->RectOf(k);
      if (r.min[0] > r.max[0] || r.min[1] > r.max[1]) return kNotNormalised;
      const bool holds = r.min[0] <= rect.min[0] && r.min[1] <= rect.min[1] &&
                         rect.max[0] <= r.max[0] && rect.max[1] <= r.max[1];
      holders |= static_cast<uint32_t>(holds) << k;
    }
    return holders;
  }

  // The smallest rectangle holding every branch of the node (a zero rectangle for none).
  static Rect NodeCover(const Node* node) {
    if (node->count == 0) return Rect{{0, 0}, {0, 0}};
    Rect r = node->RectOf(0);
    for (int32_t k = 1; k < node->count; ++k) {
      r.min[0] = std::min(r.min[0], node->lo[0][k]);
      r.min[1] = std::min(r.min[1], node->lo[1][k]);
      r.max[0] = std::max(r.max[0], node->hi[0][k]);
      r.max[1] = std::max(r.max[1], node->hi[1][k]);
    }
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
#if defined(__SSE2__)
    if constexpr (kRows) {
      // Apart when a minimum of the branch is above the rectangle's maximum or a maximum below
      // its minimum.
      const __m128i x0 = _mm_set1_epi32(rect.min[0]), y0 = _mm_set1_epi32(rect.min[1]);
      const __m128i x1 = _mm_set1_epi32(rect.max[0]), y1 = _mm_set1_epi32(rect.max[1]);
      return LaneBits(node, [&](const Rows& r) {
        const __m128i apart =
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(r.x0, x1), _mm_cmpgt_epi32(r.y0, y1)),
                         _mm_or_si128(_mm_cmpgt_epi32(x0, r.x1), _mm_cmpgt_epi32(y0, r.y1)));
        return _mm_cmpeq_epi32(apart, _mm_setzero_si128());
      });
    }
#endif
    uint32_t bits = 0;
    for (int32_t k = 0; k < node->count; ++k)
      bits |= static_cast<uint32_t>(Overlap(rect, node->RectOf(k))) << k;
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
    while (k < leaf->count && !(leaf->data[k] == data))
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

  // The end of a removal: the nodes that fell under the minimum give their branches back at
  // their own level, the last one pushed first; a root left with one child hands over to it.
  void FinishRemove() {
    for (auto it = reinsert_.rbegin(); it != reinsert_.rend(); ++it) {
      Node* node = *it;
      for (int32_t k = 0; k < node->count; ++k)
        InsertAtLevel(node->BranchOf(k), node->level);
      FreeNode(node);
    }
    reinsert_.clear();
    if (root_->count == 1 && root_->IsInternal()) {
      Node* child = root_->child[0];
      FreeNode(root_);
      root_ = child;
      root_->parent = nullptr;
    }
  }

  // Inserts at `level` from the root; a split root gets a new root one level up.
  void InsertAtLevel(const Branch& branch, int32_t level) {
    Node* split = nullptr;
    if (InsertFrom(branch, root_, NodeCover(root_), &split, level)) GrowRoot(split);
  }

  // A new root one level up over the old one and the node split off it.
  void GrowRoot(Node* split) {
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

  // Inserts the branch at `level` below `node` (covered by `cover`): down through PickBranch,
  // then back up through Rejoin. True when `node` split, the split-off node in *split.
  bool InsertFrom(const Branch& branch, Node* node, Rect cover, Node** split, int32_t level) {
    descent_.resize(static_cast<size_t>(std::max(node->level - level, 0)));
    size_t depth = 0;
    while (node->level != level) {
      const int32_t k = PickBranch(branch.rect, node, cover);
      descent_[depth++] = {node, k};
      cover = node->RectOf(k);
      node = node->child[k];
    }
    Node* other = nullptr;
    AddBranch(branch, node, &other);
    while (depth > 0) {
      const auto [up, k] = descent_[--depth];
      Node* upSplit = nullptr;
      Rejoin(branch.rect, up, k, other, &upSplit);
      other = upSplit;
    }
    *split = other;
    return other != nullptr;
  }

  // One level of an insertion's way back: branch k of the node took `rect` below it. Without a
  // split below (`other` null) its rectangle grows by `rect`; else it becomes its child's cover
  // and the node split off the child joins the node, which may split in turn (true, the new
  // node in *split).
  bool Rejoin(const Rect& rect, Node* node, int32_t k, Node* other, Node** split) {
    if (other == nullptr) {
      node->SetRect(k, Combine(rect, node->RectOf(k)));
      return false;
    }
    node->SetRect(k, NodeCover(node->child[k]));
    Branch b;
    b.rect = NodeCover(other);
    b.child = other;
    return AddBranch(b, node, split);
  }

 public:
  // The branch that grows least in area, ties to the smaller area, then the first; `cover`
  // covers the node's branches. Public for the tests of its shortcuts.
  static int32_t PickBranch(const Rect& rect, const Node* node, const Rect& cover) {
    if (const int32_t holder = SmallestHolder(rect, node, cover); holder >= 0) return holder;
#if defined(__SSE2__)
    if constexpr (kLanes) {
      int32_t best = 0;
      if (PickBranchLanes(rect, node, best)) return best;
    }
#endif
    int32_t best = 0;
    Area bestIncrease = 0, bestArea = 0;
    for (int32_t k = 0; k < node->count; ++k) {
      const Rect r = node->RectOf(k);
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

 private:
#if defined(__SSE2__)
  // The rows of a node read four lanes at a time: the group at `first` holds branches first to
  // first + 3. A node is read as two groups, at 0 and at MaxNodes - 4; with fewer than eight
  // branches the groups share lanes, whose answers agree.
  static constexpr bool kRows = std::is_same_v<Coord, int32_t> && MaxNodes >= 4 && MaxNodes <= 8;
  static constexpr int32_t kSecond = MaxNodes - 4;
  struct Rows {
    __m128i x0, y0, x1, y1;
  };
  static Rows RowsAt(const Node* node, int32_t first) {
    auto row = [first](const Coord* r) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + first));
    };
    return Rows{row(node->lo[0]), row(node->lo[1]), row(node->hi[0]), row(node->hi[1])};
  }
  // The lanes set (all ones) as bits 0-3.
  static uint32_t LaneMask(__m128i m) {
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(m)));
  }
  // Bit k set for each branch k in use whose lane the test sets.
  template <typename Test>
  static uint32_t LaneBits(const Node* node, Test test) {
    const uint32_t all = LaneMask(test(RowsAt(node, 0))) | LaneMask(test(RowsAt(node, kSecond)))
                                                               << kSecond;
    return all & ((1u << node->count) - 1);
  }

  // PickBranch on float lanes, without its unpredictable comparisons. With every coordinate
  // within 2^23 of 0 each is exact in float and so is every side (at most 2^24), so the lanes
  // compute the very areas and increases the scalar form does (one rounding each, in single
  // precision); the choice is then the first lane of least increase and, among those, least
  // area, as the scalar loop finds it. False (nothing chosen) when a coordinate of the rectangle
  // or of a branch in use is out of that range.
  static constexpr bool kLanes = kRows && std::is_same_v<Area, float>;
  static bool PickBranchLanes(const Rect& rect, const Node* node, int32_t& best) {
    const __m128 qf = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&rect)));
    const __m128 qx0 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 qy0 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 qx1 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 qy1 = _mm_shuffle_ps(qf, qf, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    // Out of range: a size above 2^23 (the conversion of a larger integer is at least 2^23 and
    // larger or rounded, so the float tells).
    const __m128 limit = _mm_set1_ps(8388608.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const auto beyond = [&](__m128 v) { return _mm_cmpgt_ps(_mm_and_ps(v, magnitude), limit); };
    __m128 out = beyond(qf);
    __m128 increase[2], area[2];
    for (int32_t g = 0; g < 2; ++g) {
      // Lanes past the count hold old rectangles: kept out of the choice.
      const int32_t first = g == 0 ? 0 : kSecond;
      const __m128 live = _mm_castsi128_ps(_mm_cmpgt_epi32(
          _mm_set1_epi32(node->count - first), _mm_setr_epi32(0, 1, 2, 3)));
      const Rows r = RowsAt(node, first);
      const __m128 x0 = _mm_cvtepi32_ps(r.x0), y0 = _mm_cvtepi32_ps(r.y0);
      const __m128 x1 = _mm_cvtepi32_ps(r.x1), y1 = _mm_cvtepi32_ps(r.y1);
      out = _mm_or_ps(out, _mm_and_ps(live, _mm_or_ps(_mm_or_ps(beyond(x0), beyond(y0)),
                                                      _mm_or_ps(beyond(x1), beyond(y1)))));
      const __m128 a = _mm_mul_ps(_mm_sub_ps(x1, x0), _mm_sub_ps(y1, y0));
      const __m128 grown = _mm_mul_ps(_mm_sub_ps(_mm_max_ps(qx1, x1), _mm_min_ps(qx0, x0)),
                                      _mm_sub_ps(_mm_max_ps(qy1, y1), _mm_min_ps(qy0, y0)));
      increase[g] = Select(live, _mm_sub_ps(grown, a), inf);
      area[g] = Select(live, a, inf);
    }
    if (_mm_movemask_ps(out) != 0) return false;
    const __m128 leastIncrease = LeastOf(_mm_min_ps(increase[0], increase[1]));
    __m128 tied[2], tiedArea[2];
    for (int32_t g = 0; g < 2; ++g) {
      tied[g] = _mm_cmpeq_ps(increase[g], leastIncrease);
      tiedArea[g] = Select(tied[g], area[g], inf);
    }
    const __m128 leastArea = LeastOf(_mm_min_ps(tiedArea[0], tiedArea[1]));
    const auto chosen = [&](int32_t g) {
      return static_cast<uint32_t>(
          _mm_movemask_ps(_mm_and_ps(tied[g], _mm_cmpeq_ps(area[g], leastArea))));
    };
    best = std::countr_zero(chosen(0) | chosen(1) << kSecond);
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
#else
  static constexpr bool kRows = false;
  static constexpr bool kLanes = false;
#endif

  // The branch of `node` linking `child`.
  static int32_t SlotOf(const Node* node, const Node* child) {
    int32_t j = 0;
    while (node->child[j] != child)
      ++j;
    return j;
  }

  // Appends the branch, or splits a full node (true, the new node in *split).
  bool AddBranch(const Branch& branch, Node* node, Node** split) {
    if (node->count < MaxNodes) {
      node->SetBranch(node->count++, branch);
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
      p.buffer[k] = node->BranchOf(k);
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
        to->SetBranch(to->count++, p.buffer[k]);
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
#if defined(__SSE2__)
    if constexpr (kLanes && kTotal <= 8) {
      if (ChoosePartitionLanes(p)) return;
    }
#endif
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

#if defined(__SSE2__)
  // ChoosePartition on float lanes, lane k for branch k, without its unpredictable
  // comparisons: with every coordinate within 2^23 of 0 the lanes compute the very areas,
  // wastes and growths the scalar form does (as in PickBranchLanes), and the choices below are
  // the ones its loops make. False (nothing classified) when a coordinate is out of that range.
  static bool ChoosePartitionLanes(Partition& p) {
    static_assert(kTotal <= 8);
    __m128 x0[2], y0[2], x1[2], y1[2];
    __m128i out = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi32(int32_t{1} << 23);
    const __m128i low = _mm_set1_epi32(-(int32_t{1} << 23));
    for (int32_t g = 0; g < 2; ++g) {
      // Four rectangles become rows; lanes past the branches repeat the first one.
      __m128 r[4];
      for (int32_t j = 0; j < 4; ++j) {
        const int32_t k = 4 * g + j < kTotal ? 4 * g + j : 0;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.buffer[k].rect));
        out = _mm_or_si128(out,
                           _mm_or_si128(_mm_cmpgt_epi32(v, high), _mm_cmpgt_epi32(low, v)));
        r[j] = _mm_castsi128_ps(v);
      }
      _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
      x0[g] = _mm_cvtepi32_ps(_mm_castps_si128(r[0]));
      y0[g] = _mm_cvtepi32_ps(_mm_castps_si128(r[1]));
      x1[g] = _mm_cvtepi32_ps(_mm_castps_si128(r[2]));
      y1[g] = _mm_cvtepi32_ps(_mm_castps_si128(r[3]));
    }
    if (_mm_movemask_epi8(out) != 0) return false;
    __m128 area[2];
    for (int32_t g = 0; g < 2; ++g)
      area[g] = _mm_mul_ps(_mm_sub_ps(x1[g], x0[g]), _mm_sub_ps(y1[g], y0[g]));
    // Each lane's rectangle combined with `c`: its area less `less`.
    const auto grown = [&](const Rect& c, __m128 less, int32_t g) {
      const __m128 w = _mm_sub_ps(_mm_max_ps(_mm_set1_ps(static_cast<float>(c.max[0])), x1[g]),
                                  _mm_min_ps(_mm_set1_ps(static_cast<float>(c.min[0])), x0[g]));
      const __m128 h = _mm_sub_ps(_mm_max_ps(_mm_set1_ps(static_cast<float>(c.max[1])), y1[g]),
                                  _mm_min_ps(_mm_set1_ps(static_cast<float>(c.min[1])), y0[g]));
      return _mm_sub_ps(_mm_mul_ps(w, h), less);
    };
    // Lanes whose bit is set in `bits` (bit k for lane k), all ones.
    const auto lanesOf = [](uint32_t bits, int32_t g) {
      const __m128i one = _mm_setr_epi32(1, 2, 4, 8);
      const __m128i v = _mm_set1_epi32(static_cast<int32_t>(bits >> (4 * g)));
      return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, one), one));
    };
    const auto bitsOf = [](__m128 m0, __m128 m1) {
      return static_cast<uint32_t>(_mm_movemask_ps(m0)) |
             static_cast<uint32_t>(_mm_movemask_ps(m1)) << 4;
    };
    const auto most = [](__m128 v) {
      v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
      return _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    };
    const __m128 below = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    const uint32_t all = (1u << kTotal) - 1;
    // Seeds: the first pair (a, b), a < b, of the most waste, waste(a, b) worked out as the
    // scalar loop does; lanes b <= a and past the branches are below every waste.
    __m128 waste[kTotal - 1][2];
    __m128 worst = below;
    for (int32_t a = 0; a < kTotal - 1; ++a) {
      alignas(16) float areas[8];
      _mm_store_ps(areas, area[0]);
      _mm_store_ps(areas + 4, area[1]);
      const uint32_t later = all & ~((2u << a) - 1);
      for (int32_t g = 0; g < 2; ++g) {
        waste[a][g] = Select(lanesOf(later, g),
                             _mm_sub_ps(grown(p.buffer[a].rect, _mm_set1_ps(areas[a]), g), area[g]),
                             below);
        worst = _mm_max_ps(worst, waste[a][g]);
      }
    }
    worst = most(worst);
    int32_t seed0 = 0, seed1 = 1;
    for (int32_t a = 0; a < kTotal - 1; ++a) {
      const uint32_t at =
          bitsOf(_mm_cmpeq_ps(waste[a][0], worst), _mm_cmpeq_ps(waste[a][1], worst));
      if (at != 0) {
        seed0 = a;
        seed1 = std::countr_zero(at);
        break;
      }
    }
    Classify(p, seed0, 0);
    Classify(p, seed1, 1);
    // The rest one at a time, the largest difference of growth first: among equal differences
    // the first, unless a later one prefers the group that holds fewer branches than the first
    // one's group does (the one change of mind the scalar loop can make).
    uint32_t open = all & ~(1u << seed0) & ~(1u << seed1);
    __m128 growth[2][2];
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t g = 0; g < 2; ++g)
        growth[c][g] = grown(p.cover[c], _mm_set1_ps(p.area[c]), g);
    }
    const __m128 sign = _mm_set1_ps(-0.0f);
    const int32_t limit = kTotal - MinNodes;
    while (open != 0 && p.count[0] < limit && p.count[1] < limit) {
      __m128 diff[2], negative[2];
      __m128 largest = below;
      for (int32_t g = 0; g < 2; ++g) {
        const __m128 d = _mm_sub_ps(growth[1][g], growth[0][g]);
        negative[g] = _mm_cmplt_ps(d, _mm_setzero_ps());
        diff[g] = _mm_xor_ps(d, _mm_and_ps(negative[g], sign));
        largest = _mm_max_ps(largest, Select(lanesOf(open, g), diff[g], below));
      }
      largest = most(largest);
      const uint32_t second = bitsOf(negative[0], negative[1]);  // lanes preferring group 1
      const uint32_t tied =
          bitsOf(_mm_cmpeq_ps(diff[0], largest), _mm_cmpeq_ps(diff[1], largest)) & open;
      int32_t chosen = std::countr_zero(tied);
      int32_t better = static_cast<int32_t>(second >> chosen & 1);
      if (p.count[better] > p.count[1 - better]) {
        const uint32_t other = tied & (better == 0 ? second : ~second);
        if (other != 0) {
          chosen = std::countr_zero(other);
          better = 1 - better;
        }
      }
      Classify(p, chosen, better);
      open &= ~(1u << chosen);
      for (int32_t g = 0; g < 2; ++g)
        growth[better][g] = grown(p.cover[better], _mm_set1_ps(p.area[better]), g);
    }
    if (open != 0) {
      const int32_t group = p.count[0] >= limit ? 1 : 0;
      for (int32_t k = 0; k < kTotal; ++k) {
        if (p.group[k] == -1) Classify(p, k, group);
      }
    }
    return true;
  }
#endif

  // True when removed below `node`; underfull children go onto `reinsert`.
  bool RemoveRec(const Rect& rect, Data data, Node* node, std::vector<Node*>& reinsert) {
    if (!node->IsInternal()) {
      for (int32_t k = 0; k < node->count; ++k) {
        if (node->data[k] == data) {
          Disconnect(node, k);
          LeafIndex::Set(data, nullptr);
          return true;
        }
      }
      return false;
    }
    for (int32_t k = 0; k < node->count; ++k) {
      Node* child = node->child[k];
      if (!Overlap(rect, node->RectOf(k)) || !RemoveRec(rect, data, child, reinsert)) continue;
      if (child->count >= MinNodes) {
        node->SetRect(k, NodeCover(child));
      } else {
        reinsert.push_back(child);
        Disconnect(node, k);
      }
      return true;
    }
    return false;
  }

  // The last branch takes the removed one's place.
  static void Disconnect(Node* node, int32_t k) {
    node->SetBranch(k, node->BranchOf(node->count - 1));
    --node->count;
  }

  bool SearchLineNode(const Node* node, float x0, float y0, float x1, float y1, int32_t& hits,
                      Callback callback, void* context) const {
    for (int32_t k = 0; k < node->count; ++k) {
      if (!LineVisits(node->RectOf(k), x0, y0, x1, y1)) continue;
      if (node->IsInternal()) {
        if (!SearchLineNode(node->child[k], x0, y0, x1, y1, hits, callback, context)) return false;
      } else {
        ++hits;
        if (callback != nullptr && !callback(node->data[k], context)) return false;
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
      if (!node->IsInternal()) {
        if constexpr (!std::is_same_v<LeafIndex, RTreeNoLeafIndex>) {
          if (LeafIndex::Get(node->data[k]) != node) return "the leaf index names another leaf";
        }
        continue;
      }
      const Node* child = node->child[k];
      if (child->parent != node) return "a child names another parent";
      if (child->level != node->level - 1) return "a child is not one level down";
      if (!(node->RectOf(k) == NodeCover(child))) return "a branch rectangle is not its child's cover";
      if (const char* broken = ValidateNode(child, nodes)) return broken;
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
        ForEachRec(node->child[k], visit);
      else
        visit(node->RectOf(k), node->data[k]);
    }
  }

  // Nodes come from zero-filled blocks; freed nodes wait on a free list (linked through their
  // first branch) and blocks go only with the tree.
  Node* AllocNode() {
    Node* node;
    if (freeList_ != nullptr) {
      node = freeList_;
      freeList_ = node->child[0];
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
    node->child[0] = freeList_;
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
  std::vector<std::pair<Node*, int32_t>> descent_;  // an insertion's nodes and branches taken
};
