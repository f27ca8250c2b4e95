// The window built-ins: caption, cursor, full screen, colour, limits, placement and size, the
// window's mouse and view mappings, the display outputs, focus, handles and the clipboard.
#include <algorithm>
#include <iterator>
#include <string>

#include "host/display.h"
#include "host/loader.h"
#include "host/views.h"
#include "host/window.h"
#include "input/input.h"
#include "platform/window.h"
#include "runtime/array.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;
void* (*g_deviceSource)() = nullptr;

// Scripts change the caption only in the header's window modes 2 and 3; the host's own calls
// (the display name at creation) set it always.
void F_SetCaption(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t mode = Window_HeaderMode(Loader_Header().flags);
  if (mode == 2 || mode == 3) Window_SetCaption(Arg_GetString(a, 0));
}
void F_GetCaption(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetString(r, Window_State().caption.c_str());
}
void F_SetCursor(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetCursor(Arg_GetInt32(a, 0));
}
void F_GetCursor(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Window_State().cursorConstant);
}
void F_SetFullscreen(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetFullscreen(Arg_GetBool(a, 0));
}
void F_GetFullscreen(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Display_State().fullScreenRequested ? 1.0 : 0.0);
}
void F_SetColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetColour(Arg_GetUInt32(a, 0));
}
void F_GetColour(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Window_GetColour());
}
template <int32_t kWhich>
void F_SetLimit(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetLimit(kWhich, Arg_GetInt32(a, 0));
}
void F_SetPosition(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetPosition(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}
void F_SetSize(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetSize(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}
void F_SetRectangle(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetRectangle(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2),
                      Arg_GetInt32(a, 3));
}
void F_Center(RValue&, CInstance*, CInstance*, int32_t, Args) {
  Window_Center();
}
void F_GetX(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  int32_t x, y;
  Window_GetPosition(&x, &y);
  RValue_SetReal(r, x);
}
void F_GetY(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  int32_t x, y;
  Window_GetPosition(&x, &y);
  RValue_SetReal(r, y);
}
void F_GetWidth(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Window_GetClientWidth());
}
void F_GetHeight(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Window_GetClientHeight());
}
void F_MouseGetX(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, IO_StepState().deviceX[0]);
}
void F_MouseGetY(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, IO_StepState().deviceY[0]);
}
void F_MouseSet(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Window_SetMousePos(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}
void F_ViewMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, View_GetMouseX(Arg_GetInt32(a, 0)));
}
void F_ViewMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, View_GetMouseY(Arg_GetInt32(a, 0)));
}
void F_ViewsMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Mouse_GetRoomX(0));
}
void F_ViewsMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Mouse_GetRoomY(0));
}

// Eight reals per display output: the overlap with the argument rectangle (zeros when none),
// then the output's desktop rectangle.
void F_GetVisibleRects(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const double x1 = Arg_GetReal(a, 0), y1 = Arg_GetReal(a, 1);
  const double x2 = Arg_GetReal(a, 2), y2 = Arg_GetReal(a, 3);
  const std::vector<SdlDisplayBounds> outputs = Sdl_GetDisplayBounds();
  RValue_SetNewArray(r, static_cast<int32_t>(outputs.size() * 8));
  if (r.arr == nullptr) return;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const SdlDisplayBounds& o = outputs[i];
    double v[8] = {0, 0, 0, 0, double(o.left), double(o.top), double(o.right), double(o.bottom)};
    if (x2 > o.left && x1 < o.right && y2 > o.top && y1 < o.bottom) {
      v[0] = std::max(x1, double(o.left));
      v[1] = std::max(y1, double(o.top));
      v[2] = std::min(x2, double(o.right));
      v[3] = std::min(y2, double(o.bottom));
    }
    for (int k = 0; k < 8; ++k)
      RValue_SetReal(*Array_GetElement(r.arr, static_cast<int32_t>(i * 8 + k)), v[k]);
  }
}

void SetPointer(RValue& r, void* p) {
  r.Free();
  r.kind = VALUE_PTR;
  r.ptr = p;
}
void F_Handle(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetPointer(r, Sdl_GetMainWindow());
}
void F_Device(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetPointer(r, g_deviceSource != nullptr ? g_deviceSource() : nullptr);
}
void F_ClipboardHas(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Sdl_ClipboardHasText() ? 1.0 : 0.0);
}
void F_ClipboardGet(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  std::string text;
  if (Sdl_ClipboardGetText(&text)) {
    RValue_SetString(r, text.c_str());
  } else {
    RValue_SetString(r, nullptr);
  }
}
void F_ClipboardSet(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const char* text = Arg_GetString(a, 0);
  if (text == nullptr) {
    RValue_SetReal(r, 0.0);
    return;
  }
  Sdl_ClipboardSetText(text);
}
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, Args) {}
void F_Zero(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 0.0);
}
void F_One(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, 1.0);
}

// In the graphics list's order.
constexpr BuiltinListEntry kRows[] = {
    {"window_set_visible", F_Nothing, 1},
    {"window_get_visible", F_One, 0},
    {"window_set_fullscreen", F_SetFullscreen, 1},
    {"window_get_fullscreen", F_GetFullscreen, 0},
    {"window_set_showborder", F_Nothing, 1},
    {"window_get_showborder", F_Zero, 0},
    {"window_set_showicons", F_Nothing, 1},
    {"window_get_showicons", F_Zero, 0},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_get_stayontop", F_Zero, 0},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_sizeable", F_Zero, 0},
    {"window_set_caption", F_SetCaption, 1},
    {"window_get_caption", F_GetCaption, 0},
    {"window_set_cursor", F_SetCursor, 1},
    {"window_get_cursor", F_GetCursor, 0},
    {"window_set_color", F_SetColour, 1},
    {"window_set_colour", F_SetColour, 1},
    {"window_get_color", F_GetColour, 0},
    {"window_get_colour", F_GetColour, 0},
    {"window_set_min_width", F_SetLimit<0>, 1},
    {"window_set_max_width", F_SetLimit<1>, 1},
    {"window_set_min_height", F_SetLimit<2>, 1},
    {"window_set_max_height", F_SetLimit<3>, 1},
    {"window_set_position", F_SetPosition, 2},
    {"window_set_size", F_SetSize, 2},
    {"window_set_rectangle", F_SetRectangle, 4},
    {"window_center", F_Center, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_GetX, 0},
    {"window_get_y", F_GetY, 0},
    {"window_get_width", F_GetWidth, 0},
    {"window_get_height", F_GetHeight, 0},
    {"window_get_visible_rects", F_GetVisibleRects, 4},
    {"window_mouse_get_x", F_MouseGetX, 0},
    {"window_mouse_get_y", F_MouseGetY, 0},
    {"window_mouse_set", F_MouseSet, 2},
    {"window_view_mouse_get_x", F_ViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_ViewMouseGetY, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_get_x", F_ViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_ViewsMouseGetY, 0},
    {"window_views_mouse_set", F_Nothing, 2},
};

constexpr BuiltinListEntry kHandleRows[] = {
    {"window_handle", F_Handle, 0},
    {"window_device", F_Device, 0},
};

constexpr BuiltinListEntry kClipboardRows[] = {
    {"clipboard_has_text", F_ClipboardHas, 0},
    {"clipboard_set_text", F_ClipboardSet, 1},
    {"clipboard_get_text", F_ClipboardGet, 0},
};

}  // namespace

int32_t Window_HeaderMode(uint32_t headerFlags) {
  if (headerFlags & 0x200u) return 1;
  if (headerFlags & 0x400u) return 2;
  if (headerFlags & 0x800u) return 4;
  return 3;
}

void WindowBuiltins_Register() {
  Function_RegisterTable(kRows);
}

const BuiltinListEntry* WindowBuiltins_List(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}

void WindowBuiltins_RegisterHandles() {
  Function_RegisterTable(kHandleRows);
}

void WindowBuiltins_RegisterClipboard() {
  Function_RegisterTable(kClipboardRows);
}

void WindowBuiltins_SetDeviceSource(void* (*device)()) {
  g_deviceSource = device;
}
