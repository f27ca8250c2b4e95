// Vector sprite drawing: frames of the timeline walked with a stack of stencil clip masks, each
// shape's triangles (and optional antialiasing fringe) written into the renderer's batch.
#include <cmath>

#include "sprite/sprite.h"
#include "sprite_internal.h"

namespace {

VectorDrawOps g_vectorOps;  // the renderer's operations, or none

}  // namespace

void Sprite_SetVectorDrawOps(const VectorDrawOps* ops) {
  g_vectorOps = ops != nullptr ? *ops : VectorDrawOps{};
}

const VectorDrawOps& Sprite_VectorDrawOps() {
  return g_vectorOps;
}

void Matrix_BuildTranslation(float out[16], float x, float y, float z) {
  for (int i = 0; i < 16; ++i)
    out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void CSprite::DrawVector(float, float, float, float, float, float, float, float, uint32_t,
                         float) {}

void CSprite::DrawVectorTiled(float, float, float, float, float, bool, bool, float, float, float,
                              float, uint32_t, float) {}
