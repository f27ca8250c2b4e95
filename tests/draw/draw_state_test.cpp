// The draw state: colour word and alpha byte, circle precision, corner colours with the white
// cache, the option colour and the reset at the game's end.
#include "draw/draw_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

class DrawStateTest : public ::testing::Test {
 protected:
  void SetUp() override { Draw_ResetProcessState(); }
  void TearDown() override { Draw_ResetProcessState(); }
};

std::array<uint32_t, 4> Quad(uint32_t colour, float alpha) {
  const uint32_t* q = Draw_GetVertexColours(colour, alpha);
  return {q[0], q[1], q[2], q[3]};
}

TEST_F(DrawStateTest, AlphaAndColourWords) {
  struct Case {
    float alpha;
    float read;
    uint32_t top;
  } cases[] = {{0.5f, 127.0f / 255.0f, 127}, {2.0f, 1.0f, 255}, {-1.0f, 0.0f, 0},
               {NAN, 0.0f, 0}};
  for (const Case& c : cases) {
    Draw_SetAlpha(c.alpha);
    EXPECT_EQ(Draw_GetAlpha(), c.read) << c.alpha;
    EXPECT_EQ(Draw_GetColour() >> 24, c.top) << c.alpha;
  }
  Draw_SetAlpha(0.5f);
  Draw_SetColour(0x7F123456);
  EXPECT_EQ(Draw_GetColour(), 0x7F123456u) << "low 24 bits and the alpha byte";
  Draw_SetColour(-1);
  EXPECT_EQ(Draw_GetColour(), 0x7FFFFFFFu);

  struct Pack {
    float alpha;
    uint32_t top;
  } packs[] = {{1.5f, 0xFF}, {-0.2f, 0}, {0.999f, 254}, {1.0f, 255}, {1e30f, 0xFF},
               {-1e30f, 0}, {NAN, 0}};
  for (const Pack& p : packs)
    EXPECT_EQ(Colour_PackARGBFloat(0x01ABCDEF, p.alpha), (p.top << 24) | 0xABCDEF) << p.alpha;
}

TEST_F(DrawStateTest, CornerColoursAndTheWhiteCache) {
  EXPECT_EQ(Quad(0xFFFFFF, 1.0f),
            (std::array<uint32_t, 4>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  Draw_SetCornerId(true);
  EXPECT_EQ(Quad(0xFFFFFF, 1.0f),
            (std::array<uint32_t, 4>{0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}));
  EXPECT_EQ(Quad(0x000000, 0.5f),
            (std::array<uint32_t, 4>{0x7F000000, 0x7F000001, 0x7F010000, 0x7F010001}));
  Draw_SetCornerId(false);
  EXPECT_EQ(Quad(0x123456, 0.5f),
            (std::array<uint32_t, 4>{0x7F123456, 0x7F123456, 0x7F123456, 0x7F123456}));
  // White within 0.0001 of the cached alpha returns the quad built for it.
  EXPECT_EQ(Quad(0xFFFFFF, 0.5f)[0], 0x7FFFFFFFu);
  EXPECT_EQ(Quad(0xFFFFFF, 0.50005f)[0], 0x7FFFFFFFu);
  EXPECT_EQ(Quad(0xFFFFFF, 0.0f)[0], 0x00FFFFFFu);
}

TEST_F(DrawStateTest, OptionColourResetAndPrecision) {
  EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
  Draw_SetColourFromOptions(0x80102030);
  EXPECT_EQ(Draw_GetColour(), 0x80102030u);
  EXPECT_EQ(Draw_GetDefaultColour(), 0x80102030u);
  EXPECT_EQ(Draw_GetAlpha(), 1.0f) << "the alpha byte stays";
  Draw_SetColour(0x0000FF);
  Draw_SetAlpha(0.25f);
  static int textResets = 0;
  Draw_SetTextResetHook([] { ++textResets; });
  Draw_ResetState();
  EXPECT_EQ(Draw_GetColour(), 0x80102030u);
  EXPECT_EQ(Draw_GetAlpha(), 1.0f);
  EXPECT_EQ(textResets, 1);
  Draw_SetTextResetHook(nullptr);

  EXPECT_EQ(Draw_GetCirclePrecision(), 0);
  Draw_Init();
  EXPECT_EQ(Draw_GetCirclePrecision(), 24);
  for (auto [asked, stored] : {std::pair{1, 4}, {65, 64}, {30, 28}, {5, 4}, {63, 60}}) {
    Draw_SetCirclePrecision(asked);
    EXPECT_EQ(Draw_GetCirclePrecision(), stored) << asked;
  }
  Draw_SetCirclePrecision(4);
  EXPECT_EQ(Draw_CircleCos()[1], static_cast<float>(std::cos(double(2.0f * 3.1415927f / 4.0f))));
  EXPECT_EQ(Draw_CircleSin()[4], static_cast<float>(std::sin(double(8.0f * 3.1415927f / 4.0f))));

  Draw_SetSwfAALevel(3.0f);
  EXPECT_EQ(Draw_GetSwfAALevel(), 1.0f);
  Draw_SetSwfAALevel(-3.0f);
  EXPECT_EQ(Draw_GetSwfAALevel(), 0.0f);
}

}  // namespace
