// JSON parsing and printing of a 1 MB document: the engine's library and its json_parse /
// json_stringify built-ins against RapidJSON parsing and writing the same text.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>

#include "core/lock.h"
#include "core/memory.h"
#include "data/ds.h"
#include "data/json.h"
#include "data/json_convert.h"
#include "support/json_document.h"
#include "runtime/array.h"
#include "runtime/function.h"
#include "runtime/variable_names.h"

namespace {

void RuntimeUp() {
  static bool up = false;
  if (up) return;
  MemoryManager_Init();
  RefCount_CreateLock();
  Variable_InitNameTables(0, 0);
  DS_Init();
  up = true;
}

void BM_Engine_ParseTree(benchmark::State& state) {
  const std::string& text = bench::JsonDocument();
  for (auto _ : state) {
    JsonError error = JSON_OK;
    JsonObject* tree = Json_Parse(text.c_str(), &error);
    benchmark::DoNotOptimize(tree);
    JsonObject_Put(tree);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Engine_PrintTree(benchmark::State& state) {
  const std::string& text = bench::JsonDocument();
  JsonError error = JSON_OK;
  JsonObject* tree = Json_Parse(text.c_str(), &error);
  for (auto _ : state)
    benchmark::DoNotOptimize(JsonObject_ToText(tree));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  JsonObject_Put(tree);
}

// json_parse: text -> structs, arrays and values.
void BM_Engine_JsonParse(benchmark::State& state) {
  RuntimeUp();
  const std::string& text = bench::JsonDocument();
  BuiltinRoutine parse = Json_FindRoutine("json_parse");
  RValue arg;
  RValue_SetString(arg, text.c_str());
  for (auto _ : state) {
    RValue result;
    parse(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.obj);
    state.PauseTiming();
    result.Free();
    Array_FreeAll();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// json_decode: text -> nested ds maps and lists.
void BM_Engine_JsonDecode(benchmark::State& state) {
  RuntimeUp();
  const std::string& text = bench::JsonDocument();
  BuiltinRoutine decode = Json_FindRoutine("json_decode");
  RValue arg;
  RValue_SetString(arg, text.c_str());
  for (auto _ : state) {
    RValue result;
    decode(result, nullptr, nullptr, 1, &arg);
    benchmark::DoNotOptimize(result.real);
    state.PauseTiming();
    DsMap_DestroyHandle(int32_t(result.real));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// json_stringify: a document as script values -> text.
void StringifyDocument(benchmark::State& state, const std::string& text) {
  RuntimeUp();
  RValue arg;
  RValue_SetString(arg, text.c_str());
  RValue value;
  Json_FindRoutine("json_parse")(value, nullptr, nullptr, 1, &arg);
  BuiltinRoutine stringify = Json_FindRoutine("json_stringify");
  size_t length = 0;
  for (auto _ : state) {
    RValue result;
    stringify(result, nullptr, nullptr, 1, &value);
    length = strlen(RValue_StringOrEmpty(result));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
  value.Free();
  Array_FreeAll();
}

void BM_Engine_JsonStringify(benchmark::State& state) {
  StringifyDocument(state, bench::JsonDocument());
}

void BM_RapidJson_Parse(benchmark::State& state) {
  const std::string& text = bench::JsonDocument();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void RapidJsonWrite(benchmark::State& state, const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  for (auto _ : state) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_RapidJson_Write(benchmark::State& state) {
  RapidJsonWrite(state, bench::JsonDocument());
}

// The document's first 300 records (about 45 KB): written again and again it stays in the cache,
// so the pair shows the writers' own work apart from the waits on memory of the whole document.
const std::string& SmallDocument() {
  static const std::string text = [] {
    const std::string& full = bench::JsonDocument();
    return full.substr(0, full.find("{ \"id\": 300,") - 2) + " ] }";
  }();
  return text;
}

void BM_Engine_JsonStringifySmall(benchmark::State& state) {
  StringifyDocument(state, SmallDocument());
}

void BM_RapidJson_WriteSmall(benchmark::State& state) {
  RapidJsonWrite(state, SmallDocument());
}

BENCHMARK(BM_Engine_ParseTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_PrintTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_JsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_JsonStringify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_JsonStringifySmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJson_WriteSmall)->Unit(benchmark::kMicrosecond);

}  // namespace
