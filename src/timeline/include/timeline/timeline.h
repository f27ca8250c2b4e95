// Time lines: moments at step times, each running an event record or a script, and the table of
// time lines with their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/event.h"

// One moment. Its action is a small tagged word: odd is a script reference (2 x script + 1),
// even means the moment runs its own event.
struct TimeLineMoment {
  int32_t time = 0;    // the step the moment runs at
  int32_t action = 0;  // odd: script (action >> 1); even: the moment's event
  CEvent event;
};

class CTimeLine {
 public:
  virtual ~CTimeLine() = default;

  int32_t GetMomentCount() const { return static_cast<int32_t>(moments_.size()); }
  // The step time of a moment, 0 outside the moments.
  int32_t GetMomentTime(int32_t position) const;
  // The action word of a moment, 0 outside the moments.
  int32_t GetMomentEvent(int32_t position) const;
  // The moment's action word and event; null outside the moments.
  const TimeLineMoment* GetMoment(int32_t position) const;
  // The index of the moment at exactly `step`, or -1.
  int32_t FindMomentByTime(int32_t step) const;
  // The first moment whose time is at or after `time` (the moment count when none).
  int32_t FirstMomentAtOrAfter(double time) const;
  // The last moment whose time is at or before `time` (-1 when none).
  int32_t LastMomentAtOrBefore(double time) const;
  // Inserts a moment running script `script` (action 2 x script + 1) after the last moment
  // whose time is at or below the step; nothing when a moment of exactly that time exists.
  void AddMoment(int32_t step, int32_t script);
  // Inserts a moment running code index `codeIndex` as its event, in the same place.
  void AddMomentCode(int32_t step, int32_t codeIndex);
  // The moment at exactly `step` runs script `script` from now on (its event is dropped);
  // nothing without such a moment.
  void SetMomentScript(int32_t step, int32_t script);
  // Removes the moment at exactly `step`, if any.
  void DeleteMoment(int32_t step);
  void Clear() { moments_.clear(); }
  // Replaces the moments with those of a time-line record at file offset `record` of the
  // image: {name offset, M, M x {step, event list offset}}. Moments stored out of step order
  // are put in order (stable). False with `*error` set when the record or an event list does
  // not lie inside the image or two moments share a step; the time line is then empty.
  bool Load(const uint8_t* image, size_t imageSize, uint32_t record, std::string* error);
  // Prepares each moment's event under the time-line error context; false on the first
  // failure.
  bool Prepare() const;

 private:
  TimeLineMoment* Insert(int32_t step);
  std::vector<TimeLineMoment> moments_;  // ascending times, one moment per step
};

// Frees the table (every time line and name) and leaves it empty: before the data file is read.
void TimeLine_Init();
// Reads the "TMLN" chunk body at file offset `body` (`length` bytes) of the image into the
// table: {N, N x record offset (0: empty slot)}. False with `*error` set for a malformed chunk.
// `charge`, when given, is asked before each record for the work it takes (bytes copied, moments
// read): many slots may share one large record, so the reader alone cannot bound the work by the
// file size. Its false ends the load (it has reported why).
using TimeLineCharge = std::function<bool(uint64_t units)>;
bool TimeLine_Load(const uint8_t* image, size_t imageSize, uint32_t body, uint32_t length,
                   std::string* error, const TimeLineCharge& charge = {});
// Prepares every time line with the error context's object set to its index.
bool TimeLine_Prepare();
// Appends an empty time line named "__newtimeline%d" (its index); returns the index.
int32_t TimeLine_Add();
// Removes a time line; later ones move down one index and the last slot becomes empty. False
// for an index outside the table or an empty slot.
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// The lowest index holding a time line named exactly `name`, or -1. Unnamed ones never match.
int32_t TimeLine_FindByName(const char* name);
// The slot's name (null for an unnamed time line of the data file) or "<undefined>".
const char* TimeLine_GetName(int32_t index);
// Slots, empty ones included.
int32_t TimeLine_Count();
int32_t TimeLine_CountUsed();
// Shut-down: destroys every time line and frees the table.
void TimeLine_FreeAll();
