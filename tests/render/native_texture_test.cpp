// Native textures: sizes and padding, "RAW " pages, mip chains, oversized and malformed
// images.
#include "render/native_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_fixture.h"
#include "png_fixture.h"
#include "gl_display.h"
#include "render/matrix.h"
#include "render/vertex_builder.h"

namespace {

using rendertest::FakeTest;

std::vector<uint8_t> Raw(int32_t w, int32_t h, uint32_t type, size_t pixelBytes) {
  std::vector<uint8_t> b(16 + pixelBytes, 0);
  memcpy(b.data(), "RAW ", 4);
  memcpy(b.data() + 4, &w, 4);
  memcpy(b.data() + 8, &h, 4);
  memcpy(b.data() + 12, &type, 4);
  return b;
}

TEST_F(FakeTest, ImagesRoundUpToPowersOfTwoAndPadTheirLastColumnAndRow) {
  std::vector<uint32_t> image(100 * 60);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint32_t>(i);
  TextureInfo info;
  CNativeTexture* t = NativeTexture_CreateFromPixels(image.data(), 100, 60, &info);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 128);
  EXPECT_EQ(info.height, 64);
  EXPECT_EQ(info.bitsPerPixel, 32);
  const auto* p = reinterpret_cast<const uint32_t*>(t->pixels.data());
  auto at = [&](int x, int y) { return p[y * 128 + x]; };
  EXPECT_EQ(at(99, 10), image[10 * 100 + 99]);
  EXPECT_EQ(at(100, 10), at(99, 10));
  EXPECT_EQ(at(42, 60), at(42, 59));
  EXPECT_EQ(at(100, 60), at(99, 59));
  EXPECT_EQ(at(101, 10), 0u);
  // A source wider than the texture is cut to it.
  std::vector<uint32_t> wide(300 * 2, 7);
  NativeTexture_SetPixels(t, 300, 2, wide.data());
  EXPECT_EQ(at(127, 1), 7u);
  NativeTexture_Free(t);
}

TEST_F(FakeTest, ImageDataThatIsNoImageGivesNull) {
  const std::vector<uint8_t> junk = {'G', 'I', 'F', '8', 0, 0, 0, 0};
  EXPECT_EQ(NativeTexture_CreateFromImageData(junk.data(), junk.size(), nullptr, 1), nullptr);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"header only", Raw(4, 4, 0, 0)},
      {"one byte short", Raw(4, 4, 0, 63)},
      {"16-bit one short", Raw(4, 4, 1, 31)},
      {"zero width", Raw(0, 4, 0, 64)},
      {"negative height", Raw(4, -1, 0, 64)},
      {"shorter than a header", std::vector<uint8_t>{'R', 'A', 'W', ' ', 4, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NativeTexture_CreateFromImageData(c.data.data(), c.data.size(), nullptr, 1), nullptr) << c.what;
  const std::vector<uint8_t> ok = Raw(4, 4, 1, 32);
  TextureInfo info;
  CNativeTexture* t = NativeTexture_CreateFromImageData(ok.data(), ok.size(), &info, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.format, kNative565);
  EXPECT_EQ(info.bitsPerPixel, 16);
  NativeTexture_Free(t);
}

TEST_F(FakeTest, ATextureBeyondTheLargestSideShowsTheMessageAndDrawsWhite) {
  const std::vector<uint8_t> raw = Raw(20000, 2, 0, 20000 * 2 * 4);
  CNativeTexture* t = NativeTexture_CreateFromImageData(raw.data(), raw.size(), nullptr, 1);
  ASSERT_NE(t, nullptr);
  Texture_SetStage(0, t);
  EXPECT_NE(std::string(output_.Text()).find(
                "Attempting to create a texture of size 20000 x 2 in SetupD3DTexture, this is bigger "
                "than the maximum allowable dimension (16384)\n"),
            std::string::npos)
      << output_.Text();
  EXPECT_EQ(Texture_GetStage(0), nullptr);
  // The stage shows the white texture.
  gpu::Record last{};
  for (const gpu::Record& r : fake()->Log())
    if (r.op == gpu::Op::kSetResources) last = r;
  EXPECT_EQ(last.c, Texture_White()->view.id);
  NativeTexture_Free(t);
}

class GlTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rendertest::StartGlDisplay(4, 4));
    GPUState().SetDefaults();
    GPUState().FlushAll();
    float identity[16];
    Matrix_SetIdentity(identity);
    Matrix_SetWorldViewProjection(identity, identity, identity);
  }
  void TearDown() override { Display_ResetForTests(); }
};

TEST_F(GlTextureTest, SixteenBitPagesKeepRedInTheTopFiveBits) {
  std::vector<uint8_t> raw = Raw(2, 1, 1, 4);
  const uint16_t red = 0xF800, blue = 0x001F;
  memcpy(raw.data() + 16, &red, 2);
  memcpy(raw.data() + 18, &blue, 2);
  CNativeTexture* t = NativeTexture_CreateFromImageData(raw.data(), raw.size(), nullptr, 1);
  ASSERT_NE(t, nullptr);
  NativeTexture_EnsureGPU(t, false, 0);
  ASSERT_TRUE(t->texture);
  // Drawn through the textured pair onto the frame: left half red, right half blue.
  Display_BeginFrame();
  GPUState().SetSamplerState(0, kSsMagFilter, 0);
  GPUState().SetRenderState(kRsBlendEnable, 0);
  struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(kPrTriangleStrip, t, kVertexTexColourPos, 4));
  v[0] = {0, 1, 0xFFFFFFFFu, -1, -1, 0.5f};
  v[1] = {0, 0, 0xFFFFFFFFu, -1, 1, 0.5f};
  v[2] = {1, 1, 0xFFFFFFFFu, 1, -1, 0.5f};
  v[3] = {1, 0, 0xFFFFFFFFu, 1, 1, 0.5f};
  VertexBuilder_Flush();
  const auto px = rendertest::ReadBack(Texture_BackBuffer()->texture, 4, 4, gpu::Format::kR8G8B8A8Unorm);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3 * 4 + 0], 0);
  EXPECT_EQ(px[3 * 4 + 2], 255);
  NativeTexture_Free(t);
}

TEST_F(GlTextureTest, MipLevelsAreBoxAverages) {
  // 4 x 2: each 2 x 2 block's average is the next level's pixel; then pairs down to 1 x 1.
  std::vector<uint32_t> image = {0x00000000, 0x04040404, 0x10101010, 0x20202020,
                                 0x08080808, 0x0C0C0C0C, 0x30303030, 0x40404040};
  CNativeTexture* t = NativeTexture_CreateFromPixels(image.data(), 4, 2, nullptr);
  NativeTexture_EnsureGPU(t, false, 1);
  ASSERT_TRUE(t->mipsBuilt);
  gpu::Device* d = Display_Device();
  for (const auto& [level, w, want] : {std::tuple{1u, 2u, std::vector<uint8_t>{0x06, 0x28}},
                                       std::tuple{2u, 1u, std::vector<uint8_t>{0x17}}}) {
    gpu::Texture2DDesc s;
    s.width = 4;
    s.height = 2;
    s.mipLevels = 3;
    s.usage = gpu::Usage::kStaging;
    s.bind = 0;
    gpu::Texture staging;
    ASSERT_EQ(d->CreateTexture2D(s, nullptr, &staging), gpu::kOk);
    d->CopySubresourceRegion(staging, level, 0, 0, t->texture, level, nullptr);
    gpu::Mapped m;
    ASSERT_EQ(d->MapTexture(staging, level, gpu::MapType::kRead, &m), gpu::kOk);
    for (uint32_t x = 0; x < w; ++x)
      EXPECT_EQ(static_cast<uint8_t*>(m.data)[x * 4], want[x]) << "level " << level << " x " << x;
    d->Release(&staging);
  }
  // A stage without mip maps rebuilds the copy without them at the next bind.
  NativeTexture_EnsureGPU(t, false, 0);
  EXPECT_FALSE(t->mipsBuilt);
  NativeTexture_Free(t);
}

}  // namespace

namespace {

using rendertest::MakePng;

TEST_F(FakeTest, PngStreamsAreReadOnlyWithinTheirSize) {
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<uint8_t> png = MakePng(3, 1, rgba);
  TextureInfo info;
  CNativeTexture* t = NativeTexture_CreateFromImageData(png.data(), png.size(), &info, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 1);
  NativeTexture_EnsureGPU(t, false, 0);
  ASSERT_TRUE(t->texture);
  EXPECT_EQ(fake()->Describe(t->texture)->width, 3u);
  NativeTexture_Free(t);
  // Cut short: the size is still read, but nothing decodes past the end, and no GPU copy is
  // made.
  const size_t cut = png.size() - 20;
  t = NativeTexture_CreateFromImageData(png.data(), cut, &info, 1);
  ASSERT_NE(t, nullptr);
  NativeTexture_EnsureGPU(t, false, 0);
  EXPECT_FALSE(t->texture);
  NativeTexture_Free(t);
  // Cut inside the header: 1 x 1 and a console line.
  t = NativeTexture_CreateFromImageData(png.data(), 12, &info, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 1);
  EXPECT_NE(std::string(debug_.Text()).find("an error occured"), std::string::npos) << debug_.Text();
  NativeTexture_Free(t);
}

}  // namespace

namespace {

TEST_F(FakeTest, FlushDropsTheGpuCopyAndRectUpdatesAreClipped) {
  std::vector<uint32_t> image(4 * 4, 0x11223344u);
  CNativeTexture* t = NativeTexture_CreateFromPixels(image.data(), 4, 4, nullptr);
  Texture_Prefetch(t);
  ASSERT_TRUE(t->texture);
  fake()->ClearLog();
  EXPECT_TRUE(NativeTexture_UpdateRect(t, 2, 2, 100, 100));
  ASSERT_EQ(fake()->Count(gpu::Op::kUpdate), 1u);
  EXPECT_FALSE(NativeTexture_UpdateRect(nullptr, 0, 0, 1, 1));
  Texture_Flush(t);
  EXPECT_FALSE(t->texture);
  Texture_SetStage(1, t);  // made again on use
  EXPECT_TRUE(t->texture);
  NativeTexture_Free(t);
}

}  // namespace
