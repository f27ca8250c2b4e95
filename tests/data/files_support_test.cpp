// Text and path helpers, folder helpers, searches and file-name built-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/file_builtins.h"
#include "data/file_support.h"
#include "data/text_helpers.h"
#include "files_fixture.h"

namespace {

using Support = test::FilesFixture;

TEST(TextHelpers, ExtractDirectory) {
  struct Case {
    const char* path;
    bool keep;
    const char* expected;
  } cases[] = {
      {"D:\\games\\save.txt", false, "D:\\games"},
      {"D:\\games\\save.txt", true, "D:\\games\\"},
      {"file.txt", true, ""},
      {"/name", true, "/"},
      {"/name", false, ""},
      {"a/b\\c", false, "a/b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Path_ExtractDirectory(c.path, c.keep), c.expected) << c.path;
}

TEST(TextHelpers, NextPowerOfTwo) {
  const uint32_t in[] = {0, 1, 3, 64, 65, 0x80000000u, 0x80000001u};
  const uint32_t out[] = {0, 1, 4, 64, 128, 0x80000000u, 0};
  for (size_t i = 0; i < std::size(in); ++i)
    EXPECT_EQ(NextPowerOfTwo(in[i]), out[i]) << in[i];
}

TEST(TextHelpers, HashNewlines) {
  std::string text = "one#two";
  EXPECT_EQ(String_ConvertHashNewlines(text, false), 7);
  EXPECT_EQ(text, "one\ntwo");
  text = "a\\#b#\xC3\xA9";
  EXPECT_EQ(String_ConvertHashNewlines(text, false), 5);
  EXPECT_EQ(text, "a#b\n\xC3\xA9");
  text = "keep#it";
  EXPECT_EQ(String_ConvertHashNewlines(text, true), 7);
  EXPECT_EQ(text, "keep#it");
  EXPECT_FALSE(Platform_NeedsByteSwap());
}

TEST(TextHelpers, Environment) {
  setenv("TARNWICK_TEST_VAR", "v\xC3\xA9", 1);
  EXPECT_EQ(Environment_GetVariable("TARNWICK_TEST_VAR"), "v\xC3\xA9");
  unsetenv("TARNWICK_TEST_VAR");
  EXPECT_FALSE(Environment_GetVariable("TARNWICK_TEST_VAR"));
}

TEST(FileNames, Parts) {
  EXPECT_EQ(Filename_Ext("a.b\\c"), ".b\\c");
  EXPECT_EQ(Filename_Ext("c"), "");
  EXPECT_EQ(Filename_Name("dir/sub\\file.txt"), "file.txt");
  EXPECT_EQ(Filename_Name("bare"), "bare");
  EXPECT_EQ(Filename_Drive("D:\\a\\b.txt"), "D:");
  EXPECT_EQ(Filename_Drive("/a/b.txt"), "");
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {{"report.txt", ".csv", "report.csv"},
               {"report.txt", "csv", "reportcsv"},
               {"report", "csv", "report.csv"},
               {"report", ".csv", "report.csv"},
               {"report", "", "report"}};
  for (const Case& c : cases)
    EXPECT_EQ(FileBuiltin_FilenameChangeExt(c.name, c.ext), c.expected) << c.name << c.ext;
  EXPECT_EQ(FileBuiltin_FilenameChangeExt(nullptr, ".x"), "");
}

TEST_F(Support, FilenamePathAndDir) {
  EXPECT_EQ(FileBuiltin_FilenameDir("D:\\a\\b.txt"), "D:\\a");
  EXPECT_EQ(FileBuiltin_FilenamePath("D:\\a\\b.txt"), "D:\\a\\");
  Put(game_ + "/only.txt", "x");
  EXPECT_EQ(FileBuiltin_FilenamePath("only.txt"), game_ + "/");
  EXPECT_EQ(FileBuiltin_FilenameDir("only.txt"), game_);
  EXPECT_EQ(FileBuiltin_FilenameDir("nowhere.txt"), "");
  FileErrorText error = nullptr;
  EXPECT_EQ(FileBuiltin_FilenameDir(nullptr, &error), "");
  EXPECT_STREQ(error, "null string passed to filename_dir");
  FileBuiltin_FilenamePath(nullptr, &error);
  EXPECT_STREQ(error, "null string passed to filename_path");
}

TEST_F(Support, DirectoryCreate) {
  std::string path = save_ + "/games/save/";
  EXPECT_TRUE(Directory_Create(path));
  EXPECT_EQ(path, save_ + "/games/save");
  EXPECT_TRUE(Directory_Exists(save_ + "/games/save"));
  std::string bare = "save";
  EXPECT_FALSE(Directory_Create(bare));
  EXPECT_FALSE(Exists(game_ + "/save"));
  EXPECT_TRUE(FileBuiltin_DirectoryCreate("made/inner"));
  EXPECT_TRUE(Directory_Exists(save_ + "/made/inner"));
  EXPECT_FALSE(Exists(game_ + "/made"));
  EXPECT_TRUE(FileBuiltin_DirectoryExists("made"));
  std::filesystem::create_directories(game_ + "/shipped");
  EXPECT_TRUE(FileBuiltin_DirectoryExists("shipped"));
  EXPECT_FALSE(FileBuiltin_DirectoryExists("nope"));
}

TEST_F(Support, DirectoryDestroyRemovesTheTreeButNotLinkTargets) {
  std::string outside = root_ + "/outside";
  Put(outside + "/precious.txt", "keep me");
  Put(save_ + "/tree/a/ro.txt", "read only");
  chmod((save_ + "/tree/a/ro.txt").c_str(), 0444);
  Put(save_ + "/tree/b/c/d.txt", "deep");
  chmod((save_ + "/tree/b/c").c_str(), 0500);
  std::filesystem::create_directory_symlink(outside, save_ + "/tree/link");
  std::filesystem::create_symlink(outside + "/precious.txt", save_ + "/tree/b/file_link");
  FileBuiltin_DirectoryDestroy("tree");
  EXPECT_FALSE(Exists(save_ + "/tree"));
  EXPECT_EQ(test::ReadFile(outside + "/precious.txt"), "keep me");
  // The folder itself given as a link is not followed.
  std::filesystem::create_directory_symlink(outside, save_ + "/alias");
  EXPECT_FALSE(Directory_DeleteTree(save_ + "/alias"));
  EXPECT_EQ(test::ReadFile(outside + "/precious.txt"), "keep me");
  EXPECT_FALSE(Directory_DeleteTree(save_ + "/missing"));
}

TEST_F(Support, FindWithAttributeMasks) {
  Put(save_ + "/lv/a.sav", "1");
  Put(save_ + "/lv/.hidden.sav", "2");
  Put(save_ + "/lv/both.sav", "3");
  std::filesystem::create_directories(save_ + "/lv/sub.sav");
  Put(game_ + "/lv/both.sav", "4");
  Put(game_ + "/lv/game.sav", "5");
  Put(game_ + "/lv/other.txt", "6");
  auto all = [](const char* pattern, uint32_t mask) {
    std::vector<std::string> names;
    for (std::string n = FileBuiltin_FindFirst(pattern, mask); !n.empty();
         n = FileBuiltin_FindNext())
      names.push_back(n);
    FileBuiltin_FindClose();
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(all("lv/*.sav", 0), (V{".hidden.sav", "a.sav", "both.sav", "game.sav"}));
  EXPECT_EQ(all("lv/*.sav", FILE_ATTR_DIRECTORY),
            (V{".hidden.sav", "a.sav", "both.sav", "game.sav", "sub.sav"}));
  EXPECT_EQ(all("lv/*.sav", FILE_ATTR_HIDDEN), (V{".hidden.sav"}));
  EXPECT_EQ(all("lv/*.*", 0).size(), 5u);
  EXPECT_EQ(all("lv/*.none", 0), V{});
  EXPECT_EQ(FileBuiltin_FindNext(), "");
  // Only '*' and '?' are wildcards: brackets are part of the name.
  Put(save_ + "/br/slot[1].sav", "b");
  Put(save_ + "/br/slot1.sav", "c");
  EXPECT_EQ(all("br/slot[1].sav", 0), V{"slot[1].sav"});
  EXPECT_EQ(all("br/slot?.sav", 0), V{"slot1.sav"});
  EXPECT_EQ(FileBuiltin_FileAttributes("lv/sub.sav"), 0u);  // folders are not files
  EXPECT_EQ(FileBuiltin_FileAttributes("lv/game.sav"), static_cast<uint32_t>(FILE_ATTR_ARCHIVE));
}

TEST_F(Support, CopyAndRename) {
  Put(game_ + "/src.txt", "payload");
  EXPECT_EQ(FileBuiltin_FileCopy("src.txt", "copies/dst.txt"), 0);
  EXPECT_EQ(test::ReadFile(save_ + "/copies/dst.txt"), "payload");
  EXPECT_EQ(FileBuiltin_FileCopy("absent.txt", "x.txt"), -1);
  EXPECT_NE(console_.text.find("Unable to open source file absent.txt\n"), std::string::npos);
  EXPECT_EQ(FileBuiltin_FileRename("src.txt", "moved.txt"), std::nullopt);  // only in the game
  EXPECT_EQ(FileBuiltin_FileRename("copies/dst.txt", "moved.txt"), true);
  EXPECT_EQ(test::ReadFile(save_ + "/moved.txt"), "payload");
  EXPECT_TRUE(FileBuiltin_FileExists("moved.txt"));
  EXPECT_TRUE(FileBuiltin_FileExists("src.txt"));
  EXPECT_FALSE(FileBuiltin_FileExists("copies/dst.txt"));
}

TEST(Parameters, CountAndStrings) {
  FileBuiltin_SetParameters({"runner", "-game", "data.win"});
  EXPECT_EQ(FileBuiltin_ParameterCount(), 3);
  EXPECT_EQ(FileBuiltin_ParameterString(1), "-game");
  EXPECT_EQ(FileBuiltin_ParameterString(-1), "");
  EXPECT_EQ(FileBuiltin_ParameterString(FileBuiltin_ParameterCount()), "");
  FileBuiltin_SetParameters({});
  EXPECT_EQ(FileBuiltin_EnvironmentGetVariable("TARNWICK_SURELY_UNSET"), "");
}

TEST(SupportFolders, TempAndCurrentDirectory) {
  const char* was = getenv("TMPDIR");
  std::string saved = was ? was : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(Support_InitTempDirectory(), "/var/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(Support_InitTempDirectory(), "/tmp");
  EXPECT_EQ(Support_GetTempDirectory(), "/tmp");
  if (was) setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(Support_GetCurrentDirectory(), std::filesystem::current_path().string());
  EXPECT_TRUE(Support_IsDotEntry(".."));
  EXPECT_FALSE(Support_IsDotEntry("..."));
  EXPECT_FALSE(Support_FileExists("/dev/null"));
  EXPECT_FALSE(Support_FileExists("/"));
}

}  // namespace
