// A room's saved state: its settings, legacy backgrounds, views and tiles, its layers with the
// elements that are saved, then its active and deactivated instances, as typed values in the
// format's order. A saved game is outside input: every count is bounded by the bytes left,
// negative ones are refused, and a state that ends early fails the load without a read past
// the buffer.
#include <cmath>
#include <string>

#include "room/room.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/saved_values.h"

namespace {

// Bytes of the smallest saved record of each counted thing.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kLayerBytes = 15 * 4 + 1;
constexpr int64_t kBackgroundBytes = 13 * 4;
constexpr int64_t kTilemapBytes = 8 * 4 + 1;
constexpr int64_t kSpriteBytes = 10 * 4;
constexpr int64_t kTileElementBytes = 13 * 4;
constexpr int64_t kInstanceBytes = 46 * 4;

using savestate::Reader;
using savestate::Writer;

// A script value as the format stores it: -1 for a method, else its index.
int32_t ScriptNumber(const RValue& script) {
  if (script.Kind() == VALUE_OBJECT) return -1;
  const double v = RValue_ToReal(script);
  if (std::isnan(v) || v < -2147483648.0 || v > 2147483647.0) return -1;
  return static_cast<int32_t>(v);
}

// A saved script number that names no script is none.
RValue SavedScript(int32_t n) {
  return RValue_Real(n >= 0 && Script_Exists(n) ? n : -1);
}

// ---------------------------------------------------------------------------
// Layers

void SaveLayer(Writer& w, const CLayer& l) {
  w.S32(l.id);
  w.Text(l.named ? l.name.c_str() : "");
  w.S32(l.depth);
  w.F32(l.x);
  w.F32(l.y);
  w.F32(l.hspeed);
  w.F32(l.vspeed);
  w.Bool(l.visible);
  w.Bool(l.automatic);
  w.S32(ScriptNumber(l.beginScript));
  w.S32(ScriptNumber(l.endScript));
  w.S32(l.shader);
  auto count = [&l](int32_t type) {
    int32_t n = 0;
    for (const CLayerElement* e = l.first; e != nullptr; e = e->next) {
      if (e->type == type &&
          (type != LAYER_ELEMENT_BACKGROUND ||
           static_cast<const CLayerBackgroundElement*>(e)->background))
        ++n;
    }
    return n;
  };
  w.S32(count(LAYER_ELEMENT_BACKGROUND));
  for (const CLayerElement* e = l.first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_BACKGROUND) continue;
    const LayerBackgroundRecord* b = static_cast<const CLayerBackgroundElement*>(e)->background.get();
    if (b == nullptr) continue;
    w.Bool(b->visible);
    w.Bool(b->foreground);
    w.S32(b->sprite);
    w.Bool(b->htiled);
    w.Bool(b->vtiled);
    w.F32(b->xscale);
    w.F32(b->yscale);
    w.Bool(b->stretch);
    w.S32(static_cast<int32_t>(b->colour));
    w.F32(b->alpha);
    w.F32(b->imageIndex);
    w.F32(b->imageSpeed);
    w.S32(b->speedType);
  }
  w.S32(count(LAYER_ELEMENT_TILEMAP));
  for (const CLayerElement* e = l.first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_TILEMAP) continue;
    const auto* m = static_cast<const CLayerTilemapElement*>(e);
    w.S32(m->tileset);
    w.Text(m->name.c_str());
    w.F32(m->x);
    w.F32(m->y);
    w.S32(m->width);
    w.S32(m->height);
    w.F32(m->frame);
    for (uint32_t cell : m->cells)
      w.U32(cell);
    w.U32(m->mask);
  }
  w.S32(count(LAYER_ELEMENT_SPRITE));
  for (const CLayerElement* e = l.first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_SPRITE) continue;
    const auto* s = static_cast<const CLayerSpriteElement*>(e);
    w.S32(s->sprite);
    w.F32(s->imageSpeed);
    w.S32(s->speedType);
    w.F32(s->xscale);
    w.F32(s->yscale);
    w.F32(s->angle);
    w.U32(s->colour);
    w.F32(s->alpha);
    w.F32(s->x);
    w.F32(s->y);
  }
  w.S32(count(LAYER_ELEMENT_TILE));
  for (const CLayerElement* e = l.first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_TILE) continue;
    const auto* t = static_cast<const CLayerTileElement*>(e);
    w.Bool(t->visible);
    w.S32(t->sprite);
    w.F32(t->x);
    w.F32(t->y);
    w.S32(t->width);
    w.S32(t->height);
    w.F32(t->xscale);
    w.F32(t->yscale);
    w.F32(t->reserved);
    w.U32(t->colour);
    w.F32(t->alpha);
    w.S32(t->left);
    w.S32(t->top);
  }
}

// Links a loaded element under a fresh id; the current room makes its runtime object.
void AddLoaded(CRoom* room, CLayer* layer, CLayerElement* e, bool current) {
  Layer_AddElement(room, layer, e, current);
}

bool LoadLayer(Reader& r, CRoom* room, bool current) {
  auto* layer = new CLayer();
  layer->id = r.S32();
  layer->name = r.Text();
  layer->named = !layer->name.empty();
  layer->depth = r.S32();
  layer->x = r.F32();
  layer->y = r.F32();
  layer->hspeed = r.F32();
  layer->vspeed = r.F32();
  layer->visible = r.Bool();
  layer->automatic = r.Bool();
  const int32_t begin = r.S32();
  const int32_t end = r.S32();
  layer->shader = r.S32();
  // A saved id that the room already holds would make two layers answer to one id.
  if (!r.ok || Layer_FindLayerById(room, layer->id) != nullptr) {
    delete layer;
    return false;
  }
  layer->SetBeginScript(SavedScript(begin));
  layer->SetEndScript(SavedScript(end));
  Layer_InsertSorted(room, layer);

  for (int32_t n = r.Count(kBackgroundBytes); n > 0 && r.ok; --n) {
    auto* e = new CLayerBackgroundElement();
    e->background = std::make_unique<LayerBackgroundRecord>();
    LayerBackgroundRecord& b = *e->background;
    b.visible = r.Bool();
    b.foreground = r.Bool();
    b.sprite = r.S32();
    b.htiled = r.Bool();
    b.vtiled = r.Bool();
    b.xscale = r.F32();
    b.yscale = r.F32();
    b.stretch = r.Bool();
    b.colour = static_cast<uint32_t>(r.S32());
    b.alpha = r.F32();
    b.imageIndex = r.F32();
    b.imageSpeed = r.F32();
    b.speedType = r.S32();
    if (!r.ok) {
      delete e;
      break;
    }
    AddLoaded(room, layer, e, current);
  }
  for (int32_t n = r.Count(kTilemapBytes); n > 0 && r.ok; --n) {
    auto m = std::make_unique<CLayerTilemapElement>();
    m->tileset = r.S32();
    m->name = r.Text();
    m->x = r.F32();
    m->y = r.F32();
    const int32_t width = r.S32();
    const int32_t height = r.S32();
    m->frame = r.F32();
    // Checked in 64 bits against the cap and the bytes left before anything is allocated.
    const int64_t cells = int64_t{width} * height;
    if (!r.ok || width < 0 || height < 0 || cells > kTilemapMaxCells || cells > r.Left() / 4) {
      r.ok = false;
      break;
    }
    m->width = cells > 0 ? width : 0;
    m->height = cells > 0 ? height : 0;
    m->cells.resize(static_cast<size_t>(cells));
    for (uint32_t& cell : m->cells)
      cell = r.U32();
    m->mask = r.U32();
    if (!r.ok) break;
    AddLoaded(room, layer, m.release(), current);
  }
  for (int32_t n = r.Count(kSpriteBytes); n > 0 && r.ok; --n) {
    auto* s = new CLayerSpriteElement();
    s->sprite = r.S32();
    s->imageSpeed = r.F32();
    s->speedType = r.S32();
    s->xscale = r.F32();
    s->yscale = r.F32();
    s->angle = r.F32();
    s->colour = r.U32();
    s->alpha = r.F32();
    s->x = r.F32();
    s->y = r.F32();
    if (!r.ok) {
      delete s;
      break;
    }
    AddLoaded(room, layer, s, current);
  }
  for (int32_t n = r.Count(kTileElementBytes); n > 0 && r.ok; --n) {
    auto* t = new CLayerTileElement();
    t->visible = r.Bool();
    t->sprite = r.S32();
    t->x = r.F32();
    t->y = r.F32();
    t->width = r.S32();
    t->height = r.S32();
    t->xscale = r.F32();
    t->yscale = r.F32();
    t->reserved = r.F32();
    t->colour = r.U32();
    t->alpha = r.F32();
    t->left = r.S32();
    t->top = r.S32();
    if (!r.ok) {
      delete t;
      break;
    }
    // Tiles are linked without a runtime object of their own.
    t->id = Layer_NextElementId();
    Layer_LinkElement(room, layer, t, false);
  }
  return r.ok;
}

}  // namespace

bool CRoom::SaveState(IBuffer& buffer) const {
  if (physics || physicsWorld) {
    // With errors suppressed the state is still written whole, without the world.
    Error_Runtime("ERROR: game_save unavailable for rooms using physics");
  }
  Writer w{buffer};
  w.Text(caption);
  w.S32(width);
  w.S32(height);
  w.S32(speed);
  w.Bool(persistent);
  w.U32(colour);
  w.Bool(showColour);
  w.Text("");  // creation code text: the game's code is compiled, there is none
  for (const RoomBackgroundSlot& s : backgrounds) {
    w.Bool(s.visible);
    w.Bool(s.foreground);
    w.S32(s.index);
    w.F32(s.x);
    w.F32(s.y);
    w.Bool(s.htiled);
    w.Bool(s.vtiled);
    w.F32(s.hspeed);
    w.F32(s.vspeed);
    w.F32(s.xscale);
    w.F32(s.yscale);
    w.S32(static_cast<int32_t>(s.blend));
    w.F32(s.alpha);
  }
  w.Bool(viewsEnabled);
  for (const CView& v : views) {
    w.Bool(v.visible);
    // The view rectangle is saved truncated toward zero and read back as whole numbers.
    for (float value : {v.x, v.y, v.width, v.height}) w.S32(Instance_CoordToInt(value));
    for (int32_t value : {v.portX, v.portY, v.portWidth, v.portHeight}) w.S32(value);
    w.F32(v.angle);
    for (int32_t value : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow})
      w.S32(value);
    w.S32(v.surfaceId);
    w.S32(v.cameraId);
  }
  w.S32(static_cast<int32_t>(tiles.size()));
  for (const TileListEntry& t : tiles) {
    w.F32(t.x);
    w.F32(t.y);
    for (int32_t value : {t.sprite, t.left, t.top, t.width, t.height})
      w.S32(value);
    w.F32(t.depth);
    w.S32(t.id);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.S32(static_cast<int32_t>(t.blend));
    w.F32(t.alpha);
    w.Bool(t.visible);
  }
  w.S32(layerData.count);
  for (const CLayer* l = layerData.first; w.ok && l != nullptr; l = l->next)
    SaveLayer(w, *l);
  w.S32(activeCount);
  for (CInstance* i = activeFirst; w.ok && i != nullptr; i = i->roomNext)
    w.ok = i->SaveState(buffer);
  w.S32(deactivatedCount);
  for (CInstance* i = deactivatedFirst; w.ok && i != nullptr; i = i->roomNext)
    w.ok = i->SaveState(buffer);
  return w.ok;
}

bool CRoom::LoadState(IBuffer& buffer, bool current) {
  Reader r{buffer};
  // The state replaces whatever layers and tiles the room was given before it.
  Layer_FreeRoomLayers(this);
  tiles.clear();
  SetCaption(r.Text().c_str());
  width = r.S32();
  height = r.S32();
  speed = r.S32();
  persistent = r.Bool();
  colour = r.U32();
  showColour = r.Bool();
  r.Text();  // creation code text
  for (RoomBackgroundSlot& s : backgrounds) {
    s.visible = r.Bool();
    s.foreground = r.Bool();
    s.index = r.S32();
    s.x = r.F32();
    s.y = r.F32();
    s.htiled = r.Bool();
    s.vtiled = r.Bool();
    s.hspeed = r.F32();
    s.vspeed = r.F32();
    s.xscale = r.F32();
    s.yscale = r.F32();
    s.blend = static_cast<uint32_t>(r.S32());
    s.alpha = r.F32();
  }
  viewsEnabled = r.Bool();
  for (CView& v : views) {
    v.visible = r.Bool();
    for (float* value : {&v.x, &v.y, &v.width, &v.height})
      *value = static_cast<float>(r.S32());
    for (int32_t* value : {&v.portX, &v.portY, &v.portWidth, &v.portHeight}) *value = r.S32();
    v.angle = r.F32();
    for (int32_t* value : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.follow})
      *value = r.S32();
    v.surfaceId = r.S32();
    v.cameraId = r.S32();
  }
  const int32_t tileCount = r.Count(kTileBytes);
  tiles.reserve(static_cast<size_t>(tileCount));
  for (int32_t k = 0; k < tileCount && r.ok; ++k) {
    TileListEntry t;
    t.x = r.F32();
    t.y = r.F32();
    for (int32_t* value : {&t.sprite, &t.left, &t.top, &t.width, &t.height})
      *value = r.S32();
    t.depth = r.F32();
    t.id = r.S32();  // tiles keep their ids; the tile id counter is the section's
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.blend = static_cast<uint32_t>(r.S32());
    t.alpha = r.F32();
    t.visible = r.Bool();
    tiles.push_back(t);
  }
  const int32_t layerCount = r.Count(kLayerBytes);
  for (int32_t k = 0; k < layerCount && r.ok; ++k)
    r.ok = LoadLayer(r, this, current);
  if (!r.ok) return false;

  // The active instances by depth, then the deactivated ones in their order with bit 19; only
  // active instances of the current room join their object lists.
  for (const bool deactivated : {false, true}) {
    const int32_t count = r.Count(kInstanceBytes);
    if (!r.ok) return false;
    for (int32_t k = 0; k < count; ++k) {
      auto* instance = new CInstance(0, -1, 0, 0);
      if (!instance->LoadState(buffer, current && !deactivated)) {
        Room_FreeInstance(instance);
        return false;
      }
      if ((instance->instanceFlags & INSTANCE_FLAG_DELETED) != 0) ++destroyedCount;
      if (GC_State().collectorEnabled) GC_AddRoot(instance);
      if (deactivated) {
        AddDeactivatedInstance(instance);
      } else {
        instance->instanceFlags &= ~INSTANCE_FLAG_IN_DEACTIVATED_LIST;
        InsertInstanceByDepth(instance);
      }
      if (current) Layer_AddInstance(this, instance);
    }
  }
  // A state saved while activation changes were pending: the lists follow the flags now.
  if (current) ApplyActivation();
  return true;
}
