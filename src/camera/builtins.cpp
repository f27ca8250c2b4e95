// The camera and view built-ins: camera_* over the manager's cameras by id, and view_get_* and
// view_set_* over the view variables' getters and setters. One registration list, which the
// runner's initialisation runs (not among the lists of InitTKLFunctions).
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "host/global_variables.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

using Args = RValue*;

CCamera* CameraArg(const RValue* args, int index) {
  return Camera_Manager().GetCamera(Arg_GetInt32(args, index));
}

bool CountIs(int32_t argc, int32_t wanted, const char* name) {
  if (argc == wanted) return true;
  Error_Runtime("%s() - wrong number of arguments", name);
  return false;
}

// The camera of the first argument after the count check, with the default result -1 set.
CCamera* Prepared(RValue& r, int32_t argc, const RValue* args, int32_t wanted, const char* name) {
  RValue_SetReal(r, -1.0);
  if (!CountIs(argc, wanted, name)) return nullptr;
  return CameraArg(args, 0);
}

void ReturnMatrix(RValue& r, const float m[16]) {
  RValue_SetNewArray(r, 16);
  if (r.Kind() != VALUE_ARRAY || r.arr == nullptr) return;
  for (int32_t k = 0; k < 16; ++k) RValue_SetReal(*Array_GetElement(r.arr, k), m[k]);
}

// The 16 numbers of a matrix argument; false (after the runtime error) for no array or another
// length.
bool MatrixArg(const RValue& value, const char* name, float out[16]) {
  if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) {
    Error_Runtime("%s() - array invalid (has it been created properly?)", name);
    return false;
  }
  if (Array_GetLength(value.arr) != 16) {
    Error_Runtime("%s() - must be 16 entries in array", name);
    return false;
  }
  for (int32_t k = 0; k < 16; ++k)
    out[k] = static_cast<float>(RValue_ToReal(*Array_GetElement(value.arr, k)));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Making, destroying and applying
// ---------------------------------------------------------------------------------------------

void F_CameraCreate(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1.0);
  if (argc != 0) {
    Error_Runtime("camera_create() - doesn't take any arguments");
    return;
  }
  RValue_SetReal(r, Camera_Manager().CreateCamera()->id);
}

void F_CameraCreateView(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1.0);
  if (argc < 4) {
    Error_Runtime("camera_create_view() - must have at least 4 arguments");
    return;
  }
  CCamera* c = Camera_Manager().CreateCamera();
  c->viewX = Arg_GetFloat(a, 0);
  c->viewY = Arg_GetFloat(a, 1);
  c->viewWidth = Arg_GetFloat(a, 2);
  c->viewHeight = Arg_GetFloat(a, 3);
  c->angle = argc > 4 ? Arg_GetFloat(a, 4) : 0.0f;
  c->target = argc > 5 ? Arg_GetInt32(a, 5) : -1;
  c->speedX = argc > 6 ? Arg_GetFloat(a, 6) : -1.0f;
  c->speedY = argc > 7 ? Arg_GetFloat(a, 7) : -1.0f;
  c->borderX = argc > 8 ? Arg_GetFloat(a, 8) : 0.0f;
  c->borderY = argc > 9 ? Arg_GetFloat(a, 9) : 0.0f;
  // A new camera's projection has no perspective term.
  c->BuildOrthoViewMatrix(c->viewX + c->viewWidth / 2.0f, c->viewY + c->viewHeight / 2.0f);
  RValue_SetReal(r, c->id);
}

void F_CameraDestroy(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (CCamera* c = Prepared(r, argc, a, 1, "camera_destroy")) Camera_Manager().DestroyCamera(c->id);
}

void F_CameraApply(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (CCamera* c = Prepared(r, argc, a, 1, "camera_apply")) c->Apply();
}

void F_CameraGetActive(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const CCamera* c = Camera_Manager().GetActiveCamera();
  RValue_SetReal(r, c != nullptr ? c->id : -1);
}

void F_CameraGetDefault(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  const CCamera* c = Camera_Manager().GetCamera(Camera_DefaultId());
  RValue_SetReal(r, c != nullptr ? c->id : -1);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc < 1) return;
  if (const CCamera* c = CameraArg(a, 0)) Camera_DefaultId() = c->id;
}

// ---------------------------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------------------------

template <bool View>
void F_CameraSetMat(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  const char* name = View ? "camera_set_view_mat" : "camera_set_proj_mat";
  RValue_SetReal(r, -1.0);
  if (!CountIs(argc, 2, name)) return;
  float m[16];
  if (!MatrixArg(a[1], name, m)) return;
  CCamera* c = CameraArg(a, 0);
  if (c == nullptr) return;
  // A pending rebuild happens first, so that the given matrix replaces the rebuilt one.
  if (c->IsViewDirty()) c->RebuildViewMatrix();
  if (View) c->SetViewMat(m);
  else c->SetProjMat(m);
}

template <bool (CCamera::*Set)(const RValue&, const char*)>
void F_CameraSetScript(RValue& r, int32_t argc, Args a, const char* name) {
  if (CCamera* c = Prepared(r, argc, a, 2, name)) (c->*Set)(a[1], name);
}
void F_CameraSetUpdateScript(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  F_CameraSetScript<&CCamera::SetUpdateScript>(r, argc, a, "camera_set_update_script");
}
void F_CameraSetBeginScript(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  F_CameraSetScript<&CCamera::SetBeginScript>(r, argc, a, "camera_set_begin_script");
}
void F_CameraSetEndScript(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  F_CameraSetScript<&CCamera::SetEndScript>(r, argc, a, "camera_set_end_script");
}

// Two numbers into two fields; `dirty` marks the view for a rebuild.
template <float CCamera::*First, float CCamera::*Second, bool Dirty>
void SetPair(RValue& r, int32_t argc, Args a, const char* name) {
  CCamera* c = Prepared(r, argc, a, 3, name);
  if (c == nullptr) return;
  c->*First = Arg_GetFloat(a, 1);
  c->*Second = Arg_GetFloat(a, 2);
  if (Dirty) c->viewDirty = true;
}
void F_CameraSetViewPos(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  SetPair<&CCamera::viewX, &CCamera::viewY, true>(r, argc, a, "camera_set_view_pos");
}
void F_CameraSetViewSize(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  SetPair<&CCamera::viewWidth, &CCamera::viewHeight, true>(r, argc, a, "camera_set_view_size");
}
void F_CameraSetViewSpeed(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  SetPair<&CCamera::speedX, &CCamera::speedY, false>(r, argc, a, "camera_set_view_speed");
}
void F_CameraSetViewBorder(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  SetPair<&CCamera::borderX, &CCamera::borderY, false>(r, argc, a, "camera_set_view_border");
}

void F_CameraSetViewAngle(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  CCamera* c = Prepared(r, argc, a, 2, "camera_set_view_angle");
  if (c == nullptr) return;
  c->angle = Arg_GetFloat(a, 1);
  c->viewDirty = true;
}

void F_CameraSetViewTarget(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (CCamera* c = Prepared(r, argc, a, 2, "camera_set_view_target")) c->target = Arg_GetInt32(a, 1);
}

// ---------------------------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------------------------

void F_CameraGetViewMat(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  CCamera* c = Prepared(r, argc, a, 1, "camera_get_view_mat");
  if (c == nullptr) return;
  if (c->IsViewDirty()) c->RebuildViewMatrix();
  ReturnMatrix(r, c->ViewMat());
}

void F_CameraGetProjMat(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  CCamera* c = Prepared(r, argc, a, 1, "camera_get_proj_mat");
  if (c == nullptr) return;
  if (c->IsViewDirty()) c->RebuildViewMatrix();
  // As Apply hands it on: the renderer's projection y factor is 1, so y is negated.
  float m[16];
  c->GetProjMat(m);
  for (int row = 0; row < 4; ++row) m[row * 4 + 1] = -m[row * 4 + 1];
  ReturnMatrix(r, m);
}

template <const RValue& (CCamera::*Get)() const>
void GetScript(RValue& r, int32_t argc, Args a, const char* name) {
  if (const CCamera* c = Prepared(r, argc, a, 1, name)) r = (c->*Get)();
}
void F_CameraGetUpdateScript(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  GetScript<&CCamera::UpdateScript>(r, argc, a, "camera_get_update_script");
}
void F_CameraGetBeginScript(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  GetScript<&CCamera::BeginScript>(r, argc, a, "camera_get_begin_script");
}
void F_CameraGetEndScript(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  GetScript<&CCamera::EndScript>(r, argc, a, "camera_get_end_script");
}

template <float CCamera::*Field>
void GetField(RValue& r, int32_t argc, Args a, const char* name) {
  if (const CCamera* c = Prepared(r, argc, a, 1, name)) RValue_SetReal(r, c->*Field);
}
#define CAMERA_GETTER(fn, field, name) \
  void fn(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) { \
    GetField<&CCamera::field>(r, argc, a, name);                     \
  }
CAMERA_GETTER(F_CameraGetViewX, viewX, "camera_get_view_x")
CAMERA_GETTER(F_CameraGetViewY, viewY, "camera_get_view_y")
CAMERA_GETTER(F_CameraGetViewWidth, viewWidth, "camera_get_view_width")
CAMERA_GETTER(F_CameraGetViewHeight, viewHeight, "camera_get_view_height")
CAMERA_GETTER(F_CameraGetViewSpeedX, speedX, "camera_get_view_speed_x")
CAMERA_GETTER(F_CameraGetViewSpeedY, speedY, "camera_get_view_speed_y")
CAMERA_GETTER(F_CameraGetViewBorderX, borderX, "camera_get_view_border_x")
CAMERA_GETTER(F_CameraGetViewBorderY, borderY, "camera_get_view_border_y")
CAMERA_GETTER(F_CameraGetViewAngle, angle, "camera_get_view_angle")
#undef CAMERA_GETTER

void F_CameraGetViewTarget(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  if (const CCamera* c = Prepared(r, argc, a, 1, "camera_get_view_target"))
    RValue_SetReal(r, c->target);
}

// ---------------------------------------------------------------------------------------------
// Views: exactly the view variables' getters and setters, with the view as the array index
// ---------------------------------------------------------------------------------------------

template <const char* Variable>
void F_ViewGet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  BuiltinGetter getter = nullptr;
  BuiltinSetter setter = nullptr;
  if (!ViewVariables_Find(Variable, &getter, &setter) || getter == nullptr) return;
  getter(self, argc > 0 ? Arg_GetInt32(a, 0) : 0, &r);
}

template <const char* Variable>
void F_ViewSet(RValue&, CInstance* self, CInstance*, int32_t argc, Args a) {
  BuiltinGetter getter = nullptr;
  BuiltinSetter setter = nullptr;
  if (!ViewVariables_Find(Variable, &getter, &setter) || setter == nullptr) return;
  RValue value = RValue_Real(argc > 1 ? Arg_GetReal(a, 1) : 0.0);
  setter(self, argc > 0 ? Arg_GetInt32(a, 0) : 0, &value);
}

constexpr char kCamera[] = "view_camera";
constexpr char kVisible[] = "view_visible";
constexpr char kXPort[] = "view_xport";
constexpr char kYPort[] = "view_yport";
constexpr char kWPort[] = "view_wport";
constexpr char kHPort[] = "view_hport";
constexpr char kSurface[] = "view_surface_id";

const BuiltinListEntry kRows[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetMat<true>, 2},
    {"camera_set_proj_mat", F_CameraSetMat<false>, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGet<kCamera>, 1},
    {"view_get_visible", F_ViewGet<kVisible>, 1},
    {"view_get_xport", F_ViewGet<kXPort>, 1},
    {"view_get_yport", F_ViewGet<kYPort>, 1},
    {"view_get_wport", F_ViewGet<kWPort>, 1},
    {"view_get_hport", F_ViewGet<kHPort>, 1},
    {"view_get_surface_id", F_ViewGet<kSurface>, 1},
    {"view_set_camera", F_ViewSet<kCamera>, 2},
    {"view_set_visible", F_ViewSet<kVisible>, 2},
    {"view_set_xport", F_ViewSet<kXPort>, 2},
    {"view_set_yport", F_ViewSet<kYPort>, 2},
    {"view_set_wport", F_ViewSet<kWPort>, 2},
    {"view_set_hport", F_ViewSet<kHPort>, 2},
    {"view_set_surface_id", F_ViewSet<kSurface>, 2},
};

}  // namespace

const BuiltinListEntry* Camera_BuiltinList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kRows));
  return kRows;
}

void Camera_RegisterBuiltIns() {
  Function_RegisterTable(kRows);
}
