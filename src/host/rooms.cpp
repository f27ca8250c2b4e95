// The room registry: room slots and names, the room order and the instance and tile counters.
#include "host/rooms.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "host/loader.h"
#include "room/collision_tree.h"

namespace {

// Invariant: rooms.size() == names.size() after every registry operation; a null room is an
// empty slot and has no name.
struct RoomRegistry {
  std::vector<std::unique_ptr<CRoom>> rooms;    // slot index = room id
  std::vector<std::unique_ptr<char[]>> names;   // owned names, null for an empty slot
  std::vector<int32_t> order;                   // room order of the game header
  std::vector<std::unique_ptr<CRoom>> retired;  // rooms replaced by room_assign, freed with all
  int32_t lastTileId = 0;                       // new tile ids count up from here
};

RoomRegistry g_rooms;

std::unique_ptr<char[]> CopyName(const char* text) {
  size_t n = strlen(text);
  auto copy = std::make_unique<char[]>(n + 1);
  memcpy(copy.get(), text, n + 1);
  return copy;
}

bool InTable(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_rooms.rooms.size();
}

std::unique_ptr<char[]> NewRoomName(size_t index) {
  char name[128];
  snprintf(name, sizeof name, "__newroom%d", static_cast<int32_t>(index));
  return CopyName(name);
}

// Bytes of an instance record; the instance list's offset sits at 48 in the room record.
constexpr uint32_t kInstanceRecordBytes = 48;
constexpr uint32_t kInstanceListField = 48;

// The room's instance list: {count, count offsets of 48-byte records}. An offset of 0 is an
// empty list.
bool ReadInstanceRecords(const ChunkView& chunk, uint32_t slot, CRoom& room) {
  const GameImage& image = *chunk.image;
  uint32_t list = 0, count = 0;
  if (!Image_U32(image, uint64_t{room.record} + kInstanceListField, &list))
    return ChunkError(chunk, "room %u: record at %u is outside the file", slot, room.record);
  if (list == 0) return true;
  if (!Image_U32(image, list, &count) || !Image_Contains(image, list + 4ull, count * 4ull))
    return ChunkError(chunk, "room %u: instance list at %u is outside the file", slot, list);
  if (!ChunkCharge(chunk, uint64_t{count} * kInstanceRecordBytes)) return false;
  room.instanceRecords.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t at;
    Image_U32(image, list + 4 + 4 * uint64_t{k}, &at);
    if (!Image_Contains(image, at, kInstanceRecordBytes))
      return ChunkError(chunk, "room %u: instance %u at %u is outside the file", slot, k, at);
    uint32_t w[kInstanceRecordBytes / 4];
    for (uint32_t i = 0; i < kInstanceRecordBytes / 4; ++i)
      Image_U32(image, at + 4 * uint64_t{i}, &w[i]);
    RoomInstanceRecord& r = room.instanceRecords[k];
    r.x = static_cast<int32_t>(w[0]);
    r.y = static_cast<int32_t>(w[1]);
    r.object = static_cast<int32_t>(w[2]);
    r.id = static_cast<int32_t>(w[3]);
    r.creationCode = static_cast<int32_t>(w[4]);
    r.xScale = std::bit_cast<float>(w[5]);
    r.yScale = std::bit_cast<float>(w[6]);
    r.imageSpeed = std::bit_cast<float>(w[7]);
    r.imageIndex = static_cast<int32_t>(w[8]);
    r.colour = w[9];
    r.angle = std::bit_cast<float>(w[10]);
    r.preCreateCode = static_cast<int32_t>(w[11]);
  }
  return true;
}

// A float of the record as a whole number, truncated toward zero; NaN and values beyond int32
// saturate instead of being undefined.
int32_t TruncatedFloat(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(static_cast<double>(v), double(INT32_MIN),
                                                    double(INT32_MAX))));
}

// The record's physics fields (format version 6 on): the flag at 56, gravity and the scale at
// 76-84. A room that uses physics gets its world here, stepping at the header's frame rate for
// version-2 data and at the room's speed otherwise.
bool ReadRoomPhysics(CRoom& room, const GameImage& image, uint32_t recordOffset) {
  room.physics = false;
  if (Loader_Header().version < 6) return true;
  uint32_t flag = 0, gx = 0, gy = 0, scale = 0;
  if (!Image_U32(image, uint64_t{recordOffset} + 56, &flag) ||
      !Image_U32(image, uint64_t{recordOffset} + 76, &gx) ||
      !Image_U32(image, uint64_t{recordOffset} + 80, &gy) ||
      !Image_U32(image, uint64_t{recordOffset} + 84, &scale))
    return false;
  room.physics = flag != 0;
  room.gravityX = TruncatedFloat(std::bit_cast<float>(gx));
  room.gravityY = TruncatedFloat(std::bit_cast<float>(gy));
  room.pixelToMetre = std::bit_cast<float>(scale);
  if (room.physics && Room_PhysicsHooks().createWorld != nullptr) {
    const GameHeader& header = Loader_Header();
    const int32_t rate = header.majorVersion >= 2 && header.hasGameSpeed
                             ? TruncatedFloat(header.gameSpeed)
                             : room.speed;
    room.physicsWorld.reset(Room_PhysicsHooks().createWorld(
        room.pixelToMetre, rate, static_cast<float>(room.gravityX),
        static_cast<float>(room.gravityY)));
  }
  return true;
}

}  // namespace

// The room record's reader stays with the registry's chunk loader, which owns the image reads.
bool CRoom::LoadFromGameData(uint32_t recordOffset, const GameImage& image) {
  // name, caption, width, height, speed, persistent, colour, show colour, creation code
  if (!Image_Contains(image, recordOffset, 36)) return false;
  record = recordOffset;
  uint32_t w[9];
  for (int i = 0; i < 9; ++i)
    Image_U32(image, recordOffset + 4u * static_cast<uint32_t>(i), &w[i]);
  if (!Image_Text(image, w[1], &caption)) return false;
  width = static_cast<int32_t>(w[2]);
  height = static_cast<int32_t>(w[3]);
  speed = static_cast<int32_t>(w[4]);
  persistent = w[5] != 0;
  creationCode = static_cast<int32_t>(w[8]);
  return ReadRoomPhysics(*this, image, recordOffset);
}

void Room_Init() {
  // Display values of the GUI belong to the display built-ins; the tables start empty here.
  g_rooms.rooms.clear();
  g_rooms.names.clear();
  g_rooms.order.clear();
  g_rooms.retired.clear();
}

bool Room_Load(const ChunkView& chunk) {
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u rooms do not fit the body", count);
  // Every record is read before the table changes, so a bad one leaves the registry as it was.
  std::vector<std::unique_ptr<CRoom>> rooms(count);
  std::vector<std::unique_ptr<char[]>> names(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at;
    chunk.Word(1 + uint64_t{i}, &at);
    if (at == 0) continue;
    uint32_t nameAt;
    const char* name;
    if (!Image_U32(*chunk.image, at, &nameAt) || !Image_Text(*chunk.image, nameAt, &name)) {
      return ChunkError(chunk, "room %u: record at %u is outside the file", i, at);
    }
    auto room = std::make_unique<CRoom>();
    if (!room->LoadFromGameData(at, *chunk.image)) {
      return ChunkError(chunk, "room %u: record at %u is outside the file", i, at);
    }
    if (!ChunkCharge(chunk, 8 + (name ? strlen(name) : 0))) return false;
    rooms[i] = std::move(room);
    names[i] = CopyName(name ? name : "");
  }
  // The instance lists once every record has been charged for.
  for (uint32_t i = 0; i < count; ++i) {
    if (rooms[i] != nullptr && !ReadInstanceRecords(chunk, i, *rooms[i])) return false;
  }
  g_rooms.rooms = std::move(rooms);
  g_rooms.names = std::move(names);
  return true;
}

bool Room_SetOrderFromHeader(const ChunkView& header) {
  if (header.length < 2) return ChunkError(header, "header too short for the room order");
  const uint8_t v = header.At(0)[1];
  uint32_t countAt = 128;
  if (v <= 7)
    countAt = 36;
  else if (v <= 9)
    countAt = 100;
  else if (v == 10)
    countAt = 104;
  else if (v == 11)
    countAt = 112;
  else if (v == 12)
    countAt = 120;
  else if (v == 13)
    countAt = 124;
  uint32_t count;
  if (!header.U32At(countAt, &count))
    return ChunkError(header, "header too short for the room order");
  if (!header.HasWords(countAt / 4 + 1, count)) {
    return ChunkError(header, "room order of %u rooms does not fit the header", count);
  }
  g_rooms.order.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i)
    header.Int(countAt / 4 + 1 + uint64_t{i}, &g_rooms.order[i]);
  return true;
}

// One counter: the instances the running room makes take their ids from it.
void Room_SetLastInstanceId(int32_t id) {
  Instance_LastId() = id;
}
void Room_SetLastTileId(int32_t id) {
  g_rooms.lastTileId = id;
}
int32_t Room_GetLastInstanceId() {
  return Instance_LastId();
}
int32_t Room_GetLastTileId() {
  return g_rooms.lastTileId;
}

bool Room_Prepare() {
  return true;
}

int32_t Room_Count() {
  return static_cast<int32_t>(g_rooms.rooms.size());
}

int32_t Room_CountUsed() {
  int32_t n = 0;
  for (const auto& r : g_rooms.rooms)
    n += r ? 1 : 0;
  return n;
}

CRoom* Room_Get(int32_t index) {
  return InTable(index) ? g_rooms.rooms[static_cast<size_t>(index)].get() : nullptr;
}

bool Room_Exists(int32_t index) {
  return Room_Get(index) != nullptr;
}

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index) || !g_rooms.names[static_cast<size_t>(index)]) return "<undefined>";
  return g_rooms.names[static_cast<size_t>(index)].get();
}

int32_t Room_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_rooms.rooms.size(); ++i) {
    if (g_rooms.rooms[i] && g_rooms.names[i] && strcmp(g_rooms.names[i].get(), name) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t Room_First() {
  return g_rooms.order.empty() ? -1 : g_rooms.order.front();
}

int32_t Room_Last() {
  return g_rooms.order.empty() ? -1 : g_rooms.order.back();
}

int32_t Room_Next(int32_t room) {
  const auto& o = g_rooms.order;
  if (o.size() < 2) return -1;
  for (size_t i = o.size() - 1; i-- > 0;) {
    if (o[i] == room) return o[i + 1];
  }
  return -1;
}

int32_t Room_Previous(int32_t room) {
  const auto& o = g_rooms.order;
  if (o.size() < 2) return -1;
  for (size_t i = 1; i < o.size(); ++i) {
    if (o[i] == room) return o[i - 1];
  }
  return -1;
}

int32_t Room_OrderCount() {
  return static_cast<int32_t>(g_rooms.order.size());
}

int32_t Room_OrderAt(int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= g_rooms.order.size()) return -1;
  return g_rooms.order[static_cast<size_t>(position)];
}

int32_t Room_Add() {
  const size_t index = g_rooms.names.size();
  g_rooms.names.push_back(NewRoomName(index));
  auto room = std::make_unique<CRoom>();
  room->InitNewRoomData();
  g_rooms.rooms.push_back(std::move(room));
  return static_cast<int32_t>(index);
}

int32_t Room_Duplicate(int32_t source) {
  if (!Room_Exists(source)) return -1;
  const size_t index = g_rooms.rooms.size();
  g_rooms.names.push_back(NewRoomName(index));
  auto room = std::make_unique<CRoom>();
  room->ownsStoredArrays = true;
  room->CopyFrom(*g_rooms.rooms[static_cast<size_t>(source)], false, false);
  g_rooms.rooms.push_back(std::move(room));
  return static_cast<int32_t>(index);
}

bool Room_Assign(int32_t target, int32_t source) {
  if (!Room_Exists(target) || !Room_Exists(source)) return false;
  // Assigning a room to itself leaves it as it is (a fresh room would be copied from itself).
  if (target == source) return true;
  auto fresh = std::make_unique<CRoom>();
  fresh->CopyFrom(*g_rooms.rooms[static_cast<size_t>(source)], false, true);
  // The replaced room may still be the running one: it is kept until the registry is freed.
  g_rooms.retired.push_back(std::move(g_rooms.rooms[static_cast<size_t>(target)]));
  g_rooms.rooms[static_cast<size_t>(target)] = std::move(fresh);
  return true;
}

void Room_FreeAll() {
  CollisionTree_Shutdown();
  g_rooms.rooms.clear();
  g_rooms.retired.clear();
  g_rooms.order.clear();
  g_rooms.names.clear();
}

void Room_Shutdown() {
  Room_FreeAll();
}
