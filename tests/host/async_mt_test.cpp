// Producer threads posting event maps while the main thread runs game steps, and an event that
// throws while the delivery pass holds its locks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "async_fixture.h"

namespace hosttest {
namespace {

TEST_F(AsyncTest, FourThreadsPostWhileTheMainThreadSteps) {
  constexpr int kThreads = 4;
  constexpr int kMaps = 1000;
  Listen({kAsyncKindNetworking});
  std::atomic<int> running{kThreads};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([t, &running] {
      for (int n = 0; n < kMaps; ++n) {
        const DsMapPair pairs[] = {{"t", double(t), nullptr}, {"n", double(n), nullptr}};
        AsyncEvent_PostMap(DsMap_CreateFromPairs(2, pairs), kAsyncKindNetworking);
      }
      running.fetch_sub(1);
    });
  }
  // Bounded: every step delivers what was posted before it.
  for (int step = 0; step < 1000000 && (running.load() > 0 || AsyncEvent_RecordCount() > 0);
       ++step) {
    MainLoop_GameStep();
  }
  for (std::thread& p : producers)
    p.join();
  MainLoop_GameStep();
  ASSERT_EQ(deliveries_.size(), size_t(kThreads * kMaps));
  int next[kThreads] = {};
  for (const Delivery& d : deliveries_) {
    const int t = std::stoi(d.values.at("t"));
    ASSERT_EQ(std::stoi(d.values.at("n")), next[t]) << "thread " << t << " out of order";
    ++next[t];
  }
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 0);
}

TEST_F(AsyncTest, ExceptionFromAnEventFreesItsRecordAndReleasesTheLocks) {
  const int32_t failing = Object_Add("obj_failing", -1);
  Object_Get(failing)->AddEvent(EVENT_OTHER, kAsyncKindSaveLoad, testgame::CODE_tkl_Event_fail);
  Object_InheritAllEvents();
  ObjectLists_Rebuild();
  Make(failing);
  const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
  AsyncEvent_PostMapAndBuffer(NumberedMap(1), kAsyncKindSaveLoad, buffer);
  AsyncEvent_PostMap(NumberedMap(2), kAsyncKindSaveLoad);
  int exitCode = -1;
  try {
    MainLoop_GameStep();
  } catch (const test::ExitCalled& exit) {
    exitCode = exit.code;
  }
  EXPECT_EQ(exitCode, 1) << "the exception reaches the unhandled-exception report";
  EXPECT_EQ(DS_AsyncLoadHandle(), -1);
  EXPECT_EQ(Buffer_Get(buffer), nullptr) << "the failed event's record was cleaned up";
  EXPECT_EQ(AsyncEvent_RecordCount(), 1) << "the second map waits for the next step";
  EXPECT_EQ(DS_CountMaps(), 2) << "only the waiting map and its record's map are left";
  std::thread producer([] { AsyncEvent_PostMap(NumberedMap(3), kAsyncKindNetworking); });
  producer.join();
  EXPECT_EQ(AsyncEvent_RecordCount(), 2);
}

}  // namespace
}  // namespace hosttest
