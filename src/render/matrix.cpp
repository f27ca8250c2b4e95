// The matrix slots and the builders.
#include "render/matrix.h"

#include <cmath>
#include <cstring>

#include "render/display.h"
#include "render/state_manager.h"
#include "render/vertex_builder.h"

namespace {

float g_slots[kMatrixSlots][16];  // view, projection, world, world-view, world-view-projection
MatrixShaderHook g_shaderHook = nullptr;

void HandOn() {
  if (g_shaderHook != nullptr) g_shaderHook(g_slots);
  StateManager_MarkDirty(kSmMatrices);
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void Normalise(float v[3]) {
  const double length = std::sqrt(static_cast<double>(v[0]) * v[0] +
                                  static_cast<double>(v[1]) * v[1] +
                                  static_cast<double>(v[2]) * v[2]);
  const float r = static_cast<float>(1.0 / length);
  v[0] *= r;
  v[1] *= r;
  v[2] *= r;
}
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void Matrix_SetShaderHook(MatrixShaderHook hook) {
  g_shaderHook = hook;
}

void Matrix_Reset() {
  memset(g_slots, 0, sizeof g_slots);
}

void Matrix_GetState(int32_t slot, float out[16]) {
  if (slot < 0 || slot >= kMatrixSlots) return;
  memcpy(out, g_slots[slot], sizeof g_slots[slot]);
}

void Matrix_SetState(int32_t slot, const float m[16]) {
  if (Display_Device() == nullptr || slot < 0 || slot > kMatrixWorld) return;
  VertexBuilder_Flush();
  memcpy(g_slots[slot], m, sizeof g_slots[slot]);
  Matrix_Multiply(g_slots[kMatrixWorldView], g_slots[kMatrixWorld], g_slots[kMatrixView]);
  Matrix_Multiply(g_slots[kMatrixWorldViewProjection], g_slots[kMatrixWorldView],
                  g_slots[kMatrixProjection]);
  HandOn();
}

void Matrix_SetWorldViewProjection(const float* world, const float* view, const float* projection) {
  if (Display_Device() == nullptr) return;
  VertexBuilder_Flush();
  if (world != nullptr) memcpy(g_slots[kMatrixWorld], world, sizeof(float) * 16);
  if (view != nullptr) memcpy(g_slots[kMatrixView], view, sizeof(float) * 16);
  if (projection != nullptr) memcpy(g_slots[kMatrixProjection], projection, sizeof(float) * 16);
  if (world != nullptr || view != nullptr)
    Matrix_Multiply(g_slots[kMatrixWorldView], g_slots[kMatrixWorld], g_slots[kMatrixView]);
  Matrix_Multiply(g_slots[kMatrixWorldViewProjection], g_slots[kMatrixWorldView],
                  g_slots[kMatrixProjection]);
  HandOn();
}

SavedMatrices Matrix_SaveAndSetIdentity() {
  SavedMatrices saved;
  Matrix_GetState(kMatrixWorld, saved.world);
  Matrix_GetState(kMatrixView, saved.view);
  Matrix_GetState(kMatrixProjection, saved.projection);
  float identity[16];
  Matrix_SetIdentity(identity);
  Matrix_SetWorldViewProjection(identity, identity, identity);
  return saved;
}

void Matrix_Restore(const SavedMatrices& saved) {
  Matrix_SetWorldViewProjection(saved.world, saved.view, saved.projection);
}

void Matrix_SetIdentity(float m[16]) {
  memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix_Multiply(float result[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      result[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                          a[4 * r + 3] * b[12 + c];
}

void Matrix_BuildOrtho(float m[16], float width, float height, float zNear, float zFar) {
  Matrix_SetIdentity(m);
  if (width == 0 || height == 0 || zNear == zFar) return;
  m[0] = 2.0f / width;
  m[5] = 2.0f / height;
  m[10] = 1.0f / (zFar - zNear);
  m[14] = zNear / (zNear - zFar);
  m[15] = 1.0f;
}

void Matrix_BuildPerspective(float m[16], float width, float height, float zNear, float zFar) {
  Matrix_SetIdentity(m);
  if (width == 0 || height == 0 || zNear == zFar) return;
  m[0] = 2.0f * zNear / width;
  m[5] = 2.0f * zNear / height;
  m[10] = zFar / (zFar - zNear);
  m[11] = 1.0f;
  m[14] = -(zNear * zFar) / (zFar - zNear);
  m[15] = 0.0f;
}

void Matrix_BuildPerspectiveFov(float m[16], float fov, float aspect, float zNear, float zFar) {
  Matrix_SetIdentity(m);
  if (fov == 0 || aspect == 0 || zNear == zFar) return;
  const float y = static_cast<float>(1.0 / std::tan(static_cast<double>(fov * 0.5f)));
  m[0] = y / aspect;
  m[5] = y;
  m[10] = zFar / (zFar - zNear);
  m[11] = 1.0f;
  m[14] = -(zNear * zFar) / (zFar - zNear);
  m[15] = 0.0f;
}

void Matrix_BuildLookAt(float m[16], const float eye[3], const float target[3], const float up[3]) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalise(f);
  float u0[3] = {up[0], up[1], up[2]};
  Normalise(u0);
  float s[3], u[3];
  Cross(s, u0, f);
  Normalise(s);
  Cross(u, f, s);
  Normalise(u);
  const float rows[16] = {s[0], u[0], f[0], 0, s[1], u[1], f[1], 0, s[2], u[2], f[2], 0,
                          -Dot(s, eye), -Dot(u, eye), -Dot(f, eye), 1};
  memcpy(m, rows, sizeof rows);
}

void Matrix_BuildRotationZ(float m[16], float degrees) {
  const float a = degrees * 0.017453292f;
  const float s = static_cast<float>(std::sin(static_cast<double>(a)));
  const float c = static_cast<float>(std::cos(static_cast<double>(a)));
  Matrix_SetIdentity(m);
  m[0] = c;
  m[1] = -s;
  m[4] = s;
  m[5] = c;
}

void Matrix_BuildTransform(float m[16], float x, float y, float z, float ax, float ay, float az,
                           float kx, float ky, float kz) {
  const float sx = std::sin(ax), cx = std::cos(ax);
  const float sy = std::sin(ay), cy = std::cos(ay);
  const float sz = std::sin(az), cz = std::cos(az);
  const float r[16] = {(cz * cy - sz * sx * sy) * kx, (sz * cy + cz * sx * sy) * ky, -(sy * cx) * kz, 0,
                       -(sz * cx) * kx,               cz * cx * ky,                  sx * kz,        0,
                       (sz * sx * cy + cz * sy) * kx, (sz * sy - cz * sx * cy) * ky, cy * cx * kz,   0,
                       x,                             y,                             z,              1};
  memcpy(m, r, sizeof r);
}
