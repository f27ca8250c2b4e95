// Rooms as the host runs them: the room's settings, its eight views, its active and deactivated
// instance lists, the current room, and making and removing instances. The room records and
// layers of the rooms subsystem grow this record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/packed_vector.h"
#include "room/instance.h"
#include "room/layers.h"
#include "room/physics.h"
#include "runtime/ibuffer.h"

struct GameImage;

constexpr int32_t ROOM_VIEW_COUNT = 8;

struct CView {
  bool visible = false;
  float x = 0, y = 0, width = 640, height = 480;  // the view rectangle in the room
  float angle = 0.0f;                             // degrees
  int32_t cameraId = -1;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;  // where it is drawn
  int32_t hborder = 32, vborder = 32;  // how close the followed object may come to an edge
  int32_t hspeed = -1, vspeed = -1;    // scrolling speed limits (-1 none)
  int32_t follow = -1;                 // followed object, -1 none
  int32_t surfaceId = -1;              // surface the view draws into; -1 the application surface
};

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;

// One legacy background slot of a room.
struct RoomBackgroundSlot {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;  // background asset
  float x = 0, y = 0;
  bool htiled = true, vtiled = true;
  float hspeed = 0, vspeed = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  bool stretch = false;
};

// A room's fixed row of slots (its views, its legacy backgrounds), kept out of line. Most rooms
// of a game never set one: until something takes a slot for writing, the room reads one shared,
// read-only row of defaults, so loading thousands of rooms neither writes nor frees the rows.
// Invariant: `own_` is null or holds the room's own row; a null row reads as N default slots.
template <typename T, size_t N>
class RoomSlotRow {
 public:
  RoomSlotRow() = default;
  RoomSlotRow(const RoomSlotRow&) = delete;
  // Copies the other row's values (a row of defaults stays shared).
  RoomSlotRow& operator=(const RoomSlotRow& other) {
    if (this == &other) return *this;
    if (other.own_ == nullptr)
      own_.reset();
    else
      Own() = *other.own_;
    return *this;
  }
  const T& operator[](size_t k) const { return Row()[k]; }
  T& operator[](size_t k) { return Own()[k]; }
  const T* begin() const { return Row().data(); }
  const T* end() const { return Row().data() + N; }
  T* begin() { return Own().data(); }
  T* end() { return Own().data() + N; }
  // True once the room has a row of its own (a slot was written or taken for writing).
  bool HasOwnRow() const { return own_ != nullptr; }

 private:
  static const std::array<T, N>& Defaults() {
    static const std::array<T, N> defaults{};
    return defaults;
  }
  const std::array<T, N>& Row() const { return own_ != nullptr ? *own_ : Defaults(); }
  std::array<T, N>& Own() {
    if (own_ == nullptr) own_ = std::make_unique<std::array<T, N>>();
    return *own_;
  }
  std::unique_ptr<std::array<T, N>> own_;
};

// An instance a room asset places: made when the room is first entered, with its pre-creation
// and creation code (code indices, -1 none) run after its Pre-Create and Create events.
struct RoomInstanceRecord {
  int32_t id = 0;
  int32_t object = -1;
  double x = 0, y = 0;
  int32_t preCreateCode = -1;
  int32_t creationCode = -1;
  float xScale = 1.0f, yScale = 1.0f;
  float imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;  // blend in the low 24 bits, alpha (0-255) in the top byte
  float angle = 0.0f;
};

// An instance of the creation list: the id and the codes its first room start runs.
struct RoomCreation {
  int32_t id = 0;
  int32_t preCreateCode = -1;
  int32_t creationCode = -1;
};

struct CRoom {
  CRoom() = default;
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // The settings are grouped by size so the room carries no padding between them: a load makes
  // thousands of rooms, and every byte of the room is written when it is made and read when it
  // is freed.
  const char* caption = nullptr;  // in the game data, or in ownedCaption; null for none
  // A caption a script or a saved game gave the room; shared by the copies of the room that point into it.
  std::shared_ptr<const std::string> ownedCaption;
  uint32_t record = 0;  // file offset of the room's record (0 for a run-time room)
  int32_t width = 640;
  int32_t height = 480;
  int32_t speed = 30;  // a new room's stored record starts at speed 30
  int32_t creationCode = -1;
  uint32_t colour = 0xC0C0C0;  // background colour
  int16_t recordVersion = 1;  // of the room record: 2 layers, 3 layers and sequences
  bool persistent = false;
  bool ownsStoredArrays = false;  // set by room_duplicate for its copy
  bool viewsEnabled = false;
  bool clearViewBackground = false;
  bool clearDisplayBuffer = true;
  bool showColour = true;
  // Taking a slot through a non-const room makes the room's own row (see RoomSlotRow).
  RoomSlotRow<CView, ROOM_VIEW_COUNT> views;
  RoomSlotRow<RoomBackgroundSlot, ROOM_BACKGROUND_COUNT> backgrounds;

  // The record's legacy tiles, and the live tiles made from them at room start.
  PackedVector<TileListRecord> tileRecords;
  PackedVector<TileListEntry> tiles;
  // The record's room sequences (version 3).
  PackedVector<int32_t> sequences;

  // The asset's instance records, and the instances made from them whose creation has not yet
  // run (in record order; emptied once the room has started).
  PackedVector<RoomInstanceRecord> instanceRecords;
  PackedVector<RoomCreation> creationList;

  // Physics settings of the record: whether the room uses a world, its gravity (whole numbers)
  // and metres per pixel; the world itself, made at load when the flag is set and copied with
  // the room.
  int32_t gravityX = 0, gravityY = 0;
  float pixelToMetre = 0.0f;
  bool physics = false;
  PhysicsWorldPtr physicsWorld;

  // The room's layers and elements; a layer is found by id, or by name ignoring case.
  RoomLayers layerData;
  CLayer* FindLayer(int32_t id) { return Layer_FindLayerById(this, id); }
  CLayer* FindLayer(const char* name) { return Layer_FindLayerByName(this, name); }
  // Element ids of the room's playing sequence elements.
  PackedVector<int32_t> sequenceElements;

  // The active instance list: lowest depth first, equal depths in insertion order.
  CInstance* activeFirst = nullptr;
  CInstance* activeLast = nullptr;
  // The deactivated list: in the order the instances were deactivated; its instances carry flag
  // bit 19 and stand in no object list. Both lists use the instances' room links.
  CInstance* deactivatedFirst = nullptr;
  CInstance* deactivatedLast = nullptr;
  int32_t activeCount = 0;
  int32_t deactivatedCount = 0;
  int32_t destroyedCount = 0;  // instances marked for deletion since the last removal

  // Reads the record's fixed fields; false when the record lies outside the file (the
  // registry's loader reads it).
  bool LoadFromGameData(uint32_t recordOffset, const GameImage& image);
  // A room made at run time: default settings, speed 30; its instances are kept.
  void InitNewRoomData();
  // Appends an instance record (x and y truncated to integers, default scale, speed, colour and
  // angle, no codes) whose id comes from the live-instance counter, so ids stay unique; the
  // instance is made when the room starts. Returns the id.
  int32_t AddInstanceRecord(double x, double y, int32_t object);
  // Takes the source's settings, views, backgrounds, instance and tile records and copies of its
  // layers (ids kept, nothing bound yet); the target keeps its own instances.
  void CopyFrom(const CRoom& other, bool flag1, bool flag2);
  // Replaces the caption with a copy of the text (null: no caption).
  void SetCaption(const char* text);
  // The live tiles from the tile records.
  void CreateTiles();

  // Makes the instances of the records in the running room (ids from the records) and fills the
  // creation list. An id already live, or an object that does not exist, makes nothing. An
  // instance whose id the room's layers name joins that layer. A record whose id a carried
  // persistent instance holds makes nothing: that instance takes its place (it stays listed, so
  // the start clears its carried mark instead of running its creation).
  void CreateInstances(const std::vector<int32_t>& carriedIds = {});
  // The room's own saved state: settings, legacy backgrounds, views and tiles, the layers with
  // their background, tile-map, sprite and tile elements, then the active and the deactivated
  // instances. Saving a room with physics raises "ERROR: game_save unavailable for rooms using
  // physics" (the state is still written whole when errors are suppressed). LoadState replaces
  // the room's layers and tiles with the state's (elements get fresh ids; a script number that
  // names no script becomes -1) and reads the instances; false on a malformed or truncated
  // state, with every count bounded by the bytes left. A current room's instances go on their
  // layers and its active ones join their object lists; pending activation changes are applied.
  bool SaveState(IBuffer& buffer) const;
  bool LoadState(IBuffer& buffer, bool current);

  // Puts an instance at the end of the active list (the room owns it from then on).
  void AddInstance(CInstance* instance);
  // Puts an instance at the end of the deactivated list, with flag bit 19.
  void AddDeactivatedInstance(CInstance* instance);
  // True when the instance is on one of this room's lists.
  bool HasInstance(const CInstance* instance) const {
    return instance->roomPrev != nullptr ? instance->roomPrev->roomNext == instance
                                         : activeFirst == instance || deactivatedFirst == instance;
  }
  // Takes an instance off the list that holds it (the caller owns it again; bit 19 cleared).
  void DetachInstance(CInstance* instance);
  // Frees every instance marked for deletion: those of the active list, then, while marked
  // ones are still counted, those of the deactivated list.
  void RemoveDestroyedInstances();
  // Frees every instance of the active list, or of the deactivated list.
  void FreeActiveInstances();
  void FreeDeactivatedInstances();
  // Puts an instance into the active list before the first instance of a higher depth: the
  // head holds the lowest depth, equal depths stay in insertion order.
  void InsertInstanceByDepth(CInstance* instance);
  // Brings the lists in line with flag bit 1: deactivated-list instances with the bit clear
  // go into the active list by depth (after every instance of equal depth) and join their
  // object lists; active instances with the bit set go to the end of the deactivated list and
  // leave their object lists. The frame calls it while the activation-change list is not
  // empty, and empties that list after.
  void ApplyActivation();
  // The layer membership of a changed depth, and the legacy backgrounds' scrolling: the room
  // records grow these.
  void UpdateLayerDepth(CInstance* instance);
  void ScrollBackgrounds() {}
  // Once per step (layered data): every layer scrolls by its speeds, then its background and
  // sprite elements advance their image index (per frame, or per second at `fps`) and wrap
  // once into their sprite's frames; a layer's walk stops at a deactivated instance's element.
  void UpdateLayerAnimation(double fps);

 private:
  void CopySettings(const CRoom& other);
  // The physics flag, gravity and scale, and a fresh copy of the source's world (none without).
  void CopyPhysicsSettings(const CRoom& other);
};

// What rooms ask of the camera manager (each may stay null: views then have no camera): a camera
// made from a view of a room record, and a clone of a camera (its id, -1 when it does not exist);
// the start of a data load (every camera goes) and the renderer's default camera made after it;
// room start (after the room's views have their cameras) and room end (the ending room's
// cameras let go, kept with a persistent room).
struct RoomCameraHooks {
  int32_t (*createForRoomView)(const CView& view) = nullptr;
  int32_t (*cloneCamera)(int32_t cameraId) = nullptr;
  void (*beginLoad)() = nullptr;
  void (*createDefaultCamera)() = nullptr;
  void (*startRoom)(CRoom* room) = nullptr;
  void (*endRoom)(CRoom* room) = nullptr;
  // A stored room's own camera (room_duplicate's clones): no room's end frees it.
  void (*keepCamera)(int32_t cameraId) = nullptr;
};
RoomCameraHooks& Room_CameraHooks();

// The running room, null between rooms.
CRoom* Room_Current();
void Room_SetCurrent(CRoom* room);

// Makes an instance of an object at a position in the current room: a new id, the current
// pass, the object's sprite, depth and flags; a collector root, on the object's list and on the
// room's active list by depth. Null when no room is current or the object does not exist. No
// event is performed here.
CInstance* Instance_Create(double x, double y, int32_t objectIndex);
// Enters an instance made elsewhere (a copy) into the current room: collector root, active list
// by depth. The room owns it from then on.
void Room_EnterInstance(CRoom* room, CInstance* instance);
// Lets go of an instance the room no longer lists: it leaves the pending and object lists and
// the collector's roots, and the collector frees it (at once when the collector is off).
void Room_FreeInstance(CInstance* instance);
// The game data has room layers (version-2 data): object changes keep the instance's depth. Set
// when the game data is loaded, cleared when the frame loop resets.
bool Room_GameHasLayers();
void Room_SetGameHasLayers(bool layers);
// Marks an instance for deletion; the room frees it when the step removes destroyed instances.
// Marking goes through here, so a room with nothing marked skips its removal walk.
void Instance_MarkDestroyed(CInstance* instance);
// The current room's instance with an id, or null (a map lookup).
CInstance* Instance_Find(int32_t id);
// Drops a deleted instance from the id map.
void Room_ForgetInstanceId(const CInstance* instance);

// Called with every instance just before the room frees it (the frame's pending lists drop it).
void Room_SetInstanceFreeHook(void (*hook)(CInstance* instance));

// Installs the runtime's instance and object-name hooks over these tables.
void Room_InstallServices();
