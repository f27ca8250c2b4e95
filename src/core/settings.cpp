// The process-wide host settings and their thread-safe flag accessors.
#include "core/settings.h"

#include <atomic>

RunnerSettings g_RunnerSettings;

void RunnerSettings_Reset() {
  g_RunnerSettings = RunnerSettings{};
}

bool RunnerSettings_OutputDebugString() {
  return std::atomic_ref<bool>(g_RunnerSettings.outputDebugString).load(std::memory_order_relaxed);
}

void RunnerSettings_SetOutputDebugString(bool on) {
  std::atomic_ref<bool>(g_RunnerSettings.outputDebugString).store(on, std::memory_order_relaxed);
}

bool RunnerSettings_VersionFlag() {
  return std::atomic_ref<bool>(g_RunnerSettings.versionFlag).load(std::memory_order_relaxed);
}

void RunnerSettings_SetVersionFlag(bool on) {
  std::atomic_ref<bool>(g_RunnerSettings.versionFlag).store(on, std::memory_order_relaxed);
}
