// Matrix builders and the matrix slots.
#include "render/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "fake_fixture.h"

namespace {

// p x M for a point (x, y, z, 1), divided by w when it is not 0.
std::array<float, 3> Transform(const float m[16], float x, float y, float z) {
  float out[4];
  for (int c = 0; c < 4; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
  if (out[3] != 0) return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  return {out[0], out[1], out[2]};
}

TEST(MatrixBuilders, MapPointsAsTheirConventionsSay) {
  float m[16];
  Matrix_BuildOrtho(m, 640, 480, 0, 1);
  EXPECT_FLOAT_EQ(Transform(m, 320, 0, 0)[0], 1.0f);
  EXPECT_FLOAT_EQ(Transform(m, 0, -240, 0)[1], -1.0f);
  Matrix_BuildRotationZ(m, 90);
  const auto r = Transform(m, 1, 0, 0);
  EXPECT_NEAR(r[0], 0.0f, 1e-6f);
  EXPECT_NEAR(r[1], -1.0f, 1e-6f);
  // Perspective: near maps to depth 0, far to 1.
  Matrix_BuildPerspective(m, 2, 2, 1, 10);
  EXPECT_NEAR(Transform(m, 0, 0, 1)[2], 0.0f, 1e-6f);
  EXPECT_NEAR(Transform(m, 0, 0, 10)[2], 1.0f, 1e-6f);
  Matrix_BuildPerspectiveFov(m, 1.5707963f, 2.0f, 1, 10);
  EXPECT_NEAR(m[5], 1.0f, 1e-6f);
  EXPECT_NEAR(m[0], 0.5f, 1e-6f);
  // Look-at from (0, 0, -5) towards the origin: the origin is 5 ahead.
  const float eye[3] = {0, 0, -5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  Matrix_BuildLookAt(m, eye, target, up);
  const auto v = Transform(m, 0, 0, 0);
  EXPECT_FLOAT_EQ(v[2], 5.0f);
  EXPECT_FLOAT_EQ(Transform(m, 1, 0, 0)[0], 1.0f);
}

TEST(MatrixBuilders, NearEqualToFarOrZeroSizeGivesTheIdentity) {
  float identity[16], m[16];
  Matrix_SetIdentity(identity);
  const std::function<void(float*)> builders[] = {
      [](float* r) { Matrix_BuildOrtho(r, 640, 480, 3, 3); },
      [](float* r) { Matrix_BuildOrtho(r, 0, 480, 0, 1); },
      [](float* r) { Matrix_BuildPerspective(r, 640, 480, 2, 2); },
      [](float* r) { Matrix_BuildPerspective(r, 640, 0, 1, 2); },
      [](float* r) { Matrix_BuildPerspectiveFov(r, 1, 1, 5, 5); },
      [](float* r) { Matrix_BuildPerspectiveFov(r, 0, 1, 1, 5); },
  };
  for (size_t i = 0; i < std::size(builders); ++i) {
    builders[i](m);
    EXPECT_EQ(memcmp(m, identity, sizeof m), 0) << i;
  }
}

using MatrixSlots = rendertest::FakeTest;

TEST_F(MatrixSlots, SettersRecomputeTheProductsTheyShould) {
  float world[16], view[16], projection[16], got[16];
  Matrix_SetIdentity(world);
  Matrix_SetIdentity(view);
  Matrix_SetIdentity(projection);
  world[12] = 1;  // x + 1
  Matrix_SetWorldViewProjection(world, view, projection);
  // The view alone: world-view and world-view-projection follow.
  view[0] = 3;
  Matrix_SetWorldViewProjection(nullptr, view, nullptr);
  Matrix_GetState(kMatrixWorldView, got);
  EXPECT_EQ(got[12], 3.0f);
  Matrix_GetState(kMatrixWorldViewProjection, got);
  EXPECT_EQ(got[12], 3.0f);
  EXPECT_NE(StateManager_DirtyFlags() & kSmMatrices, 0u);
  // The projection alone: world-view stays, world-view-projection follows.
  projection[0] = 2;
  Matrix_SetWorldViewProjection(nullptr, nullptr, projection);
  Matrix_GetState(kMatrixWorldView, got);
  EXPECT_EQ(got[12], 3.0f);
  Matrix_GetState(kMatrixWorldViewProjection, got);
  EXPECT_EQ(got[12], 6.0f);
  // Before a device exists nothing changes.
  Display_ResetForTests();
  Matrix_SetState(kMatrixWorld, world);
  Matrix_GetState(kMatrixWorld, got);
  EXPECT_EQ(got[12], 0.0f);
  Matrix_GetState(kMatrixWorldViewProjection, got);
  EXPECT_EQ(got[0], 0.0f);
}

}  // namespace
