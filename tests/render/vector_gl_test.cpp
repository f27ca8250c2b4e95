// Vector sprites on the GL back end (SDL's offscreen driver over llvmpipe): stencil clip masks
// drawn into a surface with a depth-stencil buffer.
#include <gtest/gtest.h>

#include "sprite/gl_fixture.h"
#include "sprite/sprite.h"
#include "sprite/vector_fixture.h"

namespace {

using builder::VectorDef;

// On llvmpipe: a surface with a depth-stencil buffer, a mask over the left half clipping a red
// square, and a green square of depth 6 outside the mask.
class VectorGlTest : public spritetest::GlFixture {};

TEST_F(VectorGlTest, AClipMaskShowsOnlyWhatItCovers) {
  VectorDef d;
  d.items.push_back(spritetest::SquareShape(8, {.type = 1, .colour = 0xFFFFFFFF}));   // mask
  d.items.push_back(spritetest::SquareShape(16, {.type = 1, .colour = 0xFF0000FF}));  // red
  d.items.push_back(spritetest::SquareShape(4, {.type = 1, .colour = 0xFF00FF00}));   // green
  d.bounds = {0, 320, 0, 320};
  d.frames.push_back({.bounds = d.bounds,
                      .objects = {{.item = 0, .depth = 1, .clip_depth = 5},
                                  {.item = 1, .depth = 2},
                                  {.item = 2, .depth = 6, .matrix = {1, 0, 240, 0, 1, 0}}}});
  CSprite s;
  std::string error;
  const auto bytes = builder::EncodeVectorData(d);
  ASSERT_TRUE(s.LoadVectorData(bytes.data(), bytes.size(), 0, 0, false, &error)) << error;

  const int32_t surface = Surface_Create(32, 32);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(Surface_SetTarget(0, surface));
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  s.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  ASSERT_TRUE(Surface_ResetTarget());
  const std::vector<uint8_t> pixels =
      Graphics_ReadPixels(Texture_GetNativeTexture(Surface_GetTexture(surface)), 0, 0, 32, 32);
  ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
  // The colour at a pixel as 'r', 'g' or '.' (black); blending with alpha 254 leaves a channel
  // just below 255.
  auto at = [&](int x, int y) {
    const uint8_t* p = pixels.data() + (size_t(y) * 32 + size_t(x)) * 4;
    if (p[0] > 240 && p[1] < 16 && p[2] < 16) return 'r';
    if (p[1] > 240 && p[0] < 16 && p[2] < 16) return 'g';
    if (p[0] < 16 && p[1] < 16 && p[2] < 16) return '.';
    return '?';
  };
  EXPECT_EQ(at(3, 3), 'r');    // red inside the mask
  EXPECT_EQ(at(7, 7), 'r');
  EXPECT_EQ(at(12, 10), '.');  // red clipped away outside it
  EXPECT_EQ(at(3, 12), '.');
  EXPECT_EQ(at(13, 1), 'g');   // green, after the mask, draws anywhere
}

}  // namespace
