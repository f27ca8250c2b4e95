// The time-line table and the moments of one time line.
#include "timeline/timeline.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "core/name_index.h"
#include "runtime/services.h"

namespace {

// Names are owned copies: a name read from the data file outlives the file image this way, and
// null stands for a time line of the data file without a name.
struct Slot {
  std::unique_ptr<CTimeLine> line;
  std::optional<std::string> name;
};
std::vector<Slot> g_timeLines;
NameIndex g_names;  // the named slots of g_timeLines that hold a time line

void IndexAll() {
  g_names.Clear();
  for (size_t i = 0; i < g_timeLines.size(); ++i) {
    const Slot& s = g_timeLines[i];
    if (s.line != nullptr && s.name) g_names.Add(*s.name, static_cast<int32_t>(i));
  }
}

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
  g_timeLines.clear();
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
  std::vector<Slot> slots(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = 0, nameOffset = 0;
    ReadU32(image, imageSize, uint64_t{body} + 4 + 4 * uint64_t{i}, &record);
    if (record == 0) continue;
    if (!ReadU32(image, imageSize, record, &nameOffset)) {
      *error = "time line " + std::to_string(i) + ": record at " + std::to_string(record) +
               " lies outside the file";
      return false;
    }
    if (nameOffset != 0) {
      slots[i].name = ReadText(image, imageSize, nameOffset);
      if (!slots[i].name) {
        *error = "time line " + std::to_string(i) + ": name at " + std::to_string(nameOffset) +
                 " is not a text inside the file";
        return false;
      }
    }
    uint32_t moments = 0;
    ReadU32(image, imageSize, uint64_t{record} + 4, &moments);
    const uint64_t work = 8 + uint64_t{std::min<size_t>(moments, imageSize)} * 8 +
                          (slots[i].name ? slots[i].name->size() : 0);
    if (charge && !charge(work)) {
      error->clear();  // the charge has reported it
      return false;
    }
    slots[i].line = std::make_unique<CTimeLine>();
    std::string why;
    if (!slots[i].line->Load(image, imageSize, record, &why)) {
      *error = "time line " + std::to_string(i) + ": " + why;
      return false;
    }
  }
  g_timeLines = std::move(slots);
  IndexAll();
  return true;
}

bool TimeLine_Prepare() {
  RunningEvent& context = Event_Current();
  const RunningEvent saved = context;
  bool ok = true;
  for (size_t i = 0; ok && i < g_timeLines.size(); ++i) {
    if (g_timeLines[i].line == nullptr) continue;
    context.object = static_cast<int32_t>(i);
    ok = g_timeLines[i].line->Prepare();
  }
  if (ok) context = saved;  // a failure leaves the context naming the moment
  return ok;
}

int32_t TimeLine_Add() {
  const auto index = static_cast<int32_t>(g_timeLines.size());
  g_timeLines.push_back({std::make_unique<CTimeLine>(), "__newtimeline" + std::to_string(index)});
  g_names.Add(*g_timeLines.back().name, index);
  return index;
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  // Later time lines move down one index; the table keeps its size.
  auto& t = g_timeLines;
  std::move(t.begin() + index + 1, t.end(), t.begin() + index);
  t.back() = Slot{};
  IndexAll();  // every later slot moved
  return true;
}

CTimeLine* TimeLine_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_timeLines.size()) return nullptr;
  return g_timeLines[static_cast<size_t>(index)].line.get();
}

bool TimeLine_Exists(int32_t index) {
  return TimeLine_Get(index) != nullptr;
}

int32_t TimeLine_FindByName(const char* name) {
  return name != nullptr ? g_names.First(name) : -1;
}

const char* TimeLine_GetName(int32_t index) {
  if (!TimeLine_Exists(index)) return "<undefined>";
  const Slot& s = g_timeLines[static_cast<size_t>(index)];
  return s.name ? s.name->c_str() : nullptr;
}

int32_t TimeLine_Count() {
  return static_cast<int32_t>(g_timeLines.size());
}

int32_t TimeLine_CountUsed() {
  return static_cast<int32_t>(std::count_if(g_timeLines.begin(), g_timeLines.end(),
                                            [](const Slot& s) { return s.line != nullptr; }));
}

void TimeLine_FreeAll() {
  g_timeLines.clear();
  g_timeLines.shrink_to_fit();
  g_names.Clear();
}
