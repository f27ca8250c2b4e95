// Shared between the input files: the record and playback file and the virtual-key step.
#pragma once

#include <cstdint>
#include <type_traits>

#include "input/hooks.h"
#include "input/input.h"

// The hooks the other subsystems installed (Input_Hooks() is the public way to them).
extern InputHooks g_inputHooks;

// Opens the record or playback file of the settings (playback wins); closes any open one.
void IO_OpenRecordFile(const InputSettings& settings);
void IO_CloseRecordFile();
bool IO_PlaybackOn();
bool IO_RecordOn();
void IO_RecordWriteFrame();
void IO_PlaybackReadFrame();

// The virtual-key table's life and per-step merge.
void IO_VirtualKeysCreate();
void IO_VirtualKeysFree();
void IO_UpdateVirtualKeys();

// The event passes' walk: the eligible instances (against `stamp`) of every object that has
// event (type, subtype), listed before the first visit and asked again before each one.
void IO_ForEachEligible(int32_t type, int32_t subtype, uint64_t stamp,
                        void (*visit)(CInstance* instance, void* context), void* context);
template <typename Visit>
void IO_ForEachEligibleDo(int32_t type, int32_t subtype, uint64_t stamp, Visit&& visit) {
  using V = std::remove_reference_t<Visit>;
  IO_ForEachEligible(
      type, subtype, stamp, [](CInstance* i, void* c) { (*static_cast<V*>(c))(i); }, &visit);
}
// A new event-pass stamp (0 without the hook).
uint64_t IO_NewPassStamp();
