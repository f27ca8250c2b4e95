// The path table: paths by index with their names, made by scripts and from the "PATH" chunk.
#include <cstring>
#include <memory>
#include <optional>

#include "core/name_index.h"
#include "path/path.h"
#include "runtime/error.h"

namespace {

// One slot: a null path is a deleted (or empty) slot; unnamed paths of a data file never match
// a name.
struct Slot {
  std::unique_ptr<CPath> path;
  std::optional<std::string> name;
};
std::vector<Slot> g_paths;
NameIndex g_names;  // the named slots of g_paths that hold a path

void IndexAll() {
  g_names.Clear();
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i].path != nullptr && g_paths[i].name) g_names.Add(*g_paths[i].name, int32_t(i));
}

bool ReadU32(const uint8_t* image, size_t size, uint64_t offset, uint32_t* out) {
  if (offset > size || size - offset < 4) return false;
  const uint8_t* p = image + offset;
  *out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return true;
}

float ReadF32(const uint8_t* p) {
  const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                     uint32_t{p[3]} << 24;
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The NUL-terminated text at a file offset, or nothing when it does not end inside the image.
std::optional<std::string> ReadText(const uint8_t* image, size_t size, uint32_t offset) {
  if (offset >= size) return std::nullopt;
  const void* end = std::memchr(image + offset, 0, size - offset);
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(image + offset),
                     static_cast<const uint8_t*>(end) - (image + offset));
}

std::string NewName(size_t index) {
  return "__newpath" + std::to_string(index);
}

}  // namespace

int32_t Path_Add() {
  const size_t index = g_paths.size();
  g_paths.push_back({std::make_unique<CPath>(), NewName(index)});
  g_names.Add(*g_paths.back().name, static_cast<int32_t>(index));
  return static_cast<int32_t>(index);
}

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Get(index);
  if (source == nullptr) return -1;
  const size_t slot = g_paths.size();
  auto copy = std::make_unique<CPath>();
  copy->Assign(*source);
  g_paths.push_back({std::move(copy), NewName(slot)});
  g_names.Add(*g_paths.back().name, static_cast<int32_t>(slot));
  return static_cast<int32_t>(slot);
}

bool Path_Assign(int32_t dest, int32_t src) {
  const CPath* source = Path_Get(src);
  if (source == nullptr || dest < 0 || dest >= Path_GetCount()) return false;
  if (dest == src) {
    Error_Runtime("ERROR: Can not assign a path to itself!");
    return false;
  }
  Slot& slot = g_paths[static_cast<size_t>(dest)];
  if (slot.path == nullptr) slot.path = std::make_unique<CPath>();
  slot.path->Assign(*source);
  return true;
}

bool Path_Delete(int32_t index) {
  if (Path_Get(index) == nullptr) return false;
  if (const auto& name = g_paths[static_cast<size_t>(index)].name) g_names.Remove(*name, index);
  g_paths[static_cast<size_t>(index)] = Slot{};
  return true;
}

CPath* Path_Get(int32_t index) {
  if (index < 0 || index >= Path_GetCount()) return nullptr;
  return g_paths[static_cast<size_t>(index)].path.get();
}

bool Path_Exists(int32_t index) {
  return Path_Get(index) != nullptr;
}

int32_t Path_FindByName(const char* name) {
  return name != nullptr ? g_names.First(name) : -1;
}

const char* Path_GetName(int32_t index) {
  if (Path_Get(index) == nullptr) return "<undefined>";
  const Slot& slot = g_paths[static_cast<size_t>(index)];
  return slot.name ? slot.name->c_str() : "";
}

int32_t Path_GetCount() {
  return static_cast<int32_t>(g_paths.size());
}

int32_t Path_CountAllocated() {
  int32_t count = 0;
  for (const Slot& s : g_paths)
    count += s.path != nullptr ? 1 : 0;
  return count;
}

void Path_FreeAll() {
  g_paths.clear();
  g_names.Clear();
  g_paths.shrink_to_fit();
}

bool Path_Load(const uint8_t* image, size_t imageSize, uint32_t body, uint32_t length,
               std::string* error, const PathCharge& charge) {
  Path_FreeAll();
  uint32_t count = 0;
  if (length < 4 || !ReadU32(image, imageSize, body, &count)) {
    *error = "body of " + std::to_string(length) + " bytes is too short";
    return false;
  }
  if ((length - 4) / 4 < count) {
    *error = std::to_string(count) + " paths do not fit the body";
    return false;
  }
  std::vector<Slot> slots(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = 0;
    ReadU32(image, imageSize, uint64_t{body} + 4 + 4 * uint64_t{i}, &record);
    if (record == 0) continue;
    const std::string which = "path " + std::to_string(i) + ": ";
    uint32_t head[5] = {};
    for (int w = 0; w < 5; ++w) {
      if (!ReadU32(image, imageSize, uint64_t{record} + 4 * uint64_t(w), &head[w])) {
        *error = which + "record at " + std::to_string(record) + " lies outside the file";
        return false;
      }
    }
    const uint32_t points = head[4];
    const uint64_t first = uint64_t{record} + 20;
    if ((imageSize - first) / 12 < points) {
      *error = which + std::to_string(points) + " points do not fit the file";
      return false;
    }
    if (head[0] != 0) {
      slots[i].name = ReadText(image, imageSize, head[0]);
      if (!slots[i].name) {
        *error = which + "name at " + std::to_string(head[0]) + " is not a text inside the file";
        return false;
      }
    }
    const uint64_t work = 20 + uint64_t{points} * 12 + (slots[i].name ? slots[i].name->size() : 0);
    if (charge && !charge(work)) {
      error->clear();  // the charge has reported it
      return false;
    }
    std::vector<PathPoint> list(points);
    const uint8_t* p = image + first;
    for (uint32_t k = 0; k < points; ++k, p += 12)
      list[k] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
    slots[i].path = std::make_unique<CPath>();
    slots[i].path->SetStored(head[1], head[2] != 0, static_cast<int32_t>(head[3]),
                             std::move(list));
  }
  g_paths = std::move(slots);
  IndexAll();
  return true;
}
