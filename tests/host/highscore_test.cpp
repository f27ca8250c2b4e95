// The high-score table: its order, its file byte for byte, hostile files, and saving only what
// changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/paths.h"
#include "host/highscore.h"
#include "host_fixture.h"
#include "input/hooks.h"

namespace {

class HighscoreTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Paths_SetSaveAreaRoot(dir_.file("save"));
    file_ = dir_.file("save/hiscore.dat");
    std::filesystem::create_directories(dir_.file("save"));
    Highscore_Clear();
  }
  void TearDown() override {
    Highscore_Reset();
    HostTest::TearDown();
  }
  std::vector<std::pair<std::string, int32_t>> Table() const {
    std::vector<std::pair<std::string, int32_t>> t;
    for (int32_t p = 1; p <= kHighscorePlaces; ++p)
      t.emplace_back(Highscore_GetName(p), Highscore_GetValue(p));
    return t;
  }
  std::string file_;
};

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
std::string Record(const std::string& name, int32_t score) {
  return U32(static_cast<uint32_t>(name.size())) + name +
         std::string((4 - name.size() % 4) % 4, '\xF0') + U32(static_cast<uint32_t>(score));
}
std::string File(const std::vector<std::string>& records, int32_t lengthDelta = 0) {
  std::string body;
  for (const std::string& r : records) body += r;
  return "HISC" + U32(static_cast<uint32_t>(8 + body.size() + lengthDelta)) + body;
}

TEST_F(HighscoreTest, EqualScoresKeepTheirOrderOfArrivalAndTheBuiltinsReadTheTable) {
  Highscore_Init();
  EXPECT_EQ(Input_Hooks().highscoreValue, &Highscore_GetValue);
  Highscore_Add("a", 5);
  Highscore_Add("b", 7);
  Highscore_Add("c", 7);
  Highscore_Add("d", 3);
  Highscore_Add("e", 0);  // does not beat an untouched place
  std::vector<std::pair<std::string, int32_t>> expected = {{"b", 7}, {"c", 7}, {"a", 5}, {"d", 3}};
  expected.resize(10, {"<nobody>", 0});
  EXPECT_EQ(Table(), expected);
  EXPECT_TRUE(Highscore_IsDirty());
  EXPECT_EQ(Highscore_GetValue(0), 0);
  EXPECT_STREQ(Highscore_GetName(11), "");
}

TEST_F(HighscoreTest, SavedFileIsByteExactAndLoadsBack) {
  Highscore_Init();
  Highscore_Add("abcde", 20);
  Highscore_Add("abcd", 10);
  Highscore_Add("", 5);  // no name: its score is kept
  Highscore_Save();
  EXPECT_FALSE(Highscore_IsDirty());
  std::vector<std::string> records = {Record("abcde", 20), Record("abcd", 10), Record("", 5)};
  for (int i = 0; i < 7; ++i) records.push_back(Record("<nobody>", 0));
  EXPECT_EQ(test::ReadFile(file_), File(records));
  Highscore_Reset();
  Highscore_Init();
  EXPECT_EQ(Table()[0], (std::pair<std::string, int32_t>{"abcde", 20}));
  EXPECT_EQ(Table()[2], (std::pair<std::string, int32_t>{"", 5}));
}

TEST_F(HighscoreTest, HostileFilesLoadOnlyTheirWholePlaces) {
  const std::string one = Record("one", 1);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;  // first three places after loading
  } cases[] = {
      {"stored length one over the size", File({one}, 1), {"x", "y", "z"}},
      {"foreign magic", "HISX" + U32(8), {"x", "y", "z"}},
      {"a name length of 257", File({one, U32(257) + std::string(260, 'n') + U32(2)}),
       {"one", "y", "z"}},
      {"a name past the end", File({one, U32(200) + "short"}), {"one", "y", "z"}},
      {"a score past the end", File({one, U32(3) + "abc\xF0" + "\x01\x02"}), {"one", "y", "z"}},
      {"a length past the end", File({one, "\x01\x02"}), {"one", "y", "z"}},
      {"a name of 256 bytes", File({Record(std::string(256, 'm'), 9)}),
       {std::string(256, 'm'), "y", "z"}},
  };
  for (const Case& c : cases) {
    Highscore_Reset();
    Highscore_Add("z", 1);
    Highscore_Add("y", 2);
    Highscore_Add("x", 3);
    test::WriteFile(file_, c.bytes);
    Highscore_Init();
    for (int p = 0; p < 3; ++p)
      EXPECT_EQ(Highscore_GetName(p + 1), c.names[p]) << c.what << ", place " << p + 1;
    EXPECT_FALSE(Highscore_IsDirty()) << c.what;
  }
}

TEST_F(HighscoreTest, AClearedTableIsNotSavedAndAFailedWriteStaysDirty) {
  Highscore_Init();
  Highscore_Add("kept", 4);
  Highscore_Save();
  const std::string saved = test::ReadFile(file_);
  Highscore_Clear();  // highscore_clear, then quit
  Highscore_Save();
  EXPECT_EQ(test::ReadFile(file_), saved);

  test::WriteFile(dir_.file("blocked"), "");
  Paths_SetSaveAreaRoot(dir_.file("blocked"));  // a file where the save folder should be
  Highscore_Add("lost", 8);
  Highscore_Save();
  EXPECT_TRUE(Highscore_IsDirty());
  EXPECT_NE(Log().find("ERROR!!! :: Failed to write file: hiscore.dat"), std::string::npos);
}

}  // namespace
