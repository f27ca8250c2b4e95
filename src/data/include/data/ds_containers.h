// The six data-structure containers (map, list, grid, priority queue, queue, stack) and the
// collectable proxy through which the collector reaches the script values they hold.
#pragma once

#include <cstdint>

#include "core/hashmap.h"
#include "runtime/object.h"
#include "runtime/value.h"

// Container kinds: the ds_type_* constants scripts see, and the proxy's container kind.
enum DsType : int32_t {
  DS_TYPE_MAP = 1,
  DS_TYPE_LIST = 2,
  DS_TYPE_STACK = 3,
  DS_TYPE_QUEUE = 4,
  DS_TYPE_GRID = 5,
  DS_TYPE_PRIORITY = 6,
  DS_TYPE_COUNT
};

// Entry marks above the 24-bit kind: the value holds the handle of a list (bit 30) or of a map
// (bit 31) that its container owns. Bit 31 wins when both are set.
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_MAP = 0x80000000u;

// True for the kinds the collector must reach through a proxy: array, object, accessor.
bool DS_NeedsProxy(uint32_t kind);

// The collectable object a container makes when it first stores an array, object or accessor.
// Invariant: while attached (kind 1..6) it is a collector root and `container` is alive; once
// detached (kind -1) it marks nothing and nothing refers to it, so a collection frees it.
struct DS_GCProxy : KZObjectBase {
  // Registers the proxy with the collector (object type 7); the caller makes it a root.
  DS_GCProxy(int32_t kind, void* owner);
  ~DS_GCProxy() override;
  // Base mark; when the proxy was marked now, every value of the container too.
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  // Marks every value of the container (nothing once detached).
  void MarkContainer();

  int32_t containerKind;  // DsType of the container, -1 once detached
  void* container;        // the CDS_* container it serves
};

// The map's entry: key and value, both owned.
struct MapEntry {
  RValue key;
  RValue value;
};

// Key hash -> the earliest map node of that hash, for look-ups. A map's bucket holds many keys (its
// count is the script's, fixed), so a look-up starts here instead of walking the bucket; the
// buckets alone keep the order. Open addressing with linear probing over a power-of-two table
// kept at most half full; a slot without a node is free.
class FirstNodeIndex {
 public:
  using Node = ChainedHashNode<MapEntry>;

  FirstNodeIndex() { Reset(); }
  ~FirstNodeIndex();
  FirstNodeIndex(const FirstNodeIndex&) = delete;
  FirstNodeIndex& operator=(const FirstNodeIndex&) = delete;

  // The earliest node of hash h, or null.
  [[gnu::always_inline]] Node* Find(int32_t h) const {
    for (uint32_t i = static_cast<uint32_t>(h) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.node == nullptr || s.hash == h) return s.node;
    }
  }
  // Names node as the earliest of hash h when the index has no node of that hash.
  void AddIfAbsent(int32_t h, Node* node);
  // node leaves its bucket: when it is the earliest of its hash, the next node of that hash in
  // the bucket takes its place, and without one the hash leaves the index.
  void Forget(const Node* node);
  // Empty, at the first capacity.
  void Reset();

 private:
  struct Slot {
    Node* node;  // null: free
    int32_t hash;
  };
  void Allocate(uint32_t capacity);
  void Grow();
  void RemoveAt(uint32_t i);

  Slot* slots_ = nullptr;
  uint32_t mask_ = 0;   // capacity - 1
  uint32_t count_ = 0;  // slots with a node
};

// A ds_map: a fixed set of buckets of entries keyed by DsMap_KeyHash, iterated bucket by bucket
// and in insertion order within a bucket. Invariants: every node's stored hash is the hash of its
// entry's key; no two entries have equal keys except after a colon-text read (which appends
// blindly); marked values name containers this map owns.
class CDS_Map {
 public:
  CDS_Map();
  explicit CDS_Map(int32_t buckets);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  MapEntry* Find(const RValue& key) const;
  bool Exists(const RValue& key) const { return Find(key) != nullptr; }
  bool IsEmpty() const { return hash_.count == 0; }
  int32_t Size() const { return hash_.count; }
  int32_t BucketCount() const { return hash_.mask + 1; }
  // Adds when the key is absent; false (no change) when present.
  bool Add(const RValue& key, const RValue& value);
  // Add of a string key with the text as a string when given, else the real.
  bool AddRealOrString(const char* key, double real, const char* text);
  // Adds or overwrites; previous (when given) receives the old value, or the new one when the
  // key was absent. An illegal key kind raises "Illegal key type for ds_map" first.
  void Set(const RValue& key, const RValue& value, RValue* previous);
  // Set's common update, a real over the real of an existing string key with the same flags,
  // done in place: true when done; false (nothing changed) for every other case.
  bool SetRealOfText(const RValue& key, const RValue& value);
  // Overwrites an existing key's value (true) or adds the pair (false).
  bool Replace(const RValue& key, const RValue& value);
  // Removes the key's entry (a marked container is not destroyed).
  bool Delete(const RValue& key);
  // Removes every entry, destroying the containers marked values name; detaches the proxy.
  void Clear();
  // Replaces the contents with copies of the source's entries (marks included). A copy onto
  // itself leaves the map empty.
  void CopyFrom(const CDS_Map& source);
  MapEntry* FindFirst() const;
  MapEntry* FindLast() const;
  MapEntry* FindNext(const RValue& key) const;
  MapEntry* FindPrevious(const RValue& key) const;
  void MarkValues() const;
  // New memory-manager text (caller frees); null never (an empty map still has a header).
  char* WriteText() const;
  // Clears, then reads a hex record or the colon text. False (map left empty) for an unknown
  // header or a malformed text.
  bool ReadText(const char* text);

  // Calls fn(entry) in iteration order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    ChainedHashIterator<MapEntry> it;
    for (auto* n = ChainedHash_IteratorFirst(&hash_, &it); n != nullptr;
         n = ChainedHash_IteratorNext(&hash_, &it))
      fn(*n->value);
  }

  uint32_t destroyStamp = 0;    // nested-destruction stamp
  DS_GCProxy* proxy = nullptr;  // null until a collectable key or value is stored
  bool clearing = false;        // a clear of this map is walking it

 private:
  friend struct DsMapLookup;  // the map's own built-ins look up inline
  void AppendEntry(int32_t h, const RValue& key, const RValue& value);
  void RemoveAll();
  // The node of the entry whose key matches, found through the key's bucket; null when none.
  ChainedHashNode<MapEntry>* FindNode(const RValue& key) const;
  ChainedHashNode<MapEntry>* FindNodeFull(const RValue& key) const;
  ChainedHashNode<MapEntry>* FindNodeOfHash(const RValue& key, int32_t h) const;
  // The first node from n on (a bucket walk) whose key matches, by the general comparison.
  ChainedHashNode<MapEntry>* WalkFrom(ChainedHashNode<MapEntry>* n, int32_t h,
                                      const RValue& key) const;
  // Keeps firstOfHash_ and the remembered node right when node leaves its bucket.
  void ForgetNode(ChainedHashNode<MapEntry>* node);

  ChainedHash<MapEntry> hash_;  // the key index: buckets of nodes, each owning one entry
  FirstNodeIndex firstOfHash_;
  // The node of the last string key found, or null: a find followed by a set of the same key
  // (the common read-modify-write) looks it up once. Cleared whenever a node leaves.
  mutable ChainedHashNode<MapEntry>* lastFound_ = nullptr;
};

// Hash of a map key: CRC-32 form (no final inversion) over the key's bytes.
int32_t DsMap_KeyHash(const RValue& key);

// A ds_list. Invariants: 0 <= count <= capacity; entries[0 .. capacity) are valid values
// (never-used storage reads as real 0).
class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const RValue& value);
  void Insert(int32_t position, const RValue& value);
  void Replace(int32_t position, const RValue& value);
  // Stores at any position >= 0, extending the count. False (nothing changed) for a negative
  // position or one the 32-bit count cannot reach.
  bool Set(int32_t position, const RValue& value, RValue* previous);
  void Delete(int32_t position);
  void Clear();
  void Copy(const CDS_List* source);
  RValue* GetItem(int32_t position) const;
  int32_t Size() const { return count; }
  bool IsEmpty() const { return count == 0; }
  int32_t FindIndex(const RValue& value) const;
  void Sort(bool ascending);
  void Shuffle();
  void MarkValues() const;
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;            // entries in use
  int32_t capacity = 0;         // entries allocated
  RValue* entries = nullptr;    // memory-manager storage of capacity values
  uint32_t destroyStamp = 0;    // nested-destruction stamp
  DS_GCProxy* proxy = nullptr;  // null until a collectable value is stored
  bool clearing = false;        // a clear of this list is walking it

 private:
  bool Grow(int64_t needed, int64_t newCapacity);
};

// A ds_grid: cell (x, y) is cells[x + y * width]. Invariant: cells holds width x height values,
// null when either is 0.
class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Full-releases every cell and sets the new size, all cells real 0. Negative sizes count as 0;
  // a size of more than 2^31 - 1 cells is refused (false, grid unchanged).
  bool SetSize(int32_t width, int32_t height);
  void Destroy();
  bool Resize(int32_t width, int32_t height);
  void Copy(const CDS_Grid& source);
  void Clear(const RValue& value);
  RValue* Cell(int32_t x, int32_t y) const { return &cells[x + static_cast<int64_t>(y) * width]; }
  bool InBounds(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void MarkValues() const;
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  RValue* cells = nullptr;      // width x height values
  int32_t width = 0;            // columns
  int32_t height = 0;           // rows
  DS_GCProxy* proxy = nullptr;  // null until a collectable value is stored
};

// Stores a copy of value in cell (x, y) (proxy rule, overwrite release); no bounds check.
void DsGrid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const RValue& value);

// A ds_priority: pairs in two parallel arrays, scanned linearly. Invariant: count <= both
// capacities.
class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue& value, const RValue& priority);
  RValue* FindMax() const;
  RValue* FindMin() const;
  // The removed value into out (real 0 when empty).
  void DeleteMax(RValue& out);
  void DeleteMin(RValue& out);
  void DeleteValue(const RValue& value);
  RValue* FindPriority(const RValue& value) const;
  void ChangePriority(const RValue& value, const RValue& priority);
  void Clear();
  void Copy(const CDS_Priority* source);
  int32_t Size() const { return count; }
  bool IsEmpty() const { return count == 0; }
  void MarkValues() const;
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;             // pairs
  int32_t valueCapacity = 0;     // slots of values
  RValue* values = nullptr;      // the values
  int32_t priorityCapacity = 0;  // slots of priorities
  RValue* priorities = nullptr;  // priorities[i] belongs to values[i]
  DS_GCProxy* proxy = nullptr;   // null until a collectable value or priority is stored

 private:
  int32_t Best(bool max) const;
  void RemoveAt(int32_t position);
};

// A ds_queue: the queued values are data[head .. tail). Invariant: 0 <= head <= tail <= capacity.
class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue& value);
  // The dequeued value (valid until the next store), null when empty.
  RValue* Dequeue();
  void Clear();
  void Copy(const CDS_Queue* source);
  int32_t Size() const { return tail - head; }
  bool IsEmpty() const { return tail == head; }
  void MarkValues() const;
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t tail = 0;             // one past the newest value
  int32_t head = 0;             // the oldest value
  int32_t capacity = 0;         // slots allocated
  RValue* data = nullptr;       // storage (may stay allocated while capacity is 0)
  DS_GCProxy* proxy = nullptr;  // null until a collectable value is stored
};

// A ds_stack: the top is data[count - 1]. Invariant: count <= capacity.
class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue& value);
  // Moves the top value into out; false when empty.
  bool Pop(RValue& out);
  void Clear();
  void Copy(const CDS_Stack* source);
  int32_t Size() const { return count; }
  bool IsEmpty() const { return count == 0; }
  void MarkValues() const;
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;            // values
  int32_t capacity = 0;         // slots allocated
  RValue* data = nullptr;       // storage, bottom first
  DS_GCProxy* proxy = nullptr;  // null until a collectable value is stored
};
