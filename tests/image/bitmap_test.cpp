// CBitmap32's pixel operations, TBitmap blocks and BitmapLoader frames.
#include "image/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/memory.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;

// A bitmap holding these words, row by row.
CBitmap32 Make(int32_t w, int32_t h, std::vector<uint32_t> words) {
  CBitmap32 b(w, h, 0);
  memcpy(b.Pixels(), words.data(), words.size() * 4);
  return b;
}

std::vector<uint32_t> Words(const CBitmap32& b) {
  if (!b.IsValid()) return {};
  return std::vector<uint32_t>(b.Pixels(), b.Pixels() + size_t(b.GetWidth()) * b.GetHeight());
}

TEST(Bitmap32, PixelOperations) {
  struct Case {
    const char* name;
    std::function<std::vector<uint32_t>()> run;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"a 0 x 0 bitmap is 1 x 1, red and blue exchanged",
       [] {
         CBitmap32 b(0, -3, 0x112233);
         return std::vector<uint32_t>{uint32_t(b.GetWidth()), uint32_t(b.GetHeight()), b.Pixels()[0]};
       },
       {1, 1, 0xFF332211}},
      {"a pure-red key clears every red pixel and bleeds the neighbour's colour into it",
       [] {
         CBitmap32 b = Make(3, 2, {kRed, kGreen, kRed, kRed, kBlue, kRed});
         b.RemoveBackground();
         return Words(b);
       },
       // (0,0) takes its right neighbour, (2,0) its left, (0,1) and (2,1) the blue between.
       {0x0000FF00, kGreen, 0x0000FF00, 0x00FF0000, kBlue, 0x00FF0000}},
      {"bleeding never takes a colour given earlier in the same pass",
       [] {
         CBitmap32 b = Make(3, 1, {0, 0, kGreen});
         b.BleedColours();
         return Words(b);
       },
       {0, 0x0000FF00, kGreen}},
      {"an opaque pixel with two transparent neighbours ends at alpha 191",
       [] {
         CBitmap32 b = Make(3, 3, {kRed, kRed, kRed, kRed, kRed, 0, kRed, 0, kRed});
         b.SmoothEdges();
         return std::vector<uint32_t>{b.Pixels()[4] >> 24, b.Pixels()[0] >> 24, b.Pixels()[8] >> 24};
       },
       {191, 255, 191}},
      {"GetOpaqueRect of a transparent 8 x 4 bitmap",
       [] {
         CBitmap32 b(8, 4, 0);
         memset(b.Pixels(), 0, 8 * 4 * 4);
         OpaqueRect r = b.GetOpaqueRect();
         return std::vector<uint32_t>{uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)};
       },
       {7, 3, 0, 0}},
      {"GetOpaqueRect bounds the opaque pixels",
       [] {
         CBitmap32 b = Make(3, 3, {0, 0, 0, 0, 0, kRed, 0, kRed, 0});
         OpaqueRect r = b.GetOpaqueRect();
         return std::vector<uint32_t>{uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)};
       },
       {1, 1, 2, 2}},
      {"Resize 4 x 4 to 2 x 2 takes (0,0), (2,0), (0,2), (2,2)",
       [] {
         std::vector<uint32_t> words(16);
         for (uint32_t i = 0; i < 16; ++i) words[i] = 0xFF000000 | i;
         CBitmap32 b = Make(4, 4, words);
         b.Resize(2, 2);
         return Words(b);
       },
       {0xFF000000, 0xFF000002, 0xFF000008, 0xFF00000A}},
      {"SetAlphaFrom takes the other's grey where it is lower",
       [] {
         CBitmap32 b = Make(2, 1, {0x80FFFFFF, 0xFF000000});
         CBitmap32 mask = Make(1, 1, {0xFF0000FF});  // (255 + 0 + 0) / 3 = 85
         b.SetAlphaFrom(mask);
         return Words(b);
       },
       {0x55FFFFFF, 0xFF000000}},
      {"a sub-rectangle inside the source",
       [] { return Words(CBitmap32(Make(3, 2, {1, 2, 3, 4, 5, 6}), 1, 0, 2, 2)); },
       {2, 3, 5, 6}},
      {"a sub-rectangle one pixel too wide is empty",
       [] { return Words(CBitmap32(Make(3, 2, {1, 2, 3, 4, 5, 6}), 1, 0, 3, 2)); },
       {}},
      {"a sub-rectangle with a negative origin is empty",
       [] { return Words(CBitmap32(Make(3, 2, {1, 2, 3, 4, 5, 6}), -1, 0, 2, 2)); },
       {}},
      {"a 32-bit TBitmap converts opaque, or keeps its alpha",
       [] {
         CBitmap32 src = Make(2, 1, {0x10203040, 0x00506070});
         std::unique_ptr<TBitmap> t = src.CreateTBitmap();
         CBitmap32 opaque(t.get(), false, false);
         CBitmap32 kept(t.get(), false, false, true);
         return std::vector<uint32_t>{Words(opaque)[0], Words(opaque)[1], Words(kept)[0], Words(kept)[1]};
       },
       {0xFF203040, 0xFF506070, 0x10203040, 0x00506070}},
      {"a 24-bit TBitmap converts; an 8-bit one gives an empty bitmap",
       [] {
         TBitmap t;
         t.SetFormat(BITMAP_FORMAT_24);
         t.SetWidth(2);
         t.SetHeight(1);
         int32_t pitch = 0;
         uint8_t* p = t.Lock(0, nullptr, &pitch);
         const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
         memcpy(p, rgb, sizeof rgb);
         TBitmap grey;
         grey.SetFormat(BITMAP_FORMAT_8);
         grey.SetWidth(2);
         grey.SetHeight(1);
         grey.Lock(0, nullptr, nullptr);
         std::vector<uint32_t> out = Words(CBitmap32(&t, false, false));
         out.push_back(uint32_t(pitch));
         out.push_back(CBitmap32(&grey, false, false).IsValid());
         return out;
       },
       {0xFF030201, 0xFF060504, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST(Bitmap32, LoaderFramesAndBlocks) {
  const uint32_t pixels[] = {kRed, kGreen, kBlue, 0};
  std::unique_ptr<BitmapLoader> loader =
      BitmapLoader_Create(reinterpret_cast<const uint8_t*>(pixels), 2, 2);
  ASSERT_NE(loader, nullptr);
  EXPECT_FALSE(loader->HasFrames());
  EXPECT_EQ(loader->GetFrameCount(), 1);
  EXPECT_EQ(loader->GetFrame(1), nullptr);
  EXPECT_EQ(loader->GetFrame(-1), nullptr);
  std::unique_ptr<IBitmap> frame = loader->GetFrame(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetWidth(), 2);
  EXPECT_EQ(frame->GetFormat(), BITMAP_FORMAT_32);
  CBitmap32 copy(frame.get(), false, false, true);
  EXPECT_EQ(Words(copy), std::vector<uint32_t>(pixels, pixels + 4));

  // A block whose header promises more pixels than it holds is refused.
  TBitmap t;
  uint8_t* owned = static_cast<uint8_t*>(MemoryManager_Alloc(60, "test", 0, true));
  owned[8] = 52;
  owned[16] = 3;  // 3 x 1 pixels need 12 bytes after the header; 8 are there
  owned[20] = 1;
  EXPECT_FALSE(t.Attach(owned, 60));
  EXPECT_EQ(t.GetWidth(), 0);
  EXPECT_EQ(BitmapLoader_Create(reinterpret_cast<const uint8_t*>(pixels), 0, 2), nullptr);
  EXPECT_FALSE(CBitmap32(1 << 20, 1 << 20, 0).IsValid());
}

}  // namespace
