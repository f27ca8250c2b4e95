// The object runtime library against plain C++ on the same inputs: a global RegExp `exec` with
// groups over 1 MB of text (beside pcre_exec called directly and std::regex, ECMAScript grammar),
// the Array object's `sort` of 100,000 reals (beside std::sort) and `JSON.parse` of a 1 MB
// document (beside the json_parse built-in, which builds structs and arrays from the same tree).
#include <benchmark/benchmark.h>
#include <pcre.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "data/ds.h"
#include "data/json_convert.h"
#include "host/code_link.h"
#include "host/loader.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "support/json_document.h"

namespace {

RValue ObjectValue(KZObjectBase* object) {
  RValue v;
  v.kind = VALUE_OBJECT;
  v.obj = object;
  return v;
}

// One runtime for the whole program, started by the runner's own steps: the collector and
// built-in tables, the global object with its root container (no game module: empty name
// tables, as an empty "VARI" chunk gives), then the object runtime as a header with flags bit 15
// starts it.
void RuntimeUp() {
  static bool up = false;
  if (up) return;
  MemoryManager_Init();
  CodeLink_RuntimeInit();
  DS_Init();
  Variable_InitNameTables(0, 0);
  CodeLink_Setup();
  Loader_StartObjectRuntime(true);
  up = true;
}

// A full collection between iterations, its freeing finished too: the "GC Thread" frees what
// the sweep hands it, and must not run beside the next timed pass.
void CollectGarbage() {
  GC_CollectAll();
  while (GC_PendingHandOvers() > 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  GC_FlushDeferred();
}

RValue Get(const RValue& object, const char* name) {
  RValue out;
  JS_GetPropertyValue(object.obj, out, name);
  return out;
}

RValue Global(const char* name) { return Get(ObjectValue(Variable_GetGlobalObject()), name); }

// holder.fn(args) with holder as this.
void CallMember(const RValue& holder, const RValue& fn, RValue& result, int32_t argc,
                RValue* args) {
  JS_CallFunction(holder.obj, holder.obj, result, fn.obj, argc, args);
}

// ---- RegExp exec -------------------------------------------------------------------------

// About 1 MB of "name=number" pairs among filler words, the kind of text a log scan walks.
const std::string& RegexText() {
  static std::string text;
  if (!text.empty()) return text;
  char piece[96];
  for (int i = 0; text.size() < 1000000; ++i) {
    snprintf(piece, sizeof piece, "entry %d: key_%d=%d, seen at frame %d; ", i, i % 97, i * 7,
             i * 3);
    text += piece;
  }
  return text;
}
constexpr const char* kPattern = "(\\w+)=(\\d+)";

// new RegExp(pattern, "g") through the constructor's construct routine.
RValue NewGlobalRegExp() {
  RValue regexp = Global("RegExp");
  auto* constructor = static_cast<CScriptRef*>(regexp.obj);
  RValue args[2];
  RValue_SetString(args[0], kPattern);
  RValue_SetString(args[1], "g");
  RValue made;
  reinterpret_cast<JSConstructRoutine>(constructor->constructRoutine)(made, regexp.obj, nullptr,
                                                                      2, args);
  return made;
}

void BM_ScriptRegExp_ExecGlobal(benchmark::State& state) {
  RuntimeUp();
  RValue text;
  RValue_SetString(text, RegexText().c_str());
  RValue regexp = NewGlobalRegExp();
  GC_AddRoot(regexp.obj);  // kept across the collections between iterations
  RValue exec = Get(regexp, "exec");
  int64_t matches = 0;
  for (auto _ : state) {
    RValue zero = RValue_Real(0);
    JS_PutProperty(regexp.obj, zero, "lastIndex", false);
    matches = 0;
    for (;;) {
      RValue result;
      CallMember(regexp, exec, result, 1, &text);
      if (result.Kind() != VALUE_OBJECT || result.obj == nullptr) break;
      ++matches;
    }
    state.PauseTiming();
    CollectGarbage();
    state.ResumeTiming();
  }
  GC_RemoveRoot(regexp.obj);
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(RegexText().size()));
}

void BM_Pcre_ExecGlobal(benchmark::State& state) {
  const std::string& text = RegexText();
  const char* error = nullptr;
  int errorOffset = 0;
  pcre* code = pcre_compile(kPattern, 0x2000000, &error, &errorOffset, nullptr);
  pcre_extra* extra = pcre_study(code, 0, &error);
  int64_t matches = 0;
  for (auto _ : state) {
    int vector[30];
    int start = 0;
    matches = 0;
    while (pcre_exec(code, extra, text.data(), static_cast<int>(text.size()), start, 0, vector,
                     30) > 0) {
      ++matches;
      // The groups as texts, as exec hands them back.
      std::string whole(text, vector[0], vector[1] - vector[0]);
      std::string name(text, vector[2], vector[3] - vector[2]);
      std::string number(text, vector[4], vector[5] - vector[4]);
      benchmark::DoNotOptimize(whole.data());
      benchmark::DoNotOptimize(name.data());
      benchmark::DoNotOptimize(number.data());
      start = vector[1] > vector[0] ? vector[1] : vector[1] + 1;
    }
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  pcre_free_study(extra);
  pcre_free(code);
}

void BM_StdRegex_ExecGlobal(benchmark::State& state) {
  const std::string& text = RegexText();
  const std::regex pattern(kPattern, std::regex::ECMAScript);
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
      ++matches;
      std::string whole = (*it)[0].str();
      std::string name = (*it)[1].str();
      std::string number = (*it)[2].str();
      benchmark::DoNotOptimize(whole.data());
      benchmark::DoNotOptimize(name.data());
      benchmark::DoNotOptimize(number.data());
    }
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// ---- Array sort --------------------------------------------------------------------------

// `count` uniform reals in [-1e6, 1e6), the same for every run.
std::vector<double> SortInput(int64_t count) {
  std::mt19937_64 random(60);
  std::uniform_real_distribution<double> uniform(-1e6, 1e6);
  std::vector<double> values;
  for (int64_t i = 0; i < count; ++i) values.push_back(uniform(random));
  return values;
}

RValue ArrayOfReals(const std::vector<double>& values) {
  RValue array;
  JS_NewArrayObject(array, static_cast<uint32_t>(values.size()));
  KZObjectBase* store = JS_ArrayElementStore(array.obj);
  for (size_t i = 0; i < values.size(); ++i)
    JS_Array_SetElement(store, static_cast<uint32_t>(i), RValue_Real(values[i]));
  return array;
}

// A built-in comparefn a - b: numeric order, as a script's (a, b) => a - b gives.
void CompareNumbers(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  result = RValue_Real(argc >= 2 ? args[0].real - args[1].real : 0);
}

// arrays.sort() with no comparefn: the elements' texts in code-unit order.
void BM_ScriptArray_SortDefault(benchmark::State& state) {
  RuntimeUp();
  const std::vector<double> input = SortInput(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RValue array = ArrayOfReals(input);
    RValue sort = Get(array, "sort");
    if (!JS_IsCallable(sort)) {
      state.SkipWithError("no sort on the Array object");
      break;
    }
    state.ResumeTiming();
    RValue result;
    CallMember(array, sort, result, 0, nullptr);
    benchmark::DoNotOptimize(result.obj);
    state.PauseTiming();
    result.Free();
    array.Free();
    CollectGarbage();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// array.sort((a, b) => a - b): numeric order, the same order std::sort gives.
void BM_ScriptArray_SortNumeric(benchmark::State& state) {
  RuntimeUp();
  RValue compare = ObjectValue(JS_NewFunctionObject(CompareNumbers, 2, false));
  GC_AddRoot(compare.obj);
  const std::vector<double> input = SortInput(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RValue array = ArrayOfReals(input);
    RValue sort = Get(array, "sort");
    if (!JS_IsCallable(sort)) {
      state.SkipWithError("no sort on the Array object");
      break;
    }
    state.ResumeTiming();
    RValue result;
    CallMember(array, sort, result, 1, &compare);
    benchmark::DoNotOptimize(result.obj);
    state.PauseTiming();
    KZObjectBase* store = JS_ArrayElementStore(array.obj);
    if (store->slots[0].real > store->slots[input.size() - 1].real)
      state.SkipWithError("not sorted");
    result.Free();
    array.Free();
    CollectGarbage();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StdSort_Reals(benchmark::State& state) {
  const std::vector<double> input = SortInput(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> values = input;
    state.ResumeTiming();
    std::sort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- JSON.parse --------------------------------------------------------------------------


void BM_ScriptJson_Parse(benchmark::State& state) {
  RuntimeUp();
  const std::string& text = bench::JsonDocument();
  RValue json = Global("JSON");
  RValue parse = Get(json, "parse");
  if (!JS_IsCallable(parse)) {
    state.SkipWithError("no JSON.parse on the global object");
    return;
  }
  RValue arg;
  RValue_SetString(arg, text.c_str());
  for (auto _ : state) {
    RValue result;
    CallMember(json, parse, result, 1, &arg);
    if (result.Kind() != VALUE_OBJECT) {
      state.SkipWithError("JSON.parse gave no object");
      break;
    }
    benchmark::DoNotOptimize(result.obj);
    state.PauseTiming();
    result.Free();
    CollectGarbage();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JsonParseBuiltin(benchmark::State& state) {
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
    CollectGarbage();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_ScriptRegExp_ExecGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcre_ExecGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRegex_ExecGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptArray_SortDefault)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptArray_SortNumeric)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort_Reals)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptJson_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseBuiltin)->Unit(benchmark::kMillisecond);
