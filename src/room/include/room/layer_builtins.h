// The layer registration list: layer, background, sprite, instance-element, tile-map and
// sequence-element built-ins in the list's own order, and the state the layer rows own (the
// forced draw depth; the target room index lives with the layers).
#pragma once

#include <cstdint>

#include "room/layers.h"
#include "runtime/function.h"

// The forced draw depth that the layer drawer uses for every layer while the flag is set; kept
// across rooms.
struct LayerDrawDepth {
  bool forced = false;
  float depth = 0.0f;  // within -16000..16000
};
LayerDrawDepth& Layer_ForcedDrawDepth();

// What sequence elements ask of the sequence manager (each may stay null: elements then have no
// playing instance). The record is the sequence manager's playing instance.
struct LayerSequenceState {
  int32_t sequence = -1;
  float headPosition = 0.0f, previousHeadPosition = 0.0f;
  float headDirection = 1.0f;
  float speedScale = 1.0f;
  bool paused = false, finished = false;
};
struct LayerSequenceHooks {
  // The playing instance of an id, null when there is none.
  LayerSequenceState* (*instance)(int32_t instanceId) = nullptr;
  // The length in frames of a sequence; false when the index names none.
  bool (*length)(int32_t sequence, float* frames) = nullptr;
  // The sequence an argument names (an object, a name or an index), -1 for none.
  int32_t (*fromValue)(const RValue& value) = nullptr;
  // The instance's event (type, subtype), as its event functions run it.
  void (*performEvent)(int32_t instanceId, int32_t type, int32_t subtype) = nullptr;
  // Resumes the paused sounds of the instance's audio tracks.
  void (*resumeSounds)(int32_t instanceId) = nullptr;
  // Pauses the instance with its sounds and driven instances (null: the flag alone).
  void (*pause)(int32_t instanceId) = nullptr;
  // The sequence and the playing instance as object values (not owned); false when unavailable.
  bool (*sequenceObject)(int32_t sequence, RValue* out) = nullptr;
  bool (*instanceObject)(int32_t instanceId, RValue* out) = nullptr;
};
LayerSequenceHooks& Layer_SequenceHooks();

// Back to the start of a run: the forced draw depth.
void LayerBuiltins_Reset();

// The whole list in registration order (the tile-map rows at their place), and its
// registration (it closes the "Vanto.." family).
const BuiltinListEntry* Layer_BuiltinList(int32_t* count);
void Layer_RegisterBuiltins();
