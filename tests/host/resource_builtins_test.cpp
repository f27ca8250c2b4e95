// The resource built-ins: the "Resource.." list's order and its header conditions, and the
// sprite rows as scripts call them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/events.h"
#include "host/resource_builtins.h"
#include "host_fixture.h"
#include "support/registry_call.h"
#include "runtime/constant.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "sprite/sprite.h"

namespace {

using builder::GameDataBuilder;

RValue Num(double d) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = d;
  return v;
}
RValue Str(const char* text) {
  RValue v;
  RValue_SetString(v, text);
  return v;
}

class ResourceBuiltinsTest : public hosttest::HostTest {
 protected:
  void TearDown() override {
    Sprite_FreeAll();
    Function_FreeAll();
    Error_Shutdown();
    HostTest::TearDown();
  }

  // Loads a builder game, its header retagged GEN7 when asked.
  bool LoadGame(bool gen7, int32_t majorVersion) {
    GameDataBuilder b;
    b.header.major_version = majorVersion;
    b.rooms = {{.name = "rm"}};
    std::vector<uint8_t> bytes = hosttest::Build(b);
    if (gen7) {
      for (size_t i = 8; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "GEN8", 4) == 0) {
          std::memcpy(&bytes[i], "GEN7", 4);
          break;
        }
    }
    return LoadBytes(std::move(bytes));
  }

  static int32_t IndexOf(const char* name) {
    int32_t id = -1;
    return Function_FindByName(name, &id) ? id : -1;
  }
  static int32_t ArgCount(const char* name) {
    int32_t count = -99;
    Function_GetInfo(IndexOf(name), nullptr, nullptr, &count);
    return count;
  }
  static std::string NameAt(int32_t index) {
    const char* name = nullptr;
    Function_GetInfo(index, &name, nullptr, nullptr);
    return name != nullptr ? name : "";
  }

  // The error text a call raises, "" when none.
  static std::string Raised(const char* name, std::vector<RValue> args) {
    try {
      test::RegistryCall(name, std::move(args));
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(ResourceBuiltinsTest, ListFollowsHeaderGenerationAndVersion) {
  struct Case {
    bool gen7;
    int32_t major;
    int32_t add, fromSurface, replace;
    bool saveStrip, speed;
  };
  const Case cases[] = {
      {false, 2, 6, 8, 7, true, true},
      {false, 1, 6, 8, 7, true, false},
      {true, 2, 8, 6, 9, false, true},
      {true, 1, 8, 6, 9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gen7 " << c.gen7 << " major " << c.major);
    Function_FreeAll();
    ASSERT_TRUE(LoadGame(c.gen7, c.major));
    EXPECT_EQ(ArgCount("sprite_add"), c.add);
    EXPECT_EQ(ArgCount("sprite_replace"), c.replace);
    EXPECT_EQ(IndexOf("sprite_get_speed") >= 0, c.speed);
    EXPECT_EQ(IndexOf("sprite_set_speed") >= 0, c.speed);
    // The family order: sprites, then paths, the tag rows closing the list.
    const int32_t first = IndexOf("sprite_name");
    ASSERT_GE(first, 0);
    EXPECT_EQ(NameAt(first + 13), "sprite_set_offset");
    EXPECT_EQ(NameAt(first + 19), c.speed ? "sprite_get_speed" : "sprite_add");
    EXPECT_LT(IndexOf("sprite_collision_mask"), IndexOf("path_name"));
    EXPECT_EQ(IndexOf("asset_add_tags"), IndexOf("asset_get_type") + 1);
    EXPECT_EQ(NameAt(IndexOf("asset_add_tags") + 7), "tag_get_asset_ids");
  }
}

class SpriteRowsTest : public ResourceBuiltinsTest {
 protected:
  void SetUp() override {
    ResourceBuiltinsTest::SetUp();
    ASSERT_TRUE(LoadGame(false, 2));
    bitmap_ = Sprite_CreateFromSurface();
    Sprite_Get(bitmap_)->width = 16;
    vector_ = Sprite_CreateFromSurface();
    Sprite_Get(vector_)->kind = SPRITE_KIND_VECTOR;
    skeleton_ = Sprite_CreateFromSurface();
    Sprite_Get(skeleton_)->kind = SPRITE_KIND_SKELETON;
  }
  int32_t bitmap_ = -1, vector_ = -1, skeleton_ = -1;
};

TEST_F(SpriteRowsTest, AbsentSpritesAnswerDefaults) {
  EXPECT_EQ(test::RegistryCall("sprite_get_width", {Num(bitmap_)}).real, 16);
  EXPECT_EQ(test::RegistryCall("sprite_get_width", {Num(999)}).real, -1);
  EXPECT_EQ(test::RegistryCall("sprite_get_bbox_right", {Num(-1)}).real, -1);
  EXPECT_EQ(test::RegistryCall("sprite_exists", {Num(999)}).real, 0);
  EXPECT_EQ(test::RegistryCall("sprite_exists", {Num(bitmap_)}).real, 1);
  EXPECT_EQ(test::RegistryCall("sprite_get_speed", {Num(999)}).real, -1);
  EXPECT_NE(Log().find("Sprite id 999 not found\n"), std::string::npos);
  EXPECT_EQ(test::RegistryCall("sprite_delete", {Num(999)}).real, -1);
}

TEST_F(SpriteRowsTest, AddOfMissingFileKeepsTheTable) {
  const int32_t before = Sprite_GetCount();
  EXPECT_EQ(test::RegistryCall("sprite_add", {Str("no_such.png"), Num(1), Num(0), Num(0),
                                              Num(0), Num(0)})
                .real,
            -1);
  EXPECT_EQ(Sprite_GetCount(), before);
  // Neither 7 nor 9 arguments: nothing is replaced.
  std::vector<RValue> eight(8, Num(0));
  eight[0] = Num(bitmap_);
  eight[1] = Str("no_such.png");
  EXPECT_EQ(test::RegistryCall("sprite_replace", eight).real, -1);
}

TEST_F(SpriteRowsTest, AssignAndMergeCheckKindsInOrder) {
  struct Case {
    const char* name;
    int32_t target, source;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"sprite_assign", 999, vector_, "Cannot assign to or from non-existing sprite"},
      {"sprite_assign", vector_, skeleton_,
       "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_assign", skeleton_, vector_,
       "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
      {"sprite_assign", skeleton_, bitmap_,
       "sprite_assign: not supported for skeleton based sprites - destination sprite is a "
       "skeleton sprite"},
      {"sprite_merge", bitmap_, 999, "Cannot merge to or from non-existing sprite"},
      {"sprite_merge", bitmap_, skeleton_,
       "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton "
       "sprite"},
      {"sprite_duplicate", vector_, -1, "sprite_duplicate: not supported for vector sprites"},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = {Num(c.target)};
    if (c.source != -1) args.push_back(Num(c.source));
    EXPECT_EQ(Raised(c.name, args), c.text) << c.name << " " << c.target << " " << c.source;
  }
}

}  // namespace

namespace {

TEST_F(ResourceBuiltinsTest, ScriptNamesCoverBuiltinsAndUnknownIds) {
  ASSERT_TRUE(LoadGame(false, 2));
  auto name = [](double id) {
    RValue r = test::RegistryCall("script_get_name", {Num(id)});
    return std::string(RValue_StringOrEmpty(r));
  };
  EXPECT_EQ(name(5), NameAt(5));
  EXPECT_EQ(name(99999), "<unknown>");
  EXPECT_EQ(name(-1), "<unknown>");
  EXPECT_EQ(name(100000 + 500), "<undefined>");
  EXPECT_EQ(test::RegistryCall("script_exists", {Num(100000 + 500)}).real, 0);
  // Scripts sit between the sprite and path families.
  EXPECT_EQ(IndexOf("script_get_name") + 1, IndexOf("path_name"));
}

TEST_F(ResourceBuiltinsTest, FontRowsAnswerDefaultsAndRaiseOnlyOnDeleteAndReplace) {
  GameDataBuilder b;
  b.rooms = {{.name = "rm"}};
  b.fonts = {{.name = "fnt", .size = 12, .bold = true}};
  ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("font_get_name", {Num(0)})),
            std::string("fnt"));
  EXPECT_EQ(test::RegistryCall("font_get_size", {Num(0)}).real, 12);
  EXPECT_EQ(test::RegistryCall("font_get_bold", {Num(0)}).real, 1);
  // An absent font: the defaults, no error.
  EXPECT_EQ(test::RegistryCall("font_exists", {Num(7)}).real, 0);
  EXPECT_EQ(test::RegistryCall("font_get_first", {Num(7)}).real, -1);
  EXPECT_EQ(test::RegistryCall("font_get_size", {Num(7)}).real, 0);
  EXPECT_EQ(RValue_StringOrEmpty(test::RegistryCall("font_get_fontname", {Num(7)})),
            std::string(""));
  // The replace forms check the font first, then the sprite.
  EXPECT_EQ(Raised("font_replace_sprite", {Num(7), Num(9), Num(32), Num(1), Num(0)}),
            "Trying to replace non-existing font.");
  EXPECT_EQ(Raised("font_replace_sprite_ext", {Num(0), Num(9), Str("ab"), Num(1), Num(0)}),
            "Trying to replace font from non-existing sprite.");
  EXPECT_EQ(Raised("font_add_sprite", {Num(9), Num(32), Num(1), Num(0)}),
            "Trying to create font from non-existing sprite.");
  EXPECT_EQ(Raised("font_delete", {Num(7)}), "Trying to delete non-existing font.");
  EXPECT_EQ(test::RegistryCall("font_exists", {Num(0)}).real, 1);
  // The antialias switch is on at start and reads back what was stored.
  EXPECT_EQ(test::RegistryCall("font_add_get_enable_aa", {}).real, 1);
  test::RegistryCall("font_add_enable_aa", {Num(0)});
  EXPECT_EQ(test::RegistryCall("font_add_get_enable_aa", {}).real, 0);
  test::RegistryCall("font_add_enable_aa", {Num(1)});
  // Fonts sit between the sprite and script families.
  EXPECT_EQ(IndexOf("font_set_cache_size") + 1, IndexOf("script_exists"));
}

TEST_F(ResourceBuiltinsTest, AssetLookupPrefersAssetsThenConstants) {
  GameDataBuilder b;
  b.rooms = {{.name = "rm"}};
  b.objects = {{.name = "other"}, {.name = "both"}};
  b.sprites = {{.name = "both"}};
  ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
  // The runner joins objects and scripts to the asset lookup at start-up; a test run alone must
  // do the same.
  Events_InstallServices();
  Constant_RegisterBuiltins();
  struct Case {
    const char* name;
    double index, type;
  };
  const Case cases[] = {
      {"both", 1, 0},        // object before sprite
      {"rm", 0, 3},
      {"c_red", 255, -1},    // a constant, no asset
      {"nope", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::RegistryCall("asset_get_index", {Str(c.name)}).real, c.index);
    EXPECT_EQ(test::RegistryCall("asset_get_type", {Str(c.name)}).real, c.type);
  }
  // Asset lookup follows the path family.
  EXPECT_EQ(IndexOf("path_shift") + 1, IndexOf("asset_get_index"));
  Constant_FreeAll();
}

}  // namespace
