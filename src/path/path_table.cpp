// The path table: paths by index with their names, made by scripts and from the "PATH" chunk.
#include <cstring>
#include <memory>
#include <optional>

#include "core/asset_table.h"
#include "path/path.h"
#include "runtime/error.h"

namespace {

// A null path is a deleted (or empty) slot. Names are the table's copies; an unnamed path of a
// data file never matches a name and reads as "".
AssetTable<CPath> g_paths("");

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
  return g_paths.Append(std::make_unique<CPath>(), NewName(size_t(g_paths.Count())).c_str());
}

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Get(index);
  if (source == nullptr) return -1;
  auto copy = std::make_unique<CPath>();
  copy->Assign(*source);
  return g_paths.Append(std::move(copy), NewName(size_t(g_paths.Count())).c_str());
}

bool Path_Assign(int32_t dest, int32_t src) {
  const CPath* source = Path_Get(src);
  if (source == nullptr || dest < 0 || dest >= Path_GetCount()) return false;
  if (dest == src) {
    Error_Runtime("ERROR: Can not assign a path to itself!");
    return false;
  }
  if (g_paths.Get(dest) == nullptr) g_paths.Exchange(dest, std::make_unique<CPath>());
  g_paths.Get(dest)->Assign(*source);
  return true;
}

bool Path_Delete(int32_t index) {
  return g_paths.Delete(index);
}

CPath* Path_Get(int32_t index) {
  return g_paths.Get(index);
}

bool Path_Exists(int32_t index) {
  return g_paths.Exists(index);
}

int32_t Path_FindByName(const char* name) {
  return g_paths.FindByName(name);
}

const char* Path_GetName(int32_t index) {
  return g_paths.GetName(index);
}

int32_t Path_GetCount() {
  return g_paths.Count();
}

int32_t Path_CountAllocated() {
  return g_paths.CountUsed();
}

void Path_FreeAll() {
  g_paths.Clear();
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
  AssetTable<CPath> slots("");
  slots.Resize(static_cast<int32_t>(count));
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
    std::optional<std::string> name;
    if (head[0] != 0) {
      name = ReadText(image, imageSize, head[0]);
      if (!name) {
        *error = which + "name at " + std::to_string(head[0]) + " is not a text inside the file";
        return false;
      }
      slots.SetLoadedName(static_cast<int32_t>(i), slots.Own(name->c_str()));
    }
    const uint64_t work = 20 + uint64_t{points} * 12 + (name ? name->size() : 0);
    if (charge && !charge(work)) {
      error->clear();  // the charge has reported it
      return false;
    }
    std::vector<PathPoint> list(points);
    const uint8_t* p = image + first;
    for (uint32_t k = 0; k < points; ++k, p += 12)
      list[k] = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
    auto& path = slots.LoadedSlot(static_cast<int32_t>(i));
    path = std::make_unique<CPath>();
    path->SetStored(head[1], head[2] != 0, static_cast<int32_t>(head[3]), std::move(list));
  }
  g_paths.Adopt(std::move(slots));
  return true;
}
