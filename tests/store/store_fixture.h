// Fixture of the store tests: a clean host with a game header naming the application id, the
// fake store library opened by absolute path (the test holds its own reference, so it stays
// loaded and its control surface is reachable), the debug console captured, frames driven by the
// frame loop over a manual clock, and every asynchronous event read through the real delivery
// pass into plain maps.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "core/console.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "data/paths.h"
#include "data/timing.h"
#include "fake/fake_store_control.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "runtime/error.h"
#include "store/store.h"
#include "support/capture_console.h"
#include "support/registry_call.h"
#include "support/temp_dir.h"

namespace storetest {

// One value of an event map, kept as the kind it was stored as; a list the map owns is read
// with the maps it owns.
struct Value {
  uint32_t kind = VALUE_UNDEFINED;
  double real = 0.0;
  int64_t int64 = 0;
  std::string text;
  std::vector<std::map<std::string, Value>> list;  // the maps of an owned list
  bool isList = false;
};
using Map = std::map<std::string, Value>;

inline Map ReadMap(int32_t handle) {
  Map out;
  CDS_Map* map = DsMap_Get(handle);
  if (map == nullptr) return out;
  map->ForEach([&](const MapEntry& e) {
    Value v;
    v.kind = e.value.Kind();
    if (v.kind == VALUE_STRING) v.text = RValue_StringOrEmpty(e.value);
    if (v.kind == VALUE_INT64) v.int64 = e.value.v64;
    if (v.kind == VALUE_REAL) v.real = e.value.real;
    if ((e.value.kind & DS_MARK_LIST) != 0) {
      v.isList = true;
      if (CDS_List* list = DsList_Find(static_cast<int32_t>(e.value.real))) {
        for (int32_t i = 0; i < list->Size(); ++i)
          v.list.push_back(ReadMap(static_cast<int32_t>(list->GetItem(i)->real)));
      }
    }
    out[RValue_StringOrEmpty(e.key)] = v;
  });
  return out;
}

// An event as a script saw it: its kind and its async_load map, with the fake's record as it
// stood when the event was delivered.
struct Event {
  int32_t kind;
  Map map;
  std::string record;
};

class ManualClock : public FrameClock {
 public:
  int64_t Now() override { return now; }
  void Wait(int64_t micros) override { now += micros; }
  int64_t now = 0;
};

// The lines of the fake's record.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// How many lines start with the prefix.
inline int CountLines(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : Lines(text))
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

// The texts appear in the log in this order (each after the end of the one before).
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = log.find(t, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t << "\n" << log;
    at = found + t.size();
  }
}

// The call handle the last record line starting with `prefix` answered ("... -> N"); 0 for none.
inline StoreCallHandle CallOf(const std::string& record, const std::string& prefix) {
  StoreCallHandle call = 0;
  for (const std::string& line : Lines(record)) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t at = line.rfind("-> ");
    if (at != std::string::npos) call = std::stoull(line.substr(at + 3));
  }
  return call;
}

// A string and a real value, as scripts pass them to the built-ins.
inline RValue S(const char* text) {
  return RValue_String(text);
}
inline RValue N(double value) {
  return RValue_Real(value);
}

inline double Real(const RValue& v) {
  return v.Kind() == VALUE_REAL ? v.real : -12345.0;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host_ResetProcessState();
    Store_ResetProcessState();
    Timing_SetManualTime(0);
    savedConsole_ = DebugConsole;
    DebugConsole = &console_;
    MainLoop_Reset();
    MainLoop_Install();
    MainLoop_SetClock(&clock_);
    g_Runner.running = true;
    s_events = &events_;
    Frame_Services().asyncEvents = Run_ProcessAsyncEvents;
    AsyncEvent_Hooks().performEvent = [](int32_t kind) {
      s_events->push_back(
          {kind, ReadMap(DS_AsyncLoadHandle()), s_fake != nullptr ? s_fake->Record() : ""});
    };
    Store_SetAppIdFolder(dir_.str());
    // A save area and a game folder of the test's own.
    Files_Init();
    std::filesystem::create_directories(SaveArea());
    std::filesystem::create_directories(GameFolder());
    Paths_SetSaveAreaRoot(SaveArea());
    Paths_SetGameDirectory(GameFolder());
  }

  void TearDown() override {
    if (Steam_IsInitialised()) Steam_Shutdown();
    Store_ResetProcessState();
    AsyncEvent_Shutdown();
    AsyncEvent_Hooks() = AsyncEventHooks{};
    MainLoop_Reset();
    Host_ResetProcessState();
    DebugConsole = savedConsole_;
    Timing_UseRealClock();
    s_events = nullptr;
    Store_RecordEventKeys(false);
    Files_Init();
    Paths_SetSaveAreaRoot(std::string());
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
    fake_ = nullptr;
    s_fake = nullptr;
    events_.clear();
    console_.text.clear();
  }

  // Loads a game header naming the application id (version 17 data carries it).
  void Header(int32_t appId) {
    builder::GameDataBuilder b;
    b.header.steam_app_id = appId;
    builder::BuildOutput out = b.WriteToMemory();
    ASSERT_TRUE(out.ok()) << out.error;
    Loader_SetGameData(out.bytes);
    ASSERT_TRUE(Code_Load());
    ASSERT_EQ(Loader_Header().steamAppId, appId);
  }

  // Opens a fake library by absolute path and points the store at it; its state is reset.
  FakeStoreControl* OpenFake(const char* path = FAKE_STORE) {
    library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library_, nullptr) << dlerror();
    auto control = reinterpret_cast<FakeStore_ControlFn>(dlsym(library_, "FakeStore_Control"));
    EXPECT_NE(control, nullptr);
    fake_ = control();
    fake_->Reset();
    s_fake = fake_;
    Store_SetLibraryPath(path);
    return fake_;
  }

  // The header, the fake and the registration list, as a game load runs it.
  void Start(int32_t appId = 480) {
    Header(appId);
    if (fake_ == nullptr) OpenFake();
    Steam_Register();
  }

  // Started with the statistics arrived (the first frame's callbacks bring them).
  void StartReady() {
    Start();
    Frame();
    ASSERT_NE(Log().find("Received stats and achievements from Steam\n"), std::string::npos);
  }

  void Frame() { MainLoop_Frame(); }

  std::string Log() { return console_.Text(); }
  void ClearLog() { console_.text.clear(); }

  // Calls a built-in by name through the registry.
  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    return test::RegistryCall(name, std::move(args));
  }

  // Leaderboard results, queued for the next frame's callback run.
  void AnswerFind(StoreCallHandle call, bool found, StoreLeaderboard board, bool io = false) {
    LeaderboardFindResult_t r{};
    r.leaderboard = board;
    r.found = found ? 1 : 0;
    fake_->QueueCallResult(call, &r, sizeof r, io);
  }
  void AnswerDownload(StoreCallHandle call, StoreLeaderboard board, int32_t count,
                      bool io = false) {
    LeaderboardScoresDownloaded_t r{};
    r.leaderboard = board;
    r.entries = 5;
    r.entryCount = count;
    fake_->QueueCallResult(call, &r, sizeof r, io);
  }
  void AnswerUpload(StoreCallHandle call, bool success, StoreLeaderboard board, int32_t score,
                    bool changed, bool io = false) {
    LeaderboardScoreUploaded_t r{};
    r.success = success ? 1 : 0;
    r.leaderboard = board;
    r.score = score;
    r.scoreChanged = changed ? 1 : 0;
    fake_->QueueCallResult(call, &r, sizeof r, io);
  }
  // A board the store has found: created, answered, a frame run.
  void Found(const char* name, StoreLeaderboard board) {
    Call("steam_create_leaderboard", {RValue_String(name), RValue_Real(1), RValue_Real(1)});
    AnswerFind(CallOf(fake_->Record(), std::string("FindOrCreateLeaderboard ") + name), true,
               board);
    Frame();
  }

  std::string SaveArea() const { return dir_.str() + "/save/"; }
  std::string GameFolder() const { return dir_.str() + "/game/"; }

  static inline std::vector<Event>* s_events = nullptr;
  static inline FakeStoreControl* s_fake = nullptr;
  std::vector<Event> events_;
  test::TempDir dir_;
  test::CaptureConsole console_;
  tagIConsole* savedConsole_ = nullptr;
  ManualClock clock_;
  void* library_ = nullptr;
  FakeStoreControl* fake_ = nullptr;
};

}  // namespace storetest
