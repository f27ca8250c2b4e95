// The named-constant table: registration by header flags, case-insensitive
// and exact lookups, definitions from the game options, and later entries
// winning over earlier ones.
#include <string>
#include <vector>

#include "runtime/builtin_support.h"
#include "runtime/constant.h"

using namespace test;

namespace {

// Host state the hooks read.
bool g_version = false;
bool g_steam = false;
std::vector<std::string> g_messages;
std::vector<const char*> g_options;
std::vector<const char*> g_optionValues;  // beside g_options; empty: no values at all

class ConstantTest : public BuiltinFixture {
 protected:
  void SetUp() override {
    BuiltinFixture::SetUp();
    g_version = false;
    g_steam = false;
    g_messages.clear();
    g_options.clear();
    g_optionValues.clear();
    ConstantHooks& hooks = Constant_Hooks();
    hooks.versionFlag = [] { return g_version; };
    hooks.steamFlag = [] { return g_steam; };
    hooks.assetFind = [](const char* name) -> int32_t {
      return std::string(name) == "spr_player" ? 7 : -1;
    };
    hooks.messageBox = [](const char* text) { g_messages.push_back(text); };
    hooks.optionConstants = [](int32_t* count, const char* const** values) -> const char* const* {
      *count = static_cast<int32_t>(g_options.size());
      *values = g_optionValues.empty() ? nullptr : g_optionValues.data();
      return g_options.data();
    };
  }
  void TearDown() override {
    Constant_FreeAll();
    Constant_Hooks() = ConstantHooks{};
    BuiltinFixture::TearDown();
  }
};

double Value(const char* name) {
  const RValue* v = Constant_Find(name);
  return v != nullptr ? v->real : -12345;
}

TEST_F(ConstantTest, BuiltinValuesAndLookups) {
  Constant_RegisterBuiltins();
  EXPECT_EQ(Value("pi"), 3.1415927410125732);
  EXPECT_EQ(Value("C_RED"), 255);
  RValue out;
  EXPECT_FALSE(Constant_LookupAssetOrConstant("C_RED", &out));
  EXPECT_EQ(out.real, -1);
  EXPECT_TRUE(Constant_LookupAssetOrConstant("c_orange", &out));
  EXPECT_EQ(out.real, 0x40A0FF);
  struct {
    const char* name;
    double value;
  } expected[] = {
      {"self", -1},
      {"local", -7},
      {"vk_printscreen", 44},
      {"vk_f1", 112},
      {"vk_numpad0", 96},
      {"vk_lshift", 160},
      {"gp_face1", 32769},
      {"gp_axisrv", 32788},
      {"ev_clean_up", 12},
      {"ev_joystick2_button8", 43},
      {"ev_global_middle_release", 58},
      {"ev_user15", 25},
      {"ev_boundary_view7", 57},
      {"ev_async", 62},
      {"ev_broadcast_message", 76},
      {"ev_gui", 64},
      {"cr_size_nesw", -6},
      {"cr_size_all", -22},
      {"os_tvos", 20},
      {"os_uwp", 18},
      {"phy_joint_angle", 8},
      {"phy_joint_motor_speed", 7},
      {"phy_debug_render_collision_pairs", 64},
      {"ugc_result_success", 1},
      {"ugc_match_ControllerBindings", 11},
      {"buffer_text", 13},
      {"buffer_vbuffer", 4},
      {"bm_inv_dest_colour", 10},
      {"audio_3d", 2},
  };
  for (const auto& e : expected)
    EXPECT_EQ(Value(e.name), e.value) << e.name;
  EXPECT_EQ(Constant_Find("bm_inv_dest_color"), nullptr);
  EXPECT_EQ(Constant_Find("nothing"), nullptr);
}

TEST_F(ConstantTest, HeaderFlagsDecideSomeNames) {
  // First game of the process: version flag clear, no Steam.
  Constant_RegisterBuiltins();
  EXPECT_EQ(Constant_Count(), 544 - 35 - 1 + 1);  // 35 version-only names missing, os_psp present
  EXPECT_EQ(Constant_Find("ev_pre_create"), nullptr);
  EXPECT_EQ(Constant_Find("tf_linear"), nullptr);
  EXPECT_EQ(Value("os_psp"), 2);
  EXPECT_EQ(Value("dll_stdcall"), 1);
  Constant_FreeAll();
  // A later pass after a version-2 game with Steam.
  g_version = true;
  g_steam = true;
  Constant_RegisterBuiltins();
  EXPECT_EQ(Constant_Count(), 544 - 1 - 2);
  EXPECT_EQ(Value("ev_pre_create"), 14);
  EXPECT_EQ(Value("ev_global_gesture_rotate_end"), 76);
  EXPECT_EQ(Value("tf_anisotropic"), 2);
  EXPECT_EQ(Constant_Find("os_psp"), nullptr);
  EXPECT_EQ(Constant_Find("dll_cdecl"), nullptr);
}

// The list runs in a fixed order: the scopes first, the version-only names
// in their place, and 17 names registered a second time at the end.
TEST_F(ConstantTest, RegistrationOrder) {
  g_version = true;
  Constant_RegisterBuiltins();
  ASSERT_EQ(Constant_Count(), 544 - 1);  // all but os_psp
  auto names = [](int32_t from, int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = from; i < from + count; ++i)
      out.push_back(Constant_GetName(i));
    return out;
  };
  EXPECT_EQ(names(0, 9), (std::vector<std::string>{"self", "other", "all", "noone", "global",
                                                   "local", "true", "false", "pi"}));
  EXPECT_EQ(names(50, 4), (std::vector<std::string>{"bm_inv_dest_colour", "bm_src_alpha_sat",
                                                    "tf_point", "tf_linear"}));
  EXPECT_EQ(names(Constant_Count() - 17, 17),
            (std::vector<std::string>{
                "ev_social", "ev_push_notification", "ev_audio_recording", "ev_audio_playback",
                "ev_system_event", "audio_falloff_none", "audio_falloff_inverse_distance",
                "audio_falloff_inverse_distance_clamped", "audio_falloff_linear_distance",
                "audio_falloff_linear_distance_clamped", "audio_falloff_exponent_distance",
                "audio_falloff_exponent_distance_clamped", "audio_old_system", "audio_new_system",
                "audio_mono", "audio_stereo", "audio_3d"}));
  EXPECT_EQ(names(Constant_Count() - 18, 1), (std::vector<std::string>{"buffer_seek_end"}));
}

TEST_F(ConstantTest, DefinitionsAndLaterEntriesWin) {
  Constant_RegisterBuiltins();
  EXPECT_TRUE(Constant_Define("  my_const \t"));
  EXPECT_EQ(Value("my_const"), 0);
  EXPECT_FALSE(Constant_Define("9lives"));
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], "Constant name 9lives  is not valid.");
  EXPECT_EQ(Constant_Find("9lives"), nullptr);
  // A game option named like a built-in constant hides it.
  g_options = {"c_red", "bad name", "never_reached"};
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_EQ(Value("c_red"), 0);
  EXPECT_EQ(Constant_Find("never_reached"), nullptr);
  // Option constants read the values the game data gives them.
  g_options = {"X", "Hex", "Spaced", "Word", "Unvalued"};
  g_optionValues = {"5", "0x10", " -2.5 ", "five", nullptr};
  EXPECT_TRUE(Code_Constant_Prepare());
  EXPECT_EQ(Value("X"), 5);
  EXPECT_EQ(Value("Hex"), 16);
  EXPECT_EQ(Value("Spaced"), -2.5);
  ASSERT_NE(Constant_Find("Word"), nullptr);
  EXPECT_EQ(StrOf(*Constant_Find("Word")), "five");
  EXPECT_EQ(Value("Unvalued"), 0);
  // An asset wins over a constant of the same name.
  Constant_AddReal("spr_player", 3);
  RValue out;
  EXPECT_TRUE(Constant_LookupAssetOrConstant("spr_player", &out));
  EXPECT_EQ(out.real, 7);
  // Values of any kind keep their references.
  RValue text = Str("held");
  Constant_Add("greeting", text);
  EXPECT_EQ(text.str->refcount, 2);
  EXPECT_TRUE(Constant_LookupAssetOrConstant("greeting", &out));
  EXPECT_EQ(StrOf(out), "held");
  out.Free();
  Constant_FreeAll();
  EXPECT_EQ(text.str->refcount, 1);
  EXPECT_EQ(Constant_Count(), 0);
}

TEST_F(ConstantTest, ValidNames) {
  EXPECT_TRUE(Constant_IsValidName("_a1"));
  EXPECT_TRUE(Constant_IsValidName("Z"));
  EXPECT_FALSE(Constant_IsValidName(""));
  EXPECT_FALSE(Constant_IsValidName("a-b"));
  EXPECT_FALSE(Constant_IsValidName("1a"));
  EXPECT_FALSE(Constant_IsValidName("\xC3\xA9"));
}

}  // namespace
