// The freeing thread: swept objects handed over and freed on the "GC Thread" while the main
// thread keeps mutating, copying shared strings and collecting (run under ThreadSanitizer).
#include <atomic>
#include <chrono>

#include "gc_model.h"
#include "runtime/object_fixture.h"

using namespace test;

namespace {

class FreeThreadTest : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    KZObjectBase_SetPoolingEnabled(false);
    GC_SetFrameRateSource([] { return 2000.0; });  // short periods keep the test quick
    GC_SetClock([] { return g_now.fetch_add(5); });
  }
  void TearDown() override {
    GC_SetFrameRateSource(nullptr);
    ObjectFixture::TearDown();  // stops the thread and frees everything
  }
  static inline std::atomic<int64_t> g_now{0};  // clock shared with the freeing thread
};

TEST_F(FreeThreadTest, HandOverFreesGarbageWhileTheMainThreadMutates) {
  GCModel model(MakeRoots(), 99);
  GC_StartFreeThread();
  RValue shared;
  RValue_SetString(shared, "shared by both threads");
  // A live array that garbage holds too: the main thread changes its count every frame while
  // the thread frees the garbage, so the thread must leave the count to the main thread.
  RValue liveArray;
  RValue_SetNewArray(liveArray, 2);
  KZObjectBase* keeper = NewStruct();
  GC_AddRoot(keeper);
  keeper->AddMemberValue("kept", liveArray, 0);
  // At least 300 frames, and on until the thread has finished some hand-overs while the main
  // thread was still mutating: how many it finishes per frame is the scheduler's business, so
  // the wait is on the collector's own progress, bounded by a generous deadline.
  constexpr int32_t kThreadHandOvers = 10;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int frame = 0; frame < 300 || (GC_ThreadHandOversDone() < kThreadHandOvers &&
                                      std::chrono::steady_clock::now() < deadline);
       ++frame) {
    model.Mutate(20);
    // Garbage with strings in direct slots: the thread hands them back to the main thread, whose
    // copies of the same holder would otherwise race with the thread's releases.
    for (int i = 0; i < 5; ++i) {
      KZObjectBase* garbage = KZObjectBase_Allocate(3, VALUE_UNDEFINED, OBJECT_STRUCT, true);
      garbage->slots[0] = shared;
      RValue_SetString(garbage->slots[1], "own text");
      garbage->slots[2] = liveArray;
      KZObjectBase* mapped = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
      mapped->AddMemberValue("map_text", shared, 0);
      mapped->AddMemberValue("map_array", liveArray, 0);
      RValue array;
      RValue_SetNewArray(array, 2);
      array.arr->items[0] = shared;
      array.arr->items[1] = liveArray;
      garbage->slots[1] = array;  // an array held by a direct slot: its count drops later
    }
    RValue copy = shared;  // copies race with the thread's releases of the same holder
    { RValue counted = liveArray; }
    GC_FrameStep(-1);
    { RValue counted = liveArray; }
    ASSERT_TRUE(model.CheckReachable()) << frame;
    // A new hand-over is posted only once the thread has finished the one before.
    const int32_t pending = GC_PendingHandOvers();
    ASSERT_TRUE(pending == 0 || pending == 1) << pending << " at frame " << frame;
  }
  EXPECT_GE(GC_ThreadHandOversDone(), kThreadHandOvers) << "the thread freed while the main thread mutated";
  model.DropAll();
  GC_CollectAll();
  EXPECT_EQ(GC_PendingHandOvers(), 0);
  // Every piece of garbage left the table and released what it held exactly once, whichever
  // thread freed it: a piece never freed keeps a reference, one freed twice takes one too many.
  // Live: the global, the container, the model's root, the keeper and its array.
  EXPECT_EQ(GC_GetObjectTable().liveCount, 5);
  EXPECT_EQ(shared.str->refcount, 1);
  EXPECT_EQ(liveArray.arr->refCount, 2);  // this value and the keeper's member
}

}  // namespace
