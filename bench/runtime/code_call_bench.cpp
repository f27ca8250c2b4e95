// Cost of the compiled-code calling conventions: a compiled script call with
// two arguments and a built-in call through its name slot, against a plain
// C++ call doing the same addition of two values.
#include <benchmark/benchmark.h>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/compiled.h"
#include "runtime/ops.h"

namespace {

NameSlot g_addSlot{"bench_add", 0};  // resolved in Setup

// The built-in: sum of two numbers.
void F_BenchAdd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  result.kind = VALUE_REAL;
  result.real = Arg_GetReal(args, 0) + Arg_GetReal(args, 1);
}

// function add2(a, b) { return a + b; } as compiled code.
RValue* tkl_Script_add2(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                        RValue** args) {
  compiled::Frame frame("tkl_Script_add2", self);
  RValue a, b;
  a = compiled::Arg(argc, args, 0);
  b = compiled::Arg(argc, args, 1);
  frame.Line(1);
  *result = a + b;
  return result;
}

// The same work as a plain C++ function.
__attribute__((noinline)) RValue PlainAdd(const RValue& a, const RValue& b) {
  return a + b;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager_Init();
  RefCount_CreateLock();
  Function_Register("bench_add", F_BenchAdd, 2);
  Function_FindByName("bench_add", &g_addSlot.id);
}

void BM_CompiledScriptCall(benchmark::State& state) {
  Setup();
  RValue a = compiled::Real(1.5), b = compiled::Real(2.25), result;
  for (auto _ : state) {
    compiled::CallCompiled(tkl_Script_add2, nullptr, nullptr, result, a, b);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_CompiledScriptCall);

void BM_BuiltinCallThroughSlot(benchmark::State& state) {
  Setup();
  RValue a = compiled::Real(1.5), b = compiled::Real(2.25), result;
  for (auto _ : state) {
    compiled::CallBuiltin(nullptr, nullptr, result, g_addSlot, a, b);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_BuiltinCallThroughSlot);

void BM_PlainCall(benchmark::State& state) {
  Setup();
  RValue a = compiled::Real(1.5), b = compiled::Real(2.25), result;
  for (auto _ : state) {
    result = PlainAdd(a, b);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_PlainCall);

}  // namespace
