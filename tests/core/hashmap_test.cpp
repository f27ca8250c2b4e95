// CHashMap (Robin Hood open addressing) and ChainedHash.
#include "core/hashmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memory.h"

namespace {

using IntMap = CHashMap<int32_t, IntKeyPolicy>;
using TextMap = CHashMap<int32_t, StringKeyPolicy>;

// Owns a map's header and slot array for one test.
template <typename Map>
struct MapHolder {
  explicit MapHolder(int32_t capacity = 8) {
    map.capacity = capacity;
    CHashMap_Init(&map);
  }
  ~MapHolder() { CHashMap_Free(&map); }
  Map map;
};

// Checks count and the Robin Hood order: every live entry at probe distance d has d occupied
// slots before it whose own distances do not fall below the steps still to go.
template <typename Map>
::testing::AssertionResult MapIsConsistent(const Map& m) {
  const uint32_t mask = static_cast<uint32_t>(m.mask);
  if (m.mask != m.capacity - 1 || (m.capacity & m.mask) != 0) {
    return ::testing::AssertionFailure() << "capacity " << m.capacity << " mask " << m.mask;
  }
  auto dist = [&](uint32_t i) {
    return (i - (static_cast<uint32_t>(m.entries[i].hash) & mask)) & mask;
  };
  int32_t live = 0;
  for (uint32_t i = 0; i <= mask; ++i) {
    if (m.entries[i].hash == 0) continue;
    if (m.entries[i].hash < 0) return ::testing::AssertionFailure() << "bit 31 set at " << i;
    ++live;
    const uint32_t d = dist(i);
    for (uint32_t k = 1; k <= d; ++k) {
      const uint32_t j = (i - k) & mask;
      if (m.entries[j].hash == 0 || dist(j) < d - k) {
        return ::testing::AssertionFailure()
               << "entry at " << i << " (distance " << d << ") is behind slot " << j;
      }
    }
  }
  if (live != m.count) {
    return ::testing::AssertionFailure() << "count " << m.count << " but " << live << " live";
  }
  return ::testing::AssertionSuccess();
}

// Integer keys whose home slot in a map with `mask` is `home`, in increasing order.
std::vector<int32_t> KeysWithHome(uint32_t mask, uint32_t home, int n, int32_t from = 0) {
  std::vector<int32_t> keys;
  for (int32_t k = from; static_cast<int>(keys.size()) < n; ++k) {
    if (((IntKeyPolicy::Hash(k) & 0x7FFFFFFFu) & mask) == home) keys.push_back(k);
  }
  return keys;
}

// ---------------------------------------------------------------------------
// Key policies
// ---------------------------------------------------------------------------

TEST(CHashMapPolicy, HashFormulas) {
  for (int32_t k : {0, 1, -1, 7, 123456789, INT32_MIN, INT32_MAX}) {
    const uint32_t u = static_cast<uint32_t>(k);
    EXPECT_EQ(IntKeyPolicy::Hash(k), 1u - u * 0x61C8864Fu) << k;
  }
  EXPECT_EQ(IntKeyPolicy::Hash(0), 1u);
  EXPECT_EQ(IntKeyPolicy::Hash(1), 0x9E3779B2u);
  struct Obj {};
  EXPECT_EQ(PtrKeyPolicy<Obj>::Hash(reinterpret_cast<Obj*>(uintptr_t{0x1000})), 449u);
  EXPECT_EQ(StringKeyPolicy::Hash("abc"), 0xB3DD93FAu);
}

// ---------------------------------------------------------------------------
// Growth
// ---------------------------------------------------------------------------

TEST(CHashMapGrowth, ThresholdIsSixTenthsTruncated) {
  const std::pair<int32_t, int32_t> cases[] = {{8, 4}, {16, 9}, {32, 19}, {1024, 614}, {128, 76}};
  for (auto [capacity, threshold] : cases) {
    MapHolder<IntMap> h(capacity);
    EXPECT_EQ(h.map.growThreshold, threshold) << capacity;
    EXPECT_EQ(h.map.mask, capacity - 1);
  }
}

TEST(CHashMapGrowth, SixthKeyDoublesCapacityEight) {
  MapHolder<IntMap> h(8);
  for (int32_t k = 1; k <= 5; ++k)
    CHashMap_InsertIntKey(&h.map, k, k * 10);
  EXPECT_EQ(h.map.capacity, 8);
  EXPECT_EQ(h.map.count, 5);
  CHashMap_InsertIntKey(&h.map, 6, 60);
  EXPECT_EQ(h.map.capacity, 16);
  EXPECT_EQ(h.map.growThreshold, 9);
  EXPECT_EQ(h.map.count, 6);
  for (int32_t k = 1; k <= 6; ++k) {
    const int32_t i = CHashMap_FindIntKey(&h.map, k);
    ASSERT_GE(i, 0) << k;
    EXPECT_EQ(h.map.entries[i].value, k * 10);
  }
  EXPECT_TRUE(MapIsConsistent(h.map));
}

TEST(CHashMapGrowth, CapacityIsRoundedToPowerOfTwo) {
  MapHolder<IntMap> h(12);
  EXPECT_EQ(h.map.capacity, 16);
  EXPECT_EQ(h.map.mask, 15);
}

TEST(CHashMapInsert, ExistingKeyReplacesValue) {
  MapHolder<IntMap> h;
  CHashMap_InsertIntKey(&h.map, 42, 1);
  CHashMap_InsertIntKey(&h.map, 43, 2);
  const int32_t slot = CHashMap_InsertIntKey(&h.map, 42, 3);
  EXPECT_EQ(h.map.count, 2);
  EXPECT_EQ(CHashMap_FindIntKey(&h.map, 42), slot);
  EXPECT_EQ(h.map.entries[slot].value, 3);
}

TEST(CHashMapInsert, ReturnsTheSlotOfTheNewKeyAfterDisplacing) {
  MapHolder<IntMap> h(16);
  const auto home3 = KeysWithHome(15, 3, 3);
  const auto home4 = KeysWithHome(15, 4, 1);
  CHashMap_InsertIntKey(&h.map, home3[0], 0);
  CHashMap_InsertIntKey(&h.map, home4[0], 0);  // sits at 4, distance 0
  CHashMap_InsertIntKey(&h.map, home3[1], 0);  // displaces it
  const int32_t slot = CHashMap_InsertIntKey(&h.map, home3[2], 7);
  EXPECT_EQ(slot, CHashMap_FindIntKey(&h.map, home3[2]));
  EXPECT_EQ(h.map.entries[slot].value, 7);
  EXPECT_TRUE(MapIsConsistent(h.map));
}

// ---------------------------------------------------------------------------
// Keys whose hash is 0 and keys that share a stored hash
// ---------------------------------------------------------------------------

// The integer key whose hash 1 - key x 0x61C8864F is 0: the inverse of 0x61C8864F mod 2^32.
int32_t ZeroHashKey() {
  const uint32_t a = 0x61C8864Fu;
  uint32_t x = a;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 5; ++i)
    x *= 2u - a * x;
  return static_cast<int32_t>(x);
}

TEST(CHashMapKeys, KeysHashingToZeroAreStoredAndFound) {
  const int32_t z = ZeroHashKey();
  ASSERT_EQ(IntKeyPolicy::Hash(z), 0u);
  // z, z with bit 31 flipped (31-bit hash also 0) and 0 (hash 1) all share stored hash 1.
  const int32_t keys[] = {z, static_cast<int32_t>(static_cast<uint32_t>(z) ^ 0x80000000u), 0};
  ASSERT_EQ(IntKeyPolicy::Hash(keys[1]) & 0x7FFFFFFFu, 0u);
  MapHolder<IntMap> h;
  for (int i = 0; i < 3; ++i)
    CHashMap_InsertIntKey(&h.map, keys[i], 100 + i);
  EXPECT_EQ(h.map.count, 3);
  EXPECT_TRUE(MapIsConsistent(h.map));
  for (int i = 0; i < 3; ++i) {
    const int32_t slot = CHashMap_FindIntKey(&h.map, keys[i]);
    ASSERT_GE(slot, 0) << keys[i];
    EXPECT_EQ(h.map.entries[slot].value, 100 + i);
  }
  int32_t pos = 0;
  int32_t key = 0;
  int seen = 0;
  while (CHashMap_NextEntry(&h.map, &pos, &key) != nullptr)
    ++seen;
  EXPECT_EQ(seen, 3);
  ASSERT_TRUE(CHashMap_RemoveAt(&h.map, CHashMap_FindIntKey(&h.map, keys[0])));
  EXPECT_EQ(CHashMap_FindIntKey(&h.map, keys[0]), -1);
  EXPECT_GE(CHashMap_FindIntKey(&h.map, keys[1]), 0);
  EXPECT_GE(CHashMap_FindIntKey(&h.map, keys[2]), 0);
}

TEST(CHashMapKeys, EmptyTextKeyIsFound) {
  ASSERT_EQ(Hash_Murmur3String(""), 0u);
  MapHolder<TextMap> h;
  CHashMap_InsertStringKey(&h.map, "", 5);
  CHashMap_InsertStringKey(&h.map, "x", 6);
  const int32_t slot = CHashMap_FindStringKey(&h.map, "");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(h.map.entries[slot].value, 5);
}

// Two different texts whose 31-bit MurmurHash3 values are equal (found by search).
std::pair<std::string, std::string> CollidingTexts() {
  std::unordered_map<uint32_t, std::string> seen;
  for (int i = 0;; ++i) {
    std::string s = "name" + std::to_string(i);
    const uint32_t h = Hash_Murmur3String(s.c_str()) & 0x7FFFFFFFu;
    auto [it, added] = seen.emplace(h, s);
    if (!added) return {it->second, s};
  }
}

TEST(CHashMapKeys, TextLookupComparesTextNotOnlyHash) {
  const auto [a, b] = CollidingTexts();
  ASSERT_NE(a, b);
  MapHolder<TextMap> h;
  CHashMap_InsertStringKey(&h.map, a.c_str(), 1);
  EXPECT_EQ(CHashMap_FindStringKey(&h.map, b.c_str()), -1);
  CHashMap_InsertStringKey(&h.map, b.c_str(), 2);
  EXPECT_EQ(h.map.count, 2);
  const std::string copyA = a;  // a different pointer with the same characters
  const std::string copyB = b;
  EXPECT_EQ(h.map.entries[CHashMap_FindStringKey(&h.map, copyA.c_str())].value, 1);
  EXPECT_EQ(h.map.entries[CHashMap_FindStringKey(&h.map, copyB.c_str())].value, 2);
}

TEST(CHashMapKeys, EqualTextCopyReplacesStoredEntry) {
  std::string first = "image_speed";
  std::string second = "image_speed";
  MapHolder<TextMap> h;
  CHashMap_InsertStringKey(&h.map, first.c_str(), 1);
  const int32_t slot = CHashMap_InsertStringKey(&h.map, second.c_str(), 2);
  EXPECT_EQ(h.map.count, 1);
  EXPECT_EQ(h.map.entries[slot].value, 2);
  EXPECT_EQ(h.map.entries[slot].key, second.c_str());  // the newer key pointer is kept
}

TEST(CHashMapKeys, PointerKeysInOneCacheLineAreDistinct) {
  struct Obj {
    int64_t a, b;
  };
  alignas(64) Obj objs[16];
  using PtrMap = CHashMap<Obj*, PtrKeyPolicy<Obj>>;
  MapHolder<PtrMap> h;
  // Four 16-byte objects share each 64-byte line, hence each hash.
  for (Obj& o : objs)
    CHashMap_InsertPtrKey(&h.map, &o, &o);
  EXPECT_EQ(h.map.count, 16);
  for (Obj& o : objs) {
    const int32_t slot = CHashMap_FindPtrKey(&h.map, &o);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(h.map.entries[slot].value, &o);
  }
  CHashMap_RemoveAt(&h.map, CHashMap_FindPtrKey(&h.map, &objs[5]));
  EXPECT_EQ(CHashMap_FindPtrKey(&h.map, &objs[5]), -1);
  EXPECT_GE(CHashMap_FindPtrKey(&h.map, &objs[4]), 0);
  EXPECT_TRUE(MapIsConsistent(h.map));
}

// ---------------------------------------------------------------------------
// Removal (backward shift) and misses in clusters
// ---------------------------------------------------------------------------

// A capacity-16 map with five keys whose home is 3 and two whose home is 4: one cluster 3..9.
struct ClusterMap {
  ClusterMap() : home3(KeysWithHome(15, 3, 6)), home4(KeysWithHome(15, 4, 2)) {
    // home3[5] is kept out of the map as a miss that walks the cluster.
    for (int i = 0; i < 5; ++i)
      CHashMap_InsertIntKey(&h.map, home3[i], i);
    for (int i = 0; i < 2; ++i)
      CHashMap_InsertIntKey(&h.map, home4[i], 10 + i);
    keys = {home3[0], home3[1], home3[2], home3[3], home3[4], home4[0], home4[1]};
  }
  MapHolder<IntMap> h{16};
  std::vector<int32_t> home3, home4, keys;
};

TEST(CHashMapRemove, EveryRemovalFromAClusterKeepsTheRestFindable) {
  for (size_t victim = 0; victim < 7; ++victim) {
    ClusterMap c;
    ASSERT_EQ(c.h.map.capacity, 16);
    ASSERT_TRUE(MapIsConsistent(c.h.map));
    ASSERT_TRUE(CHashMap_RemoveAt(&c.h.map, CHashMap_FindIntKey(&c.h.map, c.keys[victim])));
    EXPECT_TRUE(MapIsConsistent(c.h.map)) << "after removing #" << victim;
    EXPECT_EQ(c.h.map.count, 6);
    for (size_t k = 0; k < c.keys.size(); ++k) {
      const int32_t slot = CHashMap_FindIntKey(&c.h.map, c.keys[k]);
      if (k == victim) {
        EXPECT_EQ(slot, -1);
      } else {
        EXPECT_GE(slot, 0) << "key #" << k << " lost after removing #" << victim;
      }
    }
    // The slot after the run is free again: the run ends at 3 + 6 - 1.
    EXPECT_EQ(c.h.map.entries[9].hash, 0);
  }
}

TEST(CHashMapRemove, BadIndexChangesNothing) {
  ClusterMap c;
  EXPECT_FALSE(CHashMap_RemoveAt(&c.h.map, -1));
  EXPECT_FALSE(CHashMap_RemoveAt(&c.h.map, 16));
  EXPECT_FALSE(CHashMap_RemoveAt(&c.h.map, 0));  // a free slot
  EXPECT_EQ(c.h.map.count, 7);
}

TEST(CHashMapFind, MissesInsideAFullClusterAreReported) {
  ClusterMap c;
  EXPECT_EQ(CHashMap_FindIntKey(&c.h.map, c.home3[5]), -1);
  for (int32_t k : KeysWithHome(15, 4, 3, c.home4[1] + 1)) {
    EXPECT_EQ(CHashMap_FindIntKey(&c.h.map, k), -1);
  }
  // A full table of capacity 2 (threshold 1) must still end a miss.
  MapHolder<IntMap> tiny(2);
  CHashMap_InsertIntKey(&tiny.map, 1, 1);
  CHashMap_InsertIntKey(&tiny.map, 2, 2);
  ASSERT_EQ(tiny.map.count, 2);
  ASSERT_EQ(tiny.map.capacity, 2);
  EXPECT_EQ(CHashMap_FindIntKey(&tiny.map, 3), -1);
}

// ---------------------------------------------------------------------------
// Differential test against std::unordered_map
// ---------------------------------------------------------------------------

// Runs random inserts, removals, finds and shrinks on a CHashMap and a reference map.
template <typename Map, typename MakeKey>
void RunDifferential(uint32_t seed, int keySpace, int steps, MakeKey makeKey) {
  std::mt19937 rng(seed);
  MapHolder<Map> h(8);
  std::unordered_map<int, int32_t> ref;  // key number -> value
  for (int step = 0; step < steps; ++step) {
    const int n = static_cast<int>(rng() % keySpace);
    const int op = static_cast<int>(rng() % 10);
    const auto key = makeKey(n);
    if (op < 5) {
      const int32_t value = static_cast<int32_t>(rng());
      CHashMap_Insert(&h.map, key, value);
      ref[n] = value;
    } else if (op < 8) {
      const int32_t slot = CHashMap_Find(&h.map, key);
      ASSERT_EQ(slot >= 0, ref.count(n) == 1) << "step " << step << " key " << n;
      if (slot >= 0) {
        CHashMap_RemoveAt(&h.map, slot);
        ref.erase(n);
      }
    } else {
      const int32_t slot = CHashMap_Find(&h.map, key);
      auto it = ref.find(n);
      ASSERT_EQ(slot >= 0, it != ref.end()) << "step " << step << " key " << n;
      if (slot >= 0) {
        ASSERT_EQ(h.map.entries[slot].value, it->second);
      }
    }
    if (step % 5000 == 4999) {
      CHashMap_Shrink(&h.map);
      ASSERT_TRUE(MapIsConsistent(h.map)) << "step " << step;
    }
    ASSERT_EQ(h.map.count, static_cast<int32_t>(ref.size()));
    ASSERT_LE(h.map.count, h.map.growThreshold + 1);
  }
  ASSERT_TRUE(MapIsConsistent(h.map));
  for (int n = 0; n < keySpace; ++n) {
    const int32_t slot = CHashMap_Find(&h.map, makeKey(n));
    auto it = ref.find(n);
    ASSERT_EQ(slot >= 0, it != ref.end()) << n;
    if (slot >= 0) {
      EXPECT_EQ(h.map.entries[slot].value, it->second);
    }
  }
}

TEST(CHashMapDifferential, IntegerKeysMatchUnorderedMap) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    // Spread keys over the whole int32 range so negative keys take part.
    RunDifferential<IntMap>(seed, 3000, 200000, [](int n) {
      return static_cast<int32_t>(static_cast<uint32_t>(n) * 2654435761u);
    });
  }
}

TEST(CHashMapDifferential, TextKeysMatchUnorderedMap) {
  // Keys live here; lookups use a second copy so only the characters can match.
  std::vector<std::string> stored, probe;
  for (int n = 0; n < 2000; ++n) {
    stored.push_back("var_" + std::to_string(n * 7919));
    probe.push_back(stored.back());
  }
  // Insertions replace the stored key pointer with the one given, so hand out both copies.
  int flip = 0;
  RunDifferential<TextMap>(
      7, 2000, 100000, [&](int n) { return (++flip & 1) ? stored[n].c_str() : probe[n].c_str(); });
}

// ---------------------------------------------------------------------------
// Iteration, draining and shrinking
// ---------------------------------------------------------------------------

TEST(CHashMapIterate, VisitsLiveEntriesInSlotOrderThenStaysNull) {
  MapHolder<IntMap> h(32);
  for (int32_t k = 0; k < 15; ++k)
    CHashMap_InsertIntKey(&h.map, k * 3, k);
  std::vector<int32_t> slotOrder;
  for (int32_t i = 0; i < h.map.capacity; ++i) {
    if (h.map.entries[i].hash != 0) slotOrder.push_back(h.map.entries[i].key);
  }
  std::vector<int32_t> visited;
  int32_t pos = 0;
  int32_t key = -1;
  while (auto* e = CHashMap_NextEntry(&h.map, &pos, &key)) {
    EXPECT_EQ(e->key, key);
    EXPECT_EQ(e->value, key / 3);
    visited.push_back(key);
  }
  EXPECT_EQ(visited, slotOrder);
  EXPECT_EQ(CHashMap_NextEntry(&h.map, &pos, &key), nullptr);
  EXPECT_EQ(CHashMap_NextEntry(&h.map, &pos, nullptr), nullptr);

  CHashMapCountedPos counted;
  std::vector<int32_t> countedKeys;
  while (CHashMap_NextEntryCounted(&h.map, &counted, &key) != nullptr)
    countedKeys.push_back(key);
  EXPECT_EQ(countedKeys, slotOrder);
  EXPECT_EQ(counted.found, h.map.count);
  // It stops after `count` entries without walking the rest of the table.
  EXPECT_LE(counted.position, h.map.capacity);
  int32_t lastLive = 0;
  for (int32_t i = 0; i < h.map.capacity; ++i) {
    if (h.map.entries[i].hash != 0) lastLive = i;
  }
  EXPECT_EQ(counted.position, lastLive + 1);
}

TEST(CHashMapIterate, TakeNextEntryDrainsAndTheMapIsReusable) {
  MapHolder<IntMap> h;
  for (int32_t k = 0; k < 50; ++k)
    CHashMap_InsertIntKey(&h.map, k, k);
  int32_t pos = 0;
  int32_t key = 0;
  int taken = 0;
  int64_t sum = 0;
  while (auto* e = CHashMap_TakeNextEntry(&h.map, &pos, &key)) {
    EXPECT_EQ(e->hash, 0);
    sum += e->value;
    ++taken;
  }
  EXPECT_EQ(taken, 50);
  EXPECT_EQ(sum, 49 * 50 / 2);
  EXPECT_EQ(h.map.count, 0);
  EXPECT_TRUE(MapIsConsistent(h.map));
  CHashMap_InsertIntKey(&h.map, 7, 70);
  EXPECT_EQ(h.map.entries[CHashMap_FindIntKey(&h.map, 7)].value, 70);
}

TEST(CHashMapShrink, RebuildsSparseTablesSmaller) {
  MapHolder<IntMap> h;
  for (int32_t k = 0; k < 200; ++k)
    CHashMap_InsertIntKey(&h.map, k, k);
  ASSERT_EQ(h.map.capacity, 512);
  CHashMap_Shrink(&h.map);  // 800 is not below 512
  EXPECT_EQ(h.map.capacity, 512);
  for (int32_t k = 20; k < 200; ++k)
    CHashMap_RemoveAt(&h.map, CHashMap_FindIntKey(&h.map, k));
  CHashMap_Shrink(&h.map);  // (int)(20 x 1.6666666) = 33 -> 64
  EXPECT_EQ(h.map.capacity, 64);
  EXPECT_EQ(h.map.growThreshold, 38);
  EXPECT_TRUE(MapIsConsistent(h.map));
  for (int32_t k = 0; k < 20; ++k)
    EXPECT_EQ(h.map.entries[CHashMap_FindIntKey(&h.map, k)].value, k);
  for (int32_t k = 1; k < 20; ++k)
    CHashMap_RemoveAt(&h.map, CHashMap_FindIntKey(&h.map, k));
  CHashMap_Shrink(&h.map);
  EXPECT_EQ(h.map.capacity, 8);
  EXPECT_GE(CHashMap_FindIntKey(&h.map, 0), 0);

  MapHolder<IntMap> small(4);  // the minimum target of 8 would be larger: left alone
  CHashMap_Shrink(&small.map);
  EXPECT_EQ(small.map.capacity, 4);
}

TEST(CHashMapCreate, HeapHeaderRoundTrip) {
  auto* map = CHashMap_Create<CHashMap<void*, IntKeyPolicy>>(16);
  EXPECT_EQ(map->capacity, 16);
  int local = 0;
  CHashMap_InsertIntKey(map, 3, static_cast<void*>(&local));
  EXPECT_EQ(map->entries[CHashMap_FindIntKey(map, 3)].value, &local);
  CHashMap_Delete(map);
  CHashMap_Delete<void*, IntKeyPolicy>(nullptr);
}

// ---------------------------------------------------------------------------
// ChainedHash
// ---------------------------------------------------------------------------

struct Tracked {
  explicit Tracked(int id) : id(id) {}
  virtual ~Tracked() { ++destroyed; }
  int id;
  static inline int destroyed = 0;
};

class ChainedHashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tracked::destroyed = 0;
    ChainedHash_Init(&hash, 8);
  }
  void TearDown() override { ChainedHash_Free(&hash, kChainedHashKeepValues); }

  std::vector<int> IterationIds() {
    std::vector<int> ids;
    ChainedHashIterator<Tracked> it;
    for (auto* n = ChainedHash_IteratorFirst(&hash, &it); n != nullptr;
         n = ChainedHash_IteratorNext(&hash, &it)) {
      ids.push_back(n->value->id);
    }
    return ids;
  }

  ChainedHash<Tracked> hash;
};

TEST_F(ChainedHashTest, SameKeyKeepsBothAndFirstInsertedWins) {
  Tracked a(1), b(2);
  ChainedHash_Insert(&hash, 5, &a);
  ChainedHash_Insert(&hash, 5, &b);
  EXPECT_EQ(hash.count, 2);
  EXPECT_EQ(ChainedHash_Find(&hash, 5), &a);
  EXPECT_TRUE(ChainedHash_Remove(&hash, 5));
  EXPECT_EQ(ChainedHash_Find(&hash, 5), &b);
  EXPECT_TRUE(ChainedHash_Remove(&hash, 5));
  EXPECT_EQ(ChainedHash_Find(&hash, 5), nullptr);
  EXPECT_FALSE(ChainedHash_Remove(&hash, 5));
  EXPECT_EQ(hash.count, 0);
  EXPECT_EQ(Tracked::destroyed, 0);  // Remove never touches the value
}

TEST_F(ChainedHashTest, IteratesByBucketThenInsertionOrder) {
  Tracked v9(9), v1(1), v2(2), v17(17), vneg(-1);
  ChainedHash_Insert(&hash, 9, &v9);     // bucket 1
  ChainedHash_Insert(&hash, -1, &vneg);  // bucket 7
  ChainedHash_Insert(&hash, 1, &v1);     // bucket 1
  ChainedHash_Insert(&hash, 2, &v2);     // bucket 2
  ChainedHash_Insert(&hash, 17, &v17);   // bucket 1
  EXPECT_EQ(IterationIds(), (std::vector<int>{9, 1, 17, 2, -1}));
  EXPECT_EQ(ChainedHash_Find(&hash, 17), &v17);
  EXPECT_EQ(ChainedHash_Find(&hash, 25), nullptr);
  // Unlinking from the middle, the head and the tail keeps the chain whole.
  ASSERT_TRUE(ChainedHash_Remove(&hash, 1));
  EXPECT_EQ(IterationIds(), (std::vector<int>{9, 17, 2, -1}));
  ASSERT_TRUE(ChainedHash_Remove(&hash, 9));
  ASSERT_TRUE(ChainedHash_Remove(&hash, -1));
  EXPECT_EQ(IterationIds(), (std::vector<int>{17, 2}));
  Tracked v33(33);
  ChainedHash_Insert(&hash, 33, &v33);
  EXPECT_EQ(IterationIds(), (std::vector<int>{17, 33, 2}));
}

TEST_F(ChainedHashTest, ClearModesTreatValuesAsAsked) {
  // Mode 1: delete through the virtual destructor; null values are skipped.
  for (int i = 0; i < 20; ++i)
    ChainedHash_Insert(&hash, i, new Tracked(i));
  ChainedHash_Insert(&hash, 99, static_cast<Tracked*>(nullptr));
  ChainedHash_Clear(&hash, kChainedHashDeleteValues);
  EXPECT_EQ(Tracked::destroyed, 20);
  EXPECT_EQ(hash.count, 0);
  EXPECT_EQ(ChainedHash_Find(&hash, 3), nullptr);

  // Mode 0: values stay alive.
  Tracked kept(1);
  ChainedHash_Insert(&hash, 1, &kept);
  ChainedHash_Clear(&hash, kChainedHashKeepValues);
  EXPECT_EQ(Tracked::destroyed, 20);
  EXPECT_EQ(kept.id, 1);

  // Mode 3: destructor, then the memory-manager block is freed (the leak checker sees it).
  Tracked::destroyed = 0;
  for (int i = 0; i < 5; ++i) {
    void* block = MemoryManager_Alloc(sizeof(Tracked), "test", __LINE__, true);
    ChainedHash_Insert(&hash, i, new (block) Tracked(i));
  }
  ChainedHash_Clear(&hash, kChainedHashDestroyValues);
  EXPECT_EQ(Tracked::destroyed, 5);

  // Mode 2: memory freed without running a destructor.
  ChainedHash<char> raw;
  ChainedHash_Init(&raw, 4);
  for (int i = 0; i < 5; ++i) {
    ChainedHash_Insert(&raw, i,
                       static_cast<char*>(MemoryManager_Alloc(24, "test", __LINE__, true)));
  }
  ChainedHash_Free(&raw, kChainedHashFreeValues);
  EXPECT_EQ(raw.count, 0);
  EXPECT_EQ(Tracked::destroyed, 5);
  ChainedHash_Free(&raw, kChainedHashFreeValues);  // twice is safe
}

}  // namespace
