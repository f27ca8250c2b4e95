// Object table growth and slot reuse, the write barrier's remembered sets and incremental
// rule, and marking across generations.
#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/object_fixture.h"

using namespace test;

namespace {

using GCTableTest = ObjectFixture;

TEST_F(GCTableTest, SlotsAreHandedOutInOrderAndTheTableGrowsByHalf) {
  std::vector<KZObjectBase*> objects;
  for (int i = 0; i < 128; ++i) {
    objects.push_back(NewStruct());
    ASSERT_EQ(objects.back()->tableSlot, i);
  }
  EXPECT_EQ(GC_GetObjectTable().capacity, 128);
  KZObjectBase* next = NewStruct();
  EXPECT_EQ(GC_GetObjectTable().capacity, 192);
  EXPECT_EQ(next->tableSlot, 128);
  EXPECT_EQ(GC_GetObjectTable().liveCount, 129);

  // A released slot is reused first.
  KZObjectBase_Release(objects[40], false);
  EXPECT_EQ(NewStruct()->tableSlot, 40);
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
}

TEST_F(GCTableTest, SlotsInsideARunningCollectionAreNotReused) {
  std::vector<KZObjectBase*> objects;
  for (int i = 0; i < 60; ++i)
    objects.push_back(NewStruct());
  GCState& gc = GC_State();
  gc.collectStart = 10;
  gc.collectEnd = 50;
  KZObjectBase_Release(objects[20], false);
  KZObjectBase* fresh = NewStruct();
  EXPECT_TRUE(fresh->tableSlot < 10 || fresh->tableSlot >= 50) << fresh->tableSlot;
  EXPECT_EQ(fresh->tableSlot, 60);
  // Growth counts the busy range: 128 - 40 live slots at most before the table grows.
  while (GC_GetObjectTable().liveCount < 88)
    NewStruct();
  EXPECT_EQ(GC_GetObjectTable().capacity, 128);
  KZObjectBase* grown = NewStruct();
  EXPECT_EQ(GC_GetObjectTable().capacity, (128 + 40) * 3 / 2);
  EXPECT_FALSE(grown->tableSlot >= 10 && grown->tableSlot < 50);
  gc.collectStart = 0;
  gc.collectEnd = 0;
  // Once the collection is over the freed slot is found again by the linear search.
  std::vector<int32_t> slots;
  for (int i = 0; i < 200; ++i)
    slots.push_back(NewStruct()->tableSlot);
  EXPECT_NE(std::find(slots.begin(), slots.end(), 20), slots.end());
}

TEST_F(GCTableTest, SlotFreedDuringARealIncrementalMarkWaitsForItsEnd) {
  SKIP_UNDER_GC_STRESS();
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  // A rooted chain long enough to need several slices, with garbage made in between so the
  // garbage lies inside the collected range.
  KZObjectBase* link = NewStruct();
  GC_AddRoot(link);
  std::vector<KZObjectBase*> garbage;
  for (int i = 0; i < 400; ++i) {
    KZObjectBase* next = NewStruct();
    link->AddMemberObject("next", next, 0);
    link = next;
    if (i % 20 == 10) garbage.push_back(NewStruct());
  }
  static int64_t now;
  now = 0;
  GC_SetClock([] { return now += 50; });  // a slice ends after about 96 entries
  GC_FrameStep(-1);
  ASSERT_TRUE(GC_IsCollecting());
  const GCState& gc = GC_State();
  const int32_t start = gc.collectStart;
  const int32_t end = gc.collectEnd;
  KZObjectBase* victim = garbage[5];
  const int32_t freed = victim->tableSlot;
  ASSERT_TRUE(freed >= start && freed < end);
  KZObjectBase_Release(victim, false);
  for (int i = 0; i < 30; ++i) {
    int32_t slot = NewStruct()->tableSlot;
    EXPECT_TRUE(slot < start || slot >= end) << slot;
  }
  EXPECT_EQ(GC_GetObjectTable().slots[freed], nullptr);
  for (int i = 0; i < 1000 && GC_IsCollecting(); ++i)
    GC_FrameStep(-1);
  ASSERT_FALSE(GC_IsCollecting());
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
  // The other garbage in the range was swept; the objects made during the mark lie outside
  // it and wait for the next collection: global, container, 401 chain links and 30 new ones.
  EXPECT_EQ(GC_GetObjectTable().liveCount, 2 + 401 + 30);
}

TEST_F(GCTableTest, BarrierFillsRememberedSetsOfTheGenerationsBetween) {
  KZObjectBase* holder = NewStruct();
  KZObjectBase* target = NewStruct();
  holder->generation = 3;
  holder->AddMemberObject("child", target, 0);
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(0), target));
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(1), holder));
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(2), holder));
  EXPECT_FALSE(GCObjectSet_Contains(GC_GetGeneration(3), holder));
  EXPECT_FALSE(GCObjectSet_Contains(GC_GetGeneration(0), holder));

  // Same or younger holders add nothing.
  KZObjectBase* a = NewStruct();
  KZObjectBase* b = NewStruct();
  KZObjectBase* old = NewStruct();
  old->generation = 2;
  int32_t before[GC_GENERATION_COUNT];
  for (int g = 0; g < GC_GENERATION_COUNT; ++g)
    before[g] = GCObjectSet_Count(GC_GetGeneration(g));
  a->AddMemberObject("peer", b, 0);
  a->AddMemberObject("elder", old, 0);
  for (int g = 0; g < GC_GENERATION_COUNT; ++g)
    EXPECT_EQ(GCObjectSet_Count(GC_GetGeneration(g)), before[g]) << g;
}

// Copying an object value skips the barrier's call only while the root stack is empty; under
// a rooted holder every destination kind and both copy forms still record the old-to-young
// reference.
TEST_F(GCTableTest, ObjectCopiesPassTheBarrierExactlyWhenAHolderIsRooted) {
  KZObjectBase* holder = NewStruct();
  holder->generation = 2;
  const RValue kinds[] = {RValue_Real(1), RValue(), RValue_Int64(5), RValue_String("s"),
                          ObjectValue(NewStruct())};
  for (bool rooted : {false, true}) {
    for (const RValue& start : kinds) {
      for (bool construct : {false, true}) {
        KZObjectBase* target = NewStruct();
        const RValue source = ObjectValue(target);
        {
          std::unique_ptr<GCRootScope> root;
          if (rooted) root = std::make_unique<GCRootScope>(holder);
          if (construct) {
            RValue copy(source);
            EXPECT_EQ(copy.obj, target);
          } else {
            RValue copy = start;
            copy = source;
            EXPECT_EQ(copy.obj, target);
            EXPECT_EQ(copy.Kind(), VALUE_OBJECT);
          }
        }
        EXPECT_EQ(GCObjectSet_Contains(GC_GetGeneration(0), target), rooted)
            << "rooted " << rooted << " from kind " << start.Kind() << " construct " << construct;
      }
    }
  }
}

TEST_F(GCTableTest, BarrierGreysDuringIncrementalMarkOnlyBehindTheWavefront) {
  KZObjectBase* markedHolder = NewStruct();
  KZObjectBase* unmarkedHolder = NewStruct();
  KZObjectBase* target = NewStruct();
  KZObjectBase* target2 = NewStruct();
  GCState& gc = GC_State();
  gc.markInProgress = 1;
  gc.collectingGeneration = 0;
  gc.collectStart = 0;
  gc.collectEnd = 4;
  ++gc.collectionCounter;
  markedHolder->markStamp = gc.collectionCounter;
  unmarkedHolder->AddMemberObject("t", target2, 0);
  EXPECT_EQ(target2->flags & OBJECT_FLAG_QUEUED, 0u);
  markedHolder->AddMemberObject("t", target, 0);
  EXPECT_NE(target->flags & OBJECT_FLAG_QUEUED, 0u);
  // A holder outside the collected range counts as marked.
  KZObjectBase* outside = NewStruct();
  ASSERT_GE(outside->tableSlot, 4);
  outside->AddMemberObject("t", target2, 0);
  EXPECT_NE(target2->flags & OBJECT_FLAG_QUEUED, 0u);
  // Abandon the fake collection; a real one clears the queue.
  gc.markInProgress = 0;
  gc.collectStart = gc.collectEnd = 0;
  GC_SetBackgroundFreeRequest(false);
  GC_FrameStep(0);
}

TEST_F(GCTableTest, OldObjectsAreRootsThroughTheirRememberedSets) {
  GC_SetBackgroundFreeRequest(false);
  MakeRoots();
  KZObjectBase* old = NewStructIn(3);
  GC_AddRoot(old);
  KZObjectBase* child = NewStruct();
  RValue v = ObjectValue(child);
  old->AddMemberValue("kid", v, 0);
  EXPECT_TRUE(GCObjectSet_Contains(GC_GetGeneration(0), child));
  CWeakRef* ref = WeakRef_New(child);
  GC_AddRoot(ref);
  KZObjectBase* garbage = NewStruct();
  CWeakRef* toGarbage = WeakRef_New(garbage);
  GC_AddRoot(toGarbage);

  // A generation-1 collection does not mark the generation-3 holder unforced, but the
  // holder is in generation 1's remembered set, so its child survives.
  GC_FrameStep(1);
  EXPECT_GE(child->tableSlot, 0);
  EXPECT_EQ(ref->target, child);  // marking the target marked the reference, not the reverse
  EXPECT_EQ(toGarbage->target, nullptr);
  GC_FrameStep(0);
  EXPECT_GE(child->tableSlot, 0);
  const char* why = nullptr;
  EXPECT_TRUE(GC_Validate(&why)) << why;
}

}  // namespace
