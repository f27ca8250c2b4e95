// Small helpers of the player's tests: recorded key runs and reads of the player's variables.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "game_harness.h"

namespace gametest {

// `count` steps holding `keys`, then `after` steps holding nothing.
inline std::vector<inputtest::PlaybackStep> Hold(std::vector<uint8_t> keys, int count,
                                                 int after = 0) {
  std::vector<inputtest::PlaybackStep> steps(count);
  for (auto& s : steps)
    s.keys = keys;
  steps.resize(count + after);
  return steps;
}
inline std::vector<inputtest::PlaybackStep> Then(std::vector<inputtest::PlaybackStep> a,
                                                 const std::vector<inputtest::PlaybackStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A game variable of an instance as a number (NaN when it holds none).
inline double Get(CInstance* p, int32_t id) {
  return Snapshot(*compiled::AsObject(p)->FindOrCreateVariable(id)).real;
}
// A built-in variable of an instance by name.
inline double Builtin(CInstance* p, const char* name) {
  RValue out;
  Variable_GetValueById(compiled::AsObject(p), Variable_FindBuiltin(name), ARRAY_INDEX_NONE, &out,
                        false, false);
  return RValue_ToReal(out);
}
inline int32_t CountInstances(int32_t object) {
  int32_t n = 0;
  for (CInstance* i = GameTest::First(object); i != nullptr; i = i->objectNext)
    ++n;
  return n;
}
inline bool Printed(const TraceRow& row, const std::string& text) {
  return std::find(row.console.begin(), row.console.end(), text) != row.console.end();
}

}  // namespace gametest
