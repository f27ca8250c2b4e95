// The profiler's samples around built-in calls (kind 0, the registry index), code blocks
// (kind 1, the code index) and the engine sections (kind 6) of libraries below the host, such as
// collision tests and sprite draws. The hook is null whenever profiling is off, so an unprofiled
// call costs one test.
#pragma once

#include <cstdint>

using ProfileSampleHook = void (*)(int32_t kind, int32_t id, bool enter);
extern ProfileSampleHook g_ProfileSampleHook;

// Opens a sample for the scope and closes it on the way out, also when a script error passes.
class ProfileSampleGuard {
 public:
  ProfileSampleGuard(int32_t kind, int32_t id) : hook_(g_ProfileSampleHook) {
    if (hook_ != nullptr) hook_(kind, id, true);
  }
  ~ProfileSampleGuard() {
    if (hook_ != nullptr) hook_(0, 0, false);
  }
  ProfileSampleGuard(const ProfileSampleGuard&) = delete;
  ProfileSampleGuard& operator=(const ProfileSampleGuard&) = delete;

 private:
  ProfileSampleHook hook_;
};
