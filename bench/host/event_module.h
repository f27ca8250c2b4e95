// A small compiled module for the event benchmarks: empty Begin Step, Step, End Step and Alarm 0
// events, 20 objects bound to them and 10,000 instances in a current room.
#pragma once

#include <cstdint>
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

// Every benchmark sets up its own world. The host's process state is reset (every object, room
// and registry goes with it) and the world made again whenever the last world made was another
// benchmark's, or a benchmark that loads games reset the state itself: whatever ran before, and
// whichever filter chose the benchmarks, each finds only what it made. A world left behind is
// never touched again (its parts went with the reset), so it is not freed either.
void ResetProcess();
uint64_t& WorldToken();  // advances with every reset and every world made
template <typename T, typename Make>
T& OwnWorld(Make make) {
  static T* world = nullptr;
  static uint64_t token = 0;
  if (world == nullptr || token != WorldToken()) {
    ResetProcess();
    world = make();
    token = ++WorldToken();
  }
  return *world;
}

// The module linked, the objects made and the instances created, in a fresh process state: the
// part of every world of these benchmarks (the ones that build more on it call this inside
// their own OwnWorld).
World* MakeWorld();
// The world of the benchmarks that need nothing more.
World& SetUp();

}  // namespace benchevents
