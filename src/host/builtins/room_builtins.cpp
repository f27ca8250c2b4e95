// The room family of the resource built-ins: names and existence of rooms, the stored settings a
// room starts with (size, caption, persistence, colour, views and their cameras), and rooms and
// instance records made at run time. Edits change the stored room, so they show at its next
// start.
#include <cstdint>

#include "host/resource_builtins.h"
#include "host/rooms.h"
#include "room/room.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

CRoom* RoomArg(const RValue* args) { return Room_Get(Arg_GetInt32(args, 0)); }

// The view record of (room, view) for a view number 0 to 7; null otherwise.
CView* ViewArg(const RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t view = Arg_GetInt32(args, 1);
  if (room == nullptr || view < 0 || view >= ROOM_VIEW_COUNT) return nullptr;
  return &room->views[view];
}

void F_RoomName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, Room_GetName(Arg_GetInt32(args, 0)));
}
void F_RoomExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, Room_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->width = Arg_GetInt32(args, 1);
}
void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->height = Arg_GetInt32(args, 1);
}
void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->SetCaption(Arg_GetString(args, 1));
}
void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->persistent = Arg_GetBool(args, 1);
}
void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  if (room == nullptr) return;
  room->colour = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  room->showColour = Arg_GetBool(args, 2);
}
void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->viewsEnabled = Arg_GetBool(args, 1);
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  CView* view = ViewArg(args);
  if (view == nullptr) return;
  view->visible = Arg_GetBool(args, 2);
  view->portX = Arg_GetInt32(args, 3);
  view->portY = Arg_GetInt32(args, 4);
  view->portWidth = Arg_GetInt32(args, 5);
  view->portHeight = Arg_GetInt32(args, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CView* view = ViewArg(args);
  double values[5] = {};
  if (view != nullptr) {
    values[0] = view->visible ? 1 : 0;
    values[1] = view->portX;
    values[2] = view->portY;
    values[3] = view->portWidth;
    values[4] = view->portHeight;
  }
  RValue array;
  RValue_SetNewArray(array, 5);
  for (int32_t i = 0; i < 5; ++i) RValue_SetReal(*Array_GetElement(array.arr, i), values[i]);
  result = array;
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CView* view = ViewArg(args);
  SetReal(result, view != nullptr ? view->cameraId : -1);
}
void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CView* view = ViewArg(args)) view->cameraId = Arg_GetInt32(args, 2);
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, Room_Add());
}

// The copy's view cameras are clones made for it; they belong to the stored duplicate, so no
// room's end may free them.
void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  const int32_t source = Arg_GetInt32(args, 0);
  if (!Room_Exists(source)) return;
  const int32_t index = Room_Duplicate(source);
  const CRoom* room = Room_Get(index);
  const RoomCameraHooks& cameras = Room_CameraHooks();
  if (room != nullptr && cameras.keepCamera != nullptr) {
    for (const CView& view : room->views)
      if (view.cameraId != -1) cameras.keepCamera(view.cameraId);
  }
  SetReal(result, index);
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
  if (!Room_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)))
    Error_RuntimeText("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  SetReal(result, room != nullptr ? room->AddInstanceRecord(Arg_GetFloat(args, 1),
                                                            Arg_GetFloat(args, 2),
                                                            Arg_GetInt32(args, 3))
                                  : -1);
}

// The stored instances stay: the clear operation of the room record is empty.
void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

constexpr BuiltinListEntry kRoomRows[] = {
    {"room_name", F_RoomName, 1},
    {"room_get_name", F_RoomName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
};
constexpr BuiltinListEntry kRoomViewRows[] = {
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
};
constexpr BuiltinListEntry kRoomMakeRows[] = {
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
};

}  // namespace

void RoomBuiltins_Register(const ResourceRowOptions& options) {
  Function_RegisterTable(kRoomRows);
  if (options.version2) Function_RegisterTable(kRoomViewRows);
  Function_RegisterTable(kRoomMakeRows);
}
