// The invariant check's handler slot and its default report.
#include "core/assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void DefaultHandler(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: engine invariant broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

// Read by any thread that checks an invariant; written by tests.
std::atomic<AssertHandler> g_handler{&DefaultHandler};

}  // namespace

AssertHandler Engine_SetAssertHandler(AssertHandler handler) {
  return g_handler.exchange(handler != nullptr ? handler : &DefaultHandler);
}

void Engine_AssertFailed(const char* condition, const char* file, int line) {
  g_handler.load()(condition, file, line);
}
