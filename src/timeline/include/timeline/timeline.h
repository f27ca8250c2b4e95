// Time lines: moments at step times, each running an event record or a script. The time-line
// loader and the time-line built-ins of the sequences subsystem grow this table.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/event.h"

struct TimeLineMoment {
  int32_t time = 0;    // the step the moment runs at
  int32_t action = 0;  // odd: script (action >> 1); even: the moment's event
  CEvent event;
};

class CTimeLine {
 public:
  int32_t GetMomentCount() const { return static_cast<int32_t>(moments_.size()); }
  // The step time of a moment, 0 outside the moments.
  int32_t GetMomentTime(int32_t position) const;
  // The moment's action word and event; null outside the moments.
  const TimeLineMoment* GetMoment(int32_t position) const;
  // The first moment whose time is at or after `time` (the moment count when none).
  int32_t FindFirstAtOrAfter(double time) const;
  // The last moment whose time is at or before `time` (-1 when none).
  int32_t FindLastAtOrBefore(double time) const;
  // Inserts a moment running script `script` (action 2 x script + 1) after the last moment
  // whose time is at or below the step; nothing when a moment of exactly that time exists.
  void AddMoment(int32_t step, int32_t script);
  // Inserts a moment running code index `codeIndex` as its event, in the same place.
  void AddMomentCode(int32_t step, int32_t codeIndex);
  void Clear() { moments_.clear(); }

 private:
  TimeLineMoment* Insert(int32_t step);
  std::vector<TimeLineMoment> moments_;  // ascending times
};

// Appends an empty time line named "__newtimeline%d" (its index); returns the index.
int32_t TimeLine_Add();
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// The slot's name or "<undefined>".
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_CountUsed();
void TimeLine_FreeAll();
