// The R-tree of the collision queries: the quadratic split's shape, removal with re-insertion and
// root collapse, inclusive overlaps, early stops, and a seeded run of inserts, moves, removals and
// searches checked against a plain list of boxes after every step.
#include "spatial/rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int32_t, int32_t, float, 6, 2>;
using Rect = Tree::Rect;

Rect R(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return Rect{{x0, y0}, {x1, y1}};
}

std::set<int32_t> Hits(const Tree& tree, const Rect& query) {
  std::set<int32_t> hits;
  tree.Search(
      query,
      [](int32_t d, void* c) {
        static_cast<std::set<int32_t>*>(c)->insert(d);
        return true;
      },
      &hits);
  return hits;
}

// The tree's own invariant walk holds, and its leaf entries are the ones expected.
void Check(const Tree& tree, std::map<int32_t, Rect>& out) {
  const char* broken = tree.Validate();
  EXPECT_EQ(broken, nullptr) << broken;
  tree.ForEach([&out](const Rect& r, int32_t d) {
    EXPECT_TRUE(out.emplace(d, r).second) << "entry " << d << " twice";
  });
}

TEST(RTreeTest, SeventhInsertSplitsTheRootIntoTwoLeaves) {
  Tree tree;
  for (int32_t k = 0; k < 6; ++k)
    tree.Insert(R(k * 10, 0, k * 10 + 5, 5), k);
  EXPECT_EQ(tree.Height(), 0);
  EXPECT_EQ(tree.Root()->count, 6);
  tree.Insert(R(60, 0, 65, 5), 6);
  const Tree::Node* root = tree.Root();
  ASSERT_EQ(root->level, 1);
  ASSERT_EQ(root->count, 2);
  // The seeds are the two boxes furthest apart (0 and 6); box 5 joins 6 before box 2 joins 0, as
  // equal growth differences go to the group that holds fewer boxes.
  std::vector<std::set<int32_t>> leaves;
  for (int32_t k = 0; k < 2; ++k) {
    const Tree::Node* leaf = root->child[k];
    EXPECT_EQ(leaf->level, 0);
    EXPECT_GE(leaf->count, 2);
    std::set<int32_t> ids;
    for (int32_t j = 0; j < leaf->count; ++j)
      ids.insert(leaf->data[j]);
    leaves.push_back(ids);
  }
  EXPECT_EQ(leaves[0], (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(leaves[1], (std::set<int32_t>{4, 5, 6}));
  EXPECT_EQ(tree.NodesInUse(), 3);
}

TEST(RTreeTest, UnderfullLeavesReinsertAndAOneChildRootCollapses) {
  Tree tree;
  for (int32_t k = 0; k < 7; ++k)
    tree.Insert(R(k * 10, 0, k * 10 + 5, 5), k);
  ASSERT_EQ(tree.Height(), 1);
  // Leaf {0, 1, 2, 3} drops to one entry: that entry is inserted again into the other leaf, the
  // emptied leaf is freed, and the root, left with one child, gives way to it.
  EXPECT_TRUE(tree.Remove(R(0, 0, 5, 5), 0));
  EXPECT_TRUE(tree.Remove(R(10, 0, 15, 5), 1));
  EXPECT_EQ(tree.Height(), 1);
  EXPECT_TRUE(tree.Remove(R(20, 0, 25, 5), 2));
  EXPECT_EQ(tree.Height(), 0);
  EXPECT_EQ(tree.NodesInUse(), 1);
  std::map<int32_t, Rect> entries;
  Check(tree, entries);
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(Hits(tree, R(0, 0, 100, 100)), (std::set<int32_t>{3, 4, 5, 6}));
  // A freed node is reused before the pool hands out a new one.
  for (int32_t k = 7; k < 9; ++k)
    tree.Insert(R(k * 10, 0, k * 10 + 5, 5), k);
  EXPECT_EQ(tree.BlockCount(), 1);
}

TEST(RTreeTest, EdgesTouchAndAFalseCallbackStopsTheSearch) {
  Tree tree;
  tree.Insert(R(0, 0, 10, 10), 1);
  tree.Insert(R(20, 20, 30, 30), 2);
  struct Case {
    const char* name;
    Rect query;
    std::set<int32_t> hits;
  } cases[] = {
      {"right edge on left edge", R(10, 5, 15, 6), {1}},
      {"corner on corner", R(30, 30, 40, 40), {2}},
      {"one pixel apart", R(11, 11, 19, 19), {}},
      {"both", R(10, 10, 20, 20), {1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hits(tree, c.query), c.hits) << c.name;
  const int32_t reported = tree.Search(
      R(0, 0, 40, 40), [](int32_t, void*) { return false; }, nullptr);
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(tree.Remove(R(0, 0, 40, 40), 3));  // not in the tree
}

// Boxes as wide as the 32-bit coordinate range: their areas are measured without overflow, and
// the splits they take part in still find every box.
TEST(RTreeTest, BoxesSpanningTheWholeCoordinateRange) {
  constexpr int32_t kLo = std::numeric_limits<int32_t>::min();
  constexpr int32_t kHi = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(Tree::AreaOf(R(kLo, 0, kHi, 1)), 4294967295.0f);
  EXPECT_EQ(Tree::AreaOf(R(kLo, kLo, kHi, kHi)), 4294967295.0f * 4294967295.0f);
  Tree tree;
  for (int32_t k = 0; k < 8; ++k)
    tree.Insert(k % 2 == 0 ? R(kLo, kLo + k, kHi, kHi - k) : R(k, k, k + 1, k + 1), k);
  EXPECT_EQ(Hits(tree, R(3, 3, 3, 3)), (std::set<int32_t>{0, 2, 3, 4, 6}));
}

// 10,000 seeded operations against a plain list of boxes. Moves remove by the stale box half of
// the time, which only the whole-tree retry can find.
TEST(RTreeTest, SeededRunMatchesBruteForce) {
  std::mt19937 rng(20240522);
  auto coord = [&rng](int32_t span) { return static_cast<int32_t>(rng() % span); };
  auto box = [&]() {
    const int32_t x = coord(2000) - 1000, y = coord(2000) - 1000;
    return R(x, y, x + coord(60), y + coord(60));
  };
  Tree tree;
  std::map<int32_t, Rect> truth;
  int32_t nextId = 0, staleRemovals = 0;
  for (int32_t step = 0; step < 10000; ++step) {
    const uint32_t op = rng() % 10;
    if (op < 4 || truth.empty()) {
      const Rect r = box();
      tree.Insert(r, nextId);
      truth[nextId++] = r;
    } else if (op < 6) {
      auto it = std::next(truth.begin(), coord(static_cast<int32_t>(truth.size())));
      const Rect now = box();
      if (rng() % 2 == 0) {
        // The caller forgot the box it inserted: the one it holds is already the new one.
        if (!tree.Remove(now, it->first)) {
          ++staleRemovals;
          ASSERT_TRUE(tree.RemoveAnywhere(now, it->first));
        }
      } else {
        ASSERT_TRUE(tree.Remove(it->second, it->first));
      }
      tree.Insert(now, it->first);
      it->second = now;
    } else if (op < 8) {
      auto it = std::next(truth.begin(), coord(static_cast<int32_t>(truth.size())));
      ASSERT_TRUE(tree.Remove(it->second, it->first));
      truth.erase(it);
    } else {
      const Rect q = box();
      std::set<int32_t> expected;
      for (const auto& [id, r] : truth) {
        if (Tree::Overlap(q, r)) expected.insert(id);
      }
      ASSERT_EQ(Hits(tree, q), expected) << "step " << step;
      // The segment walk reaches at least every entry its own clipping rule accepts.
      const float x0 = static_cast<float>(q.min[0]), y0 = static_cast<float>(q.min[1]);
      const float x1 = static_cast<float>(q.max[0]) + 300, y1 = static_cast<float>(q.max[1]);
      std::set<int32_t> line, lineExpected;
      tree.SearchLine(
          x1, y1, x0, y0,
          [](int32_t d, void* c) {
            static_cast<std::set<int32_t>*>(c)->insert(d);
            return true;
          },
          &line);
      for (const auto& [id, r] : truth) {
        if (Tree::LineVisits(r, x0, y0, x1, y1)) lineExpected.insert(id);
      }
      for (int32_t id : lineExpected)
        ASSERT_EQ(line.count(id), 1u) << "line, step " << step;
    }
    if (step % 500 == 0 || step == 9999) {
      std::map<int32_t, Rect> entries;
      Check(tree, entries);
      ASSERT_EQ(entries, truth) << "step " << step;
    }
  }
  EXPECT_GT(staleRemovals, 100);
  EXPECT_GT(tree.Height(), 1);
}

// A leaf index over the entries' ids, for a tree that removes entries from their leaves; each
// tag has a table of its own, so two trees over the same ids keep their leaves apart.
template <int Tag>
struct IdLeavesOf {
  static std::map<int32_t, void*>& Table() {
    static std::map<int32_t, void*> table;
    return table;
  }
  static void* Get(int32_t id) { return Table()[id]; }
  static void Set(int32_t id, void* leaf) { Table()[id] = leaf; }
};
using IdLeaves = IdLeavesOf<0>;
using IndexedTree = RTree<int32_t, int32_t, float, 6, 2, IdLeaves>;
IndexedTree::Rect Indexed(const Rect& r) {
  return IndexedTree::Rect{{r.min[0], r.min[1]}, {r.max[0], r.max[1]}};
}

// The whole shape of a tree: every node's level and branches, children in place, in order.
template <typename T>
void Shape(const typename T::Node* node, std::vector<int64_t>& out) {
  out.push_back(node->level);
  out.push_back(node->count);
  for (int32_t k = 0; k < node->count; ++k) {
    const typename T::Rect r = node->RectOf(k);
    for (int64_t v : {int64_t{r.min[0]}, int64_t{r.min[1]}, int64_t{r.max[0]}, int64_t{r.max[1]}})
      out.push_back(v);
    if (node->IsInternal()) {
      Shape<T>(node->child[k], out);
    } else {
      out.push_back(node->data[k]);
    }
  }
}

// Removal from the leaf (the moved-instance road of the collision tree) leaves the tree that
// removal by rectangle leaves, node for node, so searches report the same hits in the same
// order; moves, removals and the re-insertions under them are seeded.
TEST(RTreeTest, RemovingFromTheLeafGivesTheTreeRemovingByRectangleGives) {
  IdLeaves::Table().clear();
  std::mt19937 rng(77);
  auto coord = [&rng](int32_t span) { return static_cast<int32_t>(rng() % span); };
  auto box = [&]() {
    const int32_t x = coord(640), y = coord(360);
    return R(x, y, x + 15, y + 15);
  };
  Tree byRect;
  IndexedTree byLeaf;
  std::map<int32_t, Rect> truth;
  int32_t nextId = 0;
  for (int32_t step = 0; step < 6000; ++step) {
    const uint32_t op = rng() % 10;
    if (op < 4 || truth.size() < 8) {
      const Rect r = box();
      byRect.Insert(r, nextId);
      byLeaf.Insert(Indexed(r), nextId);
      truth[nextId++] = r;
    } else {
      auto it = std::next(truth.begin(), coord(static_cast<int32_t>(truth.size())));
      ASSERT_TRUE(byRect.Remove(it->second, it->first));
      ASSERT_TRUE(byLeaf.RemoveEntry(it->first));
      EXPECT_EQ(IdLeaves::Get(it->first), nullptr);
      EXPECT_FALSE(byLeaf.RemoveEntry(it->first));  // gone: nothing to remove
      if (op < 8) {
        const Rect now = box();
        byRect.Insert(now, it->first);
        byLeaf.Insert(Indexed(now), it->first);
        it->second = now;
      } else {
        truth.erase(it);
      }
    }
    if (step % 250 == 0 || step == 5999) {
      std::vector<int64_t> a, b;
      Shape<Tree>(byRect.Root(), a);
      Shape<IndexedTree>(byLeaf.Root(), b);
      ASSERT_EQ(a, b) << "step " << step;
      // Every child names its parent, every entry its leaf.
      ASSERT_EQ(byLeaf.Validate(), nullptr) << byLeaf.Validate();
      int32_t entries = 0;
      byLeaf.ForEach([&entries](const IndexedTree::Rect&, int32_t) { ++entries; });
      ASSERT_EQ(entries, static_cast<int32_t>(truth.size()));
    }
  }
  EXPECT_GT(byLeaf.Height(), 2);
  EXPECT_EQ(byLeaf.NodesInUse(), byRect.NodesInUse());
}

// The reference: the same tree over 64-bit coordinates, which takes none of the shortcuts the
// 32-bit one has (the integer choice among branches holding a box, areas and splits in vector
// lanes, overlap masks) and works out every area as the plain arithmetic does; its entries move
// by removal and insertion (from the leaf, as boxes turned inside out are not found by their
// rectangle; removal from the leaf gives the tree removal by rectangle gives).
using ReferenceLeaves = IdLeavesOf<1>;
using Reference = RTree<int32_t, int64_t, float, 6, 2, ReferenceLeaves>;
Reference::Rect Wide(const Rect& r) {
  return Reference::Rect{{r.min[0], r.min[1]}, {r.max[0], r.max[1]}};
}
std::vector<int32_t> Ordered(const auto& tree, const auto& query) {
  std::vector<int32_t> hits;
  tree.Search(
      query,
      [](int32_t d, void* c) {
        static_cast<std::vector<int32_t>*>(c)->push_back(d);
        return true;
      },
      &hits);
  return hits;
}

// Moving an entry gives the tree, node for node, and the search order that removing it and
// inserting it again by the plain arithmetic gives. The table's moves range from a pixel (mostly
// back into the same leaf) to anywhere; boxes of one pixel and lines tie areas, large
// overlapping boxes and a crowd of small ones hold one another, boxes turned inside out are
// never taken as holders, and coordinates beyond 2^23 or areas beyond 2^24 leave the exact
// shortcuts to the plain arithmetic, all of them or a part of a node's.
TEST(RTreeTest, MovesAndShortcutsGiveTheTreeOfPlainRemovalAndInsertion) {
  struct Case {
    const char* name;
    int32_t entries;
    int32_t step;    // the largest shift of a move on each axis; 0 moves anywhere
    int32_t side;    // the boxes' side; 0 mixes sides from 0 to 300, -1 lines and dots on a grid,
                     // -2 boxes of 12, one in four inside out across and two both ways
    int32_t room;    // the square the boxes start in
    int32_t origin;  // its corner on both axes
  } cases[] = {
      {"a root leaf", 5, 3, 8, 60, 0},
      {"small moves, many levels", 3000, 2, 16, 2200, 0},
      {"moves of a box's width", 1500, 16, 16, 1500, 0},
      {"moves anywhere", 1500, 0, 16, 1500, 0},
      {"boxes of one pixel", 800, 1, 1, 300, 0},
      {"mixed sides and lines", 800, 6, 0, 900, -400},
      {"lines and dots on a grid", 800, 8, -1, 200, 0},
      {"overlapping large boxes", 600, 4, 120, 700, 0},
      {"a crowd of small boxes", 3000, 2, 16, 270, 0},
      {"boxes inside out, across 2^23", 800, 3, -2, 400, (1 << 23) - 200},
      {"a room wider than 2^12", 1200, 3, 16, 9000, 0},
      {"beyond 2^23", 1000, 2, 16, 1300, 9000000},
      {"across 2^23", 1000, 3, 16, 1300, (1 << 23) - 650},
  };
  for (const Case& c : cases) {
    IdLeaves::Table().clear();
    ReferenceLeaves::Table().clear();
    std::mt19937 rng(static_cast<uint32_t>(c.entries * 31 + c.step + c.side));
    auto coord = [&rng](int32_t span) { return static_cast<int32_t>(rng() % span); };
    auto at = [&](int32_t x, int32_t y) {
      if (c.side == -2) {
        // Turned boxes gather on a grid, so whole nodes of them have covers inside out too.
        const int32_t turned = coord(4);  // 0: across, 1 and 2: both ways
        const int32_t gx = x - x % 48, gy = y - y % 48;
        return turned == 0  ? R(gx + 11, gy, gx, gy + 11)
               : turned < 3 ? R(gx + 11, gy + 11, gx, gy)
                            : R(x, y, x + 11, y + 11);
      }
      if (c.side < 0) {
        x -= x % 4;
        y -= y % 4;
        return R(x, y, x + 4 * coord(3), y + 4 * coord(3));
      }
      const int32_t w = c.side > 0 ? c.side - 1 : coord(301);
      const int32_t h = c.side > 0 ? c.side - 1 : coord(3) * coord(101);
      return R(x, y, x + w, y + h);
    };
    auto anywhere = [&] { return at(c.origin + coord(c.room), c.origin + coord(c.room)); };
    Reference reference;
    IndexedTree moved;
    std::map<int32_t, Rect> truth;
    for (int32_t id = 0; id < c.entries; ++id) {
      const Rect r = anywhere();
      reference.Insert(Wide(r), id);
      moved.Insert(Indexed(r), id);
      truth[id] = r;
    }
    for (int32_t step = 0; step < 4 * c.entries; ++step) {
      const int32_t id = coord(c.entries);
      Rect& r = truth[id];
      r = c.step == 0 ? anywhere()
                      : at(r.min[0] + coord(2 * c.step + 1) - c.step,
                           r.min[1] + coord(2 * c.step + 1) - c.step);
      ASSERT_TRUE(reference.RemoveEntry(id));
      reference.Insert(Wide(r), id);
      ASSERT_TRUE(moved.MoveEntry(id, Indexed(r)));
      if (step % 97 == 0 || step == 4 * c.entries - 1) {
        std::vector<int64_t> want, got;
        Shape<Reference>(reference.Root(), want);
        Shape<IndexedTree>(moved.Root(), got);
        ASSERT_EQ(want, got) << c.name << ", step " << step;
        ASSERT_EQ(moved.Validate(), nullptr) << c.name << ": " << moved.Validate();
        const Rect q = anywhere();
        ASSERT_EQ(Ordered(reference, Wide(q)), Ordered(moved, Indexed(q))) << c.name;
      }
    }
    EXPECT_EQ(moved.NodesInUse(), reference.NodesInUse()) << c.name;
  }
  EXPECT_FALSE(IndexedTree().MoveEntry(12345, Indexed(R(0, 0, 1, 1))));  // never inserted
}

// The branch choice at the edges of its shortcuts, on internal nodes made by hand, against the
// plain arithmetic: a branch inside out may grow by nothing or shrink, so it is never passed over
// for a holder; above 2^24 float areas tie where the integers differ and a growth of one rounds
// away, so there the holder is not taken on its integer area.
TEST(RTreeTest, BranchChoiceAtTheEdgesOfItsShortcutsIsThePlainArithmetics) {
  constexpr int32_t k2p25 = 1 << 25;
  struct Case {
    const char* name;
    std::vector<Rect> branches;
    Rect box;
    int32_t want;
  } cases[] = {
      {"no holder: the least growth", {R(0, 0, 10, 10), R(20, 0, 30, 10)}, R(17, 0, 19, 2), 1},
      {"holders: the smaller", {R(0, 0, 40, 40), R(0, 0, 20, 20), R(0, 0, 20, 20)},
       R(2, 2, 5, 5), 1},
      {"inside out both ways, growing by nothing", {R(0, 0, 40, 40), R(11, 11, 0, 0)},
       R(0, 0, 11, 11), 1},
      {"inside out both ways, shrinking", {R(0, 0, 40, 40), R(100, 100, 0, 0)},
       R(10, 10, 20, 20), 1},
      // 2^24 + 1 = 24929 * 673 rounds to 2^24 = 4096 * 4096: a float tie, the first wins.
      {"holders' areas tied in float above 2^24", {R(0, 0, 24929, 673), R(0, 0, 4096, 4096)},
       R(0, 0, 10, 10), 0},
      // The line of 2^25 grows to 2^25 + 1, which rounds back: it grows by nothing and is
      // smaller than the holder.
      {"a growth of one lost above 2^24",
       {R(0, 0, k2p25, 1), R(k2p25 - 40, 0, k2p25 + 10, 1000000)}, R(k2p25, 0, k2p25 + 1, 1), 0},
  };
  for (const Case& c : cases) {
    Tree::Node node{};
    Reference::Node plain{};
    node.level = plain.level = 1;
    node.count = plain.count = static_cast<int32_t>(c.branches.size());
    for (int32_t k = 0; k < node.count; ++k) {
      node.SetRect(k, c.branches[static_cast<size_t>(k)]);
      plain.SetRect(k, Wide(c.branches[static_cast<size_t>(k)]));
    }
    EXPECT_EQ(Reference::PickBranch(Wide(c.box), &plain, Reference::NodeCover(&plain)), c.want)
        << c.name;
    EXPECT_EQ(Tree::PickBranch(c.box, &node, Tree::NodeCover(&node)), c.want) << c.name;
  }
}

// The walk names the first broken rule of a tree damaged behind its back.
TEST(RTreeTest, ValidateNamesTheBrokenInvariant) {
  struct Case {
    void (*damage)(Tree::Node* root);
    const char* broken;
  } cases[] = {
      {[](Tree::Node* root) { root->child[0]->parent = nullptr; },
       "a child names another parent"},
      {[](Tree::Node* root) { root->hi[0][0] += 1; },
       "a branch rectangle is not its child's cover"},
      {[](Tree::Node* root) {
         root->child[1]->count = 1;
         root->SetRect(1, Tree::NodeCover(root->child[1]));
       },
       "a node holds fewer than the least branches"},
      {[](Tree::Node* root) { root->child[0]->level = 5; },
       "a child is not one level down"},
  };
  for (const Case& c : cases) {
    Tree tree;
    for (int32_t k = 0; k < 7; ++k)
      tree.Insert(R(k * 10, 0, k * 10 + 5, 5), k);
    ASSERT_EQ(tree.Validate(), nullptr);
    c.damage(const_cast<Tree::Node*>(tree.Root()));
    const char* broken = tree.Validate();
    EXPECT_STREQ(broken != nullptr ? broken : "(none)", c.broken);
  }
}

}  // namespace
