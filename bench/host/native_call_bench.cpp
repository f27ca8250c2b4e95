// Native calls: external_call's path (the definition table, argument conversion, the call
// shape) against a plain call through a C function pointer to the same export; and built-in
// calls with the profiler sampling them against the profiler off.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "data/paths.h"
#include "host/native_calls.h"
#include "host/profiler.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

void Library(int32_t* id, double (**direct)(double, double)) {
  const std::filesystem::path lib(BENCH_NATIVE_LIBRARY);
  Paths_SetGameDirectory(lib.parent_path().string());
  bool none[kDllArgumentSlots] = {};
  *id = DLL_Define(lib.filename().string(), "bench_add", true, 2, none, false);
  void* handle = dlopen(BENCH_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  *direct = reinterpret_cast<double (*)(double, double)>(dlsym(handle, "bench_add"));
}

void BM_ExternalCall(benchmark::State& state) {
  int32_t id;
  double (*direct)(double, double);
  Library(&id, &direct);
  RValue args[2];
  RValue_SetReal(args[0], 1);
  RValue_SetReal(args[1], 2);
  RValue result;
  for (auto _ : state) {
    DLL_Call(id, 2, args, result);
    benchmark::DoNotOptimize(result.real);
  }
  DLL_Reset();
}
BENCHMARK(BM_ExternalCall);

void BM_DirectFunctionPointer(benchmark::State& state) {
  int32_t id;
  double (*direct)(double, double);
  Library(&id, &direct);
  double (*volatile call)(double, double) = direct;
  double a = 1, b = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(a, b));
  }
  DLL_Reset();
}
BENCHMARK(BM_DirectFunctionPointer);

void Nothing(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { r.real = 1; }

// 10^6 built-in calls per iteration.
void BuiltinCalls(benchmark::State& state, bool profiled) {
  Function_FreeAll();
  Function_Register("bench_nothing", Nothing, 0);
  CProfiler::Init(nullptr, 0);
  CProfiler::SetEnabled(profiled);
  RValue result;
  for (auto _ : state) {
    CProfiler::FrameBegin();
    for (int i = 0; i < 1000000; ++i)
      Function_CallByIndex(nullptr, nullptr, result, 0, 0, nullptr);
    CProfiler::FrameEnd();
  }
  CProfiler::Free();
  Function_FreeAll();
}
void BM_BuiltinCallsProfilerOff(benchmark::State& state) { BuiltinCalls(state, false); }
void BM_BuiltinCallsProfilerOn(benchmark::State& state) { BuiltinCalls(state, true); }
BENCHMARK(BM_BuiltinCallsProfilerOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinCallsProfilerOn)->Unit(benchmark::kMillisecond);

}  // namespace
