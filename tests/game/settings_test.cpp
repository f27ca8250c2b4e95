// The front end's settings: the globals the boot script makes, the settings file "OPTIONS.sav"
// as the writer lays it out and the reader bounds it, and Game Start putting the settings into
// effect, all inside the running game with the game's own data and a save area of the run's own.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "font/font.h"
#include "game_harness.h"
#include "host/fonts.h"
#include "script_kit.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace settings_test {

namespace {

using gametest::CallOutcome;
using gametest::GameTest;
using gametest::Global;
using gametest::SetGlobal;
using namespace tarnwick;
namespace fs = std::filesystem;

constexpr double kDefaultKeys[12] = {90, 88, 83, 86, 16, 67, 38, 40, 37, 39, 27, 82};

// The file the writer makes from the start-up values: "input" (key10 first) above "opt", CR LF
// line ends, every value "%f" in double quotes.
const std::string kStartupFile =
    "[input]\r\nkey10=\"27.000000\"\r\nkey9=\"39.000000\"\r\nkey8=\"37.000000\"\r\n"
    "key7=\"40.000000\"\r\nkey6=\"38.000000\"\r\nkey5=\"67.000000\"\r\nkey4=\"16.000000\"\r\n"
    "key3=\"86.000000\"\r\nkey2=\"83.000000\"\r\nkey1=\"88.000000\"\r\nkey0=\"90.000000\"\r\n"
    "[opt]\r\nsfx=\"0.800000\"\r\nbgm=\"0.850000\"\r\nfull=\"0.000000\"\r\nsize=\"2.000000\"\r\n";

double Key(int32_t entry) {
  return RValue_ToReal(kit::GlobalElement(VAR_key_input, entry));
}
void SetKey(int32_t entry, double code) {
  kit::SetGlobalElement(VAR_key_input, entry, RValue_Real(code));
}

// Runs a compiled entry on `self` and expects no script error.
void RunCode(CompiledFunction code, CInstance* self) {
  const CallOutcome o = GameTest::Call(code, self, {});
  EXPECT_EQ(o.error, "") << o.stack;
}

class SettingsTest : public GameTest {
 protected:
  std::string Settings() const { return SaveFile("OPTIONS.sav"); }
  void WriteSettings(const std::string& text) const {
    fs::create_directories(fs::path(Settings()).parent_path());
    test::WriteFile(Settings(), text);
  }
  // The boot globals afresh and no settings file.
  void Reset(CInstance* self) const {
    RunCode(tkl_GlobalScript_MACROS_BOOT_VAR, self);
    fs::remove(Settings());
  }
};

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) out.push_back(l);
  return out;
}

// One case per frame, each from the boot values with no file: what the writer makes, what the
// reader makes of it and of files written some other way, and Game Start's repair of the keys.
TEST_F(SettingsTest, TheSettingsFileRoundTripsAndItsReaderBoundsWhatItReads) {
  struct Case {
    const char* name;
    std::function<void(CInstance* self)> run;
    std::function<void(const std::vector<std::string>& console)> console;
  };
  auto save = [](CInstance* self) { RunCode(tkl_Script_s_save_data, self); };
  auto load = [](CInstance* self) { RunCode(tkl_Script_s_load_data, self); };
  auto gameStart = [](CInstance* self) { RunCode(tkl_Object_obj_login_Other_2, self); };
  const std::vector<Case> cases = {
      {"start-up values saved",
       [&](CInstance* self) {
         save(self);
         EXPECT_EQ(test::ReadFile(Settings()), kStartupFile);
         EXPECT_EQ(kStartupFile.size(), 281u);
       },
       [](const std::vector<std::string>& console) {
         const std::vector<std::string> lines = Matching(console, "saves key");
         ASSERT_EQ(lines.size(), 11u);
         for (int32_t i = 0; i < 11; ++i)
           EXPECT_EQ(lines[i], "saves key" + std::string(1, char(kDefaultKeys[i]))) << i;
       }},
      {"saved twice",
       [&](CInstance* self) {
         save(self);
         const std::string first = test::ReadFile(Settings());
         save(self);
         EXPECT_EQ(test::ReadFile(Settings()), first);
       },
       nullptr},
      {"entry 11 changed",
       [&](CInstance* self) {
         SetKey(11, 65);
         save(self);
         EXPECT_EQ(test::ReadFile(Settings()), kStartupFile);
       },
       nullptr},
      {"a volume stepped down to 0",
       [&](CInstance* self) {
         RValue volume = RValue_Real(0.85);
         for (int32_t i = 0; i < 85; ++i)
           volume = volume - RValue_Real(0.01);
         ASSERT_LT(volume.real, 0);
         compiled::SetGlobal(VAR_vol_bgm, volume);
         save(self);
         EXPECT_NE(test::ReadFile(Settings()).find("bgm=\"-0.000000\"\r\n"), std::string::npos);
         load(self);
         EXPECT_EQ(Global(VAR_vol_bgm), 0);
       },
       nullptr},
      {"saved with full_screen 1, read back",
       [&](CInstance* self) {
         SetGlobal(VAR_full_screen, 1);
         SetGlobal(VAR_screen_size, 3);
         SetGlobal(VAR_vol_sfx, 0.37);
         SetKey(5, 75);
         save(self);
         RunCode(tkl_GlobalScript_MACROS_BOOT_VAR, self);
         load(self);
         EXPECT_EQ(Global(VAR_full_screen), 1);
         EXPECT_EQ(Global(VAR_screen_size), 3);
         EXPECT_EQ(Global(VAR_vol_bgm), 0.85);
         EXPECT_EQ(Global(VAR_vol_sfx), 0.37);
         for (int32_t i = 0; i < 12; ++i)
           EXPECT_EQ(Key(i), i == 5 ? 75 : kDefaultKeys[i]) << i;
       },
       nullptr},
      {"no file",
       [&](CInstance* self) {
         load(self);
         EXPECT_EQ(Global(VAR_vol_bgm), 0.85);
         EXPECT_EQ(Global(VAR_vol_sfx), 0.8);
         EXPECT_EQ(Global(VAR_screen_size), 2);
         for (int32_t i = 0; i < 12; ++i)
           EXPECT_EQ(Key(i), kDefaultKeys[i]) << i;
       },
       [](const std::vector<std::string>& console) {
         EXPECT_EQ(Matching(console, "loaded key"), std::vector<std::string>{});
       }},
      {"empty file",
       [&](CInstance* self) {
         WriteSettings("");
         load(self);
         EXPECT_EQ(Global(VAR_screen_size), 2);
         EXPECT_EQ(Global(VAR_full_screen), 0);
         EXPECT_EQ(Global(VAR_vol_bgm), 0.7);
         EXPECT_EQ(Global(VAR_vol_sfx), 0.7);
         for (int32_t i = 0; i <= 10; ++i)
           EXPECT_EQ(Key(i), -1) << i;
         EXPECT_EQ(Key(11), 82);
         gameStart(self);
         for (int32_t i = 0; i < 12; ++i)
           EXPECT_EQ(Key(i), kDefaultKeys[i]) << i;
       },
       [](const std::vector<std::string>& console) {
         // The reader's eleven lines, then those of Game Start's own read.
         EXPECT_EQ(Matching(console, "loaded key").size(), 22u);
       }},
      {"only key3 missing",
       [&](CInstance* self) {
         std::string text = kStartupFile;
         text.erase(text.find("key3="), std::string("key3=\"86.000000\"\r\n").size());
         WriteSettings(text);
         gameStart(self);
         EXPECT_EQ(Key(3), -1);
         EXPECT_EQ(Key(1), 88);
         EXPECT_EQ(Key(4), 16);
       },
       nullptr},
      {"values outside what the game makes",
       [&](CInstance* self) {
         const struct {
           const char* size;
           double want;
         } sizes[] = {{"1000000", 2}, {"0", 2}, {"2.5", 2}, {"8", 8}};
         for (const auto& s : sizes) {
           WriteSettings(std::string("[opt]\r\nsize=\"") + s.size +
                         "\"\r\nbgm=\"7\"\r\nsfx=\"nan\"\r\nfull=\"9\"\r\n[input]\r\nkey4=\"300\"\r\n"
                         "key5=\"2.5\"\r\nkey6=\"-1\"\r\nkey7=\"255\"\r\n");
           load(self);
           EXPECT_EQ(Global(VAR_screen_size), s.want) << s.size;
         }
         EXPECT_EQ(Global(VAR_vol_bgm), 1);
         EXPECT_EQ(Global(VAR_vol_sfx), 0.7);
         EXPECT_EQ(Global(VAR_full_screen), 0);
         EXPECT_EQ(Key(4), -1);
         EXPECT_EQ(Key(5), -1);
         EXPECT_EQ(Key(6), -1);
         EXPECT_EQ(Key(7), 255);
       },
       nullptr},
  };
  StartRoom("rm_empty");
  OnFrame([&](int32_t frame) {
    if (frame >= static_cast<int32_t>(cases.size())) return;
    CInstance* self = Create(OBJ_obj_null, 0, 0);
    Reset(self);
    SCOPED_TRACE(cases[frame].name);
    cases[frame].run(self);
  });
  ASSERT_EQ(Run(static_cast<int32_t>(cases.size())), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].console) cases[i].console(Trace()[i].console);
  }
}

// Makes a folder refuse new files (as root, whom permission bits do not stop, through the
// immutable flag); false when the file system offers neither.
bool SetReadOnly(const std::string& folder, bool on) {
  if (geteuid() != 0) return chmod(folder.c_str(), on ? 0555 : 0755) == 0;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

// A save area that takes no new file: the old settings file stays whole and one console line
// says so; the game goes on.
TEST_F(SettingsTest, AFailedWriteKeepsTheOldFile) {
  const std::string old = "[opt]\r\nsize=\"3.000000\"\r\n";
  const std::string folder = fs::path(Settings()).parent_path().string();
  bool readOnly = false;
  StartRoom("rm_empty");
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    CInstance* self = Create(OBJ_obj_null, 0, 0);
    WriteSettings(old);
    readOnly = SetReadOnly(folder, true) && !std::ofstream(folder + "/probe").is_open();
    if (!readOnly) return;
    SetGlobal(VAR_screen_size, 1);
    RunCode(tkl_Script_s_save_data, self);
    SetReadOnly(folder, false);
  });
  ASSERT_EQ(Run(2), 0) << Log();
  SetReadOnly(folder, false);
  if (!readOnly) GTEST_SKIP() << "the save area cannot be made read-only here";
  EXPECT_EQ(test::ReadFile(Settings()), old);
  ASSERT_TRUE(gametest::HasRows(Trace(), 1));
  EXPECT_EQ(Matching(Trace()[0].console, "s_save_data: could not write OPTIONS.sav").size(), 1u);
}

// The boot globals: the bindings by entry, the player's health as a copy of its maximum, and the
// sprite font of the 76 glyphs; without the glyph sprite the font is -1, the error's text is on
// the console and the game starts all the same.
TEST_F(SettingsTest, TheBootScriptMakesTheGlobalsAndTheSpriteFont) {
  StartRoom("rm_empty");
  OnFrame([&](int32_t frame) {
    if (frame != 0) return;
    const RValue& keys = compiled::GetGlobal(VAR_key_input);
    ASSERT_EQ(keys.Kind(), VALUE_ARRAY);
    EXPECT_EQ(keys.arr->length, 12);
    for (int32_t i = 0; i < 12; ++i)
      EXPECT_EQ(Key(i), kDefaultKeys[i]) << i;
    EXPECT_EQ(Global(VAR_hp), 7);
    SetGlobal(VAR_hp, 3);
    EXPECT_EQ(Global(VAR_hp_max), 7);
    const struct {
      int32_t id;
      double value;
    } globals[] = {{VAR_control_type, 0}, {VAR_screen_size, 2}, {VAR_vol_bgm, 0.85},
                   {VAR_vol_sfx, 0.8},    {VAR_bgm, 12},        {VAR_can_move, 1},
                   {VAR_level_count, 0},  {VAR_flash_in, 0},    {VAR_online, 0}};
    for (const auto& g : globals)
      EXPECT_EQ(Global(g.id), g.value) << g.id;
    const auto* font = static_cast<GlyphFont*>(Font_Get(static_cast<int32_t>(Global(VAR_font))));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->sprite, 29);
    EXPECT_EQ(font->glyphs.size(), 76u);
  });
  ASSERT_EQ(Run(1), 0) << Log();

  OnFrame([&](int32_t frame) {
    if (frame == 0) {
      EXPECT_EQ(Global(VAR_font), -1);
    }
  });
  ASSERT_EQ(Run(1, [](builder::GameDataBuilder& b) { b.sprites[29].empty = true; }), 0) << Log();
  ASSERT_TRUE(gametest::HasRows(Trace(), 1));
  EXPECT_EQ(Matching(Trace()[0].console, "Trying to create font from non-existing sprite.").size(),
            1u);
}

}  // namespace

}  // namespace settings_test
