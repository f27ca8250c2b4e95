// The OPTN chunk in both layouts, the option constants and the sleep margin's authorities.
#include "host/options.h"

#include <gtest/gtest.h>

#include "data/ini.h"
#include "data/timing.h"
#include "draw/draw_state.h"
#include "host/constant_link.h"
#include "host_fixture.h"
#include "runtime/constant.h"

namespace {

using builder::GameDataBuilder;
using builder::OptionConstant;
using hosttest::HostTest;

GameDataBuilder WithOptions(bool oldLayout, uint64_t flags) {
  GameDataBuilder b;
  b.options.old_layout = oldLayout;
  b.options.flags = flags;
  b.options.value_v1 = 77;
  b.options.window_colour = 0x123456;
  b.options.resolution = 3;
  b.options.value_v5 = 9;
  return b;
}

TEST_F(HostTest, BothLayoutsReadTheSameOptions) {
  const uint64_t flags = (1u << 0) | (1u << 2) | (1u << 9) | (1u << 15) | (1u << 21) | (1u << 23);
  for (bool oldLayout : {false, true}) {
    SetUp();
    ASSERT_TRUE(Load(WithOptions(oldLayout, flags))) << oldLayout;
    const GameOptions& o = g_GameOptions;
    EXPECT_TRUE(o.startFullScreen);
    EXPECT_TRUE(o.audioEngineEnabled);
    EXPECT_FALSE(o.showCursor);  // bit 4 clear
    EXPECT_TRUE(o.allowAltEnter);
    EXPECT_TRUE(o.pauseWhileInactive);
    EXPECT_TRUE(o.errorsAlwaysAbort);
    EXPECT_TRUE(o.bit23);  // header version 17 >= 5
    EXPECT_FALSE(o.bits10to14[0]);
    EXPECT_EQ(o.valueV1, 77);
    EXPECT_EQ(o.windowColour, 0x123456);
    EXPECT_EQ(o.resolutionCode, 3);
    EXPECT_EQ(o.valueV5, 1);  // non-zero is stored as 1
  }
  // Bit 28 (unrestricted file paths) exists only in the new layout.
  SetUp();
  ASSERT_TRUE(Load(WithOptions(false, uint64_t{1} << 28)));
  EXPECT_TRUE(g_GameOptions.unrestrictedFilePaths);
  SetUp();
  ASSERT_TRUE(Load(WithOptions(true, uint64_t{1} << 28)));
  EXPECT_FALSE(g_GameOptions.unrestrictedFilePaths);
}

TEST_F(HostTest, InAWindowStoresFullScreenAsFalse) {
  g_Switches.forceWindowed = true;
  ASSERT_TRUE(Load(WithOptions(false, 1)));
  EXPECT_FALSE(g_GameOptions.startFullScreen);
}

TEST_F(HostTest, NewLayoutOfAnotherVersionKeepsTheDefaults) {
  GameDataBuilder b = WithOptions(false, 0);
  b.options.layout_version = 3;
  b.options.constants = {{"X", "5"}};
  ASSERT_TRUE(Load(b));
  EXPECT_TRUE(g_GameOptions.showCursor);
  EXPECT_EQ(g_GameOptions.valueV1, 100);
  EXPECT_TRUE(g_GameOptions.constants.empty());
}

TEST_F(HostTest, OptionConstantsAndSpecialNames) {
  GameDataBuilder b;
  b.options.constants = {{"@@SleepMargin", "1"},       {"X", "5"},
                         {"@@DrawColour", "0xFF00FF"}, {"VersionMajor", "2"},
                         {"VersionMinor", "7"},        {"Nothing", std::nullopt}};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Timing_GetSleepMargin(), 1);
  EXPECT_EQ(Option_GetDrawColour(), 0x00FF00FFu);
  EXPECT_EQ(Option_GetDefaultDrawColour(), 0x00FF00FFu);
  // The draw state takes both words; the game's end restores the default.
  EXPECT_EQ(Draw_GetColour(), 0x00FF00FFu);
  Draw_SetColour(0x123456);
  Draw_SetAlpha(0.5f);
  Draw_ResetState();
  EXPECT_EQ(Draw_GetColour(), 0x00FF00FFu);
  EXPECT_EQ(Draw_GetAlpha(), 1.0f);
  ASSERT_EQ(g_GameOptions.constants.size(), 4u);
  EXPECT_STREQ(g_GameOptions.constants[0].name, "X");
  EXPECT_STREQ(g_GameOptions.constants[0].value, "5");
  EXPECT_EQ(g_GameOptions.versionMajor, 2);
  EXPECT_EQ(g_GameOptions.versionMinor, 7);
  EXPECT_EQ(g_GameOptions.constants[3].value, nullptr);
  // Scripts read the constants with the values the game data gives.
  ConstantLink_Install();
  ASSERT_TRUE(Code_Constant_Prepare());
  ASSERT_NE(Constant_Find("X"), nullptr);
  EXPECT_EQ(Constant_Find("X")->real, 5);
  EXPECT_EQ(Constant_Find("VersionMinor")->real, 7);
  EXPECT_EQ(Constant_Find("Nothing")->real, 0);
  Constant_FreeAll();

  SetUp();
  b.options.constants = {{"@@DrawColour", "16711680"}};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Option_GetDrawColour(), 0x00FF0000u);
}

TEST_F(HostTest, SleepMarginOrderOfAuthority) {
  IniFile ini;
  ini.LoadFromText("[Windows]\nSleepMargin=8\n");
  // Starts at 10; the ini key applies without the switch...
  EXPECT_EQ(Timing_GetSleepMargin(), 10);
  Support_ReadWindowsOptions(&ini);
  EXPECT_EQ(Timing_GetSleepMargin(), 8);
  // ...is ignored after the switch...
  Runner_ParseArguments({"t", "-sleepmargin", "5"});
  Support_ReadWindowsOptions(&ini);
  EXPECT_EQ(Timing_GetSleepMargin(), 5);
  // ...and an "@@SleepMargin" constant of the game file replaces both.
  GameDataBuilder b;
  b.options.constants = {{"@@SleepMargin", "3"}};
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(Timing_GetSleepMargin(), 3);
}

TEST_F(HostTest, WindowsKeysRespectTheSwitches) {
  IniFile ini;
  ini.LoadFromText("[Windows]\nVertexBufferMethod=5\nAlternateSyncMethod=1\n");
  Support_ReadWindowsOptions(&ini);
  EXPECT_EQ(Option_GetVertexBufferMethod(), 0);  // 5 is not a method
  EXPECT_TRUE(Option_GetAlternateSyncMethod());
  ini.LoadFromText("[Windows]\nVertexBufferMethod=1\n");
  Runner_ParseArguments({"t", "-novb"});
  Support_ReadWindowsOptions(&ini);
  EXPECT_EQ(Option_GetVertexBufferMethod(), 2);
  Support_ReadWindowsOptions(nullptr);
}

TEST_F(HostTest, MalformedOptionsChunk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    const char* text;
  } cases[] = {
      {"too short", {1, 0}, "Bad chunk OPTN: body of 2 bytes is too short"},
      {"new layout cut", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0}, "Bad chunk OPTN: body of 10"},
  };
  for (const auto& c : cases) {
    SetUp();
    GameDataBuilder b;
    b.SetRawChunk("OPTN", c.body);
    EXPECT_FALSE(Load(b)) << c.name;
    EXPECT_NE(Log().find(c.text), std::string::npos) << c.name << "\n" << Log();
  }
  // A constant count far beyond the body.
  SetUp();
  GameDataBuilder b;
  std::vector<uint8_t> bytes = hosttest::Build(b);
  size_t optn = hosttest::BodyOf(bytes, "OPTN");
  hosttest::Put32(bytes, optn + 60, 0x7FFFFFFF);
  EXPECT_FALSE(LoadBytes(bytes));
  EXPECT_NE(Log().find("option constants do not fit the body"), std::string::npos);
}

}  // namespace
