// One view of the room: the clear, Draw Begin, the layers from the deepest to the nearest with
// every element kind, Draw End; the draw-event passes of the other stages; layer scripts; and
// the older drawing order of rooms without layers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

#include "frame/frame_render.h"
#include "frame_internal.h"
#include "graphics/background.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/profiler.h"
#include "host/views.h"
#include "host/window.h"
#include "image/codecs.h"
#include "render/gpu_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/native_texture.h"
#include "render/state_manager.h"
#include "render/surface.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "room/instance.h"
#include "room/layer_builtins.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variable_slot.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

// The instance layer scripts run with unless the game runs them on the global object; made on
// first need and kept for the run.
CInstance* g_layerScriptInstance = nullptr;

// Layer-script instances carry no object and no room; their id is outside the live range.
constexpr int32_t kLayerScriptInstanceId = -5;

bool Visible(const CInstance* i) {
  const uint32_t f = i->instanceFlags;
  return (f & INSTANCE_FLAG_VISIBLE) != 0 &&
         (f & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0;
}

bool Deactivated(const CInstance* i) {
  return (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
}

bool ObjectHasEvent(const CInstance* i, int32_t type, int32_t subtype) {
  const CObjectGM* o = Object_Get(i->objectIndex);
  return o != nullptr && o->HasEvent(type, subtype);
}

void SetLayerDepth(const CLayer* layer) {
  const LayerDrawDepth& forced = Layer_ForcedDrawDepth();
  if (forced.forced) {
    // Stored as given: the built-in clamped it already.
    Graphics_SetDrawDepth(forced.depth);
  } else {
    Graphics_SetDrawDepth(static_cast<float>(layer->depth));
  }
}

// A layer's shader is in force between its begin script and the reset after its end script.
bool g_layerShaderSet = false;

void LayerShaderOn(const CLayer* layer) {
  if (layer->shader == -1) return;
  if (FrameRender_Hooks().shaderSet != nullptr) FrameRender_Hooks().shaderSet(layer->shader);
  g_layerShaderSet = true;
}

void LayerShaderOff(const CLayer* layer) {
  if (layer->shader == -1) return;
  if (FrameRender_Hooks().shaderReset != nullptr) FrameRender_Hooks().shaderReset();
  g_layerShaderSet = false;
}

// --- Elements --------------------------------------------------------------------------------

void DrawBackgroundElement(const ViewBounds& bounds, const CLayer* layer,
                           const CLayerBackgroundElement* e) {
  const LayerBackgroundRecord* b = e->background.get();
  if (b == nullptr || !b->visible) return;
  CSprite* sprite = Sprite_Get(b->sprite);
  if (sprite != nullptr) {
    float xs = b->xscale, ys = b->yscale;
    CRoom* room = Room_Current();
    if (b->stretch && room != nullptr) {
      xs = static_cast<float>(room->width) / static_cast<float>(std::max(1, sprite->width));
      ys = static_cast<float>(room->height) / static_cast<float>(std::max(1, sprite->height));
    }
    const int32_t ox = sprite->xOrigin, oy = sprite->yOrigin;
    sprite->xOrigin = sprite->yOrigin = 0;
    sprite->DrawTiled(static_cast<int32_t>(b->imageIndex), layer->x, layer->y, xs, ys, b->htiled,
                      b->vtiled, static_cast<float>(bounds.left), static_cast<float>(bounds.top),
                      static_cast<float>(bounds.right - bounds.left),
                      static_cast<float>(bounds.bottom - bounds.top), b->colour, b->alpha);
    sprite->xOrigin = ox;
    sprite->yOrigin = oy;
    return;
  }
  // No sprite: the whole target in the blend colour.
  VertexBuilder_Flush();
  const SavedMatrices saved = Matrix_SaveAndSetIdentity();
  GPUState().Push();
  GPUState().SetRenderState(kRsCullMode, 0);
  const uint32_t colour = TextureDraw_PackRounded(b->colour, b->alpha);
  const int32_t white = Graphics_Display().defaultTexture;
  const bool textured = white >= 0 && Texture_Exists(white) && FrameRenderInternal_ShaderIsSet();
  if (textured) {
    auto* v = static_cast<TexVertex*>(VertexBuilder_AllocVerts(
        kPrTriangleStrip, Texture_GetNativeTexture(white), kVertexTexColourPos, 4));
    v[0] = {0, 0, colour, -1, -1, 1};
    v[1] = {0, 1, colour, -1, 1, 1};
    v[2] = {1, 0, colour, 1, -1, 1};
    v[3] = {1, 1, colour, 1, 1, 1};
  } else {
    struct PosColour {
      float x, y, z;
      uint32_t colour;
    };
    auto* v = static_cast<PosColour*>(
        VertexBuilder_AllocVerts(kPrTriangleStrip, nullptr, kVertexPosColour, 4));
    v[0] = {-1, -1, 1, colour};
    v[1] = {-1, 1, 1, colour};
    v[2] = {1, -1, 1, colour};
    v[3] = {1, 1, 1, colour};
  }
  VertexBuilder_Flush();
  Matrix_Restore(saved);
  GPUState().Pop();
}

// One legacy tile (tile lists, tile elements, rooms without layers): culled on its normalised
// rectangle with inclusive comparisons.
void DrawTileEntry(const ViewBounds& bounds, float x, float y, int32_t spriteIndex, int32_t left,
                   int32_t top, int32_t width, int32_t height, float xscale, float yscale,
                   uint32_t colour, float alpha, float offsetX, float offsetY, bool background) {
  float x1 = x, x2 = x + static_cast<float>(width) * xscale;
  float y1 = y, y2 = y + static_cast<float>(height) * yscale;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < static_cast<float>(bounds.left) || x1 > static_cast<float>(bounds.right) ||
      y2 < static_cast<float>(bounds.top) || y1 > static_cast<float>(bounds.bottom)) {
    return;
  }
  if (background) {
    const CBackground* bg = Background_GetTileSet(spriteIndex);
    if (bg != nullptr)
      bg->DrawExt(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                  static_cast<float>(height), x + offsetX, y + offsetY, xscale, yscale, colour,
                  alpha);
    return;
  }
  CSprite* sprite = Sprite_Get(spriteIndex);
  if (sprite == nullptr) return;
  sprite->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                   static_cast<float>(height), x + offsetX, y + offsetY, xscale, yscale, colour,
                   alpha);
}

void DrawTileListElement(const ViewBounds& bounds, const CLayer* layer,
                         const CLayerTileListElement* e) {
  for (const TileListEntry& t : e->entries) {
    if (!t.visible || Sprite_Get(t.sprite) == nullptr) continue;
    DrawTileEntry(bounds, t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.xscale, t.yscale,
                  t.blend, t.alpha, layer->x, layer->y, false);
  }
}

void DrawTileElement(const ViewBounds& bounds, const CLayer* layer, const CLayerTileElement* t) {
  if (!t->visible || Sprite_Get(t->sprite) == nullptr) return;
  DrawTileEntry(bounds, t->x, t->y, t->sprite, t->left, t->top, t->width, t->height, t->xscale,
                t->yscale, t->colour & 0xFFFFFF, t->alpha, layer->x, layer->y, false);
}

void DrawSpriteElement(const CLayer* layer, const CLayerSpriteElement* e) {
  CSprite* sprite = Sprite_Get(e->sprite);
  if (sprite == nullptr) return;
  sprite->Draw(e->imageIndex, e->x + layer->x, e->y + layer->y, e->xscale, e->yscale, e->angle,
               e->colour & 0xFFFFFF, e->alpha);
}

// --- Layers an opaque layer above hides -------------------------------------------------------

// A layer script is run when it is a method or a script index (Layer_RunScript).
bool HasScript(const RValue& script) {
  const uint32_t kind = script.Kind();
  if (kind == VALUE_UNDEFINED) return false;
  if (kind == VALUE_OBJECT) return true;
  const double index = RValue_ToReal(script);
  return index >= 0.0 && index <= 2147483647.0;
}

// A layer that only paints: background and tile elements, no script, no shader. Only such
// layers are left undrawn, and only such layers may stand between one and the layer that hides
// it, so that nothing changes the drawing state in between.
bool PaintsOnly(const CLayer* layer) {
  if (layer->shader != -1 || HasScript(layer->beginScript) || HasScript(layer->endScript))
    return false;
  for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    switch (e->type) {
      case LAYER_ELEMENT_BACKGROUND:
      case LAYER_ELEMENT_TILE_LIST:
      case LAYER_ELEMENT_TILE:
      case LAYER_ELEMENT_TILEMAP:
        break;
      default:
        return false;
    }
  }
  return true;
}

// Whether what is drawn now writes an opaque texel over the target whatever the target holds:
// no user shader, no test that could drop a fragment, every polygon kept, and a blend that
// takes all of a source of full alpha (or no blend). Channels the write mask keeps are kept
// alike by the layers below and the layer above.
bool StateDrawsOpaqueOver() {
  const CGPUState& g = GPUState();
  if (VertexBuilder_UserShaderActive() || g.GetRenderState(kRsAlphaTest) != 0 ||
      g.GetRenderState(kRsDepthTest) != 0 || g.GetRenderState(kRsStencilEnable) != 0 ||
      g.GetRenderState(kRsLighting) != 0 || g.GetRenderState(kRsCullMode) != 0)
    return false;
  const uint32_t fill = g.GetRenderState(kRsFillMode);
  if (fill == 1 || fill == 2) return false;
  if (g.GetRenderState(kRsBlendEnable) == 0) return true;
  // Source factors one and source alpha; destination factors zero and one less source alpha
  // (the alpha channel's own codes name them twice).
  auto source = [](uint32_t f) { return f == 2 || f == 5; };
  auto dest = [](uint32_t f) { return f == 1 || f == 6; };
  if (!source(g.GetRenderState(kRsSrcBlend)) || !dest(g.GetRenderState(kRsDestBlend)))
    return false;
  if (g.GetRenderState(kRsSepAlphaBlend) == 0) return true;
  const uint32_t sa = g.GetRenderState(kRsSrcBlendAlpha), da = g.GetRenderState(kRsDestBlendAlpha);
  return (source(sa) || sa == 3) && (dest(da) || da == 4);
}

// What EntryIsOpaque found for the entries of the game data loaded now.
std::unordered_map<const CTexturePageEntry*, bool> g_opaqueEntries;

// Whether every texel of a texture-page entry is opaque and the entry fills its frame. Asked
// once per entry of the game data, whose pages never change; entries made at run time count as
// not opaque.
bool EntryIsOpaque(const CTexturePageEntry* e) {
  std::unordered_map<const CTexturePageEntry*, bool>& known = g_opaqueEntries;
  const GameImage& image = Loader_Image();
  const auto* at = reinterpret_cast<const uint8_t*>(e);
  if (e == nullptr || image.data == nullptr || at < image.data ||
      at + sizeof(CTexturePageEntry) > image.data + image.size)
    return false;
  if (auto it = known.find(e); it != known.end()) return it->second;
  using F = CTexturePageEntry;
  const int32_t w = e->Get(F::kSourceWidth), h = e->Get(F::kSourceHeight);
  bool opaque = w > 0 && h > 0 && e->Get(F::kTargetX) == 0 && e->Get(F::kTargetY) == 0 &&
                e->Get(F::kTargetWidth) == w && e->Get(F::kTargetHeight) == h &&
                e->Get(F::kFrameWidth) == w && e->Get(F::kFrameHeight) == h &&
                Codec_GetTextureGlobalScale() == 1;
  const CTexture* page = Texture_GetEntry(e->Get(F::kTexture));
  CNativeTexture* native = page != nullptr ? page->native : nullptr;
  opaque = opaque && native != nullptr && native->source != nullptr &&
           native->source >= image.data && native->source < image.data + image.size;
  if (opaque) {
    const std::vector<uint8_t> pixels =
        Graphics_ReadPixels(native, e->Get(F::kSourceX), e->Get(F::kSourceY), w, h);
    opaque = pixels.size() == size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 3; opaque && i < pixels.size(); i += 4) opaque = pixels[i] == 255;
  }
  known.emplace(e, opaque);
  return opaque;
}

// Whether a background element paints every pixel of the view opaquely: its whole target in an
// opaque colour; or an opaque, untrimmed sprite frame at full alpha, sampled texel for texel
// (no filtering or mip level reaches past the frame), tiled on each axis or reaching across the
// view on it, in a 2D view.
bool CoversView(const ViewBounds& bounds, const CLayer* layer, const LayerBackgroundRecord* b) {
  if (b == nullptr || !b->visible || !(b->alpha >= 1.0f)) return false;
  CSprite* sprite = Sprite_Get(b->sprite);
  if (sprite == nullptr) return true;
  const CGPUState& g = GPUState();
  const SpriteTexture frame = sprite->GetTexture(static_cast<int32_t>(b->imageIndex));
  if (g.GetSamplerState(0, kSsMagFilter) != 0 || g.GetSamplerState(0, kSsMinFilter) != 0 ||
      !TextureDraw_CameraIs2D() || !EntryIsOpaque(frame.entry))
    return false;
  const CTexture* page = Texture_GetEntry(frame.entry->Get(CTexturePageEntry::kTexture));
  const uint32_t mips = g.GetSamplerState(0, kSsMipEnable);
  if (mips == 1 || (mips == 2 && page->native->wantMips)) return false;
  float xs = b->xscale, ys = b->yscale;
  CRoom* room = Room_Current();
  if (b->stretch && room != nullptr) {
    xs = static_cast<float>(room->width) / static_cast<float>(std::max(1, sprite->width));
    ys = static_cast<float>(room->height) / static_cast<float>(std::max(1, sprite->height));
  }
  if (!(xs >= 0.0001f) || !(ys >= 0.0001f)) return false;
  const float w = static_cast<float>(frame.entry->Get(CTexturePageEntry::kFrameWidth)) * xs;
  const float h = static_cast<float>(frame.entry->Get(CTexturePageEntry::kFrameHeight)) * ys;
  const bool across = b->htiled || (layer->x <= static_cast<float>(bounds.left) &&
                                    layer->x + w >= static_cast<float>(bounds.right));
  const bool down = b->vtiled || (layer->y <= static_cast<float>(bounds.top) &&
                                  layer->y + h >= static_cast<float>(bounds.bottom));
  return across && down;
}

bool LayerCoversView(const ViewBounds& bounds, const CLayer* layer) {
  for (const CLayerElement* e = layer->first; e != nullptr; e = e->next)
    if (e->type == LAYER_ELEMENT_BACKGROUND &&
        CoversView(bounds, layer, static_cast<const CLayerBackgroundElement*>(e)->background.get()))
      return true;
  return false;
}

// The nearest layer that hides `from` in this view: above it with only visible layers that
// paint and nothing else in between, itself painting only and covering the view opaquely in
// the drawing state of now, which nothing changes before it draws. Null when none does.
const CLayer* HiddenUnder(const ViewBounds& bounds, const CLayer* from) {
  if (!PaintsOnly(from)) return nullptr;
  const CLayer* cover = nullptr;
  for (const CLayer* l = from->prev; l != nullptr; l = l->prev) {
    if (!l->visible) continue;
    if (!PaintsOnly(l)) break;
    if (LayerCoversView(bounds, l)) cover = l;
  }
  return cover != nullptr && StateDrawsOpaqueOver() ? cover : nullptr;
}

// --- Draw-event passes -----------------------------------------------------------------------

// The clear the pre-draw pass owes before its first event.
struct PassClear {
  bool pending = false;
  bool done = false;
  void Before() {
    if (!pending) return;
    pending = false;
    done = true;
    FrameRenderInternal_ClearToWindowColour();
  }
};

void PerformOn(CInstance* i, int32_t type, int32_t subtype, PassClear* clear) {
  if (clear != nullptr) clear->Before();
  Event_Perform(i, i, type, subtype);
}

void DrawEventWalk(const ViewBounds&, int32_t type, int32_t subtype, bool depths,
                   PassClear* clear) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  if (room->layerData.count == 0) {
    for (CInstance* i = room->activeFirst; i != nullptr;) {
      CInstance* next = i->roomNext;
      if (Visible(i) && ObjectHasEvent(i, type, subtype)) PerformOn(i, type, subtype, clear);
      i = next;
    }
    return;
  }
  if (!FrameRender_State().layerScriptsSeen) {
    // The shortcut: only objects that have the event, and when one object with one instance
    // has it, only that instance's layer.
    const std::vector<int32_t>& objects = ObjectLists_Get(type, subtype);
    int32_t live = 0;
    CInstance* only = nullptr;
    const CObjectGM* onlyObject = nullptr;
    for (int32_t index : objects) {
      const CObjectGM* o = Object_Get(index);
      if (o == nullptr || o->firstInstance == nullptr ||
          (o->firstInstance->instanceFlags & INSTANCE_FLAG_DELETED) != 0) {
        continue;
      }
      ++live;
      only = o->firstInstance;
      onlyObject = o;
    }
    if (live == 0) return;
    if (live == 1 && onlyObject->instanceCount == 1) {
      CLayer* layer = Layer_FindLayerById(room, only->layer);
      if (layer != nullptr) {
        LayerShaderOn(layer);
        Layer_RunScript(layer->id, layer->beginScript, type, subtype);
      }
      if (!Deactivated(only)) {
        if (depths && layer != nullptr) SetLayerDepth(layer);
        if (Visible(only)) PerformOn(only, type, subtype, clear);
      }
      if (layer != nullptr) {
        Layer_RunScript(layer->id, layer->endScript, type, subtype);
        LayerShaderOff(layer);
      }
      return;
    }
  }
  for (CLayer* layer = room->layerData.last; layer != nullptr; layer = layer->prev) {
    if (!layer->visible) continue;
    LayerShaderOn(layer);
    Layer_RunScript(layer->id, layer->beginScript, type, subtype);
    if (depths) SetLayerDepth(layer);
    for (CLayerElement* e = layer->first; e != nullptr;) {
      CLayerElement* next = e->next;
      if (e->type != LAYER_ELEMENT_INSTANCE) break;
      CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
      if (i == nullptr || Deactivated(i)) break;
      if (Visible(i) && ObjectHasEvent(i, type, subtype)) PerformOn(i, type, subtype, clear);
      e = next;
    }
    Layer_RunScript(layer->id, layer->endScript, type, subtype);
    LayerShaderOff(layer);
  }
}

// --- Rooms without layers ---------------------------------------------------------------------

constexpr float kNoParticles = -1000000000.0f;

float NextParticleDepth(float below) {
  auto f = FrameRender_Hooks().particleNextDepth;
  return f != nullptr ? f(below) : kNoParticles;
}

void DrawLegacyBackgrounds(const ViewBounds& bounds, CRoom* room, bool foreground) {
  for (const RoomBackgroundSlot& b : room->backgrounds) {
    if (!b.visible || b.foreground != foreground) continue;
    const CBackground* bg = Background_GetTileSet(b.index);
    if (bg == nullptr) continue;
    bg->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, static_cast<float>(bounds.left),
                  static_cast<float>(bounds.top), static_cast<float>(bounds.right - bounds.left),
                  static_cast<float>(bounds.bottom - bounds.top), b.blend, b.alpha);
  }
}

// Instances, tiles and particle systems merged by depth, the greatest first (ties: instance,
// then particles, then tile). The active list holds the lowest depth first, so it is walked
// from its end.
void DrawLegacyMerged(const ViewBounds& bounds, CRoom* room) {
  const bool setDepthAlways = !room->tiles.empty();
  const bool depthMode = Graphics_Display().depthMode;
  auto setDepth = [&](float d) {
    if (setDepthAlways || depthMode) Graphics_SetDrawDepth(std::min(d, 11000.0f));
  };
  CInstance* inst = room->activeLast;
  size_t tile = 0;
  auto skipHidden = [&] {
    while (inst != nullptr && !Visible(inst))
      inst = inst->roomPrev;
    while (tile < room->tiles.size() && !room->tiles[tile].visible)
      ++tile;
  };
  float particles = NextParticleDepth(3.4e38f);
  for (;;) {
    skipHidden();
    const bool haveInst = inst != nullptr;
    const bool haveTile = tile < room->tiles.size();
    const bool haveParticles = particles > -100000000.0f;
    if (!haveInst && !haveTile && !haveParticles) break;
    const float di = haveInst ? inst->depth : -3.4e38f;
    const float dt = haveTile ? room->tiles[tile].depth : -3.4e38f;
    if (haveInst && (!haveTile || di >= dt) && (!haveParticles || di >= particles)) {
      CInstance* i = inst;
      inst = inst->roomPrev;
      setDepth(i->depth);
      FrameRender_DrawInstance(i, false);
      continue;
    }
    if (haveParticles && (!haveTile || particles >= dt)) {
      setDepth(particles);
      if (FrameRender_Hooks().particleDrawAtDepth != nullptr)
        FrameRender_Hooks().particleDrawAtDepth(particles);
      particles = NextParticleDepth(particles);
      continue;
    }
    const TileListEntry& t = room->tiles[tile++];
    setDepth(t.depth);
    if (Background_GetTileSet(t.sprite) != nullptr)
      DrawTileEntry(bounds, t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.xscale,
                    t.yscale, t.blend, t.alpha, 0, 0, true);
  }
}

void DrawLegacyRoom(const ViewBounds& bounds, CRoom* room) {
  Graphics_SetDrawDepth(12000.0f);
  DrawLegacyBackgrounds(bounds, room, false);
  DrawLegacyMerged(bounds, room);
  Graphics_SetDrawDepth(-12000.0f);
  DrawLegacyBackgrounds(bounds, room, true);
  Graphics_SetDrawDepth(-13000.0f);
}

void SetBounds(const ViewBounds& b) {
  View_SetBoundsRect(b.left, b.top, b.right, b.bottom);
  Graphics_InvalidateViewBounds();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ViewBounds FrameRender_CurrentBounds() {
  const GraphicsDisplay& g = Graphics_Display();
  return {g.boundsLeft, g.boundsTop, g.boundsRight, g.boundsBottom};
}

void FrameRender_DrawInstance(CInstance* i, bool layerElement) {
  if (!Visible(i)) return;
  if (layerElement && (i->instanceFlags & 0x10000u) != 0) return;
  if (ObjectHasEvent(i, EVENT_DRAW, 0)) {
    Event_Perform(i, i, EVENT_DRAW, 0);
    return;
  }
  i->DrawSprite();
}

void FrameRender_DrawLayerElements(const ViewBounds& bounds) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  // Background and tile layers under an opaque one that covers the view draw nothing anyone
  // sees: they are left out, up to the layer that hides them.
  const CLayer* hiddenUntil = nullptr;
  for (CLayer* layer = room->layerData.last; layer != nullptr; layer = layer->prev) {
    if (!layer->visible) continue;
    if (hiddenUntil == nullptr) hiddenUntil = HiddenUnder(bounds, layer);
    if (hiddenUntil != nullptr && hiddenUntil != layer) continue;
    hiddenUntil = nullptr;
    SetLayerDepth(layer);
    LayerShaderOn(layer);
    Layer_RunScript(layer->id, layer->beginScript, EVENT_DRAW, 0);
    for (CLayerElement* e = layer->first; e != nullptr;) {
      CLayerElement* next = e->next;
      bool stop = false;
      switch (e->type) {
        case LAYER_ELEMENT_BACKGROUND:
          DrawBackgroundElement(bounds, layer, static_cast<CLayerBackgroundElement*>(e));
          break;
        case LAYER_ELEMENT_INSTANCE: {
          CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
          if (i == nullptr) break;
          if (Deactivated(i)) {
            stop = true;
            break;
          }
          FrameRender_DrawInstance(i, true);
          break;
        }
        case LAYER_ELEMENT_TILE_LIST:
          DrawTileListElement(bounds, layer, static_cast<CLayerTileListElement*>(e));
          break;
        case LAYER_ELEMENT_SPRITE:
          DrawSpriteElement(layer, static_cast<CLayerSpriteElement*>(e));
          break;
        case LAYER_ELEMENT_TILEMAP:
          FrameRender_DrawTilemap(bounds, layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
          break;
        case LAYER_ELEMENT_PARTICLE_SYSTEM: {
          const int32_t system = static_cast<CLayerParticleElement*>(e)->system;
          const FrameRenderHooks& h = FrameRender_Hooks();
          if (h.particleAutoDraw != nullptr && h.particleDraw != nullptr &&
              h.particleAutoDraw(system)) {
            h.particleDraw(system);
          }
          break;
        }
        case LAYER_ELEMENT_TILE:
          DrawTileElement(bounds, layer, static_cast<CLayerTileElement*>(e));
          break;
        case LAYER_ELEMENT_SEQUENCE:
          FrameRender_DrawSequenceElement(bounds, layer, static_cast<CLayerSequenceElement*>(e));
          break;
        default:
          break;
      }
      if (stop) break;
      e = next;
    }
    Layer_RunScript(layer->id, layer->endScript, EVENT_DRAW, 0);
    LayerShaderOff(layer);
  }
  VertexBuilder_Flush();
}

void FrameRender_DrawLayers(const ViewBounds& bounds) {
  ProfilerSampleScope sample(6, 13);
  SetBounds(bounds);
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  uint32_t flags = 0;
  if (Graphics_Display().depthMode || room->clearDisplayBuffer) flags |= 2;
  if (room->showColour) flags |= 1;
  if (flags != 0) {
    const int64_t start = FrameRenderInternal_Now();
    Graphics_Clear((room->colour & 0xFFFFFF) | 0xFF000000u, 1.0f, 0, flags | 6);
    FrameRender_State().surfacePopTime += static_cast<uint64_t>(FrameRenderInternal_Now() - start);
  }
  FrameRender_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_BEGIN);
  if (room->layerData.count > 0)
    FrameRender_DrawLayerElements(bounds);
  else
    DrawLegacyRoom(bounds, room);
  FrameRender_PerformDrawEvent(bounds, EVENT_DRAW, EVENT_DRAW_END);
}

void FrameRender_PerformDrawEvent(const ViewBounds& bounds, int32_t type, int32_t subtype) {
  SetBounds(bounds);
  DrawEventWalk(bounds, type, subtype, true, nullptr);
}

bool FrameRender_PerformPreDrawEvent(const ViewBounds& bounds, int32_t type, int32_t subtype,
                                     bool clearFirst) {
  SetBounds(bounds);
  PassClear clear;
  clear.pending = clearFirst;
  DrawEventWalk(bounds, type, subtype, false, &clear);
  return clear.done;
}

void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype) {
  const uint32_t kind = script.Kind();
  if (kind == VALUE_UNDEFINED) return;
  if (kind != VALUE_OBJECT) {
    const double index = RValue_ToReal(script);
    if (!(index >= 0.0) || index > 2147483647.0) return;
  }
  FrameRenderState& s = FrameRender_State();
  s.layerScriptsSeen = true;
  RunningEvent& running = Event_Current();
  const int32_t savedLayer = s.currentLayer, savedType = running.type, savedNumber = running.number;
  s.currentLayer = layerId;
  running.type = type;
  running.number = subtype;
  RValue result;
  if (kind == VALUE_OBJECT) {
    CInstance* self = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
    Method_Call(self, self, result, 0, script, nullptr);
  } else {
    CInstance* self;
    const bool global = (Loader_Header().flags & 0x8000u) != 0;
    if (global) {
      self = reinterpret_cast<CInstance*>(Variable_GetGlobalObject());
    } else {
      if (g_layerScriptInstance == nullptr) {
        g_layerScriptInstance = new CInstance(kLayerScriptInstanceId, -1, 0.0, 0.0);
        GC_AddRoot(g_layerScriptInstance);
      }
      self = g_layerScriptInstance;
      self->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
      self->layer = layerId;
    }
    Script_Perform(static_cast<int32_t>(RValue_ToReal(script)), self, self, 0, &result, nullptr);
    if (!global) {
      g_layerScriptInstance->layer = -1;
      g_layerScriptInstance->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    }
  }
  result.Free();
  s.currentLayer = savedLayer;
  running.type = savedType;
  running.number = savedNumber;
}

bool FrameRenderInternal_ShaderIsSet() {
  return g_layerShaderSet;
}

void FrameRenderInternal_ForgetOpaqueEntries() {
  g_opaqueEntries.clear();
}

void FrameRenderInternal_FreeLayerScriptInstance() {
  if (g_layerScriptInstance == nullptr) return;
  GC_RemoveRoot(g_layerScriptInstance);
  g_layerScriptInstance = nullptr;
}
