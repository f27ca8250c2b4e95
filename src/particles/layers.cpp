// Particle systems on room layers (games with layers only): each system is drawn where its
// element stands; a depth change moves the element after the current stage; at a room's end
// the room's own systems go and the others remember their layer's name for the next room.
#include "room/layers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "particles/particles.h"
#include "particles_internal.h"
#include "room/room.h"

namespace {

std::vector<int32_t> g_pendingDepths;        // ids whose depth changed, each once
std::vector<std::string> g_rememberedNames;  // per slot between a room's end and the next start
std::vector<bool> g_hasRememberedName;

// The integer layer depth of a float depth; NaN and values past int32 are pinned.
int32_t LayerDepth(float depth) {
  if (std::isnan(depth)) return 0;
  if (depth >= 2147483647.0f) return INT32_MAX;
  if (depth <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(depth);
}

// A new element for the system; null after a failed add (the element is freed).
CLayerParticleElement* NewElement(int32_t id) {
  auto* e = new CLayerParticleElement();
  e->system = id;
  return e;
}

// Adds the element at the depth (making an automatic layer when none is there); the element id,
// or -1 with the element freed.
int32_t AddAtDepth(CRoom* room, int32_t depth, CLayerParticleElement* element) {
  const int32_t id = Layer_AddElementAtDepth(room, depth, element, true, true);
  if (id == -1) delete element;
  return id;
}

}  // namespace

bool Particle_LayerMode() {
  return Room_GameHasLayers();
}

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
  CRoom* current = Room_Current();
  CLayerParticleElement* element = nullptr;
  int32_t elementId = -1;
  if (Particle_LayerMode()) {
    if (layerId == -1) {
      element = new CLayerParticleElement();
      elementId = AddAtDepth(current, 0, element);
    } else {
      CRoom* room = Layer_GetTargetRoom();
      if (room == nullptr) return -1;
      CLayer* layer = Layer_FindLayerById(room, layerId);
      if (layer == nullptr) return -1;
      element = new CLayerParticleElement();
      if (room == current) {
        elementId = Layer_AddElement(current, layer, element, true);
        if (elementId == -1) {
          delete element;
          return -1;
        }
      } else {
        elementId = AddAtDepth(current, 0, element);
      }
    }
    if (elementId == -1) element = nullptr;
  }
  const int32_t id = ParticleSystem_NewSlot();
  CParticleSystem* s = ParticleSystem_Get(id);
  if (Particle_LayerMode()) {
    s->destroyAtRoomEnd = !persistent;
    if (element != nullptr) {
      element->system = id;
      s->layerElement = elementId;
      if (layerId != -1 && element->layer != nullptr)
        s->depth = static_cast<float>(element->layer->depth);
    }
  }
  return id;
}

void ParticleSystem_LeaveLayer(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr || !Particle_LayerMode()) return;
  if (s->layerElement != -1) Layer_RemoveElementById(Room_Current(), s->layerElement, true, false);
  s->layerElement = -1;
  s->destroyAtRoomEnd = false;
}

void ParticleSystem_QueuePendingDepth(int32_t id) {
  if (!Particle_LayerMode()) return;
  if (std::find(g_pendingDepths.begin(), g_pendingDepths.end(), id) == g_pendingDepths.end())
    g_pendingDepths.push_back(id);
}

void ParticleSystem_ForgetPendingDepth(int32_t id) {
  if (id == -1)
    g_pendingDepths.clear();
  else
    std::erase(g_pendingDepths, id);
}

void ParticleSystem_RemoveLayerElement(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr) return;
  CRoom* room = Room_Current();
  if (s->layerElement != -1) Layer_RemoveElementById(room, s->layerElement, true, false);
  s->layerElement = AddAtDepth(room, LayerDepth(s->depth), NewElement(id));
}

void ParticleSystem_ProcessPendingDepths() {
  if (g_pendingDepths.empty()) return;
  std::vector<int32_t> ids;
  ids.swap(g_pendingDepths);
  for (int32_t id : ids)
    ParticleSystem_RemoveLayerElement(id);
}

void ParticleSystem_SetLayer(int32_t id, int32_t layerId) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr || !Particle_LayerMode()) return;
  CRoom* current = Room_Current();
  // The old element goes; the field keeps its id until a new one is placed.
  if (s->layerElement != -1) Layer_RemoveElementById(current, s->layerElement, true, false);
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FindLayerById(room, layerId);
  CLayerParticleElement* element = NewElement(id);
  if (layer != nullptr && room == current) {
    s->layerElement = Layer_AddElement(current, layer, element, true);
    s->depth = static_cast<float>(layer->depth);
    if (s->layerElement == -1) {
      delete element;
      element = nullptr;
    }
  }
  if (s->layerElement == -1) {
    s->layerElement = AddAtDepth(current, LayerDepth(s->depth), element);
  } else if (element != nullptr && element->id == -1) {
    // Not placed: the layer is missing or in another room. The system waits on no layer.
    delete element;
  }
}

int32_t ParticleSystem_GetLayer(int32_t id) {
  const CParticleSystem* s = ParticleSystem_Get(id);
  if (s == nullptr || s->layerElement == -1) return -1;
  CLayer* layer = nullptr;
  if (Layer_FindElementById(Room_Current(), s->layerElement, &layer) == nullptr || layer == nullptr)
    return -1;
  return layer->id;
}

void ParticleSystem_OnRoomEnd() {
  const int32_t n = ParticleSystem_SlotCount();
  g_rememberedNames.assign(static_cast<size_t>(n), std::string());
  g_hasRememberedName.assign(static_cast<size_t>(n), false);
  CRoom* room = Room_Current();
  for (int32_t id = 0; id < n; ++id) {
    CParticleSystem* s = ParticleSystem_Get(id);
    if (s == nullptr) continue;
    bool named = false;
    std::string name;
    if (s->layerElement != -1) {
      CLayer* layer = nullptr;
      if (Layer_FindElementById(room, s->layerElement, &layer) != nullptr && layer != nullptr &&
          !layer->automatic && layer->named) {
        named = true;
        name = layer->name;
      }
      Layer_RemoveElementById(room, s->layerElement, true, false);
      s->layerElement = -1;
    }
    if (s->destroyAtRoomEnd) {
      ParticleSystem_Destroy(id);
    } else if (named) {
      g_rememberedNames[static_cast<size_t>(id)] = std::move(name);
      g_hasRememberedName[static_cast<size_t>(id)] = true;
    }
  }
}

void ParticleSystem_OnRoomStart() {
  const int32_t n = ParticleSystem_SlotCount();
  g_rememberedNames.resize(static_cast<size_t>(n));
  g_hasRememberedName.resize(static_cast<size_t>(n), false);
  CRoom* room = Room_Current();
  for (int32_t id = 0; id < n; ++id) {
    CParticleSystem* s = ParticleSystem_Get(id);
    if (s == nullptr || s->layerElement != -1) continue;
    CLayer* layer = nullptr;
    if (g_hasRememberedName[static_cast<size_t>(id)]) {
      const std::string& name = g_rememberedNames[static_cast<size_t>(id)];
      layer = Layer_FindLayerByName(room, name.c_str());
      if (layer == nullptr) layer = Layer_Create(room, LayerDepth(s->depth), name.c_str());
    }
    CLayerParticleElement* element = NewElement(id);
    if (layer != nullptr) s->layerElement = Layer_AddElement(room, layer, element, true);
    if (s->layerElement == -1) s->layerElement = AddAtDepth(room, LayerDepth(s->depth), element);
  }
  g_rememberedNames.clear();
  g_hasRememberedName.clear();
}
