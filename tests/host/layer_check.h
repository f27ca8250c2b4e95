// The invariants of a room's layers, checked after every operation of the layer tests: the list
// sorted by depth with consistent links and count, the three maps agreeing with the lists, and
// each layer's elements ordered active instances, others, deactivated instances.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "room/instance.h"
#include "room/layers.h"
#include "room/room.h"

namespace hosttest {

inline ::testing::AssertionResult LayersHold(CRoom* room) {
  auto fail = [](const std::string& what) { return ::testing::AssertionFailure() << what; };
  const RoomLayers& d = room->layerData;
  int32_t layers = 0, elements = 0, instanceElements = 0;
  const CLayer* prev = nullptr;
  for (CLayer* l = d.first; l != nullptr; l = l->next) {
    ++layers;
    if (l->prev != prev) return fail("layer " + std::to_string(l->id) + ": bad back link");
    if (prev != nullptr && prev->depth > l->depth)
      return fail("layer " + std::to_string(l->id) + " out of depth order");
    if (Layer_FindLayerById(room, l->id) != l)
      return fail("layer " + std::to_string(l->id) + " not in the layer map");
    int32_t count = 0;
    int phase = 0;  // 0 active instances, 1 others, 2 deactivated instances
    const CLayerElement* ep = nullptr;
    for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
      ++count;
      const std::string name = "element " + std::to_string(e->id);
      if (e->prev != ep) return fail(name + ": bad back link");
      if (e->layer != l) return fail(name + ": wrong owner");
      if (d.elementMap.Find(e->id) != e) return fail(name + " not in the element map");
      int kind = 1;  // an unbound instance element may sit anywhere
      if (e->type == LAYER_ELEMENT_INSTANCE) {
        kind = phase;
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        ++instanceElements;
        if (d.instanceElementMap.Find(ie->instanceId) != ie)
          return fail(name + " not in the instance-element map");
        if (ie->instance != nullptr) {
          if ((ie->instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0 ||
              ie->instance->layer != l->id)
            return fail(name + ": its instance does not name the layer");
          kind = (ie->instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0 ? 2 : 0;
        }
      }
      if (kind < phase) return fail(name + " out of element order");
      phase = kind;
      ep = e;
    }
    if (l->last != ep || l->count != count)
      return fail("layer " + std::to_string(l->id) + ": bad tail or count");
    elements += count;
    prev = l;
  }
  if (d.last != prev || d.count != layers) return fail("bad layer list tail or count");
  if (d.layerMap.Count() != layers) return fail("layer map holds other layers");
  if (d.elementMap.Count() != elements) return fail("element map holds other elements");
  if (d.instanceElementMap.Count() != instanceElements)
    return fail("instance-element map holds other elements");
  return ::testing::AssertionSuccess();
}

}  // namespace hosttest
