// The room registry: room slots and names, the room order and the instance and tile counters.
#include "host/rooms.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "core/asset_table.h"
#include "core/console.h"
#include "host/loader.h"
#include "room/collision_tree.h"
#include "room/layers.h"

namespace {

// The rooms of one load share one block: one allocation instead of one per room, and freeing a
// game's rooms frees no per-room blocks. A block lives while any of its rooms does; once its
// last room goes it is kept as the spare, which the next load of no more rooms reuses.
struct RoomBlock {
  CRoom* rooms = nullptr;
  size_t capacity = 0;
  size_t live = 0;  // rooms made in it and not yet destroyed, plus the loader's hold
};

RoomBlock* g_spareBlock = nullptr;

void FreeBlock(RoomBlock* block) {
  if (block == nullptr) return;
  std::allocator<CRoom>().deallocate(block->rooms, block->capacity);
  delete block;
}

void ReleaseBlock(RoomBlock* block) {
  if (--block->live != 0) return;
  if (g_spareBlock != nullptr && g_spareBlock->capacity >= block->capacity) {
    FreeBlock(block);
    return;
  }
  FreeBlock(g_spareBlock);
  g_spareBlock = block;
}

// A block for `count` rooms, held by the caller until it calls ReleaseBlock.
RoomBlock* TakeBlock(size_t count) {
  RoomBlock* block = g_spareBlock;
  if (block != nullptr && block->capacity >= count) {
    g_spareBlock = nullptr;
  } else {
    block = new RoomBlock;
    block->rooms = std::allocator<CRoom>().allocate(count > 0 ? count : 1);
    block->capacity = count > 0 ? count : 1;
  }
  block->live = 1;
  return block;
}

// Destroys a room: in place for a room of a load's block, else as its own allocation.
struct RoomRelease {
  RoomBlock* block = nullptr;
  void operator()(CRoom* room) const {
    if (block == nullptr) {
      delete room;
      return;
    }
    std::destroy_at(room);
    ReleaseBlock(block);
  }
};
using RoomPtr = std::unique_ptr<CRoom, RoomRelease>;

RoomPtr NewRoom() {
  return RoomPtr(new CRoom());
}

struct RoomRegistry {
  // Slot index = room id. A loaded room's name points into the game data, which the loader
  // keeps for as long as the rooms read from it (as the captions do); a run-time room's name is
  // the table's copy.
  AssetTable<CRoom, RoomPtr> table;
  std::vector<int32_t> order;    // room order of the game header
  std::vector<RoomPtr> retired;  // rooms replaced by room_assign, freed with all
  int32_t lastTileId = 0;        // new tile ids count up from here
};

RoomRegistry g_rooms;

// Appends a run-time room, named after its index.
int32_t AddRoom(RoomPtr room) {
  char name[128];
  snprintf(name, sizeof name, "__newroom%d", g_rooms.table.Count());
  return g_rooms.table.Append(std::move(room), name);
}

// ---------------------------------------------------------------------------
// The room record beyond its fixed fields. Every offset and count comes from the file: each is
// checked against the image before it is followed, and a bad one fails the load.

constexpr uint32_t kRoomRecordBytes = 96;
constexpr uint32_t kBackgroundRecordBytes = 40;
constexpr uint32_t kViewRecordBytes = 56;
constexpr uint32_t kInstanceRecordBytes = 48;
constexpr uint32_t kTileRecordBytes = 48;
constexpr uint32_t kLayerHeaderBytes = 36;
constexpr uint32_t kAssetRecordBytes = 44;  // sprite and sequence records of an assets layer

// The room record's fixed words, read once: 96 bytes hold every field up to the sequence list.
// A word that does not lie wholly inside the file reads as 0, as a failed Image_U32 leaves it.
constexpr size_t kRecordWords = kRoomRecordBytes / 4;
struct RecordWords {
  uint32_t w[kRecordWords];
  RecordWords(const GameImage& image, uint32_t at) {
    static_assert(std::endian::native == std::endian::little, "words are copied as stored");
    const uint64_t inside = at <= image.size ? (image.size - at) / 4 : 0;
    // A whole record is one fixed-size copy (no clearing first, no string instructions).
    if (inside >= kRecordWords) {
      std::memcpy(w, image.data + at, sizeof w);
      return;
    }
    const size_t n = static_cast<size_t>(inside);
    for (size_t k = 0; k < kRecordWords; ++k)
      w[k] = 0;
    if (n > 0) std::memcpy(w, image.data + at, n * 4);
  }
  uint32_t At(uint32_t byteOffset) const { return w[byteOffset / 4]; }
};

struct RecordReader {
  const ChunkView& chunk;
  uint32_t slot;

  const GameImage& image() const { return *chunk.image; }
  uint32_t U32(uint64_t at) const {
    uint32_t v = 0;
    Image_U32(image(), at, &v);
    return v;
  }
  int32_t I32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(uint64_t at) const { return std::bit_cast<float>(U32(at)); }
  bool Fail(const char* what, uint64_t at) const {
    return ChunkError(chunk, "room %u: %s at %llu is outside the file", slot, what,
                      static_cast<unsigned long long>(at));
  }
  // A list {count, count offsets}: the count, with the offsets inside the file and each entry
  // of `entryBytes` inside it too.
  [[gnu::always_inline]] bool List(uint32_t at, uint32_t entryBytes, const char* what,
                                   uint32_t* count) const {
    // Most rooms list no backgrounds, views or tiles: an empty list inside the file is read
    // with one check, here in the caller.
    const GameImage& im = image();
    if (uint64_t{at} + 4 <= im.size) {
      std::memcpy(count, im.data + at, 4);
      if (*count == 0) return true;
    }
    return Entries(at, entryBytes, what, count);
  }
  [[gnu::noinline]] bool Entries(uint32_t at, uint32_t entryBytes, const char* what,
                                 uint32_t* count) const {
    if (!Image_U32(image(), at, count) || !Image_Contains(image(), at + 4ull, *count * 4ull))
      return ChunkError(chunk, "room %u: %s list at %u (%u entries) does not fit the file", slot,
                        what, at, *count);
    for (uint32_t k = 0; k < *count; ++k) {
      const uint32_t entry = U32(at + 4 + 4ull * k);
      if (!Image_Contains(image(), entry, entryBytes))
        return ChunkError(chunk, "room %u: %s %u at %u is outside the file", slot, what, k, entry);
    }
    return ChunkCharge(chunk, uint64_t{*count} * (entryBytes + 4));
  }
  uint32_t Entry(uint32_t list, uint32_t k) const { return U32(list + 4 + 4ull * k); }
  bool Text(uint32_t at, std::string* out, bool* present = nullptr) const {
    const char* text = nullptr;
    if (!Image_Text(image(), at, &text)) return Fail("text", at);
    if (present != nullptr) *present = text != nullptr;
    *out = text != nullptr ? text : "";
    return true;
  }
};

TileListRecord ReadTileRecord(const RecordReader& r, uint32_t at) {
  TileListRecord t;
  t.x = r.I32(at);
  t.y = r.I32(at + 4);
  t.sprite = r.I32(at + 8);
  t.left = r.I32(at + 12);
  t.top = r.I32(at + 16);
  t.width = r.I32(at + 20);
  t.height = r.I32(at + 24);
  t.depth = r.I32(at + 28);
  t.id = r.I32(at + 32);
  t.xscale = r.F32(at + 36);
  t.yscale = r.F32(at + 40);
  t.colour = r.U32(at + 44);
  return t;
}

// More than the room's 8 slots: the first 8 are read and the rest logged.
uint32_t SlotsOf(const RecordReader& r, uint32_t count, const char* what) {
  if (count <= 8) return count;
  DebugConsole->Print("Room %u: %u %s entries, the room has 8; the rest are ignored\n", r.slot,
                      count, what);
  return 8;
}

bool ReadBackgrounds(const RecordReader& r, CRoom& room, uint32_t list) {
  uint32_t count;
  if (!r.List(list, kBackgroundRecordBytes, "background", &count)) return false;
  count = SlotsOf(r, count, "background");
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = r.Entry(list, k);
    RoomBackgroundSlot& b = room.backgrounds[k];
    b.visible = r.I32(at) != 0;
    b.foreground = r.I32(at + 4) != 0;
    b.index = r.I32(at + 8);
    b.x = static_cast<float>(r.I32(at + 12));
    b.y = static_cast<float>(r.I32(at + 16));
    b.htiled = r.I32(at + 20) != 0;
    b.vtiled = r.I32(at + 24) != 0;
    b.hspeed = static_cast<float>(r.I32(at + 28));
    b.vspeed = static_cast<float>(r.I32(at + 32));
    b.stretch = r.I32(at + 36) != 0;
    b.blend = 0xFFFFFF;
    b.alpha = 1.0f;
    TileSetInfo image;
    if (b.stretch && Layer_GetTileSet(b.index, &image)) {
      if (image.width > 0) b.xscale = static_cast<float>(room.width) / float(image.width);
      if (image.height > 0) b.yscale = static_cast<float>(room.height) / float(image.height);
    }
  }
  return true;
}

bool ReadViews(const RecordReader& r, CRoom& room, uint32_t list) {
  uint32_t count;
  if (!r.List(list, kViewRecordBytes, "view", &count)) return false;
  count = SlotsOf(r, count, "view");
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = r.Entry(list, k);
    CView& v = room.views[k];
    v.visible = r.I32(at) != 0;
    v.x = r.I32(at + 4);
    v.y = r.I32(at + 8);
    v.width = r.I32(at + 12);
    v.height = r.I32(at + 16);
    v.portX = r.I32(at + 20);
    v.portY = r.I32(at + 24);
    v.portWidth = r.I32(at + 28);
    v.portHeight = r.I32(at + 32);
    v.hborder = r.I32(at + 36);
    v.vborder = r.I32(at + 40);
    v.hspeed = r.I32(at + 44);
    v.vspeed = r.I32(at + 48);
    v.follow = r.I32(at + 52);
    if (Loader_Header().majorVersion >= 2 && Room_CameraHooks().createForRoomView != nullptr)
      v.cameraId = Room_CameraHooks().createForRoomView(v);
  }
  return true;
}

bool ReadInstances(const RecordReader& r, CRoom& room, uint32_t listField, uint32_t list) {
  if (list == 0) return true;
  uint32_t count;
  if (!r.List(list, kInstanceRecordBytes, "instance", &count)) return false;
  if (count == 0) {
    // An empty list reads back as no list: the record's offset becomes 0 in the loaded image.
    if (r.chunk.image->data == Loader_Image().data && Loader_MutableImageData() != nullptr)
      std::memset(Loader_MutableImageData() + listField, 0, 4);
    return true;
  }
  room.instanceRecords.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = r.Entry(list, k);
    RoomInstanceRecord& i = room.instanceRecords[k];
    i.x = r.I32(at);
    i.y = r.I32(at + 4);
    i.object = r.I32(at + 8);
    i.id = r.I32(at + 12);
    i.creationCode = r.I32(at + 16);
    i.xScale = r.F32(at + 20);
    i.yScale = r.F32(at + 24);
    i.imageSpeed = r.F32(at + 28);
    i.imageIndex = r.I32(at + 32);
    i.colour = r.U32(at + 36);
    i.angle = r.F32(at + 40);
    i.preCreateCode = r.I32(at + 44);
  }
  return true;
}

bool ReadTiles(const RecordReader& r, CRoom& room, uint32_t list) {
  // The tile list is required.
  if (list == 0) return ChunkError(r.chunk, "room %u: the record has no tile list", r.slot);
  uint32_t count;
  if (!r.List(list, kTileRecordBytes, "tile", &count)) return false;
  room.tileRecords.resize(count);
  for (uint32_t k = 0; k < count; ++k)
    room.tileRecords[k] = ReadTileRecord(r, r.Entry(list, k));
  return true;
}

// A layer element from a sprite or sequence record of an assets layer.
template <typename E>
bool ReadAssetRecords(const RecordReader& r, CRoom& room, CLayer* layer, uint32_t list) {
  uint32_t count;
  if (!r.List(list, kAssetRecordBytes, "layer asset", &count)) return false;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = r.Entry(list, k);
    auto e = std::make_unique<E>();
    if (!r.Text(r.U32(at), &e->name)) return false;
    const uint32_t colour = r.U32(at + 24);
    e->x = static_cast<float>(r.I32(at + 8));
    e->y = static_cast<float>(r.I32(at + 12));
    e->xscale = r.F32(at + 16);
    e->yscale = r.F32(at + 20);
    e->colour = colour & 0xFFFFFFu;
    e->alpha = static_cast<float>(colour >> 24) / 255.0f;
    e->speedType = r.I32(at + 32);
    e->angle = r.F32(at + 40);
    if constexpr (std::is_same_v<E, CLayerSpriteElement>) {
      e->sprite = r.I32(at + 4);
      e->imageSpeed = r.F32(at + 28);
      e->imageIndex = r.F32(at + 36);
      e->sequencePos = e->imageIndex;
      e->sequenceDir = 1.0f;
    } else {
      e->sequence = r.I32(at + 4);
      e->speedScale = r.F32(at + 28);
      e->headPos = r.F32(at + 36);
    }
    e->id = Layer_NextElementId();
    Layer_LinkElement(&room, layer, e.release(), false);
  }
  return true;
}

bool ReadLayerPayload(const RecordReader& r, CRoom& room, CLayer* layer, uint32_t at,
                      int32_t kind) {
  const GameImage& image = r.image();
  switch (kind) {
    case 1: {
      if (!Image_Contains(image, at, 76)) return r.Fail("background layer", at);
      auto e = std::make_unique<CLayerBackgroundElement>();
      e->background = std::make_unique<LayerBackgroundRecord>();
      LayerBackgroundRecord& b = *e->background;
      b.visible = r.I32(at + 36) != 0;
      b.foreground = r.I32(at + 40) != 0;
      b.sprite = r.I32(at + 44);
      b.htiled = r.I32(at + 48) != 0;
      b.vtiled = r.I32(at + 52) != 0;
      b.stretch = r.I32(at + 56) != 0;
      const uint32_t colour = r.U32(at + 60);
      b.colour = colour & 0xFFFFFFu;
      b.alpha = static_cast<float>(colour >> 24) / 255.0f;
      b.imageIndex = r.F32(at + 64);
      b.imageSpeed = r.F32(at + 68);
      b.speedType = r.I32(at + 72);
      e->name = layer->name;
      Layer_AddElement(&room, layer, e.release(), false);
      return true;
    }
    case 2: {
      uint32_t count = 0;  // named in the message when it cannot be read
      if (!Image_U32(image, at + 36ull, &count) || !Image_Contains(image, at + 40ull, count * 4ull))
        return ChunkError(r.chunk, "room %u: instances layer at %u (%u ids) does not fit the file",
                          r.slot, at, count);
      if (!ChunkCharge(r.chunk, uint64_t{count} * 64)) return false;
      for (uint32_t k = 0; k < count; ++k) {
        auto* e = new CLayerInstanceElement();
        e->instanceId = r.I32(at + 40ull + 4ull * k);
        e->id = Layer_NextElementId();
        Layer_LinkElement(&room, layer, e, false);
      }
      return true;
    }
    case 3: {
      if (!Image_Contains(image, at, 48)) return r.Fail("assets layer", at);
      uint32_t count;
      const uint32_t tiles = r.U32(at + 36);
      if (!r.List(tiles, kTileRecordBytes, "layer tile", &count)) return false;
      for (uint32_t k = 0; k < count; ++k) {
        const TileListRecord t = ReadTileRecord(r, r.Entry(tiles, k));
        auto* e = new CLayerTileElement();
        e->x = static_cast<float>(t.x);
        e->y = static_cast<float>(t.y);
        e->sprite = t.sprite;
        e->left = t.left;
        e->top = t.top;
        e->width = t.width;
        e->height = t.height;
        e->xscale = t.xscale;
        e->yscale = t.yscale;
        e->colour = t.colour & 0xFFFFFFu;
        e->alpha = static_cast<float>(t.colour >> 24) / 255.0f;
        e->visible = true;
        Layer_AddElement(&room, layer, e, false);
      }
      return ReadAssetRecords<CLayerSpriteElement>(r, room, layer, r.U32(at + 40)) &&
             ReadAssetRecords<CLayerSequenceElement>(r, room, layer, r.U32(at + 44));
    }
    case 4: {
      if (!Image_Contains(image, at, 48)) return r.Fail("tiles layer", at);
      const int32_t width = r.I32(at + 40), height = r.I32(at + 44);
      const int64_t cells = int64_t{width} * height;
      if (width < 0 || height < 0 || cells > kTilemapMaxCells ||
          !Image_Contains(image, at + 48ull, static_cast<uint64_t>(cells) * 4))
        return ChunkError(r.chunk, "room %u: tile map of %d x %d cells at %u does not fit the file",
                          r.slot, width, height, at);
      if (!ChunkCharge(r.chunk, static_cast<uint64_t>(cells) * 4)) return false;
      auto e = std::make_unique<CLayerTilemapElement>();
      e->tileset = r.I32(at + 36);
      e->width = cells > 0 ? width : 0;
      e->height = cells > 0 ? height : 0;
      e->cells.resize(static_cast<size_t>(cells));
      if (cells > 0) std::memcpy(e->cells.data(), image.data + at + 48, size_t(cells) * 4);
      e->name = layer->name;
      Layer_AddElement(&room, layer, e.release(), false);
      return true;
    }
    default:
      return true;  // a kind without a payload this runner knows: an empty layer
  }
}

bool ReadLayers(const RecordReader& r, CRoom& room, uint32_t list) {
  uint32_t count;
  if (!r.List(list, kLayerHeaderBytes, "layer", &count)) return false;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = r.Entry(list, k);
    auto layer = std::make_unique<CLayer>();
    if (!r.Text(r.U32(at), &layer->name, &layer->named)) return false;
    layer->id = r.I32(at + 4);
    const int32_t kind = r.I32(at + 8);
    layer->depth = r.I32(at + 12);
    layer->x = r.F32(at + 16);
    layer->y = r.F32(at + 20);
    layer->hspeed = r.F32(at + 24);
    layer->vspeed = r.F32(at + 28);
    layer->visible = r.I32(at + 32) != 0;
    // Linked first, so a payload that fails leaves nothing unowned.
    CLayer* l = layer.release();
    Layer_InsertSorted(&room, l);
    if (l->id > Layer_HighestLayerId()) Layer_SetHighestLayerId(l->id);
    if (!ReadLayerPayload(r, room, l, at, kind)) return false;
  }
  return true;
}

bool ReadSequences(const RecordReader& r, CRoom& room, uint32_t list) {
  uint32_t count = 0;  // named in the message when it cannot be read
  if (!Image_U32(r.image(), list, &count) || !Image_Contains(r.image(), list + 4ull, count * 4ull))
    return ChunkError(r.chunk, "room %u: sequence list at %u (%u entries) does not fit the file",
                      r.slot, list, count);
  if (count == 0) return true;
  if (!ChunkCharge(r.chunk, uint64_t{count} * 64)) return false;
  room.sequences.resize(count);
  for (uint32_t k = 0; k < count; ++k)
    room.sequences[k] = r.I32(list + 4ull + 4ull * k);
  CLayer* layer = Layer_Create(&room, 0, "Sequence");
  if (layer->id > Layer_HighestLayerId()) Layer_SetHighestLayerId(layer->id);
  for (int32_t index : room.sequences) {
    if (Layer_Hooks().sequenceExists == nullptr || !Layer_Hooks().sequenceExists(index)) continue;
    auto* e = new CLayerSequenceElement();
    e->sequence = index;
    e->id = Layer_NextElementId();
    Layer_LinkElement(&room, layer, e, false);
  }
  return true;
}

// Everything after the fixed fields: flags, physics, the lists and the layers.
bool ReadRecordLists(const ChunkView& chunk, uint32_t slot, CRoom& room, const RecordWords& w) {
  const RecordReader r{chunk, slot};
  const uint32_t at = room.record;
  const uint16_t flags = static_cast<uint16_t>(w.At(36));
  room.recordVersion = static_cast<int16_t>(w.At(36) >> 16);
  const uint32_t needed = room.recordVersion >= 3 ? 96 : room.recordVersion >= 2 ? 92 : 88;
  if (!Image_Contains(r.image(), at, needed)) return r.Fail("record", at);
  room.viewsEnabled = (flags & 1) != 0;
  room.clearViewBackground = (flags & 2) != 0;
  room.clearDisplayBuffer = (flags & 4) == 0;
  if (!ReadBackgrounds(r, room, w.At(40)) || !ReadViews(r, room, w.At(44)) ||
      !ReadInstances(r, room, at + 48, w.At(48)) || !ReadTiles(r, room, w.At(52)))
    return false;
  if (room.recordVersion >= 2 && !ReadLayers(r, room, w.At(88))) return false;
  if (room.recordVersion >= 3 && !ReadSequences(r, room, w.At(92))) return false;
  return true;
}

// A float of the record as a whole number, truncated toward zero; NaN and values beyond int32
// saturate instead of being undefined.
int32_t TruncatedFloat(float v) {
  // Inside int32's range a conversion truncates toward zero; no float lies between INT32_MAX
  // and 2^31, so anything from 2^31 up saturates high.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v > -2147483648.0f) return static_cast<int32_t>(v);
  if (v <= -2147483648.0f) return INT32_MIN;
  return 0;  // NaN
}

// The record's physics fields (format version 6 on): the flag at 56, gravity and the scale at
// 76-84. A room that uses physics gets its world here, stepping at the header's frame rate for
// version-2 data and at the room's speed otherwise.
// The caller has checked that the physics words lie inside the file (CheckRecordHead).
void ReadRoomPhysics(CRoom& room, const RecordWords& w) {
  room.physics = false;
  if (Loader_Header().version < 6) return;
  const uint32_t flag = w.At(56), gx = w.At(76), gy = w.At(80), scale = w.At(84);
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
}

}  // namespace

namespace {

// Checks what the record's fixed fields need: the 36 bytes of settings, the caption text and,
// from format version 6, the physics fields. The caption's scan is charged here, once.
bool CheckRecordHead(const GameImage& image, uint32_t recordOffset, const char** caption) {
  uint32_t captionAt;
  if (!Image_Contains(image, recordOffset, 36) ||
      !Image_U32(image, recordOffset + 4ull, &captionAt) || !Image_Text(image, captionAt, caption))
    return false;
  return Loader_Header().version < 6 || Image_Contains(image, recordOffset + 76ull, 12);
}

// Name, caption, width, height, speed, persistent, colour, show colour, creation code, then the
// physics fields, from a record CheckRecordHead accepted.
void ApplyRecordHead(CRoom& room, const RecordWords& w, uint32_t recordOffset,
                     const char* caption) {
  room.record = recordOffset;
  room.caption = caption;
  room.width = static_cast<int32_t>(w.At(8));
  room.height = static_cast<int32_t>(w.At(12));
  room.speed = static_cast<int32_t>(w.At(16));
  room.persistent = w.At(20) != 0;
  room.colour = w.At(24);
  room.showColour = w.At(28) != 0;
  room.creationCode = static_cast<int32_t>(w.At(32));
  ReadRoomPhysics(room, w);
}

}  // namespace

// The room record's reader stays with the registry's chunk loader, which owns the image reads.
bool CRoom::LoadFromGameData(uint32_t recordOffset, const GameImage& image) {
  const char* text = nullptr;
  if (!CheckRecordHead(image, recordOffset, &text)) return false;
  ApplyRecordHead(*this, RecordWords(image, recordOffset), recordOffset, text);
  return true;
}

void Room_Init() {
  // Display values of the GUI belong to the display built-ins; the tables start empty here.
  Layer_ResetGlobals();
  g_rooms.table.Clear();
  g_rooms.order.clear();
  g_rooms.retired.clear();
}

bool Room_Load(const ChunkView& chunk) {
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u rooms do not fit the body", count);
  // Every record's fixed fields are checked and charged for before any record's lists are read,
  // so a hostile file reports the same first fault wherever it lies; nothing is built until
  // then. Every record is read before the table changes, so a bad one leaves the registry as it
  // was.
  struct Head {
    uint32_t at = 0;
    const char* caption = nullptr;
  };
  std::vector<Head> heads(count);
  AssetTable<CRoom, RoomPtr> rooms;
  rooms.Resize(static_cast<int32_t>(count));
  size_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at;
    // The offsets lie inside the body (HasWords above).
    memcpy(&at, chunk.At(4 + 4 * i), 4);
    if (at == 0) continue;
    uint32_t nameAt;
    const char* name;
    size_t nameLength;
    if (!Image_U32(*chunk.image, at, &nameAt) ||
        !Image_TextN(*chunk.image, nameAt, &name, &nameLength) ||
        !CheckRecordHead(*chunk.image, at, &heads[i].caption)) {
      return ChunkError(chunk, "room %u: record at %u is outside the file", i, at);
    }
    if (!ChunkCharge(chunk, 8 + nameLength)) return false;
    heads[i].at = at;
    rooms.SetLoadedName(static_cast<int32_t>(i), name ? name : "");
    ++used;
  }
  // The pools' global tile mask starts over with every read of room layers.
  Layer_InitPools();
  // Each room is made in the block and read whole while it is in the cache.
  RoomBlock* block = TakeBlock(used);
  struct Hold {
    RoomBlock* block;
    ~Hold() { ReleaseBlock(block); }
  } hold{block};
  size_t made = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (heads[i].at == 0) continue;
    // Default-initialised: every member has its initialiser, so the object is not cleared
    // first as a value-initialised one would be.
    CRoom* room = ::new (static_cast<void*>(block->rooms + made++)) CRoom;
    ++block->live;
    rooms.LoadedSlot(static_cast<int32_t>(i)) = RoomPtr(room, RoomRelease{block});
    const RecordWords words(*chunk.image, heads[i].at);
    ApplyRecordHead(*room, words, heads[i].at, heads[i].caption);
    if (!ReadRecordLists(chunk, i, *room, words)) return false;
  }
  // A slot has a name exactly when it holds a room; the index is built when first used.
  g_rooms.table.Adopt(std::move(rooms));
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
  // Every word lies inside the header (HasWords above): read without a check each.
  const uint64_t first = countAt / 4 + 1;
  g_rooms.order.resize(count);
  for (uint32_t i = 0; i < count; ++i)
    g_rooms.order[i] = static_cast<int32_t>(header.WordIn(first + i));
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
  return g_rooms.table.Count();
}

int32_t Room_CountUsed() {
  return g_rooms.table.CountUsed();
}

CRoom* Room_Get(int32_t index) {
  return g_rooms.table.Get(index);
}

bool Room_Exists(int32_t index) {
  return g_rooms.table.Exists(index);
}

const char* Room_GetName(int32_t index) {
  return g_rooms.table.GetName(index);
}

int32_t Room_FindByName(const char* name) {
  return g_rooms.table.FindByName(name);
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
  RoomPtr room = NewRoom();
  room->InitNewRoomData();
  return AddRoom(std::move(room));
}

int32_t Room_Duplicate(int32_t source) {
  if (!Room_Exists(source)) return -1;
  RoomPtr room = NewRoom();
  room->ownsStoredArrays = true;
  room->CopyFrom(*Room_Get(source), false, false);
  return AddRoom(std::move(room));
}

bool Room_Assign(int32_t target, int32_t source) {
  if (!Room_Exists(target) || !Room_Exists(source)) return false;
  // Assigning a room to itself leaves it as it is (a fresh room would be copied from itself).
  if (target == source) return true;
  RoomPtr fresh = NewRoom();
  fresh->CopyFrom(*Room_Get(source), false, true);
  // The replaced room may still be the running one: it is kept until the registry is freed.
  g_rooms.retired.push_back(g_rooms.table.Exchange(target, std::move(fresh)));
  return true;
}

void Room_FreeAll() {
  CollisionTree_Shutdown();
  g_rooms.table.Clear();
  g_rooms.retired.clear();
  g_rooms.order.clear();
  FreeBlock(g_spareBlock);
  g_spareBlock = nullptr;
}

void Room_Shutdown() {
  Room_FreeAll();
}
