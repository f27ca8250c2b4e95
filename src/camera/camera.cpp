// One camera: its matrices and their inverses, building them from the view rectangle, handing
// them to the renderer, following a target, its scripts with the proxy that keeps methods
// alive, and its saved record.
#include "camera/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/loader.h"
#include "host/views.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "room/instance.h"
#include "room/layers.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/ibuffer.h"
#include "runtime/services.h"
#include "runtime/variable_slot.h"
#include "save_io.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;  // the float value of pi / 180
constexpr double kTwoPi = 6.283185307179586;

void Identity(float m[16]) {
  Matrix_SetIdentity(m);
}

bool IsMethodValue(const RValue& v) {
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr && KZObjectBase_IsMethod(v.obj);
}

// A script value as a whole number: NaN and out-of-range values name no script.
int32_t ScriptIndex(const RValue& v) {
  const double d = RValue_ToReal(v);
  if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) return -2;
  return static_cast<int32_t>(d);
}

// The point (x, y, z, 1) through a matrix, row-vector convention, without the w divide.
void Transform(const float m[16], float x, float y, float z, float out[3]) {
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

float Distance(const float a[3], const float b[3]) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The instance a target names: a live instance by id (100000 and above), else the first live
// instance of the object's list.
CInstance* TargetInstance(int32_t target) {
  constexpr uint32_t kGone = INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED;
  if (target >= 100000) {
    CInstance* i = Instance_Find(target);
    return i != nullptr && (i->instanceFlags & kGone) == 0 ? i : nullptr;
  }
  const CObjectGM* object = Object_Get(target);
  if (object == nullptr) return nullptr;
  for (CInstance* i = object->firstInstance; i != nullptr; i = i->objectNext) {
    if ((i->instanceFlags & kGone) == 0) return i;
  }
  return nullptr;
}

// One axis of following: the new view position for a target at t.
float Follow(float t, float view, float size, float border, float speed, float roomSize,
             bool haveRoom) {
  float n = view;
  if (2.0f * border >= size) {
    n = t - size / 2.0f;
  } else {
    if (view > t - border) n = t - border;
    if (t + border > view + size) n = t + border - size;
  }
  n = std::max(0.0f, n);
  if (haveRoom && n + size > roomSize) n = roomSize - size;
  if (speed >= 0.0f) {
    if (view - n > speed) n = view - speed;
    if (n - view > speed) n = view + speed;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The proxy
// ---------------------------------------------------------------------------------------------

Camera_GCProxy::Camera_GCProxy(CCamera* owner) : KZObjectBase(0, VALUE_UNSET), camera(owner) {
  type = OBJECT_CONTAINER;
  GC_RegisterNewObject(this);
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  if (camera != nullptr) {
    GC_MarkValue(camera->BeginScript());
    GC_MarkValue(camera->EndScript());
    GC_MarkValue(camera->UpdateScript());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------------------------

CCamera::CCamera()
    : beginScript(RValue_Real(-1)), endScript(RValue_Real(-1)), updateScript(RValue_Real(-1)) {
  Identity(projMat_);
  Identity(viewMat_);
  Identity(invProjMat_);
  Identity(invViewMat_);
  std::memset(viewProjMat_, 0, sizeof viewProjMat_);
  std::memset(invViewProjMat_, 0, sizeof invViewProjMat_);
}

CCamera::~CCamera() {
  Destroy();
}

void CCamera::Destroy() {
  if (proxy_ != nullptr) {
    proxy_->camera = nullptr;
    GC_RemoveRoot(proxy_);  // a later collection frees it: nothing refers to it any more
    proxy_ = nullptr;
  }
  beginScript = RValue_Real(-1);
  endScript = RValue_Real(-1);
  updateScript = RValue_Real(-1);
}

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------

void CCamera::Recompute() {
  Matrix_Multiply(viewProjMat_, viewMat_, projMat_);
  std::memcpy(invViewProjMat_, viewProjMat_, sizeof invViewProjMat_);
  Matrix_Inverse(invViewProjMat_);  // a singular product keeps itself, as the renderer's does
  const float* p = projMat_;
  is2D_ = p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f &&
          p[2] == 0.0f && p[6] == 0.0f && viewMat_[2] == 0.0f && viewMat_[6] == 0.0f;
}

void CCamera::SetProjMat(const float m[16]) {
  std::memcpy(projMat_, m, sizeof projMat_);
  std::memcpy(invProjMat_, m, sizeof invProjMat_);
  Matrix_Inverse(invProjMat_);
  Recompute();
}

void CCamera::SetViewMat(const float m[16]) {
  std::memcpy(viewMat_, m, sizeof viewMat_);
  std::memcpy(invViewMat_, m, sizeof invViewMat_);
  Matrix_Inverse(invViewMat_);
  Recompute();
}

// Both matrices with one product and one inverse of it: the same result as SetViewMat then
// SetProjMat, which every rebuild would otherwise pay twice for.
void CCamera::SetMatrices(const float view[16], const float projection[16]) {
  std::memcpy(viewMat_, view, sizeof viewMat_);
  std::memcpy(invViewMat_, view, sizeof invViewMat_);
  Matrix_Inverse(invViewMat_);
  SetProjMat(projection);
}

void CCamera::GetProjMat(float out[16]) const { std::memcpy(out, projMat_, sizeof projMat_); }
void CCamera::GetViewMat(float out[16]) const { std::memcpy(out, viewMat_, sizeof viewMat_); }
void CCamera::GetViewProjMat(float out[16]) const {
  std::memcpy(out, viewProjMat_, sizeof viewProjMat_);
}
void CCamera::GetInvViewProjMat(float out[16]) const {
  std::memcpy(out, invViewProjMat_, sizeof invViewProjMat_);
}
void CCamera::GetInvViewMat(float out[16]) const {
  std::memcpy(out, invViewMat_, sizeof invViewMat_);
}

void CCamera::BuildOrthoViewMatrix(float cx, float cy) {
  const float a = -angle * kDegreesToRadians;
  const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], projection[16];
  Matrix_BuildLookAt(view, eye, at, up);
  Matrix_BuildOrtho(projection, viewWidth, viewHeight, 0.0f, 32000.0f);
  SetMatrices(view, projection);
  viewDirty = false;
}

void CCamera::BuildPerspectiveViewMatrix(float cx, float cy) {
  const float a = -angle * kDegreesToRadians;
  const float eye[3] = {cx, cy, -viewWidth}, at[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], projection[16];
  Matrix_BuildLookAt(view, eye, at, up);
  // A zero width leaves the identity (the builder refuses a zero side).
  const float height = viewWidth != 0.0f ? -(viewHeight / viewWidth) : 0.0f;
  Matrix_BuildPerspective(projection, 1.0f, height, 1.0f, 32000.0f);
  SetMatrices(view, projection);
  viewDirty = false;
}

void CCamera::RebuildViewMatrix() {
  const float cx = viewX + viewWidth / 2.0f, cy = viewY + viewHeight / 2.0f;
  if (HasPerspective()) BuildPerspectiveViewMatrix(cx, cy);
  else BuildOrthoViewMatrix(cx, cy);
}

void CCamera::Apply() {
  if (viewDirty) RebuildViewMatrix();
  if (HasPerspective()) {
    const CRoom* room = Room_Current();
    View_SetBounds(0.0f, 0.0f, room != nullptr ? static_cast<float>(room->width) : 1.0f,
                   room != nullptr ? static_cast<float>(room->height) : 1.0f, 0.0f);
  } else {
    float p[4][3];
    Transform(invViewProjMat_, -1.0f, 0.0f, 0.0f, p[0]);
    Transform(invViewProjMat_, 1.0f, 0.0f, 0.0f, p[1]);
    Transform(invViewProjMat_, 0.0f, -1.0f, 0.0f, p[2]);
    Transform(invViewProjMat_, 0.0f, 1.0f, 0.0f, p[3]);
    const float width = Distance(p[0], p[1]), height = Distance(p[2], p[3]);
    const float x = invViewMat_[12] - width / 2.0f, y = invViewMat_[13] - height / 2.0f;
    const float dx = p[3][0] - p[2][0], dy = p[3][1] - p[2][1], dz = p[3][2] - p[2][2];
    const double length = std::sqrt(double{dx} * dx + double{dy} * dy + double{dz} * dz);
    double turn = length > 0.0 ? std::acos(std::clamp(dy / length, -1.0, 1.0)) : 0.0;
    if (dx < 0.0f) turn = kTwoPi - turn;
    View_SetBounds(x, y, width, height, static_cast<float>(turn * 360.0 / kTwoPi));
  }
  // The renderer's projection y factor is 1: the projection goes on with y negated, so the
  // room's y axis points down the target.
  float projection[16];
  std::memcpy(projection, projMat_, sizeof projection);
  for (int row = 0; row < 4; ++row) projection[row * 4 + 1] = -projection[row * 4 + 1];
  Matrix_SetWorldViewProjection(nullptr, viewMat_, projection);
  Graphics_InvalidateViewBounds();
}

// ---------------------------------------------------------------------------------------------
// Following
// ---------------------------------------------------------------------------------------------

void CCamera::Update() {
  if (!RunScript(updateScript) && target >= 0) {
    if (CInstance* i = TargetInstance(target)) {
      if ((i->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0) i->ComputeBoundingBox();
      const float tx = static_cast<float>(std::floor(i->x));
      const float ty = static_cast<float>(std::floor(i->y));
      const CRoom* room = Room_Current();
      const bool haveRoom = room != nullptr;
      const float nx = Follow(tx, viewX, viewWidth, borderX, speedX,
                              haveRoom ? static_cast<float>(room->width) : 0.0f, haveRoom);
      const float ny = Follow(ty, viewY, viewHeight, borderY, speedY,
                              haveRoom ? static_cast<float>(room->height) : 0.0f, haveRoom);
      viewX = nx;
      viewY = ny;
      const float cx = nx + viewWidth / 2.0f, cy = ny + viewHeight / 2.0f;
      if (HasPerspective()) BuildPerspectiveViewMatrix(cx, cy);
      else BuildOrthoViewMatrix(cx, cy);
    }
  }
  if (viewDirty) RebuildViewMatrix();
}

// ---------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------

bool CCamera::RunScript(const RValue& script) {
  const bool method = IsMethodValue(script);
  if (!method && ScriptIndex(script) == -1) return false;
  RunningEvent& event = Event_Current();
  const int32_t savedObject = event.object;
  event.object = id;
  struct Restore {
    RunningEvent& event;
    int32_t object;
    ~Restore() { event.object = object; }
  } restore{event, savedObject};
  CInstance* instance = Camera_Manager().ScriptInstance();
  RValue result;
  if (method) {
    Method_Call(instance, instance, result, 0, script, nullptr);
    return true;
  }
  CInstance* self = Loader_Header().objectRuntime
                        ? reinterpret_cast<CInstance*>(Variable_GetGlobalObject())
                        : instance;
  if (self != nullptr) Script_Perform(ScriptIndex(script), self, self, 0, &result, nullptr);
  return true;
}

bool CCamera::StoreScript(RValue& slot, const RValue& script, const char* who) {
  if (!ScriptRef_Validate(script, who)) return false;
  const bool method = IsMethodValue(script);
  if (method && proxy_ == nullptr) {
    // A proxy that is not a root would be swept while the camera still points at it.
    GC_CreateRootContainer();
    proxy_ = new Camera_GCProxy(this);
    GC_AddRoot(proxy_);
  }
  if (proxy_ != nullptr) GCRoots_Push(proxy_);
  slot = script;
  if (method) GC_WriteBarrier(proxy_, script.obj);
  if (proxy_ != nullptr) GCRoots_PopOne();
  return true;
}

bool CCamera::SetBeginScript(const RValue& script, const char* who) {
  return StoreScript(beginScript, script, who);
}
bool CCamera::SetEndScript(const RValue& script, const char* who) {
  return StoreScript(endScript, script, who);
}
bool CCamera::SetUpdateScript(const RValue& script, const char* who) {
  return StoreScript(updateScript, script, who);
}

// ---------------------------------------------------------------------------------------------
// Copies and saved records
// ---------------------------------------------------------------------------------------------

void CCamera::CopyState(const CCamera& other) {
  std::memcpy(projMat_, other.projMat_, sizeof projMat_);
  std::memcpy(viewMat_, other.viewMat_, sizeof viewMat_);
  std::memcpy(viewProjMat_, other.viewProjMat_, sizeof viewProjMat_);
  std::memcpy(invProjMat_, other.invProjMat_, sizeof invProjMat_);
  std::memcpy(invViewMat_, other.invViewMat_, sizeof invViewMat_);
  std::memcpy(invViewProjMat_, other.invViewProjMat_, sizeof invViewProjMat_);
  is2D_ = other.is2D_;
  viewX = other.viewX;
  viewY = other.viewY;
  viewWidth = other.viewWidth;
  viewHeight = other.viewHeight;
  angle = other.angle;
}

bool CCamera::SaveState(IBuffer& buffer) const {
  camerasave::Writer w{buffer};
  w.S32(id);
  for (const float* m : {projMat_, viewMat_, viewProjMat_, invProjMat_, invViewMat_,
                         invViewProjMat_}) {
    for (int k = 0; k < 16; ++k) w.F32(m[k]);
  }
  for (float f : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, angle})
    w.F32(f);
  w.S32(target);
  // Methods are not saved: they come back as no script.
  for (const RValue* s : {&beginScript, &endScript, &updateScript})
    w.S32(IsMethodValue(*s) || s->Kind() == VALUE_OBJECT ? -1 : ScriptIndex(*s));
  w.S32(is2D_ ? 1 : 0);
  w.S32(viewDirty ? 1 : 0);
  return w.ok;
}

bool CCamera::LoadState(IBuffer& buffer) {
  camerasave::Reader r{buffer};
  id = r.S32();
  for (float* m : {projMat_, viewMat_, viewProjMat_, invProjMat_, invViewMat_, invViewProjMat_}) {
    for (int k = 0; k < 16; ++k) m[k] = r.F32();
  }
  for (float* f : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY,
                   &angle})
    *f = r.F32();
  target = r.S32();
  for (RValue* s : {&beginScript, &endScript, &updateScript}) *s = RValue_Real(r.S32());
  is2D_ = r.S32() != 0;
  viewDirty = r.S32() != 0;
  return r.ok;
}
