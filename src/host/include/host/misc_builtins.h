// The miscellaneous built-ins: object event calls, the native-library built-ins, debug output
// and the debug_event command words, the overlay switch, extension options and the game speed,
// registered in their family's order with the rows other modules own.
#pragma once

#include <cstdint>

// Registers the family ("Misc.."): the external_* rows only while the Steam flag is clear, the
// collector rows only for version-2 data.
void Function_Misc_Register();

// The switches debug_event sets (process-wide).
struct MiscSwitches {
  bool interpreterTrace = false;     // "VMTraceOn"/"VMTraceOff"; also the interpreter's trace
  bool ignoreBadReferences = false;  // "VMBadRefsIgnore"/"VMBadRefsCrash"
  bool breakOnError = false;         // "BreakOnError": a traced process stops at an error
};
MiscSwitches& Misc_Switches();
// With "BreakOnError" set and a debugger tracing the process, raises SIGTRAP for it; an
// untraced process goes on (a plain SIGTRAP would end the game).
void Misc_BreakOnErrorIfTraced();

// Counts of the registries the "ResourceCounts" report shows that live above the host (null:
// the line shows 0 until the owner installs its counter; the particle systems have none yet).
struct MiscResourceCounters {
  int32_t (*surfaces)() = nullptr;
  int32_t (*audioEmitters)() = nullptr;
  int32_t (*particleSystems)() = nullptr;
  int32_t (*particleTypes)() = nullptr;
  int32_t (*particleEmitters)() = nullptr;
};
MiscResourceCounters& Misc_ResourceCounters();

// The overlay flag word (bit 0 menu, 1 timing bars and rate, 3 menu switches, 4 and 5 audio
// pages): "-debug", "-audiodebug", the options ini, show_debug_overlay and the overlay menu.
uint32_t& DebugOverlay_Flags();

// Back to the process-start state.
void Misc_Reset();
