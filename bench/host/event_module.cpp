// The benchmark module's empty events and its world.
#include "event_module.h"

#include "core/lock.h"
#include "core/memory.h"
#include "host/events.h"
#include "host/runner.h"
#include "room/object.h"
#include "runtime/gc.h"
#include "runtime/link.h"
#include "runtime/object.h"

namespace benchevents {

CODE_TABLE_DEFINE_LINK(Link_GetCompiledCodeInfo, BENCHEVENTS_CODE, BENCHEVENTS_NONE,
                       BENCHEVENTS_NONE, BENCHEVENTS_NONE)

#define BENCHEVENTS_EMPTY_(symbol, name)                                                           \
  RValue* symbol(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) { \
    compiled::Frame frame(name, self, result);                                                     \
    return result;                                                                                 \
  }
BENCHEVENTS_CODE(BENCHEVENTS_EMPTY_)

uint64_t& WorldToken() {
  static uint64_t token = 0;
  return token;
}

void ResetProcess() {
  Host_ResetProcessState();
  Room_SetCurrent(nullptr);
  ++WorldToken();
}

World& SetUp() {
  return OwnWorld<World>(MakeWorld);
}

World* MakeWorld() {
  auto* w = new World;
  {
    MemoryManager_Init();
    RefCount_CreateLock();
    GC_Init();
    // As in the runner, the root container exists before any room lists an instance, so the
    // world's instances stay rooted when a benchmark collects.
    GC_CreateRootContainer();
    Link_InstallFrom(Link_GetCompiledCodeInfo);
    Events_InstallServices();
    w->room = std::make_unique<CRoom>();
    Room_SetCurrent(w->room.get());
    for (int o = 0; o < kObjects; ++o) {
      CObjectGM* object = Object_Get(Object_Add(("obj_" + std::to_string(o)).c_str(), -1));
      object->AddEvent(EVENT_STEP, EVENT_STEP_BEGIN, CODE_bench_begin_step);
      object->AddEvent(EVENT_STEP, EVENT_STEP_NORMAL, CODE_bench_step);
      object->AddEvent(EVENT_STEP, EVENT_STEP_END, CODE_bench_end_step);
      object->AddEvent(EVENT_ALARM, 0, CODE_bench_alarm_0);
    }
    ObjectLists_Rebuild();
    for (int i = 0; i < kInstances; ++i)
      w->instances.push_back(Instance_Create(i % 640, i % 480, i % kObjects));
  }
  return w;
}

}  // namespace benchevents
