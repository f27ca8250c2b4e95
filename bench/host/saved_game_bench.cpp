// Saved games: Game_SaveToBuffer then Game_LoadFromBuffer's apply of a game with 2,000 global
// variables and one empty room, against writing and reading the same 2,000 values with the
// buffer's typed calls in a plain loop.
#include <benchmark/benchmark.h>

#include "event_module.h"
#include "core/lock.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/buffer_table.h"
#include "host/room_flow.h"
#include "host/run_state.h"
#include "host/saved_game.h"
#include "input/input.h"
#include "room/room.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variable_slot.h"

namespace {

constexpr int32_t kGlobals = 2000;

// The globals, an empty current room and a grow buffer (once per process).
struct SavedWorld {
  int32_t buffer = -1;
};

int32_t SetUp() {
  return benchevents::OwnWorld<SavedWorld>([] {
    MemoryManager_Init();
    RefCount_CreateLock();
    g_RunnerSettings.headless = true;
    GC_Init();
    Buffer_Init();
    IO_Init({});
    KZObjectBase* global = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    Variable_SetGlobalObject(global);
    Variable_SetGlobalCount(kGlobals);
    Variable_InitGlobalFlags();
    for (int32_t i = 0; i < kGlobals; ++i) {
      RValue* slot = global->GetSlot(100000 + i);
      slot->kind = VALUE_REAL;
      slot->real = i * 0.5;
    }
    RoomFlow_ResizeStored(1);
    RoomFlow_Store(0, new CRoom());
    Room_SetCurrent(RoomFlow_Stored(0));
    Run_State().room = 0;
    return new SavedWorld{Buffer_Create(65536, BUFFER_GROW, 1)};
  }).buffer;
}

void BM_SaveThenLoad(benchmark::State& state) {
  const int32_t index = SetUp();
  IBuffer* b = Buffer_Get(index);
  for (auto _ : state) {
    b->Seek(BUFFER_SEEK_START, 0);
    Game_SaveToBuffer(index);
    Game_QueueLoad(index);
    if (!Game_ApplyQueuedLoad()) state.SkipWithError("the load failed");
  }
  state.SetItemsProcessed(state.iterations() * kGlobals);
}
BENCHMARK(BM_SaveThenLoad);

void BM_PlainTypedLoop(benchmark::State& state) {
  const int32_t index = SetUp();
  IBuffer* b = Buffer_Get(index);
  KZObjectBase* global = Variable_GetGlobalObject();
  for (auto _ : state) {
    b->Seek(BUFFER_SEEK_START, 0);
    for (int32_t i = 0; i < kGlobals; ++i)
      b->WriteTyped(BUFFER_F64, *global->GetSlot(100000 + i));
    b->Seek(BUFFER_SEEK_START, 0);
    for (int32_t i = 0; i < kGlobals; ++i) {
      RValue v;
      b->ReadTyped(BUFFER_F64, v);
      global->GetSlot(100000 + i)->real = RValue_ToReal(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kGlobals);
}
BENCHMARK(BM_PlainTypedLoop);

}  // namespace
