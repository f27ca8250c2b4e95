// Sprites read from builder-made SPRT, TPAG and TXTR chunks by the real loader: records,
// frames, boxes, the skeleton banner and hostile records; then masks and the precise tests.
#include "sprite/sprite.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/host_fixture.h"
#include "image/bitmap.h"

namespace {

using builder::GameDataBuilder;
using builder::PackImage;
using builder::SpriteDef;
using hosttest::BodyOf;
using hosttest::Build;
using hosttest::Get32;
using hosttest::Put32;

class SpriteTest : public hosttest::HostTest {
 protected:
  static GameDataBuilder Game(std::vector<SpriteDef> sprites, int32_t major = 2) {
    GameDataBuilder b;
    b.header.major_version = major;
    b.rooms.push_back({.name = "rm_a"});
    b.sprites = std::move(sprites);
    return b;
  }
  // Four 22-byte entries whose source x is their index, on page 0.
  static void FourEntries(GameDataBuilder& b) {
    for (int16_t i = 0; i < 4; ++i)
      b.texture_entries.push_back({.source_x = i, .source_width = 8, .source_height = 8});
  }
  static size_t RecordOf(const std::vector<uint8_t>& bytes, size_t i) {
    return Get32(bytes, BodyOf(bytes, "SPRT") + 4 + 4 * i);
  }
};

TEST_F(SpriteTest, RecordsFramesAndRadius) {
  GameDataBuilder b = Game({
      {.empty = true},
      {.name = "spr_centre", .width = 32, .height = 32, .origin_x = 16, .origin_y = 16},
      {.name = "spr_corner", .width = 32, .height = 32, .bbox_right = 31, .bbox_bottom = 30,
       .bbox_top = 1, .collision_kind = 2, .frames = {0, 1, 2, 3}},
      {.name = "spr_ext", .extended = true, .speed = 12.5f, .speed_type = 1, .frames = {0, 1}},
      {.name = "spr_ext2", .extended = true, .record_version = 2, .frames = {2}},
  });
  FourEntries(b);
  ASSERT_TRUE(Load(b)) << Log();
  EXPECT_EQ(Sprite_GetCount(), 5);
  EXPECT_EQ(Sprite_CountAllocated(), 4);
  EXPECT_FALSE(Sprite_Exists(0));
  EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(5), "<undefined>");
  EXPECT_EQ(Sprite_FindByName("spr_corner"), 2);
  EXPECT_EQ(Sprite_FindByName("nope"), -1);

  EXPECT_EQ(Sprite_Get(1)->boundingRadius, 23);
  CSprite* corner = Sprite_Get(2);
  EXPECT_EQ(corner->boundingRadius, 46);
  EXPECT_STREQ(corner->GetName(), "spr_corner");
  EXPECT_EQ((SpriteRect{corner->bboxLeft, corner->bboxTop, corner->bboxRight, corner->bboxBottom}),
            (SpriteRect{0, 1, 31, 30}));
  EXPECT_TRUE(corner->rotatedRect);
  EXPECT_FALSE(corner->precise);
  EXPECT_EQ(corner->frameCount, 4);
  const SpriteTexture last = corner->GetTexture(-1);
  ASSERT_NE(last.entry, nullptr);
  EXPECT_EQ(last.entry->Get(CTexturePageEntry::kSourceX), 3);
  EXPECT_EQ(corner->GetTexture(5).entry, corner->frameEntries[1]);

  EXPECT_EQ(Sprite_Get(3)->frameCount, 2) << "version-2 data reads the body's count";
  EXPECT_EQ(Sprite_Get(3)->playbackSpeed, 12.5f);
  EXPECT_EQ(Sprite_Get(3)->speedType, 1);
  EXPECT_EQ(Sprite_Get(4)->frameCount, 1) << "record version 2 has a sequence word first";

  // Older game data: the extended record has no frames.
  ASSERT_TRUE(Load(Game({{.name = "spr_ext", .extended = true, .frames = {}}}, 1))) << Log();
  EXPECT_EQ(Sprite_Get(0)->frameCount, 0);
}

TEST_F(SpriteTest, BoxModesAndTransparentFrames) {
  CSprite s;
  s.bboxLeft = 1, s.bboxTop = 2, s.bboxRight = 3, s.bboxBottom = 4;
  for (int32_t mode : {0, 1}) {
    s.bboxMode = mode;
    s.SetBBox(9, 9, 9, 9);
    EXPECT_EQ(s.bboxLeft, 1) << "mode " << mode;
  }
  s.SetBBoxMode(3);
  EXPECT_EQ(s.bboxMode, 1);
  s.SetBBoxMode(2);
  s.SetBBox(5, 6, 7, 8);
  EXPECT_EQ((SpriteRect{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
            (SpriteRect{5, 6, 7, 8}));

  // Fully transparent frames leave the automatic box at its starting values.
  std::vector<std::unique_ptr<CBitmap32>> frames;
  for (int i = 0; i < 2; ++i) {
    frames.push_back(std::make_unique<CBitmap32>(6, 4, 0));
    for (int p = 0; p < 24; ++p)
      frames.back()->Pixels()[p] = 0x00FFFFFF;
  }
  CSprite t;
  t.SetBitmaps(std::move(frames));
  t.ComputeBoundingBox();
  EXPECT_EQ((SpriteRect{t.bboxLeft, t.bboxTop, t.bboxRight, t.bboxBottom}),
            (SpriteRect{5, 3, 0, 0}));
}

TEST_F(SpriteTest, SkeletonRecordsPrintTheBannerAndLoadingGoesOn) {
  const SpriteDef skeleton{.name = "spr_spine", .extended = true, .kind = 2,
                           .skeleton_json = "{}", .skeleton_atlas = "atlas",
                           .skeleton_textures = {{1, 2, 3}}};
  SpriteDef second = skeleton;
  second.name = "spr_spine2";
  second.skeleton_version = 1;
  ASSERT_TRUE(Load(Game({skeleton, second, {.name = "spr_after", .frames = {}}}))) << Log();
  const std::string bangs(77, '!');
  const std::string log = Log();
  const std::string first = bangs + "\n" + bangs + "\nSpine Error Detected: spr_spine - \n" +
                            bangs + "\n" + bangs + "\n";
  EXPECT_NE(log.find(first), std::string::npos) << log;
  // The second message carries the first one's text.
  EXPECT_NE(log.find("Spine Error Detected: spr_spine2 - Spine Error Detected: spr_spine - \n\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Sprite_Get(0)->kind, SPRITE_KIND_SKELETON);
  EXPECT_EQ(Sprite_Get(0)->frameCount, SPRITE_SKELETON_FRAMES);
  EXPECT_EQ(Sprite_Get(0)->GetTexture(0), SpriteTexture{});
  EXPECT_TRUE(Sprite_Exists(2));

  // The text stays bounded however many records fail.
  std::vector<SpriteDef> many(40, skeleton);
  ASSERT_TRUE(Load(Game(many)));
  EXPECT_LE(Sprite_SkeletonErrorText().size(), 1024u);
}

TEST_F(SpriteTest, HostileRecordsFailTheLoadWithAMessage) {
  struct Case {
    const char* name;
    SpriteDef sprite;
    std::function<void(std::vector<uint8_t>&, size_t record)> damage;
    const char* message;
  };
  const SpriteDef plain{.name = "spr", .width = 10, .height = 2, .frames = {0},
                        .masks = {{0, 0, 0, 0}}};
  const Case cases[] = {
      {"record past the chunk", plain,
       [](auto& b, size_t) { Put32(b, BodyOf(b, "SPRT") + 4, uint32_t(b.size() - 8)); },
       "record does not fit"},
      {"name past the file", plain, [](auto& b, size_t r) { Put32(b, r, 0xFFFFFF00u); },
       "name lies outside"},
      {"unterminated name", plain,
       [](auto& b, size_t r) {
         Put32(b, r, uint32_t(b.size() - 1));
         b.back() = 'x';
       },
       "not terminated"},
      {"frame entry past the file", plain, [](auto& b, size_t r) { Put32(b, r + 60, 0x7FFFFFF0u); },
       "lies outside the file"},
      {"too many mask bytes", {.name = "spr", .width = 10, .height = 2, .mask_count = 1000},
       nullptr, "do not fit the chunk"},
      {"absurd size", {.name = "spr", .width = 1 << 30, .height = 2}, nullptr, "out of range"},
      {"absurd frame count", {.name = "spr", .frame_count = 0x3FFFFFFF}, nullptr,
       "frame entries do not fit"},
      {"negative frame count", {.name = "spr", .frame_count = -5}, nullptr, "frame count -5"},
      {"absurd sprite count", plain, [](auto& b, size_t) { Put32(b, BodyOf(b, "SPRT"), 0x40000000u); },
       "sprites do not fit"},
      {"skeleton JSON past the chunk",
       {.name = "spr", .extended = true, .kind = 2, .skeleton_json_length = 0x7FFFFFFF}, nullptr,
       "skeleton JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataBuilder b = Game({c.sprite});
    FourEntries(b);
    std::vector<uint8_t> bytes = Build(b);
    if (c.damage) c.damage(bytes, RecordOf(bytes, 0));
    ClearLog();
    EXPECT_FALSE(LoadBytes(bytes));
    const std::string log = Log();
    EXPECT_NE(log.find("Bad chunk SPRT"), std::string::npos) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(Sprite_GetCount(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Masks and precise tests
// ---------------------------------------------------------------------------------------------

// A run-time sprite from images whose pixels are solid where `solid(frame, x, y)` holds.
std::unique_ptr<CSprite> ImageSprite(int32_t w, int32_t h, int32_t frames,
                                     const std::function<bool(int, int, int)>& solid) {
  std::vector<std::unique_ptr<CBitmap32>> images;
  for (int f = 0; f < frames; ++f) {
    auto image = std::make_unique<CBitmap32>(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        image->Pixels()[y * w + x] = solid(f, x, y) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
    images.push_back(std::move(image));
  }
  auto s = std::make_unique<CSprite>();
  s->SetBitmaps(std::move(images));
  return s;
}

SpritePose At(int32_t x, int32_t y, SpriteRect box, float xscale = 1.0f) {
  SpritePose p;
  p.x = x, p.y = y, p.box = box, p.xscale = xscale;
  return p;
}

TEST_F(SpriteTest, PackedMasksUnpackOnFirstUse) {
  // A 10-pixel-wide mask: row 0 has only pixel 8 (bit 0x80 of its second byte), row 1 pixel 9.
  GameDataBuilder b = Game({{.name = "spr", .width = 10, .height = 2, .collision_kind = 1,
                             .frames = {0, 1, 2, 3}, .masks = {{0x00, 0x80, 0x00, 0x40}}}});
  FourEntries(b);
  ASSERT_TRUE(Load(b)) << Log();
  CSprite* s = Sprite_Get(0);
  EXPECT_FALSE(s->masksReady);
  s->UnpackMasks();
  ASSERT_TRUE(s->masksReady);
  const std::vector<uint8_t>& m = s->masks[0];
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(m[x], x == 8 ? 1 : 0) << x;
    EXPECT_EQ(m[10 + x], x == 9 ? 1 : 0) << x;
  }
  EXPECT_EQ(s->MaskForFrame(3), &s->masks[0]) << "one mask serves every frame";
  const SpritePose pose = At(0, 0, {0, 0, 9, 1});
  EXPECT_TRUE(s->CollisionPoint(pose, 8, 0));
  EXPECT_FALSE(s->CollisionPoint(pose, 7, 0));
  EXPECT_TRUE(s->CollisionRectangle(pose, {8, 1, 9, 1}));
  EXPECT_FALSE(s->CollisionRectangle(pose, {2, 0, 7, 1}));

  // A mask asked of a game-data sprite leaves none: the tests answer with the box.
  s->BuildCollisionMask(true, 1, {}, 1, 0);
  EXPECT_FALSE(s->masksReady);
  EXPECT_TRUE(s->CollisionPoint(pose, 7, 0));
}

TEST_F(SpriteTest, PreciseTestsMapRoomPixelsToMaskPixels) {
  // 4 x 4, only (0, 0) solid, origin (0, 0).
  auto dot = ImageSprite(4, 4, 1, [](int, int x, int y) { return x == 0 && y == 0; });
  dot->BuildAlphaMasks();
  ASSERT_TRUE(dot->masksReady);
  struct Case {
    const char* name;
    float xscale;
    int32_t px, py;
    bool hit;
  } cases[] = {
      {"the origin pixel", 1, 100, 50, true},
      {"one left of it", 1, 99, 50, false},
      {"mirrored: one left is the origin pixel", -1, 99, 50, true},
      {"mirrored: the position itself", -1, 100, 50, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dot->CollisionPoint(At(100, 50, {96, 50, 103, 53}, c.xscale), c.px, c.py), c.hit)
        << c.name;
  }
  EXPECT_TRUE(dot->CollisionLine(At(100, 50, {100, 50, 103, 53}), 98, 48, 102, 52));
  EXPECT_FALSE(dot->CollisionLine(At(100, 50, {100, 50, 103, 53}), 101, 48, 103, 52));
  EXPECT_TRUE(dot->CollisionEllipse(At(100, 50, {100, 50, 103, 53}), {98, 48, 102, 52}));
  EXPECT_FALSE(dot->CollisionEllipse(At(100, 50, {100, 50, 103, 53}), {101, 51, 103, 53}));

  // Sprite against sprite with xscale -1: column x - 1 is origin x, column x is origin x - 1.
  auto bar = ImageSprite(4, 1, 1, [](int, int x, int) { return x == 2; });
  bar->xOrigin = 2;
  bar->BuildAlphaMasks();
  auto solid = std::make_unique<CSprite>();  // no masks: solid over its frame
  solid->frameCount = 1;
  const SpritePose mirrored = At(100, 0, {96, 0, 103, 0}, -1.0f);
  EXPECT_TRUE(bar->CollisionSprite(mirrored, solid.get(), At(99, 0, {99, 0, 99, 0})));
  EXPECT_FALSE(bar->CollisionSprite(mirrored, solid.get(), At(100, 0, {100, 0, 100, 0})));
  EXPECT_TRUE(bar->CollisionSprite(At(100, 0, {98, 0, 101, 0}), solid.get(),
                                   At(100, 0, {100, 0, 100, 0})));
  SpritePose zeroScale = mirrored;
  zeroScale.xscale = 0;
  EXPECT_FALSE(bar->CollisionSprite(zeroScale, solid.get(), At(99, 0, {99, 0, 99, 0})));
}

TEST_F(SpriteTest, CollisionMasksByKindAndUnion) {
  // Diamond of a 5 x 5 box: centre (2, 2), radii 2.5.
  auto diamond = ImageSprite(5, 5, 1, [](int, int, int) { return true; });
  diamond->BuildCollisionMask(true, 1, {}, 3, 0);
  ASSERT_TRUE(diamond->masksReady);
  EXPECT_EQ(diamond->masks[0][2 * 5 + 0], 1) << "(0, 2): 0.8 < 1";
  EXPECT_EQ(diamond->masks[0][0], 0) << "(0, 0)";
  EXPECT_EQ(diamond->masks[0][2 * 5 + 2], 1);

  // Frame 0 has (0, 0), frame 2 has (1, 1).
  auto frames = [](int f, int x, int y) {
    return (f == 0 && x == 0 && y == 0) || (f == 2 && x == 1 && y == 1);
  };
  auto shared = ImageSprite(3, 3, 3, frames);
  shared->BuildCollisionMask(false, 0, {}, 0, 0);
  EXPECT_EQ(shared->masks[2][0], 1) << "without separate masks frame 2 has frame 0's pixels";
  EXPECT_EQ(shared->masks[2][4], 1);
  EXPECT_EQ(shared->masks[1][4], 0);
  auto separate = ImageSprite(3, 3, 3, frames);
  separate->BuildCollisionMask(true, 0, {}, 0, 0);
  EXPECT_EQ(separate->masks[2][0], 0);
  EXPECT_EQ(separate->masks[2][4], 1);

  // Tolerance 255 with kind 0: nothing passes; the automatic box is (0, 0, 0, 0).
  auto opaque = ImageSprite(3, 3, 1, [](int, int, int) { return true; });
  opaque->BuildCollisionMask(true, 0, {}, 0, 255u << 24);
  EXPECT_EQ(std::count(opaque->masks[0].begin(), opaque->masks[0].end(), 1), 0);
  EXPECT_EQ((SpriteRect{opaque->bboxLeft, opaque->bboxTop, opaque->bboxRight, opaque->bboxBottom}),
            (SpriteRect{0, 0, 0, 0}));
}

}  // namespace
