// Tile maps and room starts: tilemap_set and tilemap_get over every cell of a 256 x 256 map
// through the built-ins, against a plain loop over a std::vector<uint32_t>; and a room start
// with 2,000 instance records and four 256 x 256 tile maps (layers copied, instances made and
// bound to their layer, the room freed again), against memcpy of the same cells plus 2,000 plain
// records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "event_module.h"
#include "host/events.h"
#include "room/layers.h"
#include "room/object.h"
#include "room/tilemap_builtins.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/object.h"

namespace {

constexpr int32_t kSide = 256;
constexpr int32_t kRecords = 2000;
constexpr int32_t kMaps = 4;

BuiltinRoutine Routine(const char* name) {
  int32_t count = 0;
  const BuiltinListEntry* rows = Tilemap_BuiltinList(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (strcmp(rows[i].name, name) == 0) return rows[i].routine;
  }
  return nullptr;
}

// A room of its own with one 256 x 256 map; no tile set, so every word is stored.
struct MapWorld {
  CRoom room;
  int32_t map = -1;
};

MapWorld& Map() {
  return benchevents::OwnWorld<MapWorld>([] {
    benchevents::MakeWorld();
    auto* w = new MapWorld;
    CLayer* layer = Layer_Create(&w->room, 0, "Tiles");
    auto* e = new CLayerTilemapElement();
    e->width = e->height = kSide;
    e->cells.assign(size_t(kSide) * kSide, 0);
    w->map = Layer_AddElement(&w->room, layer, e, false);
    return w;
  });
}

void BM_TilemapSetGetBuiltins(benchmark::State& state) {
  MapWorld& w = Map();
  CRoom* saved = Room_Current();
  Room_SetCurrent(&w.room);
  BuiltinRoutine set = Routine("tilemap_set");
  BuiltinRoutine get = Routine("tilemap_get");
  RValue args[4] = {RValue_Real(w.map), RValue_Real(0), RValue_Real(0), RValue_Real(0)};
  RValue result;
  double sum = 0;
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        args[1] = RValue_Real(x + y);
        args[2] = RValue_Real(x);
        args[3] = RValue_Real(y);
        set(result, nullptr, nullptr, 4, args);
      }
    }
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        RValue at[3] = {args[0], RValue_Real(x), RValue_Real(y)};
        get(result, nullptr, nullptr, 3, at);
        sum += result.real;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  Room_SetCurrent(saved);
  state.SetItemsProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BM_TilemapSetGetBuiltins)->Unit(benchmark::kMillisecond);

void BM_PlainVectorSetGet(benchmark::State& state) {
  std::vector<uint32_t> cells(size_t(kSide) * kSide, 0);
  double sum = 0;
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x)
        cells[size_t(y) * kSide + size_t(x)] = static_cast<uint32_t>(x + y);
    }
    benchmark::ClobberMemory();
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x)
        sum += cells[size_t(y) * kSide + size_t(x)];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BM_PlainVectorSetGet)->Unit(benchmark::kMillisecond);

// The stored room: 2,000 records on an instances layer, four tile-map layers.
struct StartWorld {
  CRoom stored;
  int32_t object = -1;
};

StartWorld& Start() {
  return benchevents::OwnWorld<StartWorld>([] {
    benchevents::MakeWorld();
    auto* w = new StartWorld;
    w->object = Object_Add("bench_room_start", -1);
    ObjectLists_Rebuild();
    // The root container keeps every listed instance alive; a room's end lets go of its own.
    GC_CreateRootContainer();
    GC_SetBackgroundFreeRequest(false);
    GC_SetCallbackRootsSource([](KZObjectBase** out, int32_t) {
      out[0] = GC_GetRootContainer();
      return 1;
    });
    Room_SetGameHasLayers(true);
    CLayer* instances = Layer_Create(&w->stored, 0, "Instances");
    for (int32_t k = 0; k < kRecords; ++k) {
      RoomInstanceRecord r;
      r.id = 1000000 + k;
      r.object = w->object;
      r.x = k % 640;
      r.y = k % 480;
      w->stored.instanceRecords.push_back(r);
      auto* e = new CLayerInstanceElement();
      e->instanceId = r.id;
      e->id = Layer_NextElementId();
      Layer_LinkElement(&w->stored, instances, e, false);
    }
    for (int32_t m = 0; m < kMaps; ++m) {
      CLayer* layer = Layer_Create(&w->stored, 100 + m, "Tiles");
      auto* e = new CLayerTilemapElement();
      e->width = e->height = kSide;
      e->cells.assign(size_t(kSide) * kSide, static_cast<uint32_t>(m));
      Layer_AddElement(&w->stored, layer, e, false);
    }
    return w;
  });
}

void BM_RoomStartWithLayers(benchmark::State& state) {
  StartWorld& w = Start();
  CRoom* saved = Room_Current();
  for (auto _ : state) {
    auto* room = new CRoom();
    room->CopyFrom(w.stored, false, false);
    Room_SetCurrent(room);
    room->CreateInstances();
    room->CreateTiles();
    Layer_CreateRoomElements(room);
    benchmark::DoNotOptimize(room->activeCount);
    Layer_DestroyRoomElements(room);
    delete room;
    // The room's end lets go of its instances; the collector frees them.
    GC_Collect(0, 0, true);
  }
  Room_SetCurrent(saved);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RoomStartWithLayers)->Unit(benchmark::kMillisecond);

// What a room start must at least do: copy the cells and make as many records.
struct PlainInstance {
  char bytes[sizeof(CInstance)];
};

void BM_MemcpyCellsPlainRecords(benchmark::State& state) {
  std::vector<uint32_t> source(size_t(kSide) * kSide * kMaps, 1);
  for (auto _ : state) {
    std::vector<uint32_t> copy(source.size());
    std::memcpy(copy.data(), source.data(), source.size() * sizeof(uint32_t));
    std::vector<PlainInstance*> made;
    made.reserve(kRecords);
    for (int32_t k = 0; k < kRecords; ++k)
      made.push_back(new PlainInstance());
    benchmark::DoNotOptimize(made.data());
    benchmark::DoNotOptimize(copy.data());
    for (PlainInstance* p : made)
      delete p;
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MemcpyCellsPlainRecords)->Unit(benchmark::kMillisecond);

}  // namespace
