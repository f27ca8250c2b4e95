// Fixture of the asynchronous-event tests: the event fixture with the frame loop's delivery
// stage installed, empty container and buffer tables, a game folder and a save area in a
// temporary folder, and every delivered event recorded with the map it carried.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/files.h"
#include "data/paths.h"
#include "event_fixture.h"
#include "host/async_delivery.h"
#include "host/main_loop.h"
#include "support/ds_call.h"
#include "support/temp_dir.h"

namespace hosttest {

using test::DsCall;

// One delivered event: its kind, the async_load handle and the map's keys as texts.
struct Delivery {
  int32_t kind = 0;
  int32_t handle = -1;
  std::map<std::string, std::string> values;
};

class AsyncTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    DS_Init();
    Buffer_Init();
    Files_Init();
    Paths_Reset();
    std::filesystem::create_directories(dir_.path() / "game");
    std::filesystem::create_directories(dir_.path() / "save");
    Paths_SetGameDirectory(GameFolder());
    Paths_SetSaveAreaRoot(SaveArea());
    MainLoop_Reset();
    MainLoop_Install();
    AsyncDelivery_Install();
    testgame::Events().action = [this](CInstance*, CInstance*) { Record(); };
  }
  void TearDown() override {
    AsyncDelivery_Shutdown();
    MainLoop_Reset();
    Buffer_Shutdown();
    DS_Shutdown();
    Paths_Reset();
    EventTest::TearDown();
  }

  std::string GameFolder() const { return dir_.file("game") + "/"; }
  std::string SaveArea() const { return dir_.file("save") + "/"; }

  // An object with the asynchronous Other events of these kinds, and one instance of it.
  void Listen(std::initializer_list<int32_t> kinds) {
    std::vector<EventKey> keys;
    for (int32_t k : kinds)
      keys.push_back({EVENT_OTHER, k});
    const int32_t index = Object_Add("obj_listener", -1);
    for (const EventKey& e : keys)
      Object_Get(index)->AddEvent(e.type, e.subtype, testgame::CODE_tkl_Event_log);
    Object_InheritAllEvents();
    ObjectLists_Rebuild();
    Make(index);
  }

  // Reads the running event's async_load map into the delivery log.
  void Record() {
    Delivery d;
    d.kind = Event_Current().number;
    d.handle = DS_AsyncLoadHandle();
    const RValue handle = RValue_Real(d.handle);
    for (RValue key = DsCall("ds_map_find_first", {handle}); key.Kind() == VALUE_STRING;
         key = DsCall("ds_map_find_next", {handle, key})) {
      TextBlock text;
      RValue_ToString(text, DsCall("ds_map_find_value", {handle, key}));
      d.values[RValue_StringOrEmpty(key)] = text.text != nullptr ? text.text : "";
      TextBlock_Free(text);
    }
    deliveries_.push_back(d);
  }

  // A map holding "n" = n.
  static int32_t NumberedMap(int32_t n) {
    const DsMapPair pair{"n", double(n), nullptr};
    return DsMap_CreateFromPairs(1, &pair);
  }

  test::TempDir dir_;
  std::vector<Delivery> deliveries_;
};

}  // namespace hosttest
