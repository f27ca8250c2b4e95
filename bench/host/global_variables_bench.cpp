// Global and view built-in variables through the variables-by-id path (registry dispatch, the
// getter or setter, the number conversion, the current room's record) against plain C++ field
// access on the same room.
#include <benchmark/benchmark.h>

#include "event_module.h"
#include "host/global_variables.h"
#include "room/room.h"
#include "runtime/variable_access.h"

namespace {

struct Fixture {
  CInstance* self = nullptr;
  CRoom* room = nullptr;
  int32_t roomSpeed = -1;
  int32_t xview = -1;
};

Fixture& Setup() {
  return benchevents::OwnWorld<Fixture>([] {
    benchevents::World& world = *benchevents::MakeWorld();
    Variable_SetBuiltinAccessorProvider(Host_BuiltinAccessor);
    Variable_InitBuiltIns();
    return new Fixture{world.instances.front(), world.room.get(),
                       Variable_FindBuiltin("room_speed"), Variable_FindBuiltin("view_xview")};
  });
}

void BM_ReadRoomSpeedById(benchmark::State& state) {
  Fixture& f = Setup();
  RValue out;
  for (auto _ : state) {
    Variable_GetValueById(f.self, f.roomSpeed, ARRAY_INDEX_NONE, &out, false, false);
    benchmark::DoNotOptimize(out.real);
  }
}
BENCHMARK(BM_ReadRoomSpeedById);

void BM_WriteViewXViewById(benchmark::State& state) {
  Fixture& f = Setup();
  RValue values[2] = {RValue_Real(100), RValue_Real(200)};
  int n = 0;
  for (auto _ : state)
    Variable_SetValueById(f.self, f.xview, 3, values[++n & 1]);
  benchmark::DoNotOptimize(f.room->views[3].x);
}
BENCHMARK(BM_WriteViewXViewById);

void BM_PlainRoomSpeedRead(benchmark::State& state) {
  Fixture& f = Setup();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.room);
    double speed = f.room->speed;
    benchmark::DoNotOptimize(speed);
  }
}
BENCHMARK(BM_PlainRoomSpeedRead);

void BM_PlainViewXViewWrite(benchmark::State& state) {
  Fixture& f = Setup();
  const double values[2] = {100, 200};
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.room);
    f.room->views[3].x = static_cast<float>(values[++n & 1]);
    benchmark::DoNotOptimize(f.room->views[3].x);
  }
}
BENCHMARK(BM_PlainViewXViewWrite);

}  // namespace
