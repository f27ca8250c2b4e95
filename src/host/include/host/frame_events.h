// The per-frame event passes of the game step: step events, time-line moments, alarms and the
// room, boundary and view events; and the alarm built-ins.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct CInstance;

// Begin Step (1), Step (0) or End Step (2) on every instance of the objects that have it.
void Run_StepEvents(int32_t subtype);
// Advances the running time lines of the current room's instances, performing their moments.
void Run_TimeLines();
// Runs one moment of a time line as the running event (type 100000).
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);
// Counts down the alarms of the objects that have the alarm's event; fires those reaching 0.
void Run_AlarmEvents();
// Outside Room, Intersect Boundary, and the outside and boundary events of the eight views.
void Run_OtherEvents();

// The asynchronous Other event of a kind (60 to 64, 67 to 75; others do nothing): the current
// room's sequences first, then every instance whose object has it, performed directly (no
// room-change filter and no exception handler: a script exception leaves to the caller).
void Perform_AsyncEvent(int32_t kind);

// alarm_get(index) and alarm_set(index, value).
void F_AlarmGet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AlarmSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Registers alarm_get and alarm_set.
void FrameEvents_RegisterBuiltins();
