// The OBJT chunk: object records with their physics block and event tables.
#include "host/objects.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/console.h"
#include "host/game_image.h"
#include "host/loader.h"
#include "platform/clock.h"
#include "room/object.h"

namespace {

// Object record fields (byte offsets).
constexpr uint32_t kFixedWords = 8;          // name .. mask
constexpr uint32_t kPhysicsWords = 9;        // uses physics .. vertex count (version 6+)
constexpr uint32_t kPhysicsExtraWords = 3;   // friction, awake, kinematic (version 9+)
// The highest event type a table may list: the list index is the event type.
constexpr uint32_t kMaxEventTypes = 64;

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Reads `count` words from a file offset; false when they are not all inside the image.
bool ReadWords(const GameImage& image, uint64_t at, uint32_t count, uint32_t* out) {
  if (!Image_Contains(image, at, uint64_t{count} * 4)) return false;
  for (uint32_t i = 0; i < count; ++i)
    Image_U32(image, at + 4 * uint64_t{i}, &out[i]);
  return true;
}

// The event table at `at`: for each event type, its list of event records.
bool ReadEvents(const ChunkView& chunk, uint32_t slot, uint64_t at, CObjectGM& object) {
  const GameImage& image = *chunk.image;
  uint32_t types;
  if (!Image_U32(image, at, &types) || !Image_Contains(image, at + 4, uint64_t{types} * 4))
    return ChunkError(chunk, "object %u: event table at %llu is outside the file", slot,
                      static_cast<unsigned long long>(at));
  if (types > kMaxEventTypes)
    return ChunkError(chunk, "object %u: %u event types (at most %u)", slot, types,
                      kMaxEventTypes);
  for (uint32_t type = 0; type < types; ++type) {
    uint32_t list = 0, count = 0;
    Image_U32(image, at + 4 + 4 * uint64_t{type}, &list);
    if (!Image_U32(image, list, &count) || !Image_Contains(image, list + 4ull, count * 4ull))
      return ChunkError(chunk, "object %u: event list %u at %u is outside the file", slot, type,
                        list);
    if (!ChunkCharge(chunk, 4 * uint64_t{count})) return false;
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t record = 0, number = 0;
      Image_U32(image, list + 4 + 4 * uint64_t{k}, &record);
      auto event = std::make_unique<CEvent>();
      if (!Image_U32(image, record, &number) ||
          !event->LoadFromChunk(image.data, image.size, record + 4))
        return ChunkError(chunk, "object %u: event %u of type %u at %u is outside the file",
                          slot, k, type, record);
      object.AddEvent(static_cast<int32_t>(type), static_cast<int32_t>(number), std::move(event));
    }
  }
  return true;
}

bool ReadObject(const ChunkView& chunk, uint32_t slot, uint32_t at, uint8_t version,
                CObjectGM& object) {
  const GameImage& image = *chunk.image;
  uint32_t w[kFixedWords + kPhysicsWords + kPhysicsExtraWords];
  if (!ReadWords(image, at, kFixedWords, w))
    return ChunkError(chunk, "object %u: record at %u is outside the file", slot, at);
  const char* name;
  if (!Image_Text(image, w[0], &name))
    return ChunkError(chunk, "object %u: name at %u is outside the file", slot, w[0]);
  if (name != nullptr) object.name = name;
  auto sprite = static_cast<int32_t>(w[1]);
  // Bit 31 without any of bits 28 to 30 is a marker, not part of the index.
  if ((w[1] & 0x70000000u) == 0 && (w[1] & 0x80000000u) != 0) {
    Object_MarkerWord() |= 0x80000000u;
    sprite = static_cast<int32_t>(w[1] & 0x7FFFFFFFu);
  }
  object.spriteIndex = sprite;
  object.flags = (w[2] != 0 ? OBJECT_DEF_VISIBLE : 0) | (w[3] != 0 ? OBJECT_DEF_SOLID : 0) |
                 (w[5] != 0 ? OBJECT_DEF_PERSISTENT : 0);
  object.depth = static_cast<int32_t>(w[4]);
  object.parent = static_cast<int32_t>(w[6]);
  object.maskIndex = static_cast<int32_t>(w[7]);
  uint64_t next = uint64_t{at} + 4 * kFixedWords;
  if (version >= 6) {
    const uint32_t words = kPhysicsWords + (version >= 9 ? kPhysicsExtraWords : 0);
    uint32_t* p = w + kFixedWords;
    if (!ReadWords(image, next, words, p))
      return ChunkError(chunk, "object %u: physics block at %llu is outside the file", slot,
                        static_cast<unsigned long long>(next));
    next += 4 * uint64_t{words};
    object.physics = p[0] != 0;
    object.sensor = p[1] != 0;
    object.shape = static_cast<int32_t>(p[2]);
    object.density = AsFloat(p[3]);
    object.restitution = AsFloat(p[4]);
    object.group = static_cast<int32_t>(p[5]);
    object.linearDamping = AsFloat(p[6]);
    object.angularDamping = AsFloat(p[7]);
    const uint32_t points = p[8];
    if (version >= 9) {
      object.friction = AsFloat(p[9]);
      object.awake = p[10] != 0;
      object.kinematic = p[11] != 0;
    } else {
      object.friction = 0.2f;
      object.awake = true;
      object.kinematic = false;
    }
    if (!Image_Contains(image, next, uint64_t{points} * 8))
      return ChunkError(chunk, "object %u: %u shape points do not fit the file", slot, points);
    if (!ChunkCharge(chunk, 8 * uint64_t{points})) return false;
    object.shapePoints.resize(points);
    for (uint32_t k = 0; k < points; ++k) {
      uint32_t x = 0, y = 0;
      Image_U32(image, next, &x);
      Image_U32(image, next + 4, &y);
      object.shapePoints[k] = {AsFloat(x), AsFloat(y)};
      next += 8;
    }
  }
  return ReadEvents(chunk, slot, next, object);
}

}  // namespace

bool Object_Load(const ChunkView& chunk) {
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u objects do not fit the body", count);
  const uint8_t version = Loader_Header().version;
  // Every record is read before the table changes, so a bad one leaves the table as it was.
  std::vector<std::unique_ptr<CObjectGM>> objects(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.Word(1 + uint64_t{i}, &at);
    if (at == 0) continue;
    if (!ChunkCharge(chunk, 128)) return false;
    auto object = std::make_unique<CObjectGM>();
    object->index = static_cast<int32_t>(i);
    if (!ReadObject(chunk, i, at, version, *object)) return false;
    objects[i] = std::move(object);
  }
  // A parent chain that loops would make every walk up the chain endless.
  for (uint32_t i = 0; i < count; ++i) {
    if (objects[i] == nullptr) continue;
    int32_t parent = objects[i]->parent;
    for (uint32_t steps = 0; parent >= 0 && static_cast<uint32_t>(parent) < count; ++steps) {
      if (steps >= count || objects[static_cast<uint32_t>(parent)] == nullptr) break;
      if (static_cast<uint32_t>(parent) == i)
        return ChunkError(chunk, "object %u: its parent chain loops", i);
      parent = objects[static_cast<uint32_t>(parent)]->parent;
    }
  }
  const int64_t start = Platform_MonotonicMicros();
  Object_SetLoaded(std::move(objects));
  DebugConsole->Print("Collision Event time(microsecs)=%ld\n",
                      static_cast<long>(Platform_MonotonicMicros() - start));
  return true;
}

bool Object_Prepare() {
  LoadingConsole->Print("Preparing %d objects:\n", Object_Count());
  return true;
}
