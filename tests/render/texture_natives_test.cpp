// The texture table on this back end's native textures (the recording fake device): page sizes
// and formats, pages that are not images, glyph pixels, GPU copies on first use and the bulk
// release that keeps render targets.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/builder.h"
#include "fake_fixture.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "texture/texture.h"

namespace {

class TableOnNativesTest : public rendertest::FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Texture_FreeAll();
    Render_InstallTextureNatives();
  }
  void TearDown() override {
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    FakeTest::TearDown();
  }
};

TEST_F(TableOnNativesTest, PagesGlyphsAndGpuCopies) {
  const std::vector<uint8_t> raw16 =
      builder::RawImage16(4, 4, std::vector<uint16_t>(16, 0xF800));
  const std::vector<uint8_t> raw32 =
      builder::RawImage32(3, 2, std::vector<uint32_t>(6, 0xFF0000FF));
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
  const int32_t page16 = Texture_CreateFromFileData(raw16.data(), raw16.size(), false);
  const int32_t page32 = Texture_CreateFromFileData(raw32.data(), raw32.size(), true);
  const int32_t notImage = Texture_CreateFromFileData(gif, sizeof gif, false);
  EXPECT_EQ(std::vector<int32_t>({page16, page32, notImage}), std::vector<int32_t>({0, 1, 2}));
  EXPECT_EQ(Texture_GetNativeTexture(page16)->format, kNative565);
  EXPECT_EQ(Texture_GetEntry(page32)->width, 3);
  EXPECT_EQ(Texture_GetEntry(page32)->height, 2);
  EXPECT_TRUE(Texture_Exists(notImage));
  EXPECT_EQ(Texture_GetNativeTexture(notImage), nullptr);

  const uint8_t alpha[2] = {0x80, 0x00};
  const int32_t glyphs = Texture_CreateFromAlpha8(2, 1, alpha);
  const CNativeTexture* g = Texture_GetNativeTexture(glyphs);
  ASSERT_NE(g, nullptr);
  uint32_t first;
  memcpy(&first, g->pixels.data(), 4);
  EXPECT_EQ(first, 0x80FFFFFFu);

  const int32_t target = Texture_CreateEmpty(16, 8, true, false, 4);
  ASSERT_TRUE(Texture_GetNativeTexture(target)->target);
  // Readiness is the GPU copy's existence: none until the first use or a prefetch.
  EXPECT_FALSE(Texture_IsReady(page32));
  for (int32_t id : {page16, page32, glyphs, target}) {
    EXPECT_TRUE(Texture_NativeOps().ensureGPU(Texture_GetNativeTexture(id))) << id;
    EXPECT_TRUE(Texture_IsReady(id)) << id;
  }
  EXPECT_FALSE(Texture_IsReady(notImage));
  Texture_ReleaseNativeAll(false);
  EXPECT_FALSE(Texture_GetNativeTexture(page32)->texture);
  EXPECT_FALSE(Texture_IsReady(page32));
  EXPECT_TRUE(Texture_GetNativeTexture(target)->texture);
  EXPECT_TRUE(Texture_IsReady(target));
  Texture_ReleaseNativeAll(true);
  EXPECT_FALSE(Texture_GetNativeTexture(target)->texture);
  EXPECT_FALSE(Texture_IsReady(target));
}

}  // namespace
