// Command-line splitting, the switch table and the parameter list.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include "data/timing.h"
#include "host_fixture.h"

namespace {

using hosttest::HostTest;

std::vector<std::string> SplitAll(const char* text) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    std::string arg;
    size_t next = CommandLine_SplitArgs(pos, text, &arg);
    if (next == pos) break;
    out.push_back(arg);
    pos = next;
  }
  return out;
}

TEST_F(HostTest, SplitterHandlesQuotesBlanksAndControlBytes) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"tarnwick -game \"/my games/t.win\" -headless",
       {"tarnwick", "-game", "/my games/t.win", "-headless"}},
      {"a\"b c\"d", {"ab cd"}},          // quotes toggle inside a word
      {"x\t\ny\x01z", {"x", "y", "z"}},  // bytes 1..32 separate
      {"\"\" end", {"", "end"}},         // an empty quoted argument
      {"\"unterminated quote", {"unterminated quote"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitAll(c.text), c.args) << c.text;
  }
}

TEST_F(HostTest, ParameterListAgreesWithTheParsedLine) {
  Runner_ParseCommandLine("tarnwick -game \"/a b/t.win\" -unknown 5");
  ASSERT_EQ(CommandLine_ParameterCount(), 5);
  EXPECT_EQ(CommandLine_ParameterString(0), "tarnwick");
  EXPECT_EQ(CommandLine_ParameterString(2), "/a b/t.win");
  EXPECT_EQ(CommandLine_ParameterString(4), "5");
  EXPECT_EQ(CommandLine_ParameterString(-1), "");
  EXPECT_EQ(CommandLine_ParameterString(5), "");
  EXPECT_EQ(g_Switches.gameFile, "/a b/t.win");

  // The argument vector form records the same list.
  Runner_ParseArguments({"tarnwick", "-game", "/a b/t.win", "-unknown", "5"});
  ASSERT_EQ(CommandLine_ParameterCount(), 5);
  EXPECT_EQ(CommandLine_ParameterString(2), "/a b/t.win");

  // Only the first hundred arguments are listed.
  std::vector<std::string> many(150, "-x");
  Runner_ParseArguments(many);
  EXPECT_EQ(CommandLine_ParameterCount(), kMaxParameters);
}

TEST_F(HostTest, SwitchTable) {
  // The second "-game" wins; unknown switches are ignored; a value switch at the end of the
  // line takes an empty value.
  Runner_ParseCommandLine("t -game one.win -bogus -game two.win -noaudio -ext -exit");
  EXPECT_EQ(g_Switches.gameFile, "two.win");
  EXPECT_TRUE(g_Switches.audioOff);
  EXPECT_TRUE(g_Switches.extensionCallsOff);
  EXPECT_EQ(g_Switches.exitGame, "");

  // "reset" settings go back at the next parse; the others stay.
  Runner_ParseCommandLine("t -headless -inawindow -profiledump prof.txt 120");
  EXPECT_FALSE(g_Switches.audioOff);
  EXPECT_TRUE(g_Switches.forceWindowed);
  EXPECT_TRUE(g_Switches.headless);
  EXPECT_TRUE(g_Switches.crashDumps);
  EXPECT_FALSE(g_Switches.collectorEnabled);
  EXPECT_EQ(g_Switches.profileDumpFile, "prof.txt");
  EXPECT_EQ(g_Switches.profileDumpInterval, 120);
  EXPECT_TRUE(g_RunnerSettings.headless);
  Runner_ParseCommandLine("t");
  EXPECT_FALSE(g_Switches.forceWindowed);
  EXPECT_TRUE(g_Switches.headless);

  // "-debug" only counts while no game file is known yet.
  g_Switches.gameFileSet = false;
  Runner_ParseCommandLine("t -debug");
  EXPECT_EQ(g_Switches.debugOverlayFlags, 2u);
  Runner_ParseCommandLine("t -game x.win -debug -audiodebug");
  EXPECT_EQ(g_Switches.debugOverlayFlags, 0x10u);

  Runner_ParseCommandLine("t -fullminidump -minidumpdir /tmp/d -multivb -manualvsync");
  EXPECT_TRUE(g_Switches.fullDump);
  EXPECT_EQ(g_Switches.dumpFolder, "/tmp/d");
  EXPECT_EQ(g_Switches.vertexBufferMethod, 1);
  EXPECT_TRUE(g_Switches.alternateSyncMethod);
}

TEST_F(HostTest, SleepMarginSwitchParsesIntegers) {
  struct Case {
    const char* value;
    int32_t margin;
  } cases[] = {{"5", 5}, {"  -7x", -7}, {"abc", 0}, {"+12", 12}, {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    Runner_ParseArguments({"t", "-sleepmargin", c.value});
    EXPECT_EQ(Timing_GetSleepMargin(), c.margin) << c.value;
    EXPECT_TRUE(g_Switches.sleepMarginGiven);
  }
}

}  // namespace
