// String built-ins on long texts and array push, insert and sort, each beside
// the plain C++ equivalent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash.h"
#include "core/lock.h"
#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/builtins.h"

namespace {

void Init() {
  static bool done = [] {
    MemoryManager_Init();
    RefCount_CreateLock();
    return true;
  }();
  (void)done;
}

RValue Text(const std::string& s) {
  RValue v;
  RValue_MakeString(v, s.c_str());
  return v;
}
RValue Real(double d) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}

// Looks each name up once; the routine of a name no table holds is reported, not called.
void Call(const char* name, RValue& result, std::vector<RValue>& args) {
  static std::unordered_map<const char*, BuiltinRoutine> cache;  // by literal address
  auto [entry, added] = cache.try_emplace(name, nullptr);
  if (added) entry->second = Builtin_FindRoutine(name);
  if (entry->second == nullptr) {
    fprintf(stderr, "no built-in named %s\n", name);
    abort();
  }
  RunningFunctionScope scope(name);
  entry->second(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
}

// A 64 KiB text of words with a few accented letters, the needle near its end.
std::string LongText() {
  std::string text;
  while (text.size() < 65536)
    text += "the quick brown fox jumps over the lazy d\xC3\xB6g ";
  text += "needle";
  return text;
}

void BM_StringPos(benchmark::State& state) {
  Init();
  std::vector<RValue> args = {Text("needle"), Text(LongText())};
  for (auto _ : state) {
    RValue r;
    Call("string_pos", r, args);
    benchmark::DoNotOptimize(r.real);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_StringPos);

void BM_Baseline_StdFind(benchmark::State& state) {
  std::string text = LongText();
  for (auto _ : state) {
    size_t at = text.find("needle");
    benchmark::DoNotOptimize(at);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Baseline_StdFind);

void BM_StringCount(benchmark::State& state) {
  Init();
  std::vector<RValue> args = {Text("the"), Text(LongText())};
  for (auto _ : state) {
    RValue r;
    Call("string_count", r, args);
    benchmark::DoNotOptimize(r.real);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_StringCount);

void BM_Baseline_StdCount(benchmark::State& state) {
  std::string text = LongText();
  for (auto _ : state) {
    int n = 0;
    for (size_t at = text.find("the"); at != std::string::npos; at = text.find("the", at + 1))
      ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Baseline_StdCount);

void BM_StringReplaceAll(benchmark::State& state) {
  Init();
  std::vector<RValue> args = {Text(LongText()), Text("fox"), Text("cat")};
  for (auto _ : state) {
    RValue r;
    Call("string_replace_all", r, args);
    benchmark::DoNotOptimize(r.str);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_StringReplaceAll);

void BM_Baseline_StdReplaceAll(benchmark::State& state) {
  std::string text = LongText();
  for (auto _ : state) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find("fox"); at != std::string::npos; at = text.find("fox", from)) {
      out.append(text, from, at - from);
      out += "cat";
      from = at + 3;
    }
    out.append(text, from);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Baseline_StdReplaceAll);

void BM_StringLengthAndUpper(benchmark::State& state) {
  Init();
  std::vector<RValue> args = {Text(LongText())};
  for (auto _ : state) {
    RValue n, u;
    Call("string_length", n, args);
    Call("string_upper", u, args);
    benchmark::DoNotOptimize(u.str);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_StringLengthAndUpper);

void BM_Baseline_AsciiUpper(benchmark::State& state) {
  std::string text = LongText();
  for (auto _ : state) {
    std::string u = text;
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    benchmark::DoNotOptimize(u.data());
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Baseline_AsciiUpper);

constexpr int kElements = 1000;

void BM_ArrayPush(benchmark::State& state) {
  Init();
  for (auto _ : state) {
    std::vector<RValue> create = {Real(0)};
    std::vector<RValue> args(2);
    RValue array;
    Call("array_create", array, create);
    args[0] = array;
    for (int i = 0; i < kElements; ++i) {
      args[1].kind = VALUE_REAL;
      args[1].real = i;
      RValue r;
      Call("array_push", r, args);
    }
    benchmark::DoNotOptimize(array.arr->length);
    state.PauseTiming();
    args.clear();
    array.Free();
    Array_FreeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayPush);

void BM_Baseline_VectorPush(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> v;
    for (int i = 0; i < kElements; ++i)
      v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Baseline_VectorPush);

void BM_ArrayInsertFront(benchmark::State& state) {
  Init();
  for (auto _ : state) {
    std::vector<RValue> create = {Real(0)};
    RValue array;
    Call("array_create", array, create);
    std::vector<RValue> args = {array, Real(0), Real(0)};
    for (int i = 0; i < kElements; ++i) {
      args[2].real = i;
      RValue r;
      Call("array_insert", r, args);
    }
    benchmark::DoNotOptimize(array.arr->length);
    state.PauseTiming();
    args.clear();
    array.Free();
    Array_FreeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArrayInsertFront);

void BM_Baseline_VectorInsertFront(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> v;
    for (int i = 0; i < kElements; ++i)
      v.insert(v.begin(), i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Baseline_VectorInsertFront);

void BM_ArraySort(benchmark::State& state) {
  Init();
  Random_Seed(7);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RValue> create = {Real(kElements)};
    RValue array;
    Call("array_create", array, create);
    for (int i = 0; i < kElements; ++i)
      array.arr->items[i].real = Random_NextWell512() % 100000;
    std::vector<RValue> args = {array, Real(1)};
    state.ResumeTiming();
    RValue r;
    Call("array_sort", r, args);
    benchmark::DoNotOptimize(array.arr->items);
    state.PauseTiming();
    args.clear();
    array.Free();
    Array_FreeAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ArraySort);

void BM_Baseline_StdSort(benchmark::State& state) {
  Random_Seed(7);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v(kElements);
    for (double& x : v)
      x = Random_NextWell512() % 100000;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Baseline_StdSort);

}  // namespace
