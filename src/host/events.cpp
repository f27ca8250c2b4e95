// Event dispatch, the object event lists and the direct event helpers.
#include "host/events.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/console.h"
#include "sprite/sprite.h"
#include "host/loader.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/tags.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "timeline/timeline.h"

namespace {

constexpr int32_t kListTypes = 15;
constexpr int32_t kListSubtypes = 256;

int32_t g_depth = 0;
void (*g_debugOutput)(int32_t, const char*) = nullptr;
std::array<std::array<std::vector<int32_t>, kListSubtypes>, kListTypes> g_lists;
std::vector<CollisionPair> g_pairs;
const std::vector<int32_t> g_noObjects;

// Restores the running-event markers and the depth also when a report's exit hook unwinds.
class RunningEventScope {
 public:
  RunningEventScope(RunningEvent& current, int32_t type, int32_t object, int32_t subtype,
                    CInstance* self)
      : current_(current), saved_(current) {
    current.type = type;
    current.object = object;
    current.number = subtype;
    current.self = self;
  }
  ~RunningEventScope() { current_ = saved_; }
  RunningEventScope(const RunningEventScope&) = delete;
  RunningEventScope& operator=(const RunningEventScope&) = delete;

 private:
  RunningEvent& current_;
  RunningEvent saved_;
};

struct DepthScope {
  DepthScope() { ++g_depth; }
  ~DepthScope() { --g_depth; }
};

void RebuildSubtypes(int32_t type, int32_t highest) {
  for (auto& list : g_lists[static_cast<size_t>(type)])
    list.clear();
  const int32_t count = Object_Count();
  for (int32_t s = 0; s <= highest; ++s) {
    auto& list = g_lists[static_cast<size_t>(type)][static_cast<size_t>(s)];
    for (int32_t i = 0; i < count; ++i) {
      const CObjectGM* object = Object_Get(i);
      if (object != nullptr && object->HasEvent(type, s)) list.push_back(i);
    }
  }
}

}  // namespace

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  if (self == nullptr) return;
  try {
    Event_PerformFiltered(self, other, self->objectIndex, type, subtype);
  } catch (const KZTKLException& e) {
    Error_ReportUnhandledException(e.value);
  }
}

void Event_PerformAll(int32_t type, int32_t subtype) {
  CRoom* room = Room_Current();
  if (Run_PendingRoom() != ROOM_PENDING_NONE || room == nullptr) return;
  for (CInstance* i = room->activeFirst; i != nullptr;) {
    CInstance* next = i->roomNext;
    if ((i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0)
      Event_PerformFiltered(i, i, i->objectIndex, type, subtype);
    i = next;
  }
}

void Event_PerformFiltered(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                           int32_t subtype) {
  const CRoom* room = Room_Current();
  if (room == nullptr) return;
  if (type == EVENT_CLEANUP) {
    if (Error_Occurred()) return;
  } else if (Run_PendingRoom() != ROOM_PENDING_NONE) {
    const bool persistent =
        (self != nullptr && (self->instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0) ||
        room->persistent;
    const bool kept = type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM ||
                      type == EVENT_OTHER || type == EVENT_PRECREATE;
    // An instance destroyed while the room change waits still gets its Destroy event.
    if (type != EVENT_DESTROY && (!persistent || !kept)) return;
  }
  PerformEvent(self, other, objectIndex, type, subtype);
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                  int32_t subtype) {
  const CObjectGM* object = Object_Get(objectIndex);
  if (object == nullptr) return;
  CEvent* event = object->FindEvent(type, subtype);
  if (event == nullptr) return;
  DepthScope depth;
  if (g_depth > EVENT_MAX_DEPTH) {
    Error_Runtime(
        "PerformEvent recursion depth failure - check for infinite loops, check objects for "
        "parenting");
    return;
  }
  RunningEventScope markers(Event_Current(), type, event->objectIndex, subtype, self);
  event->Execute(self, other);
}

int32_t Event_Depth() {
  return g_depth;
}

void Event_Inherited(CInstance* self, CInstance* other) {
  const RunningEvent current = Event_Current();
  const CObjectGM* object = Object_Get(current.object);
  if (object == nullptr) return;
  Event_PerformFiltered(self, other, object->parent, current.type, current.number);
}

void Debug_SetOutputHook(void (*output)(int32_t kind, const char* text)) {
  g_debugOutput = output;
}

void Debug_OutputMessage(int32_t kind, const char* text) {
  if (g_debugOutput != nullptr) g_debugOutput(kind, text);
}

void Debug_ShowMessage(const RValue& value) {
  TextBlock converted;
  const char* text = nullptr;
  if (value.kind == VALUE_STRING) {
    text = RValue_StringOrEmpty(value);
  } else {
    RValue_ToString(converted, value);
    text = converted.text != nullptr ? converted.text : "";
  }
  size_t length = strlen(text);
  const char* rest = text;
  if (length > 1024) {
    for (size_t piece = 0; piece < (length - 1) / 1023; ++piece) {
      OutputConsole->Print("%.*s", 1023, rest);
      rest += 1023;
    }
  }
  OutputConsole->Print("%s\n", rest);
  Debug_AddOutputMessage(1, text);
  TextBlock_Free(converted);
}

void Debug_AddOutputMessage(int32_t kind, const char* text) {
  const GameHeader& header = Loader_Header();
  if (header.majorVersion >= 2 && header.debuggingOff == 0) Debug_OutputMessage(kind, text);
}

void ObjectLists_Rebuild() {
  RebuildSubtypes(EVENT_CREATE, 0);
  RebuildSubtypes(EVENT_DESTROY, 0);
  static constexpr std::pair<int32_t, int32_t> kTypes[] = {
      {EVENT_ALARM, 12},     {EVENT_STEP, 16},        {EVENT_KEYBOARD, 128},
      {EVENT_MOUSE, 128},    {EVENT_OTHER, 128},      {EVENT_DRAW, EVENT_DRAW_POST},
      {EVENT_KEYPRESS, 128}, {EVENT_KEYRELEASE, 128}, {EVENT_GESTURE, 128}};
  for (const auto& [type, highest] : kTypes)
    ObjectLists_RebuildType(type, highest);
  RebuildSubtypes(EVENT_PRECREATE, 0);
  ObjectLists_RebuildCollisionPairs();
}

void ObjectLists_RebuildType(int32_t type, int32_t highestSubtype) {
  if (type < 0 || type >= kListTypes) return;
  RebuildSubtypes(type, std::min(highestSubtype, kListSubtypes - 1));
}

void ObjectLists_RebuildCollisionPairs() {
  g_pairs.clear();
  const int32_t count = Object_Count();
  bool usePairs = (Loader_Header().functionClassMask >> 57 & 1) != 0;
  for (int32_t i = 0; i < count && !usePairs; ++i) {
    const CObjectGM* object = Object_Get(i);
    usePairs = object != nullptr && object->physics;
  }
  for (int32_t i = 0; i < count; ++i) {
    CObjectGM* a = Object_Get(i);
    if (a == nullptr) continue;
    for (int32_t j = 0; j < count; ++j) {
      CObjectGM* b = Object_Get(j);
      if (b == nullptr || !a->HasEvent(EVENT_COLLISION, j)) continue;
      a->flags |= OBJECT_DEF_COLLISIONS;
      b->flags |= OBJECT_DEF_COLLISIONS;
      if (!usePairs) continue;
      const int32_t low = std::min(i, j), high = std::max(i, j);
      const bool known = std::any_of(g_pairs.begin(), g_pairs.end(), [&](const CollisionPair& p) {
        return std::min(p.first, p.second) == low && std::max(p.first, p.second) == high;
      });
      if (!known) g_pairs.push_back({i, j, a, b, 1});
    }
  }
}

void ObjectLists_Free() {
  for (auto& type : g_lists) {
    for (auto& list : type) {
      list.clear();
      list.shrink_to_fit();
    }
  }
  g_pairs.clear();
  g_pairs.shrink_to_fit();
}

const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype) {
  if (type < 0 || type >= kListTypes || subtype < 0 || subtype >= kListSubtypes) return g_noObjects;
  return g_lists[static_cast<size_t>(type)][static_cast<size_t>(subtype)];
}

const std::vector<CollisionPair>& ObjectLists_CollisionPairs() {
  return g_pairs;
}

void Events_InstallServices() {
  Room_InstallServices();
  Runtime_Services().timeLineGetName = TimeLine_GetName;
  Runtime_Services().currentRoomName = [] { return Room_GetName(Run_State().room); };
  // Objects and scripts join the asset lookup; constants resolve asset names through it.
  Asset_SetRegistry(
      ASSET_OBJECT, Object_FindByName,
      [](int32_t index) -> const char* { return Object_Exists(index) ? Object_GetName(index) : nullptr; });
  Asset_SetRegistry(
      ASSET_SCRIPT,
      [](const char* name) {
        const int32_t id = Script_FindByFullName(name);
        return id >= 100000 ? id - 100000 : -1;
      },
      [](int32_t index) -> const char* {
        return Script_Exists(index) ? Script_GetNameByIndex(index) : nullptr;
      });
  Constant_Hooks().assetFind = [](const char* name) {
    int32_t type = 0;
    return Asset_FindByName(name, &type);
  };
}

void Events_FreeAll() {
  ObjectLists_Free();
  Object_FreeAll();
  TimeLine_FreeAll();
  Sprite_FreeAll();
}

void Events_Reset() {
  g_depth = 0;
  g_debugOutput = nullptr;
  ObjectLists_Free();
}
