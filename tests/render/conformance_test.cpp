// The engine's states on the GL back end: each state kind as a table, drawn through the GPU
// state and the state manager and read back.
#include <algorithm>
#include <cmath>
#include <string>

#include "draw_fixture.h"

namespace {

using rendertest::DrawTest;
using rendertest::ExpectNear;
using rendertest::Rgba;

// The factor a blend code gives for one channel (colour codes; alpha codes as the alpha
// mapping reads them).
double Factor(int code, int channel, const double s[4], const double d[4], bool alpha) {
  if (alpha) {
    switch (code) {
      case 3: code = 5; break;
      case 4: code = 6; break;
      case 9: code = 7; break;
      case 10: code = 8; break;
      case 1: return 0;
      default: break;
    }
  }
  switch (code) {
    case 2: return 1;
    case 3: return s[channel];
    case 4: return 1 - s[channel];
    case 5: return s[3];
    case 6: return 1 - s[3];
    case 7: return d[3];
    case 8: return 1 - d[3];
    case 9: return d[channel];
    case 10: return 1 - d[channel];
    case 11: return channel == 3 ? 1 : std::min(s[3], 1 - d[3]);
    case 15: return 1;  // inverse of the blend factor, which the state manager binds as 0
    default: return 0;  // zero, and the blend factor
  }
}

TEST_F(DrawTest, EveryBlendFactorPairGivesTheBytesItsFactorsCompute) {
  const Rgba dst = {200, 100, 50, 160}, src = {60, 120, 240, 100};
  const double s[4] = {60 / 255.0, 120 / 255.0, 240 / 255.0, 100 / 255.0};
  const double d[4] = {200 / 255.0, 100 / 255.0, 50 / 255.0, 160 / 255.0};
  const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};
  GPUState().SetRenderState(kRsBlendEnable, 1);
  for (int sc : codes) {
    for (int dc : codes) {
      GPUState().SetRenderState(kRsSrcBlend, sc);
      GPUState().SetRenderState(kRsDestBlend, dc);
      GPUState().SetRenderState(kRsSrcBlendAlpha, sc);
      GPUState().SetRenderState(kRsDestBlendAlpha, dc);
      Clear(dst);
      FullQuad(src);
      Rgba want;
      for (int c = 0; c < 4; ++c) {
        const bool a = c == 3;
        const double v = s[c] * Factor(sc, c, s, d, a) + d[c] * Factor(dc, c, s, d, a);
        want[c] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      }
      ExpectNear(Pixel(3, 3), want, 1, "src " + std::to_string(sc) + " dest " + std::to_string(dc));
    }
  }
}

TEST_F(DrawTest, TheFourBlendModes) {
  struct Case {
    const char* name;
    int src, dest;
    Rgba want;  // over {100, 100, 100, 255} with {200, 40, 0, 128}
  };
  // 128/255 = 0.502
  const Case cases[] = {
      {"normal", 5, 6, {150, 70, 50, 191}},
      {"add", 5, 2, {200, 120, 100, 255}},
      {"max", 5, 4, {122, 104, 100, 191}},
      {"subtract", 1, 4, {22, 84, 100, 127}},
  };
  GPUState().SetRenderState(kRsBlendEnable, 1);
  for (const Case& c : cases) {
    GPUState().SetRenderState(kRsSrcBlend, c.src);
    GPUState().SetRenderState(kRsDestBlend, c.dest);
    GPUState().SetRenderState(kRsSrcBlendAlpha, c.src);
    GPUState().SetRenderState(kRsDestBlendAlpha, c.dest);
    Clear({100, 100, 100, 255});
    FullQuad({200, 40, 0, 128});
    ExpectNear(Pixel(0, 0), c.want, 1, c.name);
  }
}

TEST_F(DrawTest, DepthComparisons) {
  // Stored depth 0.5; the quad is drawn at 0.25, 0.5 and 0.75.
  const struct {
    int code;
    bool less, equal, greater;
  } cases[] = {{1, false, false, false}, {2, true, false, false}, {3, false, true, false},
               {4, true, true, false},   {5, false, false, true}, {6, true, false, true},
               {7, false, true, true},   {8, true, true, true}};
  GPUState().SetRenderState(kRsDepthTest, 1);
  GPUState().SetRenderState(kRsDepthWrite, 0);
  for (const auto& c : cases) {
    GPUState().SetRenderState(kRsDepthFunc, c.code);
    const std::pair<float, bool> draws[] = {{0.25f, c.less}, {0.5f, c.equal}, {0.75f, c.greater}};
    for (auto [z, passes] : draws) {
      Clear({0, 0, 0, 255}, 0.5f);
      FullQuad({255, 255, 255, 255}, z);
      EXPECT_EQ(Pixel(4, 4)[0], passes ? 255 : 0) << "comparison " << c.code << " at z " << z;
    }
  }
}

TEST_F(DrawTest, StencilComparisonsAndOperations) {
  GPUState().SetRenderState(kRsStencilEnable, 1);
  GPUState().SetRenderState(kRsStencilRef, 5);
  // Comparisons of the reference 5 against a stored 4, 5 and 6.
  const struct {
    int code;
    bool less, equal, greater;  // the reference against the stored value
  } compares[] = {{1, false, false, false}, {2, true, false, false}, {3, false, true, false},
                  {4, true, true, false},   {5, false, false, true}, {6, true, false, true},
                  {7, false, true, true},   {8, true, true, true}};
  for (const auto& c : compares) {
    GPUState().SetRenderState(kRsStencilFunc, c.code);
    const std::pair<uint8_t, bool> stored[] = {{6, c.less}, {5, c.equal}, {4, c.greater}};
    for (auto [value, passes] : stored) {
      Clear({0, 0, 0, 255}, 1.0f, value);
      FullQuad({255, 255, 255, 255});
      EXPECT_EQ(Pixel(1, 1)[0], passes ? 255 : 0) << "comparison " << c.code << " stored " << int{value};
    }
  }
  // Operations on pass, from a stored 255 and a stored 0 (reference 5).
  const struct {
    int code;
    uint8_t from255, from0;
  } ops[] = {{1, 255, 0}, {2, 0, 0},   {3, 5, 5},   {4, 255, 1},
             {5, 254, 0}, {6, 0, 255}, {7, 0, 1},   {8, 254, 255}};
  GPUState().SetRenderState(kRsStencilFunc, 8);
  for (const auto& o : ops) {
    GPUState().SetRenderState(kRsStencilPass, o.code);
    for (auto [from, want] : {std::pair<uint8_t, uint8_t>{255, o.from255}, {0, o.from0}}) {
      Clear({0, 0, 0, 255}, 1.0f, from);
      FullQuad({255, 255, 255, 255});
      EXPECT_EQ(Stencil(2, 2), want) << "operation " << o.code << " from " << int{from};
    }
  }
  // Fail and depth-fail take the same operations.
  GPUState().SetRenderState(kRsStencilPass, 1);
  GPUState().SetRenderState(kRsStencilFunc, 1);
  GPUState().SetRenderState(kRsStencilFail, 3);
  Clear({0, 0, 0, 255}, 1.0f, 9);
  FullQuad({255, 255, 255, 255});
  EXPECT_EQ(Stencil(2, 2), 5);
  GPUState().SetRenderState(kRsStencilFunc, 8);
  GPUState().SetRenderState(kRsDepthTest, 1);
  GPUState().SetRenderState(kRsDepthFunc, 1);
  GPUState().SetRenderState(kRsStencilDepthFail, 6);
  Clear({0, 0, 0, 255}, 1.0f, 0x0F);
  FullQuad({255, 255, 255, 255});
  EXPECT_EQ(Stencil(2, 2), 0xF0);
}

TEST_F(DrawTest, CullModeOneRemovesClockwiseTrianglesOnScreen) {
  // On screen (y down) this triangle runs top-left, top-right, bottom-left: clockwise.
  const std::vector<rendertest::Vertex> clockwise = {
      {-1, 1, 0.5f, 255, 255, 255, 255}, {1, 1, 0.5f, 255, 255, 255, 255},
      {-1, -1, 0.5f, 255, 255, 255, 255}};
  const std::vector<rendertest::Vertex> mirror = {clockwise[0], clockwise[2], clockwise[1]};
  const struct {
    int cull;
    bool clockwiseKept, mirrorKept;
  } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
  for (const auto& c : cases) {
    GPUState().SetRenderState(kRsCullMode, c.cull);
    for (const auto& [tri, kept] : {std::pair{clockwise, c.clockwiseKept}, {mirror, c.mirrorKept}}) {
      Clear({0, 0, 0, 255});
      Draw(tri);
      EXPECT_EQ(Pixel(1, 1)[0], kept ? 255 : 0) << "cull " << c.cull;
    }
  }
}

TEST_F(DrawTest, ClipZRunsFromZeroToOne) {
  for (const auto& [z, drawn] : {std::pair{-0.01f, false}, {0.01f, true}, {0.99f, true}, {1.01f, false}}) {
    Clear({0, 0, 0, 255});
    FullQuad({255, 255, 255, 255}, z);
    EXPECT_EQ(Pixel(4, 4)[0], drawn ? 255 : 0) << "z " << z;
  }
}

TEST_F(DrawTest, ClearCoversTheWholeTargetDespiteScissorAndWriteMask) {
  GPUState().SetRenderState(kRsColourWriteMask, 0);
  FullQuad({1, 2, 3, 4});  // applies the mask and the scissor state
  d_->RSSetScissorRect({0, 0, 1, 1});
  Clear({10, 20, 30, 40});
  for (auto [x, y] : {std::pair{0u, 0u}, {7u, 7u}, {3u, 5u}}) ExpectNear(Pixel(x, y), {10, 20, 30, 40}, 0, "clear");
}

TEST_F(DrawTest, TopOfTheTargetIsRowZeroAndViewportsCountFromTheTop) {
  Clear({0, 0, 0, 255});
  // A marker in the top-left pixel: a quad over clip x -1..-0.75, y 0.75..1.
  const uint8_t w = 255;
  Draw({{-1, 1, 0.5f, w, 0, 0, w}, {-0.75f, 1, 0.5f, w, 0, 0, w}, {-1, 0.75f, 0.5f, w, 0, 0, w},
        {-0.75f, 1, 0.5f, w, 0, 0, w}, {-0.75f, 0.75f, 0.5f, w, 0, 0, w}, {-1, 0.75f, 0.5f, w, 0, 0, w}});
  EXPECT_EQ(Pixel(0, 0)[0], 255);
  EXPECT_EQ(Pixel(0, 7)[0], 0);
  // A viewport of the top-left 2 x 2 and a scissor of the top row.
  gpu::Viewport v;
  v.width = v.height = 2;
  d_->RSSetViewport(v);
  d_->RSSetScissorRect({0, 0, 8, 1});
  Clear({0, 0, 0, 255});
  FullQuad({0, 255, 0, 255});
  EXPECT_EQ(Pixel(1, 0)[1], 255);
  EXPECT_EQ(Pixel(1, 1)[1], 0);   // scissored
  EXPECT_EQ(Pixel(2, 0)[1], 0);   // outside the viewport
}

}  // namespace
