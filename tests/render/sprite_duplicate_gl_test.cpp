// Duplicates of game-data sprites on the GL back end (SDL's offscreen driver over llvmpipe):
// frames read back from a page that holds them scaled down draw at the source frame size, and
// deleting the duplicate leaves the source drawable.
#include <gtest/gtest.h>

#include "image/bitmap.h"
#include "sprite/gl_fixture.h"
#include "sprite/sprite.h"

namespace {

class SpriteGlTest : public spritetest::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    Sprite_FreeAll();
    // The texture table's operations, as the runner's graphics start-up installs them.
    static const SpriteTextureOps ops = {
        .createFromBitmap = [](const CBitmap32& b) { return Texture_CreateFromBitmap(&b); },
        .createFromPixels = nullptr,
        .preload = Texture_Preload,
        .free = Texture_Free,
        .readPixels =
            [](int32_t t, int32_t x, int32_t y, int32_t w, int32_t h) {
              return Graphics_ReadPixelsForward(Texture_GetNativeTexture(t), x, y, w, h);
            },
        .registerEntry = [](const CTexturePageEntry* e) { TextureEntry_Register(e); },
        .forgetEntry = TextureEntry_Forget,
    };
    Sprite_SetTextureOps(&ops);
  }
  static void Fill(CTexturePageEntry* e, std::initializer_list<int16_t> fields) {
    int f = 0;
    for (int16_t v : fields)
      e->Set(static_cast<CTexturePageEntry::Field>(f++), v);
  }
  static uint32_t Pixel(const std::vector<uint8_t>& screen, int x, int y) {
    return GlFixture::Pixel(screen, kW, x, y);
  }
  std::vector<uint8_t> Frame() { return Screen(); }
};

TEST_F(SpriteGlTest, DuplicatesOfPageFramesDrawAtTheSourceSize) {
  // A 2 x 2 green block at (2, 1) of an 8 x 4 page stands for a 4 x 4 frame at half scale.
  std::vector<uint32_t> page(8 * 4, 0);
  for (int y = 1; y < 3; ++y)
    for (int x = 2; x < 4; ++x)
      page[size_t(y) * 8 + size_t(x)] = 0xFF00FF00u;
  const int32_t texture = Texture_CreateFromPixels(8, 4, page.data(), page.size() * 4);
  ASSERT_GE(texture, 0);
  static CTexturePageEntry entries[2];
  Fill(&entries[0], {2, 1, 2, 2, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)});
  // No source width: the factor is taken as 1 and the frame cannot be read back.
  Fill(&entries[1], {2, 1, 0, 2, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)});
  const int32_t game = Sprite_CreateFromSurface();
  CSprite* g = Sprite_Get(game);
  g->width = g->height = 4;
  g->frameCount = 1;
  g->boundingRadius = 6;
  g->frameEntries = {&entries[0]};

  const int32_t copy = Sprite_Duplicate(game);
  ASSERT_GE(copy, 0);
  CSprite* c = Sprite_Get(copy);
  ASSERT_EQ(c->bitmaps.size(), 1u);
  EXPECT_EQ(c->bitmaps[0]->GetWidth(), 2);
  EXPECT_EQ(std::vector<uint32_t>(c->bitmaps[0]->Pixels(), c->bitmaps[0]->Pixels() + 4),
            std::vector<uint32_t>(4, 0xFF00FF00u));
  EXPECT_TRUE(c->ownsEntries);
  EXPECT_EQ(c->frameEntries[0]->Get(CTexturePageEntry::kTargetWidth), 4);
  EXPECT_EQ(c->frameEntries[0]->Get(CTexturePageEntry::kFrameHeight), 4);
  c->DrawSimple(0, 10, 10);
  std::vector<uint8_t> screen = Frame();
  EXPECT_EQ(Pixel(screen, 10, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(screen, 13, 13), 0xFF00FF00u);
  EXPECT_EQ(Pixel(screen, 14, 13), 0xFF000000u);
  // Holding bitmaps, the duplicate can be merged (with itself here).
  c->Merge(*c);
  EXPECT_EQ(c->frameCount, 2);

  ASSERT_TRUE(Sprite_Delete(copy));
  Sprite_Get(game)->DrawSimple(0, 20, 10);
  screen = Frame();
  EXPECT_EQ(Pixel(screen, 20, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(screen, 23, 13), 0xFF00FF00u);

  g->frameEntries = {&entries[1]};
  const int32_t broken = Sprite_Duplicate(game);
  EXPECT_TRUE(Sprite_Get(broken)->bitmaps.empty());
  EXPECT_FALSE(Sprite_Get(broken)->ownsEntries);
}

}  // namespace
