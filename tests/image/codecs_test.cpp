// The PNG, GIF and JPEG decoders and the PNG writer, on fixtures made with the real libraries,
// including every truncation and random damage of each fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/memory.h"
#include "image/codecs.h"
#include "image_fixture.h"

namespace {

using imagetest::Bytes;
using imagetest::ImageTest;

// Decoded pixels of one image, whichever decoder made them.
struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  Bytes rgba;
  bool ok = false;
};

Decoded DecodePng(const Bytes& bytes, bool downscale = false) {
  Decoded d;
  uint8_t* p = PNG_DecodeImage(bytes.data(), bytes.size(), &d.width, &d.height, downscale);
  if (p != nullptr) {
    d.ok = true;
    d.rgba.assign(p, p + size_t(d.width) * size_t(d.height) * 4);
  }
  ReadPNG_Cleanup(p);
  return d;
}

template <typename F>
Decoded DecodeWith(F decoder, const Bytes& bytes) {
  Decoded d;
  uint8_t* p = decoder(bytes.data(), bytes.size(), &d.width, &d.height);
  if (p != nullptr) {
    d.ok = true;
    d.rgba.assign(p, p + size_t(d.width) * size_t(d.height) * 4);
  }
  MemoryManager_Free(p);
  return d;
}

Bytes Rgba(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i)
      out.push_back(uint8_t(w >> (8 * i)));
  }
  return out;
}

TEST_F(ImageTest, PngRoundTripsThroughTheSaveAreaAndStaysInsideIt) {
  const Bytes pixels = Rgba({0xFF0000FF, 0x8000FF00, 0x00FF0000, 0xFFFFFFFF, 0x01020304, 0});
  ASSERT_TRUE(write_png_file("shots/new/a.png", pixels.data(), 3, 2));
  std::string written = test::ReadFile(save_ + "/shots/new/a.png");
  ASSERT_FALSE(written.empty());
  Decoded d = DecodePng(Bytes(written.begin(), written.end()));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 2);
  EXPECT_EQ(d.rgba, pixels);

  EXPECT_FALSE(write_png_file("../../x.png", pixels.data(), 3, 2));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/x.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root_).parent_path() / "x.png"));
}

TEST_F(ImageTest, PngColourTypesAndDepthsGiveEightBitRgba) {
  struct Case {
    const char* name;
    imagetest::PngSpec spec;
    Bytes expected;
  } cases[] = {
      {"palette with tRNS keeps per-pixel alpha",
       {.width = 2, .colourType = 3, .depth = 8, .rows = {0, 1},
        .rgbPalette = {10, 20, 30, 40, 50, 60}, .alphas = {0, 128}},
       {10, 20, 30, 0, 40, 50, 60, 128}},
      {"palette without tRNS is opaque",
       {.width = 2, .colourType = 3, .depth = 8, .rows = {1, 0},
        .rgbPalette = {10, 20, 30, 40, 50, 60}},
       {40, 50, 60, 255, 10, 20, 30, 255}},
      {"16-bit RGBA keeps the high bytes",
       {.width = 1, .colourType = 6, .depth = 16, .rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
       {0x12, 0x56, 0x9A, 0xDE}},
      {"2-bit grey expands to 8 bits",
       {.width = 4, .colourType = 0, .depth = 2, .rows = {0b00011011}},
       {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
      {"16-bit grey with alpha",
       {.width = 1, .colourType = 4, .depth = 16, .rows = {0x40, 0x00, 0x80, 0xFF}},
       {0x40, 0x40, 0x40, 0x80}},
      {"8-bit RGB gets alpha 255",
       {.width = 1, .colourType = 2, .depth = 8, .rows = {1, 2, 3}},
       {1, 2, 3, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = DecodePng(imagetest::EncodePng(c.spec));
    ASSERT_TRUE(d.ok) << console_.text;
    EXPECT_EQ(d.rgba, c.expected);
  }
}

TEST_F(ImageTest, DecodesAreIndependent) {
  const Bytes a = imagetest::EncodeRgbaPng(1, 1, Rgba({0xFF0000FF}));
  const Bytes b = imagetest::EncodeRgbaPng(2, 1, Rgba({0xFF00FF00, 0xFFFF0000}));
  int32_t wa, ha, wb, hb;
  uint8_t* pa = PNG_DecodeImage(a.data(), a.size(), &wa, &ha, false);
  uint8_t* pb = PNG_DecodeImage(b.data(), b.size(), &wb, &hb, false);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(wa, 1);
  EXPECT_EQ(wb, 2);
  int32_t w, h;
  // A size query between the two leaves both images alone.
  EXPECT_TRUE(PNG_GetImageSize(b.data(), b.size(), &w, &h));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(Bytes(pa, pa + 4), Rgba({0xFF0000FF}));
  EXPECT_EQ(Bytes(pb, pb + 8), Rgba({0xFF00FF00, 0xFFFF0000}));
  ReadPNG_Cleanup(pa);
  ReadPNG_Cleanup(pb);
}

TEST_F(ImageTest, NonPngBytesFailWithBothMessages) {
  const Bytes gif = imagetest::EncodeGif({.raster = {0}, .rgbColours = {0, 0, 0, 255, 255, 255}});
  int32_t w = 0;
  int32_t h = 0;
  EXPECT_EQ(PNG_DecodeImage(gif.data(), gif.size(), &w, &h, false), nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(console_.text, "Not a PNGReadPNG :: a PNG error occured");
  EXPECT_FALSE(PNG_GetImageSize(gif.data(), gif.size(), &w, &h));
}

TEST_F(ImageTest, DownscaleHalvesWhileTheGlobalScaleAllows) {
  struct Case {
    int32_t scale, width, height, expectWidth, expectHeight;
  } cases[] = {{4, 64, 32, 16, 8}, {4, 3, 100, 1, 50}, {1, 64, 32, 64, 32}, {2, 5, 5, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at scale " << c.scale);
    Codec_SetTextureGlobalScale(c.scale);
    Bytes pixels(size_t(c.width) * size_t(c.height) * 4, 200);
    Decoded d = DecodePng(imagetest::EncodeRgbaPng(c.width, c.height, pixels), true);
    EXPECT_EQ(d.width, c.expectWidth);
    EXPECT_EQ(d.height, c.expectHeight);
  }
  Codec_SetTextureGlobalScale(1);
  // Each target pixel averages its 2 x 2 block, truncating, alpha included.
  Bytes block = Rgba({0x04000001, 0x00000002, 0x01000003, 0x00000004});
  Bytes out(4);
  PNG_Downsample(1, 1, block.data(), 2, 2, block.data());
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), Rgba({0x01000002}));
}

TEST_F(ImageTest, GifFirstImageWithinTheScreen) {
  // 4 x 1 palette; index 5 is transparent where the graphic control block says so.
  std::vector<uint8_t> colours;
  for (int i = 0; i < 8; ++i)
    colours.insert(colours.end(), {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 30)});
  Decoded d = DecodeWith(GIF_DecodeToRGBA,
                         imagetest::EncodeGif({.screenWidth = 3, .screenHeight = 2, .width = 3,
                                               .height = 2, .raster = {5, 1, 5, 2, 5, 7},
                                               .rgbColours = colours, .transparent = 5}));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.rgba.size(), 24u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(d.rgba[size_t(i) * 4 + 3], (i % 2 == 0) ? 0 : 255) << "pixel " << i;
  EXPECT_EQ(Bytes(d.rgba.begin() + 4, d.rgba.begin() + 8), Bytes({10, 20, 30, 255}));

  // A smaller image placed inside the screen, interlaced: only its rectangle is drawn.
  Bytes raster(2 * 9);
  for (size_t i = 0; i < raster.size(); ++i)
    raster[i] = uint8_t(1 + i % 2);
  d = DecodeWith(GIF_DecodeToRGBA,
                 imagetest::EncodeGif({.screenWidth = 4, .screenHeight = 10, .left = 1, .top = 1,
                                       .width = 2, .height = 9, .interlace = true,
                                       .raster = raster, .rgbColours = colours}));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 4);
  EXPECT_EQ(d.height, 10);
  auto px = [&](int x, int y) { return Bytes(d.rgba.begin() + (y * 4 + x) * 4, d.rgba.begin() + (y * 4 + x) * 4 + 4); };
  EXPECT_EQ(px(0, 0), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(px(1, 1), Bytes({10, 20, 30, 255}));
  EXPECT_EQ(px(2, 9), Bytes({20, 40, 60, 255}));
  EXPECT_EQ(px(3, 5), Bytes({0, 0, 0, 0}));

  // Indices past a 2-entry table read as transparent black; a file without an image gives null.
  d = DecodeWith(GIF_DecodeToRGBA, imagetest::EncodeGif({.width = 1, .height = 1, .raster = {3},
                                                         .rgbColours = {9, 9, 9, 8, 8, 8}}));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.rgba, Bytes({0, 0, 0, 0}));
  d = DecodeWith(GIF_DecodeToRGBA, imagetest::EncodeGif({.rgbColours = {9, 9, 9, 8, 8, 8}, .image = false}));
  EXPECT_FALSE(d.ok);
}

TEST_F(ImageTest, JpegGreyAndFatalErrors) {
  Bytes grey(16 * 8);
  for (size_t i = 0; i < grey.size(); ++i)
    grey[i] = uint8_t(i * 2);
  Decoded d = DecodeWith(JPEG_DecodeToRGBA, imagetest::EncodeJpeg(16, 8, 1, grey));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 16);
  for (size_t i = 0; i < d.rgba.size(); i += 4) {
    EXPECT_EQ(d.rgba[i], d.rgba[i + 1]);
    EXPECT_EQ(d.rgba[i], d.rgba[i + 2]);
    EXPECT_EQ(d.rgba[i + 3], 255);
  }
  Bytes colour(8 * 8 * 3, 0);
  for (size_t i = 0; i < colour.size(); i += 3)
    colour[i] = 250;  // red
  d = DecodeWith(JPEG_DecodeToRGBA, imagetest::EncodeJpeg(8, 8, 3, colour));
  ASSERT_TRUE(d.ok);
  EXPECT_GT(d.rgba[0], 240);
  EXPECT_LT(d.rgba[1], 10);

  // Not a JPEG: libjpeg fails fatally; the decoder reports it and the next decode still works.
  console_.text.clear();
  d = DecodeWith(JPEG_DecodeToRGBA, Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
  EXPECT_FALSE(d.ok);
  EXPECT_NE(console_.text.find("JPEG_DecodeToRGBA :: "), std::string::npos);
  EXPECT_TRUE(DecodeWith(JPEG_DecodeToRGBA, imagetest::EncodeJpeg(16, 8, 1, grey)).ok);
}

// Every truncation and a thousand random damages of each fixture: an image or null with a
// console line, never a read outside the data (ASan).
TEST_F(ImageTest, DamagedImagesFailCleanly) {
  Bytes rgba(6 * 5 * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = uint8_t(i * 7);
  Bytes raster(6 * 5);
  for (size_t i = 0; i < raster.size(); ++i)
    raster[i] = uint8_t(i % 4);
  Bytes grey(6 * 5, 90);
  struct Fixture {
    const char* name;
    Bytes bytes;
    uint8_t* (*decode)(const void*, size_t, int32_t*, int32_t*);
  } fixtures[] = {
      {"png", imagetest::EncodeRgbaPng(6, 5, rgba),
       [](const void* p, size_t n, int32_t* w, int32_t* h) {
         uint8_t* out = PNG_DecodeImage(p, n, w, h, false);
         if (out == nullptr) return out;
         auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(*w) * *h * 4, "test", 0, false));
         memcpy(copy, out, size_t(*w) * size_t(*h) * 4);
         ReadPNG_Cleanup(out);
         return copy;
       }},
      {"gif", imagetest::EncodeGif({.screenWidth = 6, .screenHeight = 5, .width = 6, .height = 5,
                                    .raster = raster, .rgbColours = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
       GIF_DecodeToRGBA},
      {"jpeg", imagetest::EncodeJpeg(6, 5, 1, grey), JPEG_DecodeToRGBA},
  };
  std::mt19937 random(12345);
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    auto check = [&](const Bytes& damaged) {
      console_.text.clear();
      int32_t w = 0;
      int32_t h = 0;
      // An exact-size copy, so ASan sees any read past the end.
      auto* exact = static_cast<uint8_t*>(malloc(damaged.empty() ? 1 : damaged.size()));
      if (!damaged.empty()) memcpy(exact, damaged.data(), damaged.size());
      uint8_t* out = f.decode(exact, damaged.size(), &w, &h);
      free(exact);
      if (out == nullptr) {
        EXPECT_FALSE(console_.text.empty());
      } else {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        MemoryManager_Free(out);
      }
    };
    for (size_t n = 0; n < f.bytes.size(); ++n)
      check(Bytes(f.bytes.begin(), f.bytes.begin() + long(n)));
    for (int round = 0; round < 1000; ++round) {
      Bytes damaged = f.bytes;
      for (int flips = 1 + int(random() % 4); flips > 0; --flips)
        damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
      check(damaged);
    }
  }
}

}  // namespace
