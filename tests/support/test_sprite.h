// A sprite made in place for tests of instances and collisions: a w x h frame box with an origin,
// the axis-aligned collision kind unless asked otherwise, no images.
#pragma once

#include <cstdint>

#include "sprite/sprite.h"

namespace test {

inline int32_t MakeSprite(int32_t width, int32_t height, int32_t frames = 1, int32_t xOrigin = 0,
                          int32_t yOrigin = 0) {
  const int32_t index = Sprite_CreateFromSurface();
  CSprite* s = Sprite_Get(index);
  s->width = width;
  s->height = height;
  s->frameCount = frames;
  s->xOrigin = xOrigin;
  s->yOrigin = yOrigin;
  s->bboxLeft = s->bboxTop = 0;
  s->bboxRight = width - 1;
  s->bboxBottom = height - 1;
  s->precise = false;
  return index;
}

}  // namespace test
