// The time-line table and the moments of one time line.
#include "timeline/timeline.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "core/asset_table.h"
#include "runtime/services.h"

namespace {

// Names are the table's copies: a name read from the data file outlives the file image this
// way, and a time line of the data file without a name reads as null.
AssetTable<CTimeLine> g_timeLines(nullptr);

bool ReadU32(const uint8_t* image, size_t size, uint64_t offset, uint32_t* out) {
  if (offset > size || size - offset < 4) return false;
  std::memcpy(out, image + offset, 4);  // the data file is little-endian, as is the host
  return true;
}

// The NUL-terminated text at a file offset, or nothing when it runs past the image.
std::optional<std::string> ReadText(const uint8_t* image, size_t size, uint32_t offset) {
  if (offset >= size) return std::nullopt;
  const void* end = std::memchr(image + offset, 0, size - offset);
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(image) + offset,
                     static_cast<const char*>(end));
}

}  // namespace

int32_t CTimeLine::GetMomentTime(int32_t position) const {
  const TimeLineMoment* moment = GetMoment(position);
  return moment != nullptr ? moment->time : 0;
}

int32_t CTimeLine::GetMomentEvent(int32_t position) const {
  const TimeLineMoment* moment = GetMoment(position);
  return moment != nullptr ? moment->action : 0;
}

const TimeLineMoment* CTimeLine::GetMoment(int32_t position) const {
  if (position < 0 || position >= GetMomentCount()) return nullptr;
  return &moments_[static_cast<size_t>(position)];
}

int32_t CTimeLine::FindMomentByTime(int32_t step) const {
  const int32_t i = FirstMomentAtOrAfter(step);
  return i < GetMomentCount() && moments_[static_cast<size_t>(i)].time == step ? i : -1;
}

int32_t CTimeLine::FirstMomentAtOrAfter(double time) const {
  auto it = std::find_if(moments_.begin(), moments_.end(),
                         [time](const TimeLineMoment& m) { return m.time >= time; });
  return static_cast<int32_t>(it - moments_.begin());
}

int32_t CTimeLine::LastMomentAtOrBefore(double time) const {
  for (int32_t i = GetMomentCount() - 1; i >= 0; --i) {
    if (moments_[static_cast<size_t>(i)].time <= time) return i;
  }
  return -1;
}

TimeLineMoment* CTimeLine::Insert(int32_t step) {
  const int32_t at = FirstMomentAtOrAfter(step);
  if (at < GetMomentCount() && moments_[static_cast<size_t>(at)].time == step) return nullptr;
  auto it = moments_.insert(moments_.begin() + at, TimeLineMoment{});
  it->time = step;
  return &*it;
}

void CTimeLine::AddMoment(int32_t step, int32_t script) {
  if (TimeLineMoment* moment = Insert(step)) moment->action = 2 * script + 1;
}

void CTimeLine::AddMomentCode(int32_t step, int32_t codeIndex) {
  if (TimeLineMoment* moment = Insert(step)) moment->event.SetCode(codeIndex);
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
  const int32_t at = FindMomentByTime(step);
  if (at < 0) return;
  TimeLineMoment& moment = moments_[static_cast<size_t>(at)];
  moment.action = 2 * script + 1;
  moment.event = CEvent{};  // nothing runs the displaced event any more
}

void CTimeLine::DeleteMoment(int32_t step) {
  const int32_t at = FindMomentByTime(step);
  if (at >= 0) moments_.erase(moments_.begin() + at);
}

bool CTimeLine::Load(const uint8_t* image, size_t imageSize, uint32_t record,
                     std::string* error) {
  Clear();
  uint32_t count = 0;
  if (!ReadU32(image, imageSize, uint64_t{record} + 4, &count)) {
    *error = "record at " + std::to_string(record) + " lies outside the file";
    return false;
  }
  const uint64_t first = uint64_t{record} + 8;
  if (first > imageSize || (imageSize - first) / 8 < count) {
    *error = std::to_string(count) + " moments of the record at " + std::to_string(record) +
             " do not fit the file";
    return false;
  }
  moments_.resize(count);
  for (uint32_t m = 0; m < count; ++m) {
    uint32_t step = 0, list = 0;
    ReadU32(image, imageSize, first + 8 * uint64_t{m}, &step);
    ReadU32(image, imageSize, first + 8 * uint64_t{m} + 4, &list);
    TimeLineMoment& moment = moments_[m];
    moment.time = static_cast<int32_t>(step);
    // Offset 0 is a moment without code.
    if (list != 0 && !moment.event.LoadFromChunk(image, imageSize, list)) {
      *error = "moment " + std::to_string(m) + ": event list at " + std::to_string(list) +
               " lies outside the file";
      Clear();
      return false;
    }
  }
  // The searches need ascending steps, one moment per step.
  std::stable_sort(moments_.begin(), moments_.end(),
                   [](const TimeLineMoment& a, const TimeLineMoment& b) { return a.time < b.time; });
  for (size_t m = 1; m < moments_.size(); ++m) {
    if (moments_[m].time == moments_[m - 1].time) {
      *error = "two moments at step " + std::to_string(moments_[m].time);
      Clear();
      return false;
    }
  }
  return true;
}

bool CTimeLine::Prepare() const {
  RunningEvent& context = Event_Current();
  context.type = EVENT_TYPE_TIMELINE;
  for (const TimeLineMoment& moment : moments_) {
    context.number = moment.time;
    CEvent event = moment.event;
    if (!event.Compile()) return false;
  }
  return true;
}

void TimeLine_Init() {
  g_timeLines.Clear();
}

bool TimeLine_Load(const uint8_t* image, size_t imageSize, uint32_t body, uint32_t length,
                   std::string* error, const TimeLineCharge& charge) {
  uint32_t count = 0;
  if (length < 4 || !ReadU32(image, imageSize, body, &count)) {
    *error = "body of " + std::to_string(length) + " bytes is too short";
    return false;
  }
  if ((length - 4) / 4 < count) {
    *error = std::to_string(count) + " time lines do not fit the body";
    return false;
  }
  AssetTable<CTimeLine> slots(nullptr);
  slots.Resize(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = 0, nameOffset = 0;
    ReadU32(image, imageSize, uint64_t{body} + 4 + 4 * uint64_t{i}, &record);
    if (record == 0) continue;
    if (!ReadU32(image, imageSize, record, &nameOffset)) {
      *error = "time line " + std::to_string(i) + ": record at " + std::to_string(record) +
               " lies outside the file";
      return false;
    }
    std::optional<std::string> name;
    if (nameOffset != 0) {
      name = ReadText(image, imageSize, nameOffset);
      if (!name) {
        *error = "time line " + std::to_string(i) + ": name at " + std::to_string(nameOffset) +
                 " is not a text inside the file";
        return false;
      }
      slots.SetLoadedName(static_cast<int32_t>(i), slots.Own(name->c_str()));
    }
    uint32_t moments = 0;
    ReadU32(image, imageSize, uint64_t{record} + 4, &moments);
    const uint64_t work =
        8 + uint64_t{std::min<size_t>(moments, imageSize)} * 8 + (name ? name->size() : 0);
    if (charge && !charge(work)) {
      error->clear();  // the charge has reported it
      return false;
    }
    auto& line = slots.LoadedSlot(static_cast<int32_t>(i));
    line = std::make_unique<CTimeLine>();
    std::string why;
    if (!line->Load(image, imageSize, record, &why)) {
      *error = "time line " + std::to_string(i) + ": " + why;
      return false;
    }
  }
  g_timeLines.Adopt(std::move(slots));
  return true;
}

bool TimeLine_Prepare() {
  RunningEvent& context = Event_Current();
  const RunningEvent saved = context;
  bool ok = true;
  for (int32_t i = 0; ok && i < g_timeLines.Count(); ++i) {
    const CTimeLine* line = g_timeLines.Get(i);
    if (line == nullptr) continue;
    context.object = i;
    ok = line->Prepare();
  }
  if (ok) context = saved;  // a failure leaves the context naming the moment
  return ok;
}

int32_t TimeLine_Add() {
  const std::string name = "__newtimeline" + std::to_string(g_timeLines.Count());
  return g_timeLines.Append(std::make_unique<CTimeLine>(), name.c_str());
}

bool TimeLine_Delete(int32_t index) {
  // Later time lines move down one index; the table keeps its size.
  return g_timeLines.DeleteShifting(index);
}

CTimeLine* TimeLine_Get(int32_t index) {
  return g_timeLines.Get(index);
}

bool TimeLine_Exists(int32_t index) {
  return g_timeLines.Exists(index);
}

int32_t TimeLine_FindByName(const char* name) {
  return g_timeLines.FindByName(name);
}

const char* TimeLine_GetName(int32_t index) {
  return g_timeLines.GetName(index);
}

int32_t TimeLine_Count() {
  return g_timeLines.Count();
}

int32_t TimeLine_CountUsed() {
  return g_timeLines.CountUsed();
}

void TimeLine_FreeAll() {
  g_timeLines.Clear();
}
