// Cloud files against the fake's record and its in-memory cloud: what a write calls and in which
// order, reads up to the first zero byte, local files from the save area before the game folder,
// the quota, and sharing with the lines of its result.
#include "store_fixture.h"

namespace storetest {
namespace {

std::string Cloud(FakeStoreControl* fake, const char* name) {
  char bytes[256];
  const int32_t size = fake->CloudFile(name, bytes, sizeof bytes);
  return size < 0 ? "<none>" : std::string(bytes, static_cast<size_t>(std::min(size, 256)));
}

TEST_F(StoreTest, WritesForgetWriteAndSyncEveryPlatform) {
  StartReady();
  const struct {
    const char* name;
    double count;
    bool refuse;
    double answer;
    std::vector<std::string> calls;
    std::string stored;
  } cases[] = {
      {"a.txt",
       5,
       false,
       1,
       {"FileForget a.txt", "FileWrite a.txt 5", "SetSyncPlatforms a.txt ffffffff"},
       "hello"},
      {"b.txt",
       3,
       false,
       1,
       {"FileForget b.txt", "FileWrite b.txt 3", "SetSyncPlatforms b.txt"},
       "hel"},
      // A count beyond the text writes only the text; a negative one writes nothing.
      {"c.txt", 99, false, 1, {"FileWrite c.txt 5", "SetSyncPlatforms c.txt"}, "hello"},
      {"d.txt", -4, false, 1, {"FileWrite d.txt 0"}, ""},
      // A refused write answers 0 and never sets the platforms.
      {"e.txt", 5, true, 0, {"FileForget e.txt", "FileWrite e.txt 5"}, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->ClearRecord();
    fake_->Refuse("FileWrite", c.refuse ? 1 : 0);
    EXPECT_EQ(Real(Call("steam_file_write", {S(c.name), S("hello"), N(c.count)})), c.answer);
    std::vector<std::string> expected;
    for (const std::string& call : c.calls)
      expected.push_back(call);
    ExpectInOrder(fake_->Record(), expected);
    EXPECT_EQ(CountLines(fake_->Record(), "SetSyncPlatforms"), c.refuse ? 0 : 1);
    EXPECT_EQ(Cloud(fake_, c.name), c.stored);
  }
}

TEST_F(StoreTest, ReadsEndAtTheFirstZeroByte) {
  StartReady();
  const char bytes[] = {'a', 'b', 'c', 0, 'd', 'e', 'f'};
  fake_->SetCloudFile("zero.bin", bytes, sizeof bytes);
  fake_->SetCloudFile("empty.txt", "", 0);
  const struct {
    const char* name;
    const char* text;
    const char* line;
  } cases[] = {
      {"zero.bin", "abc", ""},
      {"empty.txt", "", ""},
      {"missing.txt", "", "File read failed: file does not exist\n"},
  };
  for (const auto& c : cases) {
    ClearLog();
    const RValue r = Call("steam_file_read", {S(c.name)});
    EXPECT_EQ(r.Kind(), VALUE_STRING) << c.name;
    EXPECT_STREQ(RValue_StringOrEmpty(r), c.text) << c.name;
    EXPECT_EQ(Log(), c.line) << c.name;
  }
  EXPECT_EQ(Real(Call("steam_file_size", {S("zero.bin")})), 7.0);
  EXPECT_EQ(Real(Call("steam_file_exists", {S("zero.bin")})), 1.0);
  EXPECT_EQ(Real(Call("steam_file_persisted", {S("missing.txt")})), 0.0);
  EXPECT_EQ(Real(Call("steam_file_delete", {S("zero.bin")})), 1.0);
  EXPECT_EQ(Real(Call("steam_file_exists", {S("zero.bin")})), 0.0);
  EXPECT_EQ(Real(Call("steam_is_cloud_enabled_for_account")), 1.0);
  EXPECT_EQ(Real(Call("steam_is_cloud_enabled_for_app")), 0.0);
}

TEST_F(StoreTest, LocalFilesComeFromTheSaveAreaBeforeTheGameFolder) {
  StartReady();
  test::WriteFile(SaveArea() + "both.txt", "from save");
  test::WriteFile(GameFolder() + "both.txt", "from game");
  test::WriteFile(GameFolder() + "game.txt", "only game");
  const struct {
    const char* local;
    double answer;
    std::string stored;
    std::string line;
  } cases[] = {
      {"both.txt", 1, "from save", ""},
      {"game.txt", 1, "only game", ""},
      {"none.txt", 0, "<none>", "Failed to find local file none.txt\n"},
  };
  for (const auto& c : cases) {
    ClearLog();
    const std::string cloud = std::string("cloud_") + c.local;
    EXPECT_EQ(Real(Call("steam_file_write_file", {S(cloud.c_str()), S(c.local)})), c.answer);
    EXPECT_EQ(Cloud(fake_, cloud.c_str()), c.stored) << c.local;
    EXPECT_EQ(Log(), c.line);
  }
}

TEST_F(StoreTest, EachQuotaQueryAsksOnce) {
  OpenFake()->SetQuota(5000, 1200);
  StartReady();
  fake_->ClearRecord();
  EXPECT_EQ(Real(Call("steam_get_quota_total")), 5000.0);
  EXPECT_EQ(CountLines(fake_->Record(), "GetQuota"), 1);
  EXPECT_EQ(Real(Call("steam_get_quota_free")), 1200.0);
  EXPECT_EQ(CountLines(fake_->Record(), "GetQuota"), 2);
}

TEST_F(StoreTest, SharingLogsHowItEnded) {
  StartReady();
  fake_->SetCloudFile("s.txt", "x", 1);
  fake_->SetLoggedOn(false);
  ClearLog();
  EXPECT_EQ(Real(Call("steam_file_share", {S("s.txt")})), 0.0);
  EXPECT_EQ(Log(), "File share failed: must be logged on\n");
  fake_->SetLoggedOn(true);
  ClearLog();
  EXPECT_EQ(Real(Call("steam_file_share", {S("none.txt")})), 0.0);
  EXPECT_EQ(Log(), "File share failed: \"none.txt\" does not exist, must write first\n");
  const struct {
    bool io;
    int32_t result;
    const char* line;
  } results[] = {
      {true, 1, "File share failed : IO Failure\n"},
      {false, 2, "File share failed with error: 2\n"},
      {false, 1, "File share success\n"},
  };
  for (const auto& r : results) {
    ClearLog();
    EXPECT_EQ(Real(Call("steam_file_share", {S("s.txt")})), 1.0);
    EXPECT_EQ(Log(), "Uploading s.txt to cloud...\n");
    RemoteStorageFileShareResult_t share{};
    share.result = r.result;
    fake_->QueueCallResult(fake_->LastCall(), &share, sizeof share, r.io);
    ClearLog();
    Frame();
    EXPECT_EQ(Log(), r.line);
    EXPECT_TRUE(events_.empty()) << "no event reaches scripts";
  }
}

}  // namespace
}  // namespace storetest
