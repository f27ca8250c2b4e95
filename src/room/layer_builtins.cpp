// The layer rows of the layer registration list: finding, making, changing and destroying
// layers, listing layers and elements, moving elements, layer scripts and shaders, the forced
// draw depth, the target room, and the instances of a layer; and the assembly of the whole list.
#include "room/layer_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "element_builtins_internal.h"
#include "room/instance.h"
#include "room/instance_lists.h"
#include "room/room.h"
#include "room/tilemap_builtins.h"
#include "runtime/array.h"
#include "runtime/error.h"

namespace {

LayerDrawDepth g_drawDepth;

using layerbi::CountIs;
using layerbi::LayerArg;
using layerbi::SetReal;

// The room's layer ids in list order, automatic layers left out (at one depth when asked).
std::vector<int32_t> LayerIds(CRoom* room, const int32_t* depth) {
  std::vector<int32_t> ids;
  for (CLayer* l = room->layerData.first; l != nullptr; l = l->next) {
    if (!l->automatic && (depth == nullptr || l->depth == *depth)) ids.push_back(l->id);
  }
  return ids;
}

void SetIdArray(RValue& result, const std::vector<int32_t>& ids) {
  RValue_SetNewArray(result, static_cast<int32_t>(ids.size()));
  if (result.Kind() != VALUE_ARRAY) return;
  for (size_t k = 0; k < ids.size(); ++k)
    RValue_SetReal(*Array_GetElement(result.arr, static_cast<int32_t>(k)), ids[k]);
}

// A layer of the target room, with the console line printed when there is none.
CLayer* LayerOrSay(const RValue* args, int index, const char* line) {
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, index);
  if (layer == nullptr && line != nullptr) DebugConsole->Print("%s", line);
  return layer;
}

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_get_id")) return;
  // Numbers name the layer whose name is their text.
  CLayer* layer = Layer_FindLayerByName(Layer_GetTargetRoom(), Arg_GetString(args, 0));
  if (layer != nullptr) SetReal(result, layer->id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const std::vector<int32_t> none{-1};
  if (argc != 1) {
    SetIdArray(result, none);
    Error_Runtime("layer_get_id_at_depth() - takes a single argument");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  const int32_t depth = Arg_GetInt32(args, 0);
  std::vector<int32_t> ids = room != nullptr ? LayerIds(room, &depth) : none;
  SetIdArray(result, ids.empty() ? none : ids);
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_get_depth")) return;
  if (CLayer* l = LayerOrSay(args, 0, "layer_get_depth() - layer not found in current room\n"))
    SetReal(result, l->depth);
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc < 1) {
    Error_Runtime("layer_create() - must have at least 1 argument");
    return;
  }
  const int32_t depth = Arg_GetInt32(args, 0);
  const char* name = argc >= 2 ? Arg_GetString(args, 1) : nullptr;
  CLayer* layer = Layer_Create(Layer_GetTargetRoom(), depth, name);
  if (layer == nullptr) {
    Error_Runtime("layer_create() - can't create layer");
    return;
  }
  if (name == nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "%s_%x", "_layer", static_cast<uint32_t>(layer->id));
    layer->name = text;
    layer->named = true;
  }
  SetReal(result, layer->id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_destroy")) return;
  if (CLayer* l = LayerOrSay(args, 0, "layer_destroy() - layer not found in current room\n"))
    Layer_Destroy(Layer_GetTargetRoom(), l->id);
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 1) {
    Error_Runtime("layer_destroy_instances() - takes one argument");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer =
      LayerOrSay(args, 0, "layer_destroy_instances() - can't find specified layer\n");
  if (layer == nullptr) return;
  for (CLayerElement* e = layer->first; e != nullptr;) {
    if (e->type != LAYER_ELEMENT_INSTANCE) {
      e = e->next;
      continue;
    }
    CLayerElement* previous = e->prev;
    CLayer* holder = nullptr;
    CLayerElement* found = Layer_FindElementById(room, e->id, &holder);
    if (found == nullptr || holder == nullptr) break;
    Layer_RemoveElement(room, holder, found, true);
    e = previous != nullptr ? previous->next : layer->first;
  }
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_add_instance")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    Error_Runtime("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = Arg_GetInt32(args, 1);
  if (room == Room_Current()) {
    CInstance* instance = Instance_Find(id);
    if (instance == nullptr) {
      Error_Runtime("layer_add_instance() - could not find specified instance");
      return;
    }
    Layer_RemoveInstance(room, instance);
    Layer_AddInstanceToLayer(room, layer, instance);
    return;
  }
  // A room that is not running: the element only names the instance until that room starts.
  const int32_t present = Layer_GetInstanceLayerId(room, id);
  if (present != -1) {
    CLayer* old = Layer_FindLayerById(room, present);
    CLayerInstanceElement* e = room->layerData.instanceElementMap.Find(id);
    if (old != nullptr && e != nullptr) Layer_RemoveElement(room, old, e, false);
  }
  auto* e = new CLayerInstanceElement();
  e->instanceId = id;
  e->id = Layer_NextElementId();
  Layer_LinkElement(room, layer, e, false);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_has_instance")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerOrSay(
      args, 0, "layer_has_instance() - could not find specified layer in current room\n");
  if (layer == nullptr) return;
  const int32_t which = Arg_GetInt32(args, 1);
  if (which >= 100000) {
    CInstance* instance = Instance_Find(which);
    if (instance == nullptr) {
      DebugConsole->Print("layer_has_instance() - could not find specified instance\n");
      return;
    }
    CLayerInstanceElement* e = room->layerData.instanceElementMap.Find(which);
    if (e != nullptr && e->layer == layer) SetReal(result, 1);
    return;
  }
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_INSTANCE) continue;
    const CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (i != nullptr && Instance_IsOfObject(i, which)) {
      SetReal(result, 1);
      return;
    }
  }
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 1, "layer_exists")) return;
  if (LayerArg(Layer_GetTargetRoom(), args, 0) != nullptr) SetReal(result, 1);
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_set_visible")) return;
  if (CLayer* l = LayerOrSay(
          args, 0, "layer_set_visible() - could not find specified layer in current room\n"))
    l->visible = Arg_GetBool(args, 1);
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 1, "layer_get_visible")) return;
  if (CLayer* l = LayerOrSay(
          args, 0, "layer_get_visible() - could not find specified layer in current room\n"))
    SetReal(result, l->visible ? 1 : 0);
}

// The four float fields of a layer, set and read silently.
template <float CLayer::*Field>
void SetField(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, name)) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0)) l->*Field = Arg_GetFloat(args, 1);
}
template <float CLayer::*Field>
void GetField(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, 0);
  if (!CountIs(argc, 1, name)) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0)) SetReal(result, l->*Field);
}
void F_LayerX(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetField<&CLayer::x>(r, c, a, "layer_x");
}
void F_LayerY(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetField<&CLayer::y>(r, c, a, "layer_y");
}
void F_LayerHSpeed(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetField<&CLayer::hspeed>(r, c, a, "layer_hspeed");
}
void F_LayerVSpeed(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  SetField<&CLayer::vspeed>(r, c, a, "layer_vspeed");
}
void F_LayerGetX(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetField<&CLayer::x>(r, c, a, "layer_get_x");
}
void F_LayerGetY(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetField<&CLayer::y>(r, c, a, "layer_get_y");
}
void F_LayerGetHSpeed(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetField<&CLayer::hspeed>(r, c, a, "layer_get_hspeed");
}
void F_LayerGetVSpeed(RValue& r, CInstance*, CInstance*, int32_t c, RValue* a) {
  GetField<&CLayer::vspeed>(r, c, a, "layer_get_vspeed");
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_shader")) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0)) l->shader = Arg_GetInt32(args, 1);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_get_shader")) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0)) SetReal(result, l->shader);
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_script_begin")) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0))
    l->SetBeginScript(args[1], "layer_script_begin");
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "layer_script_end")) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0))
    l->SetEndScript(args[1], "layer_script_end");
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_get_script_begin")) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0)) result = l->beginScript;
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_get_script_end")) return;
  if (CLayer* l = LayerArg(Layer_GetTargetRoom(), args, 0)) result = l->endScript;
}

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;  // no count check: nothing to read
  Layer_TargetRoomIndex() = Arg_GetInt32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, Layer_TargetRoomIndex());
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  Layer_TargetRoomIndex() = -1;
}

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  SetReal(result, -1);
  if (argc != 0) {
    Error_Runtime("layer_get_all() - doesn't take any arguments");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (room != nullptr) SetIdArray(result, LayerIds(room, nullptr));
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 1) {
    Error_Runtime("layer_get_all_elements() - takes one argument");
    return;
  }
  CLayer* layer = LayerOrSay(args, 0, "layer_get_all_elements() - can't find specified layer\n");
  if (layer == nullptr) return;
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(std::max(layer->count, 0)));
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next)
    ids.push_back(e->id);
  SetIdArray(result, ids);
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 1) {
    Error_Runtime("layer_get_name() - takes a layer name or ID");
    return;
  }
  // The family's form of the line: nothing more is given for a missing layer.
  CLayer* layer = LayerOrSay(args, 0, "layer_get_name() - can't find specified layer\n");
  if (layer != nullptr) RValue_SetString(result, layer->named ? layer->name.c_str() : "");
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 2) {
    Error_Runtime("layer_depth() - wrong number of parameters");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerOrSay(args, 0, "layer_depth() - can't find specified layer\n");
  if (layer == nullptr) return;
  const int32_t depth = Arg_GetInt32(args, 1);
  if (depth == layer->depth) return;
  Layer_SetDepth(room, layer, depth, false);
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (i == nullptr) continue;
    i->depth = static_cast<float>(depth);
    if (Instance_ListHooks().queueDepthChange != nullptr)
      Instance_ListHooks().queueDepthChange(i);
  }
}

// The element rows that name the room when it is missing.
CLayerElement* ElementOrSay(const RValue* args, const char* name, CLayer** layer = nullptr) {
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) {
    DebugConsole->Print("%s() - room is invalid\n", name);
    return nullptr;
  }
  CLayerElement* e = Layer_FindElementById(room, Arg_GetInt32(args, 0), layer);
  if (e == nullptr) DebugConsole->Print("%s() - can't find specified element\n", name);
  return e;
}

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 1) {
    Error_Runtime("layer_get_element_layer() - takes a single parameter");
    return;
  }
  CLayerElement* e = ElementOrSay(args, "layer_get_element_layer");
  if (e == nullptr) return;
  if (e->layer == nullptr) {
    DebugConsole->Print("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  SetReal(result, e->layer->id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 1) {
    Error_Runtime("layer_get_element_type() - takes a single parameter");
    return;
  }
  if (CLayerElement* e = ElementOrSay(args, "layer_get_element_type")) SetReal(result, e->type);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc != 2) {
    Error_Runtime("layer_element_move() - takes two parameters");
    return;
  }
  CLayerElement* e = ElementOrSay(args, "layer_element_move");
  if (e == nullptr) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* target = Layer_FindLayerById(room, Arg_GetInt32(args, 1));
  if (target == nullptr) {
    DebugConsole->Print("layer_element_move() - can't find target layer\n");
    return;
  }
  Layer_MoveElement(room, e, target);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int32_t argc,
                                RValue* args) {
  SetReal(result, -4);
  if (!CountIs(argc, 1, "layer_instance_get_instance")) return;
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0));
  if (e != nullptr && e->type == LAYER_ELEMENT_INSTANCE)
    SetReal(result, static_cast<CLayerInstanceElement*>(e)->instanceId);
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 2) {
    Error_Runtime("layer_force_draw_depth() - takes two parameters");
    return;
  }
  g_drawDepth.forced = Arg_GetBool(args, 0);
  const float depth = static_cast<float>(Arg_GetInt32(args, 1));
  g_drawDepth.depth = std::min(std::max(depth, -16000.0f), 16000.0f);
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, g_drawDepth.forced ? 1 : 0);
}

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, g_drawDepth.depth);
}

// Activation walks from the back (deactivated instances stand there), deactivation from the
// front; each stops at the first instance already in the wanted state.
void ChangeLayerActivation(const RValue* args, bool activate) {
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  for (CLayerElement* e = activate ? layer->last : layer->first; e != nullptr;
       e = activate ? e->prev : e->next) {
    if (e->type != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (i == nullptr) continue;
    const bool deactivated = (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
    if (deactivated != activate) break;
    i->SetDeactivated(!activate);
    Room_ActivationChangeList().push_back(i);
  }
}

void F_InstanceActivateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 1, "instance_activate_layer")) return;
  ChangeLayerActivation(args, true);
}

void F_InstanceDeactivateLayer(RValue& result, CInstance*, CInstance*, int32_t argc,
                               RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 1, "instance_deactivate_layer")) return;
  ChangeLayerActivation(args, false);
}

// The layer rows, from layer_get_id to layer_get_forced_depth.
constexpr BuiltinListEntry kLayerRows[] = {
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_hspeed", F_LayerHSpeed, 2},
    {"layer_vspeed", F_LayerVSpeed, 2},
    {"layer_get_hspeed", F_LayerGetHSpeed, 1},
    {"layer_get_vspeed", F_LayerGetVSpeed, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
};

constexpr BuiltinListEntry kActivationRows[] = {
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
};

constexpr BuiltinListEntry kInstanceElementRows[] = {
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
};

// The whole list, assembled from each part's rows in the list's order. It is assembled at each
// call: the tile-set rows are in it only once the graphics library has installed them.
const std::vector<BuiltinListEntry>& WholeList() {
  static std::vector<BuiltinListEntry> rows;
  rows = [] {
    std::vector<BuiltinListEntry> all;
    auto add = [&all](const BuiltinListEntry* part, int32_t count) {
      all.insert(all.end(), part, part + count);
    };
    int32_t count = 0;
    add(kLayerRows, static_cast<int32_t>(std::size(kLayerRows)));
    const BuiltinListEntry* elements = layerbi::ElementRows(&count);
    add(elements, count);
    add(kActivationRows, static_cast<int32_t>(std::size(kActivationRows)));
    const BuiltinListEntry* tiles = Tilemap_BuiltinList(&count);
    add(tiles, count);
    add(kInstanceElementRows, static_cast<int32_t>(std::size(kInstanceElementRows)));
    const BuiltinListEntry* sequences = layerbi::SequenceRows(&count);
    add(sequences, count);
    return all;
  }();
  return rows;
}

}  // namespace

namespace layerbi {

void SetReal(RValue& result, double value) {
  RValue_SetReal(result, value);
}

bool CountIs(int32_t argc, int32_t wanted, const char* name) {
  if (argc == wanted) return true;
  Error_Runtime("%s() - wrong number of arguments", name);
  return false;
}

CLayer* LayerArg(CRoom* room, const RValue* args, int index) {
  if (room == nullptr) return nullptr;
  if (args[index].Kind() == VALUE_STRING)
    return Layer_FindLayerByName(room, RValue_StringOrEmpty(args[index]));
  return Layer_FindLayerById(room, Arg_GetInt32(args, index));
}

}  // namespace layerbi

LayerDrawDepth& Layer_ForcedDrawDepth() {
  return g_drawDepth;
}

void LayerBuiltins_Reset() {
  g_drawDepth = LayerDrawDepth{};
}

const BuiltinListEntry* Layer_BuiltinList(int32_t* count) {
  const std::vector<BuiltinListEntry>& rows = WholeList();
  *count = static_cast<int32_t>(rows.size());
  return rows.data();
}

void Layer_RegisterBuiltins() {
  const std::vector<BuiltinListEntry>& rows = WholeList();
  Function_RegisterTable(rows.data(), static_cast<int32_t>(rows.size()));
}
