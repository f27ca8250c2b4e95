// Shared between the gesture recognisers and the gesture events.
#pragma once

#include <cstdint>
#include <vector>

// Appends a record to this step's queue (it owns the map and the ids).
void Gesture_PostRecord(int32_t kind, int32_t map, std::vector<int32_t> instances);
// The event-pass stamp of the running gesture step: instances made after it are not collected.
uint64_t Gesture_StepStamp();
// Window to room through the views (the window position without the hook).
void Gesture_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void Gesture_ResetSettings();
