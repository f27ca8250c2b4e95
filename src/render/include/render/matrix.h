// The current transformation matrices every draw uses (view, projection, world and their two
// products) and the matrix builders. Matrices are 16 floats, row-major, used with row vectors
// (p x M): translation in elements 12-14, products compose world, then view, then projection.
#pragma once

#include <cstdint>

enum MatrixSlot : int32_t {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixWorldView = 3,            // world x view (derived)
  kMatrixWorldViewProjection = 4,  // world-view x projection (derived)
  kMatrixSlots = 5
};

// Copies slot 0-4 into `out`; other slots leave `out` as it is.
void Matrix_GetState(int32_t slot, float out[16]);
// Sets slot 0-2 (not before the device exists): flushes the batch, recomputes the products and
// marks the built-in matrix constants dirty.
void Matrix_SetState(int32_t slot, const float m[16]);
// Sets any of world, view and projection (null keeps one); the world-view product is
// recomputed only when world or view was given.
void Matrix_SetWorldViewProjection(const float* world, const float* view, const float* projection);
// World, view and projection kept while something draws with all three set to the identity
// (the present's copy, a drawn clear); Matrix_Restore sets them back.
struct SavedMatrices {
  float world[16], view[16], projection[16];
};
SavedMatrices Matrix_SaveAndSetIdentity();
void Matrix_Restore(const SavedMatrices& saved);
// Back to all zeros (tests, process start).
void Matrix_Reset();

void Matrix_SetIdentity(float m[16]);
// result = a x b; result must not be a or b.
void Matrix_Multiply(float result[16], const float a[16], const float b[16]);
void Matrix_BuildOrtho(float result[16], float width, float height, float zNear, float zFar);
void Matrix_BuildPerspective(float result[16], float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFov(float result[16], float fov, float aspect, float zNear, float zFar);
void Matrix_BuildLookAt(float result[16], const float eye[3], const float target[3],
                        const float up[3]);
void Matrix_BuildRotationZ(float result[16], float degrees);
// Rotation about x, y and z (radians) with the scales folded into the columns, then the
// translation in row 3.
void Matrix_BuildTransform(float result[16], float x, float y, float z, float xAngle,
                           float yAngle, float zAngle, float xScale, float yScale, float zScale);

// A user shader's hook for the five matrices after every change (the shader back end installs
// it); null for none.
using MatrixShaderHook = void (*)(const float matrices[5][16]);
void Matrix_SetShaderHook(MatrixShaderHook hook);
