// The file layer: where names resolve, what the console says, and that the
// game folder is only ever read.
#include <gtest/gtest.h>

#include "data/file_builtins.h"
#include "data/file_handles.h"
#include "data/files.h"
#include "files_fixture.h"

namespace {

using test::FilesFixture;

struct ResolveCase {
  const char* label;
  const char* name;          // {T} temp root, {G} game folder, {S} save area
  const char* readAllowed;   // exact entry in the read list, or null
  const char* writeAllowed;  // entry in the write list, or null
  bool writePrefix;          // the write entry covers a folder
  bool unrestricted;
  const char* bundle;  // expected bundle-side result ("" refused)
  const char* save;    // expected save-side result ("" refused)
  const char* log;     // expected console text ("" none)
};

class Resolver : public FilesFixture {
 protected:
  std::string Fill(const char* text) const {
    std::string out;
    for (const char* p = text; *p; ++p) {
      if (p[0] == '{' && p[1] && p[2] == '}') {
        out += p[1] == 'T' ? root_ : p[1] == 'G' ? game_ : save_;
        p += 2;
      } else {
        out += *p;
      }
    }
    return out;
  }
};

const ResolveCase kCases[] = {
    {"relative name", "data/a.txt", nullptr, nullptr, false, false, "{G}/data/a.txt",
     "{S}/data/a.txt", ""},
    {"name in sub-folders", "sub/dir/b.txt", nullptr, nullptr, false, false, "{G}/sub/dir/b.txt",
     "{S}/sub/dir/b.txt", ""},
    {"backslash separators", "sub\\c.txt", nullptr, nullptr, false, false, "{G}/sub/c.txt",
     "{S}/sub/c.txt", ""},
    {"dot-dot folded inside", "data/../d.txt", nullptr, nullptr, false, false, "{G}/d.txt",
     "{S}/d.txt", ""},
    {"dot-dot out of both folders", "../x.txt", nullptr, nullptr, false, false, "", "",
     "Error! not allowing file operation with filename '{T}/x.txt'.\n"},
    {"dot-dot with unrestricted paths", "../x.txt", nullptr, nullptr, false, true, "{T}/x.txt",
     "{T}/x.txt", ""},
    {"absolute path in the save area", "{S}/slot1.sav", nullptr, nullptr, false, false, "",
     "{S}/slot1.sav", ""},
    {"absolute game path stays out of the game folder when unrestricted", "{G}/cfg.ini", nullptr,
     nullptr, false, true, "{G}/cfg.ini", "{S}/cfg.ini", ""},
    {"exact allowed entry", "{T}/out/out.txt", "{T}/out/out.txt", "{T}/out/out.txt", false, false,
     "{T}/out/out.txt", "{T}/out/out.txt", ""},
    {"exact entry compares case", "{T}/out/out.txt", nullptr, "{T}/Out/Out.TXT", false, false, "",
     "", "Error! not allowing file operation with filename '{T}/out/out.txt'.\n"},
    {"exact entry covers nothing below it", "{T}/out/out.txt/x", nullptr, "{T}/out/out.txt", false,
     false, "", "", "Error! not allowing file operation with filename '{T}/out/out.txt/x'.\n"},
    {"allowed folder covers a file inside", "{T}/data/x/f.txt", nullptr, "{T}/data/x", true, false,
     "", "{T}/data/x/f.txt", ""},
    {"allowed folder covers itself", "{T}/data/x", nullptr, "{T}/data/x/", true, false, "",
     "{T}/data/x", ""},
    {"allowed folder is not a text prefix", "{T}/data/xyz/f.txt", nullptr, "{T}/data/x", true,
     false, "", "", "Error! not allowing file operation with filename '{T}/data/xyz/f.txt'.\n"},
    {"allowed file in the game folder is redirected", "{G}/chosen.txt", nullptr, "{G}/chosen.txt",
     false, false, "{G}/chosen.txt", "{S}/chosen.txt",
     "Warning! Save location - redirected to: '{S}/chosen.txt'\n"},
};

TEST_F(Resolver, Table) {
  for (const ResolveCase& c : kCases) {
    SCOPED_TRACE(c.label);
    Files_Init();
    console_.text.clear();
    LoadSave_SetUnrestrictedFilePaths(c.unrestricted);
    if (c.readAllowed)
      LoadSave_AddAllowedPath(ALLOWED_READ_PATHS, Fill(c.readAllowed).c_str(), false);
    if (c.writeAllowed)
      LoadSave_AddAllowedPath(ALLOWED_WRITE_PATHS, Fill(c.writeAllowed).c_str(), c.writePrefix);
    std::string name = Fill(c.name);
    std::string bundle, save;
    EXPECT_EQ(LoadSave_ResolveBundlePath(bundle, name.c_str()), 0);
    EXPECT_EQ(bundle, Fill(c.bundle));
    console_.text.clear();
    EXPECT_EQ(LoadSave_ResolveSavePath(save, name.c_str()), 0);
    EXPECT_EQ(save, Fill(c.save));
    EXPECT_EQ(console_.text, Fill(c.log));
  }
}

TEST_F(Resolver, AbsentNamesGiveMinusOne) {
  std::string out = "x";
  EXPECT_EQ(LoadSave_ResolveBundlePath(out, nullptr), -1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(LoadSave_ResolveSavePath(out, ""), -1);
  EXPECT_EQ(out, "");
}

TEST_F(Resolver, ProgramDirectoryMapsIntoBothFolders) {
  // The working directory (the game folder) does not hold the launch folder.
  Paths_SetProgramDirectory(root_ + "/launch/");
  std::string name = root_ + "/launch/lvl/1.txt";
  std::string bundle, save;
  LoadSave_ResolveBundlePath(bundle, name.c_str());
  LoadSave_ResolveSavePath(save, name.c_str());
  EXPECT_EQ(bundle, game_ + "/lvl/1.txt");
  EXPECT_EQ(save, save_ + "/lvl/1.txt");
  // From a working directory above both, names map by their path below it.
  std::filesystem::current_path(root_);
  LoadSave_ResolveBundlePath(bundle, "launch/lvl/1.txt");
  EXPECT_EQ(bundle, game_ + "/launch/lvl/1.txt");
  std::filesystem::current_path(game_);
}

TEST_F(Resolver, WorkingDirectoryAboveTheSaveAreaKeepsSavePaths) {
  // Running from a folder that contains the save area must not nest it again.
  std::filesystem::current_path(root_);
  std::string save;
  LoadSave_ResolveSavePath(save, (save_ + "/a.txt").c_str());
  EXPECT_EQ(save, save_ + "/a.txt");
  std::filesystem::current_path(game_);
}

TEST_F(FilesFixture, WritesGoToTheSaveAreaNeverTheGameFolder) {
  ASSERT_TRUE(LoadSave_WriteSaveFile("data/a.txt", "bytes", 5));
  EXPECT_EQ(test::ReadFile(save_ + "/data/a.txt"), "bytes");
  EXPECT_FALSE(Exists(game_ + "/data/a.txt"));
  EXPECT_FALSE(Exists(game_ + "/data"));
  // Replacing leaves no temporary file behind.
  ASSERT_TRUE(LoadSave_WriteSaveFile("data/a.txt", "new", 3));
  EXPECT_EQ(test::ReadFile(save_ + "/data/a.txt"), "new");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(save_ + "/data"))
    entries += e.exists();
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesFixture, SaveCopyHidesTheGameFileForReading) {
  Put(game_ + "/cfg.txt", "from game");
  int f = FileBuiltin_TextOpenRead("cfg.txt");
  ASSERT_GT(f, 0);
  EXPECT_EQ(FileBuiltin_TextReadString(f), "from game");
  FileBuiltin_TextClose(f);
  Put(save_ + "/cfg.txt", "from save");
  f = FileBuiltin_TextOpenRead("cfg.txt");
  EXPECT_EQ(FileBuiltin_TextReadString(f), "from save");
  FileBuiltin_TextClose(f);
}

TEST_F(FilesFixture, DeletingNeverRemovesAGameFile) {
  Put(game_ + "/keep.txt", "k");
  EXPECT_FALSE(FileBuiltin_FileDelete("keep.txt"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile((game_ + "/keep.txt").c_str()));
  LoadSave_SetUnrestrictedFilePaths(true);
  EXPECT_FALSE(LoadSave_DeleteSaveFile((game_ + "/keep.txt").c_str()));
  FileBuiltin_DirectoryDestroy(game_.c_str());
  EXPECT_TRUE(Exists(game_ + "/keep.txt"));
  Put(save_ + "/keep.txt", "s");
  EXPECT_TRUE(FileBuiltin_FileDelete("keep.txt"));
  EXPECT_FALSE(Exists(save_ + "/keep.txt"));
  EXPECT_TRUE(Exists(game_ + "/keep.txt"));
}

TEST_F(FilesFixture, WholeFileReads) {
  Put(game_ + "/empty.bin", "");
  std::string bytes = "junk";
  ASSERT_TRUE(LoadSave_ReadBundleFile("empty.bin", bytes));
  EXPECT_EQ(bytes.size(), 0u);
  EXPECT_EQ(bytes.c_str()[0], '\0');
  EXPECT_FALSE(LoadSave_ReadBundleFile("missing.bin", bytes));
  // A folder is not a file.
  std::filesystem::create_directories(game_ + "/folder");
  EXPECT_FALSE(LoadSave_BundleFileExists("folder"));
  EXPECT_FALSE(LoadSave_ReadBundleFile("folder", bytes));
}

TEST_F(FilesFixture, FailedReplaceLeavesTheOldFileAndNoTemporary) {
  std::filesystem::create_directories(save_ + "/taken");  // a folder where the file should go
  EXPECT_FALSE(LoadSave_WriteSaveFile("taken", "x", 1));
  EXPECT_TRUE(std::filesystem::is_directory(save_ + "/taken"));
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(save_))
    entries += e.exists();
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesFixture, CreateDirectoriesForPathCutsAtTheLastBackslashFirst) {
  File_CreateDirectoriesForPath(save_ + "/a\\b/c.txt");
  EXPECT_TRUE(std::filesystem::is_directory(save_ + "/a"));
  EXPECT_FALSE(Exists(save_ + "/a\\b"));
  File_CreateDirectoriesForPath("file.txt");  // a bare name does nothing
  File_CreateDirectoriesForPath(save_ + "/p/q/r.txt");
  EXPECT_TRUE(std::filesystem::is_directory(save_ + "/p/q"));
  EXPECT_FALSE(Exists(save_ + "/p/q/r.txt"));
}

TEST(AllowedPaths, PrefixQueriesSkipExactEntries) {
  Files_Init();
  LoadSave_AddAllowedPath(ALLOWED_WRITE_PATHS, "/srv/items/1", true);
  LoadSave_AddAllowedPath(ALLOWED_WRITE_PATHS, "/srv/one.txt", false);
  EXPECT_TRUE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, "/srv/items/1/a/b"));
  EXPECT_FALSE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, "/srv/items/10"));
  EXPECT_FALSE(LoadSave_IsPathAllowed(ALLOWED_WRITE_PATHS, "/srv/one.txt"));
  EXPECT_TRUE(LoadSave_PathInList(ALLOWED_WRITE_PATHS, "/srv/one.txt"));
  EXPECT_FALSE(LoadSave_PathInList(ALLOWED_READ_PATHS, "/srv/one.txt"));
  Files_Shutdown();
  EXPECT_FALSE(LoadSave_PathInList(ALLOWED_WRITE_PATHS, "/srv/one.txt"));
}

}  // namespace

namespace {

// Restores one environment variable when it goes out of scope.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = getenv(name);
    had_ = v != nullptr;
    if (v) value_ = v;
  }
  ~EnvGuard() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

TEST(SaveAreaRoot, ComesFromTheDataHomeAndTheGameName) {
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  Paths_Reset();
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(Paths_GetSaveAreaRoot(), "");  // no game name yet
  Paths_SetGameName("Tarnwick");
  EXPECT_EQ(Paths_GetSaveAreaRoot(), "/srv/data/Tarnwick/");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(Paths_GetSaveAreaRoot(), "/srv/data/Tarnwick/");  // computed once
  Paths_SetGameName("Tarnwick");
  EXPECT_EQ(Paths_GetSaveAreaRoot(), "/home/player/.local/share/Tarnwick/");
  // Names that would climb out of the data folder give no root.
  for (const char* escape : {"..", "a/../..", "..\\..\\etc"}) {
    Paths_SetGameName(escape);
    EXPECT_EQ(Paths_GetSaveAreaRoot(), "") << escape;
  }
  Paths_SetSaveAreaRoot("/tmp/override");
  EXPECT_EQ(Paths_GetSaveAreaRoot(), "/tmp/override/");
  Paths_Reset();
}

TEST(SaveAreaRoot, WithoutARootNothingResolvesIntoIt) {
  Paths_Reset();
  Files_Init();
  std::string out = "x";
  LoadSave_ResolveSavePath(out, "data/a.txt");
  EXPECT_EQ(out, "");
  Paths_Reset();
}

}  // namespace
