// Skeleton sprites from builder-made game data through the real loader and from files in a
// temporary game folder and save area, with recording texture operations; and the real runner.
#include "skeleton/skeleton_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "data/paths.h"
#include "host/host_fixture.h"
#include "host/resource_builtins.h"
#include "runtime/array.h"
#include "support/registry_call.h"
#include "support/skeleton_fixture.h"
#include "texture/texture.h"

namespace {

using builder::AtlasPageDef;
using builder::GameDataBuilder;
using builder::SpriteDef;

// Textures made and freed by skeleton sprites, with the size of every image.
struct TextureLog {
  int32_t next = 100;
  std::vector<int32_t> made, freed, prefetched, flushed;
  std::vector<std::pair<int32_t, int32_t>> sizes;
};
TextureLog* g_textures = nullptr;

const SpriteTextureOps kRecordingOps{
    .createFromPixels =
        [](int32_t w, int32_t h, const uint32_t*) {
          g_textures->sizes.emplace_back(w, h);
          g_textures->made.push_back(g_textures->next);
          return g_textures->next++;
        },
    .free = [](int32_t texture) { g_textures->freed.push_back(texture); },
};

// Three pages, one region each; the skeleton shows one region per slot.
std::vector<AtlasPageDef> ThreePages() {
  std::vector<AtlasPageDef> pages;
  for (int i = 0; i < 3; ++i) {
    AtlasPageDef page{.name = "hero" + std::to_string(i) + ".png",
                      .size = std::make_pair(16, 16),
                      .image = builder::SolidImage(16, 16, 0xFF0000FFu)};
    page.regions.push_back({.name = "r" + std::to_string(i), .width = 8, .height = 8});
    pages.push_back(page);
  }
  return pages;
}

std::string HeroJson() {
  builder::SkeletonDef def{.bones = {skeltest::Bone("root")}};
  def.slots = {{{.name = "s0", .bone = "root", .attachment = "r0"},
                {.name = "s2", .bone = "root", .attachment = "r2"}}};
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "s0", .attachments = {{.key = "r0"}}},
                           {.slot = "s2", .attachments = {{.key = "r2"}}}}}}};
  builder::SkeletonAnimationDef idle{.name = "idle"};
  idle.bones = {{.name = "root", .timelines = {{"rotate", {{.time = 0}, {.time = 1}}}}}};
  def.animations = {{idle}};
  return builder::WriteSkeletonJson(def);
}

class SkeletonSpriteTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Install();
    std::filesystem::create_directories(dir_.path() / "game");
    std::filesystem::create_directories(dir_.path() / "save");
  }
  void Restart() {
    TearDown();
    HostTest::SetUp();
    Install();
  }
  void Install() {
    g_textures = &textures_;
    Sprite_SetTextureOps(&kRecordingOps);
    skel::SkeletonSprite_Install();
    Texture_Install();
    ResourceBuiltins_SpriteHooks().prefetchTexture = [](int32_t t) {
      g_textures->prefetched.push_back(t);
    };
    ResourceBuiltins_SpriteHooks().flushTexture = [](int32_t t) {
      g_textures->flushed.push_back(t);
    };
  }
  void TearDown() override {
    HostTest::TearDown();
    ResourceBuiltins_SpriteHooks().prefetchTexture = nullptr;
    ResourceBuiltins_SpriteHooks().flushTexture = nullptr;
    Sprite_SkeletonHooks() = {};
    skel::Atlas_SetPageHooks(nullptr);
    TextureGroup_SetSkeletonPageOps(nullptr);
    Sprite_SetTextureOps(nullptr);
    g_textures = nullptr;
  }
  void Folders() {
    Paths_SetGameDirectory(GameFolder());
    Paths_SetSaveAreaRoot(SaveArea());
  }
  std::string GameFolder() const { return dir_.file("game") + "/"; }
  std::string SaveArea() const { return dir_.file("save") + "/"; }

  static SpriteDef Skeleton(uint32_t version, size_t images) {
    SpriteDef d{.name = "spr_hero", .extended = true, .kind = 2, .skeleton_version = version,
                .skeleton_json = HeroJson(),
                .skeleton_atlas = builder::WriteAtlasText(ThreePages())};
    for (size_t i = 0; i < images; ++i)
      d.skeleton_textures.push_back(builder::EncodePng(builder::SolidImage(16, 16 + int(i), 0xFFFFFFFFu)));
    return d;
  }
  static GameDataBuilder Game(std::vector<SpriteDef> sprites) {
    GameDataBuilder b;
    b.header.major_version = 2;
    b.rooms.push_back({.name = "rm_a"});
    b.sprites = std::move(sprites);
    return b;
  }

  TextureLog textures_;
};

const CSkeletonSprite* Content(int32_t sprite) {
  const CSprite* s = Sprite_Get(sprite);
  return s != nullptr ? s->skeleton.get() : nullptr;
}

TEST_F(SkeletonSpriteTest, RecordsOfBothVersionsMakeAPageTextureEach) {
  ASSERT_TRUE(Load(Game({Skeleton(2, 1), Skeleton(1, 1)}))) << Log();
  for (int32_t sprite : {0, 1}) {
    SCOPED_TRACE(sprite);
    const CSkeletonSprite* content = Content(sprite);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->IsLoaded());
    EXPECT_EQ(Sprite_Get(sprite)->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(Sprite_Get(sprite)->frameCount, SPRITE_SKELETON_FRAMES);
    EXPECT_EQ(content->GetPageCount(), 3);
    // One image serves the three pages: three textures of its size.
    EXPECT_EQ(content->GetPageTexture(0), 100 + sprite * 3);
    EXPECT_EQ(content->GetPageTexture(2), 102 + sprite * 3);
    EXPECT_EQ(content->GetPageTexture(5), content->GetPageTexture(0));
    EXPECT_EQ(content->GetPageTexture(-1), content->GetPageTexture(0));
  }
  EXPECT_EQ(textures_.made.size(), 6u);
  EXPECT_EQ(textures_.sizes[0], std::make_pair(16, 16));
  // The page takes the record's size.
  const auto* hero = static_cast<const skel::SkeletonSprite*>(Content(0));
  EXPECT_EQ(hero->atlas->pages->height, 16);
  EXPECT_EQ(Sprite_SkeletonErrorCount(), 0);
  EXPECT_EQ(Log().find("Spine Error"), std::string::npos);

  // Several images go to the pages in order; the last one serves the rest.
  textures_.sizes.clear();
  ASSERT_TRUE(Load(Game({Skeleton(2, 2)}))) << Log();
  EXPECT_EQ(textures_.sizes, (std::vector<std::pair<int32_t, int32_t>>{{16, 16}, {16, 17}, {16, 17}}));
}

TEST_F(SkeletonSpriteTest, TheStoredTextsAreScrambled) {
  EXPECT_EQ(builder::ScrambleSkeletonText("{}"), "\xA5\x8B");
  std::string text = builder::ScrambleSkeletonText(HeroJson());
  skel::SkeletonSprite_Unscramble(text);
  EXPECT_EQ(text, HeroJson());
}

TEST_F(SkeletonSpriteTest, DestroyingTheSpriteFreesExactlyItsTextures) {
  ASSERT_TRUE(Load(Game({Skeleton(2, 1), Skeleton(2, 1)}))) << Log();
  ASSERT_TRUE(Sprite_Delete(1));
  EXPECT_EQ(textures_.freed, (std::vector<int32_t>{103, 104, 105}));
  // A page that was not made by a skeleton sprite's disposal keeps its texture.
  skel::Atlas* atlas = skel::Atlas_Create("", 0, "", nullptr);
  skel::AtlasPage* page = skel::AtlasPage_Create(atlas, "frame");
  page->rendererObject = reinterpret_cast<void*>(intptr_t{101});
  atlas->pages = page;
  skel::Atlas_Dispose(atlas);
  EXPECT_EQ(textures_.freed.size(), 3u);
}

TEST_F(SkeletonSpriteTest, PrefetchVisitsEveryPageAndGroupsListThemAfterTheFileTextures) {
  GameDataBuilder b = Game({Skeleton(2, 1)});
  // Two file textures the game has no pages for keep their numbers; the atlas pages follow them.
  b.texture_groups = {{.name = "grp", .textures = {7, 9}, .skeleton_sprites = {0}}};
  ASSERT_TRUE(Load(b)) << Log();
  // A skeleton sprite's pages are prefetched, and the result stays -1.
  const RValue result = test::RegistryCall("sprite_prefetch", {RValue_Real(0)});
  EXPECT_EQ(result.real, -1);
  EXPECT_EQ(textures_.prefetched, (std::vector<int32_t>{100, 101, 102}));
  const TextureGroup* group = TextureGroup_FindByName("grp");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->textures, (std::vector<int32_t>{7, 9, 100, 101, 102}));
}

TEST_F(SkeletonSpriteTest, ABadSkeletonPrintsItsErrorAndTheBanner) {
  SpriteDef bad = Skeleton(2, 1);
  bad.skeleton_json = "{\"bones\":[{\"name\":\"root\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"x\"}]}";
  ASSERT_TRUE(Load(Game({bad, Skeleton(2, 1)}))) << Log();
  EXPECT_FALSE(Content(0)->IsLoaded());
  EXPECT_TRUE(Content(1)->IsLoaded());
  hosttest::ExpectInOrder(Log(), {"Error: Slot bone not found: x\n",
                                  "Spine Error Detected: spr_hero - \n"});
  EXPECT_EQ(Sprite_SkeletonErrorCount(), 1);
  // Its atlas pages were made and stay until the sprite goes.
  EXPECT_EQ(Content(0)->GetPageCount(), 3);
}

// ---- files ----

TEST_F(SkeletonSpriteTest, FileNamesFoldersAndTheSaveArea) {
  Folders();
  const std::string atlas = builder::WriteAtlasText(ThreePages());
  const std::string json = HeroJson();
  std::filesystem::create_directories(GameFolder() + "data");
  std::filesystem::create_directories(GameFolder() + "my.data");
  test::WriteFile(GameFolder() + "data/hero.json", json);
  test::WriteFile(GameFolder() + "data/hero.atlas", atlas);
  test::WriteFile(GameFolder() + "my.data/hero.json", json);
  test::WriteFile(GameFolder() + "my.data/hero.atlas", atlas);
  test::WriteFile(GameFolder() + "data/hero.old.json", json);
  // The base name keeps every dot but the last: its atlas names another first page.
  std::vector<AtlasPageDef> old = ThreePages();
  old[0].name = "old.png";
  test::WriteFile(GameFolder() + "data/hero.old.atlas", builder::WriteAtlasText(old));
  const std::string png = [] {
    auto bytes = builder::EncodePng(builder::SolidImage(4, 2, 0xFFFFFFFFu));
    return std::string(bytes.begin(), bytes.end());
  }();
  test::WriteFile(GameFolder() + "data/hero0.png", png);
  for (const char* path : {"data/hero.json", "my.data/hero.json", "data/hero.old.json"}) {
    SCOPED_TRACE(path);
    skel::SkeletonSprite sprite(path);
    ASSERT_TRUE(sprite.IsLoaded());
    EXPECT_STREQ(sprite.atlas->pages->name,
                 std::string(path) == "data/hero.old.json" ? "old.png" : "hero0.png");
  }
  // A path without a folder names nothing; a missing atlas loads nothing.
  EXPECT_FALSE(skel::SkeletonSprite("hero.json").IsLoaded());
  EXPECT_FALSE(skel::SkeletonSprite("data/none.json").IsLoaded());

  // Page files: the one that decodes gives its texture and size, the others keep none.
  textures_.made.clear();
  skel::SkeletonSprite sprite("data/hero.json");
  EXPECT_EQ(sprite.GetPageTexture(0), textures_.made.at(0));
  EXPECT_EQ(sprite.atlas->pages->width, 4);
  EXPECT_EQ(sprite.GetPageTexture(1), -1);
  EXPECT_EQ(sprite.atlas->pages->next->width, 16);

  // The save area wins: its atlas names other pages.
  std::vector<AtlasPageDef> other = ThreePages();
  other[0].name = "saved.png";
  std::filesystem::create_directories(SaveArea() + "data");
  test::WriteFile(SaveArea() + "data/hero.atlas", builder::WriteAtlasText(other));
  skel::SkeletonSprite saved("data/hero.json");
  ASSERT_TRUE(saved.IsLoaded());
  EXPECT_STREQ(saved.atlas->pages->name, "saved.png");
}

TEST_F(SkeletonSpriteTest, SpriteAddReadsAJsonNameAsASkeleton) {
  Folders();
  test::WriteFile(GameFolder() + "hero.json", HeroJson());
  test::WriteFile(GameFolder() + "hero.atlas", builder::WriteAtlasText(ThreePages()));
  test::WriteFile(GameFolder() + "broken.json", "{]");
  test::WriteFile(GameFolder() + "broken.atlas", builder::WriteAtlasText(ThreePages()));
  // A relative name is read from the game folder (the path has a folder only as typed).
  const int32_t index = Sprite_Add((GameFolder() + "hero.json").c_str(), 1, false, false, false,
                                   true, 0, 0);
  ASSERT_GE(index, 0) << Log();
  EXPECT_EQ(Sprite_Get(index)->kind, SPRITE_KIND_SKELETON);
  EXPECT_EQ(Sprite_Get(index)->frameCount, SPRITE_SKELETON_FRAMES);
  ClearLog();
  // A JSON that does not parse is read as an image, which it is not.
  EXPECT_EQ(Sprite_Add((GameFolder() + "broken.json").c_str(), 1, false, false, false, true, 0, 0),
            -1);
  // The reader's error follows the two atlas lines.
  hosttest::ExpectInOrder(Log(), {"First region name: r0, x: 0, y: 0\n",
                                  "First page name: hero0.png, size: 16, 16\n",
                                  "Error: Invalid skeleton JSON: ]"});
}

// A file skeleton whose second and third page images are missing: the residency built-ins make
// or drop the first page's texture, log each page without a texture under their own name, and
// give -1 (the "_multi" forms 0).
TEST_F(SkeletonSpriteTest, ResidencyOfPagesWithoutATextureIsLoggedAndGivesMinusOne) {
  ASSERT_TRUE(Load(Game({}))) << Log();  // the built-ins
  Folders();
  test::WriteFile(GameFolder() + "hero.json", HeroJson());
  test::WriteFile(GameFolder() + "hero.atlas", builder::WriteAtlasText(ThreePages()));
  const std::vector<uint8_t> png = builder::EncodePng(builder::SolidImage(16, 16, 0xFFFFFFFFu));
  test::WriteFile(GameFolder() + "hero0.png", std::string(png.begin(), png.end()));
  const int32_t index = Sprite_Add((GameFolder() + "hero.json").c_str(), 1, false, false, false,
                                   true, 0, 0);
  ASSERT_GE(index, 0) << Log();
  const int32_t page = Content(index)->GetPageTexture(0);
  ASSERT_NE(page, -1);
  ASSERT_EQ(Content(index)->GetPageTexture(1), -1);
  RValue list;
  RValue_SetNewArray(list, 1);
  RValue_SetReal(*Array_GetElement(list.arr, 0), index);
  const struct {
    const char* name;
    bool multi, flush;
    double result;
  } cases[] = {{"sprite_prefetch", false, false, -1},
               {"sprite_flush", false, true, -1},
               {"sprite_prefetch_multi", true, false, 0},
               {"sprite_flush_multi", true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    textures_.prefetched.clear();
    textures_.flushed.clear();
    const RValue result = test::RegistryCall(c.name, {c.multi ? list : RValue_Real(index)});
    EXPECT_EQ(result.real, c.result);
    EXPECT_EQ(c.flush ? textures_.flushed : textures_.prefetched, std::vector<int32_t>{page});
    const std::string line = std::string(c.name) +
                             ": spine sprite atlas texture not valid (sprite id " +
                             std::to_string(index) + ")\n";
    EXPECT_EQ(Log(), line + line) << "one line for each of the two pages without a texture";
  }
}

TEST_F(SkeletonSpriteTest, SpriteLevelListsAppendInTheDataOrder) {
  Folders();
  builder::SkeletonDef def{.bones = {skeltest::Bone("root"), skeltest::Bone("arm", "root")}};
  def.slots = {{{.name = "s0", .bone = "arm", .attachment = "r0"}, {.name = "s1", .bone = "root"}}};
  def.skins = {{{.name = "default", .slots = {{.slot = "s0", .attachments = {{.key = "r0"}}}}},
                {.name = "blue"}}};
  def.animations = {{{.name = "walk"}, {.name = "idle"}}};
  test::WriteFile(GameFolder() + "hero.json", builder::WriteSkeletonJson(def));
  test::WriteFile(GameFolder() + "hero.atlas", builder::WriteAtlasText(ThreePages()));
  skel::SkeletonSprite sprite((GameFolder() + "hero.json").c_str());
  ASSERT_TRUE(sprite.IsLoaded()) << Log();

  auto texts = [](int32_t list) {
    std::vector<std::string> out;
    const CDS_List* l = DsList_Find(list);
    for (int32_t i = 0; l != nullptr && i < l->Size(); ++i)
      out.push_back(RValue_StringOrEmpty(*l->GetItem(i)));
    return out;
  };
  using Names = std::vector<std::string>;
  const int32_t list = DsList_Create();
  DsList_Find(list)->Add(RValue_String("kept"));
  sprite.ListAnimations(list);
  EXPECT_EQ(texts(list), (Names{"kept", "walk", "idle"}));
  for (auto [fill, expected] :
       {std::pair{&skel::SkeletonSprite::ListBones, Names{"root", "arm"}},
        std::pair{&skel::SkeletonSprite::ListSkins, Names{"default", "blue"}},
        std::pair{&skel::SkeletonSprite::ListSlots, Names{"s0", "s1"}}}) {
    const int32_t l = DsList_Create();
    (sprite.*fill)(l);
    EXPECT_EQ(texts(l), expected);
  }

  const int32_t slots = DsList_Create();
  sprite.ListSlotData(slots);
  const CDS_List* l = DsList_Find(slots);
  ASSERT_EQ(l->Size(), 2);
  const char* expected[2][3] = {{"s0", "arm", "r0"}, {"s1", "root", "(none)"}};
  for (int32_t i = 0; i < 2; ++i) {
    const CDS_Map* map = DsMap_Get(int32_t(l->GetItem(i)->real));
    ASSERT_NE(map, nullptr);
    const char* keys[3] = {"name", "bone", "attachment"};
    for (int k = 0; k < 3; ++k) {
      const MapEntry* e = map->Find(RValue_String(keys[k]));
      ASSERT_NE(e, nullptr) << keys[k];
      EXPECT_STREQ(RValue_StringOrEmpty(e->value), expected[i][k]);
    }
  }

  // Without skeleton data, or into a list that does not exist, nothing happens.
  skel::SkeletonSprite none("nothing/here.json");
  const int32_t empty = DsList_Create();
  none.ListSlotData(empty);
  none.ListBones(empty);
  EXPECT_EQ(DsList_Find(empty)->Size(), 0);
  sprite.ListBones(empty + 100);
}

// ---- hostile blocks ----

TEST_F(SkeletonSpriteTest, MutatedBlocksFailWithMessagesNeverCrash) {
  const std::vector<uint8_t> clean = hosttest::Build(Game({Skeleton(2, 2)}));
  const size_t body = hosttest::BodyOf(clean, "SPRT");
  const size_t record = hosttest::Get32(clean, body + 4);
  std::mt19937 rng(5);
  int loaded = 0;
  for (int i = 0; i < 100; ++i) {
    std::vector<uint8_t> bytes = clean;
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = record + 60 + rng() % (bytes.size() - record - 60);
      switch (rng() % 3) {
        case 0: bytes[at] = uint8_t(rng()); break;
        case 1: bytes[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 2:  // a count or length word
          if (at + 4 <= bytes.size()) hosttest::Put32(bytes, at, uint32_t(rng() % 4 == 0 ? 0xFFFFFFFFu : rng() % 70000));
          break;
      }
    }
    // Each load starts from a clean process state, as a run does.
    Restart();
    if (LoadBytes(bytes)) {
      const CSkeletonSprite* content = Content(0);
      if (content != nullptr && content->IsLoaded()) ++loaded;
    } else {
      EXPECT_NE(Log().find("SPRT"), std::string::npos);
    }
    ClearLog();
  }
  EXPECT_GT(loaded, 0);
}

// ---- the runner ----

TEST_F(SkeletonSpriteTest, TheRunnerLoadsSkeletonSpritesAndReportsBrokenOnes) {
  GameDataBuilder b = hosttest::GameTableData(dir_.str());
  b.sprites = {Skeleton(2, 1), Skeleton(1, 1)};
  b.texture_groups = {{.name = "Default", .skeleton_sprites = {0, 1}}};
  const std::string game = dir_.file("game.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string out = dir_.file("out.txt");
  std::string log = dir_.file("good.log");
  EXPECT_EQ(hosttest::RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, out), 0)
      << test::ReadFile(log) << test::ReadFile(out);
  EXPECT_EQ(test::ReadFile(log).find("Spine Error"), std::string::npos) << test::ReadFile(log);

  b.sprites[0].skeleton_json = "{\"bones\":[{\"name\":\"a\",\"parent\":\"b\"}]}";
  b.sprites[1].skeleton_atlas = "page.png\nformat: RGBA8888\n";
  ASSERT_EQ(b.Write(game), "");
  log = dir_.file("bad.log");
  const hosttest::RunResult r =
      hosttest::RunProgram(TARNWICK_PATH, {"-game", game, "-headless", "-debugoutput", log}, out);
  const std::string text = r.output + test::ReadFile(log);
  EXPECT_NE(r.exitCode, 0) << text;
  hosttest::ExpectInOrder(text, {"Error: Parent bone not found: b", "Spine Error Detected: spr_hero",
                                 "Spine Errors Detected: 2 errors found - last error:\n"
                                 "Spine Error Detected: spr_hero - Spine Error Detected: spr_hero"});
}

}  // namespace
