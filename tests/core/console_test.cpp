// Tests of the consoles: standard output rules, log files, the loading console and the error
// stream console.
#include "core/console.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "support/temp_dir.h"

namespace {

// Every test starts from default settings and leaves them so.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    RunnerSettings_Reset();
    Console_ApplySettings();
  }
  void TearDown() override {
    RunnerSettings_Reset();
    Console_ApplySettings();
  }

  // What one Print of `text` (through "%s") on the console sends to standard output.
  static std::string Stdout(tagIConsole* console, const std::string& text) {
    testing::internal::CaptureStdout();
    console->Print("%s", text.c_str());
    return testing::internal::GetCapturedStdout();
  }

  test::TempDir dir_;
};

TEST_F(ConsoleTest, VersionFlagCollapsesLineEndPairsOnStandardOutput) {
  const std::string text = "a\r\nb\n\rc\rd";
  // Clear: the text goes out unchanged.
  EXPECT_EQ(Stdout(OutputConsole, text), text);
  RunnerSettings_SetVersionFlag(true);
  EXPECT_EQ(Stdout(OutputConsole, text), "a\nb\nc\rd");
  EXPECT_EQ(Stdout(DebugConsole, "\r\n\r\n\n\n\r\r"), "\n\n\n\n\r");
}

TEST_F(ConsoleTest, VersionFlagCutsLongMessages) {
  const std::string text(5000, 'q');
  EXPECT_EQ(Stdout(DebugConsole, text), text);
  RunnerSettings_SetVersionFlag(true);
  EXPECT_EQ(Stdout(DebugConsole, text), std::string(4095, 'q'));
}

TEST_F(ConsoleTest, NullFormatWritesNothing) {
  g_RunnerSettings.outputFile = dir_.file("out.log");
  testing::internal::CaptureStdout();
  OutputConsole->Print(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(test::ReadFile(g_RunnerSettings.outputFile), "");
}

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnLogFile) {
  g_RunnerSettings.outputFile = dir_.file("out.log");
  g_RunnerSettings.debugOutputFile = dir_.file("debug.log");
  test::WriteFile(g_RunnerSettings.outputFile, "earlier\n");
  Console_ApplySettings();

  testing::internal::CaptureStdout();
  // Text is data: a "%d" inside it is written as it is.
  OutputConsole->Print("%s", "100%d done\r\n");
  OutputConsole->Print("line %d\n", 2);
  DebugConsole->Print("debug %s\n", "one");
  LoadingConsole->Print("Code_Load()\n");
  testing::internal::GetCapturedStdout();

  // Log files get the text unchanged, line ends included.
  EXPECT_EQ(test::ReadFile(g_RunnerSettings.outputFile), "earlier\n100%d done\r\nline 2\n");
  EXPECT_EQ(test::ReadFile(g_RunnerSettings.debugOutputFile), "debug one\nCode_Load()\n");
}

TEST_F(ConsoleTest, LogFilesGetTheCutTextEvenWithTheVersionFlagClear) {
  g_RunnerSettings.outputFile = dir_.file("out.log");
  testing::internal::CaptureStdout();
  OutputConsole->Print("%s", std::string(5000, 'w').c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 5000u);
  EXPECT_EQ(test::ReadFile(g_RunnerSettings.outputFile), std::string(4095, 'w'));
}

TEST_F(ConsoleTest, LoadingConsoleDiscardsWithoutDebugOutput) {
  EXPECT_EQ(Stdout(LoadingConsole, "PrepareGame()\n"), "");
  g_RunnerSettings.debugOutputFile = dir_.file("debug.log");
  Console_ApplySettings();
  EXPECT_EQ(Stdout(LoadingConsole, "PrepareGame()\n"), "PrepareGame()\n");
  EXPECT_EQ(test::ReadFile(g_RunnerSettings.debugOutputFile), "PrepareGame()\n");
}

TEST_F(ConsoleTest, UnopenableLogFileIsSkipped) {
  g_RunnerSettings.outputFile = dir_.file("missing-folder/out.log");
  EXPECT_EQ(Stdout(OutputConsole, "still printed\n"), "still printed\n");
}

TEST_F(ConsoleTest, DebugStringOutputGoesToStderrWhenOn) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  OutputConsole->Print("quiet\n");
  RunnerSettings_SetOutputDebugString(true);
  OutputConsole->Print("loud\n");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\n");
}

TEST(TErrStreamConsole, CollectsEverythingInOrderAndGrows) {
  TErrStreamConsole console;
  EXPECT_STREQ(console.Text(), "");
  EXPECT_EQ(console.Capacity(), 102400);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    std::string piece(1000, static_cast<char>('a' + i % 26));
    piece.replace(0, 4, std::to_string(1000 + i));
    console.Print("%s", piece.c_str());
    expected += piece;
  }
  EXPECT_EQ(console.Text(), expected);
  EXPECT_GT(console.Capacity(), 200000);
  console.Reset();
  console.Print("%s :: %d\n", "again", 7);
  EXPECT_STREQ(console.Text(), "again :: 7\n");
}

TEST(TErrStreamConsole, CutsOnePieceAt16383Bytes) {
  TErrStreamConsole console;
  console.Print("%s", std::string(20000, 'k').c_str());
  EXPECT_EQ(std::string(console.Text()), std::string(16383, 'k'));
}

}  // namespace
