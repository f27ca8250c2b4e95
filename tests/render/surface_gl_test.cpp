// Surfaces and texture drawing on the GL back end (SDL's offscreen driver over llvmpipe):
// drawing into a surface and from it, stretched, rotated and in part, against tiny golden
// frames; copies, read-back, grabs and writes of surface pixels, read back before the present.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/buffer_table.h"
#include "draw_fixture.h"
#include "gl_display.h"
#include "image/bitmap.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/surface.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "runtime/ibuffer.h"
#include "runtime/value_support.h"
#include "texture/texture.h"

namespace {

using rendertest::ExpectNear;
using rendertest::Rgba;

// Golden colours by letter; '.' is the cleared black.
Rgba Colour(char c) {
  switch (c) {
    case 'R': return {255, 0, 0, 255};
    case 'G': return {0, 255, 0, 255};
    case 'B': return {0, 0, 255, 255};
    case 'W': return {255, 255, 255, 255};
    default: return {0, 0, 0, 255};
  }
}

class GlSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display_ResetForTests();
    StateManager_Init();
    Display_SetDeviceFactory(nullptr);
    Render_InstallTextureNatives();
    Surface_ResetForTests();
    RenderTarget_Reset();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    ASSERT_TRUE(Graphics_InitDisplay(kW, kH, 0) && Display_Device() != nullptr);
    Graphics_SetTexFilterAll(false);
    ASSERT_TRUE(Graphics_BeginFrame());
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    // A 4 x 4 surface of quadrants: red, green over blue, white.
    quads_ = Surface_Create(4, 4);
    ASSERT_GE(quads_, 0);
    ASSERT_TRUE(Surface_SetTarget(0, quads_));
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Quad(0, 0, 2, 2, 0xFF0000FFu);
    Quad(2, 0, 4, 2, 0xFF00FF00u);
    Quad(0, 2, 2, 4, 0xFFFF0000u);
    Quad(2, 2, 4, 4, 0xFFFFFFFFu);
    ASSERT_TRUE(Surface_ResetTarget());
    console_.Reset();
  }
  void TearDown() override {
    Graphics_EndFrame(false);
    Graphics_ShutdownDisplay();
    Texture_FreeAll();
    Surface_ResetForTests();
    Display_ResetForTests();
    StateManager_Init();
    Texture_SetNativeOps(nullptr);
    DebugConsole = saved_;
  }
  void Quad(float x0, float y0, float x1, float y1, uint32_t colour) {
    struct V {
      float x, y, z;
      uint32_t c;
    };
    auto* v = static_cast<V*>(VertexBuilder_AllocVerts(kPrTriangleStrip, nullptr, kVertexPosColour, 4));
    v[0] = {x0, y0, 0, colour};
    v[1] = {x1, y0, 0, colour};
    v[2] = {x0, y1, 0, colour};
    v[3] = {x1, y1, 0, colour};
    VertexBuilder_Flush();
  }
  CNativeTexture* Native(int32_t surface) { return Texture_GetNativeTexture(Surface_GetTexture(surface)); }
  static Rgba At(const std::vector<uint8_t>& block, int32_t width, int32_t x, int32_t y) {
    Rgba p;
    memcpy(p.data(), block.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return p;
  }
  // Compares the back buffer's top rows with a golden frame, per channel within 2.
  void ExpectFrame(const std::vector<std::string>& golden) {
    const auto bytes = Screen_ReadPixels(0, 0, kW, kH);
    ASSERT_EQ(bytes.size(), size_t{kW} * kH * 4);
    for (size_t y = 0; y < golden.size(); ++y)
      for (size_t x = 0; x < golden[y].size(); ++x)
        ExpectNear(At(bytes, kW, static_cast<int32_t>(x), static_cast<int32_t>(y)), Colour(golden[y][x]), 2,
                   "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  }

  static constexpr int32_t kW = 32, kH = 24;
  int32_t quads_ = -1;
  TErrStreamConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(GlSurfaceTest, ASurfaceDrawnStretchedRotatedAndInPartMatchesTheGoldenFrame) {
  EXPECT_TRUE(Surface_DrawStretched(quads_, 0, 0, 8, 8, 0xFFFFFF, 1));
  // 90 degrees turns it a quarter anticlockwise about its top-left corner at (16, 8).
  Surface_Draw(quads_, 16, 8, 1, 1, 90, 0xFFFFFF, 1);
  EXPECT_TRUE(Surface_DrawPart(quads_, 2, 0, 2, 4, 24, 0, 1, 1, 0xFFFFFF, 1));
  ExpectFrame({
      "RRRRGGGG................GG......",
      "RRRRGGGG................GG......",
      "RRRRGGGG................WW......",
      "RRRRGGGG................WW......",
      "BBBBWWWW........GGWW............",
      "BBBBWWWW........GGWW............",
      "BBBBWWWW........RRBB............",
      "BBBBWWWW........RRBB............",
  });
  // A frame with target offset (4, 2) on the surface as its page, drawn at (10, 10) with
  // origin (0, 0), covers (14, 12) to (18, 16).
  CTexturePageEntry e{};
  const int16_t fields[] = {0, 0, 4, 4, 4, 2, 4, 4, 12, 12, static_cast<int16_t>(Surface_GetTexture(quads_))};
  for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f) e.Set(static_cast<CTexturePageEntry::Field>(f), fields[f]);
  ASSERT_TRUE(TexturePageEntry_Draw(&e, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  const auto bytes = Screen_ReadPixels(0, 0, kW, kH);
  ExpectNear(At(bytes, kW, 14, 12), Colour('R'), 2, "frame top left");
  ExpectNear(At(bytes, kW, 17, 15), Colour('W'), 2, "frame bottom right");
  ExpectNear(At(bytes, kW, 13, 12), Colour('.'), 2, "left of the frame");
  ExpectNear(At(bytes, kW, 18, 16), Colour('.'), 2, "past the frame");
  // One back-buffer pixel as a colour word (R in the low byte).
  EXPECT_EQ(Graphics_ReadPixel(14, 12), 0xFF0000FFu);
  EXPECT_EQ(Graphics_ReadPixel(-5, 0), 0u);
}

TEST_F(GlSurfaceTest, CopiesMoveTheExactBlockAndReadBackZeroFillsOutsideTheTexture) {
  const int32_t dest = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(0, dest));
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  Surface_CopyPart(Native(dest), 2, 3, Native(quads_), 2, 0, 2, 2);
  ASSERT_TRUE(Surface_ResetTarget());
  auto block = Graphics_ReadPixels(Native(dest), 0, 0, 8, 8);
  ASSERT_EQ(block.size(), 8u * 8 * 4);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 3 && y < 5;
      ExpectNear(At(block, 8, x, y), Colour(inside ? 'G' : '.'), 0, "copy " + std::to_string(x) + "," + std::to_string(y));
    }

  // From x = -2: the requested width, two zero columns first.
  block = Graphics_ReadPixels(Native(quads_), -2, 0, 4, 4);
  ASSERT_EQ(block.size(), 4u * 4 * 4);
  ExpectNear(At(block, 4, 0, 0), {0, 0, 0, 0}, 0, "outside");
  ExpectNear(At(block, 4, 1, 3), {0, 0, 0, 0}, 0, "outside");
  ExpectNear(At(block, 4, 2, 0), Colour('R'), 0, "inside");
  ExpectNear(At(block, 4, 3, 3), Colour('B'), 0, "inside");
  // Wholly outside, or of a size no texture has: nothing.
  EXPECT_TRUE(Graphics_ReadPixels(Native(quads_), 4, 0, 4, 4).empty());
  EXPECT_TRUE(Graphics_ReadPixels(Native(quads_), 0, 0, 100000, 100000).empty());
  EXPECT_TRUE(Graphics_ReadPixels(Native(quads_), 0, 0, 0, 4).empty());

  // A grab that leaves the surface says so and zero-fills the outside.
  std::unique_ptr<CBitmap32> grab = Surface_GrabRegion(quads_, -1, -1, 3, 3);
  ASSERT_NE(grab, nullptr);
  EXPECT_STREQ(console_.Text(), "Trying to grab data from outside surface bounds: x = -1, y = -1, w = 3, h = 3\n");
  ASSERT_EQ(grab->GetWidth(), 3);
  const uint32_t* p = grab->Pixels();
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[2], 0u);
  EXPECT_EQ(p[3 + 1], 0xFF0000FFu);
  EXPECT_EQ(p[6 + 2], 0xFF0000FFu);
  console_.Reset();
  grab = Surface_GrabRegion(quads_, 2, 2, 2, 2);
  ASSERT_NE(grab, nullptr);
  EXPECT_STREQ(console_.Text(), "");
  EXPECT_EQ(grab->Pixels()[0], 0xFFFFFFFFu);
  EXPECT_EQ(Surface_GrabRegion(77, 0, 0, 1, 1), nullptr);
}

TEST_F(GlSurfaceTest, WrittenPixelsReadBackUnchangedAndClippedWritesKeepTheRest) {
  std::vector<uint8_t> bytes(4 * 4 * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  Graphics_WritePixels(bytes.data(), bytes.size(), Native(quads_), 0, 0, 4, 4);
  EXPECT_EQ(Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4), bytes);
  // Written at (2, 2): only its top-left 2 x 2 lands, row by row; the rest stays.
  const std::vector<uint8_t> before = Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4);
  std::vector<uint8_t> red(4 * 4 * 4);
  for (size_t i = 0; i < red.size(); i += 4) memcpy(&red[i], "\xff\x00\x00\xff", 4);
  Graphics_WritePixels(red.data(), red.size(), Native(quads_), 2, 2, 4, 4);
  const auto after = Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      ExpectNear(At(after, 4, x, y), x >= 2 && y >= 2 ? Colour('R') : At(before, 4, x, y), 0,
                 "write " + std::to_string(x) + "," + std::to_string(y));
  // A block shorter than the rectangle is not read at all.
  Graphics_WritePixels(bytes.data(), bytes.size() - 1, Native(quads_), 0, 0, 4, 4);
  EXPECT_EQ(Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4), after);
}

TEST_F(GlSurfaceTest, BufferBuiltinsMoveASurfacesRowsAtTheBufferPosition) {
  Buffer_Init();
  Surface_InstallBufferHooks();
  std::vector<uint8_t> pixels(4 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(255 - i);
  Graphics_WritePixels(pixels.data(), pixels.size(), Native(quads_), 0, 0, 4, 4);
  auto call = [](const char* name, int32_t buffer, int32_t surface, int32_t offset) {
    std::vector<RValue> args = {test::Real(buffer), test::Real(surface), test::Real(offset)};
    RValue result;
    return test::ErrorOf([&] { test::RunBuiltin(result, Buffer_FindRoutine, name, args); });
  };
  // 64 bytes of R, G, B, A rows at offset 4 of a fixed buffer of 80.
  const int32_t out = Buffer_Create(80, BUFFER_FIXED, 1);
  EXPECT_EQ(call("buffer_get_surface", out, quads_, 4), "");
  IBuffer* b = Buffer_Get(out);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(b->data + 4, b->data + 68), pixels);
  EXPECT_EQ(b->data[3], 0);
  EXPECT_EQ(b->data[68], 0);
  // Rows past the end of a fixed buffer are skipped.
  const int32_t small = Buffer_Create(40, BUFFER_FIXED, 1);
  EXPECT_EQ(call("buffer_get_surface", small, quads_, 0), "");
  EXPECT_EQ(std::vector<uint8_t>(Buffer_Get(small)->data, Buffer_Get(small)->data + 32),
            std::vector<uint8_t>(pixels.begin(), pixels.begin() + 32));

  // Written back from another offset, then read: the same bytes.
  const int32_t in = Buffer_Create(70, BUFFER_FIXED, 1);
  IBuffer* ib = Buffer_Get(in);
  for (int i = 0; i < 64; ++i) ib->data[6 + i] = static_cast<uint8_t>(i * 3);
  EXPECT_EQ(call("buffer_set_surface", in, quads_, 6), "");
  EXPECT_EQ(Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4), std::vector<uint8_t>(ib->data + 6, ib->data + 70));
  // An offset that leaves fewer than 64 bytes writes nothing.
  const auto kept = Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4);
  EXPECT_EQ(call("buffer_set_surface", in, quads_, 7), "");
  EXPECT_EQ(Graphics_ReadPixels(Native(quads_), 0, 0, 4, 4), kept);

  Surface_Free(quads_);
  EXPECT_EQ(call("buffer_get_surface", out, quads_, 0), "surface does not exist " + std::to_string(quads_));
  EXPECT_EQ(call("buffer_set_surface", in, quads_, 0), "surface does not exist " + std::to_string(quads_));
  Buffer_Shutdown();
  Buffer_RenderHooks() = BufferRenderHooks{};
}

}  // namespace
