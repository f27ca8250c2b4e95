// Sprites made while the game runs: image and ".kzs" files from the game folder and save area,
// downloads finished by hand through the asynchronous delivery pass, duplicates, merges,
// deletion and the texture handles of run-time frame entries.
#include <gtest/gtest.h>

#include <cstring>

#include "data/async_events.h"
#include "graphics/sprite_textures.h"
#include "host/async_fixture.h"
#include "image/bitmap.h"
#include "image/image_fixture.h"
#include "runtime/error.h"
#include "sprite/sprite.h"
#include "support/capture_console.h"
#include "texture/texture.h"
#include "vector_fixture.h"

namespace {

// Downloads the seam was asked for; the test completes them by hand.
struct Download {
  std::string url;
  int32_t (*completion)(HTTP_REQ_CONTEXT*, void*, int32_t*);
  void (*cleanup)(HTTP_REQ_CONTEXT*);
  void* payload;
};
std::vector<Download> g_downloads;

void FakeGet(const char* url, int32_t (*completion)(HTTP_REQ_CONTEXT*, void*, int32_t*),
             void (*cleanup)(HTTP_REQ_CONTEXT*), void* payload) {
  g_downloads.push_back({url, completion, cleanup, payload});
}

// A w x h image: opaque red with a transparent left column and a blue bottom-left pixel.
std::vector<uint8_t> Png(int32_t w, int32_t h) {
  builder::PackImage image{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF0000FFu)};
  for (int32_t y = 0; y < h; ++y)
    image.pixels[size_t(y) * size_t(w)] = 0x00000000u;
  image.pixels[size_t(h - 1) * size_t(w)] = 0xFFFF0000u;
  return builder::EncodePng(image);
}

class RuntimeSpriteTest : public hosttest::AsyncTest {
 protected:
  void SetUp() override {
    AsyncTest::SetUp();
    Sprite_FreeAll();
    Sprite_UseTextureTable();
    Sprite_SetHttpGet(FakeGet);
    g_downloads.clear();
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = saved_;
    Sprite_FreeNames();
    // Downloads never completed: their records are released with the list, clean-up and all.
    for (const Download& d : g_downloads)
      if (d.cleanup != nullptr) new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, d.cleanup, d.payload, true);
    AsyncEvent_Shutdown();
    g_downloads.clear();
    Sprite_SetHttpGet(nullptr);
    Sprite_SetTextureOps(nullptr);
    Sprite_SetInvalidateBBoxesHook(nullptr);
    Texture_FreeAll();
    AsyncTest::TearDown();
  }
  void GameFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    test::WriteFile(GameFolder() + name, std::string(bytes.begin(), bytes.end()));
  }
  // Completes download i as the HTTP layer would: status and body, then one delivery pass.
  void Complete(size_t i, int32_t status, const std::vector<uint8_t>& body) {
    Download d = g_downloads[i];
    g_downloads[i].cleanup = nullptr;
    auto* r = new HTTP_REQ_CONTEXT(d.url.c_str(), static_cast<int32_t>(body.size()), d.completion,
                                   d.cleanup, d.payload, true);
    if (!body.empty()) memcpy(r->data, body.data(), body.size());
    r->received = static_cast<int32_t>(body.size());
    r->httpStatus = status;
    r->state.store(kRequestFinished);
    Run_ProcessAsyncEvents();
  }
  std::string Console() { return console_.Text(); }
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;

  static std::string Raised(void (*action)()) {
    try {
      action();
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(RuntimeSpriteTest, PngStripsCutIntoFrames) {
  GameFile("strip.png", Png(100, 20));
  struct Case {
    int32_t frames;
    int32_t wantFrames, wantWidth;
  };
  for (const Case& c : {Case{3, 3, 33}, Case{0, 1, 100}, Case{1, 1, 100}}) {
    SCOPED_TRACE(c.frames);
    const int32_t index = Sprite_Add("strip.png", c.frames, false, false, false, false, 2, 3);
    ASSERT_GE(index, 0) << Console();
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->frameCount, c.wantFrames);
    EXPECT_EQ(s->width, c.wantWidth);
    EXPECT_EQ(s->height, 20);
    EXPECT_EQ(s->bitmaps.size(), size_t(c.wantFrames));
    EXPECT_EQ(s->bitmaps.back()->GetWidth(), c.wantWidth);
    EXPECT_EQ(s->frameEntries.size(), size_t(c.wantFrames));
    EXPECT_TRUE(s->ownsEntries);
    EXPECT_EQ(s->xOrigin, 2);
    EXPECT_STREQ(Sprite_GetName(index), ("__newsprite" + std::to_string(index)).c_str());
    EXPECT_EQ(Sprite_FindByName(Sprite_GetName(index)), index);
  }
  // More frames than columns make no frame at all.
  EXPECT_EQ(Sprite_Add("strip.png", 1000, false, false, false, false, 0, 0), -1);
}

// A file is decoded by its first bytes whatever its name says; a file that no decoder takes is
// refused (after the PNG decoder, tried last on any file, has said why).
TEST_F(RuntimeSpriteTest, FilesDecodeByTheirSignature) {
  imagetest::GifSpec gif;
  gif.screenWidth = gif.width = 6;
  gif.screenHeight = gif.height = 2;
  gif.raster = imagetest::Bytes(12, 1);
  gif.rgbColours = {0, 0, 0, 255, 0, 0};
  GameFile("gif.png", imagetest::EncodeGif(gif));
  GameFile("jpeg.gif", imagetest::EncodeJpeg(6, 2, 3, imagetest::Bytes(36, 128)));
  GameFile("png.jpg", Png(6, 2));
  GameFile("junk.png", {'G', 'I', 'F', '8', '9', 'a'});
  struct Case {
    const char* file;
    bool loads;
  } cases[] = {{"gif.png", true}, {"jpeg.gif", true}, {"png.jpg", true}, {"junk.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const int32_t index = Sprite_Add(c.file, 2, false, false, false, false, 0, 0);
    if (!c.loads) {
      EXPECT_EQ(index, -1);
      continue;
    }
    ASSERT_GE(index, 0) << Console();
    EXPECT_EQ(Sprite_Get(index)->frameCount, 2);
    EXPECT_EQ(Sprite_Get(index)->width, 3);
    EXPECT_EQ(Sprite_Get(index)->height, 2);
  }
  EXPECT_NE(Console().find("Not a PNG"), std::string::npos) << Console();
}

TEST_F(RuntimeSpriteTest, RemoveBackgroundDecidesTheAlpha) {
  GameFile("dot.png", Png(4, 3));
  const int32_t kept = Sprite_Add("dot.png", 1, false, false, false, false, 0, 0);
  const int32_t removed = Sprite_Add("dot.png", 1, false, true, false, false, 0, 0);
  ASSERT_GE(kept, 0);
  ASSERT_GE(removed, 0);
  const uint32_t* k = Sprite_Get(kept)->bitmaps[0]->Pixels();
  const uint32_t* r = Sprite_Get(removed)->bitmaps[0]->Pixels();
  // Off: the PNG's own alpha (transparent left column, opaque rest).
  EXPECT_EQ(k[0] >> 24, 0u);
  EXPECT_EQ(k[1] >> 24, 255u);
  EXPECT_EQ(k[2 * 4] >> 24, 255u);  // the blue bottom-left pixel
  // On: opaque, except pixels of the bottom-left pixel's colour.
  EXPECT_EQ(r[0] >> 24, 255u);
  EXPECT_EQ(r[1] >> 24, 255u);
  EXPECT_EQ(r[2 * 4] >> 24, 0u);
}

TEST_F(RuntimeSpriteTest, NamesFilesAndDeletion) {
  GameFile("a.png", Png(4, 4));
  const int32_t count = Sprite_GetCount();
  // The web prefix is compared case-sensitively: this is a file name, and it is missing.
  EXPECT_EQ(Sprite_Add("HTTP://example.com/a.png", 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("missing.png", 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_GetCount(), count);
  EXPECT_TRUE(g_downloads.empty());

  // The save area is looked at before the game folder.
  test::WriteFile(SaveArea() + "a.png", [] {
    const auto b = Png(6, 2);
    return std::string(b.begin(), b.end());
  }());
  const int32_t index = Sprite_Add("a.png", 1, false, false, false, false, 0, 0);
  ASSERT_GE(index, 0);
  EXPECT_EQ(Sprite_Get(index)->width, 6);
  const std::string name = Sprite_GetName(index);
  EXPECT_TRUE(Sprite_Delete(index));
  EXPECT_FALSE(Sprite_Exists(index));
  EXPECT_EQ(Sprite_FindByName(name.c_str()), -1);
  EXPECT_FALSE(Sprite_Delete(index));
  EXPECT_FALSE(Sprite_Delete(-1));
  EXPECT_EQ(Sprite_GetCount(), count + 1);  // the table never shrinks

  // Replace fills an emptied slot again from a file; a download only starts.
  EXPECT_TRUE(Sprite_Replace(index, "a.png", 2, true, false, false, true, 0, 0));
  EXPECT_EQ(Sprite_Get(index)->frameCount, 2);
  EXPECT_FALSE(Sprite_Replace(index, "missing.png", 1, true, false, false, true, 0, 0));
  EXPECT_FALSE(Sprite_Replace(count + 5, "a.png", 1, true, false, false, true, 0, 0));
  EXPECT_FALSE(Sprite_Replace(index, "https://example.com/b.png", 1, true, false, false, true, 0, 0));
  EXPECT_EQ(g_downloads.size(), 1u);
}

TEST_F(RuntimeSpriteTest, VectorFilesLoadOrAreRefused) {
  GameFile("square.KZS", builder::EncodeVectorData(spritetest::Square(16, 0xFFFFFFFF)));
  builder::VectorDef bad = spritetest::Square(16, 0xFFFFFFFF);
  bad.items[0].subshapes[0].meshes[0].fill_triangles[0] = 7;
  GameFile("bad.kzs", builder::EncodeVectorData(bad));
  const int32_t count = Sprite_GetCount();
  const int32_t index = Sprite_Add("square.KZS", 1, false, false, false, false, 8, 8);
  ASSERT_GE(index, 0) << Console();
  EXPECT_EQ(Sprite_Get(index)->kind, SPRITE_KIND_VECTOR);
  EXPECT_EQ(Sprite_Get(index)->width, 16);
  EXPECT_EQ(Sprite_Add("bad.kzs", 1, false, false, false, false, 0, 0), -1);
  EXPECT_NE(Console().find("Vector sprite bad.kzs refused: fill triangle index 7 beyond 4 vertices"),
            std::string::npos)
      << Console();
  EXPECT_EQ(Sprite_GetCount(), count + 1);
  // A vector sprite is no bitmap sprite: copies of it stay empty.
  const int32_t copy = Sprite_Duplicate(index);
  EXPECT_EQ(Sprite_Get(copy)->frameCount, 0);
}

TEST_F(RuntimeSpriteTest, DownloadsFinishInTheImageLoadedEvent) {
  Listen({60});
  const int32_t notFound = Sprite_Add("http://example.com/x.png", 1, false, false, false, false, 0, 0);
  const int32_t loaded = Sprite_Add("https://example.com/y.png", 2, true, true, false, true, 1, 1);
  const int32_t deleted = Sprite_Add("http://example.com/z.png", 1, false, false, false, false, 0, 0);
  ASSERT_EQ(g_downloads.size(), 3u);
  EXPECT_EQ(Sprite_Get(notFound)->frameCount, 0);
  EXPECT_EQ(Sprite_FindByName(Sprite_GetName(loaded)), loaded);

  // A 404 with a body: data arrived (status 0), the sprite stays frameless.
  Complete(0, 404, {'n', 'o'});
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].kind, 60);
  EXPECT_EQ(deliveries_[0].values["filename"], "http://example.com/x.png");
  EXPECT_EQ(deliveries_[0].values["id"], std::to_string(notFound));
  EXPECT_EQ(deliveries_[0].values["http_status"], "404");
  EXPECT_EQ(deliveries_[0].values["status"], "0");
  EXPECT_EQ(Sprite_Get(notFound)->frameCount, 0);

  // 200 with a PNG: the frames arrive with the flags and origin of the request, and instances
  // using the sprite take a new box.
  CInstance* user = Make(Object_Add("obj_user", -1));
  user->spriteIndex = loaded;
  user->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  Complete(1, 200, Png(8, 4));
  EXPECT_NE(user->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
  ASSERT_EQ(deliveries_.size(), 2u);
  const CSprite* s = Sprite_Get(loaded);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->width, 4);
  EXPECT_TRUE(s->precise);
  EXPECT_EQ(s->xOrigin, 1);
  EXPECT_EQ(s->index, loaded);

  // Deleted before the result: the map is still posted, the slot stays empty.
  ASSERT_TRUE(Sprite_Delete(deleted));
  Complete(2, 200, Png(4, 4));
  ASSERT_EQ(deliveries_.size(), 3u);
  EXPECT_EQ(deliveries_[2].values["status"], "0");
  EXPECT_FALSE(Sprite_Exists(deleted));

  // Nothing arrived: status -1; undecodable data is said on the console.
  const int32_t empty = Sprite_Add("http://example.com/e.png", 1, false, false, false, false, 0, 0);
  const int32_t junk = Sprite_Add("http://example.com/j.png", 1, false, false, false, false, 0, 0);
  Complete(3, 200, {});
  EXPECT_EQ(deliveries_.back().values["status"], "-1");
  EXPECT_EQ(Sprite_Get(empty)->frameCount, 0);
  Complete(4, 200, {'G', 'I', 'F', '8', 0, 0});
  EXPECT_NE(Console().find("Failed to decode data in Sprite_Add http://example.com/j.png"),
            std::string::npos)
      << Console();
  EXPECT_EQ(Sprite_Get(junk)->frameCount, 0);
}

TEST_F(RuntimeSpriteTest, DuplicatesMergesAndTextureHandles) {
  GameFile("a.png", Png(8, 4));
  const int32_t a = Sprite_Add("a.png", 2, true, false, false, false, 0, 0);
  const int32_t b = Sprite_Add("a.png", 1, true, false, false, false, 0, 0);
  const int32_t copy = Sprite_Duplicate(a);
  ASSERT_GE(copy, 0);
  EXPECT_EQ(Sprite_Duplicate(999), -1);
  CSprite* c = Sprite_Get(copy);
  EXPECT_EQ(c->frameCount, 2);
  EXPECT_EQ(c->bitmaps.size(), 2u);
  EXPECT_TRUE(c->ownsEntries);
  EXPECT_NE(c->frameEntries[0], Sprite_Get(a)->frameEntries[0]);

  // Merging resizes the other's frames to this size.
  c->Merge(*Sprite_Get(b));
  EXPECT_EQ(c->frameCount, 3);
  EXPECT_EQ(c->bitmaps[2]->GetWidth(), 4);
  EXPECT_EQ(c->frameEntries.size(), 3u);

  // Assign copies into an existing slot and keeps the target's index and name.
  ASSERT_TRUE(Sprite_Assign(b, copy));
  EXPECT_EQ(Sprite_Get(b)->frameCount, 3);
  EXPECT_EQ(Sprite_Get(b)->index, b);
  EXPECT_FALSE(Sprite_Assign(b, 999));

  // The handle of a deleted duplicate's entry no longer resolves; the source's still does.
  const TextureEntryHandle handle = TextureEntry_Handle(c->frameEntries[0]);
  const TextureEntryHandle source = TextureEntry_Handle(Sprite_Get(a)->frameEntries[0]);
  ASSERT_NE(TextureEntry_Resolve(handle), nullptr);
  ASSERT_TRUE(Sprite_Delete(copy));
  EXPECT_EQ(TextureEntry_Resolve(handle), nullptr);
  EXPECT_EQ(TextureEntry_Resolve(source), Sprite_Get(a)->frameEntries[0]);
}

TEST_F(RuntimeSpriteTest, EditsOfGameDataSpritesAreScriptErrors) {
  // A sprite whose frames are entries it does not own, as game data gives them.
  static CTexturePageEntry entry{};
  const int32_t game = Sprite_CreateFromSurface();
  CSprite* g = Sprite_Get(game);
  g->frameCount = 1;
  g->frameEntries = {&entry};
  GameFile("a.png", Png(4, 4));
  static int32_t run = -1;
  run = Sprite_Add("a.png", 1, false, false, false, false, 0, 0);
  static int32_t gameIndex = -1;
  gameIndex = game;
  EXPECT_EQ(Raised([] { Sprite_Get(gameIndex)->Merge(*Sprite_Get(run)); }),
            "sprite_merge() requires the destination sprite to have been duplicated");
  EXPECT_EQ(Raised([] { Sprite_Get(run)->Merge(*Sprite_Get(gameIndex)); }),
            "sprite_merge() requires the source sprite to have been duplicated");
  EXPECT_EQ(Raised([] { Sprite_Get(gameIndex)->SetAlphaFromSprite(*Sprite_Get(run)); }),
            "sprite_set_alpha_from_sprite() requires the destination sprite to have been "
            "duplicated");
  EXPECT_EQ(Sprite_Get(run)->frameCount, 1);
  EXPECT_EQ(Sprite_Get(run)->GetFrameBitmap(0)->GetWidth(), 4);
  EXPECT_EQ(Sprite_Get(run)->GetFrameBitmap(1), nullptr);
  EXPECT_EQ(Sprite_Get(gameIndex)->GetFrameBitmap(0), nullptr);
}

}  // namespace
