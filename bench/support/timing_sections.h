// The frame loop's debug-timing sections, timed for a benchmark: the hooks kept from the runner
// still run, and each section's name and length go to the benchmark as it closes ("Update" is
// the game step's update stage, "Draw" the room drawing).
#pragma once

#include <cstdint>

#include "data/timing.h"
#include "host/frame_services.h"

namespace benchsupport {

using SectionSink = void (*)(const char* name, int64_t micros);

// The runner's services as they were before the benchmark took them over.
inline FrameServices g_runnerServices;
inline SectionSink g_sectionSink = nullptr;
inline const char* g_openSection = nullptr;
inline int64_t g_openSectionStart = 0;

inline void TimingSectionBegin(const char* name, uint32_t colour) {
  g_openSection = name;
  g_openSectionStart = Timing_Time();
  if (g_runnerServices.debugTimingBegin != nullptr)
    g_runnerServices.debugTimingBegin(name, colour);
}

inline void TimingSectionEnd() {
  if (g_runnerServices.debugTimingEnd != nullptr) g_runnerServices.debugTimingEnd();
  if (g_openSection != nullptr && g_sectionSink != nullptr)
    g_sectionSink(g_openSection, Timing_Time() - g_openSectionStart);
  g_openSection = nullptr;
}

// Keeps the runner's services (g_runnerServices) and puts the section timers in their place;
// returns the services for the benchmark's other hooks.
inline FrameServices& TimeSections(SectionSink sink) {
  FrameServices& services = Frame_Services();
  g_runnerServices = services;
  g_sectionSink = sink;
  services.debugTimingBegin = TimingSectionBegin;
  services.debugTimingEnd = TimingSectionEnd;
  return services;
}

}  // namespace benchsupport
