// The collector: object table, generation records and remembered sets, mark list, write
// barrier, root stack, the per-frame driver with its incremental mark, sweep, promotion and
// statistics, and the freeing thread with its hand-over.
#include "runtime/gc.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#include "core/console.h"
#include "core/lock.h"
#include "core/memory.h"
#include "core/settings.h"
#include "object/gc_internal.h"
#include "platform/clock.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

int32_t g_GCRootDepth = 0;  // entries on the root stack (read inline by value copies)

// A remembered set grows without rebuilding its table in one go: when the table fills up, a table
// twice its size takes new entries and the full one stays beside it as `old` while each later
// insertion moves a few of its entries across (a set of a few hundred thousand entries rebuilt
// at once stalled the barrier or the collector's slice for tens of milliseconds). An object is
// in at most one of the two tables.
// The sets' key hash mixes every bit of the address: objects of one size lie at a fixed stride, and
// a hash linear in the address gave them only every second, fourth or eighth home slot, so that
// at the sets' load the runs grew to tens of thousands of entries.
struct RememberedKeyPolicy {
  using Key = KZObjectBase*;
  static uint32_t Hash(const KZObjectBase* key) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  static bool Equal(const KZObjectBase* a, const KZObjectBase* b) { return a == b; }
};

struct GCObjectSet {
  using Table = CHashMap<KZObjectBase*, RememberedKeyPolicy>;  // object -> object
  Table map;                                                   // the table entries go to
  Table old;                 // the table being moved into map (no entries when none)
  int32_t oldPosition = -1;  // where the move looks next (DrainStep)
};

namespace {

constexpr const char* kTag = "Files/Code/VM_Exec";
constexpr int32_t kInitialTableCapacity = 128;
constexpr int32_t kSetCapacity = 16;

// One grey-list entry.
struct MarkEntry {
  KZObjectBase* object;  // null once forgotten (released while queued)
  bool force;            // mark regardless of markGeneration
};

// The grey list: first in, first out, kept in fixed blocks linked in order, so that it grows a
// block at a time and never copies what it holds (marking a heap of a million objects queues
// about as many entries, and doubling one array to hold them stalled a slice for each doubling).
// Blocks the drain has emptied are kept for later collections.
constexpr int32_t kMarkBlockEntries = 4095;
struct MarkBlock {
  MarkBlock* next;
  MarkEntry entries[kMarkBlockEntries];
};

class MarkQueue {
 public:
  bool Empty() const { return head_ == tail_ && read_ == write_; }
  // Entries ever queued (wrapping): the drain measures the work of a mark by it.
  uint32_t Pushed() const { return pushed_; }

  void Push(MarkEntry entry) {
    if (tail_ == nullptr) {
      head_ = tail_ = TakeBlock();
    } else if (write_ == kMarkBlockEntries) {
      MarkBlock* block = TakeBlock();
      tail_->next = block;
      tail_ = block;
      write_ = 0;
    }
    tail_->entries[write_++] = entry;
    ++pushed_;
  }

  // The oldest entry; the queue must not be empty.
  MarkEntry Pop() {
    if (read_ == kMarkBlockEntries) {
      MarkBlock* done = head_;
      head_ = done->next;
      done->next = spare_;
      spare_ = done;
      read_ = 0;
    }
    MarkEntry entry = head_->entries[read_++];
    if (Empty()) read_ = write_ = 0;
    return entry;
  }

  // Calls f on every queued entry, oldest first (f may change it).
  template <typename F>
  void ForEach(F f) {
    for (MarkBlock* b = head_; b != nullptr; b = b->next) {
      const int32_t from = b == head_ ? read_ : 0;
      const int32_t to = b == tail_ ? write_ : kMarkBlockEntries;
      for (int32_t i = from; i < to; ++i)
        f(b->entries[i]);
      if (b == tail_) break;
    }
  }

  // Drops every entry, keeping the blocks.
  void Clear() {
    if (head_ == nullptr) return;
    while (head_ != tail_) {
      MarkBlock* done = head_;
      head_ = done->next;
      done->next = spare_;
      spare_ = done;
    }
    read_ = write_ = 0;
  }

  // Drops every entry and frees the blocks.
  void FreeAll() {
    Clear();
    if (head_ != nullptr) {
      head_->next = spare_;
      spare_ = head_;
    }
    while (spare_ != nullptr) {
      MarkBlock* next = spare_->next;
      MemoryManager_Free(spare_);
      spare_ = next;
    }
    head_ = tail_ = nullptr;
    read_ = write_ = 0;
  }

 private:
  MarkBlock* TakeBlock() {
    MarkBlock* block = spare_;
    if (block != nullptr) {
      spare_ = block->next;
    } else {
      // The collector cannot drop an entry of its own bookkeeping: a block it cannot get is
      // fatal.
      block =
          static_cast<MarkBlock*>(MemoryManager_Alloc(sizeof(MarkBlock), kTag, __LINE__, false));
      if (block == nullptr) MemoryManager_OutOfMemory(sizeof(MarkBlock));
    }
    block->next = nullptr;
    return block;
  }

  MarkBlock* head_ = nullptr;   // the block entries are read from
  MarkBlock* tail_ = nullptr;   // the block entries are written to
  MarkBlock* spare_ = nullptr;  // emptied blocks
  int32_t read_ = 0;            // next entry of head_ to read
  int32_t write_ = 0;           // next free entry of tail_
  uint32_t pushed_ = 0;
};

// --- object side ----------------------------------------------------------
ObjectTable g_table;  // every collectable object's slot
// The generation of each slot's object (kEmptySlot for a free slot), kept beside the table
// so that promotion and compaction read one byte per slot and touch only the objects they
// promote or move. Every store to a slot or to an object's generation in the table writes it.
constexpr uint8_t kEmptySlot = 0xFF;
uint8_t* g_slotGeneration = nullptr;
GCState g_gc;                              // shared collector state
GCGeneration g_gens[GC_GENERATION_COUNT];  // generation records
uint32_t* g_bitmap = nullptr;              // mark bitmap, bit n = slot n marked
int32_t g_bitmapWords = 0;                 // words of g_bitmap
MarkQueue g_markList;                      // grey list
// A large array is marked in chunks: once its own mark is set its elements are queued a chunk
// per drain step, from `next` on, before the drain takes another entry. It stays marked all the
// while, so a store into any of its elements queues the stored object; the builtins that move
// elements down past the cursor without a store tell the collector (GC_ArrayItemsMoved).
struct ArrayScan {
  RefDynamicArrayOfRValue* array = nullptr;
  int32_t next = 0;
};
ArrayScan g_arrayScan;
constexpr int32_t kArrayChunk = 256;   // elements queued per drain step
KZObjectBase** g_rootStack = nullptr;  // holders of value copies (never scanned)
int32_t g_rootCapacity = 0;            // room on the root stack
bool g_initialised = false;            // GC_Init has run

// --- driver ---------------------------------------------------------------
bool g_autoCollect = true;              // the per-frame step collects (gc_enable)
bool g_collectRequest = false;          // gc_collect: next step collects 0..3 at once
int32_t g_nextGeneration = 0;           // oldest generation of the next collection
int32_t g_lastCollectedGeneration = 0;  // "generation_collected"
int32_t g_gcFrame = 0;                  // collector frame counter ("gc_frame")
bool g_stepDone = false;                // a collection finished in this frame's step
int64_t g_targetFrameTime = 100;        // microseconds of marking per slice
float g_markRate = 0.0f;                // entries to process before the clock is read
int32_t g_lastLiveCount = -1;           // live count at the previous slice
int32_t g_sliceMaxAge = 0;              // maxAge found when the collection started
bool g_backgroundFree = true;           // swept objects go to the freeing thread
bool g_backgroundFreeRequest = true;    // debug_event's setting, copied at each sweep

// A collection in progress marks, then sweeps; either may take several slices. Once the sweep
// has begun the marks are final: nothing is marked any more, weak references to the unmarked
// objects of the range read as gone, and a forced step finishes the sweep before anything new.
// A collection of generation 2 or more then promotes and compacts, which may take several slices
// too (see PromoteCursor).
enum class Phase : uint8_t { kMark, kSweep, kPromote };
Phase g_phase = Phase::kMark;
struct SweepCursor {
  int32_t word = 0;         // the next bitmap word to sweep
  int32_t end = 0;          // the range's end, fixed when the sweep began
  int32_t seen = 0;         // objects met in the range so far
  int32_t liveAtStart = 0;  // the table's live count when the sweep began
};
SweepCursor g_sweep;

// Promotion and compaction of a collection of generations 0 to G >= 2: every object of the slot
// range [lo, hi] of generations 0 to G, in slot order, moves down into the first free slot below
// it, and those of generations below G - 1 move up one generation. While it spans slices the
// range stays closed to allocation (it is the collected range), the slots below `next` are done,
// and an object from `next` to `hi` still carries the generation it had before: FinalGeneration
// gives the one it is to have, which the barrier and the remembered sets already use (the sets
// were moved before the promotion began).
struct PromoteCursor {
  int32_t G = 0;
  int32_t lo = 0;
  int32_t hi = -1;
  int32_t next = 0;    // the next slot to handle
  int32_t cursor = 0;  // the highest slot filled so far (lo - 1 at the start)
};
PromoteCursor g_promote;
// A set drained into a generation's set over slices, an entry at a time (SetDrainSlice). At the
// start of a collection of generations 0 to G, generation G's own set: its members are queued
// as roots as they go back across into a new set, so a set of a hundred thousand members is not
// queued in one slice. When a sweep of generations 0 to G >= 2 ends, the remembered sets move up
// with their generations: the sets of generations below G - 2 change places at once (a swap of
// tables), and generation G - 2's set joins generation G - 1's, the smaller of the two tables
// drained into the larger one over the slices before the promotion. While a drain runs, its
// source holds entries of the target generation's set too; the source takes no insertions.
struct SetDrain {
  GCObjectSet* source = nullptr;  // the table being drained, null when none
  int32_t into = -1;              // the generation whose set it joins
  int32_t position = -1;          // where the drain looks next in source->map (DrainStep)
  bool roots = false;             // the collection's own set: members are queued as they go
  bool keep = false;              // the emptied source becomes the spare set (a set move)
};
SetDrain g_drain;
GCObjectSet* g_spareSet = nullptr;  // an empty table for generation 0's next set
// A table made for a set ahead of a drain that would grow it: a growth allocates a table twice
// the size and clears it in one go, and the first touch of a fresh table of a few megabytes
// faulted in every page of it inside one slice (tens of milliseconds on a virtual machine). The
// table is taken uncleared and cleared a page per step of slice work, then takes the set's
// entries as a growth's new table does.
struct TablePrep {
  GCObjectSet* set = nullptr;  // the set it is made for
  GCObjectSet::Table table;    // entries and capacity; count 0 once cleared
  int64_t cleared = 0;         // bytes of entries cleared so far
};
TablePrep g_prep;
constexpr int64_t kClearBytesPerStep = 4096;  // one page
// Work between two reads of the clock while draining the sets and promoting: a slot or a run of
// eight costs one, an object promoted or moved eight (it is read from memory), an entry moved
// from one set to another sixteen, a page of a new table cleared all of it (the first touch of a
// fresh page alone takes tens of microseconds on a virtual machine).
constexpr int32_t kPromoteWorkPerClockRead = 1024;
int32_t g_promoteQuantum = kPromoteWorkPerClockRead;  // test seam: GC_SetPromoteQuantum

// --- hand-over (main thread fills, freeing thread reads between the counters) ---
KZObjectBase** g_handOver = nullptr;     // swept objects for the freeing thread
int32_t g_handOverCount = 0;             // entries of g_handOver being built
int32_t g_handOverCapacity = 0;          // room in g_handOver
int32_t g_handOverPosted = 0;            // entries the thread is to free
std::atomic<int32_t> g_postedCount{0};   // hand-overs posted by the main thread
std::atomic<int32_t> g_doneCount{0};     // hand-overs finished by the freeing thread
std::atomic<int32_t> g_lastFreeTime{0};  // microseconds of the thread's last pass
std::atomic<int32_t> g_threadDone{0};    // hand-overs the thread (not a stand-in) finished
CThread* g_freeThread = nullptr;         // the "GC Thread"
GCDeferralRecord g_threadRecord;         // written by the thread, emptied by the main thread
KZObjectBase* g_threadPoolHead[OBJECT_TYPE_COUNT] = {};  // objects pooled on the thread
KZObjectBase* g_threadPoolTail[OBJECT_TYPE_COUNT] = {};
// Frees done on the main thread during a sweep. They are finished (releases of the strings and
// arrays the swept objects held, deletions, pooled objects spliced into the pools) when the sweep
// ends: a garbage array swept in one slice may hold one swept in an earlier slice, whose release
// must not come after its deletion.
GCDeferralRecord g_mainRecord;
KZObjectBase* g_mainPoolHead[OBJECT_TYPE_COUNT] = {};
KZObjectBase* g_mainPoolTail[OBJECT_TYPE_COUNT] = {};

// --- host seams ------------------------------------------------------------
std::atomic<GCClock> g_clock{nullptr};                          // null: the platform clock
std::atomic<double (*)()> g_fpsSource{nullptr};                 // null: 30 frames per second
int32_t (*g_callbackRoots)(KZObjectBase**, int32_t) = nullptr;  // rooms' callback instances

int64_t PlatformNow() {
  static const int64_t start = Platform_MonotonicMicros();
  return Platform_MonotonicMicros() - start;
}

void InitSet(GCObjectSet*& set, int32_t capacity) {
  if (set == nullptr) set = new GCObjectSet;
  set->map.capacity = capacity;
  CHashMap_Init(&set->map);
}

void FreeOld(GCObjectSet* set) {
  CHashMap_Free(&set->old);
  set->old.capacity = 0;
  set->oldPosition = -1;
}

void FreeSet(GCObjectSet*& set) {
  if (set == nullptr) return;
  CHashMap_Free(&set->map);
  FreeOld(set);
  delete set;
  set = nullptr;
}

// Empties a set, keeping its capacity.
void ClearSet(GCObjectSet* set) {
  int32_t capacity = set->map.capacity;
  CHashMap_Free(&set->map);
  FreeOld(set);
  set->map.capacity = capacity;
  CHashMap_Init(&set->map);
}

int32_t SetCount(const GCObjectSet* set) {
  return set->map.count + set->old.count;
}

// One step of draining a table that takes no insertions, from its top slot down (`position` -1
// starts it): the entry of the slot leaves the table and is returned, or null for an empty slot.
// Going down, the slot after the one emptied is empty already, so a removal shifts no run back
// (taking entries in slot order shifted the rest of a long run at every step), except the part
// of a run that wraps round to the bottom, which comes back into the top slot and is taken there
// next. A release meanwhile removes its entry wherever it is and shifts only entries below.
KZObjectBase* DrainStep(GCObjectSet::Table& table, int32_t& position) {
  if (position < 0 || position >= table.capacity) position = table.capacity - 1;
  auto& e = table.entries[position];
  if (e.hash == 0) {
    --position;
    return nullptr;
  }
  KZObjectBase* o = e.value;
  CHashMap_RemoveAt(&table, position);
  return o;
}

// Moves entries of the full table into the new one, looking at up to `slots` of its slots
// (every slot when negative); the emptied table is freed.
void MoveOldEntries(GCObjectSet* set, int32_t slots) {
  auto& old = set->old;
  while (old.count > 0 && slots-- != 0) {
    if (KZObjectBase* o = DrainStep(old, set->oldPosition))
      chashmap_detail::InsertUnique(
          &set->map,
          GCObjectSet::Table::Entry{o, o, chashmap_detail::StoredHash<RememberedKeyPolicy>(o)});
  }
  if (old.entries != nullptr && old.count == 0) FreeOld(set);
}

// Slots of the full table looked at per insertion: the whole table is moved long before the new
// one (twice the size, filled to 0.6 of the old one) needs to grow.
constexpr int32_t kSetMoveSlotsPerInsert = 8;

void SetInsert(GCObjectSet* set, KZObjectBase* object) {
  if (set->old.entries != nullptr) MoveOldEntries(set, kSetMoveSlotsPerInsert);
  auto& map = set->map;
  if (map.count > map.growThreshold) {
    MoveOldEntries(set, -1);  // not reached while inserts outpace the move (see above)
    set->old = map;
    set->oldPosition = -1;
    map.capacity = map.capacity * 2;
    chashmap_detail::AllocEntries(&map);
  }
  // A member may be in either table, never in both.
  if (set->old.count > 0 && CHashMap_Find(&set->old, object) >= 0) return;
  CHashMap_Insert(&map, object, object);
}

void SetRemove(GCObjectSet* set, KZObjectBase* object) {
  if (set == nullptr) return;
  for (auto* table : {&set->map, &set->old}) {
    if (table->count == 0) continue;
    int32_t i = CHashMap_Find(table, object);
    if (i >= 0) {
      CHashMap_RemoveAt(table, i);
      return;
    }
  }
}

bool SetContains(const GCObjectSet* set, KZObjectBase* object) {
  if (set == nullptr) return false;
  if (set->map.count > 0 && CHashMap_Find(&set->map, object) >= 0) return true;
  return set->old.count > 0 && CHashMap_Find(&set->old, object) >= 0;
}

// Calls f on every member.
template <typename F>
void ForEachInSet(const GCObjectSet* set, F f) {
  for (const auto* table : {&set->map, &set->old}) {
    if (table->count == 0) continue;
    int32_t position = 0;
    while (auto* e = CHashMap_NextEntry(table, &position, static_cast<KZObjectBase**>(nullptr)))
      f(e->value);
  }
}

void EnsureInit() {
  if (!g_initialised) GC_Init();
}

bool InRange(int32_t slot) {
  return slot >= g_gc.collectStart && slot < g_gc.collectEnd;
}

bool IsMarked(const KZObjectBase* object) {
  return object->markStamp >= g_gc.collectionCounter;
}

void WaitForFreeThread() {
  while (g_doneCount.load(std::memory_order_acquire) <
         g_postedCount.load(std::memory_order_acquire)) {
    if (g_freeThread == nullptr || !g_freeThread->IsRunning()) {
      // No thread to do the work: free the posted objects here.
      GC_FreeThreadMain(nullptr);
      continue;
    }
    Platform_SleepMicros(50);
  }
}

// Frees one swept object into a record: variables released or deferred, pooled types to the
// given pools, everything else deleted once the record's releases are done.
void FreeObjectInto(KZObjectBase* object, GCDeferralRecord* record, KZObjectBase** poolHead,
                    KZObjectBase** poolTail) {
  object->FreeOnGCThread(false, record);
  if (ObjectType_IsPooled(object->type) && object->poolable && ObjectPool_Enabled()) {
    int32_t t = object->type;
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    if (poolHead[t] == nullptr) poolTail[t] = object;
    object->poolNext = poolHead[t];
    object->outerScope = nullptr;
    poolHead[t] = object;
  } else {
    GCDeferral_AddDelete(record, object);
  }
}

// Work of the drain between two reads of the clock: an entry counts one, an element of a large
// array's chunk one, and one more for each entry queued, so a run of large containers cannot
// carry a slice far past its time.
constexpr int32_t kDrainWorkPerClockRead = 32;

// Processes the mark list; false when the slice's time ran out first. The clock is not read
// before `n` (the mark rate) units of work are done: counted in work rather than in entries, as
// n chunks of large arrays, each a step, ran on unread for tens of milliseconds.
bool Drain(bool force, int32_t n, int64_t start, int64_t deadline, GCGeneration& record) {
  int32_t bitCount = g_bitmapWords * 32;
  int32_t done = 0;  // work of this slice
  int32_t work = 0;  // work since the clock was last read
  while (g_arrayScan.array != nullptr || !g_markList.Empty()) {
    const uint32_t queuedBefore = g_markList.Pushed();
    int32_t step = 1;
    if (RefDynamicArrayOfRValue* array = g_arrayScan.array) {
      const int32_t from = g_arrayScan.next;
      const int32_t to = array->length - from > kArrayChunk ? from + kArrayChunk : array->length;
      for (int32_t i = from; i < to; ++i)
        GC_MarkValue(array->items[i]);
      g_arrayScan.next = to;
      if (to >= array->length) g_arrayScan = ArrayScan{};
      step = to - from;
    } else {
      MarkEntry entry = g_markList.Pop();
      KZObjectBase* o = entry.object;
      if (o != nullptr) {
        g_gc.forceMark = entry.force;
        if (o->type == OBJECT_ARRAY &&
            static_cast<RefDynamicArrayOfRValue*>(o)->length > kArrayChunk) {
          // Its own mark now, its elements chunk by chunk from the next step on.
          if (o->KZObjectBase::Mark(g_bitmap, bitCount))
            g_arrayScan = ArrayScan{static_cast<RefDynamicArrayOfRValue*>(o), 0};
        } else {
          o->Mark(g_bitmap, bitCount);
        }
        o->flags &= ~OBJECT_FLAG_QUEUED;
      }
    }
    step += static_cast<int32_t>(g_markList.Pushed() - queuedBefore);
    done += step;
    work += step;
    if (!force && done >= n && work >= kDrainWorkPerClockRead) {
      work = 0;
      int64_t now = GC_Now();
      if (now > deadline) {
        record.traversalTime += static_cast<uint64_t>(now - start);
        return false;
      }
    }
  }
  return true;
}

void PushRoots(GCGeneration& record) {
  GCMarkList_Clear(record);
  if (g_callbackRoots != nullptr) {
    KZObjectBase* roots[16];
    int32_t n = g_callbackRoots(roots, 16);
    for (int32_t i = 0; i < n && i < 16; ++i) {
      if (roots[i] != nullptr) GCMarkList_Push(record, roots[i]);
    }
  }
  for (int32_t i = 0; i < record.rootCount; ++i) {
    KZObjectBase* o = record.rootItems[i];
    if ((o->flags & OBJECT_FLAG_QUEUED) == 0 && !IsMarked(o)) GC_MarkObject(o, true);
  }
}

// Calls "dispose" of every unmarked struct of the collected generations that has one, then
// marks it and all it reaches, so neither it nor its children are freed in this sweep.
void RunDisposers(int32_t G, GCGeneration& record) {
  ObjectRuntimeHooks& hooks = Object_Hooks();
  if (!hooks.objectRuntime || hooks.getDispose == nullptr || hooks.callMethod == nullptr) return;
  g_gc.markGeneration = G;
  int32_t end = g_gc.collectEnd < g_table.capacity ? g_gc.collectEnd : g_table.capacity;
  for (int32_t s = g_gc.collectStart; s < end; ++s) {
    if ((s & 31) == 0 && g_bitmap[s >> 5] == 0xFFFFFFFFu) {  // 32 marked slots
      s += 31;
      continue;
    }
    if ((g_bitmap[s >> 5] >> (s & 31)) & 1u) continue;
    KZObjectBase* o = g_table.slots[s];
    if (o == nullptr || o->generation > G || o->type == OBJECT_METHOD) continue;
    RValue method;
    GC_FindDisposeMethod(&method, o);
    if (method.Kind() != VALUE_OBJECT || method.obj == nullptr) continue;
    try {
      hooks.callMethod(o, method);
    } catch (const KZTKLException&) {
      // A failing dispose leaves the object to be freed by a later collection.
    }
    GC_MarkObject(o, true);
    Drain(true, 0, 0, 0, record);
    o->flags |= OBJECT_FLAG_DISPOSED;
    ++record.objectsCollected;
  }
  g_gc.markGeneration = 5;
}

// Removes a swept object from the table (pre-free first).
void Unlink(KZObjectBase* o, int32_t slot) {
  KZObjectBase_CallPreFree(o);
  ObjectTable_ReleaseSlot(slot);
  o->tableSlot = -1;
}

void AppendHandOver(KZObjectBase* o) {
  GC_GrowList(&g_handOver, &g_handOverCapacity, g_handOverCount + 1, kTag);
  g_handOver[g_handOverCount++] = o;
}

// The sweep of [collectStart, collectEnd) begins: unmarked objects of generations 0..G go.
void BeginSweep() {
  g_phase = Phase::kSweep;
  g_sweep = SweepCursor{};
  g_sweep.word = g_gc.collectStart >> 5;
  g_sweep.end = g_gc.collectEnd < g_table.capacity ? g_gc.collectEnd : g_table.capacity;
  g_sweep.liveAtStart = g_table.liveCount;
  g_handOverCount = 0;
}

// Work of the sweep between two reads of the clock: a bitmap word counts one, an object swept
// four (it leaves the remembered sets and the table) and sixteen when it is also freed in this
// slice, so that a stretch of garbage cannot carry a slice far past its time.
constexpr int32_t kSweepWorkPerClockRead = 64;

// Sweeps on from the cursor; false when the slice's time (unless forced) ran out first. The
// swept objects leave the table at once; those for the freeing thread are handed over when
// the sweep ends, the others (methods, or all without background freeing) are freed here.
bool SweepSlice(int32_t G, GCGeneration& record, bool force, int64_t deadline) {
  const int32_t end = g_sweep.end;
  const int32_t lastWord = end > 0 ? (end - 1) >> 5 : -1;
  KZObjectBase** mainList = nullptr;
  int32_t mainCount = 0;
  int32_t mainCapacity = 0;
  int32_t work = 0;
  bool done = true;
  while (g_sweep.word <= lastWord) {
    ++work;
    const int32_t w = g_sweep.word++;
    uint32_t word = g_bitmap[w];
    if (word == 0xFFFFFFFFu) {
      g_sweep.seen += 32;
    } else {
      int32_t lo = w * 32 > g_gc.collectStart ? w * 32 : g_gc.collectStart;
      int32_t hi = w * 32 + 32 < end ? w * 32 + 32 : end;
      g_sweep.seen += __builtin_popcount(word);
      for (int32_t s = lo; s < hi; ++s) {
        if ((word >> (s & 31)) & 1u) continue;
        KZObjectBase* o = g_table.slots[s];
        if (o == nullptr) continue;
        ++g_sweep.seen;
        if (o->generation > G) continue;
        if (o->tableSlot != s && DebugConsole != nullptr)
          DebugConsole->Print("Entry in wrong slot - entry = %d, actual = %d\n", o->tableSlot, s);
        for (int32_t g = 0; g <= G; ++g)
          GCObjectSet_Remove(g_gens[g], o);
        Unlink(o, s);
        if (o->type != OBJECT_METHOD && g_backgroundFree) {
          AppendHandOver(o);
          work += 4;
        } else {
          GC_GrowList(&mainList, &mainCapacity, mainCount + 1, kTag);
          mainList[mainCount++] = o;
          work += 16;
        }
        ++record.objectsCollected;
      }
    }
    if (g_sweep.seen >= g_sweep.liveAtStart) {
      g_sweep.word = lastWord + 1;
      break;
    }
    if (!force && work >= kSweepWorkPerClockRead && g_sweep.word <= lastWord) {
      work = 0;
      if (GC_Now() > deadline) {
        done = false;
        break;
      }
    }
  }
  for (int32_t i = 0; i < mainCount; ++i)
    FreeObjectInto(mainList[i], &g_mainRecord, g_mainPoolHead, g_mainPoolTail);
  MemoryManager_Free(mainList);
  if (!done) return false;
  GCDeferral_Process(&g_mainRecord);
  for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
    if (g_mainPoolHead[t] != nullptr) ObjectPool_Splice(t, g_mainPoolHead[t], g_mainPoolTail[t]);
    g_mainPoolHead[t] = g_mainPoolTail[t] = nullptr;
  }
  if (g_backgroundFree) {
    if (g_handOverCount > 0) {
      g_handOverPosted = g_handOverCount;
      g_postedCount.fetch_add(1, std::memory_order_release);
    } else {
      g_lastFreeTime.store(0, std::memory_order_relaxed);
    }
  }
  return true;
}

// Generation G's set becomes the source of a drain back into it whose members are queued as
// roots (SetDrainSlice); the generation takes a new set meanwhile, which is given a table of
// the size it needs before the drain, and the emptied one is freed afterwards (the heap keeps
// its pages for the next such table).
void BeginRootScan(int32_t G) {
  GCObjectSet*& set = g_gens[G].rememberedSet;
  if (SetCount(set) == 0) return;
  g_drain = SetDrain{set, G, -1, true, false};
  set = nullptr;
  InitSet(set, kSetCapacity);
}

// The sets of generations 0 to G - 2 move up one generation (G >= 2): tables change places,
// and the entries of generation G - 2's join generation G - 1's by a drain (SetDrainSlice).
void BeginSetMove(int32_t G) {
  GCObjectSet* source = g_gens[G - 2].rememberedSet;
  for (int32_t g = G - 2; g > 0; --g)
    g_gens[g].rememberedSet = g_gens[g - 1].rememberedSet;
  if (g_spareSet == nullptr) InitSet(g_spareSet, kSetCapacity);
  g_gens[0].rememberedSet = g_spareSet;
  g_spareSet = nullptr;
  GCObjectSet*& into = g_gens[G - 1].rememberedSet;
  if (SetCount(source) > SetCount(into)) std::swap(source, into);
  g_drain = SetDrain{source, G - 1, -1, false, true};
}

void FreePrep() {
  MemoryManager_Free(g_prep.table.entries);
  g_prep = TablePrep{};
}

// Makes room in `set` for `need` members without a growth, the new table made and cleared as
// slice work (TablePrep); false when the slice's time (unless forced) ran out first. A growth
// still moving its old table across first finishes that move.
bool ReserveSlice(GCObjectSet* set, int32_t need, bool force, int64_t deadline, int32_t& work) {
  // A table in the making that the set has outgrown meanwhile (insertions grew it) could not
  // take the set's entries: it is made afresh at twice the set's size, as a growth would.
  if (g_prep.set != set || g_prep.table.capacity < set->map.capacity * 2) FreePrep();
  auto out = [&]() {
    if (force || work < g_promoteQuantum) return false;
    work = 0;
    return GC_Now() > deadline;
  };
  while (set->map.growThreshold < need) {
    if (out()) return false;
    if (set->old.count > 0) {
      ++work;
      const int32_t before = set->map.count;
      MoveOldEntries(set, 1);
      if (set->map.count != before) work += 15;
      continue;
    }
    if (g_prep.table.entries == nullptr) {
      int32_t capacity = set->map.capacity * 2;
      while (static_cast<int32_t>(static_cast<float>(capacity) * 0.6f) < need)
        capacity *= 2;
      g_prep.set = set;
      g_prep.table.capacity = capacity;
      const uint64_t bytes = sizeof(GCObjectSet::Table::Entry) * static_cast<uint64_t>(capacity);
      g_prep.table.entries = static_cast<GCObjectSet::Table::Entry*>(
          MemoryManager_Alloc(bytes, kHashSourceTag, __LINE__, false));
      if (g_prep.table.entries == nullptr) MemoryManager_OutOfMemory(bytes);
    }
    const int64_t bytes =
        static_cast<int64_t>(sizeof(GCObjectSet::Table::Entry)) * g_prep.table.capacity;
    if (g_prep.cleared < bytes) {
      const int64_t step =
          bytes - g_prep.cleared < kClearBytesPerStep ? bytes - g_prep.cleared : kClearBytesPerStep;
      memset(reinterpret_cast<char*>(g_prep.table.entries) + g_prep.cleared, 0,
             static_cast<size_t>(step));
      g_prep.cleared += step;
      work += g_promoteQuantum;
      continue;
    }
    // The full table moves across over later insertions, as after a growth.
    if (set->old.entries != nullptr) FreeOld(set);
    set->old = set->map;
    set->oldPosition = -1;
    set->map = g_prep.table;
    set->map.count = 0;
    set->map.mask = set->map.capacity - 1;
    set->map.growThreshold = static_cast<int32_t>(static_cast<float>(set->map.capacity) * 0.6f);
    g_prep = TablePrep{};
  }
  return true;
}

// Drains the source of the drain under way into its set (generation G's set is queued as roots
// as it goes, with the largest age of its members of generation G kept for the statistics);
// false when the slice's time (unless forced) ran out first. Each entry leaves the source as it
// joins the set, so a release meanwhile finds it in one of them; a set move's emptied table is
// kept for generation 0's next set.
bool SetDrainSlice(bool force, int64_t deadline, int32_t& work) {
  GCObjectSet* source = g_drain.source;
  if (source == nullptr) return true;
  GCGeneration& into = g_gens[g_drain.into];
  if (!ReserveSlice(into.rememberedSet, SetCount(into.rememberedSet) + SetCount(source), force,
                    deadline, work))
    return false;
  // The part of the source still moving after a growth goes across first.
  for (int32_t t = 0; t < 2; ++t) {
    auto& table = t == 0 ? source->old : source->map;
    int32_t& position = t == 0 ? source->oldPosition : g_drain.position;
    while (table.count > 0) {
      if (!force && work >= g_promoteQuantum) {
        work = 0;
        if (GC_Now() > deadline) return false;
      }
      ++work;
      KZObjectBase* o = DrainStep(table, position);
      if (o == nullptr) continue;
      work += 15;
      GCObjectSet_Add(into, o);
      if (!g_drain.roots) continue;
      if (o->generation == g_drain.into) {
        const int32_t age = static_cast<int32_t>(g_gc.collectionCounter - o->createdAt);
        if (age > g_sliceMaxAge) g_sliceMaxAge = age;
      }
      if ((o->flags & OBJECT_FLAG_QUEUED) == 0 && !IsMarked(o)) GC_MarkObject(o, true);
    }
  }
  if (g_prep.set == into.rememberedSet) FreePrep();
  if (g_drain.keep) {
    if (source->old.entries != nullptr) FreeOld(source);
    g_spareSet = source;
  } else {
    FreeSet(source);
  }
  g_drain = SetDrain{};
  return true;
}

// The generation an object has once the promotion under way is done.
int32_t FinalGeneration(const KZObjectBase* o) {
  int32_t g = o->generation;
  if (g_phase == Phase::kPromote && g_gc.markInProgress != 0 && g < g_promote.G - 1 &&
      o->tableSlot >= g_promote.next && o->tableSlot <= g_promote.hi)
    ++g;
  return g;
}

// The promotion of a collection of generations 0 to G begins (G >= 2): the generations' slot
// ranges are rebuilt from the objects as they are handled; the range is closed to allocation.
void BeginPromotion(int32_t G) {
  int32_t lo = INT32_MAX;
  int32_t hi = -1;
  for (int32_t g = 0; g <= G && g < GC_GENERATION_COUNT; ++g) {
    if (g_gens[g].minSlot < lo) lo = g_gens[g].minSlot;
    if (g_gens[g].maxSlot > hi) hi = g_gens[g].maxSlot;
    g_gens[g].minSlot = INT32_MAX;
    g_gens[g].maxSlot = -1;
  }
  if (hi >= g_table.capacity) hi = g_table.capacity - 1;
  g_promote = PromoteCursor{G, lo, hi, lo, lo - 1};
  g_phase = Phase::kPromote;
  if (lo <= hi) {
    g_gc.collectStart = lo;
    g_gc.collectEnd = hi + 1;
  }
}

// Promotes and compacts on from the cursor; false when the slice's time (unless forced) ran out
// first.
bool PromoteSlice(bool force, int64_t deadline, int32_t& work) {
  const int32_t G = g_promote.G;
  const int32_t hi = g_promote.hi;
  // Each generation's lowest and highest slot seen in this slice; widening the records with
  // both at the slice's end is the same as widening them slot by slot.
  int32_t first[GC_GENERATION_COUNT];
  int32_t last[GC_GENERATION_COUNT];
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    first[g] = INT32_MAX;
    last[g] = -1;
  }
  auto note = [&](int32_t g, int32_t from, int32_t to) {
    if (from < first[g]) first[g] = from;
    if (to > last[g]) last[g] = to;
  };
  // Objects at or above this generation keep theirs; while no free slot lies below the
  // current one (cursor = s - 1) nothing moves, so such objects need not be read at all.
  const int32_t keep = G - 1;
  constexpr uint64_t kBytes = 0x0101010101010101ull;
  uint8_t* gens = g_slotGeneration;
  int32_t cursor = g_promote.cursor;
  int32_t s = g_promote.next;
  bool done = true;
  while (s <= hi) {
    if (!force && work >= g_promoteQuantum) {
      work = 0;
      if (GC_Now() > deadline) {
        done = false;
        break;
      }
    }
    ++work;
    if (s + 8 <= hi + 1) {
      uint64_t word;
      memcpy(&word, gens + s, sizeof word);
      const uint8_t g0 = static_cast<uint8_t>(word);
      if (word == kBytes * g0) {
        if (g0 == kEmptySlot) {  // eight free slots
          s += 8;
          continue;
        }
        if (cursor == s - 1 && g0 >= keep && g0 < GC_GENERATION_COUNT) {
          note(g0, s, s + 7);
          cursor = s + 7;
          s += 8;
          continue;
        }
      }
    }
    const uint8_t gs = gens[s];
    if (gs == kEmptySlot) {
      ++s;
      continue;
    }
    if (cursor == s - 1 && gs >= keep && gs < GC_GENERATION_COUNT) {
      note(gs, s, s);
      cursor = s;
      ++s;
      continue;
    }
    work += 7;
    KZObjectBase* o = g_table.slots[s];
    if (o->generation < G - 1) ++o->generation;
    while (cursor + 1 < s && g_table.slots[cursor + 1] != nullptr) {
      ++cursor;
      ++work;
    }
    if (cursor + 1 < s) {
      ++cursor;
      g_table.slots[cursor] = o;
      g_table.slots[s] = nullptr;
      gens[s] = kEmptySlot;
      o->tableSlot = cursor;
    } else {
      cursor = s;
    }
    gens[o->tableSlot] = static_cast<uint8_t>(o->generation);
    note(o->generation, o->tableSlot, o->tableSlot);
    ++s;
  }
  g_promote.cursor = cursor;
  g_promote.next = s;
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    if (last[g] < 0) continue;
    GCGeneration_NoteSlot(g_gens[g], first[g]);
    GCGeneration_NoteSlot(g_gens[g], last[g]);
  }
  if (!done) return false;
  // Slots moved: allocation falls back to its linear search. It would start at lo, but every
  // slot from lo to the cursor is filled now (a slot released meanwhile has lowered the start
  // itself), so it starts past them: the first allocation does not walk a million live slots.
  g_table.freeCount = 0;
  const int32_t lo = g_promote.lo;
  const int32_t firstFree = cursor + 1;
  if (lo <= hi && firstFree < g_table.scanPosition) g_table.scanPosition = firstFree;
  return true;
}

void UpdateStatistics(GCGeneration& R, int32_t G, int32_t frame) {
  int32_t last = R.lastCollectionFrame;
  if (last == -1) {
    R.referenceMarked = g_gc.markedCount;
    R.referenceFreed = R.objectsCollected;
    R.referenceGeneration = G;
  } else if (frame > last + 1) {
    R.referenceGeneration = G;
    for (int32_t h = G + 1; h < GC_GENERATION_COUNT; ++h) {
      GCGeneration& older = g_gens[h];
      if (older.lastCollectionFrame > last) {
        R.referenceMarked = g_gc.markedCount;
        R.referenceRatio = g_gc.markedCount == 0 ? 4096.0f
                                                 : static_cast<float>(R.objectsCollected) /
                                                       static_cast<float>(g_gc.markedCount);
        R.referenceMaxAge = R.maxAge;
        R.referenceGeneration = h;
      }
    }
  }
  R.maxAge = g_sliceMaxAge;
  R.lastCollectionFrame = frame;
  R.objectsTouched = g_gc.markedCount;
}

bool ShouldEscalate(int32_t g) {
  GCGeneration& R = g_gens[g];
  if (R.referenceMarked == 0) return false;
  if (R.objectsTouched <= 200 && R.traversalTime <= 500) return false;
  int32_t d = R.referenceMarked - R.referenceFreed;
  double ratio =
      d > 0 ? static_cast<double>(R.objectsTouched - R.objectsCollected) / static_cast<double>(d)
            : 0.0;
  if (ratio > 2.0) return true;
  if (g < 3 && R.objectsTouched > 0) {
    float f = R.referenceRatio;
    float r = static_cast<float>(R.objectsCollected) / static_cast<float>(R.objectsTouched);
    if (f == 0.0f) return true;
    if (f > 0.0f) {
      bool escalate = r < 4.0f && r / f < 0.5f;
      R.referenceRatio = f * 1.1f;
      if (escalate) return true;
      return false;
    }
  }
  if ((g == 1 || g == 2) && g_gens[g - 1].traversalTime > 0) {
    double q =
        static_cast<double>(R.traversalTime) / static_cast<double>(g_gens[g - 1].traversalTime);
    return static_cast<float>(q) > 2.0f;
  }
  return false;
}

void ShrinkRememberedSets(int32_t below) {
  for (int32_t g = 0; g < below && g < GC_GENERATION_COUNT; ++g) {
    GCObjectSet* set = g_gens[g].rememberedSet;
    if (set->old.entries != nullptr) continue;  // still growing
    auto& map = set->map;
    if (map.capacity <= 16 || map.count >= map.capacity / 16) continue;
    int32_t want = static_cast<int32_t>(static_cast<double>(map.count) * 1.6666666);
    int32_t target = 16;
    while (target < want)
      target *= 2;
    if (target <= map.capacity) chashmap_detail::Rehash(&map, target);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Object table

const ObjectTable& GC_GetObjectTable() {
  EnsureInit();
  return g_table;
}

int32_t ObjectTable_AllocSlot(KZObjectBase* object) {
  EnsureInit();
  int32_t busy = g_gc.collectEnd > g_gc.collectStart ? g_gc.collectEnd - g_gc.collectStart : 0;
  if (g_table.liveCount >= g_table.capacity - busy) {
    int32_t oldCapacity = g_table.capacity;
    int32_t newCapacity = (g_table.capacity + busy) * 3 / 2;
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&g_table.slots),
                             sizeof(KZObjectBase*) * static_cast<uint64_t>(newCapacity), kTag,
                             __LINE__);
    memset(static_cast<void*>(g_table.slots + oldCapacity), 0,
           sizeof(KZObjectBase*) * static_cast<size_t>(newCapacity - oldCapacity));
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&g_slotGeneration),
                             static_cast<uint64_t>(newCapacity), kTag, __LINE__);
    memset(g_slotGeneration + oldCapacity, kEmptySlot,
           static_cast<size_t>(newCapacity - oldCapacity));
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&g_table.freeStack),
                             sizeof(int32_t) * static_cast<uint64_t>(newCapacity), kTag, __LINE__);
    for (int32_t i = newCapacity - 1; i >= oldCapacity; --i)
      g_table.freeStack[g_table.freeCount++] = i;
    g_table.capacity = newCapacity;
  }
  int32_t result = -1;
  while (g_table.freeCount > 0) {
    int32_t i = g_table.freeStack[--g_table.freeCount];
    if (InRange(i) || g_table.slots[i] != nullptr) continue;
    result = i;
    break;
  }
  if (result < 0) {
    int32_t capacity = g_table.capacity;
    int32_t scan = g_table.scanPosition;
    bool collecting = g_gc.collectEnd > g_gc.collectStart;
    int32_t cs = collecting ? g_gc.collectStart : 0;
    int32_t ce = collecting ? g_gc.collectEnd : 0;
    auto search = [&](int32_t from, int32_t to) {
      for (int32_t i = from; i < to && result < 0; ++i) {
        if (g_table.slots[i] == nullptr) result = i;
      }
    };
    search(scan, cs < capacity ? cs : capacity);
    if (result < 0) search(scan > ce ? scan : ce, capacity);
    if (result < 0) search(0, cs);
    if (result < 0) search(ce, scan < capacity ? scan : capacity);
  }
  g_table.slots[result] = object;
  g_slotGeneration[result] = static_cast<uint8_t>(object->generation);
  ++g_table.liveCount;
  g_table.scanPosition = result;
  return result;
}

void ObjectTable_ReleaseSlot(int32_t slot) {
  if (slot < 0 || slot >= g_table.capacity) return;
  g_table.slots[slot] = nullptr;
  g_slotGeneration[slot] = kEmptySlot;
  // The mark goes with the object: the sweep counts the marks it passes as live objects met and
  // stops once it has met as many as the table held, so a mark left on an empty slot would end
  // it early, with garbage left in the table naming objects this sweep frees.
  if (slot < g_bitmapWords * 32) g_bitmap[slot >> 5] &= ~(1u << (slot & 31));
  // An index already on the stack may be pushed again; a full stack leaves the slot to the
  // linear search.
  if (g_table.freeCount < g_table.capacity) g_table.freeStack[g_table.freeCount++] = slot;
  --g_table.liveCount;
  if (slot < g_table.scanPosition) g_table.scanPosition = slot;
}

// ---------------------------------------------------------------------------
// Generations

GCGeneration& GC_GetGeneration(int32_t g) {
  EnsureInit();
  return g_gens[g];
}

void GCGeneration_Reset(GCGeneration& generation) {
  generation.rootCount = 0;
  if (generation.rememberedSet != nullptr) ClearSet(generation.rememberedSet);
  generation.minSlot = INT32_MAX;
  generation.maxSlot = -1;
  generation.lastCollectionFrame = -1;
  generation.referenceMarked = 0;
  generation.referenceFreed = 0;
  generation.objectsTouched = 0;
  generation.objectsCollected = 0;
  generation.referenceRatio = 4096.0f;
  generation.referenceMaxAge = 0;
  generation.maxAge = 0;
  generation.referenceGeneration = 0;
  generation.traversalTime = 0;
}

void GCGeneration_NoteSlot(GCGeneration& generation, int32_t slot) {
  if (slot < generation.minSlot) generation.minSlot = slot;
  if (slot > generation.maxSlot) generation.maxSlot = slot;
}

void GCMarkList_Push(GCGeneration& generation, KZObjectBase* object) {
  if (object == nullptr) return;
  GC_GrowList(&generation.rootItems, &generation.rootCapacity, generation.rootCount + 1, kTag);
  generation.rootItems[generation.rootCount++] = object;
}

void GCMarkList_Clear(GCGeneration& generation) {
  generation.rootCount = 0;
}

void GCObjectSet_Add(GCGeneration& generation, KZObjectBase* object) {
  if (object == nullptr) return;
  SetInsert(generation.rememberedSet, object);
}

namespace {

// The table a drain is moving into this generation's set, or null.
GCObjectSet* DrainSourceOf(const GCGeneration& generation) {
  return g_drain.source != nullptr && &generation == &g_gens[g_drain.into] ? g_drain.source
                                                                           : nullptr;
}

}  // namespace

void GCObjectSet_Remove(GCGeneration& generation, KZObjectBase* object) {
  SetRemove(generation.rememberedSet, object);
  SetRemove(DrainSourceOf(generation), object);
}

bool GCObjectSet_Contains(const GCGeneration& generation, const KZObjectBase* object) {
  KZObjectBase* key = const_cast<KZObjectBase*>(object);
  return SetContains(generation.rememberedSet, key) || SetContains(DrainSourceOf(generation), key);
}

int32_t GCObjectSet_Count(const GCGeneration& generation) {
  int32_t count = generation.rememberedSet != nullptr ? SetCount(generation.rememberedSet) : 0;
  // While a drain moves into this set an entry may sit in both tables: counted twice then.
  if (const GCObjectSet* source = DrainSourceOf(generation)) count += SetCount(source);
  return count;
}

GCState& GC_State() {
  return g_gc;
}

int32_t GC_GetNewObjectGeneration() {
  return g_gc.newObjectGeneration;
}

void GC_SetNewObjectGeneration(int32_t generation) {
  if (generation >= 0 && generation < GC_GENERATION_COUNT) g_gc.newObjectGeneration = generation;
}

void GC_RegisterNewObject(KZObjectBase* object) {
  object->tableSlot = ObjectTable_AllocSlot(object);
  if (g_gc.collectorEnabled) {
    object->generation = g_gc.newObjectGeneration;
    object->createdAt = g_gc.collectionCounter;
    GCGeneration_NoteSlot(g_gens[object->generation], object->tableSlot);
    g_slotGeneration[object->tableSlot] = static_cast<uint8_t>(object->generation);
  }
}

// ---------------------------------------------------------------------------
// Marking and the barrier

void GC_MarkObject(KZObjectBase* object, bool force) {
  if (object == nullptr) return;
  if ((object->flags & OBJECT_FLAG_QUEUED) != 0) return;
  if (object->markStamp >= g_gc.collectionCounter) return;
  if (!force && object->generation > g_gc.markGeneration) return;
  object->flags |= OBJECT_FLAG_QUEUED;
  g_markList.Push(MarkEntry{object, force});
}

void GC_MarkValue(const RValue& value) {
  uint32_t k = value.Kind();
  if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value.obj != nullptr) {
    GC_MarkObject(value.obj, false);
  } else if (k == VALUE_ARRAY && value.arr != nullptr) {
    GC_MarkObject(value.arr, false);
  }
}

void GC_MarkValueCallback(const RValue& value) {
  GC_MarkValue(value);
}

void GC_WriteBarrier(KZObjectBase* holder, KZObjectBase* target) {
  if (!g_gc.collectorEnabled || holder == nullptr || target == nullptr) return;
  bool queued = false;
  const bool marking = g_gc.markInProgress == 1 && g_phase == Phase::kMark;
  int32_t holderGeneration = holder->generation;
  int32_t targetGeneration = target->generation;
  if (g_gc.markInProgress == 1 && g_phase == Phase::kPromote) {
    // The remembered sets already hold what they will after the promotion under way.
    holderGeneration = FinalGeneration(holder);
    targetGeneration = FinalGeneration(target);
  }
  if (marking) {
    if (InRange(target->tableSlot) && target->markStamp < g_gc.collectionCounter &&
        target->generation <= g_gc.collectingGeneration &&
        (holder->markStamp == g_gc.collectionCounter || !InRange(holder->tableSlot))) {
      GC_MarkObject(target, false);
      queued = true;
    }
  }
  if (holderGeneration > targetGeneration) {
    GCObjectSet_Add(g_gens[targetGeneration], target);
    if (!queued && marking && InRange(target->tableSlot) &&
        target->markStamp < g_gc.collectionCounter &&
        target->generation <= g_gc.collectingGeneration) {
      GC_MarkObject(target, false);
    }
    for (int32_t g = targetGeneration + 1; g < holderGeneration; ++g)
      GCObjectSet_Add(g_gens[g], holder);
  }
}

void GC_ArrayItemsMoved(const RefDynamicArrayOfRValue* array, int32_t from) {
  if (array != g_arrayScan.array || from < 0) return;
  // Elements below the cursor are taken as queued: those that came from above it are queued now.
  const int32_t to = g_arrayScan.next < array->length ? g_arrayScan.next : array->length;
  for (int32_t i = from; i < to; ++i)
    GC_MarkValue(array->items[i]);
}

void GC_ForgetObject(KZObjectBase* object) {
  if (object == nullptr || !g_initialised) return;
  const int32_t generation = FinalGeneration(object);
  for (int32_t g = 0; g <= generation && g < GC_GENERATION_COUNT; ++g)
    GCObjectSet_Remove(g_gens[g], object);
  if (object == g_arrayScan.array) g_arrayScan = ArrayScan{};
  if ((object->flags & OBJECT_FLAG_QUEUED) != 0) {
    // Released while queued: its mark-list entry must not reach the freed object.
    g_markList.ForEach([object](MarkEntry& e) {
      if (e.object == object) e.object = nullptr;
    });
    object->flags &= ~OBJECT_FLAG_QUEUED;
  }
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    GCGeneration& gen = g_gens[g];
    for (int32_t i = 0; i < gen.rootCount; ++i) {
      if (gen.rootItems[i] == object) gen.rootItems[i] = gen.rootItems[--gen.rootCount];
    }
  }
}

// ---------------------------------------------------------------------------
// Root stack

KZObjectBase* GCRoots_Push(KZObjectBase* object) {
  if (g_GCRootDepth == g_rootCapacity) {
    int32_t cap = g_rootCapacity == 0 ? 1 : g_rootCapacity * 2;
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&g_rootStack),
                             sizeof(KZObjectBase*) * static_cast<uint64_t>(cap), kTag, __LINE__);
    g_rootCapacity = cap;
  }
  g_rootStack[g_GCRootDepth++] = object;
  return object;
}

void GCRoots_Pop(int32_t n) {
  g_GCRootDepth = n > g_GCRootDepth ? 0 : g_GCRootDepth - n;
}

void GCRoots_PopOne() {
  GCRoots_Pop(1);
}

KZObjectBase* GCRoots_Top() {
  return g_GCRootDepth > 0 ? g_rootStack[g_GCRootDepth - 1] : nullptr;
}

void GC_StoreValue(KZObjectBase* holder, RValue* cell, const RValue& value) {
  GCRootScope root(holder);
  *cell = value;
}

// ---------------------------------------------------------------------------
// Driver

namespace {

// What the frame step does once a collection finished: the escalation decision, gc_frame.
void AfterCollection() {
#if ENGINE_VALIDATE
  // Validating builds check the table, generations and remembered sets after every collection.
  const char* why = nullptr;
  if (!GC_Validate(&why)) {
    fprintf(stderr, "collector invariant broken after a collection: %s\n", why ? why : "?");
    abort();
  }
#endif
  int32_t g = g_nextGeneration;
  g_lastCollectedGeneration = g;
  bool escalate = g < GC_GENERATION_COUNT && ShouldEscalate(g);
  if (escalate) {
    g_nextGeneration = g + 1;
    if (g_nextGeneration >= 4) {
      g_nextGeneration = 3;
      g_gens[3].referenceMarked = g_gens[3].objectsTouched;
    }
  } else {
    g_nextGeneration = 0;
  }
  ++g_gcFrame;
}

// Ends a collection that is sweeping, as the frame step would have at its end.
void FinishSweepingCollection() {
  const int32_t G = g_gc.collectingGeneration;
  GC_Collect(G, g_gcFrame, true);
  if (!g_stepDone) return;
  g_nextGeneration = G;  // the generation just collected, whatever a request asked since
  AfterCollection();
}

}  // namespace

void GC_FrameStep(int32_t generation) {
  EnsureInit();
  g_stepDone = false;
#if ENGINE_GC_STRESS
  // Stress builds collect generations 0-3 at every step, so a missing root or barrier shows up
  // at the first step after the fault instead of whenever a slice happens to reach it.
  g_collectRequest = true;
#endif
  if (!g_autoCollect && !g_collectRequest) return;
  bool forced = false;
  if (g_collectRequest || generation >= 0) {
    // A collection that has begun to sweep ends first (its garbage is already leaving the
    // table, its survivors moving up); one still marking is abandoned, the rest of its own
    // set moved back without queueing.
    if (g_gc.markInProgress != 0 && g_phase != Phase::kMark) {
      const int32_t next = g_nextGeneration;
      FinishSweepingCollection();
      g_nextGeneration = next;
    }
    if (g_drain.roots) {
      g_drain.roots = false;
      int32_t work = 0;
      SetDrainSlice(true, 0, work);
    }
    g_gc.markInProgress = 0;
    forced = true;
  }
  g_collectRequest = false;
  if (g_gc.markInProgress == 0) {
    if (generation >= 0) g_nextGeneration = generation;
    ShrinkRememberedSets(g_nextGeneration);
  }
  GC_Collect(g_nextGeneration, g_gcFrame, forced);
  if (g_gc.markInProgress != 0) return;
  if (!g_stepDone) return;  // nothing was collected (sweep postponed or generation above 4)
  AfterCollection();
}

void GC_Collect(int32_t G, int32_t frame, bool force) {
  EnsureInit();
  int32_t words = (g_table.capacity + 31) / 32;
  if (words != g_bitmapWords) {
    int32_t old = g_bitmapWords;
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&g_bitmap),
                             sizeof(uint32_t) * static_cast<uint64_t>(words), kTag, __LINE__);
    if (g_gc.markInProgress != 0 && words > old)
      memset(g_bitmap + old, 0, sizeof(uint32_t) * static_cast<size_t>(words - old));
    g_bitmapWords = words;
  }
  if (g_gc.markInProgress == 0) memset(g_bitmap, 0, sizeof(uint32_t) * static_cast<size_t>(words));

  GCGeneration* R = nullptr;
  int64_t start = 0;
  if (g_gc.markInProgress == 0) {
    if (G > 4 || G < 0) return;
    ++g_gc.collectionCounter;
    g_gc.collectingGeneration = G;
    R = &g_gens[G];
    R->traversalTime = 0;
    start = GC_Now();
    int32_t lo = INT32_MAX;
    int32_t hi = -1;
    for (int32_t g = 0; g <= G; ++g) {
      if (g_gens[g].minSlot < lo) lo = g_gens[g].minSlot;
      if (g_gens[g].maxSlot > hi) hi = g_gens[g].maxSlot;
    }
    g_gc.collectStart = lo == INT32_MAX ? 0 : lo;
    g_gc.collectEnd = hi + 1;
    if (g_gc.collectEnd > g_table.capacity) g_gc.collectEnd = g_table.capacity;
    g_markList.ForEach([](MarkEntry& e) {
      if (e.object != nullptr) e.object->flags &= ~OBJECT_FLAG_QUEUED;
    });
    g_markList.Clear();
    g_arrayScan = ArrayScan{};
    g_gc.markInProgress = 1;
    g_gc.markedCount = 0;
    g_gc.markGeneration = G;
    g_sliceMaxAge = 0;
    BeginRootScan(G);
  } else {
    R = &g_gens[g_gc.collectingGeneration];
    G = g_gc.collectingGeneration;
    start = GC_Now();
  }
  int64_t deadline = start + g_targetFrameTime;
  if (g_phase == Phase::kMark) {
    PushRoots(*R);

    int32_t n = 0;
    if (g_lastLiveCount != -1) {
      int32_t growth = g_table.liveCount - g_lastLiveCount;
      if (growth < 0) growth = 0;
      g_markRate = static_cast<float>(growth) * 3.0f * 0.02f + 0.98f * g_markRate;
      n = static_cast<int32_t>(g_markRate);
    }
    g_lastLiveCount = g_table.liveCount;

    // The collection's own set is queued first, over as many slices as it takes.
    int32_t work = 0;
    if (!SetDrainSlice(force, deadline, work)) {
      R->traversalTime += static_cast<uint64_t>(GC_Now() - start);
      return;
    }
    if (!Drain(force, n, start, deadline, *R)) return;

    if (g_backgroundFree) {
      if (!force && g_doneCount.load(std::memory_order_acquire) <
                        g_postedCount.load(std::memory_order_acquire)) {
        R->traversalTime += static_cast<uint64_t>(GC_Now() - start);
        return;
      }
      WaitForFreeThread();
      GC_FlushDeferred();
    }
    g_backgroundFree = g_backgroundFreeRequest;
    R->objectsCollected = 0;
    RunDisposers(G, *R);
    g_gc.markGeneration = 5;
    BeginSweep();
  }
  if (g_phase == Phase::kSweep) {
    if (!SweepSlice(G, *R, force, deadline)) {
      R->traversalTime += static_cast<uint64_t>(GC_Now() - start);
      return;
    }
    if (G >= 2) {
      BeginSetMove(G);
      BeginPromotion(G);
    }
  }
  if (g_phase == Phase::kPromote) {
    int32_t work = 0;
    if (!SetDrainSlice(force, deadline, work) || !PromoteSlice(force, deadline, work)) {
      R->traversalTime += static_cast<uint64_t>(GC_Now() - start);
      return;
    }
  }
  g_phase = Phase::kMark;
  UpdateStatistics(*R, G, frame);
  R->traversalTime += static_cast<uint64_t>(GC_Now() - start);
  g_gc.markInProgress = 0;
  g_gc.collectStart = 0;
  g_gc.collectEnd = 0;
  g_stepDone = true;
}

void GC_CollectAll() {
  EnsureInit();
  if (g_RunnerSettings.headless) return;
  bool saved = g_autoCollect;
  g_autoCollect = true;
  GC_FrameStep(4);
  if (g_backgroundFree) {
    WaitForFreeThread();
    GC_FlushDeferred();
  }
  g_autoCollect = saved;
}

void GC_StartFreeThread() {
  if (g_freeThread != nullptr) return;
  g_freeThread = new CThread;
  g_freeThread->Start(GC_FreeThreadMain, nullptr, "GC Thread", kThreadPriorityNormal);
}

int GC_FreeThreadMain(CThread* thread) {
  // With no thread object (the main thread standing in) one pass frees what is posted.
  bool once = thread == nullptr;
  bool havePrev = false;
  int64_t prev = 0;
  bool haveDeadline = false;
  int64_t deadline = 0;
  bool haveSleep = false;
  int64_t sleep = 0;
  while (once || !thread->StopRequested()) {
    int64_t now = GC_Now();
    bool waiting =
        g_doneCount.load(std::memory_order_relaxed) < g_postedCount.load(std::memory_order_acquire);
    if (havePrev) {
      double (*fpsSource)() = g_fpsSource.load(std::memory_order_relaxed);
      double fpsReal = fpsSource != nullptr ? fpsSource() : 30.0;
      int64_t fps = fpsReal >= 1.0 && fpsReal < 1e9 ? static_cast<int64_t>(fpsReal) : 1;
      int64_t period = 1000000 / fps;
      int64_t interval = waiting ? now - prev : period;
      if (interval > period) interval = period;
      if (interval > 40000) interval = 40000;
      deadline = now + interval;
      haveDeadline = true;
    }
    prev = now;
    havePrev = true;
    if (waiting) {
      for (int32_t i = 0; i < g_handOverPosted; ++i)
        GC_ThreadFreeObject(g_handOver[i], false, &g_threadRecord);
      if (!once) g_threadDone.fetch_add(1, std::memory_order_relaxed);
      g_doneCount.fetch_add(1, std::memory_order_release);
    }
    if (once) return 0;
    if (haveDeadline) {
      int64_t after = GC_Now();
      g_lastFreeTime.store(static_cast<int32_t>(after - now), std::memory_order_relaxed);
      int64_t remaining = deadline - after;
      if (!haveSleep) {
        sleep = 0;
        haveSleep = true;
      } else if (static_cast<double>(sleep) > 0.7 * static_cast<double>(remaining)) {
        sleep = static_cast<int64_t>(0.7 * static_cast<double>(remaining));
      } else {
        sleep += static_cast<int64_t>(static_cast<double>(remaining - sleep) * 0.02);
      }
      if (sleep < 0) sleep = 0;
      // Sleeps in short steps so a new hand-over or a stop request is seen soon.
      int64_t left = sleep;
      while (left > 0 && !thread->StopRequested() &&
             g_doneCount.load(std::memory_order_relaxed) >=
                 g_postedCount.load(std::memory_order_acquire)) {
        int64_t step = left < 500 ? left : 500;
        Platform_SleepMicros(step);
        left -= step;
      }
    }
    if (!haveDeadline) Platform_SleepMicros(100);
  }
  return 0;
}

void GC_ThreadFreeObject(KZObjectBase* object, bool keepSmallMap, GCDeferralRecord* deferral) {
  (void)keepSmallMap;
  FreeObjectInto(object, deferral, g_threadPoolHead, g_threadPoolTail);
}

void GC_FlushDeferred() {
  if (g_doneCount.load(std::memory_order_acquire) != g_postedCount.load(std::memory_order_acquire))
    return;
  for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t) {
    if (g_threadPoolHead[t] != nullptr && g_threadPoolTail[t] != nullptr)
      ObjectPool_Splice(t, g_threadPoolHead[t], g_threadPoolTail[t]);
    g_threadPoolHead[t] = nullptr;
    g_threadPoolTail[t] = nullptr;
  }
  GCDeferral_Process(&g_threadRecord);
  // A sweep under way is filling the list again (its objects not yet handed over).
  if (!(g_gc.markInProgress != 0 && g_phase == Phase::kSweep)) g_handOverCount = 0;
  g_handOverPosted = 0;
}

void GC_Shutdown() {
  if (g_backgroundFree) {
    WaitForFreeThread();
    GC_FlushDeferred();
  }
  if (KZObjectBase* global = Variable_GetGlobalObject()) GC_ForgetObject(global);
  Variable_SetGlobalObject(nullptr);
  GC_ForgetRootContainer();
  if (Object_Hooks().collectorShutdown != nullptr) Object_Hooks().collectorShutdown();
}

void GC_Reset() {
  if (g_backgroundFree) {
    WaitForFreeThread();
    GC_FlushDeferred();
  }
  g_nextGeneration = 0;
  g_gcFrame = 0;
  for (GCGeneration& g : g_gens)
    GCGeneration_Reset(g);
  if (g_drain.source != nullptr) ClearSet(g_drain.source);
}

void GC_FindDisposeMethod(RValue* method, KZObjectBase* object) {
  method->Free();
  RValue_SetUnset(*method);
  ObjectRuntimeHooks& hooks = Object_Hooks();
  if (!hooks.objectRuntime || hooks.getDispose == nullptr) return;
  if (object->type != OBJECT_STRUCT || object->slots != nullptr) return;
  if ((object->flags & OBJECT_FLAG_DISPOSED) != 0) return;
  hooks.getDispose(object, method);
}

// ---------------------------------------------------------------------------
// gc built-ins

void GC_Enable(bool on) {
  g_autoCollect = on;
}

bool GC_IsEnabled() {
  return g_autoCollect;
}

void GC_RequestCollect() {
  g_collectRequest = true;
  g_nextGeneration = 3;
}

void GC_SetTargetFrameTime(int64_t micros) {
  g_targetFrameTime = micros;
}

int64_t GC_GetTargetFrameTime() {
  return g_targetFrameTime;
}

void GC_SetBackgroundFreeRequest(bool on) {
  g_backgroundFreeRequest = on;
}

GCStats GC_GetStats() {
  GCStats stats;
  const GCGeneration& R = g_gens[g_lastCollectedGeneration];
  stats.objectsTouched = R.objectsTouched;
  stats.objectsCollected = R.objectsCollected;
  stats.traversalTime = R.traversalTime;
  stats.collectionTime = g_lastFreeTime.load(std::memory_order_relaxed);
  stats.gcFrame = g_gcFrame;
  stats.generationCollected = g_lastCollectedGeneration;
  for (int32_t s = 0; s < g_table.capacity; ++s) {
    if (const KZObjectBase* o = g_table.slots[s]) {
      const int32_t g = FinalGeneration(o);
      if (g >= 0 && g < GC_GENERATION_COUNT) ++stats.numObjectsInGeneration[g];
    }
  }
  stats.stepDone = g_stepDone;
  return stats;
}

int32_t GC_GetNextGeneration() {
  return g_nextGeneration;
}

bool GC_IsCollecting() {
  return g_gc.markInProgress != 0;
}

bool GC_IsCondemned(const KZObjectBase* object) {
  return object != nullptr && g_gc.markInProgress != 0 && g_phase == Phase::kSweep &&
         InRange(object->tableSlot) && object->markStamp < g_gc.collectionCounter &&
         object->generation <= g_gc.collectingGeneration;
}

int32_t GC_PendingHandOvers() {
  return g_postedCount.load(std::memory_order_acquire) -
         g_doneCount.load(std::memory_order_acquire);
}

int32_t GC_ThreadHandOversDone() {
  return g_threadDone.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Host seams

void GC_SetClock(GCClock clock) {
  g_clock.store(clock, std::memory_order_relaxed);
}

int64_t GC_Now() {
  GCClock clock = g_clock.load(std::memory_order_relaxed);
  return clock != nullptr ? clock() : PlatformNow();
}

void GC_SetFrameRateSource(double (*fps)()) {
  g_fpsSource.store(fps, std::memory_order_relaxed);
}

void GC_SetPromoteQuantum(int32_t work) {
  g_promoteQuantum = work > 0 ? work : kPromoteWorkPerClockRead;
}

void GC_SetCallbackRootsSource(int32_t (*source)(KZObjectBase** out, int32_t max)) {
  g_callbackRoots = source;
}

// ---------------------------------------------------------------------------
// Lifecycle

void GC_Init() {
  MemoryManager_Free(g_table.slots);
  MemoryManager_Free(g_table.freeStack);
  MemoryManager_Free(g_slotGeneration);
  g_table = ObjectTable{};
  g_table.capacity = kInitialTableCapacity;
  g_slotGeneration =
      static_cast<uint8_t*>(MemoryManager_Alloc(kInitialTableCapacity, kTag, __LINE__, false));
  memset(g_slotGeneration, kEmptySlot, kInitialTableCapacity);
  g_table.slots = static_cast<KZObjectBase**>(
      MemoryManager_Alloc(sizeof(KZObjectBase*) * kInitialTableCapacity, kTag, __LINE__, true));
  g_table.freeStack = static_cast<int32_t*>(
      MemoryManager_Alloc(sizeof(int32_t) * kInitialTableCapacity, kTag, __LINE__, true));
  // Pushed so that pops yield 0, 1, 2, ...
  for (int32_t i = kInitialTableCapacity - 1; i >= 0; --i)
    g_table.freeStack[g_table.freeCount++] = i;
  g_gc = GCState{};
  g_phase = Phase::kMark;
  g_sweep = SweepCursor{};
  g_promote = PromoteCursor{};
  FreeSet(g_drain.source);
  g_drain = SetDrain{};
  FreeSet(g_spareSet);
  FreePrep();
  g_promoteQuantum = kPromoteWorkPerClockRead;
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    FreeSet(g_gens[g].rememberedSet);
    MemoryManager_Free(g_gens[g].rootItems);
    g_gens[g] = GCGeneration{};
    InitSet(g_gens[g].rememberedSet, kSetCapacity);
    g_gens[g].index = g;
  }
  MemoryManager_Free(g_bitmap);
  g_bitmap = nullptr;
  g_bitmapWords = 0;
  g_markList.FreeAll();
  g_arrayScan = ArrayScan{};
  MemoryManager_Free(g_rootStack);
  g_rootStack = nullptr;
  g_GCRootDepth = g_rootCapacity = 0;
  g_autoCollect = !g_RunnerSettings.headless;
  g_collectRequest = false;
  g_nextGeneration = 0;
  g_lastCollectedGeneration = 0;
  g_gcFrame = 0;
  g_stepDone = false;
  g_targetFrameTime = 100;
  g_markRate = 0.0f;
  g_lastLiveCount = -1;
  g_sliceMaxAge = 0;
  g_backgroundFree = true;
  g_backgroundFreeRequest = true;
  MemoryManager_Free(g_handOver);
  g_handOver = nullptr;
  g_handOverCount = g_handOverCapacity = g_handOverPosted = 0;
  g_postedCount.store(0);
  g_doneCount.store(0);
  g_lastFreeTime.store(0);
  g_threadDone.store(0);
  GCDeferral_FreeLists(&g_threadRecord);
  GCDeferral_FreeLists(&g_mainRecord);
  for (int32_t t = 0; t < OBJECT_TYPE_COUNT; ++t)
    g_threadPoolHead[t] = g_threadPoolTail[t] = nullptr;
  g_initialised = true;
}

void GC_FreeAllObjects() {
  // Objects a sweep under way has taken out of the table are on its hand-over list: the
  // collection ends first, so they are freed with the rest.
  if (g_initialised && g_gc.markInProgress != 0 && g_phase != Phase::kMark)
    GC_Collect(g_gc.collectingGeneration, g_gcFrame, true);
  if (g_freeThread != nullptr) {
    WaitForFreeThread();
    g_freeThread->Stop();
    delete g_freeThread;
    g_freeThread = nullptr;
  }
  if (g_initialised) {
    WaitForFreeThread();
    GC_FlushDeferred();
    // Every object first drops its weak references and its values (arrays still exist while
    // counts are lowered), then all are deleted.
    GCDeferralRecord record;
    int32_t count = 0;
    KZObjectBase** all = static_cast<KZObjectBase**>(MemoryManager_Alloc(
        sizeof(KZObjectBase*) * static_cast<uint64_t>(g_table.capacity), kTag, __LINE__, true));
    for (int32_t s = 0; s < g_table.capacity; ++s) {
      if (KZObjectBase* o = g_table.slots[s]) {
        o->ClearWeakRefs();
        all[count++] = o;
        g_table.slots[s] = nullptr;
        g_slotGeneration[s] = kEmptySlot;
        o->tableSlot = -1;
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      all[i]->FreeOnGCThread(false, &record);
      GCDeferral_AddDelete(&record, all[i]);
    }
    GCDeferral_Process(&record);
    GCDeferral_FreeLists(&record);
    MemoryManager_Free(all);
  }
  KZObjectBase_DrainPools();
  Variable_SlotShutdown();
  GC_ForgetRootContainer();
  // The object runtime's prototypes and global objects were among the objects freed.
  if (Object_Hooks().collectorShutdown != nullptr) Object_Hooks().collectorShutdown();
  GC_Init();
}

bool GC_Validate(const char** message) {
  int32_t live = 0;
  for (int32_t s = 0; s < g_table.capacity; ++s) {
    KZObjectBase* o = g_table.slots[s];
    if (o == nullptr) {
      if (g_slotGeneration[s] != kEmptySlot) {
        *message = "free slot with a generation record";
        return false;
      }
      // The sweep counts marks as live objects (the promotion moves objects under their marks).
      if (g_gc.markInProgress != 0 && g_phase != Phase::kPromote && s < g_bitmapWords * 32 &&
          ((g_bitmap[s >> 5] >> (s & 31)) & 1u) != 0) {
        *message = "free slot marked while a collection is under way";
        return false;
      }
      continue;
    }
    ++live;
    if (o->tableSlot != s) {
      *message = "object records another slot";
      return false;
    }
    if (o->generation < 0 || o->generation >= GC_GENERATION_COUNT) {
      *message = "generation out of range";
      return false;
    }
    if (g_slotGeneration[s] != static_cast<uint8_t>(o->generation)) {
      *message = "slot's generation record differs from its object's generation";
      return false;
    }
    // A promotion under way has not reached these yet: the ranges are rebuilt as it goes.
    const bool pending = g_gc.markInProgress != 0 && g_phase == Phase::kPromote &&
                         s >= g_promote.next && s <= g_promote.hi;
    const GCGeneration& gen = g_gens[o->generation];
    if (!pending && (s < gen.minSlot || s > gen.maxSlot)) {
      *message = "slot outside its generation's range";
      return false;
    }
  }
  if (live != g_table.liveCount) {
    *message = "live count differs from the occupied slots";
    return false;
  }
  // A remembered set holds live objects of its own generation or an older one: a collection
  // takes them as roots, and a sweep or a release forgets an object in the sets up to its own.
  for (int32_t t = 0; t <= GC_GENERATION_COUNT; ++t) {
    // The five sets, then the table a drain is emptying (entries of its target's set).
    const GCObjectSet* set = t < GC_GENERATION_COUNT ? g_gens[t].rememberedSet : g_drain.source;
    const int32_t g = t < GC_GENERATION_COUNT ? t : g_drain.into;
    if (set == nullptr) continue;
    const char* fault = nullptr;
    ForEachInSet(set, [&](const KZObjectBase* o) {
      if (fault != nullptr) return;
      if (o->tableSlot < 0 || o->tableSlot >= g_table.capacity ||
          g_table.slots[o->tableSlot] != o) {
        fault = "remembered set holds an object that left the table";
      } else if (FinalGeneration(o) < g) {
        fault = "remembered set holds an object younger than its generation";
      } else if (set->old.count > 0 && set->map.count > 0 &&
                 CHashMap_Find(&set->map, const_cast<KZObjectBase*>(o)) >= 0 &&
                 CHashMap_Find(&set->old, const_cast<KZObjectBase*>(o)) >= 0) {
        fault = "remembered set holds an object in both of its tables";
      }
    });
    if (fault != nullptr) {
      *message = fault;
      return false;
    }
  }
  *message = "";
  return true;
}
