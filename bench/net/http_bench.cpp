// HTTP through the request engine and the delivery pass against libcurl driven directly, on the
// tests' loopback server: 2,000 GETs of 1 KiB (against the multi interface with 8 transfers at
// once), and one 64 MiB download (against a plain easy transfer into memory).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/builtins.h"
#include "data/ds.h"
#include "net/http.h"
#include "net/support/http_server.h"

namespace {

constexpr int kGets = 2000;

nettest::HttpTestServer& Server() {
  static nettest::HttpTestServer* server = [] {
    MemoryManager_Init();
    RefCount_CreateLock();
    DS_Init();
    Buffer_Init();
    Http_Install();
    AsyncEvent_Hooks().httpTick = Http_Tick;
    return new nettest::HttpTestServer(std::chrono::seconds(600));
  }();
  return *server;
}

BuiltinRoutine FileRoutine(const char* name) {
  int32_t count = 0;
  const BuiltinListEntry* list = Function_FileList(&count);
  for (int32_t i = 0; i < count; ++i)
    if (strcmp(list[i].name, name) == 0) return list[i].routine;
  return nullptr;
}

void Request(const std::string& url, int32_t target) {
  RValue args[] = {RValue_String(url.c_str()), RValue_String("GET"), RValue_Real(-1),
                   RValue_Real(target)};
  RValue result;
  FileRoutine("http_request")(result, nullptr, nullptr, 4, args);
}

void DeliverAll() {
  while (AsyncEvent_RecordCount() > 0)
    Run_ProcessAsyncEvents();
}

size_t Keep(char* bytes, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(bytes, size * count);
  return size * count;
}

CURL* Easy(const std::string& url, std::string* out) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, out);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  return e;
}

void BM_EngineGets1KiB(benchmark::State& state) {
  const std::string url = Server().Url("/bytes?1024");
  for (auto _ : state) {
    for (int i = 0; i < kGets; ++i)
      Request(url, -1);
    DeliverAll();
  }
  state.SetItemsProcessed(state.iterations() * kGets);
}
BENCHMARK(BM_EngineGets1KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlMultiGets1KiB(benchmark::State& state) {
  const std::string url = Server().Url("/bytes?1024");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    std::vector<std::string> bodies(kGets);
    int started = 0, running = 0, done = 0;
    auto start = [&] {
      while (started < kGets && started - done < 8) {
        curl_multi_add_handle(multi, Easy(url, &bodies[size_t(started)]));
        ++started;
      }
    };
    start();
    while (done < kGets) {
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        curl_multi_remove_handle(multi, m->easy_handle);
        curl_easy_cleanup(m->easy_handle);
        ++done;
      }
      start();
      curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    }
    curl_multi_cleanup(multi);
  }
  state.SetItemsProcessed(state.iterations() * kGets);
}
BENCHMARK(BM_CurlMultiGets1KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineDownload64MiB(benchmark::State& state) {
  const std::string url = Server().Url("/bytes?" + std::to_string(64 << 20));
  for (auto _ : state) {
    const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
    Request(url, buffer);
    DeliverAll();
    Buffer_Delete(buffer);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_EngineDownload64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlEasyDownload64MiB(benchmark::State& state) {
  const std::string url = Server().Url("/bytes?" + std::to_string(64 << 20));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    std::string body;
    CURL* e = Easy(url, &body);
    curl_easy_perform(e);
    curl_easy_cleanup(e);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_CurlEasyDownload64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
