// Ini files: the parser's rules, the writer's exact bytes, the current ini.
#include <gtest/gtest.h>

#include "data/ini.h"
#include "files_fixture.h"

namespace {

using Ini = test::FilesFixture;

const char kFixture[] =
    "\xEF\xBB\xBF; leading comment\r\n"
    "orphan=ignored\r\n"
    "[window]\r\n"
    "# comment line\n"
    "width = 640   ; trailing comment\r\n"
    "title = \"  My Game  \" ; after the quote\r\n"
    "motto='a#b;c'\n"
    "empty =\r\n"
    "   ; only a comment\r\n"
    "next=1\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "[audio]\n"
    "volume=0.75";

const char kWrittenBack[] =
    "[audio]\r\n"
    "volume=\"0.75\"\r\n"
    "[window]\r\n"
    "dup=\"second\"\r\n"
    "dup=\"first\"\r\n"
    "next=\"1\"\r\n"
    "motto=\"a#b;c\"\r\n"
    "title=\"  My Game  \"\r\n"
    "width=\"640\"\r\n";

TEST_F(Ini, ReadsTheFixtureAsTheRulesSay) {
  IniFile ini;
  ini.LoadFromText(kFixture);
  EXPECT_EQ(ini.FindSection("orphan"), nullptr);
  EXPECT_EQ(ini.FindKey("window", "orphan"), nullptr);
  EXPECT_EQ(ini.ReadString("window", "width", "?"), "640");
  EXPECT_EQ(ini.ReadInt("window", "width", 0), 640);
  EXPECT_EQ(ini.ReadString("window", "title", "?"), "  My Game  ");
  EXPECT_EQ(ini.ReadString("window", "motto", "?"), "a#b;c");
  EXPECT_EQ(ini.FindKey("window", "empty"), nullptr);
  EXPECT_EQ(ini.ReadString("window", "next", "?"), "1");
  EXPECT_EQ(ini.ReadString("window", "dup", "?"), "second");
  EXPECT_EQ(ini.ReadString("Window", "width", "none"), "none");  // names keep their case
  EXPECT_EQ(ini.ReadInt("audio", "volume", 9), 0);
  EXPECT_EQ(ini.WriteText(), kWrittenBack);
}

TEST_F(Ini, OddShapes) {
  IniFile ini;
  ini.LoadFromText("[a]\nno equals here\nk=v\n[b\n");
  // A line without '=' runs on into the next key.
  EXPECT_EQ(ini.ReadString("a", "no equals here\nk", "?"), "v");
  ini.LoadFromText("nothing but keys=1\n");
  EXPECT_EQ(ini.sections().size(), 1u);  // the earlier section stays; nothing added
  IniFile empty;
  empty.LoadFromText(nullptr);
  EXPECT_TRUE(empty.sections().empty());
  EXPECT_EQ(empty.WriteText(), "");
}

TEST_F(Ini, CloseOfAnUnchangedFileWritesNothing) {
  Put(game_ + "/conf.ini", kFixture);
  Ini_Open("conf.ini");
  EXPECT_EQ(Ini_Close(), kWrittenBack);
  EXPECT_FALSE(Exists(save_ + "/conf.ini"));
  EXPECT_EQ(Ini_Close(), "");
}

TEST_F(Ini, WritesGoIntoTheSaveAreaNewestFirst) {
  Ini_Open("cfg/settings.ini");
  Ini_WriteString("a", "x", "1");
  Ini_WriteString("b", "y", "2");
  Ini_WriteReal("b", "half", 0.5);
  std::string expected = "[b]\r\nhalf=\"0.500000\"\r\ny=\"2\"\r\n[a]\r\nx=\"1\"\r\n";
  EXPECT_EQ(Ini_Close(), expected);
  EXPECT_EQ(test::ReadFile(save_ + "/cfg/settings.ini"), expected);
  EXPECT_FALSE(Exists(game_ + "/cfg"));
  // Read back: the game file is hidden by the save-area copy.
  Put(game_ + "/cfg/settings.ini", "[a]\nx=game\n");
  Ini_Open("cfg/settings.ini");
  EXPECT_EQ(Ini_ReadReal("b", "half", 0), 0.5);
  EXPECT_EQ(Ini_ReadString("a", "x", "?"), "1");
  EXPECT_EQ(Ini_ReadReal("a", "missing", 7.25), 7.25);
  EXPECT_TRUE(Ini_KeyDelete("b", "y"));
  EXPECT_FALSE(Ini_KeyDelete("b", "y"));
  EXPECT_TRUE(Ini_SectionDelete("a"));
  EXPECT_FALSE(Ini_SectionExists("a"));
  EXPECT_TRUE(Ini_KeyExists("b", "half"));
  Ini_Open("other.ini");  // replacing the current ini writes it back
  EXPECT_EQ(test::ReadFile(save_ + "/cfg/settings.ini"), "[b]\r\nhalf=\"0.500000\"\r\n");
}

TEST_F(Ini, FlushCommandAndQuotesInValues) {
  Ini_Open("q.ini");
  Ini_WriteString("s", "k", "say \"hi\" now");
  Ini_WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
  EXPECT_EQ(test::ReadFile(save_ + "/q.ini"), "[s]\r\nk=\"say \"hi\" now\"\r\n");
  Ini_Shutdown();  // an ini left open is not written
  Ini_Open("q.ini");
  EXPECT_EQ(Ini_ReadString("s", "k", "?"), "say ");
  EXPECT_FALSE(Ini_SectionExists("SYSTEM_COMMAND"));
}

TEST_F(Ini, FromStringIsNeverWritten) {
  Ini_OpenFromString("[s]\nk=v\n");
  Ini_WriteString("s", "k2", "v2");
  EXPECT_EQ(Ini_Close(), "[s]\r\nk2=\"v2\"\r\nk=\"v\"\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(save_));
}

TEST_F(Ini, FailedWriteKeepsTheIniDirty) {
  std::filesystem::create_directories(save_ + "/blocked.ini");
  IniFile ini("blocked.ini");
  ini.WriteString("s", "k", "v");
  bool failed = false;
  ini.WriteText(&failed);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(ini.dirty());
  EXPECT_NE(console_.text.find("blocked.ini"), std::string::npos);
  std::filesystem::remove(save_ + "/blocked.ini");
  ini.WriteText(&failed);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(ini.dirty());
}

TEST_F(Ini, NoCurrentIniRaisesTheErrors) {
  FileErrorText error = nullptr;
  EXPECT_EQ(Ini_ReadReal("s", "k", 3.0, &error), 3.0);
  EXPECT_STREQ(error, "Trying to read from undefined INI file");
  Ini_WriteReal("s", "k", 1.0, &error);
  EXPECT_STREQ(error, "Trying to write to undefined INI file");
  Ini_SectionDelete("s", &error);
  EXPECT_STREQ(error, "Trying to change undefined INI file");
  Ini_Open("");  // an empty name does nothing
  EXPECT_FALSE(Ini_IsOpen());
}

}  // namespace
