// Room layers and their elements: the layer list of a room sorted by depth, the id maps, element
// linking order, automatic layers that hold instances of one depth, how instances join, leave
// and follow depth changes, and the life of layers around a room's run (copies at room start,
// runtime objects made and released, stored layers read from room data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hashmap.h"
#include "runtime/object.h"
#include "runtime/value.h"

struct CInstance;
struct CRoom;
struct CLayer;

enum LayerElementType : int32_t {
  LAYER_ELEMENT_UNDEFINED = 0,
  LAYER_ELEMENT_BACKGROUND = 1,
  LAYER_ELEMENT_INSTANCE = 2,
  LAYER_ELEMENT_TILE_LIST = 3,
  LAYER_ELEMENT_SPRITE = 4,
  LAYER_ELEMENT_TILEMAP = 5,
  LAYER_ELEMENT_PARTICLE_SYSTEM = 6,
  LAYER_ELEMENT_TILE = 7,
  LAYER_ELEMENT_SEQUENCE = 8,
  LAYER_ELEMENT_COUNT
};

// The global tile mask's value at start and after every read of room layer records.
constexpr uint32_t kTileMaskDefault = 0x7FFFFFFFu;
// A tile map holds at most this many cells (1 GiB of words would not be a game's map; a
// 65536 x 65536 request must not wrap to a small block).
constexpr int64_t kTilemapMaxCells = int64_t{1} << 26;

// The common header of every element. Invariant: while linked, `layer` is the layer whose list
// holds it and the room's element map maps `id` to it.
struct CLayerElement {
  explicit CLayerElement(int32_t kind) : type(kind) {}
  virtual ~CLayerElement() = default;
  int32_t type;
  int32_t id = -1;       // unique for the run; -1 until added
  bool created = false;  // its runtime object exists (instance bound, tile entries built, ...)
  std::string name;      // empty: no name
  CLayer* layer = nullptr;
  CLayerElement* next = nullptr;
  CLayerElement* prev = nullptr;
};

// What a background element draws.
struct LayerBackgroundRecord {
  bool visible = true;
  bool foreground = false;  // kept and copied; drawing does not read it
  int32_t sprite = -1;
  bool htiled = false, vtiled = false;
  float xscale = 1.0f, yscale = 1.0f;
  bool stretch = false;
  uint32_t colour = 0xFFFFFF;
  float alpha = 1.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 0.0f;
  int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElement {
  CLayerBackgroundElement() : CLayerElement(LAYER_ELEMENT_BACKGROUND) {}
  std::unique_ptr<LayerBackgroundRecord> background;
};

struct CLayerInstanceElement : CLayerElement {
  CLayerInstanceElement() : CLayerElement(LAYER_ELEMENT_INSTANCE) {}
  int32_t instanceId = -1;
  CInstance* instance = nullptr;  // set while created
};

// A legacy tile as a tile-list record holds it (48 bytes in the file) and as it runs.
struct TileListRecord {
  int32_t x = 0, y = 0, sprite = -1, left = 0, top = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
};
struct TileListEntry {
  float x = 0, y = 0;
  int32_t sprite = -1, left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  bool visible = true;
};
TileListEntry Tile_FromRecord(const TileListRecord& r);

struct CLayerTileListElement : CLayerElement {
  CLayerTileListElement() : CLayerElement(LAYER_ELEMENT_TILE_LIST) {}
  std::vector<TileListRecord> records;
  std::vector<TileListEntry> entries;  // built while created
};

struct CLayerSpriteElement : CLayerElement {
  CLayerSpriteElement() : CLayerElement(LAYER_ELEMENT_SPRITE) {}
  int32_t sprite = -1;
  float sequencePos = 0.0f, sequenceDir = 1.0f;
  float imageIndex = 0.0f, imageSpeed = 1.0f;
  int32_t speedType = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float alpha = 1.0f;
  float x = 0.0f, y = 0.0f;
};

// A sprite element whose sprite carries its own sequence steps that sequence instead of its image
// index; the sequence module installs this (null: such elements animate as the others do).
using SpriteElementSequenceStep = void (*)(CLayerSpriteElement* element, double fps);
SpriteElementSequenceStep& Layer_SpriteSequenceStep();

// Invariant: cells.size() == width * height (both 0 for a map without cells).
struct CLayerTilemapElement : CLayerElement {
  CLayerTilemapElement() : CLayerElement(LAYER_ELEMENT_TILEMAP) {}
  int32_t tileset = -1;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;  // in cells
  float frame = 0.0f;
  std::vector<uint32_t> cells;  // row after row
  uint32_t mask = kTileMaskDefault;
  bool HasCells() const { return !cells.empty(); }
  // New size (below 1 becomes 1); the overlap keeps its words, new cells are 0. False, with
  // nothing changed, when the size passes kTilemapMaxCells.
  bool Resize(int32_t newWidth, int32_t newHeight);
};

struct CLayerParticleElement : CLayerElement {
  CLayerParticleElement() : CLayerElement(LAYER_ELEMENT_PARTICLE_SYSTEM) {}
  int32_t system = -1;
};

struct CLayerTileElement : CLayerElement {
  CLayerTileElement() : CLayerElement(LAYER_ELEMENT_TILE) {}
  bool visible = true;
  int32_t sprite = -1;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;
  float xscale = 1.0f, yscale = 1.0f;
  float reserved = 0.0f;  // kept and saved, not drawn
  uint32_t colour = 0xFFFFFFFFu;
  float alpha = 1.0f;
  int32_t left = 0, top = 0;
};

struct CLayerSequenceElement : CLayerElement {
  CLayerSequenceElement() : CLayerElement(LAYER_ELEMENT_SEQUENCE) {}
  int32_t sequence = -1;
  int32_t instanceId = -1;  // the playing sequence instance while created
  float speedScale = 1.0f;
  int32_t speedType = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float alpha = 1.0f;
  float x = 0.0f, y = 0.0f;
  float headPos = 0.0f;
  uint32_t changeFlags = 0;
};

// One layer. Invariant: its elements are ordered active instances first, then the other
// elements, then elements of deactivated instances.
struct CLayer {
  int32_t id = -1;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  bool destroying = false;
  bool automatic = false;  // made by the runtime to hold instances of one depth
  bool named = false;
  std::string name;
  // Script indices (reals, -1 none) or methods; a method is kept alive through `proxy`.
  RValue beginScript = RValue_Real(-1), endScript = RValue_Real(-1);
  struct Layer_GCProxy* proxy = nullptr;  // made with the first method stored, detached at delete
  int32_t shader = -1;
  CLayerElement* first = nullptr;
  CLayerElement* last = nullptr;
  int32_t count = 0;
  CLayer* next = nullptr;
  CLayer* prev = nullptr;

  CLayer() = default;
  ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;
  // Store a begin or end script: a number or a method, else the runtime error "<who> ::
  // invalid script reference" and nothing changes. A method makes the proxy once.
  bool SetBeginScript(const RValue& script, const char* who = "layer_script_begin");
  bool SetEndScript(const RValue& script, const char* who = "layer_script_end");
  // A script index of 0 or more, or a method.
  bool HasBeginScript() const;
  bool HasEndScript() const;
};

// The collectable through which the collector reaches a layer's begin and end scripts (object
// type 7). Invariant: while attached it is a collector root and `layer` is alive; detached
// (`layer` null) it marks nothing and nothing refers to it, so a collection frees it.
struct Layer_GCProxy : KZObjectBase {
  explicit Layer_GCProxy(CLayer* owner);
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  CLayer* layer;
};
// A number, or a method value; anything else is the runtime error "<who> :: invalid script
// reference".
bool ScriptRef_Validate(const RValue& script, const char* who);

// An integer-keyed map of the room (ids may be any int32; keys are compared, not only hashes).
// The map's header and its 128 slots are made by the first insertion: most rooms of a game never
// get a layer or an element until they run, so an unmade map is one null pointer in the room
// (thousands of loaded rooms neither clear slots nor carry headers they never use).
template <typename V>
class LayerIdMap {
 public:
  LayerIdMap() = default;
  ~LayerIdMap() { CHashMap_Delete(map_); }
  LayerIdMap(const LayerIdMap&) = delete;
  LayerIdMap& operator=(const LayerIdMap&) = delete;
  // Back to unmade: the next insertion starts a fresh 128-slot map.
  void Reset() {
    CHashMap_Delete(map_);
    map_ = nullptr;
  }
  V Find(int32_t key) const {
    if (map_ == nullptr) return V{};
    const int32_t slot = CHashMap_FindIntKey(map_, key);
    return slot >= 0 ? map_->entries[slot].value : V{};
  }
  void Insert(int32_t key, V value) {
    if (map_ == nullptr) map_ = CHashMap_Create<Map>(128);
    CHashMap_InsertIntKey(map_, key, value);
  }
  void Erase(int32_t key) {
    if (map_ == nullptr) return;
    CHashMap_RemoveAt(map_, CHashMap_FindIntKey(map_, key));
  }
  int32_t Count() const { return map_ != nullptr ? map_->count : 0; }
  // True until the first insertion (or after Reset).
  bool Unmade() const { return map_ == nullptr; }

 private:
  using Map = CHashMap<V, IntKeyPolicy>;
  Map* map_ = nullptr;
};

// A room's layer state: the sorted list, the three maps and the one-entry element cache.
struct RoomLayers {
  CLayer* first = nullptr;  // lowest depth first
  CLayer* last = nullptr;
  LayerIdMap<CLayer*> layerMap;
  LayerIdMap<CLayerElement*> elementMap;
  LayerIdMap<CLayerInstanceElement*> instanceElementMap;
  CLayerElement* cache = nullptr;
  int32_t count = 0;
};

// What layers ask of other subsystems (each may stay null): whether a sequence exists, a new
// playing sequence instance for an element (its id, -1 when none can be made) and its end.
struct LayerHooks {
  bool (*sequenceExists)(int32_t sequence) = nullptr;
  int32_t (*createSequenceInstance)(CLayerSequenceElement* element) = nullptr;
  void (*destroySequenceInstance)(int32_t instanceId) = nullptr;
  // The room of a room index (the layer target room), null for an empty slot.
  CRoom* (*roomByIndex)(int32_t index) = nullptr;
  // A background's image size and tile geometry; false when the index names no background.
  bool (*tileSet)(int32_t index, struct TileSetInfo* out) = nullptr;
};

struct TileSetInfo {
  int32_t width = 0, height = 0;          // the image
  int32_t tileWidth = 0, tileHeight = 0;  // one tile
  int32_t tileCount = 0;
  int32_t frameCount = 0;  // animation frames of every tile
  int64_t frameTime = 0;   // microseconds per animation frame
};
// The background's tile-set information through the hook; false without one.
bool Layer_GetTileSet(int32_t index, TileSetInfo* out);
LayerHooks& Layer_Hooks();

// --- Ids and global state -----------------------------------------------------------------
// Back to the start of a run: ids, target room, global tile mask.
void Layer_ResetGlobals();
// Once per load of room data: the global tile mask back to 0x7FFFFFFF.
void Layer_InitPools();
void Layer_SetHighestLayerId(int32_t id);
int32_t Layer_HighestLayerId();
int32_t Layer_NextElementId();
uint32_t& Layer_GlobalTileMask();
int32_t& Layer_TargetRoomIndex();
// The room layer built-ins act on: the current room unless a target index names another.
CRoom* Layer_GetTargetRoom();

// --- Layers ---------------------------------------------------------------------------------
// New layers with the next layer id; the name is copied (null: unnamed).
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateAutomatic(CRoom* room, int32_t depth);
// Links before the first layer of a greater depth; enters the layer map.
void Layer_InsertSorted(CRoom* room, CLayer* layer);
int32_t Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
// Removes the layer and every element on it (instances on it are destroyed).
void Layer_Destroy(CRoom* room, int32_t layerId);
CLayer* Layer_FindLayerById(CRoom* room, int32_t id);
CLayer* Layer_FindLayerByName(CRoom* room, const char* name);
CLayer* Layer_FindLayerAtDepth(CRoom* room, int32_t depth, bool automaticOnly);

// --- Elements -------------------------------------------------------------------------------
// Gives the element the next element id and links it; with createNow makes its runtime object.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool createNow);
// Adds the element to the room's layer at `depth` (any layer there; only an automatic one when
// createLayer is set, making one when there is none). -1, the element not taken, for a null
// room or element, or when there is no layer to take it.
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool createNow,
                                bool createLayer);
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atBack);
CLayerElement* Layer_FindElementById(CRoom* room, int32_t id, CLayer** outLayer = nullptr);
CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t id);
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
// Unlinks and deletes the element (an instance's with destroyInstance is destroyed too).
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element,
                         bool destroyInstance);
void Layer_RemoveElementById(CRoom* room, int32_t id, bool deleteEmptyAutomatic,
                             bool destroyInstance);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target);

// --- Instances ------------------------------------------------------------------------------
void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_OnInstanceDepthChanged(CRoom* room, CInstance* instance);
void Layer_RepositionInstanceElement(CRoom* room, CInstance* instance);
void Layer_SortDeactivatedToBack(CLayer* layer);
// Who destroys an instance removed with its layer (the host's instance_destroy path); without
// one the instance is only marked for deletion.
void Layer_SetInstanceDestroyHook(void (*destroy)(CInstance* instance));

// --- Room start and end ---------------------------------------------------------------------
// Replaces the room's layers with copies of the stored room's (ids kept, nothing created).
void Layer_CopyRoomLayers(CRoom* room, const CRoom* stored);
// Room start: runtime objects of every uncreated element, then every live instance placed.
void Layer_CreateRoomElements(CRoom* room);
void Layer_CreateElementObject(CRoom* room, CLayer* layer, CLayerElement* element);
// Room end: every created element's runtime object released.
void Layer_DestroyRoomElements(CRoom* room);
void Layer_ReleaseElementObject(CRoom* room, CLayerElement* element);
// Removes every element and layer of the room (no instance destroyed) and resets its maps.
void Layer_FreeRoomLayers(CRoom* room);
