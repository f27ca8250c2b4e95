// Room layers and elements: ids, the sorted layer list, the id maps, element order, automatic
// layers for instances, and the layers' life around a room's run.
#include "room/layers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/console.h"
#include "room/instance.h"
#include "room/layer_builtins.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/gc.h"

namespace {

// Global state of the layers.
struct LayerGlobals {
  int32_t highestRoomDataId = 0;  // the highest layer id read from room data
  int32_t lastRuntimeId = 0;      // the last id given to a layer made at run time
  int32_t elementCounter = 0;     // element ids, unique for the run (never reset by rooms)
  int32_t targetRoom = -1;        // -1: layer built-ins act on the current room
  uint32_t globalTileMask = kTileMaskDefault;
  void (*destroyInstance)(CInstance*) = nullptr;
};

LayerGlobals g_layers;
LayerHooks g_hooks;

RoomLayers* Data(CRoom* room) {
  return room != nullptr ? &room->layerData : nullptr;
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && b[i] == 0;
}

bool IsActiveInstanceElement(const CLayerElement* e) {
  if (e->type != LAYER_ELEMENT_INSTANCE) return false;
  const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
  return i != nullptr && (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) == 0;
}

bool IsDeactivatedInstanceElement(const CLayerElement* e) {
  if (e->type != LAYER_ELEMENT_INSTANCE) return false;
  const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->instance;
  return i != nullptr && (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
}

void UnlinkLayer(RoomLayers* d, CLayer* layer) {
  if (layer->prev != nullptr)
    layer->prev->next = layer->next;
  else
    d->first = layer->next;
  if (layer->next != nullptr)
    layer->next->prev = layer->prev;
  else
    d->last = layer->prev;
  layer->next = layer->prev = nullptr;
  --d->count;
}

void LinkLayerBefore(RoomLayers* d, CLayer* layer, CLayer* before) {
  layer->next = before;
  layer->prev = before != nullptr ? before->prev : d->last;
  if (layer->prev != nullptr)
    layer->prev->next = layer;
  else
    d->first = layer;
  if (before != nullptr)
    before->prev = layer;
  else
    d->last = layer;
  ++d->count;
}

void UnlinkElement(CLayer* layer, CLayerElement* e) {
  if (e->prev != nullptr)
    e->prev->next = e->next;
  else
    layer->first = e->next;
  if (e->next != nullptr)
    e->next->prev = e->prev;
  else
    layer->last = e->prev;
  e->next = e->prev = nullptr;
  --layer->count;
}

void LinkElementBefore(CLayer* layer, CLayerElement* e, CLayerElement* before) {
  e->next = before;
  e->prev = before != nullptr ? before->prev : layer->last;
  if (e->prev != nullptr)
    e->prev->next = e;
  else
    layer->first = e;
  if (before != nullptr)
    before->prev = e;
  else
    layer->last = e;
  ++layer->count;
}

// An instance depth as a whole layer depth: truncated, saturated, NaN as 0.
int32_t DepthToInt(float depth) {
  if (std::isnan(depth)) return 0;
  if (depth >= 2147483647.0f) return INT32_MAX;
  if (depth <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(depth);
}

int32_t NextLayerId() {
  g_layers.lastRuntimeId = std::max(g_layers.lastRuntimeId, g_layers.highestRoomDataId) + 1;
  return g_layers.lastRuntimeId;
}

void DestroyInstance(CInstance* instance) {
  if (g_layers.destroyInstance != nullptr)
    g_layers.destroyInstance(instance);
  else
    Instance_MarkDestroyed(instance);
}

// Forgets a layer (its elements are gone): out of the list and the map, deleted.
void DropLayer(CRoom* room, CLayer* layer) {
  RoomLayers* d = Data(room);
  UnlinkLayer(d, layer);
  d->layerMap.Erase(layer->id);
  delete layer;
}

void ForgetFromMaps(RoomLayers* d, CLayerElement* e) {
  if (d->elementMap.Find(e->id) == e) d->elementMap.Erase(e->id);
  if (d->cache == e) d->cache = nullptr;
}

std::unique_ptr<CLayerElement> CopyElement(const CLayerElement* s) {
  switch (s->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* from = static_cast<const CLayerBackgroundElement*>(s);
      if (!from->background) return nullptr;
      auto e = std::make_unique<CLayerBackgroundElement>();
      e->background = std::make_unique<LayerBackgroundRecord>(*from->background);
      return e;
    }
    case LAYER_ELEMENT_INSTANCE: {
      auto e = std::make_unique<CLayerInstanceElement>();
      e->instanceId = static_cast<const CLayerInstanceElement*>(s)->instanceId;
      return e;
    }
    case LAYER_ELEMENT_TILE_LIST: {
      auto* from = static_cast<const CLayerTileListElement*>(s);
      if (from->records.empty() && from->entries.empty()) return nullptr;
      auto e = std::make_unique<CLayerTileListElement>();
      e->records = from->records;
      e->entries = from->entries;
      e->created = !from->entries.empty();
      return e;
    }
    case LAYER_ELEMENT_SPRITE: {
      auto e = std::make_unique<CLayerSpriteElement>(*static_cast<const CLayerSpriteElement*>(s));
      e->sequencePos = e->imageIndex;
      e->sequenceDir = 1.0f;
      return e;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto e =
          std::make_unique<CLayerTilemapElement>(*static_cast<const CLayerTilemapElement*>(s));
      e->mask = kTileMaskDefault;  // the mask is the running map's own
      return e;
    }
    case LAYER_ELEMENT_PARTICLE_SYSTEM:
      return std::make_unique<CLayerParticleElement>(
          *static_cast<const CLayerParticleElement*>(s));
    case LAYER_ELEMENT_TILE:
      return std::make_unique<CLayerTileElement>(*static_cast<const CLayerTileElement*>(s));
    case LAYER_ELEMENT_SEQUENCE: {
      auto e =
          std::make_unique<CLayerSequenceElement>(*static_cast<const CLayerSequenceElement*>(s));
      e->changeFlags = 0;
      return e;
    }
    default:
      return nullptr;
  }
}

}  // namespace

LayerHooks& Layer_Hooks() {
  return g_hooks;
}

// ---------------------------------------------------------------------------
// Layer scripts and their proxy

Layer_GCProxy::Layer_GCProxy(CLayer* owner) : KZObjectBase(0, VALUE_UNSET), layer(owner) {
  type = OBJECT_CONTAINER;
  GC_RegisterNewObject(this);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  if (layer != nullptr) {
    GC_MarkValue(layer->beginScript);
    GC_MarkValue(layer->endScript);
  }
  return true;
}

namespace {

bool IsMethodValue(const RValue& v) {
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr && KZObjectBase_IsMethod(v.obj);
}

// The proxy exists from the first method a layer holds until the layer goes.
void KeepScriptAlive(CLayer* layer, const RValue& script) {
  if (!IsMethodValue(script)) return;
  if (layer->proxy == nullptr) {
    // A proxy that is not a root would be swept while the layer still points at it.
    GC_CreateRootContainer();
    layer->proxy = new Layer_GCProxy(layer);
    GC_AddRoot(layer->proxy);
  }
  GC_WriteBarrier(layer->proxy, script.obj);
}

bool StoreScript(CLayer* layer, RValue& slot, const RValue& script, const char* who) {
  if (!ScriptRef_Validate(script, who)) return false;
  slot = script;
  KeepScriptAlive(layer, slot);
  return true;
}

bool ScriptPresent(const RValue& v) {
  if (IsMethodValue(v)) return true;
  const uint32_t k = v.Kind();
  if (k != VALUE_REAL && k != VALUE_INT32 && k != VALUE_INT64 && k != VALUE_BOOL) return false;
  return RValue_ToReal(v) >= 0;
}

}  // namespace

bool ScriptRef_Validate(const RValue& script, const char* who) {
  const uint32_t k = script.Kind();
  if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
      IsMethodValue(script))
    return true;
  Error_Runtime("%s :: invalid script reference", who);
  return false;
}

CLayer::~CLayer() {
  if (proxy != nullptr) {
    proxy->layer = nullptr;
    GC_RemoveRoot(proxy);  // a later collection frees it: nothing refers to it any more
    proxy = nullptr;
  }
}

bool CLayer::SetBeginScript(const RValue& script, const char* who) {
  return StoreScript(this, beginScript, script, who);
}

bool CLayer::SetEndScript(const RValue& script, const char* who) {
  return StoreScript(this, endScript, script, who);
}

bool CLayer::HasBeginScript() const {
  return ScriptPresent(beginScript);
}

bool CLayer::HasEndScript() const {
  return ScriptPresent(endScript);
}

TileListEntry Tile_FromRecord(const TileListRecord& r) {
  TileListEntry t;
  t.x = static_cast<float>(r.x);
  t.y = static_cast<float>(r.y);
  t.sprite = r.sprite;
  t.left = r.left;
  t.top = r.top;
  t.width = r.width;
  t.height = r.height;
  t.depth = static_cast<float>(r.depth);
  t.id = r.id;
  t.xscale = r.xscale;
  t.yscale = r.yscale;
  t.blend = r.colour & 0xFFFFFFu;
  t.alpha = static_cast<float>(r.colour >> 24) / 255.0f;
  t.visible = true;
  return t;
}

bool CLayerTilemapElement::Resize(int32_t newWidth, int32_t newHeight) {
  if (newWidth == width && newHeight == height) return true;
  newWidth = std::max(newWidth, 1);
  newHeight = std::max(newHeight, 1);
  if (int64_t{newWidth} * newHeight > kTilemapMaxCells) return false;
  std::vector<uint32_t> fresh(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight), 0);
  const int32_t w = std::min(width, newWidth);
  const int32_t h = std::min(height, newHeight);
  for (int32_t row = 0; row < h; ++row) {
    for (int32_t col = 0; col < w; ++col)
      fresh[size_t(row) * size_t(newWidth) + size_t(col)] =
          cells[size_t(row) * size_t(width) + size_t(col)];
  }
  cells = std::move(fresh);
  width = newWidth;
  height = newHeight;
  return true;
}

// ---------------------------------------------------------------------------
// Ids and global state

void Layer_ResetGlobals() {
  g_layers.highestRoomDataId = 0;
  g_layers.lastRuntimeId = 0;
  g_layers.elementCounter = 0;
  g_layers.targetRoom = -1;
  g_layers.globalTileMask = kTileMaskDefault;
  LayerBuiltins_Reset();
}

void Layer_InitPools() {
  g_layers.globalTileMask = kTileMaskDefault;
}

void Layer_SetHighestLayerId(int32_t id) {
  g_layers.highestRoomDataId = id;
}

int32_t Layer_HighestLayerId() {
  return g_layers.highestRoomDataId;
}

bool Layer_GetTileSet(int32_t index, TileSetInfo* out) {
  return g_hooks.tileSet != nullptr && g_hooks.tileSet(index, out);
}

int32_t Layer_NextElementId() {
  return g_layers.elementCounter++;
}

uint32_t& Layer_GlobalTileMask() {
  return g_layers.globalTileMask;
}

int32_t& Layer_TargetRoomIndex() {
  return g_layers.targetRoom;
}

CRoom* Layer_GetTargetRoom() {
  if (g_layers.targetRoom == -1 || g_hooks.roomByIndex == nullptr) return Room_Current();
  CRoom* room = g_hooks.roomByIndex(g_layers.targetRoom);
  return room != nullptr ? room : Room_Current();
}

void Layer_SetInstanceDestroyHook(void (*destroy)(CInstance* instance)) {
  g_layers.destroyInstance = destroy;
}

// ---------------------------------------------------------------------------
// Layers

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
  if (room == nullptr) return nullptr;
  auto* layer = new CLayer();
  layer->id = NextLayerId();
  layer->depth = depth;
  if (name != nullptr) {
    layer->named = true;
    layer->name = name;
  }
  Layer_InsertSorted(room, layer);
  return layer;
}

CLayer* Layer_CreateAutomatic(CRoom* room, int32_t depth) {
  if (room == nullptr) return nullptr;
  auto* layer = new CLayer();
  layer->id = NextLayerId();
  layer->depth = depth;
  layer->automatic = true;
  Layer_InsertSorted(room, layer);
  return layer;
}

void Layer_InsertSorted(CRoom* room, CLayer* layer) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr) return;
  CLayer* before = d->first;
  while (before != nullptr && before->depth <= layer->depth)
    before = before->next;
  LinkLayerBefore(d, layer, before);
  d->layerMap.Insert(layer->id, layer);
}

int32_t Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr) return -1;
  const int32_t old = layer->depth;
  if (depth == old) return depth;
  layer->depth = depth;
  if (depth < old) {
    CLayer* p = layer->prev;
    while (p != nullptr && p->depth >= depth)
      p = p->prev;
    if (p == layer->prev) return depth;
    UnlinkLayer(d, layer);
    LinkLayerBefore(d, layer, p != nullptr ? p->next : d->first);
    return depth;
  }
  for (CLayer* n = layer->next; n != nullptr; n = n->next) {
    if (n->depth > depth) {
      if (n != layer->next) {
        UnlinkLayer(d, layer);
        LinkLayerBefore(d, layer, n);
      }
      return depth;
    }
    if (n->depth == depth && merge && n->automatic && layer->automatic) {
      // The moving layer's elements join the layer already at that depth.
      while (CLayerElement* e = layer->first) {
        UnlinkElement(layer, e);
        e->layer = n;
        if (e->type == LAYER_ELEMENT_INSTANCE) {
          CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
          if (i != nullptr) i->layer = n->id;
        }
        LinkElementBefore(n, e, nullptr);
      }
      Layer_SortDeactivatedToBack(n);
      DropLayer(room, layer);
      return depth;
    }
  }
  UnlinkLayer(d, layer);
  LinkLayerBefore(d, layer, nullptr);
  return depth;
}

void Layer_Destroy(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_FindLayerById(room, layerId);
  if (layer == nullptr || layer->destroying) return;
  layer->destroying = true;
  while (layer->first != nullptr)
    Layer_RemoveElement(room, layer, layer->first, true);
  DropLayer(room, layer);
}

CLayer* Layer_FindLayerById(CRoom* room, int32_t id) {
  RoomLayers* d = Data(room);
  return d != nullptr ? d->layerMap.Find(id) : nullptr;
}

CLayer* Layer_FindLayerByName(CRoom* room, const char* name) {
  RoomLayers* d = Data(room);
  if (d == nullptr || name == nullptr) return nullptr;
  for (CLayer* l = d->first; l != nullptr; l = l->next) {
    if (l->named && EqualNoCase(l->name, name)) return l;
  }
  return nullptr;
}

CLayer* Layer_FindLayerAtDepth(CRoom* room, int32_t depth, bool automaticOnly) {
  RoomLayers* d = Data(room);
  if (d == nullptr) return nullptr;
  for (CLayer* l = d->first; l != nullptr; l = l->next) {
    if (l->depth > depth) return nullptr;
    if (l->depth == depth && (!automaticOnly || l->automatic)) return l;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Elements

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool createNow) {
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  element->id = Layer_NextElementId();
  Layer_LinkElement(room, layer, element, false);
  if (createNow) Layer_CreateElementObject(room, layer, element);
  return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool createNow,
                                bool createLayer) {
  if (room == nullptr || element == nullptr) return -1;
  CLayer* layer = Layer_FindLayerAtDepth(room, depth, createLayer);
  if (layer == nullptr && createLayer) layer = Layer_CreateAutomatic(room, depth);
  if (layer == nullptr) return -1;
  return Layer_AddElement(room, layer, element, createNow);
}

void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atBack) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr || element == nullptr) return;
  CLayerElement* before = nullptr;
  if (!atBack) {
    if (element->type == LAYER_ELEMENT_INSTANCE) {
      before = layer->first;
    } else {
      before = layer->first;
      while (before != nullptr && IsActiveInstanceElement(before))
        before = before->next;
    }
  }
  LinkElementBefore(layer, element, before);
  element->layer = layer;
  d->elementMap.Insert(element->id, element);
  if (element->type == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    d->instanceElementMap.Insert(ie->instanceId, ie);
  }
}

CLayerElement* Layer_FindElementById(CRoom* room, int32_t id, CLayer** outLayer) {
  RoomLayers* d = Data(room);
  if (d == nullptr) return nullptr;
  CLayerElement* e = d->cache != nullptr && d->cache->id == id ? d->cache : nullptr;
  if (e == nullptr) {
    e = d->elementMap.Find(id);
    if (e != nullptr) d->cache = e;
  }
  if (outLayer != nullptr) *outLayer = e != nullptr ? e->layer : nullptr;
  return e;
}

CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t id) {
  if (layer == nullptr) return nullptr;
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
  if (layer == nullptr || name == nullptr) return nullptr;
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (!e->name.empty() && EqualNoCase(e->name, name)) return e;
  }
  return nullptr;
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
  RoomLayers* d = Data(room);
  if (d == nullptr) return -1;
  CLayerInstanceElement* e = d->instanceElementMap.Find(instanceId);
  return e != nullptr && e->layer != nullptr ? e->layer->id : -1;
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element,
                         bool destroyInstance) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr || element == nullptr) return;
  ForgetFromMaps(d, element);
  // The instance an element holds; an unbound one names an instance only in the running room.
  CInstance* instance = nullptr;
  if (element->type == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    instance = ie->instance;
    if (instance == nullptr && room == Room_Current()) instance = Instance_Find(ie->instanceId);
  }
  if (element->created) Layer_ReleaseElementObject(room, element);
  UnlinkElement(layer, element);
  if (element->type == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    if (d->instanceElementMap.Find(ie->instanceId) == ie)
      d->instanceElementMap.Erase(ie->instanceId);
    if (instance != nullptr) {
      instance->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
      instance->layer = -1;
      // -14 names no instance of the room.
      if (destroyInstance && ie->instanceId != -14) DestroyInstance(instance);
    }
  }
  delete element;
}

void Layer_RemoveElementById(CRoom* room, int32_t id, bool deleteEmptyAutomatic,
                             bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElement* e = Layer_FindElementById(room, id, &layer);
  if (e == nullptr || layer == nullptr) return;
  Layer_RemoveElement(room, layer, e, destroyInstance);
  if (deleteEmptyAutomatic && layer->automatic && layer->count == 0)
    Layer_Destroy(room, layer->id);
}

void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target) {
  if (room == nullptr || element == nullptr || target == nullptr || element->layer == target)
    return;
  RoomLayers* d = Data(room);
  if (element->layer != nullptr) UnlinkElement(element->layer, element);
  d->elementMap.Erase(element->id);
  CInstance* instance = nullptr;
  if (element->type == LAYER_ELEMENT_INSTANCE) {
    instance = static_cast<CLayerInstanceElement*>(element)->instance;
    if (instance != nullptr) {
      instance->layer = target->id;
      instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    }
  }
  Layer_LinkElement(room, target, element, false);
  if (instance != nullptr) Layer_RepositionInstanceElement(room, instance);
}

// ---------------------------------------------------------------------------
// Instances

void Layer_AddInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !Room_GameHasLayers()) return;
  if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0) return;
  CLayer* layer = instance->layer != -1 ? Layer_FindLayerById(room, instance->layer) : nullptr;
  if (layer == nullptr) {
    const int32_t depth = DepthToInt(instance->depth);
    layer = Layer_FindLayerAtDepth(room, depth, true);
    if (layer == nullptr) layer = Layer_CreateAutomatic(room, depth);
  }
  Layer_AddInstanceToLayer(room, layer, instance);
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr || instance == nullptr) return;
  if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0) return;
  CLayerInstanceElement* e = d->instanceElementMap.Find(instance->id);
  const bool reused = e != nullptr;
  if (e != nullptr && e->instance != nullptr) {
    DebugConsole->Print("Attempting to add instance %d multiple times to a layer\n", instance->id);
    return;
  }
  if (e == nullptr) {
    e = new CLayerInstanceElement();
    e->id = Layer_NextElementId();
    e->instanceId = instance->id;
  }
  e->instance = instance;
  instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
  // A reused element stays on its own layer.
  CLayer* holder = reused && e->layer != nullptr ? e->layer : layer;
  instance->layer = holder->id;
  instance->depth = static_cast<float>(holder->depth);
  e->created = true;
  if (!reused) {
    Layer_LinkElement(room, layer, e,
                      (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0);
  } else if ((instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) {
    Layer_RepositionInstanceElement(room, instance);
  }
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr) return;
  if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) return;
  CLayer* layer = Layer_FindLayerById(room, instance->layer);
  if (layer != nullptr) {
    Layer_RemoveInstanceFromLayer(room, layer, instance);
  } else {
    instance->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    instance->layer = -1;
  }
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr || instance == nullptr) return;
  CLayerInstanceElement* e = d->instanceElementMap.Find(instance->id);
  if (e == nullptr) return;
  if (e->layer != layer) {
    DebugConsole->Print("Layer system integrity compromised, instance %d not on layer %d\n",
                        instance->id, layer->id);
    return;
  }
  ForgetFromMaps(d, e);
  d->instanceElementMap.Erase(instance->id);
  UnlinkElement(layer, e);
  delete e;
  instance->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
  instance->layer = -1;
  if (layer->automatic && layer->count == 0) Layer_Destroy(room, layer->id);
}

void Layer_OnInstanceDepthChanged(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr) return;
  if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) return;
  CLayer* layer = Layer_FindLayerById(room, instance->layer);
  if (layer == nullptr) return;
  const int32_t depth = DepthToInt(instance->depth);
  if (depth == layer->depth) return;
  if (std::abs(instance->depth - static_cast<float>(layer->depth)) < 20.0f && layer->automatic &&
      layer->count == 1) {
    const CLayerElement* only = layer->first;
    if (only->type == LAYER_ELEMENT_INSTANCE &&
        static_cast<const CLayerInstanceElement*>(only)->instance == instance)
      Layer_SetDepth(room, layer, depth, true);
    return;
  }
  const float keep = instance->depth;
  Layer_RemoveInstance(room, instance);
  instance->layer = -1;
  instance->depth = keep;
  Layer_AddInstance(room, instance);
}

void Layer_RepositionInstanceElement(CRoom* room, CInstance* instance) {
  RoomLayers* d = Data(room);
  if (d == nullptr || instance == nullptr) return;
  CLayerInstanceElement* e = d->instanceElementMap.Find(instance->id);
  if (e == nullptr || e->layer == nullptr) return;
  CLayer* layer = e->layer;
  UnlinkElement(layer, e);
  const bool deactivated = (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
  LinkElementBefore(layer, e, deactivated ? nullptr : layer->first);
}

void Layer_SortDeactivatedToBack(CLayer* layer) {
  if (layer == nullptr) return;
  std::vector<CLayerElement*> moved;
  for (CLayerElement* e = layer->first; e != nullptr;) {
    CLayerElement* next = e->next;
    if (IsDeactivatedInstanceElement(e)) {
      UnlinkElement(layer, e);
      moved.push_back(e);
    }
    e = next;
  }
  for (CLayerElement* e : moved)
    LinkElementBefore(layer, e, nullptr);
}

// ---------------------------------------------------------------------------
// Room start and end

void Layer_CopyRoomLayers(CRoom* room, const CRoom* stored) {
  if (room == nullptr || stored == nullptr || room == stored) return;
  Layer_FreeRoomLayers(room);
  RoomLayers* d = Data(room);
  for (const CLayer* s = stored->layerData.first; s != nullptr; s = s->next) {
    auto* layer = new CLayer();
    layer->id = s->id;
    layer->depth = s->depth;
    layer->x = s->x;
    layer->y = s->y;
    layer->hspeed = s->hspeed;
    layer->vspeed = s->vspeed;
    layer->visible = s->visible;
    layer->shader = s->shader;
    layer->beginScript = s->beginScript;
    layer->endScript = s->endScript;
    KeepScriptAlive(layer, layer->beginScript);
    KeepScriptAlive(layer, layer->endScript);
    layer->named = s->named;
    layer->name = s->name;
    // Copies are never automatic.
    for (const CLayerElement* se = s->first; se != nullptr; se = se->next) {
      std::unique_ptr<CLayerElement> e = CopyElement(se);
      if (!e) continue;
      e->id = se->id;
      e->name = se->name;
      e->next = e->prev = nullptr;
      e->layer = nullptr;
      if (e->type != LAYER_ELEMENT_TILE_LIST) e->created = false;
      Layer_LinkElement(room, layer, e.release(), true);
    }
    LinkLayerBefore(d, layer, nullptr);
    d->layerMap.Insert(layer->id, layer);
  }
}

void Layer_CreateElementObject(CRoom* room, CLayer* layer, CLayerElement* element) {
  RoomLayers* d = Data(room);
  if (d == nullptr || layer == nullptr || element == nullptr || element->created) return;
  switch (element->type) {
    case LAYER_ELEMENT_INSTANCE: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      CInstance* instance = Instance_Find(e->instanceId);
      if (instance == nullptr) return;
      // An instance already on a layer through another element keeps only this one.
      if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0) {
        CLayer* other = Layer_FindLayerById(room, instance->layer);
        if (other != nullptr) {
          for (CLayerElement* o = other->first; o != nullptr; o = o->next) {
            if (o != e && o->type == LAYER_ELEMENT_INSTANCE &&
                static_cast<CLayerInstanceElement*>(o)->instance == instance) {
              ForgetFromMaps(d, o);
              UnlinkElement(other, o);
              delete o;
              break;
            }
          }
        }
        d->instanceElementMap.Insert(e->instanceId, e);
      }
      e->instance = instance;
      instance->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
      instance->layer = layer->id;
      e->created = true;
      return;
    }
    case LAYER_ELEMENT_TILE_LIST: {
      auto* e = static_cast<CLayerTileListElement*>(element);
      e->entries.clear();
      e->entries.reserve(e->records.size());
      for (const TileListRecord& r : e->records)
        e->entries.push_back(Tile_FromRecord(r));
      e->created = true;
      return;
    }
    case LAYER_ELEMENT_SEQUENCE: {
      auto* e = static_cast<CLayerSequenceElement*>(element);
      const int32_t id = g_hooks.createSequenceInstance != nullptr
                             ? g_hooks.createSequenceInstance(e)
                             : -1;
      if (id < 0) {
        DebugConsole->Print("Couldn't create new sequence instance for layer element\n");
        return;
      }
      e->instanceId = id;
      room->sequenceElements.push_back(e->id);
      e->created = true;
      return;
    }
    default:
      if (element->type >= LAYER_ELEMENT_BACKGROUND && element->type < LAYER_ELEMENT_COUNT)
        element->created = true;
  }
}

void Layer_CreateRoomElements(CRoom* room) {
  RoomLayers* d = Data(room);
  if (d == nullptr || !Room_GameHasLayers()) return;
  // Binding an instance may delete another element of the same instance (room data can name an
  // id twice): the elements are found again by id, so a deleted one is never touched.
  std::vector<int32_t> ids;
  for (CLayer* l = d->first; l != nullptr; l = l->next) {
    ids.clear();
    for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
      if (!e->created) ids.push_back(e->id);
    }
    for (int32_t id : ids) {
      CLayerElement* e = d->elementMap.Find(id);
      if (e != nullptr && !e->created) Layer_CreateElementObject(room, e->layer, e);
    }
  }
  for (CInstance* list : {room->activeFirst, room->deactivatedFirst}) {
    for (CInstance* i = list; i != nullptr; i = i->roomNext) {
      if ((i->instanceFlags & INSTANCE_FLAG_DELETED) == 0) Layer_AddInstance(room, i);
    }
  }
  for (CLayer* l = d->first; l != nullptr; l = l->next)
    Layer_SortDeactivatedToBack(l);
}

void Layer_ReleaseElementObject(CRoom* room, CLayerElement* element) {
  if (element == nullptr || !element->created) return;
  switch (element->type) {
    case LAYER_ELEMENT_INSTANCE: {
      auto* e = static_cast<CLayerInstanceElement*>(element);
      if (e->instance != nullptr) {
        e->instance->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
        e->instance->layer = -1;
      }
      e->instance = nullptr;
      break;
    }
    case LAYER_ELEMENT_TILE_LIST:
      static_cast<CLayerTileListElement*>(element)->entries.clear();
      break;
    case LAYER_ELEMENT_SEQUENCE: {
      auto* e = static_cast<CLayerSequenceElement*>(element);
      if (room != nullptr) {
        PackedVector<int32_t>& ids = room->sequenceElements;
        ids.erase(std::remove(ids.begin(), ids.end(), e->id), ids.end());
      }
      if (g_hooks.destroySequenceInstance != nullptr)
        g_hooks.destroySequenceInstance(e->instanceId);
      e->instanceId = -1;
      break;
    }
    default:
      break;
  }
  element->created = false;
}

void Layer_DestroyRoomElements(CRoom* room) {
  RoomLayers* d = Data(room);
  if (d == nullptr) return;
  for (CLayer* l = d->first; l != nullptr; l = l->next) {
    for (CLayerElement* e = l->first; e != nullptr; e = e->next)
      Layer_ReleaseElementObject(room, e);
  }
}

namespace {

// Layer_FreeRoomLayers' work for a room that has layers or made maps. Out of line, so the test
// that passes over a room without them (most rooms of a load, freed by the thousand) sets up
// no frame.
[[gnu::noinline]] void FreeLayersOf(CRoom* room, RoomLayers* d) {
  while (CLayer* layer = d->first) {
    while (layer->first != nullptr)
      Layer_RemoveElement(room, layer, layer->first, false);
    UnlinkLayer(d, layer);
    delete layer;
  }
  d->layerMap.Reset();
  d->elementMap.Reset();
  d->instanceElementMap.Reset();
  d->cache = nullptr;
}

}  // namespace

void Layer_FreeRoomLayers(CRoom* room) {
  RoomLayers* d = Data(room);
  if (d == nullptr) return;
  // Most rooms of a load never get a layer before they are freed: nothing to free or clear.
  if (d->first == nullptr && d->cache == nullptr && d->layerMap.Unmade() &&
      d->elementMap.Unmade() && d->instanceElementMap.Unmade())
    return;
  FreeLayersOf(room, d);
}
