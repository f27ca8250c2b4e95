// Mapping strings: the parser's rules, rendering, the table's lookup order and its sources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/console.h"
#include "data/files.h"
#include "data/paths.h"
#include "gamepad/mapping.h"
#include "support/capture_console.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kGuid = "03000000de2800000000000000000000";

class MappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mapping_ClearTable();
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = saved_;
    Mapping_ClearTable();
  }
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(MappingTest, ParsesAndRenders) {
  struct Case {
    std::string text;
    const char* rendered;  // null: refused
    const char* logged;    // expected log text (empty: none)
  };
  const std::string g = kGuid;
  const Case cases[] = {
      {g + ",Pad,a:b0,platform:Windows,", "03000000de2800000000000000000000,Pad,platform:Windows,a:b0,", ""},
      {"Pad,a:b0", nullptr, ""},
      {g + ",P,righty:a2,rightx:a3,", "03000000de2800000000000000000000,P,platform:Windows,rightx:a3,righty:a2,", ""},
      {g + ",P,leftx:-a0,", "03000000de2800000000000000000000,P,platform:Windows,leftx:a0,", ""},
      {g + ",P,dpup:h0.1,", "03000000de2800000000000000000000,P,platform:Windows,dpup:h0.1,", ""},
      {g + ",P,dpup:x1,a:b1,", "03000000de2800000000000000000000,P,platform:Windows,a:b1,",
       "Unable to parse gamepad mapping value - x1"},
      // A field without ':' ends the fields; unknown keys and empty values are skipped.
      {g + ",P,a:b1,junk,b:b2,", "03000000de2800000000000000000000,P,platform:Windows,a:b1,", ""},
      {g + ",P,foo:b3,b:,platform:LINUX,y:b9", "03000000de2800000000000000000000,P,platform:linux,y:b9,", ""},
      {",,", ",,platform:Windows,", ""},
  };
  for (const Case& c : cases) {
    console_.text.clear();
    auto m = Mapping_Parse(c.text);
    if (c.rendered == nullptr) {
      EXPECT_EQ(m, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.text;
    EXPECT_EQ(Mapping_ToString(*m), c.rendered);
    EXPECT_EQ(console_.text, c.logged) << c.text;
  }
}

TEST_F(MappingTest, BindingFields) {
  struct Case {
    const char* value;
    int32_t kind, index, mask, flags;
  };
  const Case cases[] = {
      {"b0", MAPPING_BUTTON, 0, -1, 0},
      {"-a0", MAPPING_AXIS, 0, -1, MAPPING_MINUS},
      {"+a5", MAPPING_AXIS, 5, -1, MAPPING_PLUS},
      {"a2~", MAPPING_AXIS, 2, -1, MAPPING_INVERT},
      {"a12~", MAPPING_AXIS, 12, -1, 0},
      {"h0.4", MAPPING_HAT, 0, 4, 0},
      // Values cut short read no characters past their end.
      {"a", MAPPING_AXIS, 0, -1, 0},
      {"b", MAPPING_BUTTON, 0, -1, 0},
      {"h", MAPPING_HAT, 0, 0, 0},
      {"h0", MAPPING_HAT, 0, 0, 0},
      {"-", MAPPING_NONE, -1, -1, MAPPING_MINUS},
      {"b99999999999999", MAPPING_BUTTON, INT32_MAX, -1, 0},
  };
  for (const Case& c : cases) {
    // An exactly sized heap copy: any read past it is caught by AddressSanitizer.
    const size_t n = std::strlen(c.value);
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), c.value, n);
    MappingEntry e;
    Mapping_ParseBinding(e, exact.get(), n);
    EXPECT_EQ(e.kind, c.kind) << c.value;
    EXPECT_EQ(e.index, c.index) << c.value;
    EXPECT_EQ(e.mask, c.mask) << c.value;
    EXPECT_EQ(e.flags, c.flags) << c.value;
  }
  // A whole mapping string ending exactly at its buffer.
  const std::string text = std::string(kGuid) + ",P,a:b0,dpup:h0";
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::memcpy(exact.get(), text.data(), text.size());
  auto m = Mapping_Parse(exact.get(), text.size());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->entries[12].kind, MAPPING_HAT);
}

TEST_F(MappingTest, TableLookupAndText) {
  const std::string text = std::string("# comment\r\n") + kGuid + ",Old,a:b1,\r\n\r\n" + kGuid +
                           ",New,a:b2,\n" + kGuid + ",Linux,platform:Linux,a:b3,\nnot a row\n";
  EXPECT_EQ(Mapping_ParseText(text.data(), text.size()), 3);
  EXPECT_NE(console_.text.find("Unable to parse mapping string - not a row\n"), std::string::npos);
  uint8_t guid[16] = {3, 0, 0, 0, 0xde, 0x28};
  const GamepadMapping* found = Mapping_Find(guid);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "New");  // the later Windows row; the Linux one is never found
  EXPECT_TRUE(found->inTable);
  const std::string listed = Mapping_TableText();
  EXPECT_EQ(listed.substr(0, listed.find('\n')), std::string(kGuid) + ",Linux,platform:linux,a:b3,");
  uint8_t other[16] = {1};
  EXPECT_EQ(Mapping_Find(other), nullptr);
}

TEST_F(MappingTest, BuiltinRows) {
  const char* text = Mapping_BuiltinText();
  EXPECT_EQ(Mapping_ParseText(text, std::strlen(text)), 47);
  EXPECT_EQ(console_.text, "");
  const uint8_t acme[16] = {0x8f, 0x0e, 0x12, 0, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
  const GamepadMapping* m = Mapping_Find(acme);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Acme");
  EXPECT_EQ(m->entries[2].kind, MAPPING_BUTTON);  // x:b2
  EXPECT_EQ(m->entries[2].index, 2);
}

// The sources: the environment's row first, then the save area's file (the bundle's is ignored
// when the save area has one) newest first, then the built-in rows newest first.
TEST_F(MappingTest, SourcesInOrder) {
  test::TempDir tmp;
  const std::string root = std::filesystem::canonical(tmp.path()).string();
  std::filesystem::create_directories(root + "/game");
  std::filesystem::create_directories(root + "/save");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(root + "/game");
  Paths_Reset();
  Paths_SetGameDirectory(root + "/game");
  Paths_SetSaveAreaRoot(root + "/save");
  Files_Init();
  const std::string saveFile = "# mine\r\n" + std::string(kGuid) + ",One,a:b1,\r\n" + kGuid +
                               ",Two,a:b2,\r\n";
  ASSERT_TRUE(LoadSave_WriteSaveFile("gamecontrollerdb.txt", saveFile.data(), saveFile.size()));
  std::ofstream(root + "/game/gamecontrollerdb.txt") << kGuid << ",Bundle,a:b3,\n";
  setenv("SDL_GAMECONTROLLERCONFIG", (std::string(kGuid) + ",Env,a:b4,").c_str(), 1);
  Mapping_LoadSources();

  std::string want = std::string(kGuid) + ",Env,platform:Windows,a:b4,\n" + kGuid +
                     ",Two,platform:Windows,a:b2,\n" + kGuid + ",One,platform:Windows,a:b1,\n";
  std::string builtin;
  {
    const char* text = Mapping_BuiltinText();
    const std::string all(text);
    size_t at = 0;
    std::vector<std::string> rows;
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(at, end - at);
      if (line[0] != '#') rows.push_back(Mapping_ToString(*Mapping_Parse(line)) + "\n");
      at = end + 1;
    }
    ASSERT_EQ(rows.size(), 47u);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) builtin += *it;
  }
  EXPECT_EQ(Mapping_TableText(), want + builtin);

  // Every start-up registers again: the sources come back to the head in the same order, in front
  // of a row a script added since, and the table does not grow. A pad keeps the record it found.
  uint8_t guid[16];
  for (int i = 0; i < 16; ++i)
    guid[i] = static_cast<uint8_t>(std::stoi(std::string(kGuid + 2 * i, 2), nullptr, 16));
  const GamepadMapping* bound = Mapping_Find(guid);
  ASSERT_NE(bound, nullptr);
  Mapping_AddToTable(Mapping_Parse(std::string(kGuid) + ",Script,a:b5,"));
  const std::string script = std::string(kGuid) + ",Script,platform:Windows,a:b5,\n";
  EXPECT_EQ(Mapping_TableText(), script + want + builtin);
  for (int pass = 0; pass < 2; ++pass) {
    Mapping_LoadSources();
    EXPECT_EQ(Mapping_TableText(), want + builtin + script) << pass;
    EXPECT_EQ(Mapping_Find(guid), bound);
    EXPECT_EQ(bound->name, "Env");
  }
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  // A row the file no longer has stays where it was, found as before behind the new rows.
  std::string newFile = std::string(kGuid) + ",Three,a:b6,\n";
  ASSERT_TRUE(LoadSave_WriteSaveFile("gamecontrollerdb.txt", newFile.data(), newFile.size()));
  Mapping_LoadSources();
  const std::string three = std::string(kGuid) + ",Three,platform:Windows,a:b6,\n";
  EXPECT_EQ(Mapping_TableText(), three + builtin + want + script);

  // The file built-in's count comes from the save area's copy.
  EXPECT_EQ(Mapping_ParseFile("gamecontrollerdb.txt"), 1);
  EXPECT_EQ(Mapping_ParseFile("missing.txt"), 0);
  Files_Shutdown();
  Paths_Reset();
  std::filesystem::current_path(old);
}

}  // namespace
