// Waiting in tests that run threads or wait on real time: poll a condition until it holds or a
// generous deadline passes, so a loaded machine only makes the wait longer, never the result
// different (a fixed number of polls or a fixed sleep is the scheduler's guess, not an event).
#pragma once

#include <chrono>
#include <thread>

namespace test {

// True as soon as condition() holds; false when it still does not once `limit` has passed.
// `poll` runs before each look (e.g. a tick that serves the connection being waited for).
template <typename Condition, typename Poll>
bool WaitUntil(Condition condition, Poll poll,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    poll();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return WaitUntil(condition, [] {}, limit);
}

}  // namespace test
