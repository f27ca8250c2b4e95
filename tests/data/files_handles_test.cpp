// Buffered file handles and the numbered text and binary files.
#include <gtest/gtest.h>

#include "data/file_handles.h"
#include "files_fixture.h"

namespace {

using Handles = test::FilesFixture;

TEST_F(Handles, ReadSequenceOverOneLine) {
  Put(game_ + "/n.txt", "12 abc\r\n3.5");
  int f = FileBuiltin_TextOpenRead("n.txt");
  ASSERT_GT(f, 0);
  EXPECT_EQ(FileBuiltin_TextReadReal(f), 12.0);
  EXPECT_EQ(FileBuiltin_TextReadString(f), " abc");
  EXPECT_TRUE(FileBuiltin_TextEoln(f));
  // read_string leaves the line end unread.
  EXPECT_EQ(FileBuiltin_TextReadString(f), "");
  EXPECT_EQ(FileBuiltin_TextReadln(f), "\r\n");
  EXPECT_FALSE(FileBuiltin_TextEof(f));
  EXPECT_EQ(FileBuiltin_TextReadReal(f), 3.5);
  EXPECT_TRUE(FileBuiltin_TextEof(f));
  EXPECT_EQ(FileBuiltin_TextReadln(f), "");
  EXPECT_EQ(FileBuiltin_TextReadReal(f), 0.0);
  FileBuiltin_TextClose(f);
}

TEST_F(Handles, ByteOrderMarkIsSkippedInFilesAndStrings) {
  Put(game_ + "/bom.txt", "\xEF\xBB\xBFhello");
  int f = FileBuiltin_TextOpenRead("bom.txt");
  EXPECT_EQ(FileBuiltin_TextReadString(f), "hello");
  int g = FileBuiltin_TextOpenFromString("\xEF\xBB\xBFhi");
  EXPECT_NE(f, g);
  EXPECT_EQ(FileBuiltin_TextReadString(g), "\xEF\xBB\xBFhi");
  FileBuiltin_TextClose(f);
  FileBuiltin_TextClose(g);
}

TEST_F(Handles, WritesLineEndsAsCarriageReturnLineFeed) {
  int f = FileBuiltin_TextOpenWrite("out/t.txt");
  ASSERT_GT(f, 0);
  FileBuiltin_TextWriteString(f, "a\nb\r\nc");
  FileBuiltin_TextWriteln(f);
  FileBuiltin_TextWriteReal(f, 0.1);
  FileBuiltin_TextWriteReal(f, 12);
  // Nothing reaches the disk before the close.
  EXPECT_FALSE(Exists(save_ + "/out/t.txt"));
  EXPECT_TRUE(FileBuiltin_TextClose(f));
  EXPECT_EQ(test::ReadFile(save_ + "/out/t.txt"), "a\r\nb\r\nc\r\n0.1 12 ");
  EXPECT_FALSE(Exists(game_ + "/out"));
}

TEST_F(Handles, AppendCopiesTheGameFileFirst) {
  Put(game_ + "/log.txt", "old\r\n");
  int f = FileBuiltin_TextOpenAppend("log.txt");
  FileBuiltin_TextWriteString(f, "new");
  FileBuiltin_TextClose(f);
  EXPECT_EQ(test::ReadFile(save_ + "/log.txt"), "old\r\nnew");
  EXPECT_EQ(test::ReadFile(game_ + "/log.txt"), "old\r\n");
}

TEST_F(Handles, ErrorsOfTheTextTable) {
  FileErrorText error = nullptr;
  EXPECT_EQ(FileBuiltin_TextOpenRead("missing.txt", &error), -1);
  EXPECT_EQ(error, nullptr);
  EXPECT_NE(console_.text.find("ERROR!!! :: Failed to open file: missing.txt\n"),
            std::string::npos);
  FileBuiltin_TextReadString(5, &error);
  EXPECT_STREQ(error, "File is not opened for reading.");
  error = nullptr;
  int f = FileBuiltin_TextOpenFromString("x");
  FileBuiltin_TextWriteString(f, "y", &error);
  EXPECT_STREQ(error, "File not opened for writing.");
  error = nullptr;
  FileBuiltin_TextClose(32, &error);
  EXPECT_STREQ(error, "Trying to close text file that has not been opened.");
  error = nullptr;
  FileBuiltin_TextClose(f, &error);
  FileBuiltin_TextClose(f, &error);  // a closed number is accepted silently
  EXPECT_EQ(error, nullptr);
}

TEST_F(Handles, ThirtyOneFilesPerTableAndTheTablesAreSeparate) {
  for (int i = 1; i <= 31; ++i)
    EXPECT_EQ(FileBuiltin_TextOpenFromString("x"), i);
  FileErrorText error = nullptr;
  EXPECT_EQ(FileBuiltin_TextOpenFromString("x", &error), -1);
  EXPECT_STREQ(error, "Cannot open another file (maximum exceeded).");
  EXPECT_EQ(FileBuiltin_BinOpen("b.bin", 1), 1);
  FileBuiltin_TextClose(7);
  EXPECT_EQ(FileBuiltin_TextOpenFromString("x"), 7);  // the lowest free number
  for (int i = 2; i <= 31; ++i)
    EXPECT_EQ(FileBuiltin_BinOpen("b.bin", 1), i);
  error = nullptr;
  EXPECT_EQ(FileBuiltin_BinOpen("b.bin", 1, &error), -1);
  EXPECT_STREQ(error, "Cannot open another file (maximum exceeded).");
}

TEST_F(Handles, BinaryBytes) {
  int f = FileBuiltin_BinOpen("data/b.bin", 1);
  ASSERT_GT(f, 0);
  FileBuiltin_BinWriteByte(f, 300);
  FileBuiltin_BinWriteByte(f, -1);
  FileBuiltin_BinWriteByte(f, 7);
  EXPECT_EQ(FileBuiltin_BinSize(f), 3);
  EXPECT_EQ(FileBuiltin_BinPosition(f), 3);
  FileErrorText error = nullptr;
  EXPECT_EQ(FileBuiltin_BinReadByte(f, &error), 0);  // write-only
  EXPECT_STREQ(error, "Error reading byte.");
  EXPECT_TRUE(FileBuiltin_BinClose(f));
  EXPECT_EQ(test::ReadFile(save_ + "/data/b.bin"), std::string("\x2C\xFF\x07", 3));

  f = FileBuiltin_BinOpen("data/b.bin", 2);
  FileBuiltin_BinSeek(f, -4);
  EXPECT_EQ(FileBuiltin_BinReadByte(f), 44);
  FileBuiltin_BinWriteByte(f, 1);
  FileBuiltin_BinClose(f);
  // Read-write keeps the loaded bytes past the last write.
  EXPECT_EQ(test::ReadFile(save_ + "/data/b.bin"), std::string("\x2C\x01\x07", 3));

  f = FileBuiltin_BinOpen("data/b.bin", 0);
  FileBuiltin_BinSeek(f, 3);
  error = nullptr;
  EXPECT_EQ(FileBuiltin_BinReadByte(f, &error), 0);
  EXPECT_STREQ(error, "Error reading byte.");
  FileBuiltin_BinWriteByte(f, 9);  // mode 0 ignores writes
  FileBuiltin_BinClose(f);
  EXPECT_EQ(test::ReadFile(save_ + "/data/b.bin"), std::string("\x2C\x01\x07", 3));

  f = FileBuiltin_BinOpen("data/b.bin", 1);  // mode 1 always starts empty
  FileBuiltin_BinClose(f);
  EXPECT_TRUE(Exists(save_ + "/data/b.bin"));
  EXPECT_EQ(test::ReadFile(save_ + "/data/b.bin"), "");
}

TEST_F(Handles, BinaryErrorsAndMissingFiles) {
  FileErrorText error = nullptr;
  EXPECT_EQ(FileBuiltin_BinOpen("nothing.bin", 0, &error), -1);
  EXPECT_NE(console_.text.find("Error opening binary file nothing.bin\n"), std::string::npos);
  FileBuiltin_BinClose(3, &error);
  EXPECT_STREQ(error, "Trying to close unopened file.");
  FileBuiltin_BinRewrite(0, &error);
  EXPECT_STREQ(error, "Trying to rewrite unopened file.");
  error = nullptr;
  FileBuiltin_BinPosition(40, &error);
  EXPECT_STREQ(error, "File is not opened.");
}

TEST_F(Handles, SeekToTheTopOfTheRangeWritesNothing) {
  // file_bin_seek takes any 64-bit position; a write there must not wrap around.
  int f = FileBuiltin_BinOpen("far.bin", 2);
  ASSERT_GT(f, 0);
  FileBuiltin_BinWriteByte(f, 1);
  for (int64_t far : {INT64_MAX, INT64_MAX - 1, int64_t{1} << 40}) {
    FileBuiltin_BinSeek(f, far);
    FileBuiltin_BinWriteByte(f, 2);
    EXPECT_EQ(FileBuiltin_BinPosition(f), far);
    EXPECT_EQ(FileBuiltin_BinSize(f), 1);
    FileErrorText error = nullptr;
    EXPECT_EQ(FileBuiltin_BinReadByte(f, &error), 0);
    EXPECT_STREQ(error, "Error reading byte.");
  }
  EXPECT_TRUE(FileBuiltin_BinClose(f));
  EXPECT_EQ(test::ReadFile(save_ + "/far.bin"), "\x01");

  LoadSaveFile file;
  file.bytes = "ab";
  LoadSave_fseek(&file, INT64_MAX, 0);
  EXPECT_EQ(LoadSave_fgetc(&file), 0xFF);
  EXPECT_EQ(LoadSave_ftell(&file), INT64_MAX);
  EXPECT_EQ(LoadSave_fseek(&file, 5, 1), INT64_MAX);
  EXPECT_EQ(LoadSave_fwrite("x", 1, 1, &file), 0u);
  EXPECT_EQ(file.bytes, "ab");
}

TEST_F(Handles, BinaryWriteOfAGameFileLandsInTheSaveArea) {
  Put(game_ + "/lvl/g.bin", "abc");
  int f = FileBuiltin_BinOpen("lvl/g.bin", 2);
  ASSERT_GT(f, 0);
  FileBuiltin_BinSeek(f, 1);
  FileBuiltin_BinWriteByte(f, 'X');
  EXPECT_TRUE(FileBuiltin_BinClose(f));
  EXPECT_EQ(test::ReadFile(game_ + "/lvl/g.bin"), "abc");
  EXPECT_EQ(test::ReadFile(save_ + "/lvl/g.bin"), "aXc");
}

TEST_F(Handles, FailedWriteBackIsReported) {
  int f = FileBuiltin_TextOpenWrite("blocked.txt");
  FileBuiltin_TextWriteString(f, "data");
  std::filesystem::create_directories(save_ + "/blocked.txt");
  EXPECT_FALSE(FileBuiltin_TextClose(f));
  EXPECT_NE(console_.text.find("blocked.txt"), std::string::npos);
}

TEST(HandleOps, SeekTellAndReal) {
  LoadSaveFile file;
  file.bytes = "  -1.5e2xyz";
  double v = 0;
  EXPECT_EQ(LoadSave_ReadReal(&file, &v), 6);
  EXPECT_EQ(v, -150.0);
  EXPECT_EQ(LoadSave_ftell(&file), 8);
  EXPECT_EQ(LoadSave_ReadReal(&file, &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(LoadSave_fseek(&file, 4, 2), 7);
  EXPECT_EQ(LoadSave_fseek(&file, 99, 2), 0);
  EXPECT_EQ(LoadSave_fseek(&file, -3, 1), 0);
  EXPECT_EQ(LoadSave_fseek(&file, 50, 0), 50);
  EXPECT_EQ(LoadSave_fseek(&file, 1, 7), 50);
  EXPECT_EQ(LoadSave_fgetc(&file), 0xFF);
  EXPECT_EQ(LoadSave_ftell(&file), 51);
  EXPECT_TRUE(LoadSave_feof(&file));
  char buf[4];
  EXPECT_EQ(LoadSave_fread(buf, 1, 4, &file), 0u);
  // A write past the end grows the buffer with zeros up to the position.
  LoadSave_fseek(&file, 13, 0);
  EXPECT_EQ(LoadSave_fwrite("!", 1, 1, &file), 1u);
  EXPECT_EQ(file.bytes.size(), 14u);
  EXPECT_EQ(file.bytes[12], '\0');
}

}  // namespace
