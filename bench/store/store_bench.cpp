// The store built-ins and events against plain code doing the same: a built-in on the
// not-initialised path called through the registry (as compiled code calls it) against a plain
// C++ call; the leaderboard download event of 100 entries, its map and JSON entries text, against
// a plain snprintf loop that writes the same text; reading a 1 MB cloud file from the fake
// against fread of the same bytes from a file; the event of a 50-result workshop query against
// building the same 50 maps directly with the ds API.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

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

// --- A cloud file and a query ---

constexpr int32_t kCloudBytes = 1 << 20;
constexpr uint32_t kQueryResults = 50;

void CallBuiltin(const char* name, std::vector<RValue>& args, RValue& result) {
  int32_t index = -1;
  Function_FindByName(name, &index);
  std::vector<RValue*> views;
  for (RValue& a : args)
    views.push_back(&a);
  Function_CallByIndex(nullptr, nullptr, result, static_cast<int32_t>(args.size()), index,
                       views.data());
}

FakeStoreControl* StartedFake() {
  DownloadRecord();
  auto control = reinterpret_cast<FakeStore_ControlFn>(
      dlsym(dlopen(FAKE_STORE, RTLD_NOW | RTLD_LOCAL), "FakeStore_Control"));
  return control();
}

void BM_CloudRead(benchmark::State& state) {
  FakeStoreControl* fake = StartedFake();
  const std::string bytes(kCloudBytes, 'c');
  fake->SetCloudFile("big.bin", bytes.data(), kCloudBytes);
  std::vector<RValue> args = {RValue_String("big.bin")};
  RValue result;
  for (auto _ : state) {
    CallBuiltin("steam_file_read", args, result);
    benchmark::DoNotOptimize(result);
    result.Free();
  }
  state.SetBytesProcessed(state.iterations() * kCloudBytes);
}

void BM_Fread(benchmark::State& state) {
  const std::string path = "/tmp/tarnwick_bench_cloud.bin";
  {
    FILE* f = fopen(path.c_str(), "wb");
    const std::string bytes(kCloudBytes, 'c');
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::vector<char> buffer(kCloudBytes);
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "rb");
    const size_t n = fread(buffer.data(), 1, buffer.size(), f);
    fclose(f);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer.data());
  }
  remove(path.c_str());
  state.SetBytesProcessed(state.iterations() * kCloudBytes);
}

// Each iteration sends a query, the fake answers with 50 results, the frame's callback run makes
// the event, and the delivery pass hands it over and frees it.
void BM_QueryEvent(benchmark::State& state) {
  FakeStoreControl* fake = StartedFake();
  // The delivery pass below would hand over the download's record too: it goes first (the
  // download benchmark, registered earlier, has run).
  if (g_record != nullptr) AsyncEvent_Remove(g_record);
  g_record = nullptr;
  fake->SetQueryResults(kQueryResults);
  std::vector<RValue> create = {RValue_Real(0), RValue_Real(0), RValue_Real(1)};
  RValue query, id;
  for (auto _ : state) {
    CallBuiltin("steam_ugc_create_query_all", create, query);
    std::vector<RValue> send = {query};
    CallBuiltin("steam_ugc_send_query", send, id);
    SteamUGCQueryCompleted_t done{};
    done.handle = static_cast<uint64_t>(query.v64);
    done.result = 1;
    done.numResultsReturned = kQueryResults;
    fake->QueueCallResult(fake->LastCall(), &done, sizeof done, false);
    Steam_RunFrame();
    Run_ProcessAsyncEvents();
  }
}

void BM_QueryMapsByHand(benchmark::State& state) {
  SetUpRegistry();
  SteamUGCDetails_t d{};
  for (auto _ : state) {
    const int32_t map = DsMap_Create();
    AsyncMap_AddString(map, "event_type", "ugc_query");
    AsyncMap_AddReal(map, "id", 1);
    AsyncMap_AddReal(map, "result", 1);
    AsyncMap_AddReal(map, "num_results", kQueryResults);
    AsyncMap_AddReal(map, "total_matching", kQueryResults);
    AsyncMap_AddInt64(map, "ugc_query_handle", 5);
    AsyncMap_AddReal(map, "cached_data", 0);
    const int32_t list = DsList_Create();
    AsyncMap_AddList(map, "results_list", list);
    for (uint32_t i = 0; i < kQueryResults; ++i) {
      const int32_t item = DsMap_Create();
      AsyncMap_AddInt64(item, "published_file_id", i);
      AsyncMap_AddReal(item, "result", d.result);
      AsyncMap_AddReal(item, "file_type", d.fileType);
      AsyncMap_AddReal(item, "creator_app_id", d.creatorAppId);
      AsyncMap_AddReal(item, "consumer_app_id", d.consumerAppId);
      AsyncMap_AddString(item, "title", "Item");
      AsyncMap_AddString(item, "description", d.description);
      AsyncMap_AddInt64(item, "steam_id_owner", static_cast<int64_t>(d.steamIdOwner));
      AsyncMap_AddReal(item, "time_created", d.timeCreated);
      AsyncMap_AddReal(item, "time_updated", d.timeUpdated);
      AsyncMap_AddReal(item, "time_added_to_user_list", d.timeAddedToUserList);
      AsyncMap_AddReal(item, "visibility", d.visibility);
      AsyncMap_AddReal(item, "banned", d.banned);
      AsyncMap_AddReal(item, "accepted_for_use", d.acceptedForUse);
      AsyncMap_AddReal(item, "tags_truncated", d.tagsTruncated);
      AsyncMap_AddString(item, "tags", d.tags);
      AsyncMap_AddInt64(item, "handle_file", static_cast<int64_t>(d.file));
      AsyncMap_AddInt64(item, "handle_preview_file", static_cast<int64_t>(d.previewFile));
      AsyncMap_AddString(item, "filename", d.fileName);
      AsyncMap_AddReal(item, "file_size", d.fileSize);
      AsyncMap_AddReal(item, "preview_file_size", d.previewFileSize);
      AsyncMap_AddString(item, "url", d.url);
      AsyncMap_AddReal(item, "votes_up", d.votesUp);
      AsyncMap_AddReal(item, "votes_down", d.votesDown);
      AsyncMap_AddReal(item, "score", d.score);
      AsyncMap_AddReal(item, "num_children", d.numChildren);
      AsyncMap_AddReal(item, "account_id_owner", static_cast<uint32_t>(d.steamIdOwner));
      DsList_AddMapIndex(list, item);
    }
    DsMap_DestroyHandle(map);
  }
}

BENCHMARK(BM_NotInitialisedThroughRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadEvent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnprintfText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloudRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryEvent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryMapsByHand)->Unit(benchmark::kMicrosecond);

}  // namespace
