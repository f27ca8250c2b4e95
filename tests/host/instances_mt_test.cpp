// Purged instances freed on the collector's "GC Thread" while the main thread keeps making,
// destroying and purging instances whose variables share strings and arrays with live ones
// (run under ThreadSanitizer).
#include <atomic>

#include "event_fixture.h"
#include "host/instance_commands.h"
#include "runtime/array.h"
#include "runtime/object.h"

namespace {

using hosttest::EventTest;

std::atomic<int64_t> g_now{0};  // clock shared with the freeing thread

class InstanceFreeThreadTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    KZObjectBase_SetPoolingEnabled(false);
    GC_SetFrameRateSource([] { return 2000.0; });
    GC_SetClock([] { return g_now.fetch_add(5); });
    GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
      out[0] = GC_GetRootContainer();
      return 1;
    });
    GC_SetBackgroundFreeRequest(true);
    object_ = Object("obj", {{EVENT_CREATE, 0}, {EVENT_DESTROY, 0}});
  }
  void TearDown() override {
    GC_SetCallbackRootsSource(nullptr);
    GC_SetFrameRateSource(nullptr);
    GC_SetClock(nullptr);
    EventTest::TearDown();  // stops the thread and frees everything
    KZObjectBase_SetPoolingEnabled(true);
  }
  int32_t object_ = -1;
};

TEST_F(InstanceFreeThreadTest, PurgedInstancesAreFreedBesideTheMainThread) {
  GC_StartFreeThread();
  RValue shared;
  RValue_SetString(shared, "shared with the live instance");
  RValue sharedArray;
  RValue_SetNewArray(sharedArray, 2);
  CInstance* keeper = Command_InstanceCreateDepth(object_, 0, 0, 0);
  keeper->AddMemberValue("array", sharedArray, 0);
  const int32_t textId = Variable_FindOrAddSlotId("text");
  for (int frame = 0; frame < 200; ++frame) {
    for (int k = 0; k < 20; ++k) {
      CInstance* i = Command_InstanceCreateDepth(object_, k, frame, k % 3);
      *i->GetOrCreateVariable(textId) = shared;
      i->AddMemberValue("array", sharedArray, 0);
      RValue own;
      RValue_SetNewArray(own, 3);
      own.arr->items[0] = shared;
      i->AddMemberValue("own", own, 0);
      Command_InstanceDestroy(i);
    }
    room_->RemoveDestroyedInstances();
    { RValue copy = shared; }  // the thread releases copies of the same text meanwhile
    GC_Collect(frame % 5, frame, true);
    GC_FlushDeferred();
  }
  EXPECT_EQ(keeper->FindVariableByName("array")->Kind(), VALUE_ARRAY);
  EXPECT_STREQ(shared.str->text, "shared with the live instance");
  EXPECT_EQ(room_->activeCount, 1);
  EXPECT_GT(GC_ThreadHandOversDone(), 0) << "the thread freed none of them";
}

}  // namespace
