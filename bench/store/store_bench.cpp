// The store built-ins and events against plain code doing the same: a built-in on the
// not-initialised path called through the registry (as compiled code calls it) against a plain
// C++ call, and the leaderboard download event of 100 entries, its map and JSON entries text,
// against a plain snprintf loop that writes the same text.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "builder/builder.h"
#include "core/lock.h"
#include "core/memory.h"
#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "runtime/function.h"
#include "store/fake/fake_store_control.h"
#include "store/store.h"

namespace {

constexpr int kCalls = 1000000;
constexpr int kEntries = 100;

void LoadHeader(int32_t appId) {
  builder::GameDataBuilder b;
  b.header.steam_app_id = appId;
  Loader_SetGameData(b.WriteToMemory().bytes);
  Code_Load();
}

// --- A built-in without the store ---

int32_t g_statIndex = -1;

void SetUpRegistry() {
  if (g_statIndex >= 0) return;
  MemoryManager_Init();
  RefCount_CreateLock();
  DS_Init();
  Buffer_Init();
  LoadHeader(0);
  int32_t count = 0;
  const BuiltinListEntry* rows = Steam_BuiltinList(&count);
  Function_RegisterTable(rows, count);
  Function_FindByName("steam_get_stat_int", &g_statIndex);
}

void BM_NotInitialisedThroughRegistry(benchmark::State& state) {
  SetUpRegistry();
  RValue name = RValue_String("KILLS");
  RValue* args[] = {&name};
  RValue result;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      Function_CallByIndex(nullptr, nullptr, result, 1, g_statIndex, args);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

[[gnu::noinline]] void PlainStat(RValue& result, bool initialised) {
  if (!initialised) RValue_SetReal(result, -1.0);
}

void BM_PlainCall(benchmark::State& state) {
  RValue result;
  bool initialised = false;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      benchmark::DoNotOptimize(initialised);
      PlainStat(result, initialised);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// --- The download event ---

// The entries text of the fake's 100 made-up entries, by plain snprintf.
std::string SnprintfText() {
  std::string text = "{\n\"entries\": [\n";
  char line[256];
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    snprintf(name, sizeof name, "Player %d", i);
    snprintf(line, sizeof line, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d }%s", name,
             1000 - i, i + 1, i + 1 < kEntries ? ",\n" : "\n");
    text += line;
  }
  text += "]}";
  return text;
}

HTTP_REQ_CONTEXT* g_record = nullptr;

// The store started over the fake, a board found, and a download of 100 entries answered: the
// request record is complete and not yet delivered, so its event can be made again and again.
HTTP_REQ_CONTEXT* DownloadRecord() {
  if (g_record != nullptr) return g_record;
  SetUpRegistry();
  void* library = dlopen(FAKE_STORE, RTLD_NOW | RTLD_LOCAL);
  auto control = reinterpret_cast<FakeStore_ControlFn>(dlsym(library, "FakeStore_Control"));
  FakeStoreControl* fake = control();
  fake->SetRecording(false);
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "Player " + std::to_string(i);
    fake->SetPersonaName(1000 + static_cast<StoreUserId>(i), name.c_str());
  }
  LoadHeader(480);
  Store_SetLibraryPath(FAKE_STORE);
  Function_FreeAll();
  Steam_Register();
  RValue args[] = {RValue_String("lb"), RValue_Real(1), RValue_Real(1)};
  RValue result;
  int32_t index = -1;
  Function_FindByName("steam_create_leaderboard", &index);
  RValue* views[] = {&args[0], &args[1], &args[2]};
  Function_CallByIndex(nullptr, nullptr, result, 3, index, views);
  LeaderboardFindResult_t found{77, 1};
  fake->QueueCallResult(fake->LastCall(), &found, sizeof found, false);
  Steam_RunFrame();
  RValue range = RValue_Real(kEntries);
  RValue* download[] = {&args[0], &args[1], &range};
  Function_FindByName("steam_download_scores", &index);
  Function_CallByIndex(nullptr, nullptr, result, 3, index, download);
  LeaderboardScoresDownloaded_t scores{77, 5, kEntries};
  fake->QueueCallResult(fake->LastCall(), &scores, sizeof scores, false);
  Steam_RunFrame();
  const int32_t id = static_cast<int32_t>(result.real);
  AsyncEvent_ForEach([&](HTTP_REQ_CONTEXT* r) {
    if (r->id == id) g_record = r;
  });
  return g_record;
}

void BM_DownloadEvent(benchmark::State& state) {
  HTTP_REQ_CONTEXT* record = DownloadRecord();
  if (record == nullptr) {
    state.SkipWithError("no download record");
    return;
  }
  int32_t check = -1;
  record->process(record, record->userData, &check);
  CDS_Map* map = DsMap_Get(check);
  const MapEntry* entries = map != nullptr ? map->Find(RValue_String("entries")) : nullptr;
  const bool same = entries != nullptr && SnprintfText() == RValue_StringOrEmpty(entries->value);
  DsMap_DestroyHandle(check);
  if (!same) {
    state.SkipWithError("the texts differ");
    return;
  }
  for (auto _ : state) {
    int32_t map = -1;
    record->process(record, record->userData, &map);
    benchmark::DoNotOptimize(map);
    DsMap_DestroyHandle(map);
  }
}

void BM_SnprintfText(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = SnprintfText();
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_NotInitialisedThroughRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadEvent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnprintfText)->Unit(benchmark::kMicrosecond);

}  // namespace
