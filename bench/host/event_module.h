// A small compiled module for the event benchmarks: empty Begin Step, Step, End Step and Alarm 0
// events, 20 objects bound to them and 10,000 instances in a current room.
#pragma once

#include <memory>
#include <vector>

#include "room/room.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"

namespace benchevents {

#define BENCHEVENTS_CODE(X)               \
  X(bench_begin_step, "bench_begin_step") \
  X(bench_step, "bench_step")             \
  X(bench_end_step, "bench_end_step")     \
  X(bench_alarm_0, "bench_alarm_0")
#define BENCHEVENTS_NONE(X)

CODE_TABLE_DECLARE(BENCHEVENTS_CODE, BENCHEVENTS_NONE, BENCHEVENTS_NONE, BENCHEVENTS_NONE)

constexpr int kObjects = 20;
constexpr int kInstances = 10000;

struct World {
  std::unique_ptr<CRoom> room;
  std::vector<CInstance*> instances;  // in creation order, objects interleaved
};
// The module linked, the objects made and the instances created (once per process).
World& SetUp();

}  // namespace benchevents
