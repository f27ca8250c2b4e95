// The runtime's two hash tables: CHashMap (open addressing, Robin Hood probing, backward-shift
// deletion) with integer, pointer and text key policies, and ChainedHash (fixed buckets of
// doubly linked nodes that can own their values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/hash.h"
#include "core/memory.h"

// Source tag of every block the two tables allocate.
inline constexpr const char* kHashSourceTag = "Platform/Hash";

// ===========================================================================
// Key policies
// ===========================================================================
// A policy gives the key type, its 32-bit hash and its equality. Every lookup and insertion
// compares keys as well as stored hashes: the stored hash keeps only 31 bits (and 0 is moved to
// 1), so equal stored hashes do not prove equal keys.

// int32 keys (variable ids, engine tables): hash = key x 0x9E3779B1 + 1 = 1 - key x 0x61C8864F.
struct IntKeyPolicy {
  using Key = int32_t;
  static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u; }
  static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// Object-pointer keys (root container, remembered sets): hash = (pointer >> 6) x 7 + 1.
template <typename T>
struct PtrKeyPolicy {
  using Key = T*;
  static uint32_t Hash(const T* key) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) >> 6) * 7u + 1u);
  }
  static bool Equal(const T* a, const T* b) { return a == b; }
};

// Zero-terminated text keys (name registries): MurmurHash3, seed 0; the text is not copied,
// so the owner keeps it alive while it is a key.
struct StringKeyPolicy {
  using Key = const char*;
  static uint32_t Hash(const char* key) { return Hash_Murmur3String(key); }
  static bool Equal(const char* a, const char* b) { return Text_Equal(a, b); }
};

// ===========================================================================
// CHashMap
// ===========================================================================

// One slot. `hash` is the key's hash with bit 31 cleared (0 moved to 1); 0 marks a free slot.
template <typename K, typename V>
struct CHashMapEntry {
  V value;
  K key;
  int32_t hash;
};

// Invariants: capacity is a power of two and mask = capacity - 1; count is the number of slots
// with a non-zero hash; growThreshold = (int)(capacity x 0.6f); every live entry sits at
// probe distance d from its home (hash & mask) with all d slots before it occupied by entries
// of distance >= their own offset (Robin Hood order), so a lookup may stop at the first slot
// whose distance is below the distance travelled.
template <typename V, typename Policy>
struct CHashMap {
  using Key = typename Policy::Key;
  using Entry = CHashMapEntry<Key, V>;

  int32_t capacity = 8;       // slots; set by the owner before CHashMap_Init
  int32_t count = 0;          // live entries
  int32_t mask = 0;           // capacity - 1
  int32_t growThreshold = 0;  // grow before an insertion while count exceeds this
  Entry* entries = nullptr;   // `capacity` slots from the memory manager
};

// Position of CHashMap_NextEntryCounted: the slot to look at next and the live entries seen.
struct CHashMapCountedPos {
  int32_t position = 0;
  int32_t found = 0;
};

namespace chashmap_detail {

template <typename Policy>
int32_t StoredHash(typename Policy::Key key) {
  const uint32_t h = Policy::Hash(key) & 0x7FFFFFFFu;
  // 0 marks a free slot; a key hashing to 0 is stored as 1 so it can be found.
  return h != 0 ? static_cast<int32_t>(h) : 1;
}

template <typename Map>
uint32_t ProbeDistance(const Map* map, uint32_t index, int32_t hash) {
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  return (index - (static_cast<uint32_t>(hash) & mask)) & mask;
}

inline int32_t RoundUpPowerOfTwo(int32_t n) {
  int32_t c = 1;
  while (c < n && c < (1 << 30))
    c <<= 1;
  return c;
}

// Places an entry known to be absent (rehashing); count + 1.
template <typename Map>
void InsertUnique(Map* map, typename Map::Entry carried) {
  ++map->count;
  uint32_t i = static_cast<uint32_t>(carried.hash) & static_cast<uint32_t>(map->mask);
  uint32_t dist = 0;
  for (;;) {
    auto& e = map->entries[i];
    if (e.hash == 0) {
      e = carried;
      return;
    }
    const uint32_t d = ProbeDistance(map, i, e.hash);
    if (d < dist) {
      std::swap(carried, e);
      dist = d;
    }
    ++dist;
    i = (i + 1) & static_cast<uint32_t>(map->mask);
  }
}

template <typename Map>
void AllocEntries(Map* map) {
  map->mask = map->capacity - 1;
  map->growThreshold = static_cast<int32_t>(static_cast<float>(map->capacity) * 0.6f);
  map->count = 0;
  map->entries = static_cast<typename Map::Entry*>(
      MemoryManager_Alloc(sizeof(typename Map::Entry) * static_cast<uint64_t>(map->capacity),
                          kHashSourceTag, __LINE__, true));
}

// Rebuilds the table at `newCapacity`, keeping every live entry.
template <typename Map>
void Rehash(Map* map, int32_t newCapacity) {
  typename Map::Entry* old = map->entries;
  const int32_t oldCapacity = map->capacity;
  map->capacity = newCapacity;
  AllocEntries(map);
  for (int32_t i = 0; i < oldCapacity; ++i) {
    if (old[i].hash > 0) InsertUnique(map, old[i]);
  }
  MemoryManager_Free(old);
}

}  // namespace chashmap_detail

// Prepares a map whose capacity the owner has set: mask, threshold, count 0 and a cleared slot
// array. A capacity that is not a power of two is rounded up to one. Call once per array; a
// second call needs CHashMap_Free first.
template <typename V, typename P>
void CHashMap_Init(CHashMap<V, P>* map) {
  map->capacity = chashmap_detail::RoundUpPowerOfTwo(map->capacity);
  chashmap_detail::AllocEntries(map);
}

// Releases the slot array (the header stays the owner's); count becomes 0.
template <typename V, typename P>
void CHashMap_Free(CHashMap<V, P>* map) {
  MemoryManager_Free(map->entries);
  map->entries = nullptr;
  map->count = 0;
}

// Doubles the capacity, re-inserting every live entry.
template <typename V, typename P>
void CHashMap_Grow(CHashMap<V, P>* map) {
  chashmap_detail::Rehash(map, map->capacity * 2);
}

// Slot index of `key`, or -1.
template <typename V, typename P>
int32_t CHashMap_Find(const CHashMap<V, P>* map, typename P::Key key) {
  const int32_t h = chashmap_detail::StoredHash<P>(key);
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  uint32_t i = static_cast<uint32_t>(h) & mask;
  uint32_t dist = 0;
  for (;;) {
    const auto& e = map->entries[i];
    if (e.hash == 0) return -1;
    if (e.hash == h && P::Equal(e.key, key)) return static_cast<int32_t>(i);
    if (dist > chashmap_detail::ProbeDistance(map, i, e.hash)) return -1;
    i = (i + 1) & mask;
    ++dist;
  }
}

// Adds (key, value) or replaces the value (and key) of an equal key; grows first while the
// count exceeds the threshold. Returns the slot that now holds the key.
template <typename V, typename P>
int32_t CHashMap_Insert(CHashMap<V, P>* map, typename P::Key key, V value) {
  using Entry = typename CHashMap<V, P>::Entry;
  if (map->count > map->growThreshold) CHashMap_Grow(map);
  ++map->count;
  Entry carried{value, key, chashmap_detail::StoredHash<P>(key)};
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  uint32_t i = static_cast<uint32_t>(carried.hash) & mask;
  uint32_t dist = 0;
  int32_t placed = -1;  // where the new key went once it displaced a richer entry
  for (;;) {
    Entry& e = map->entries[i];
    if (e.hash == 0) {
      e = carried;
      return placed >= 0 ? placed : static_cast<int32_t>(i);
    }
    const uint32_t d = chashmap_detail::ProbeDistance(map, i, e.hash);
    if (d < dist) {
      // The entry nearer its home gives way; carry it on.
      std::swap(carried, e);
      dist = d;
      if (placed < 0) placed = static_cast<int32_t>(i);
    } else if (d == dist && e.hash == carried.hash && P::Equal(e.key, carried.key)) {
      e.value = carried.value;
      e.key = carried.key;
      --map->count;
      return static_cast<int32_t>(i);
    }
    ++dist;
    i = (i + 1) & mask;
  }
}

// The per-policy names the runtime's callers use.
template <typename V>
int32_t CHashMap_FindIntKey(const CHashMap<V, IntKeyPolicy>* map, int32_t key) {
  return CHashMap_Find(map, key);
}
template <typename V>
int32_t CHashMap_InsertIntKey(CHashMap<V, IntKeyPolicy>* map, int32_t key, V value) {
  return CHashMap_Insert(map, key, value);
}
template <typename V, typename T>
int32_t CHashMap_FindPtrKey(const CHashMap<V, PtrKeyPolicy<T>>* map, T* key) {
  return CHashMap_Find(map, key);
}
template <typename V, typename T>
int32_t CHashMap_InsertPtrKey(CHashMap<V, PtrKeyPolicy<T>>* map, T* key, V value) {
  return CHashMap_Insert(map, key, value);
}
template <typename V>
int32_t CHashMap_FindStringKey(const CHashMap<V, StringKeyPolicy>* map, const char* key) {
  return CHashMap_Find(map, key);
}
template <typename V>
int32_t CHashMap_InsertStringKey(CHashMap<V, StringKeyPolicy>* map, const char* key, V value) {
  return CHashMap_Insert(map, key, value);
}

// Deletes the entry at `index` by shifting the rest of its probe run back one slot, so no
// tombstones remain. Returns false (and changes nothing) for an index outside the table or a
// free slot.
template <typename V, typename P>
bool CHashMap_RemoveAt(CHashMap<V, P>* map, int32_t index) {
  if (index < 0 || index >= map->capacity || map->entries[index].hash == 0) return false;
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  uint32_t i = static_cast<uint32_t>(index);
  for (;;) {
    const uint32_t n = (i + 1) & mask;
    const auto& next = map->entries[n];
    if (next.hash == 0 || chashmap_detail::ProbeDistance(map, n, next.hash) == 0) break;
    map->entries[i] = next;
    i = n;
  }
  map->entries[i].hash = 0;
  --map->count;
  return true;
}

// Iteration over live entries in slot order. `*position` starts at 0; returns the next live
// entry (its key through `outKey` when not null) or null once the table is passed, and null
// again on later calls.
template <typename V, typename P>
typename CHashMap<V, P>::Entry* CHashMap_NextEntry(const CHashMap<V, P>* map, int32_t* position,
                                                   typename P::Key* outKey) {
  while (*position < map->capacity) {
    auto& e = map->entries[(*position)++];
    if (e.hash <= 0) continue;
    if (outKey != nullptr) *outKey = e.key;
    return &e;
  }
  return nullptr;
}

// The index-th live entry in slot order (its key through `outKey` when not null): null for a
// negative index, one past the live count, or when the table runs out first.
template <typename V, typename P>
typename CHashMap<V, P>::Entry* CHashMap_EntryAt(const CHashMap<V, P>* map, int32_t index,
                                                 typename P::Key* outKey) {
  if (map == nullptr || index < 0 || index > map->count) return nullptr;
  int32_t seen = 0;
  for (int32_t i = 0; i < map->capacity; ++i) {
    auto& e = map->entries[i];
    if (e.hash <= 0) continue;
    if (seen++ == index) {
      if (outKey != nullptr) *outKey = e.key;
      return &e;
    }
  }
  return nullptr;
}

// Like CHashMap_NextEntry but stops once `count` live entries have been returned.
template <typename V, typename P>
typename CHashMap<V, P>::Entry* CHashMap_NextEntryCounted(const CHashMap<V, P>* map,
                                                          CHashMapCountedPos* pos,
                                                          typename P::Key* outKey) {
  if (pos->found >= map->count) return nullptr;
  auto* e = CHashMap_NextEntry(map, &pos->position, outKey);
  if (e != nullptr) ++pos->found;
  return e;
}

// Draining iteration: each returned entry is marked free and the count drops. Lookups are only
// meaningful again once the whole table has been drained.
template <typename V, typename P>
typename CHashMap<V, P>::Entry* CHashMap_TakeNextEntry(CHashMap<V, P>* map, int32_t* position,
                                                       typename P::Key* outKey) {
  auto* e = CHashMap_NextEntry(map, position, outKey);
  if (e != nullptr) {
    e->hash = 0;
    --map->count;
  }
  return e;
}

// Rebuilds a sparse table (count x 4 below capacity) at 8 slots, or at the smallest power of
// two not below count x 5/3 when that is larger.
template <typename V, typename P>
void CHashMap_Shrink(CHashMap<V, P>* map) {
  if (static_cast<int64_t>(map->count) * 4 >= map->capacity) return;
  const int32_t want = static_cast<int32_t>(static_cast<double>(map->count) * 1.6666666);
  const int32_t target = want < 9 ? 8 : chashmap_detail::RoundUpPowerOfTwo(want);
  if (target <= map->capacity) chashmap_detail::Rehash(map, target);
}

// A heap header with `capacity` set and initialised; free it with CHashMap_Delete.
template <typename Map>
Map* CHashMap_Create(int32_t capacity) {
  Map* map = new Map;
  map->capacity = capacity;
  CHashMap_Init(map);
  return map;
}
template <typename V, typename P>
void CHashMap_Delete(CHashMap<V, P>* map) {
  if (map == nullptr) return;
  CHashMap_Free(map);
  delete map;
}

// ===========================================================================
// ChainedHash
// ===========================================================================

template <typename T>
struct ChainedHashNode {
  ChainedHashNode* prev;  // previous node of the bucket, null for the first
  ChainedHashNode* next;  // next node of the bucket, null for the last
  int32_t key;
  T* value;  // owned or not, as the table's Clear mode says
};

template <typename T>
struct ChainedHashBucket {
  ChainedHashNode<T>* first;
  ChainedHashNode<T>* last;
};

// A fixed set of buckets (mask + 1, a power of two), never rehashed. A key's bucket is
// key & mask; within a bucket nodes keep insertion order.
template <typename T>
struct ChainedHash {
  ChainedHashBucket<T>* buckets = nullptr;  // mask + 1 buckets
  int32_t mask = 0;                         // bucket count - 1
  int32_t count = 0;                        // nodes
};

// What ChainedHash_Clear does with each node's value.
enum ChainedHashClearMode : int {
  kChainedHashKeepValues = 0,     // leave the values alone
  kChainedHashDeleteValues = 1,   // delete through the (virtual) destructor
  kChainedHashFreeValues = 2,     // free the memory-manager block only
  kChainedHashDestroyValues = 3,  // run the destructor, then free the memory-manager block
  kChainedHashDestroyInNode = 4,  // run the destructor of a value that lives in its node's block
};

// Iterator: the bucket being walked and the node returned last (bucket -1: not started).
template <typename T>
struct ChainedHashIterator {
  int32_t bucket = -1;
  ChainedHashNode<T>* node = nullptr;
};

// Creates `bucketCount` empty buckets (rounded up to a power of two).
template <typename T>
void ChainedHash_Init(ChainedHash<T>* hash, int32_t bucketCount) {
  const int32_t n = chashmap_detail::RoundUpPowerOfTwo(bucketCount);
  hash->mask = n - 1;
  hash->count = 0;
  hash->buckets = static_cast<ChainedHashBucket<T>*>(MemoryManager_Alloc(
      sizeof(ChainedHashBucket<T>) * static_cast<uint64_t>(n), kHashSourceTag, __LINE__, true));
}

// Appends a node whose key and value are set at the tail of its key's bucket. The node is a
// memory-manager block that begins with it (the table frees it so).
template <typename T>
void ChainedHash_Link(ChainedHash<T>* hash, ChainedHashNode<T>* node) {
  ChainedHashBucket<T>& b = hash->buckets[node->key & hash->mask];
  node->prev = b.last;
  node->next = nullptr;
  if (b.last != nullptr) {
    b.last->next = node;
  } else {
    b.first = node;
  }
  b.last = node;
  ++hash->count;
}

// Appends a node for (key, value) at the tail of the key's bucket.
template <typename T>
void ChainedHash_Insert(ChainedHash<T>* hash, int32_t key, T* value) {
  auto* node = static_cast<ChainedHashNode<T>*>(
      MemoryManager_Alloc(sizeof(ChainedHashNode<T>), kHashSourceTag, __LINE__, true));
  node->key = key;
  node->value = value;
  ChainedHash_Link(hash, node);
}

// The first node of the key's bucket with that key, or null.
template <typename T>
ChainedHashNode<T>* ChainedHash_FindNode(const ChainedHash<T>* hash, int32_t key) {
  for (auto* n = hash->buckets[key & hash->mask].first; n != nullptr; n = n->next) {
    if (n->key == key) return n;
  }
  return nullptr;
}

// The value of the first node with the key, or null.
template <typename T>
T* ChainedHash_Find(const ChainedHash<T>* hash, int32_t key) {
  auto* n = ChainedHash_FindNode(hash, key);
  return n != nullptr ? n->value : nullptr;
}

// Unlinks and frees the first node with the key (its value untouched); false when absent.
template <typename T>
bool ChainedHash_Remove(ChainedHash<T>* hash, int32_t key) {
  ChainedHashNode<T>* n = ChainedHash_FindNode(hash, key);
  if (n == nullptr) return false;
  ChainedHashBucket<T>& b = hash->buckets[key & hash->mask];
  (n->prev != nullptr ? n->prev->next : b.first) = n->next;
  (n->next != nullptr ? n->next->prev : b.last) = n->prev;
  MemoryManager_Free(n);
  --hash->count;
  return true;
}

// Frees every node, from the last bucket to the first, doing to each value what `mode` says
// (ChainedHashClearMode; any other value keeps the values).
template <typename T>
void ChainedHash_Clear(ChainedHash<T>* hash, int mode) {
  if (hash->buckets == nullptr) return;
  for (int32_t bi = hash->mask; bi >= 0; --bi) {
    ChainedHashNode<T>* n = hash->buckets[bi].first;
    hash->buckets[bi].first = nullptr;
    hash->buckets[bi].last = nullptr;
    while (n != nullptr) {
      ChainedHashNode<T>* next = n->next;
      T* v = n->value;
      if constexpr (!std::is_void_v<T>) {
        if (mode == kChainedHashDeleteValues) {
          delete v;
        } else if (mode == kChainedHashDestroyValues && v != nullptr) {
          v->~T();
          MemoryManager_Free(v);
        } else if (mode == kChainedHashDestroyInNode && v != nullptr) {
          v->~T();
        }
      }
      if (mode == kChainedHashFreeValues) MemoryManager_Free(v);
      MemoryManager_Free(n);
      --hash->count;
      n = next;
    }
  }
}

// Clears with `mode` and releases the buckets; the header stays the owner's.
template <typename T>
void ChainedHash_Free(ChainedHash<T>* hash, int mode) {
  ChainedHash_Clear(hash, mode);
  MemoryManager_Free(hash->buckets);
  hash->buckets = nullptr;
  hash->mask = 0;
}

// The node after the iterator's, moving on to the first node of the next non-empty bucket.
template <typename T>
ChainedHashNode<T>* ChainedHash_IteratorNext(const ChainedHash<T>* hash,
                                             ChainedHashIterator<T>* it) {
  if (it->node != nullptr && it->node->next != nullptr) {
    it->node = it->node->next;
    return it->node;
  }
  it->node = nullptr;
  if (hash->buckets == nullptr) return nullptr;
  while (it->bucket < hash->mask) {
    ++it->bucket;
    if (hash->buckets[it->bucket].first != nullptr) {
      it->node = hash->buckets[it->bucket].first;
      return it->node;
    }
  }
  return nullptr;
}

// Iteration by bucket index, then node order: the first node, or null for an empty table.
template <typename T>
ChainedHashNode<T>* ChainedHash_IteratorFirst(const ChainedHash<T>* hash,
                                              ChainedHashIterator<T>* it) {
  it->bucket = -1;
  it->node = nullptr;
  return ChainedHash_IteratorNext(hash, it);
}
