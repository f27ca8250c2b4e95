// View port records and the mappings between window, port and room coordinates.
#include "host/views.h"

#include <cmath>
#include <numbers>

#include "host/display.h"
#include "host/loader.h"
#include "host/window.h"
#include "input/input.h"
#include "room/room.h"

namespace {

ViewPortRecord g_records[VIEW_PORT_RECORDS];
float g_scaleX = 1.0f, g_scaleY = 1.0f;
ViewCameraMatrices g_cameras = nullptr;
void (*g_updateIfDirty)(int32_t camera) = nullptr;
bool g_boundsStale = true;

// Outside input reaches these through sizes; no conversion may be undefined.
int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// lrint with the default rounding (half to even), saturated.
int32_t Round(double v) {
  if (std::isnan(v)) return 0;
  return Trunc(std::nearbyint(v));
}

bool CameraSystem() {
  return Loader_Header().majorVersion >= 2;
}

bool Usable(int32_t view) {
  if (view < 0 || view >= VIEW_PORT_RECORDS) return false;
  const ViewPortRecord& r = g_records[view];
  return r.active;
}

// Active, one of the room's eight views, visible, and drawn to the application surface.
bool Qualifies(const CRoom* room, int32_t view) {
  if (view < 0 || view >= ROOM_VIEW_COUNT || !g_records[view].active) return false;
  return room->views[view].visible && g_records[view].surface == -1;
}

// Whether the converted point lies in the view (without cameras) or the port-space point in
// its port (with them).
bool Accepts(const ViewPortRecord& r, bool cameras, int32_t px, int32_t py, int32_t roomX,
             int32_t roomY) {
  if (!cameras) {
    const float rx = static_cast<float>(roomX), ry = static_cast<float>(roomY);
    return rx >= r.viewX && rx < r.viewX + r.viewWidth && ry >= r.viewY &&
           ry < r.viewY + r.viewHeight;
  }
  const float fx = static_cast<float>(px), fy = static_cast<float>(py);
  return fx >= r.portX && fx < r.portX + r.portWidth && fy >= r.portY &&
         fy < r.portY + r.portHeight;
}

void ConvertFromPort(const ViewPortRecord& r, bool cameras, int32_t px, int32_t py,
                     int32_t* outX, int32_t* outY);

// The search from view 31 down: the accepted view, or -1 with the lowest qualifying view's
// conversion left in the outputs (*tried false when nothing qualified).
int32_t Search(const CRoom* room, int32_t x, int32_t y, int32_t* outX, int32_t* outY,
               bool* tried) {
  *tried = false;
  // The port-space point and the camera rule are the same for every view tried.
  int32_t px = 0, py = 0;
  bool spaced = false;
  const bool cameras = CameraSystem();
  for (int32_t v = VIEW_PORT_RECORDS - 1; v >= 0; --v) {
    if (!Qualifies(room, v)) continue;
    *tried = true;
    if (!spaced) {
      View_WindowToPortSpace(x, y, &px, &py);
      spaced = true;
    }
    const ViewPortRecord& r = g_records[v];
    if (r.portWidth != 0.0f && r.portHeight != 0.0f) {
      ConvertFromPort(r, cameras, px, py, outX, outY);
    }
    if (Accepts(r, cameras, px, py, *outX, *outY)) return v;
  }
  return -1;
}

// One view's conversion from a port-space point (the record is active, its port not empty).
void ConvertFromPort(const ViewPortRecord& r, bool cameras, int32_t px, int32_t py,
                     int32_t* outX, int32_t* outY) {
  *outX = Trunc(static_cast<double>(px) - Trunc(r.portX));
  *outY = Trunc(static_cast<double>(py) - Trunc(r.portY));
  if (!cameras) {
    const float dx = static_cast<float>(*outX) * r.viewWidth / r.portWidth;
    const float dy = static_cast<float>(*outY) * r.viewHeight / r.portHeight;
    if (std::fabs(r.angle) < 0.0001f) {
      *outX = Round(r.viewX + dx);
      *outY = Round(r.viewY + dy);
      return;
    }
    const double a = static_cast<double>(r.angle) * -std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const float hw = r.viewWidth * 0.5f, hh = r.viewHeight * 0.5f;
    const float ox = dx - hw, oy = dy - hh;
    *outX = Round(static_cast<double>(r.viewX + hw) + c * ox + s * oy);
    *outY = Round(static_cast<double>(r.viewY + hh) - s * ox + c * oy);
    return;
  }
  float m[16], inv[16];
  if (g_cameras == nullptr || !g_cameras(r.camera, m, inv)) return;
  const float nx = static_cast<float>(*outX) / r.portWidth * 2.0f - 1.0f;
  const float ny = static_cast<float>(*outY) / r.portHeight * 2.0f - 1.0f;
  *outX = Trunc(nx * inv[0] + ny * inv[4] + inv[12] + 0.5f);
  *outY = Trunc(nx * inv[1] + ny * inv[5] + inv[13] + 0.5f);
}

}  // namespace

void View_ResetPortRecords() {
  for (ViewPortRecord& r : g_records)
    r = ViewPortRecord{};
  g_scaleX = g_scaleY = 1.0f;
  DisplayState& d = Display_State();
  d.appSurfaceEnabled = true;
  d.appSurfaceActive = true;
}

void View_SetPortRecord(int32_t view, float portX, float portY, float portWidth,
                        float portHeight, float viewX, float viewY, float viewWidth,
                        float viewHeight, float angle, int32_t surface, int32_t camera) {
  if (view < 0 || view >= VIEW_PORT_RECORDS) return;
  g_records[view] = {true,  viewX,      viewY, viewWidth, viewHeight, portX, portY,
                     portWidth, portHeight, angle, surface,   camera};
}

void View_ClearPortRecord(int32_t view) {
  if (view < 0 || view >= VIEW_PORT_RECORDS) return;
  g_records[view].active = false;
}

const ViewPortRecord* View_GetPortRecord(int32_t view) {
  return view >= 0 && view < VIEW_PORT_RECORDS ? &g_records[view] : nullptr;
}

void View_SetPortScales(float horizontal, float vertical) {
  g_scaleX = horizontal;
  g_scaleY = vertical;
}

void View_SetCameraSource(ViewCameraMatrices source) {
  g_cameras = source;
}

void View_SetCameraUpdateSource(void (*updateIfDirty)(int32_t camera)) {
  g_updateIfDirty = updateIfDirty;
}

void View_UpdateCameraIfDirty(int32_t camera) {
  if (g_updateIfDirty != nullptr) g_updateIfDirty(camera);
}

bool View_CameraMatrices(int32_t camera, float viewProjection[16],
                         float inverseViewProjection[16]) {
  return g_cameras != nullptr && g_cameras(camera, viewProjection, inverseViewProjection);
}

void View_WindowToPortSpace(int32_t x, int32_t y, int32_t* portX, int32_t* portY) {
  const DisplayRect r = AppSurface_GetDisplayRect();
  const DisplayState& d = Display_State();
  const WindowState& w = Window_State();
  const float aw = static_cast<float>(d.appSurfaceWidth);
  const float ah = static_cast<float>(d.appSurfaceHeight);
  const float cw = static_cast<float>(w.clientWidth - 2 * r.offsetX);
  const float ch = static_cast<float>(w.clientHeight - 2 * r.offsetY);
  *portX = Trunc(aw / cw / g_scaleX * static_cast<float>(x - r.offsetX));
  *portY = Trunc(static_cast<float>(y - r.offsetY) * (ah / ch / g_scaleY));
}

void View_WindowToRoom(int32_t view, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  if (!Usable(view)) return;
  const ViewPortRecord& r = g_records[view];
  if (r.portWidth == 0.0f || r.portHeight == 0.0f) return;
  int32_t px, py;
  View_WindowToPortSpace(x, y, &px, &py);
  ConvertFromPort(r, CameraSystem(), px, py, outX, outY);
}

void View_RoomToWindow(int32_t view, float x, float y, int32_t* outX, int32_t* outY) {
  *outX = Round(x);
  *outY = Round(y);
  if (!Usable(view)) return;
  const ViewPortRecord& r = g_records[view];
  if (r.viewWidth == 0.0f || r.viewHeight == 0.0f) return;
  if (!CameraSystem()) {
    const float a = (x - r.viewX) * r.portWidth / r.viewWidth;
    const float b = (y - r.viewY) * r.portHeight / r.viewHeight;
    if (std::fabs(r.angle) < 0.01f) {
      *outX = Round(r.portX + a);
      *outY = Round(r.portY + b);
      return;
    }
    const double t = static_cast<double>(r.angle) * std::numbers::pi / 180.0;
    const float hw = r.portWidth * 0.5f, hh = r.portHeight * 0.5f;
    *outX = Round(static_cast<double>(r.portX + hw) + std::cos(t) * (a - hw) +
                  std::sin(t) * (b - hh));
    *outY = Round(static_cast<double>(r.portY + hh) - std::sin(t) * (a - hw) +
                  std::cos(t) * (b - hh));
    return;
  }
  float m[16], inv[16];
  if (g_cameras == nullptr || !g_cameras(r.camera, m, inv)) return;
  const float w = m[3] * x + m[7] * y + m[15];
  const float cx = (m[0] * x + m[4] * y + m[12]) / w;
  const float cy = (m[1] * x + m[5] * y + m[13]) / w;
  *outX = Trunc((cx * 0.5f + 0.5f) * r.portWidth + r.portX);
  *outY = Trunc((cy * 0.5f + 0.5f) * r.portHeight + r.portY);
}

void View_RoomToTargetPixel(int32_t view, float x, float y, int32_t* outX, int32_t* outY) {
  View_RoomToWindow(view, x, y, outX, outY);
}

void IO_WindowToRoom(int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  const CRoom* room = Room_Current();
  if (room != nullptr) {
    bool tried = false;
    Search(room, x, y, outX, outY, &tried);
    if (tried) return;
  }
  const DisplayRect r = AppSurface_GetDisplayRect();
  const WindowState& w = Window_State();
  const double cw = w.clientWidth - 2.0 * r.offsetX;
  const double ch = w.clientHeight - 2.0 * r.offsetY;
  // Scale 1 without a room, or while the window has no client area to scale by.
  const double dx = x - r.offsetX, dy = y - r.offsetY;
  *outX = Trunc(room != nullptr && cw > 0 ? dx * room->width / cw : dx);
  *outY = Trunc(room != nullptr && ch > 0 ? dy * room->height / ch : dy);
}

int32_t View_GetViewAtWindowPos(int32_t x, int32_t y) {
  const CRoom* room = Room_Current();
  if (room == nullptr) return -1;
  int32_t ox = 0, oy = 0;
  bool tried = false;
  return Search(room, x, y, &ox, &oy, &tried);
}

void Mouse_GetRoomPos(int32_t device, int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (device < 0 || device >= IO_MOUSE_DEVICES) return;
  const InputStepState& s = IO_StepState();
  *x = s.deviceX[device];
  *y = s.deviceY[device];
  if (Room_Current() != nullptr) IO_WindowToRoom(*x, *y, x, y);
}

int32_t Mouse_GetRoomX(int32_t device) {
  int32_t x, y;
  Mouse_GetRoomPos(device, &x, &y);
  return x;
}

int32_t Mouse_GetRoomY(int32_t device) {
  int32_t x, y;
  Mouse_GetRoomPos(device, &x, &y);
  return y;
}

int32_t View_GetMouseX(int32_t view) {
  int32_t x = 0, y = 0;
  View_WindowToRoom(view, IO_StepState().deviceX[0], IO_StepState().deviceY[0], &x, &y);
  return x;
}

int32_t View_GetMouseY(int32_t view) {
  int32_t x = 0, y = 0;
  View_WindowToRoom(view, IO_StepState().deviceX[0], IO_StepState().deviceY[0], &x, &y);
  return y;
}

void Graphics_InvalidateViewBounds() {
  g_boundsStale = true;
}

bool& Graphics_ViewBoundsStale() {
  return g_boundsStale;
}
