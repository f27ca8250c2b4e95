// Object runtime costs: [[Get]] and [[Put]] of a struct member by name (compare with
// BM_StructMemberReadById and BM_StructMemberWriteById of the object benchmarks), and the
// shortest text of doubles beside std::to_chars.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/gc.h"
#include "runtime/js_number.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

#include "bench_support.h"

namespace {

using benchsupport::CleanEnd;
using benchsupport::CleanStart;

// An ordinary object with eight members m0..m7.
KZObjectBase* EightMembers(RValue& holder) {
  JS_InitOrdinaryObject(holder);
  for (int i = 0; i < 8; ++i) {
    char name[8];
    snprintf(name, sizeof name, "m%d", i);
    JS_SetMember(holder.obj, name, RValue_Real(i), 7);
  }
  return holder.obj;
}

void BM_JsGetByName(benchmark::State& state) {
  CleanStart();
  RValue holder;
  KZObjectBase* object = EightMembers(holder);
  double sum = 0;
  for (auto _ : state) {
    RValue out;
    JS_GetProperty(object, out, "m4");
    sum += out.real;
    benchmark::DoNotOptimize(sum);
  }
  CleanEnd();
}
BENCHMARK(BM_JsGetByName);

void BM_JsPutByName(benchmark::State& state) {
  CleanStart();
  RValue holder;
  KZObjectBase* object = EightMembers(holder);
  double n = 0;
  for (auto _ : state) {
    RValue value = RValue_Real(++n);
    benchmark::DoNotOptimize(JS_PutProperty(object, value, "m4", false));
  }
  CleanEnd();
}
BENCHMARK(BM_JsPutByName);

std::vector<double> MillionDoubles() {
  std::mt19937_64 random(48);
  std::vector<double> values;
  values.reserve(1000000);
  while (values.size() < 1000000) {
    double d = std::bit_cast<double>(random());
    if (std::isfinite(d) && d != 0) values.push_back(d);
  }
  return values;
}

// Per iteration: the text of a million doubles.
void BM_NumberFormatMillion(benchmark::State& state) {
  const std::vector<double> values = MillionDoubles();
  char buffer[256];
  for (auto _ : state) {
    for (double d : values) benchmark::DoNotOptimize(Number_FormatDouble(buffer, d, 0, sizeof buffer));
  }
}
BENCHMARK(BM_NumberFormatMillion)->Unit(benchmark::kMillisecond);

void BM_ToCharsMillion(benchmark::State& state) {
  const std::vector<double> values = MillionDoubles();
  char buffer[256];
  for (auto _ : state) {
    for (double d : values)
      benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
  }
}
BENCHMARK(BM_ToCharsMillion)->Unit(benchmark::kMillisecond);

}  // namespace
