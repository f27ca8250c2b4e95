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

TEST_F(DrawStateTest, ColourArithmetic) {
  EXPECT_EQ(Colour_AlphaToByte(0.5f), 127);
  EXPECT_EQ(Colour_AlphaToByte(7.0f), 255);
  EXPECT_EQ(Colour_AlphaToByte(-1.0f), 0);
  EXPECT_EQ(Colour_AlphaToByte(NAN), 0);
  EXPECT_EQ(Colour_PackARGB(0xAB123456u, 0x40), 0x40123456u);
  EXPECT_EQ(Colour_MakeRGB(0x1FF, 0x102, 0x3), 0x0302FF);

  struct Merge {
    uint32_t a, b;
    float f;
    uint32_t out;
  } merges[] = {
      {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 rounds to the even 128
      {0x000000, 0x000003, 0.5f, 0x000002},  // 1.5 rounds to 2
      {0x000000, 0x000005, 0.5f, 0x000002},  // 2.5 rounds to the even 2
      {0x000000, 0x000010, 2.0f, 0x000020},  // the factor is not clamped
      {0x000000, 0x0000FF, 2.0f, 0x0000FE},  // 510 masked to 8 bits
      {0x123456, 0x654321, 0.0f, 0x123456},
      {0x123456, 0x654321, NAN, 0x000000},
  };
  for (const Merge& m : merges)
    EXPECT_EQ(Colour_Merge(m.a, m.b, m.f), m.out) << std::hex << m.a << " " << m.b << " " << m.f;

  struct Hsv {
    int32_t colour;
    float h, s, v;
  } hsvs[] = {
      {0xFF0000, 170.0f, 255.0f, 255.0f},  // pure blue
      {0x0000FF, 0.0f, 255.0f, 255.0f},    // pure red
      {0x00FF00, 85.0f, 255.0f, 255.0f},
      {0x000000, 0.0f, 0.0f, 0.0f},
      {0xFFFFFF, 0.0f, 0.0f, 255.0f},
      {0xFF00FF, 212.5f, 255.0f, 255.0f},  // magenta: red and blue tie, red wins
  };
  for (const Hsv& c : hsvs) {
    const ColourHSV got = Colour_GetHSV(c.colour);
    EXPECT_NEAR(got.h, c.h, 1e-3) << std::hex << c.colour;
    EXPECT_NEAR(got.s, c.s, 1e-3) << std::hex << c.colour;
    EXPECT_NEAR(got.v, c.v, 1e-3) << std::hex << c.colour;
  }
  struct FromHsv {
    float h, s, v;
    uint32_t colour;
  } froms[] = {
      {0, 255, 255, 0x0000FF},
      {300, 300, 300, 0x0000FF},  // clamped: hue 255 is 360 degrees, which is 0
      {85, 255, 255, 0x00FF00},
      {170, 255, 255, 0xFF0000},
      {0, 0, 128, 0x808080},
      {-5, -5, -5, 0x000000},
  };
  for (const FromHsv& c : froms)
    EXPECT_EQ(Colour_FromHSV(Colour_ClampHSV(c.h, c.s, c.v)), c.colour) << c.h;
}

}  // namespace
