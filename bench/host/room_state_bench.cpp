// A room's saved state: CRoom::SaveState then CRoom::LoadState of a room with 2,000 instances
// and two 256 x 256 tile maps through a grow buffer, against writing and reading as many values
// with the buffer's typed calls in a plain loop.
#include <benchmark/benchmark.h>

#include "data/buffer_table.h"
#include "event_module.h"
#include "host/events.h"
#include "room/layers.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/gc.h"
#include "runtime/ibuffer.h"
#include "runtime/object.h"

namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kInstances = 2000;
constexpr int32_t kMaps = 2;
// The values of one saved instance without variables or path state.
constexpr int32_t kInstanceValues = 46;

struct StateWorld {
  CRoom room;
  int32_t buffer = -1;
};

StateWorld& World() {
  return benchevents::OwnWorld<StateWorld>([] {
    benchevents::MakeWorld();
    auto* w = new StateWorld;
    const int32_t object = Object_Add("bench_room_state", -1);
    ObjectLists_Rebuild();
    GC_CreateRootContainer();
    GC_SetBackgroundFreeRequest(false);
    GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
      out[0] = GC_GetRootContainer();
      return 1;
    });
    Room_SetGameHasLayers(true);
    for (int32_t k = 0; k < kInstances; ++k)
      Room_EnterInstance(&w->room, new CInstance(1000000 + k, object, k % 640, k % 480));
    for (int32_t m = 0; m < kMaps; ++m) {
      CLayer* layer = Layer_Create(&w->room, 100 + m, "Tiles");
      auto* e = new CLayerTilemapElement();
      e->width = e->height = kSide;
      e->cells.assign(size_t(kSide) * kSide, static_cast<uint32_t>(m));
      Layer_AddElement(&w->room, layer, e, false);
    }
    w->buffer = Buffer_Create(1 << 20, BUFFER_GROW, 1);
    return w;
  });
}

void BM_RoomSaveLoadState(benchmark::State& state) {
  StateWorld& w = World();
  IBuffer* b = Buffer_Get(w.buffer);
  for (auto _ : state) {
    b->Seek(BUFFER_SEEK_START, 0);
    if (!w.room.SaveState(*b)) state.SkipWithError("save failed");
    b->Seek(BUFFER_SEEK_START, 0);
    auto* loaded = new CRoom();
    if (!loaded->LoadState(*b, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded->activeCount);
    delete loaded;
    GC_Collect(0, 0, true);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_RoomSaveLoadState)->Unit(benchmark::kMillisecond);

// The same number of values through WriteTyped and ReadTyped alone.
void BM_TypedBufferPlainLoop(benchmark::State& state) {
  StateWorld& w = World();
  IBuffer* b = Buffer_Get(w.buffer);
  const int64_t values = int64_t{kInstances} * kInstanceValues + int64_t{kMaps} * kSide * kSide;
  RValue v = RValue_Real(7);
  RValue out;
  double sum = 0;
  for (auto _ : state) {
    b->Seek(BUFFER_SEEK_START, 0);
    for (int64_t k = 0; k < values; ++k)
      b->WriteTyped(BUFFER_U32, v);
    b->Seek(BUFFER_SEEK_START, 0);
    for (int64_t k = 0; k < values; ++k) {
      b->ReadTyped(BUFFER_U32, out);
      sum += out.real;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_TypedBufferPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
