// The CSV reader and zip extraction into the save area.
#include <gtest/gtest.h>
#include <zip.h>

#include "data/csv.h"
#include "data/zip.h"
#include "files_fixture.h"

namespace {

using Files = test::FilesFixture;

std::vector<std::string> Row(const CsvGrid& g, int r) {
  std::vector<std::string> out;
  for (const auto& cell : g.cells[static_cast<size_t>(r)])
    out.push_back(cell ? *cell : "<0>");
  out.resize(static_cast<size_t>(g.width), "<0>");  // cells a short line leaves out read as 0
  return out;
}

TEST(Csv, LinesAndFields) {
  auto g = Csv_Parse("a,b\r\n\r\nc,d,e\r\n\n");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 2);
  EXPECT_EQ(g->height, 2);
  EXPECT_EQ(Row(*g, 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Row(*g, 1), (std::vector<std::string>{"c", "d"}));
  auto lf = Csv_Parse("a,b\n\nc,d,e\n");
  ASSERT_TRUE(lf);
  EXPECT_EQ(lf->cells, g->cells);
  auto shortRow = Csv_Parse("a,b,c\nx\rlast");
  EXPECT_EQ(Row(*shortRow, 1), (std::vector<std::string>{"x", "<0>", "<0>"}));
  EXPECT_EQ(Row(*shortRow, 2)[0], "last");
  EXPECT_FALSE(Csv_Parse(""));
  EXPECT_FALSE(Csv_Parse("\r\n\n"));
}

TEST(Csv, ShortLinesUnderAWideHeaderKeepOnlyTheirOwnFields) {
  // 20,000 columns and 20,000 one-field lines: a dense table would be 400 million cells.
  std::string text(20000 - 1, ',');
  for (int i = 0; i < 20000; ++i) text += "\nv";
  auto g = Csv_Parse(text);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 20000);
  EXPECT_EQ(g->height, 20001);
  size_t stored = 0;
  for (const auto& row : g->cells) stored += row.size();
  EXPECT_EQ(stored, 20000u + 20000u);
  EXPECT_EQ(Row(*g, 7).front(), "v");
}

TEST(Csv, QuotedFields) {
  auto g = Csv_Parse("\"x,\"\"y\"\"\",z\n\"q\",\"\",plain\"\"quote");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 2);
  EXPECT_EQ(Row(*g, 0), (std::vector<std::string>{"x,\"y\"", "z"}));
  EXPECT_EQ(Row(*g, 1), (std::vector<std::string>{"q", ""}));
  // A byte-order mark stays part of the first field.
  auto bom = Csv_Parse(
      "\xEF\xBB\xBF"
      "a,b");
  EXPECT_EQ(Row(*bom, 0)[0],
            "\xEF\xBB\xBF"
            "a");
}

TEST_F(Files, CsvFileIsReadSaveAreaFirst) {
  Put(game_ + "/t.csv", "game,1\n");
  EXPECT_EQ(Row(*Csv_LoadToGrid("t.csv"), 0)[0], "game");
  Put(save_ + "/t.csv", "save,2\n");
  EXPECT_EQ(Row(*Csv_LoadToGrid("t.csv"), 0)[0], "save");
  Put(game_ + "/empty.csv", "");
  EXPECT_FALSE(Csv_LoadToGrid("empty.csv"));
  EXPECT_FALSE(Csv_LoadToGrid("missing.csv"));
}

// Builds an archive with libzip from (name, bytes) pairs; a name ending in '/'
// is a folder entry.
void MakeZip(const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    if (!name.empty() && name.back() == '/') {
      ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_NE(src, nullptr);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

TEST_F(Files, ZipExtractsIntoTheSaveArea) {
  MakeZip(game_ + "/pack.zip", {{"levels/", ""},
                                {"levels/one.txt", "first level"},
                                {"readme.txt", "hello"},
                                {"blank.txt", ""}});
  char names[2][64];
  std::string dest;
  LoadSave_ResolveSavePath(dest, "out");
  EXPECT_EQ(Zip_ExtractAll(game_ + "/pack.zip", dest, 2, sizeof names[0], &names[0][0]), 4);
  EXPECT_EQ(std::string(names[1]), save_ + "/out/levels/one.txt");
  EXPECT_EQ(test::ReadFile(save_ + "/out/levels/one.txt"), "first level");
  EXPECT_EQ(test::ReadFile(save_ + "/out/readme.txt"), "hello");
  EXPECT_FALSE(Exists(save_ + "/out/blank.txt"));
  EXPECT_FALSE(Exists(game_ + "/out"));
  // The built-in body finds the archive in the game folder by its game name.
  EXPECT_EQ(FileBuiltin_ZipUnzip("pack.zip", "again"), 4);
  EXPECT_EQ(test::ReadFile(save_ + "/again/readme.txt"), "hello");
}

TEST_F(Files, ZipRefusesEntriesThatLeaveTheDestination) {
  MakeZip(save_ + "/evil.zip", {{"../../evil", "x"},
                                {"/etc/x", "y"},
                                {"ok/../../up", "z"},
                                {"..\\win", "w"},
                                {"fine.txt", "ok"}});
  EXPECT_EQ(FileBuiltin_ZipUnzip("evil.zip", "dest"), 5);
  EXPECT_EQ(test::ReadFile(save_ + "/dest/fine.txt"), "ok");
  EXPECT_FALSE(Exists(save_ + "/evil"));
  EXPECT_FALSE(Exists(root_ + "/evil"));
  EXPECT_FALSE(Exists(save_ + "/dest/etc"));
  EXPECT_FALSE(Exists(save_ + "/up"));
  EXPECT_FALSE(Exists(save_ + "/win"));
  size_t refusals = 0;
  for (size_t at = 0; (at = console_.text.find("UNZIP: Refusing", at)) != std::string::npos; ++at)
    ++refusals;
  EXPECT_EQ(refusals, 4u);
}

TEST_F(Files, ZipCapsTheBytesWritten) {
  MakeZip(save_ + "/big.zip", {{"a.bin", std::string(600, 'a')},
                               {"b.bin", std::string(600, 'b')},
                               {"c.bin", std::string(300, 'c')}});
  Zip_SetMaxTotalBytes(1000);
  EXPECT_EQ(FileBuiltin_ZipUnzip("big.zip", "d"), 3);
  Zip_SetMaxTotalBytes(1ull << 30);
  EXPECT_TRUE(Exists(save_ + "/d/a.bin"));
  EXPECT_FALSE(Exists(save_ + "/d/b.bin"));
  EXPECT_TRUE(Exists(save_ + "/d/c.bin"));
}

TEST_F(Files, ZipFailures) {
  EXPECT_EQ(FileBuiltin_ZipUnzip("missing.zip", "d"), 0);
  EXPECT_NE(console_.text.find("Unable to open " + save_ + "/missing.zip for decompression\n"),
            std::string::npos);
  Put(save_ + "/bad.zip", "not a zip at all");
  EXPECT_EQ(FileBuiltin_ZipUnzip("bad.zip", "d"), 0);
  // An unwritable destination reports each entry and still counts them.
  MakeZip(save_ + "/two.zip", {{"a", "1"}, {"b", "2"}});
  Put(save_ + "/blocked", "a file where the folder should be");
  console_.text.clear();
  EXPECT_EQ(FileBuiltin_ZipUnzip("two.zip", "blocked"), 2);
  size_t failures = 0;
  for (size_t at = 0; (at = console_.text.find("UNZIP: Failed to write compressed file entry :o",
                                               at)) != std::string::npos;
       ++at)
    ++failures;
  EXPECT_EQ(failures, 2u);
}

TEST_F(Files, ZipSkipsAnEntryThatFailsItsChecksum) {
  MakeZip(save_ + "/crc.zip", {{"data.txt", std::string(64, 'q')}, {"next.txt", "n"}});
  // Damage the first entry's data just after its local header.
  std::string bytes = test::ReadFile(save_ + "/crc.zip");
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  size_t dataStart = 30 + u16(26) + u16(28);
  bytes[dataStart] = static_cast<char>(bytes[dataStart] ^ 0x55);
  test::WriteFile(save_ + "/crc.zip", bytes);
  EXPECT_EQ(FileBuiltin_ZipUnzip("crc.zip", "c"), 2);
  EXPECT_FALSE(Exists(save_ + "/c/data.txt"));
  EXPECT_EQ(test::ReadFile(save_ + "/c/next.txt"), "n");
}

// The peak resident size since the last reset, in KiB.
long PeakKb() {
  std::string status = test::ReadFile("/proc/self/status");
  size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : strtol(status.c_str() + at + 6, nullptr, 10);
}

// Twenty entries that declare 1 GiB each but hold 100 bytes: nothing of them is written, the
// entry after them is, and extraction takes no memory for the declared sizes.
TEST_F(Files, ZipEntriesThatOverstateTheirSizeTakeNoMemoryForIt) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 20; ++i)
    entries.push_back({"big" + std::to_string(i) + ".bin", std::string(100, char('a' + i))});
  entries.push_back({"small.txt", "kept"});
  MakeZip(save_ + "/liar.zip", entries);
  std::string bytes = test::ReadFile(save_ + "/liar.zip");
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  constexpr uint32_t kGiB = 1u << 30;
  int lied = 0;
  for (size_t at = 0; (at = bytes.find("PK\1\2", at)) != std::string::npos; at += 4) {
    const std::string name = bytes.substr(at + 46, 3);
    if (name != "big") continue;
    put32(at + 24, kGiB);  // the central directory's uncompressed size
    const size_t local = static_cast<unsigned char>(bytes[at + 42]) |
                         static_cast<unsigned char>(bytes[at + 43]) << 8 |
                         static_cast<unsigned char>(bytes[at + 44]) << 16 |
                         static_cast<size_t>(static_cast<unsigned char>(bytes[at + 45])) << 24;
    put32(local + 22, kGiB);  // and the local header's
    ++lied;
  }
  ASSERT_EQ(lied, 20);
  test::WriteFile(save_ + "/liar.zip", bytes);
  Zip_SetMaxTotalBytes(64ull << 30);
  test::WriteFile("/proc/self/clear_refs", "5");  // the peak starts again from here
  const long base = PeakKb();
  EXPECT_EQ(FileBuiltin_ZipUnzip("liar.zip", "out"), 21);
  const long grown = PeakKb() - base;
  Zip_SetMaxTotalBytes(1ull << 30);
  EXPECT_LT(grown, 4 * 1024) << "KiB above the base";
  for (int i = 0; i < 20; ++i)
    EXPECT_FALSE(Exists(save_ + "/out/big" + std::to_string(i) + ".bin")) << i;
  EXPECT_EQ(test::ReadFile(save_ + "/out/small.txt"), "kept");
  // The short entries are reported on the console, not on the standard output.
  EXPECT_NE(console_.text.find("read underflow detected\nUNZIP: Unable to read entry big0.bin"),
            std::string::npos)
      << console_.text;
}

}  // namespace
