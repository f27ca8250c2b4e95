// The time-line table.
#include "timeline/timeline.h"

#include <algorithm>

#include "core/named_slots.h"

namespace {

NamedSlots<CTimeLine> g_timeLines;

}  // namespace

int32_t CTimeLine::GetMomentTime(int32_t position) const {
  const TimeLineMoment* moment = GetMoment(position);
  return moment != nullptr ? moment->time : 0;
}

const TimeLineMoment* CTimeLine::GetMoment(int32_t position) const {
  if (position < 0 || position >= GetMomentCount()) return nullptr;
  return &moments_[static_cast<size_t>(position)];
}

int32_t CTimeLine::FindFirstAtOrAfter(double time) const {
  auto it = std::find_if(moments_.begin(), moments_.end(),
                         [time](const TimeLineMoment& m) { return m.time >= time; });
  return static_cast<int32_t>(it - moments_.begin());
}

int32_t CTimeLine::FindLastAtOrBefore(double time) const {
  for (int32_t i = GetMomentCount() - 1; i >= 0; --i) {
    if (moments_[static_cast<size_t>(i)].time <= time) return i;
  }
  return -1;
}

TimeLineMoment* CTimeLine::Insert(int32_t step) {
  auto it = std::find_if(moments_.begin(), moments_.end(),
                         [step](const TimeLineMoment& m) { return m.time >= step; });
  if (it != moments_.end() && it->time == step) return nullptr;
  it = moments_.insert(it, TimeLineMoment{});
  it->time = step;
  return &*it;
}

void CTimeLine::AddMoment(int32_t step, int32_t script) {
  if (TimeLineMoment* moment = Insert(step)) moment->action = 2 * script + 1;
}

void CTimeLine::AddMomentCode(int32_t step, int32_t codeIndex) {
  if (TimeLineMoment* moment = Insert(step)) moment->event.SetCode(codeIndex);
}

int32_t TimeLine_Add() {
  return g_timeLines.Add("__newtimeline");
}

CTimeLine* TimeLine_Get(int32_t index) {
  return g_timeLines.Get(index);
}

bool TimeLine_Exists(int32_t index) {
  return TimeLine_Get(index) != nullptr;
}

const char* TimeLine_GetName(int32_t index) {
  return g_timeLines.Name(index);
}

int32_t TimeLine_CountUsed() {
  return g_timeLines.CountUsed();
}

void TimeLine_FreeAll() {
  g_timeLines.Clear();
}
