// Wiring: the cameras of rooms' views at load, room start and room end, the saved camera table,
// the view mappings' camera matrices, the renderer's 2D test of the active camera, the built-in
// registration and the manager's end at shut-down.
#include "camera/camera.h"
#include "host/runner.h"
#include "host/saved_game.h"
#include "host/views.h"
#include "render/texture_draw.h"
#include "room/room.h"

namespace {

// The ending room's view cameras stay when the room is kept; other room copies go.
void EndRoom(CRoom* room) {
  CCameraManager& m = Camera_Manager();
  for (const CView& v : room->views) {
    if (CCamera* c = m.GetCamera(v.cameraId)) c->keepWithRoom = room->persistent;
  }
  m.FreeRoomCameras();
}

bool CameraMatrices(int32_t id, float viewProjection[16], float inverse[16]) {
  CCamera* c = Camera_Manager().GetCamera(id);
  if (c == nullptr) return false;
  if (c->IsViewDirty()) c->RebuildViewMatrix();
  c->GetViewProjMat(viewProjection);
  c->GetInvViewProjMat(inverse);
  return true;
}

}  // namespace

void Camera_Install() {
  RoomCameraHooks& hooks = Room_CameraHooks();
  hooks.createForRoomView = [](const CView& view) {
    CView record = view;
    CCameraManager& m = Camera_Manager();
    const int32_t id = m.CreateForRoomView(record);
    // Cameras made later at run time come after the stored rooms' cameras.
    m.FirstSearchSlot() = id;
    return id;
  };
  hooks.cloneCamera = [](int32_t id) {
    const CCamera* c = Camera_Manager().CloneCamera(id);
    return c != nullptr ? c->id : -1;
  };
  hooks.keepCamera = [](int32_t id) {
    if (CCamera* c = Camera_Manager().GetCamera(id)) c->roomCopy = false;
  };
  hooks.beginLoad = Camera_BeginLoad;
  hooks.startRoom = [](CRoom*) { Camera_Manager().PrepareForRoom(); };
  hooks.endRoom = EndRoom;
  SavedGame_SetCameraSection([](IBuffer& b) { return Camera_Manager().SaveState(b); },
                             [](IBuffer& b) { return Camera_Manager().LoadState(b); });
  View_SetCameraSource(CameraMatrices);
  View_SetCameraUpdateSource([](int32_t id) {
    CCamera* c = Camera_Manager().GetCamera(id);
    if (c != nullptr && c->IsViewDirty()) c->Update();
  });
  TextureDraw_SetCameraIs2DSource([] {
    const CCamera* c = Camera_Manager().GetActiveCamera();
    return c == nullptr || c->Is2D();
  });
  Runner_SetCameraRegistration(Camera_RegisterBuiltIns);
  Runner_AddShutdownStep(Camera_Shutdown);
}
