// Worker threads adding to event maps while the main thread runs map built-ins: every add lands
// once and the map table stays consistent ("DsMutex" is the only guard).
#include <atomic>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "ds_support.h"

using namespace test;

namespace {

using DsAsyncMtTest = DsFixture;

TEST_F(DsAsyncMtTest, WorkersAddWhileTheMainThreadReads) {
  Thread_SetSlot(1);  // marked as the runner marks its main thread, so it takes DsMutex's home path
  int32_t shared = DsMap_Create();
  constexpr int kWorkers = 4;
  constexpr int kAdds = 300;
  std::atomic<int> made{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([w, shared, &made] {
      for (int i = 0; i < kAdds; ++i) {
        std::string key = "w" + std::to_string(w) + "_" + std::to_string(i);
        DsMap_AddString(shared, key.c_str(), "value");
        if (i % 50 == 0) {
          DsMapPair pair{"status", 200, nullptr};
          if (DsMap_CreateFromPairs(1, &pair) >= 0) made.fetch_add(1);
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    DsReal("ds_map_size", {Real(shared)});
    Ds("ds_map_find_first", {Real(shared)});
    DsReal("ds_map_create");
  }
  for (std::thread& t : workers)
    t.join();
  EXPECT_EQ(DsReal("ds_map_size", {Real(shared)}), kWorkers * kAdds);
  EXPECT_EQ(DS_CountMaps(), 1 + 200 + made.load());
  Thread_SetSlot(0);
}

}  // namespace
