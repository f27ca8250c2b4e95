// The tag built-ins as scripts call them: names and indices, string and array tag arguments,
// argument errors and the arrays they return.
#include <gtest/gtest.h>

#include "core/lock.h"
#include "core/memory.h"
#include "host/rooms.h"
#include "host/tags.h"
#include "host_fixture.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/value.h"

namespace {

using builder::AssetType;
using builder::GameDataBuilder;

class TagBuiltinsTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    MemoryManager_Init();
    RefCount_CreateLock();
    GC_Init();
    Function_FreeAll();
    Tags_RegisterBuiltins();
    GameDataBuilder b;
    b.rooms = {{.name = "rm_a"}, {.name = "rm_b"}};
    b.tags.assets = {{.type = AssetType::kRoom, .index = 1, .tags = {"level", "outdoor"}},
                     {.type = AssetType::kSprite, .index = 1, .tags = {"level"}}};
    ASSERT_TRUE(Load(b));
  }
  void TearDown() override {
    Function_FreeAll();
    Error_Shutdown();
    Array_FreeAll();
    Value_Shutdown();
    HostTest::TearDown();
  }

  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    BuiltinRoutine routine = nullptr;
    Function_GetInfo(id, nullptr, &routine, nullptr);
    RValue result;
    routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
  }
  static RValue Str(const char* text) {
    RValue v;
    RValue_SetString(v, text);
    return v;
  }
  static RValue Num(double d) {
    RValue v;
    v.kind = VALUE_REAL;
    v.real = d;
    return v;
  }
  static RValue StrArray(std::vector<const char*> texts) {
    RValue v;
    RValue_SetNewArray(v, static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
      RValue_SetString(*Array_GetElement(v.arr, static_cast<int32_t>(i)), texts[i]);
    return v;
  }
  static std::vector<std::string> Strings(const RValue& v) {
    std::vector<std::string> out;
    EXPECT_EQ(v.Kind(), VALUE_ARRAY);
    for (int32_t i = 0; v.arr && i < v.arr->length; ++i)
      out.emplace_back(RValue_StringOrEmpty(v.arr->items[i]));
    return out;
  }
};

TEST_F(TagBuiltinsTest, GetTagsAndAssetIds) {
  EXPECT_EQ(Strings(Call("asset_get_tags", {Str("rm_b")})),
            (std::vector<std::string>{"level", "outdoor"}));
  EXPECT_EQ(Strings(Call("asset_get_tags", {Num(1), Num(ASSET_ROOM)})),
            (std::vector<std::string>{"level", "outdoor"}));
  EXPECT_TRUE(Strings(Call("asset_get_tags", {Str("no_such_asset")})).empty());

  RValue ids = Call("tag_get_asset_ids", {Str("level"), Num(ASSET_SPRITE)});
  ASSERT_EQ(ids.Kind(), VALUE_ARRAY);
  ASSERT_EQ(ids.arr->length, 1);
  EXPECT_EQ(RValue_ToReal(ids.arr->items[0]), 1.0);
  RValue any = Call("tag_get_asset_ids", {StrArray({"level", "nothing"}), Num(-1)});
  EXPECT_EQ(any.arr->length, 2);
  EXPECT_EQ(Strings(Call("tag_get_assets", {Str("outdoor")})), (std::vector<std::string>{"rm_b"}));
}

TEST_F(TagBuiltinsTest, AddRemoveHasAndClear) {
  EXPECT_EQ(RValue_ToReal(Call("asset_add_tags", {Str("rm_a"), StrArray({"hero", "hero", ""})})),
            1);
  EXPECT_EQ(RValue_ToReal(Call("asset_add_tags", {Str("rm_a"), StrArray({"hero", "hero", ""})})),
            0);
  EXPECT_EQ(RValue_ToReal(Call("asset_has_tags", {Str("rm_a"), StrArray({"hero", "never"})})), 1);
  EXPECT_EQ(RValue_ToReal(Call("asset_has_any_tag", {Num(0), Str("never"), Num(ASSET_ROOM)})), 0);
  EXPECT_EQ(RValue_ToReal(Call("asset_remove_tags", {Num(0), Str("hero"), Num(ASSET_ROOM)})), 1);
  EXPECT_EQ(RValue_ToReal(Call("asset_clear_tags", {Str("rm_b")})), 1);
  EXPECT_TRUE(Strings(Call("asset_get_tags", {Str("rm_b")})).empty());
  // A tag argument of another kind only logs; the default result stays.
  EXPECT_EQ(RValue_ToReal(Call("asset_add_tags", {Str("rm_a"), Num(3)})), 0);
  EXPECT_NE(Log().find("asset_add_tags: parameter 2 should be string or array of strings\n"),
            std::string::npos);
}

// The loaded lists share their storage; one that grows at run time takes its own, leaving its
// neighbours' tags as they were, and a new load frees both kinds.
TEST_F(TagBuiltinsTest, LoadedListsGrowAtRunTime) {
  EXPECT_EQ(RValue_ToReal(Call("asset_add_tags", {Str("rm_b"), StrArray({"hero", "level", "x"})})),
            1);
  EXPECT_EQ(Strings(Call("asset_get_tags", {Str("rm_b")})),
            (std::vector<std::string>{"level", "outdoor", "hero", "x"}));
  EXPECT_EQ(Call("tag_get_asset_ids", {Str("level"), Num(ASSET_SPRITE)}).arr->length, 1);
  EXPECT_EQ(RValue_ToReal(Call("asset_remove_tags", {Str("rm_b"), Str("outdoor")})), 1);
  EXPECT_EQ(Strings(Call("asset_get_tags", {Str("rm_b")})),
            (std::vector<std::string>{"level", "x", "hero"}));

  GameDataBuilder b;
  b.rooms = {{.name = "rm_a"}};
  b.tags.assets = {{.type = AssetType::kRoom, .index = 0, .tags = {"again"}},
                   {.type = AssetType::kRoom, .index = 0, .tags = {"again", "twice"}}};
  Function_FreeAll();  // the registration lists run again on the next load
  Tags_RegisterBuiltins();
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Strings(Call("asset_get_tags", {Str("rm_a")})),
            (std::vector<std::string>{"again", "twice"}));
}

TEST_F(TagBuiltinsTest, ArgumentErrors) {
  struct Case {
    const char* builtin;
    std::vector<RValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"asset_add_tags", {Str("rm_a")}, "asset_add_tags() - wrong number of arguments"});
  cases.push_back(
      {"asset_add_tags", {Num(0), Str("x")}, "asset_add_tags() - asset type argument is required"});
  cases.push_back(
      {"asset_has_tags", {Num(0), Str("x")}, "asset_has_tag() - asset type argument is required"});
  cases.push_back(
      {"asset_clear_tags", {Num(0)}, "asset_clear_tags() - asset type argument is required"});
  cases.push_back(
      {"asset_get_tags", {Num(1)}, "asset_get_tags() - asset type argument is required"});
  cases.push_back(
      {"tag_get_asset_ids", {Str("x")}, "tag_get_asset_ids() - wrong number of arguments"});
  for (auto& c : cases) {
    try {
      Call(c.builtin, c.args);
      ADD_FAILURE() << c.builtin << " raised nothing";
    } catch (const KZTKLException& e) {
      EXPECT_NE(std::string(e.Message()).find(c.message), std::string::npos) << e.Message();
    }
  }
}

// The registration lists of the start-up: the data and runtime families and the host's own
// parameter built-ins, which agree with the parsed command line.
TEST_F(TagBuiltinsTest, RegistrationListsAndParameterBuiltins) {
  Function_FreeAll();
  Runner_Init();
  Runner_ParseCommandLine("tarnwick -game \"/a b/t.win\" -headless");
  ASSERT_TRUE(Load(GameDataBuilder()));
  int32_t id = -1;
  for (const char* name : {"abs", "ds_map_create", "buffer_create", "file_exists", "get_timer",
                           "sleep", "asset_get_tags", "date_current_datetime"}) {
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
  }
  EXPECT_EQ(RValue_ToReal(Call("parameter_count", {})), 4);
  EXPECT_STREQ(RValue_StringOrEmpty(Call("parameter_string", {Num(2)})), "/a b/t.win");
  EXPECT_STREQ(RValue_StringOrEmpty(Call("parameter_string", {Num(4)})), "");
  EXPECT_STREQ(RValue_StringOrEmpty(Call("parameter_string", {Num(-1)})), "");
}

}  // namespace
