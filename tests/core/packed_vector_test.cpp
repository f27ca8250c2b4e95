// PackedVector against std::vector: the same elements after any mix of appends, resizes,
// erasures, copies, moves and swaps.
#include "core/packed_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace packed_vector_test {

namespace {

// Default member initialisers: new elements must come out as {-1, 2.5}, not zeroed.
struct Record {
  int32_t id = -1;
  double x = 2.5;
  bool operator==(const Record&) const = default;
};

::testing::AssertionResult Same(const PackedVector<Record>& v, const std::vector<Record>& model) {
  if (v.size() != model.size() || v.empty() != model.empty())
    return ::testing::AssertionFailure() << "size " << v.size() << " want " << model.size();
  if (v.capacity() < v.size()) return ::testing::AssertionFailure() << "capacity below size";
  size_t k = 0;
  for (const Record& r : v) {
    if (!(r == model[k]))
      return ::testing::AssertionFailure()
             << "element " << k << " is {" << r.id << ", " << r.x << "} want {" << model[k].id
             << ", " << model[k].x << "}";
    ++k;
  }
  return ::testing::AssertionSuccess();
}

TEST(PackedVectorTest, FollowsStdVectorThroughRandomOperations) {
  std::mt19937 rng(1234);
  PackedVector<Record> a, b;
  std::vector<Record> ma, mb;
  int32_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    switch (op) {
      case 0:
      case 1: {
        const Record r{next++, next * 0.5};
        a.push_back(r);
        ma.push_back(r);
        break;
      }
      case 2:
        // An element of the vector itself, appended while the block may have to grow.
        if (!ma.empty()) {
          const size_t k = rng() % ma.size();
          a.push_back(a[k]);
          ma.push_back(ma[k]);
        }
        break;
      case 3: {
        const size_t n = rng() % 40;
        a.resize(n);
        ma.resize(n);
        break;
      }
      case 4:
        if (!ma.empty()) {
          const size_t from = rng() % ma.size();
          const size_t to = from + rng() % (ma.size() - from + 1);
          a.erase(a.begin() + from, a.begin() + to);
          ma.erase(ma.begin() + static_cast<ptrdiff_t>(from),
                   ma.begin() + static_cast<ptrdiff_t>(to));
        }
        break;
      case 5:
        if (rng() % 4 == 0) {
          a.clear();
          ma.clear();
        } else {
          a.reserve(rng() % 64);
        }
        break;
      case 6:
        b = a;
        mb = ma;
        break;
      case 7:
        a.swap(b);
        ma.swap(mb);
        break;
      case 8: {
        PackedVector<Record> moved(std::move(b));
        std::vector<Record> mmoved(std::move(mb));
        b = PackedVector<Record>{};
        mb.clear();
        a = std::move(moved);
        ma = std::move(mmoved);
        break;
      }
      default:
        a = {{next, 1.0}, {}, {next + 1, 3.0}};
        ma = {{next, 1.0}, {}, {next + 1, 3.0}};
        next += 2;
        break;
    }
    ASSERT_TRUE(Same(a, ma)) << "after step " << step << " (operation " << op << ")";
    ASSERT_TRUE(Same(b, mb)) << "after step " << step << " (operation " << op << ")";
  }
}

TEST(PackedVectorTest, EmptyListsHoldNoBlock) {
  PackedVector<Record> v;
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(v.begin(), v.end());
  v.resize(0);
  v = {};
  PackedVector<Record> copy(v);
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(copy.capacity(), 0u);
  EXPECT_TRUE(copy == v);
}

}  // namespace

}  // namespace packed_vector_test
