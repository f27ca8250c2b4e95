// The collector end to end: a randomized mutator checked against an independent reachability
// model across incremental slices, requested and full collections, load-time objects,
// headless mode, dispose during a sweep, promotion (in one step or interrupted at every step) and
// postponed sweeps.
#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "gc_model.h"
#include "runtime/builtin_support.h"
#include "runtime/object_fixture.h"

using namespace test;

namespace {

// One step of a schedule of mutator and collector calls over a model heap.
struct ScheduleStep {
  enum Kind : uint8_t {
    kMutate,     // model.Mutate(arg)
    kFrameStep,  // GC_FrameStep(arg)
    kSlice,      // one slice of the collection under way, else a new one of generation arg
    kRelease,    // model.ReleaseOne()
    kRequest,    // GC_RequestCollect()
    kClock,      // each read of the collector's clock advances arg microseconds from now on
  } kind;
  int32_t arg = 0;
  int32_t times = 1;
};

class CollectorTest : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    g_now.store(0);
    GC_SetClock([] { return g_now.fetch_add(g_step.load()); });
    g_step.store(3);
    KZObjectBase_SetPoolingEnabled(false);  // freed objects really go, so ASan sees misuse
  }
  // Promotes a heap of runs of every generation (one forced step, or a slice for each step) and
  // checks its layout against the rule applied to a snapshot.
  void CheckPromotionLayout(bool stepwise);
  // Runs the steps in order; after each the model's reachable objects must be alive. Then
  // everything is dropped and a full collection must leave only the roots, the table valid.
  void RunSchedule(uint32_t seed, const std::vector<ScheduleStep>& steps);
  // Drops the model's objects and collects in full: only the roots are left (the global, the
  // container and the model's root) and the table is valid.
  static void ExpectOnlyTheRootsAfterDropping(test::GCModel& model);
  static inline std::atomic<int64_t> g_now{0};   // the controllable clock
  static inline std::atomic<int64_t> g_step{3};  // microseconds each clock read advances
};

// Steps frames until no collection is in progress (bounded).
void FinishCollection() {
  for (int i = 0; i < 10000 && GC_IsCollecting(); ++i)
    GC_FrameStep(-1);
}

void CollectorTest::ExpectOnlyTheRootsAfterDropping(test::GCModel& model) {
  model.DropAll();
  FinishCollection();
  ASSERT_FALSE(GC_IsCollecting());
  GC_FrameStep(4);
  EXPECT_EQ(GC_GetObjectTable().liveCount, 3);
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
}

TEST_F(CollectorTest, RandomMutatorNeverLosesReachableObjectsAndFreesTheRest) {
  SKIP_UNDER_GC_STRESS();
  // Seeds and clock steps (microseconds per clock read: larger steps end slices sooner).
  const struct {
    uint32_t seed;
    int64_t step;
  } runs[] = {{0x5EED, 20}, {0x5EED, 40}, {17, 60}, {4242, 35}};
  for (const auto& run : runs) {
    SCOPED_TRACE(::testing::Message() << "seed " << run.seed << " step " << run.step);
    GC_FreeAllObjects();
    Variable_InitNameTables(0, 0);
    GC_SetBackgroundFreeRequest(false);
    g_step.store(run.step);
    GCModel model(MakeRoots(), run.seed);
    int32_t slicesEndedMidMark = 0;
    for (int frame = 0; frame < 300; ++frame) {
      model.Mutate(25);
      GC_FrameStep(-1);
      if (GC_IsCollecting()) ++slicesEndedMidMark;
      ASSERT_TRUE(model.CheckReachable()) << "frame " << frame;
      if (frame % 97 == 96) GC_RequestCollect();
      if (frame % 150 == 149) {
        GC_FrameStep(4);
        ASSERT_TRUE(model.CheckReachable());
        EXPECT_EQ(GC_GetObjectTable().liveCount, model.ReachableCount() + 2) << frame;
      }
    }
    EXPECT_GT(slicesEndedMidMark, 10);
    ExpectOnlyTheRootsAfterDropping(model);
  }
}

TEST_F(CollectorTest, ReferenceMovedBehindTheMarkWavefrontSurvives) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  // root -> marked early; root -> chain of 500 -> from -> target: the chain keeps `from`
  // unscanned while the first slices run.
  KZObjectBase* root = NewStruct();
  GC_AddRoot(root);
  KZObjectBase* early = NewStruct();
  root->AddMemberObject("early", early, 0);
  KZObjectBase* link = root;
  for (int i = 0; i < 500; ++i) {
    KZObjectBase* next = NewStruct();
    link->AddMemberObject("next", next, 0);
    link = next;
  }
  KZObjectBase* from = link;
  KZObjectBase* target = NewStruct();
  from->AddMemberObject("held", target, 0);
  CWeakRef* watch = WeakRef_New(target);
  GC_AddRoot(watch);

  g_step.store(40);  // about 100 entries per slice
  GC_FrameStep(-1);
  ASSERT_TRUE(GC_IsCollecting());
  ASSERT_EQ(early->markStamp, GC_State().collectionCounter);
  ASSERT_LT(from->markStamp, GC_State().collectionCounter);
  // The reference moves from the unscanned holder into the marked one.
  early->AddMemberObject("held", target, 0);
  from->AddMemberReal("held", 0, 0);
  FinishCollection();
  EXPECT_EQ(watch->target, target);
  EXPECT_EQ(early->FindVariableByName("held")->obj, target);
}

TEST_F(CollectorTest, RequestedCollectionTakesGenerationsZeroToThreeAtOnce) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  GCModel model(MakeRoots(), 7);
  model.Mutate(3000);
  g_step.store(50);  // slices end after the first clock read
  GC_FrameStep(-1);
  ASSERT_TRUE(GC_IsCollecting());
  int32_t frameBefore = GC_GetStats().gcFrame;
  GC_FrameStep(-1);
  EXPECT_EQ(GC_GetStats().gcFrame, frameBefore);  // resumes; gc_frame waits for the end
  GC_RequestCollect();
  GC_FrameStep(-1);
  EXPECT_FALSE(GC_IsCollecting());
  GCStats stats = GC_GetStats();
  EXPECT_TRUE(stats.stepDone);
  EXPECT_EQ(stats.generationCollected, 3);
  EXPECT_EQ(stats.gcFrame, frameBefore + 1);
  ASSERT_TRUE(model.CheckReachable());
}

TEST_F(CollectorTest, LoadTimeObjectsSurviveAllButAFullCollection) {
  GC_SetBackgroundFreeRequest(false);
  GCObjectContainer* container = MakeRoots();
  (void)container;
  KZObjectBase* loaded = NewStructIn(4);
  CWeakRef* ref = WeakRef_New(loaded);
  GC_AddRoot(ref);
  KZObjectBase* young = NewStruct();
  CWeakRef* youngRef = WeakRef_New(young);
  GC_AddRoot(youngRef);
  GC_RequestCollect();
  GC_FrameStep(-1);
  EXPECT_EQ(youngRef->target, nullptr);
  for (int g = 0; g <= 3; ++g)
    GC_FrameStep(g);
  EXPECT_EQ(ref->target, loaded);
  GC_CollectAll();
  EXPECT_EQ(ref->target, nullptr);
  RValue out;
  Property_Get(&out, ref->FindVariableByName("ref"), nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.Kind(), VALUE_PTR);
  EXPECT_EQ(out.ptr, nullptr);
}

TEST_F(CollectorTest, HeadlessCollectsOnlyWhenAsked) {
  SKIP_UNDER_GC_STRESS();
  g_RunnerSettings.headless = true;
  GC_FreeAllObjects();  // the collector reads "-headless" when it starts
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  CWeakRef* ref = WeakRef_New(NewStruct());
  GC_AddRoot(ref);
  GC_FrameStep(-1);
  GC_FrameStep(4);
  GC_CollectAll();
  EXPECT_NE(ref->target, nullptr);
  GC_RequestCollect();
  GC_FrameStep(-1);
  EXPECT_EQ(ref->target, nullptr);
  CWeakRef* again = WeakRef_New(NewStruct());
  GC_AddRoot(again);
  GC_Enable(true);
  GC_FrameStep(-1);
  FinishCollection();
  EXPECT_EQ(again->target, nullptr);
}

KZObjectBase* g_callbackInstance = nullptr;  // the room's callback instance of the next test

TEST_F(CollectorTest, CallbackInstancesAreRootsOfEveryCollection) {
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  g_callbackInstance = NewStruct();
  KZObjectBase* held = NewStruct();
  g_callbackInstance->AddMemberObject("held", held, 0);
  CWeakRef* watch = WeakRef_New(held);
  GC_AddRoot(watch);
  GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t max) {
    out[0] = g_callbackInstance;
    return max > 0 ? 1 : 0;
  });
  GC_RequestCollect();
  GC_FrameStep(-1);
  EXPECT_EQ(watch->target, held);
  GC_SetCallbackRootsSource(nullptr);
  GC_RequestCollect();
  GC_FrameStep(-1);
  EXPECT_EQ(watch->target, nullptr);
}

// Dispose test state: the disposed struct reads its child while disposing.
int g_disposeCalls = 0;
double g_childTagSeen = 0;

TEST_F(CollectorTest, DisposeKeepsObjectAndChildrenUntilALaterCollection) {
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  g_disposeCalls = 0;
  g_childTagSeen = 0;
  ObjectRuntimeHooks& hooks = Object_Hooks();
  hooks.objectRuntime = true;
  hooks.getDispose = [](KZObjectBase* o, RValue* method) {
    RValue* cell = o->FindVariableByName("dispose");
    if (cell != nullptr && cell->Kind() == VALUE_OBJECT) *method = *cell;
  };
  hooks.callMethod = [](KZObjectBase* self, const RValue&) {
    ++g_disposeCalls;
    RValue* child = self->FindVariableByName("child");
    g_childTagSeen = child->obj->FindVariableByName("tag")->real;
  };
  // The child takes a lower slot than its parent, so a plain slot-order sweep would free it
  // first.
  KZObjectBase* child = NewStruct();
  child->AddMemberReal("tag", 42, 0);
  KZObjectBase* method = NewStruct();
  KZObjectBase* parent = NewStruct();
  ASSERT_LT(child->tableSlot, parent->tableSlot);
  parent->AddMemberObject("child", child, 0);
  parent->AddMemberObject("dispose", method, 0);
  CWeakRef* watchParent = WeakRef_New(parent);
  CWeakRef* watchChild = WeakRef_New(child);
  GC_AddRoot(watchParent);
  GC_AddRoot(watchChild);

  GC_FrameStep(0);
  EXPECT_EQ(g_disposeCalls, 1);
  EXPECT_EQ(g_childTagSeen, 42.0);
  EXPECT_EQ(watchParent->target, parent);
  EXPECT_EQ(watchChild->target, child);
  EXPECT_NE(parent->flags & OBJECT_FLAG_DISPOSED, 0u);
  EXPECT_EQ(child->FindVariableByName("tag")->real, 42.0);

  GC_FrameStep(0);
  EXPECT_EQ(g_disposeCalls, 1);
  EXPECT_EQ(watchParent->target, nullptr);
  EXPECT_EQ(watchChild->target, nullptr);
}

TEST_F(CollectorTest, YoungCollectionsStayAtGenerationZero) {
  GC_SetBackgroundFreeRequest(false);
  GCModel model(MakeRoots(), 11);
  for (int frame = 0; frame < 50; ++frame) {
    model.Mutate(5);
    GC_FrameStep(-1);
    FinishCollection();
    EXPECT_EQ(GC_GetNextGeneration(), 0) << frame;
  }
}

TEST_F(CollectorTest, GenerationTwoCollectionPromotesAndMovesRememberedSets) {
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  KZObjectBase* survivor = NewStruct();
  GC_AddRoot(survivor);
  ASSERT_TRUE(GCObjectSet_Contains(GC_GetGeneration(0), survivor));
  GC_FrameStep(1);
  EXPECT_EQ(survivor->generation, 0);  // generations 0 and 1 promote nothing
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(0), survivor));
  GC_FrameStep(2);
  EXPECT_EQ(survivor->generation, 1);
  EXPECT_FALSE(GCObjectSet_Contains(GC_GetGeneration(0), survivor));
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(1), survivor));
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
}

void CollectorTest::CheckPromotionLayout(bool stepwise) {
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  // Runs of (generation, count, reachable): long runs of one old generation, holes left by
  // garbage, young objects to promote and load-time objects inside the collected range.
  struct Run {
    int32_t generation;
    int32_t count;
    bool reachable;
  } runs[] = {{3, 20, true}, {1, 16, true}, {0, 9, true},  {2, 9, true},
              {0, 3, true},  {2, 5, false}, {3, 17, true}, {1, 8, true},
              {0, 6, false}, {2, 24, true}, {4, 4, true},  {1, 2, false},
              {0, 11, true}, {3, 16, true}, {2, 1, false}, {3, 40, true}};
  std::vector<KZObjectBase*> garbage;
  for (const Run& r : runs) {
    for (int32_t i = 0; i < r.count; ++i) {
      KZObjectBase* o = NewStructIn(r.generation);
      if (r.reachable) {
        GC_AddRoot(o);
      } else {
        garbage.push_back(o);
      }
    }
  }
  // The rule applied to a snapshot: survivors in [lo, hi] (the ranges of generations 0 to 3)
  // slide down from lo in slot order, generations 0 and 1 move up one, and each generation's
  // range becomes exactly that of its objects (generation 4's only widens).
  const ObjectTable& table = GC_GetObjectTable();
  int32_t lo = INT32_MAX;
  int32_t hi = -1;
  for (int32_t g = 0; g <= 3; ++g) {
    lo = std::min(lo, GC_GetGeneration(g).minSlot);
    hi = std::max(hi, GC_GetGeneration(g).maxSlot);
  }
  struct Expect {
    KZObjectBase* object;
    int32_t slot;
    int32_t generation;
  };
  std::vector<Expect> expect;
  int32_t next = lo;
  int32_t changed = 0;  // survivors that move or are promoted
  int32_t minSlot[GC_GENERATION_COUNT];
  int32_t maxSlot[GC_GENERATION_COUNT];
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    minSlot[g] = g == 4 ? GC_GetGeneration(4).minSlot : INT32_MAX;
    maxSlot[g] = g == 4 ? GC_GetGeneration(4).maxSlot : -1;
  }
  for (int32_t s = lo; s <= hi; ++s) {
    KZObjectBase* o = table.slots[s];
    if (o == nullptr || std::find(garbage.begin(), garbage.end(), o) != garbage.end()) continue;
    const int32_t g = o->generation < 2 ? o->generation + 1 : o->generation;
    if (s != next || g != o->generation) ++changed;
    expect.push_back({o, next, g});
    minSlot[g] = std::min(minSlot[g], next);
    maxSlot[g] = std::max(maxSlot[g], next);
    ++next;
  }
  if (stepwise) {
    // Every slice gives up at its first read of the clock, the promotion's after one step.
    GC_SetPromoteQuantum(1);
    g_step.store(1000);
    const char* why = nullptr;
    int32_t slices = 0;
    do {
      GC_Collect(3, 0, false);
      ++slices;
      ASSERT_TRUE(GC_Validate(&why)) << why << " after slice " << slices;
    } while (GC_IsCollecting() && slices < 10000);
    EXPECT_GT(slices, changed);  // a slice for each object moved or promoted, and more
  } else {
    GC_FrameStep(3);
  }
  ASSERT_FALSE(GC_IsCollecting());
  for (const Expect& e : expect) {
    EXPECT_EQ(e.object->tableSlot, e.slot);
    EXPECT_EQ(table.slots[e.slot], e.object);
    EXPECT_EQ(e.object->generation, e.generation) << e.slot;
  }
  for (int32_t s = next; s <= hi; ++s)
    EXPECT_EQ(table.slots[s], nullptr) << s;
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    EXPECT_EQ(GC_GetGeneration(g).minSlot, minSlot[g]) << g;
    EXPECT_EQ(GC_GetGeneration(g).maxSlot, maxSlot[g]) << g;
  }
  // Nothing below lo is free: the next object takes the first slot past the survivors.
  EXPECT_EQ(NewStruct()->tableSlot, next);
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
}

TEST_F(CollectorTest, PromotionSlidesSurvivorsDownInOrderWithExactGenerationRanges) {
  for (const bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "a slice for each step" : "in one forced step");
    GC_FreeAllObjects();
    Variable_InitNameTables(0, 0);
    CheckPromotionLayout(stepwise);
  }
}

// A small heap with survivors in generations 0 to 2 and garbage between them (seeded).
GCModel BuildSpreadHeap(GCObjectContainer* roots, uint32_t seed) {
  GCModel model(roots, seed);
  for (int32_t g : {2, 3, 2, -1}) {
    model.Mutate(50);
    if (g >= 0) GC_FrameStep(g);
  }
  return model;
}

// A collection of generations 0 to G over a small heap is interrupted after each of its slices
// in turn, the queueing of generation G's own set, the move of the remembered sets and the
// promotion after every single step: there the mutator links, makes, drops and releases objects,
// and the heap stays whole: the table and the remembered sets valid, every reachable object
// alive, every reference from an older object to a younger one remembered, so that later
// collections of each generation keep what is reachable.
TEST_F(CollectorTest, CollectionInterruptedAtEveryStepKeepsTheHeapWhole) {
  const char* why = nullptr;
  for (const int32_t G : {0, 1, 2, 3}) {
    int32_t interruptions = 0;
    int32_t survivors = 0;
    for (int32_t k = 1; k < 100000; ++k) {
      SCOPED_TRACE(::testing::Message()
                   << "generations 0 to " << G << " interrupted after slice " << k);
      GC_FreeAllObjects();
      Variable_InitNameTables(0, 0);
      GC_SetBackgroundFreeRequest(false);
      KZObjectBase_SetPoolingEnabled(false);
      GCModel model = BuildSpreadHeap(MakeRoots(), 0xF1A1);
      survivors = model.ReachableCount();
      GC_SetPromoteQuantum(1);
      g_step.store(1000);  // every slice gives up at its first read of the clock
      GC_Collect(G, 0, false);
      for (int32_t i = 1; i < k && GC_IsCollecting(); ++i)
        GC_Collect(G, 0, false);
      if (!GC_IsCollecting()) break;  // every slice has had its turn
      ++interruptions;

      model.Mutate(12);
      model.ReleaseOne();
      model.Mutate(4);
      model.ReleaseOne();
      ASSERT_TRUE(GC_Validate(&why)) << why;
      ASSERT_TRUE(model.CheckReachable());

      for (int32_t i = 0; i < 100000 && GC_IsCollecting(); ++i)
        GC_Collect(G, 0, false);
      ASSERT_FALSE(GC_IsCollecting());
      ASSERT_TRUE(GC_Validate(&why)) << why;
      ASSERT_TRUE(model.CheckReachable());
      ASSERT_TRUE(model.CheckRemembered());
      for (int32_t g : {0, 1, 2, 3}) {
        GC_FrameStep(g);
        ASSERT_TRUE(model.CheckReachable()) << "after a collection of generation " << g;
        ASSERT_TRUE(GC_Validate(&why)) << why;
      }
    }
    // The promotion stops at each object it moves or promotes; every collection stops at each
    // slot of its own set's table.
    EXPECT_GT(interruptions, G >= 2 ? survivors : 16) << G;
  }
}

// A sweep over many objects takes several slices, each within the slice's time: objects made
// between them live on, weak references to the garbage read as gone from the end of the mark,
// and a requested collection first ends the sweep under way.
TEST_F(CollectorTest, SweepSpreadOverSlicesFreesOnlyTheGarbage) {
  SKIP_UNDER_GC_STRESS();
  for (const bool request : {false, true}) {
    SCOPED_TRACE(request ? "ended by a request" : "ended by its slices");
    GC_FreeAllObjects();
    GC_SetBackgroundFreeRequest(false);
    MakeRoots();
    KZObjectBase* kept = NewStruct();
    GC_AddRoot(kept);
    KZObjectBase* garbage = nullptr;
    for (int i = 0; i < 40000; ++i)
      garbage = NewStruct();
    CWeakRef* watchGarbage = WeakRef_New(garbage);
    CWeakRef* watchKept = WeakRef_New(kept);
    GC_AddRoot(watchGarbage);
    GC_AddRoot(watchKept);
    const int32_t liveBefore = GC_GetObjectTable().liveCount;

    g_step.store(30);  // a few clock reads per slice
    GC_FrameStep(-1);
    ASSERT_TRUE(GC_IsCollecting());
    EXPECT_EQ(watchGarbage->Live(), nullptr);  // the mark has ended: it goes with the sweep
    EXPECT_EQ(watchKept->Live(), kept);
    EXPECT_LT(GC_GetObjectTable().liveCount, liveBefore);  // the sweep has begun
    KZObjectBase* born = NewStruct();  // between slices, outside the swept range
    CWeakRef* watchBorn = WeakRef_New(born);
    GC_AddRoot(watchBorn);
    int32_t slices = 1;
    if (request) {
      GC_RequestCollect();
      GC_FrameStep(-1);
      EXPECT_FALSE(GC_IsCollecting());
      EXPECT_EQ(GC_GetStats().generationCollected, 3);
      EXPECT_EQ(watchBorn->target, nullptr);  // unreachable: the requested collection took it
    } else {
      while (GC_IsCollecting() && slices < 1000) {
        GC_FrameStep(-1);
        ++slices;
      }
      EXPECT_GT(slices, 2);
      EXPECT_EQ(watchBorn->target, born);  // made after the mark: not this collection's
    }
    EXPECT_FALSE(GC_IsCollecting());
    EXPECT_EQ(watchGarbage->target, nullptr);
    EXPECT_EQ(watchKept->target, kept);
    const char* why = nullptr;
    EXPECT_TRUE(GC_Validate(&why)) << why;
  }
}

// A wide heap (a root array of 60 arrays of 150 structs, each holding a child) queues thousands
// of entries at once, more than one block of the grey list holds. It is marked over many slices;
// between them the mutator releases queued structs (their entries, in any block, must be
// forgotten) and moves unscanned ones into the marked root. Every struct still held survives
// with its child.
TEST_F(CollectorTest, LongGreyListOverManySlicesKeepsEveryHeldObject) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  KZObjectBase* root = NewStruct();
  GC_AddRoot(root);
  constexpr int32_t kGroups = 60;
  constexpr int32_t kPerGroup = 150;
  RValue outer = NewArrayValue(kGroups);
  std::vector<KZObjectBase*> held;  // every struct some array or the root holds
  for (int32_t g = 0; g < kGroups; ++g) {
    RValue inner = NewArrayValue(kPerGroup);
    for (int32_t i = 0; i < kPerGroup; ++i) {
      KZObjectBase* leaf = NewStruct();
      leaf->AddMemberObject("child", NewStruct(), 0);
      GC_StoreValue(inner.arr, &inner.arr->items[i], ObjectValue(leaf));
      held.push_back(leaf);
    }
    GC_StoreValue(outer.arr, &outer.arr->items[g], inner);
    inner.Free();
  }
  root->AddMemberValue("heap", outer, 0);
  RefDynamicArrayOfRValue* heap = outer.arr;
  outer.Free();

  GC_RequestCollect();  // everything old enough that the next collection marks it all
  GC_FrameStep(-1);
  g_step.store(1000);  // every slice ends at its first read of the clock
  GC_Collect(3, 0, false);
  int32_t released = 0;
  int32_t moved = 0;
  int32_t maxQueued = 0;
  for (int32_t slice = 0; slice < 100000 && GC_IsCollecting(); ++slice) {
    int32_t queued = 0;
    for (int32_t g = 0; g < kGroups; ++g) {
      RefDynamicArrayOfRValue* inner = heap->items[g].arr;
      for (int32_t i = 0; i < kPerGroup; ++i) {
        RValue& cell = inner->items[i];
        if (cell.Kind() != VALUE_OBJECT) continue;
        KZObjectBase* leaf = cell.obj;
        if ((leaf->flags & OBJECT_FLAG_QUEUED) != 0) ++queued;
        // Now and then: a queued struct is released (in whichever block its entry is), or an
        // unmarked one moves into the marked root.
        const uint32_t pick = static_cast<uint32_t>(slice * 7919 + g * 151 + i) % 997;
        RValue none;
        none.kind = VALUE_REAL;
        none.real = 0;
        if (pick == 0 && (leaf->flags & OBJECT_FLAG_QUEUED) != 0) {
          GC_StoreValue(inner, &cell, none);
          held.erase(std::find(held.begin(), held.end(), leaf));
          KZObjectBase_Release(leaf, false);
          ++released;
        } else if (pick == 1 && leaf->markStamp < GC_State().collectionCounter &&
                   root->markStamp == GC_State().collectionCounter) {
          root->AddMemberObject(("moved" + std::to_string(moved++)).c_str(), leaf, 0);
          GC_StoreValue(inner, &cell, none);
        }
      }
    }
    maxQueued = std::max(maxQueued, queued);
    GC_Collect(3, 0, false);
  }
  ASSERT_FALSE(GC_IsCollecting());
  EXPECT_GT(maxQueued, 4096);  // more than one block
  EXPECT_GT(released, 0);
  EXPECT_GT(moved, 0);
  const ObjectTable& table = GC_GetObjectTable();
  for (KZObjectBase* leaf : held) {
    ASSERT_EQ(table.slots[leaf->tableSlot], leaf);
    KZObjectBase* child = leaf->FindVariableByName("child")->obj;
    ASSERT_EQ(table.slots[child->tableSlot], child);
  }
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
}

// A large array is marked a chunk at a time over many slices, and a slice reads the clock after
// a chunk or two even when many objects made since the last slice have raised the mark rate.
// Between slices the mutator deletes elements in front of the cursor, which shifts the unscanned
// ones down behind it, sorts it (in place, no stores), stores new structs and releases the array
// it took over: every struct still held survives with its child.
TEST_F(CollectorTest, LargeArrayMarkedInChunksKeepsWhatMovesBehindItsCursor) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  KZObjectBase* root = NewStruct();
  GC_AddRoot(root);
  constexpr int32_t kLength = 6000;  // many chunks
  auto fill = [&](int32_t n) {
    RValue array = NewArrayValue(n);
    for (int32_t i = 0; i < n; ++i) {
      KZObjectBase* leaf = NewStruct();
      leaf->AddMemberObject("child", NewStruct(), 0);
      GC_StoreValue(array.arr, &array.arr->items[i], ObjectValue(leaf));
    }
    return array;
  };
  RValue big = fill(kLength);
  root->AddMemberValue("big", big, 0);
  RValue spare = fill(kLength);
  root->AddMemberValue("spare", spare, 0);
  GC_RequestCollect();  // everything old enough that the next collection marks it all
  GC_FrameStep(-1);

  for (int32_t i = 0; i < 1000; ++i)  // a mark rate of 60
    NewStruct();
  g_step.store(1000);  // every slice ends at its first read of the clock
  GC_Collect(3, 0, false);
  int32_t grey = 0;
  for (const RValue* a : {&big, &spare}) {
    for (int32_t i = 0; i < kLength; ++i) {
      const KZObjectBase* leaf = a->arr->items[i].obj;
      if ((leaf->flags & OBJECT_FLAG_QUEUED) != 0 ||
          leaf->markStamp == GC_State().collectionCounter)
        ++grey;
    }
  }
  EXPECT_GT(grey, 0);
  EXPECT_LE(grey, 2 * 256);
  int32_t slices = 0;
  for (; slices < 100000 && GC_IsCollecting(); ++slices) {
    RValue none;
    none.kind = VALUE_REAL;
    none.real = 0;
    switch (slices % 4) {
      case 0:  // a deletion near the front shifts everything above it down
        CallBuiltin("array_delete", {big, Real(slices % 7), Real(3)}).Free();
        break;
      case 1:  // an in-place sort moves elements anywhere
        CallBuiltin("array_sort", {big, Real(slices % 8 == 1 ? 1 : 0)}).Free();
        break;
      case 2: {  // a new struct stored at the back, the other array's first dropped
        KZObjectBase* leaf = NewStruct();
        leaf->AddMemberObject("child", NewStruct(), 0);
        RefDynamicArrayOfRValue* a = big.arr;
        GC_StoreValue(a, &a->items[a->length - 1], ObjectValue(leaf));
        if (spare.arr->length > 0) CallBuiltin("array_delete", {spare, Real(0), Real(1)}).Free();
        break;
      }
      default:
        if (slices == 7) root->AddMemberValue("spare", none, 0);  // released while marked
        break;
    }
    GC_Collect(3, 0, false);
  }
  ASSERT_FALSE(GC_IsCollecting());
  EXPECT_GT(slices, kLength / 256);
  const ObjectTable& table = GC_GetObjectTable();
  RefDynamicArrayOfRValue* a = root->FindVariableByName("big")->arr;
  EXPECT_GT(a->length, 0);
  for (int32_t i = 0; i < a->length; ++i) {
    KZObjectBase* leaf = a->items[i].obj;
    ASSERT_EQ(table.slots[leaf->tableSlot], leaf) << i;
    KZObjectBase* child = leaf->FindVariableByName("child")->obj;
    ASSERT_EQ(table.slots[child->tableSlot], child) << i;
  }
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
  big.Free();
  spare.Free();
}

// A collection's own remembered set is its roots, and a set of thousands is queued over many
// slices: with one step a slice, the table its members go back into is cleared a page a slice,
// then one slot of the set is looked at a slice. Meanwhile the mutator releases members still
// waiting and members already queued, and stores new young structs into the old holders: every
// held struct survives with its child and the set ends exact, also when a requested collection
// abandons the one under way halfway through its set.
TEST_F(CollectorTest, OwnRememberedSetQueuedOverSlicesKeepsEveryRoot) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  std::vector<KZObjectBase*> holders;
  for (int32_t h = 0; h < 40; ++h) {
    holders.push_back(NewStructIn(3));
    GC_AddRoot(holders.back());
  }
  struct Held {
    KZObjectBase* holder;
    std::string name;
    KZObjectBase* member;
  };
  std::vector<Held> held;
  int32_t made = 0;
  auto hold = [&](KZObjectBase* holder) {
    KZObjectBase* member = NewStruct();
    member->AddMemberObject("child", NewStruct(), 0);
    Held h{holder, "m" + std::to_string(made++), member};
    holder->AddMemberObject(h.name.c_str(), member, 0);  // held by an older object: remembered
    held.push_back(h);
  };
  for (int32_t i = 0; i < 4000; ++i)
    hold(holders[static_cast<size_t>(i) % holders.size()]);
  GCGeneration& young = GC_GetGeneration(0);
  ASSERT_EQ(GCObjectSet_Count(young), 4000);
  auto grey = [](const Held& h) {
    return (h.member->flags & OBJECT_FLAG_QUEUED) != 0 ||
           h.member->markStamp == GC_State().collectionCounter;
  };
  // A member queued or marked already, or one still waiting to be (made before the collection).
  auto releaseFirst = [&](bool queued) {
    auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) {
      return queued ? grey(h) : !grey(h) && h.member->createdAt < GC_State().collectionCounter;
    });
    if (it == held.end()) return;
    it->holder->AddMemberReal(it->name.c_str(), 0, 0);
    KZObjectBase_Release(it->member, false);
    held.erase(it);
  };
  GC_SetPromoteQuantum(1);
  g_step.store(1000);  // every slice ends at its first read of the clock
  const char* why = nullptr;
  for (const bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned halfway" : "finished");
    GC_Collect(0, 0, false);
    bool partly = false;  // some slice ended with some members queued but not all
    for (int32_t slice = 1; slice < 100000 && GC_IsCollecting(); ++slice) {
      if (slice % 64 == 0) {
        const auto n = std::count_if(held.begin(), held.end(), grey);
        partly = partly || (n > 0 && static_cast<size_t>(n) < held.size());
      }
      if (slice % 41 == 0) {
        releaseFirst(false);
        releaseFirst(true);
        hold(holders[static_cast<size_t>(slice) % holders.size()]);
      }
      if (abandon && slice == 3000) {
        GC_FrameStep(1);
        break;
      }
      GC_Collect(0, 0, false);
    }
    ASSERT_FALSE(GC_IsCollecting());
    EXPECT_TRUE(partly);
    const ObjectTable& table = GC_GetObjectTable();
    for (const Held& h : held) {
      ASSERT_EQ(table.slots[h.member->tableSlot], h.member) << h.name;
      KZObjectBase* child = h.member->FindVariableByName("child")->obj;
      ASSERT_EQ(table.slots[child->tableSlot], child) << h.name;
      ASSERT_TRUE(GCObjectSet_Contains(young, h.member)) << h.name;
    }
    EXPECT_EQ(GCObjectSet_Count(young), static_cast<int32_t>(held.size()));
    EXPECT_TRUE(GC_Validate(&why)) << why;
  }
}

// A remembered set that grows keeps its old table beside the new one and moves it over a few
// entries per insertion; at every step of that (and of its move into the next generation's set,
// interrupted at every step) each member is found once, a removed one nowhere, and the count is
// exact.
TEST_F(CollectorTest, RememberedSetGrowingInStepsStaysExact) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  KZObjectBase* root = NewStruct();
  GC_AddRoot(root);
  constexpr int32_t kObjects = 3000;
  RValue holder = NewArrayValue(kObjects);
  root->AddMemberValue("held", holder, 0);
  GCGeneration& young = GC_GetGeneration(0);
  const int32_t before = GCObjectSet_Count(young);  // the root
  std::vector<KZObjectBase*> members;
  std::vector<KZObjectBase*> removed;
  const char* why = nullptr;
  for (int32_t i = 0; i < kObjects; ++i) {
    KZObjectBase* o = NewStruct();
    GC_StoreValue(holder.arr, &holder.arr->items[i], ObjectValue(o));
    GCObjectSet_Add(young, o);
    GCObjectSet_Add(young, o);  // twice: still one entry
    members.push_back(o);
    if (i % 5 == 4) {  // now and then a member leaves, wherever it sits
      const size_t at = static_cast<size_t>(i * 7919) % members.size();
      GCObjectSet_Remove(young, members[at]);
      removed.push_back(members[at]);
      members.erase(members.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ASSERT_EQ(GCObjectSet_Count(young), before + static_cast<int32_t>(members.size())) << i;
    if (i % 101 == 0 || i == kObjects - 1) {
      for (KZObjectBase* m : members)
        ASSERT_TRUE(GCObjectSet_Contains(young, m)) << i;
      for (KZObjectBase* r : removed)
        ASSERT_FALSE(GCObjectSet_Contains(young, r)) << i;
      ASSERT_TRUE(GC_Validate(&why)) << why;
    }
  }

  // A collection of generations 0 to 2 moves generation 0's set into generation 1's while its
  // members are promoted there; every step is a slice of its own. Generation 1's set holds as
  // many already, so the joined set needs a larger table, which is made a page a step first.
  GCGeneration& next = GC_GetGeneration(1);
  RValue older = NewArrayValue(kObjects);
  root->AddMemberValue("older", older, 0);
  for (int32_t i = 0; i < kObjects; ++i) {
    KZObjectBase* o = NewStructIn(1);
    GC_StoreValue(older.arr, &older.arr->items[i], ObjectValue(o));
    GCObjectSet_Add(next, o);
    members.push_back(o);
  }
  const int32_t moving = GCObjectSet_Count(young);
  const int32_t staying = GCObjectSet_Count(next);  // those, the root container, a holder
  GC_SetPromoteQuantum(1);
  g_step.store(1000);
  GC_Collect(2, 0, false);
  for (int32_t i = 0; i < 1000000 && GC_IsCollecting(); ++i) {
    if (i % 97 == 0) {
      ASSERT_TRUE(GC_Validate(&why)) << why;
    }
    if (i % 499 == 0) {
      for (KZObjectBase* m : members)
        ASSERT_TRUE(GCObjectSet_Contains(young, m) || GCObjectSet_Contains(next, m)) << i;
    }
    GC_Collect(2, 0, false);
  }
  ASSERT_FALSE(GC_IsCollecting());
  ASSERT_TRUE(GC_Validate(&why)) << why;
  EXPECT_EQ(GCObjectSet_Count(young), 0);
  EXPECT_EQ(GCObjectSet_Count(next), staying + moving);
  for (KZObjectBase* m : members)
    EXPECT_TRUE(GCObjectSet_Contains(next, m));
  holder.Free();
  older.Free();
}

// A collection's own remembered set goes back into a fresh table, which is made large enough a
// page a slice first; meanwhile the write barrier keeps adding to the set, which outgrows the
// table before it is ready. The made table is then too small to take the set's entries: it must
// be made afresh, not put in place (where moving the entries across would fill it and never end).
TEST_F(CollectorTest, ASetThatOutgrowsItsTableInTheMakingGetsALargerOne) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  KZObjectBase* root = NewStruct();
  GC_AddRoot(root);
  constexpr int32_t kFirst = 6000, kPerSlice = 190, kGrowingSlices = 90;
  RValue holder = NewArrayValue(kFirst + kPerSlice * kGrowingSlices);
  root->AddMemberValue("held", holder, 0);
  GCGeneration& young = GC_GetGeneration(0);
  const int32_t before = GCObjectSet_Count(young);
  std::vector<KZObjectBase*> members;
  auto keep = [&] {
    KZObjectBase* o = NewStruct();
    GC_StoreValue(holder.arr, &holder.arr->items[members.size()], ObjectValue(o));
    GCObjectSet_Add(young, o);
    members.push_back(o);
  };
  for (int32_t i = 0; i < kFirst; ++i)
    keep();
  GC_SetPromoteQuantum(1);
  g_step.store(1000);  // every slice ends at its first read of the clock
  GC_Collect(0, 0, false);
  for (int32_t slice = 0; slice < 1000000 && GC_IsCollecting(); ++slice) {
    if (slice < kGrowingSlices) {
      for (int32_t k = 0; k < kPerSlice; ++k)
        keep();
    }
    GC_Collect(0, 0, false);
  }
  ASSERT_FALSE(GC_IsCollecting());
  const char* why = nullptr;
  ASSERT_TRUE(GC_Validate(&why)) << why;
  for (KZObjectBase* m : members)
    ASSERT_TRUE(GCObjectSet_Contains(young, m));
  EXPECT_EQ(GCObjectSet_Count(young), before + static_cast<int32_t>(members.size()));
  holder.Free();
}

TEST_F(CollectorTest, SweepWaitsForABusyFreeingThreadWithoutRemarking) {
  SKIP_UNDER_GC_STRESS();
  MakeRoots();  // background freeing on, no thread running: hand-overs stay pending
  NewStruct();
  GC_FrameStep(0);  // sweeps and posts the garbage
  ASSERT_EQ(GC_PendingHandOvers(), 1);
  NewStruct();
  GC_FrameStep(-1);  // marks, then finds the thread busy: postponed
  EXPECT_TRUE(GC_IsCollecting());
  int32_t touched = GC_State().markedCount;
  GC_FrameStep(-1);
  EXPECT_TRUE(GC_IsCollecting());
  EXPECT_EQ(GC_State().markedCount, touched);
  GC_FrameStep(0);  // forced: waits for (here: does) the pending free, then sweeps
  EXPECT_FALSE(GC_IsCollecting());
  GC_CollectAll();
  EXPECT_EQ(GC_PendingHandOvers(), 0);
  EXPECT_EQ(GC_GetObjectTable().liveCount, 2);
}

void CollectorTest::RunSchedule(uint32_t seed, const std::vector<ScheduleStep>& steps) {
  GCModel model(MakeRoots(), seed);
  size_t index = 0;
  for (const ScheduleStep& step : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << index++);
    for (int32_t i = 0; i < step.times; ++i) {
      switch (step.kind) {
        case ScheduleStep::kMutate:
          model.Mutate(step.arg);
          break;
        case ScheduleStep::kFrameStep:
          GC_FrameStep(step.arg);
          break;
        case ScheduleStep::kSlice:
          GC_Collect(GC_IsCollecting() ? GC_State().collectingGeneration : step.arg, 0, false);
          break;
        case ScheduleStep::kRelease:
          model.ReleaseOne();
          break;
        case ScheduleStep::kRequest:
          GC_RequestCollect();
          break;
        case ScheduleStep::kClock:
          g_step.store(step.arg);
          break;
      }
      ASSERT_TRUE(model.CheckReachable());
      const char* why = nullptr;
      ASSERT_TRUE(GC_Validate(&why)) << why;
    }
  }
  ExpectOnlyTheRootsAfterDropping(model);
}

// Objects released while a collection marks leave their marks behind in the bitmap. The sweep
// once counted those as live objects met and stopped short of the end of its range, leaving
// garbage in the table that named arrays the same sweep had destroyed: a later sweep lowered
// their counts. This schedule, with the collector's clock slowed down part-way, did so.
TEST_F(CollectorTest, SweepTouchesNoObjectItFreedAfterReleasesDuringTheMark) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  GC_SetPromoteQuantum(1024);
  using S = ScheduleStep;
  RunSchedule(0x98989898,
              {{S::kMutate, 19},    {S::kFrameStep, -1},   {S::kFrameStep, 0},  {S::kMutate, 9},
               {S::kMutate, 1},     {S::kMutate, 25, 2},   {S::kSlice, 2},      {S::kMutate, 25},
               {S::kFrameStep, -1, 9},                     {S::kMutate, 1},     {S::kFrameStep, 1},
               {S::kMutate, 5},     {S::kFrameStep, -1, 23},                    {S::kMutate, 25, 4},
               {S::kFrameStep, -1, 2},                     {S::kRelease},       {S::kMutate, 1},
               {S::kMutate, 25, 2}, {S::kMutate, 4},       {S::kMutate, 25},    {S::kMutate, 32},
               {S::kRelease},       {S::kMutate, 19},      {S::kMutate, 8},     {S::kMutate, 1},
               {S::kClock, 1017},   {S::kFrameStep, -1, 15},                    {S::kMutate, 25, 4},
               {S::kFrameStep, 1},  {S::kMutate, 25, 4},   {S::kMutate, 21},    {S::kSlice, 2},
               {S::kRelease, 0, 6}, {S::kSlice, 4}});
}

// Random schedules over many seeds: the collector's clock from 1 µs to 2 ms a read, the
// promotion's quantum, requested collections, single slices of the collection under way, frame
// steps of each generation and releases, with objects really freed. Whatever the order of
// slices, every reachable object survives and the sanitizers see no freed object touched.
TEST_F(CollectorTest, RandomSliceSchedulesKeepTheHeapWhole) {
  constexpr int32_t kQuanta[] = {1, 64, 1024};
  constexpr int32_t kClockSteps[] = {1, 3, 40, 250, 1017, 2000};
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    GC_FreeAllObjects();
    Variable_InitNameTables(0, 0);
    GC_SetBackgroundFreeRequest(false);
    KZObjectBase_SetPoolingEnabled(false);
    std::mt19937 rng(seed * 0x9E3779B9u);
    GC_SetPromoteQuantum(kQuanta[rng() % std::size(kQuanta)]);
    g_now.store(0);
    g_step.store(3);
    std::vector<ScheduleStep> steps;
    for (int32_t i = 0; i < 150; ++i) {
      const uint32_t pick = rng() % 100;
      using S = ScheduleStep;
      if (pick < 30) {
        steps.push_back({S::kMutate, 1 + static_cast<int32_t>(rng() % 32)});
      } else if (pick < 45) {
        steps.push_back({S::kFrameStep, -1, 1 + static_cast<int32_t>(rng() % 4)});
      } else if (pick < 53) {
        steps.push_back({S::kFrameStep, static_cast<int32_t>(rng() % GC_GENERATION_COUNT)});
      } else if (pick < 73) {
        steps.push_back({S::kSlice, static_cast<int32_t>(rng() % GC_GENERATION_COUNT)});
      } else if (pick < 90) {
        steps.push_back({S::kRelease, 0, 1 + static_cast<int32_t>(rng() % 6)});
      } else if (pick < 93) {
        steps.push_back({S::kRequest});
      } else {
        steps.push_back({S::kClock, kClockSteps[rng() % std::size(kClockSteps)]});
      }
    }
    RunSchedule(seed, steps);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
