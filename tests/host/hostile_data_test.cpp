// Hostile game data through the runner (with the probe module, whose data carries no scripts of
// its own): each file ends in a clear error or a normal load, within a bounded peak size (far
// below what one copy per reference would take) and without hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "host_fixture.h"
#include "probe/probe_module.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

// File offset of the first occurrence of `text` (with its terminator) in the bytes.
uint32_t OffsetOf(const std::vector<uint8_t>& bytes, const std::string& text) {
  auto at = std::search(bytes.begin(), bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
  EXPECT_NE(at, bytes.end());
  return static_cast<uint32_t>(at - bytes.begin());
}

constexpr uint32_t kReferences = 16384;
constexpr size_t kLongText = 32768;

// A game whose string table holds one long text, with a chunk body of `bodyWords` words set
// raw; `patch` then fills that body knowing the text's and the body's file offsets.
std::vector<uint8_t> LongTextGame(const char* tag, size_t bodyWords,
                                  void (*patch)(std::vector<uint8_t>&, size_t body,
                                                uint32_t text)) {
  GameDataBuilder b = probe::GameData(-1);
  const std::string text(kLongText, 'n');
  b.AddString(text);
  b.SetRawChunk(tag, std::vector<uint8_t>(bodyWords * 4, 0));
  std::vector<uint8_t> bytes = hosttest::Build(b);
  patch(bytes, hosttest::BodyOf(bytes, tag), OffsetOf(bytes, text));
  return bytes;
}

// SCPT: kReferences script records, all the same record, naming the long text.
std::vector<uint8_t> SharedScriptRecords() {
  return LongTextGame("SCPT", 1 + kReferences + 2, [](std::vector<uint8_t>& bytes, size_t body,
                                                      uint32_t text) {
    const size_t record = body + 4 + 4 * size_t{kReferences};
    hosttest::Put32(bytes, body, kReferences);
    for (uint32_t i = 0; i < kReferences; ++i)
      hosttest::Put32(bytes, body + 4 + 4 * size_t{i}, static_cast<uint32_t>(record));
    hosttest::Put32(bytes, record, text);
    hosttest::Put32(bytes, record + 4, 0);
  });
}

// FUNC: no functions, then a code-locals table of one block whose kReferences local names
// all name the long text.
std::vector<uint8_t> SharedLocalNames() {
  return LongTextGame("FUNC", 4 + kReferences, [](std::vector<uint8_t>& bytes, size_t body,
                                                  uint32_t text) {
    hosttest::Put32(bytes, body, 0);           // function records
    hosttest::Put32(bytes, body + 4, 1);       // code blocks with locals
    hosttest::Put32(bytes, body + 8, kReferences);
    hosttest::Put32(bytes, body + 12, text);   // the block's name
    for (uint32_t i = 0; i < kReferences; ++i)
      hosttest::Put32(bytes, body + 16 + 4 * size_t{i}, text);
  });
}

std::vector<uint8_t> HugeExtensionId() {
  GameDataBuilder b = probe::GameData(-1);
  builder::ExtensionFunctionDef fn{.name = "ext_far", .external_name = "far", .id = 2147483647};
  b.extensions.push_back({.name = "pkg", .files = {{.file_name = "pkg.so", .functions = {fn}}}});
  return hosttest::Build(b);
}

std::vector<uint8_t> ManyTags() {
  GameDataBuilder b = probe::GameData(-1);
  builder::AssetTagsDef asset{.type = builder::AssetType::kRoom, .index = 0};
  for (int i = 0; i < 100000; ++i)
    asset.tags.push_back("tag" + std::to_string(i));
  b.tags.assets.push_back(std::move(asset));
  return hosttest::Build(b);
}

TEST_F(HostTest, HostileGameDataEndsInAClearErrorOrALoadWithinBoundedMemory) {
  GameDataBuilder small = probe::GameData(-1);
  const std::string base = dir_.file("base.win");
  ASSERT_EQ(small.Write(base), "");
  hosttest::RunResult baseRun =
      hosttest::RunProgram(PROBE_PATH, {"-game", base, "-headless"}, dir_.file("out"), true);
  ASSERT_EQ(baseRun.exitCode, 0) << baseRun.output;

  const std::string fifo = dir_.file("fifo.win");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: run the FIFO
    int exitCode;
    const char* text;  // in the debug log or the output
  } cases[] = {
      {"extension id 2147483647", HugeExtensionId(), 1,
       "Bad chunk EXTN: function ext_far has id 2147483647"},
      {"script records sharing one long name", SharedScriptRecords(), 0, "Script_Prepare()"},
      {"local names sharing one long text", SharedLocalNames(), 0, "Script_Prepare()"},
      {"100,000 tags on one asset", ManyTags(), 0, "Script_Prepare()"},
      {"a FIFO as the game file", {}, 1, "Unable to find game!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string game = fifo;
    if (!c.bytes.empty()) {
      game = dir_.file("hostile.win");
      test::WriteFile(game, std::string(c.bytes.begin(), c.bytes.end()));
    }
    const std::string log = dir_.file("hostile.log");
    hosttest::RunResult r = hosttest::RunProgram(
        PROBE_PATH, {"-game", game, "-headless", "-debugoutput", log}, dir_.file("out"), true);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    std::string all = r.output + test::ReadFile(log);
    EXPECT_NE(all.find(c.text), std::string::npos) << all.substr(0, 4000);
    // The bound: 8 MiB and 8 times the file above a small game's run. One copy per reference
    // of the long text would be 512 MiB.
    const long grownKb = r.peakKb - baseRun.peakKb;
    EXPECT_LT(grownKb, 8 * 1024 + 8 * static_cast<long>(c.bytes.size() / 1024))
        << "peak " << r.peakKb << " KiB, base " << baseRun.peakKb;
    printf("  %-40s %7zu bytes: peak %ld KiB (base %ld KiB)\n", c.what, c.bytes.size(), r.peakKb,
           baseRun.peakKb);
  }
}

}  // namespace
