// Input's hooks over the host: the pump, the window, the frame's stages, the instances of the
// current room by the object event lists and by id, and the window-to-room mapping.
#include "host/input_link.h"

#include "host/debug_overlay.h"
#include "host/display.h"
#include "host/events.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/views.h"
#include "host/window.h"
#include "input/events.h"
#include "input/hooks.h"
#include "input/input.h"
#include "input/virtual_keys.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/services.h"

namespace {

void CollectInstances(int32_t type, int32_t subtype, std::vector<CInstance*>* out) {
  for (int32_t index : ObjectLists_Get(type, subtype)) {
    const CObjectGM* object = Object_Get(index);
    if (object == nullptr) continue;
    for (CInstance* i = object->firstInstance; i != nullptr; i = i->objectNext)
      out->push_back(i);
  }
}

bool Eligible(CInstance* i, uint64_t pass) {
  return (i->instanceFlags & (INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED)) == 0 &&
         i->creationPass <= static_cast<int64_t>(pass);
}

// The instance's collision shape holds the point: its box, then its precise mask where its
// sprite has one; an instance without a sprite or mask is never under the mouse.
bool UnderPoint(CInstance* i, int32_t x, int32_t y) {
  return i->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true);
}

}  // namespace

void InputLink_Install() {
  InputHooks& h = Input_Hooks();
  h.pumpMessages = Posix_PumpMessages;
  // The mouse pass runs only while the window is shown.
  h.windowVisible = Window_IsVisible;
  // The GUI size the scripts set (-1 for a side not set).
  h.guiSize = [](int32_t* w, int32_t* hgt) {
    *w = Display_State().guiWidth;
    *hgt = Display_State().guiHeight;
  };
  h.windowSize = [](int32_t* w, int32_t* hgt) {
    *w = Window_State().clientWidth;
    *hgt = Window_State().clientHeight;
  };
  h.appSurfaceOffset = [](int32_t* x, int32_t* y) {
    const DisplayRect r = AppSurface_GetDisplayRect();
    *x = r.offsetX;
    *y = r.offsetY;
  };
  // Visible virtual keys are drawn in window pixels through the overlay's kit.
  h.overlayBegin = DebugOverlay_BeginDraw;
  h.overlayTriangles = DebugOverlay_Triangles;
  h.overlayEnd = DebugOverlay_EndDraw;
  h.newPassStamp = [] { return static_cast<uint64_t>(Instance_PassCounter()++); };
  h.collectInstances = CollectInstances;
  h.eligible = Eligible;
  h.performEvent = Event_Perform;
  h.collisionPoint = UnderPoint;
  h.mouseOverState = [](CInstance* i) { return &i->mouseOver; };
  h.findInstance = Instance_Find;
  h.instanceId = [](CInstance* i) { return i->id; };
  h.hasEvent = [](CInstance* i, int32_t type, int32_t subtype) {
    const CObjectGM* object = Object_Get(i->objectIndex);
    return object != nullptr && object->HasEvent(type, subtype);
  };
  h.windowToRoom = IO_WindowToRoom;
  h.mouseRoomPosition = Mouse_GetRoomPos;
  h.viewWindowToRoom = [](int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    const ViewPortRecord* r = View_GetPortRecord(view);
    if (r == nullptr || !r->active || r->portWidth == 0 || r->portHeight == 0) return false;
    View_WindowToRoom(view, x, y, roomX, roomY);
    return true;
  };
  h.viewAtWindowPos = View_GetViewAtWindowPos;
  h.displayDpi = Display_GetDPI;
  h.layerFlag = Loader_Header().majorVersion >= 2;

  FrameServices& f = Frame_Services();
  // The step copy of the pointer block is taken right before the step reads it.
  f.ioUpdate = [] {
    IO_CopyPointerBlock();
    IO_Update();
  };
  f.keyboardEvents = KeyboardEvents_Process;
  f.mouseEvents = MouseEvents_Process;
  f.virtualKeys = IO_DrawVirtualKeys;
}
