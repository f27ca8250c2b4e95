// The camera manager: the table of cameras by id with its quick slots, the cameras of rooms'
// views at load, room start and room end, the camera script instance, and the saved table.
#include <algorithm>
#include <cmath>
#include <memory>

#include "camera/camera.h"
#include "room/instance.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/gc.h"
#include "save_io.h"

namespace {

CCameraManager* g_manager = nullptr;
int32_t g_defaultId = -1;

}  // namespace

CCameraManager& Camera_Manager() {
  if (g_manager == nullptr) g_manager = new CCameraManager();
  return *g_manager;
}

int32_t& Camera_DefaultId() {
  return g_defaultId;
}

void Camera_BeginLoad() {
  CCameraManager& m = Camera_Manager();
  m.DestroyAll();
  m.FirstSearchSlot() = 0;
  g_defaultId = -1;
}

void Camera_Shutdown() {
  delete g_manager;
  g_manager = nullptr;
  g_defaultId = -1;
}

CCameraManager::CCameraManager() : cameras_(1, nullptr) {}

CCameraManager::~CCameraManager() {
  DestroyAll();
}

// ---------------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------------

CCamera* CCameraManager::CreateCamera() {
  auto* camera = new CCamera();
  InsertCamera(camera, -1);
  return camera;
}

bool CCameraManager::InsertCamera(CCamera* camera, int32_t slot) {
  if (slot < -1) return false;
  if (slot == -1) {
    const int32_t start = std::max(firstSearchSlot_, 0);
    int32_t free = -1;
    for (int32_t k = start; k < TableLength(); ++k) {
      if (cameras_[static_cast<size_t>(k)] == nullptr) {
        free = k;
        break;
      }
    }
    if (free < 0) {
      // Full from the search slot on: the table doubles and the first new slot is taken (grown
      // further in the odd case that the search slot lies beyond the table).
      free = std::max(TableLength(), start);
      size_t length = std::max<size_t>(cameras_.size() * 2, 1);
      while (length <= static_cast<size_t>(free)) length *= 2;
      cameras_.resize(length, nullptr);
    }
    slot = free;
  } else {
    if (slot >= TableLength()) {
      const size_t doubled = cameras_.size() * 2;
      cameras_.resize(doubled > static_cast<size_t>(slot) ? doubled : static_cast<size_t>(slot) + 16,
                      nullptr);
    }
    if (cameras_[static_cast<size_t>(slot)] != nullptr) DestroyCamera(cameras_[static_cast<size_t>(slot)]->id);
  }
  cameras_[static_cast<size_t>(slot)] = camera;
  camera->id = slot;
  lastFound_ = slot;
  return true;
}

int32_t CCameraManager::FindSlot(int32_t id) {
  if (id == -1) return -1;
  if (lastFound_ >= 0 && lastFound_ < TableLength()) {
    const CCamera* c = cameras_[static_cast<size_t>(lastFound_)];
    if (c != nullptr && c->id == id) return lastFound_;
  }
  for (int32_t k = 0; k < TableLength(); ++k) {
    const CCamera* c = cameras_[static_cast<size_t>(k)];
    if (c != nullptr && c->id == id) {
      lastFound_ = k;
      return k;
    }
  }
  return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  if (lastFound_ >= 0 && lastFound_ < TableLength()) {
    CCamera* c = cameras_[static_cast<size_t>(lastFound_)];
    if (c != nullptr && c->id == id) return c;
  }
  for (CCamera* c : quick_) {
    if (c != nullptr && c->id == id) return c;
  }
  if (id == -1) return nullptr;
  const int32_t slot = FindSlot(id);
  return slot >= 0 ? cameras_[static_cast<size_t>(slot)] : nullptr;
}

// Nothing may point at a camera that goes: the active camera and the quick slots forget it
// even without a current room to refresh them from.
void CCameraManager::Forget(const CCamera* camera) {
  if (active_ == camera) active_ = nullptr;
  for (CCamera*& c : quick_) {
    if (c == camera) c = nullptr;
  }
}

void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t slot = FindSlot(id);
  if (slot < 0) return;
  CCamera* camera = cameras_[static_cast<size_t>(slot)];
  Forget(camera);
  cameras_[static_cast<size_t>(slot)] = nullptr;
  delete camera;  // Destroy runs in the destructor
  if (lastFound_ == slot) lastFound_ = -1;
  RefreshViewCameras();
}

void CCameraManager::DestroyAll() {
  for (CCamera*& c : cameras_) {
    delete c;
    c = nullptr;
  }
  active_ = nullptr;
  std::fill(std::begin(quick_), std::end(quick_), nullptr);
  FreeScriptInstance();
  lastFound_ = -1;
}

void CCameraManager::RefreshViewCameras() {
  const CRoom* room = Room_Current();
  if (room == nullptr) return;
  auto lookup = [this](int32_t id) -> CCamera* {
    const int32_t slot = FindSlot(id);
    return slot >= 0 ? cameras_[static_cast<size_t>(slot)] : nullptr;
  };
  quick_[0] = lookup(g_defaultId);
  for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) quick_[v + 1] = lookup(room->views[v].cameraId);
}

// ---------------------------------------------------------------------------------------------
// Rooms
// ---------------------------------------------------------------------------------------------

int32_t CCameraManager::CreateForRoomView(CView& view) {
  CCamera* c = CreateCamera();
  c->viewX = view.x;
  c->viewY = view.y;
  c->viewWidth = view.width;
  c->viewHeight = view.height;
  c->borderX = static_cast<float>(view.hborder);
  c->borderY = static_cast<float>(view.vborder);
  c->speedX = static_cast<float>(view.hspeed);
  c->speedY = static_cast<float>(view.vspeed);
  c->angle = 0.0f;
  c->target = view.follow;
  c->BuildOrthoViewMatrix(c->viewX + c->viewWidth / 2.0f, c->viewY + c->viewHeight / 2.0f);
  view.cameraId = c->id;
  return c->id;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* source = GetCamera(id);
  if (source == nullptr) return nullptr;
  CCamera* c = CreateCamera();
  c->viewX = source->viewX;
  c->viewY = source->viewY;
  c->viewWidth = source->viewWidth;
  c->viewHeight = source->viewHeight;
  c->speedX = source->speedX;
  c->speedY = source->speedY;
  c->borderX = source->borderX;
  c->borderY = source->borderY;
  c->angle = source->angle;
  c->target = source->target;
  c->SetBeginScript(source->BeginScript());
  c->SetEndScript(source->EndScript());
  c->SetUpdateScript(source->UpdateScript());
  c->SetViewMat(source->ViewMat());
  c->SetProjMat(source->ProjMat());
  c->roomCopy = true;
  c->keepWithRoom = source->keepWithRoom;
  return c;
}

void CCameraManager::PrepareForRoom() {
  if (scriptInstance_ == nullptr) {
    // Not in any room or object list: a root of its own until the room's end lets it go.
    scriptInstance_ = new CInstance(0, Object_InternalIndex(), 0, 0);
    GC_AddRoot(scriptInstance_);
  }
  RefreshViewCameras();
}

void CCameraManager::FreeScriptInstance() {
  if (scriptInstance_ == nullptr) return;
  Room_FreeInstance(scriptInstance_);
  scriptInstance_ = nullptr;
}

void CCameraManager::FreeRoomCameras() {
  FreeScriptInstance();
  for (int32_t k = std::max(firstSearchSlot_, 0); k < TableLength(); ++k) {
    const CCamera* c = cameras_[static_cast<size_t>(k)];
    if (c != nullptr && c->roomCopy && !c->keepWithRoom) DestroyCamera(c->id);
  }
  std::fill(std::begin(quick_), std::end(quick_), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Saved table
// ---------------------------------------------------------------------------------------------

bool CCameraManager::SaveState(IBuffer& buffer) const {
  camerasave::Writer w{buffer};
  w.S32(TableLength());
  for (const CCamera* c : cameras_) {
    w.S32(c != nullptr ? 1 : 0);
    if (c != nullptr && w.ok) w.ok = c->SaveState(buffer);
  }
  return w.ok;
}

bool CCameraManager::LoadState(IBuffer& buffer) {
  for (int32_t k = 0; k < TableLength(); ++k) {
    if (cameras_[static_cast<size_t>(k)] != nullptr) DestroyCamera(cameras_[static_cast<size_t>(k)]->id);
  }
  camerasave::Reader r{buffer};
  const int32_t count = r.S32();
  // Every entry holds at least its presence word.
  if (!r.ok || count < 0 || count > r.Left() / 4) return false;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t present = r.S32();
    if (!r.ok) return false;
    if (present == 0) continue;
    if (r.Left() < camerasave::kRecordBytes) return false;
    auto camera = std::make_unique<CCamera>();
    if (!camera->LoadState(buffer)) return false;
    // An id is a slot of the saved table: never a table grown to whatever a record claims.
    if (camera->id < 0 || camera->id >= count) return false;
    const int32_t id = camera->id;
    InsertCamera(camera.release(), id);
  }
  RefreshViewCameras();
  return true;
}
