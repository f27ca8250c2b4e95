// The collector: the object table, the five generations with their remembered sets, marking,
// the write barrier, the root stack, the per-frame driver (incremental mark, sweep, promotion,
// compaction, statistics), the freeing thread ("GC Thread") with its hand-over, and the
// seams of the host that the driver reads (clock, frame rate, callback instances, headless).
#pragma once

#include <cstdint>

struct KZObjectBase;
struct RValue;
struct RefDynamicArrayOfRValue;
struct GCDeferralRecord;
class CThread;

// Generations 0 (youngest) to 4 (objects made while the game data loads).
constexpr int32_t GC_GENERATION_COUNT = 5;

// ---------------------------------------------------------------------------
// Object table

// Invariants: slots[i] is null or the object whose tableSlot is i; liveCount counts the
// non-null slots; every index on freeStack is < capacity.
struct ObjectTable {
  KZObjectBase** slots = nullptr;  // slot array; null = free
  int32_t capacity = 0;            // entries of slots and freeStack (128 at start)
  int32_t liveCount = 0;           // occupied slots
  int32_t scanPosition = 0;        // where the next linear search starts
  int32_t* freeStack = nullptr;    // free slot indices
  int32_t freeCount = 0;           // entries on freeStack
};
const ObjectTable& GC_GetObjectTable();
// Takes a slot for a new object (skipping the range a running collection covers) and stores
// the object there.
int32_t ObjectTable_AllocSlot(KZObjectBase* object);
// Releases an object's slot (slot null, pushed on the free stack).
void ObjectTable_ReleaseSlot(int32_t slot);

// ---------------------------------------------------------------------------
// Generations

struct GCObjectSet;  // pointer set (remembered set)

struct GCGeneration {
  GCObjectSet* rememberedSet = nullptr;  // roots when this is the oldest generation collected
  KZObjectBase** rootItems = nullptr;    // root list of the collection in progress
  int32_t rootCount = 0;
  int32_t rootCapacity = 0;
  int32_t index = 0;                 // own number 0..4
  int32_t minSlot = INT32_MAX;       // lowest table slot of an object made here
  int32_t maxSlot = -1;              // highest
  int32_t lastCollectionFrame = -1;  // collector frame of the last collection, -1 never
  int32_t referenceMarked = 0;       // marked count at the reference point
  int32_t referenceFreed = 0;        // freed count at the reference point
  int32_t objectsTouched = 0;        // marked by the last collection
  int32_t objectsCollected = 0;      // freed by the last collection
  float referenceRatio = 4096.0f;    // freed / marked at the reference point
  int32_t referenceMaxAge = 0;       // statistics written, not read
  int32_t maxAge = 0;
  int32_t referenceGeneration = 0;
  uint64_t traversalTime = 0;  // microseconds of the current or last collection
};
GCGeneration& GC_GetGeneration(int32_t g);
void GCGeneration_Reset(GCGeneration& generation);
void GCGeneration_NoteSlot(GCGeneration& generation, int32_t slot);
void GCMarkList_Push(GCGeneration& generation, KZObjectBase* object);
void GCMarkList_Clear(GCGeneration& generation);
void GCObjectSet_Add(GCGeneration& generation, KZObjectBase* object);
void GCObjectSet_Remove(GCGeneration& generation, KZObjectBase* object);
bool GCObjectSet_Contains(const GCGeneration& generation, const KZObjectBase* object);
int32_t GCObjectSet_Count(const GCGeneration& generation);

// Collector state shared by the object side and the driver (read-only views for tests and
// the gc built-ins).
struct GCState {
  bool collectorEnabled = true;      // when false new objects get no generation data, no barrier
  uint32_t collectionCounter = 1;    // + 1 when a collection starts
  int32_t markGeneration = 5;        // Mark skips objects above it (5 while sweeping)
  bool forceMark = true;             // the next Mark ignores markGeneration
  int32_t markInProgress = 0;        // 1 while an incremental mark runs
  int32_t collectingGeneration = 0;  // oldest generation of the collection in progress
  int32_t collectStart = 0;          // table range [start, end) being collected
  int32_t collectEnd = 0;
  int32_t markedCount = 0;          // objects marked in this collection
  int32_t newObjectGeneration = 0;  // 4 while the game data loads
};
GCState& GC_State();
// The generation given to new objects.
int32_t GC_GetNewObjectGeneration();
// Sets it (the loader: 4 during the load, 0 afterwards).
void GC_SetNewObjectGeneration(int32_t generation);
// Gives a new object its table slot, generation and creation stamp (every collectable
// constructor and KZObjectBase_Allocate call it).
void GC_RegisterNewObject(KZObjectBase* object);

// ---------------------------------------------------------------------------
// Marking and the write barrier

// Queues an object for marking (nothing when queued, marked, or unforced and too old).
void GC_MarkObject(KZObjectBase* object, bool force);
// Queues the object or array a value holds (kinds 2, 6, 11).
void GC_MarkValue(const RValue& value);
void GC_MarkValueCallback(const RValue& value);
// Called after every store of an object or array reference into a collectable holder.
void GC_WriteBarrier(KZObjectBase* holder, KZObjectBase* target);
// Called after elements of an array moved to lower indices from `from` on without a store (a
// deletion's shift, a sort): a large array whose marking is under way queues those that moved
// below its cursor.
void GC_ArrayItemsMoved(const RefDynamicArrayOfRValue* array, int32_t from);
// Removes an object from the remembered sets of generations 0 to its own.
void GC_ForgetObject(KZObjectBase* object);

// ---------------------------------------------------------------------------
// Root stack: the holder of values being copied into a container (never scanned)

// Entries on the root stack. Value copies read it inline: with the stack empty the barrier
// has no holder and records nothing, so an object copy needs no call.
extern int32_t g_GCRootDepth;
inline bool GCRoots_Empty() {
  return g_GCRootDepth == 0;
}
KZObjectBase* GCRoots_Push(KZObjectBase* object);
void GCRoots_Pop(int32_t n);
void GCRoots_PopOne();
KZObjectBase* GCRoots_Top();
// Pushes a holder for a scope and pops it on every exit path.
class GCRootScope {
 public:
  explicit GCRootScope(KZObjectBase* holder) { GCRoots_Push(holder); }
  ~GCRootScope() { GCRoots_PopOne(); }
  GCRootScope(const GCRootScope&) = delete;
  GCRootScope& operator=(const GCRootScope&) = delete;
};
// Copies value into a cell that holder owns, with holder on the root stack so the copy's
// barrier names it (the cell's old payload is released first).
void GC_StoreValue(KZObjectBase* holder, RValue* cell, const RValue& value);

// ---------------------------------------------------------------------------
// Driver

// The once-per-frame step: -1 lets the driver choose, 4 is the game end's full collection.
void GC_FrameStep(int32_t generation);
// One slice of a collection of generations 0..generation; force finishes it in this call.
void GC_Collect(int32_t generation, int32_t frame, bool force);
// A full collection of all five generations at once (nothing when headless).
void GC_CollectAll();
// Starts the "GC Thread" once.
void GC_StartFreeThread();
// The freeing thread's routine.
int GC_FreeThreadMain(CThread* thread);
// Finishes what the freeing thread left (main thread, only while it is idle).
void GC_FlushDeferred();
// Game end: waits for the freeing thread and flushes; clears the global object's and root
// container's pointers.
void GC_Shutdown();
// Runner shut-down after the last full collection: generation records reset.
void GC_Reset();
// The sweep's dispose lookup: unset unless the object runtime is on and the object is a
// plain struct without direct slots whose dispose flag is clear; else its callable "dispose".
void GC_FindDisposeMethod(RValue* method, KZObjectBase* object);
// Frees an object on the freeing thread.
void GC_ThreadFreeObject(KZObjectBase* object, bool keepSmallMap, GCDeferralRecord* deferral);

// The gc built-ins' plain functions.
void GC_Enable(bool on);  // gc_enable
bool GC_IsEnabled();
void GC_RequestCollect();  // gc_collect: next step collects 0..3 at once
void GC_SetTargetFrameTime(int64_t micros);
int64_t GC_GetTargetFrameTime();
void GC_SetBackgroundFreeRequest(bool on);  // debug_event "MultithreadGCOn"/"Off"
// Statistics of the last finished collection (valid when stepDone).
struct GCStats {
  int32_t objectsTouched = 0;       // "objects_touched"
  int32_t objectsCollected = 0;     // "objects_collected"
  uint64_t traversalTime = 0;       // "traversal_time"
  int32_t collectionTime = 0;       // "collection_time" (freeing thread's last pass)
  int32_t gcFrame = 0;              // "gc_frame"
  int32_t generationCollected = 0;  // "generation_collected"
  int32_t numGenerations = GC_GENERATION_COUNT;
  int32_t numObjectsInGeneration[GC_GENERATION_COUNT] = {};
  bool stepDone = false;  // a collection finished during this frame's step
};
GCStats GC_GetStats();
// Driver state for tests: nextGeneration, the in-progress flag and the hand-over counters.
int32_t GC_GetNextGeneration();
bool GC_IsCollecting();
// True when a collection under way has finished marking and will free the object (unmarked,
// in the collected range and generations): a weak reference to it reads as gone already.
bool GC_IsCondemned(const KZObjectBase* object);
int32_t GC_PendingHandOvers();     // postedCount - doneCount
int32_t GC_ThreadHandOversDone();  // hand-overs finished by the "GC Thread" itself

// ---------------------------------------------------------------------------
// Host seams (the owning subsystems replace them)

// The microsecond clock (default: the platform's monotonic clock since the first read).
using GCClock = int64_t (*)();
void GC_SetClock(GCClock clock);
int64_t GC_Now();
// Frames per second that pace the freeing thread (default 30).
void GC_SetFrameRateSource(double (*fps)());
// Test seam: work of a slice that moves the remembered sets and promotes between reads of the
// clock (a slot one, an object moved or promoted eight, a set entry moved sixteen; 1 interrupts
// it after every step); 0 or less restores the default.
void GC_SetPromoteQuantum(int32_t work);
// The runner's callback instances pushed as roots while a room is current (default none).
// Fills up to `max` objects and returns how many.
void GC_SetCallbackRootsSource(int32_t (*source)(KZObjectBase** out, int32_t max));

// ---------------------------------------------------------------------------
// Lifecycle

// Collector state to its start-up values (table of 128 slots, fresh generation records,
// counters, driver settings; "-headless" read from the runner settings). Frees nothing.
void GC_Init();
// Stops the freeing thread, frees every object in the table, the pools and the value cells,
// then GC_Init (tests, runner restart). No value may refer to a freed object afterwards.
void GC_FreeAllObjects();
// Validator: checks the table's invariants and that the remembered sets hold only live objects
// no younger than their set; returns false with a message on the first fault.
bool GC_Validate(const char** message);
