// Built-in instance variables through the variables-by-id path (registry dispatch, getter or
// setter, number conversion, the instance's own operation) against a plain field access and the
// same single-precision maths inline.
#include <benchmark/benchmark.h>

#include <cmath>

#include "event_module.h"
#include "room/instance.h"
#include "room/variables.h"
#include "runtime/variable_access.h"

namespace {

struct Fixture {
  CInstance* instance = nullptr;
  int32_t x = -1;
  int32_t hspeed = -1;
};

Fixture& Setup() {
  return benchevents::OwnWorld<Fixture>([] {
    benchevents::World& world = *benchevents::MakeWorld();
    Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
    Variable_InitBuiltIns();
    return new Fixture{world.instances.front(), Variable_FindBuiltin("x"),
                       Variable_FindBuiltin("hspeed")};
  });
}

void BM_ReadXById(benchmark::State& state) {
  Fixture& f = Setup();
  RValue out;
  for (auto _ : state) {
    Variable_GetValueById(f.instance, f.x, ARRAY_INDEX_NONE, &out, false, false);
    benchmark::DoNotOptimize(out.real);
  }
}
BENCHMARK(BM_ReadXById);

void BM_WriteXById(benchmark::State& state) {
  Fixture& f = Setup();
  RValue values[2] = {RValue_Real(1), RValue_Real(2)};
  int n = 0;
  for (auto _ : state)
    Variable_SetValueById(f.instance, f.x, ARRAY_INDEX_NONE, values[++n & 1]);
}
BENCHMARK(BM_WriteXById);

// Each write changes hspeed, so speed and direction are recomputed every time.
void BM_WriteHSpeedById(benchmark::State& state) {
  Fixture& f = Setup();
  RValue values[2] = {RValue_Real(3), RValue_Real(-2)};
  int n = 0;
  for (auto _ : state)
    Variable_SetValueById(f.instance, f.hspeed, ARRAY_INDEX_NONE, values[++n & 1]);
}
BENCHMARK(BM_WriteHSpeedById);

struct PlainMotion {
  float x = 0, hspeed = 0, vspeed = -4, speed = 0, direction = 0;
  uint32_t flags = 0;
};

void BM_PlainFieldReadWrite(benchmark::State& state) {
  PlainMotion m;
  float values[2] = {1, 2};
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&m);
    m.x = values[++n & 1];
    benchmark::DoNotOptimize(m.x);
  }
}
BENCHMARK(BM_PlainFieldReadWrite);

// The same recomputation as the hspeed write, inline on plain fields.
void BM_PlainHSpeedMaths(benchmark::State& state) {
  PlainMotion m;
  float values[2] = {3, -2};
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&m);
    const float h = values[++n & 1];
    if (h == m.hspeed) continue;
    m.hspeed = h;
    const float a = std::atan2(m.vspeed, h) * 180.0f / 3.1415927f;
    float d = a <= 0.0f ? -a : 360.0f - a;
    if (std::fabs(d - std::round(d)) < 0.0001f) d = std::round(d);
    m.direction = std::fmod(d, 360.0f);
    float s = std::sqrt(h * h + m.vspeed * m.vspeed);
    if (std::fabs(s - std::round(s)) < 0.0001f) s = std::round(s);
    m.speed = s;
    m.flags |= 0x8;
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_PlainHSpeedMaths);

}  // namespace
