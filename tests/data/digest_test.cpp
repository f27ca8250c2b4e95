// MD5, SHA-1 and base64 against coreutils (md5sum, sha1sum, base64) on the same bytes, the
// base64 decoder's stopping rules, and the buffer digests over wrapped ranges.
#include "data/digest.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// Runs a tool with a fixed argument vector (no shell) and returns its standard output.
std::string RunTool(std::vector<std::string> args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "<pipe failed>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string out;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
    out.append(chunk, size_t(n));
  close(pipeFds[0]);
  if (spawned != 0) return "<spawn failed>";
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  MD5Context ctx;
  MD5_Init(&ctx);
  // Fed in uneven pieces so block boundaries fall inside updates.
  for (size_t at = 0; at < bytes.size(); at += 7) {
    MD5_Update(&ctx, bytes.data() + at, int64_t(std::min<size_t>(7, bytes.size() - at)));
  }
  MD5_Final(&ctx);
  char hex[33];
  MD5_ToHex(&ctx, hex);
  return hex;
}

std::string Sha1Hex(const std::string& bytes) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, bytes.data(), int64_t(bytes.size()));
  EXPECT_EQ(SHA1_Result(&ctx), 1);
  char hex[41];
  SHA1_ToHex(&ctx, hex);
  return hex;
}

std::string Encode(const std::string& bytes) {
  std::string out(size_t(Base64_EncodedSize(int64_t(bytes.size()))), '\0');
  Base64_Encode(out.data(), bytes.data(), int64_t(bytes.size()));
  out.resize(out.size() - 1);
  return out;
}

std::string Decode(const std::string& text) {
  const int64_t length = Base64_DecodedLength(text.c_str());
  if (length <= 0) return "";
  std::string out(size_t(length), '\0');
  out.resize(
      size_t(Base64_Decode(text.c_str(), length, reinterpret_cast<uint8_t*>(out.data()), false)));
  return out;
}

std::vector<std::string> Inputs() {
  std::vector<std::string> inputs = {"", "a", "ab", "abc", std::string("\0\xff\x80", 3)};
  for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 1000}) {
    std::string s(n, '\0');
    std::mt19937 rng{uint32_t(n)};
    for (char& c : s)
      c = char(rng());
    inputs.push_back(s);
  }
  return inputs;
}

TEST(Digest, AgreesWithCoreutils) {
  test::TempDir dir;
  const std::string path = dir.file("input.bin");
  for (const std::string& input : Inputs()) {
    test::WriteFile(path, input);
    const std::string md5 = RunTool({"md5sum", path});
    const std::string sha1 = RunTool({"sha1sum", path});
    std::string base64 = RunTool({"base64", "-w", "0", path});
    ASSERT_GE(md5.size(), 32u) << md5;
    ASSERT_GE(sha1.size(), 40u) << sha1;
    EXPECT_EQ(Md5Hex(input), md5.substr(0, 32)) << "length " << input.size();
    EXPECT_EQ(MD5_HexOf(input.data(), int64_t(input.size())), md5.substr(0, 32));
    EXPECT_EQ(Sha1Hex(input), sha1.substr(0, 40)) << "length " << input.size();
    EXPECT_EQ(Encode(input), base64) << "length " << input.size();
    EXPECT_EQ(Decode(base64), input) << "length " << input.size();
  }
}

TEST(Digest, BufferDigestsOverAWrappedRange) {
  Buffer_Standard wrap(70, BUFFER_WRAP, 1);
  std::string contents(70, '\0');
  for (size_t i = 0; i < contents.size(); ++i)
    contents[i] = char('A' + i % 26);
  wrap.WriteBytes(BUFFER_U8, contents.data(), 70);
  // 60 bytes from offset 50 run past the end and continue at 0; 150 bytes wrap twice.
  const std::string unrolled = contents.substr(50) + contents + contents;
  RValue out;
  wrap.MD5(out, 50, 60);
  EXPECT_STREQ(RValue_GetCString(out), Md5Hex(unrolled.substr(0, 60)).c_str());
  wrap.SHA1(out, -20, 150);  // -20 is offset 50 of a 70-byte wrap buffer
  EXPECT_STREQ(RValue_GetCString(out), Sha1Hex(unrolled.substr(0, 150)).c_str());
  // A fixed buffer clips the range at its end.
  Buffer_Standard fixed(70, BUFFER_FIXED, 1);
  fixed.WriteBytes(BUFFER_U8, contents.data(), 70);
  fixed.MD5(out, 50, 60);
  EXPECT_STREQ(RValue_GetCString(out), Md5Hex(contents.substr(50)).c_str());
  fixed.SHA1(out, 0, -1);
  EXPECT_STREQ(RValue_GetCString(out), Sha1Hex(contents).c_str());
}

TEST(Digest, Sha1RefusesInputAfterItsResult) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, "abc", 3);
  EXPECT_EQ(SHA1_Result(&ctx), 1);
  EXPECT_EQ(SHA1_Result(&ctx), 1);  // the result is completed once
  char hex[41];
  SHA1_ToHex(&ctx, hex);
  EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
  SHA1_Input(&ctx, "d", 1);
  EXPECT_EQ(SHA1_Result(&ctx), 0);
  SHA1_Reset(&ctx);
  EXPECT_EQ(SHA1_Result(&ctx), 1);
}

TEST(Base64, PaddingAndDecodedLength) {
  EXPECT_EQ(Encode("M"), "TQ==");
  EXPECT_EQ(Encode("Ma"), "TWE=");
  EXPECT_EQ(Encode("Man"), "TWFu");
  struct Case {
    const char* text;
    int64_t length;
  } cases[] = {{"TWFu", 3}, {"TWE=", 2},     {"TWE", 2},    {"TQ==", 1},  {"TQ", 1},
               {"T", 0},    {"TWFuTWFu", 6}, {"TWFuTQ", 4}, {"ab cd", 3}, {"", -3}};
  for (const Case& c : cases)
    EXPECT_EQ(Base64_DecodedLength(c.text), c.length) << c.text;
  EXPECT_LE(Base64_DecodedLength(nullptr), 0);
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter) {
  EXPECT_EQ(Decode("TQ"), "M");
  EXPECT_EQ(Decode("TQ=="), "M");
  EXPECT_EQ(Decode("TW FuTWFu"), "M");  // two characters before the space: one byte
  uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Base64_Decode("TWFu", 3, out, true), 2);  // capacity 3: two bytes and a 0
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), std::string("Ma\0", 3));
  EXPECT_EQ(Base64_Decode("TWFu", 0, out, true), 0);

  // A buffer decode sized by the decoded length keeps zeros after an early stop.
  Buffer_Standard b(0, BUFFER_GROW, 1);
  ASSERT_TRUE(b.Base64Decode("TQ Fu", 0, -1));
  EXPECT_EQ(b.size, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), 3), std::string("M\0\0", 3));
  EXPECT_FALSE(b.Base64Decode("", 0, -1));
  EXPECT_FALSE(b.Base64Decode(nullptr, 0, -1));
  RValue out64;
  b.Base64Encode(out64, 0, 1);
  EXPECT_STREQ(RValue_GetCString(out64), "TQ==");
  Buffer_Standard empty(4, BUFFER_FIXED, 1);
  empty.Base64Encode(out64, 0, -1);
  EXPECT_STREQ(RValue_GetCString(out64), "");
}

}  // namespace
