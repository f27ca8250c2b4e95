// Asynchronous event delivery through the game step, and buffers saved and loaded without
// waiting over real files in a game folder and a save area.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "async_fixture.h"
#include "data/async_save_load.h"
#include "host/async_delivery.h"
#include "net/network.h"
#include "room/variables.h"
#include "runtime/value_support.h"

namespace hosttest {
namespace {

using test::ErrorOf;

// A buffer_* built-in called with reals and texts; its result as a real.
double BufferCall(const char* name, std::initializer_list<RValue> args) {
  std::vector<RValue> copy(args);
  RValue result;
  Buffer_FindRoutine(name)(result, nullptr, nullptr, int32_t(copy.size()), copy.data());
  return result.Kind() == VALUE_REAL ? result.real : NAN;
}

// A record whose process callback reports a fixed kind with a fresh map holding "tag".
int32_t g_kind = kAsyncKindHttp;
int32_t TaggedProcess(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
  const DsMapPair pair{"tag", double(record->id), nullptr};
  *mapOut = DsMap_CreateFromPairs(1, &pair);
  return g_kind;
}

TEST_F(AsyncTest, PostedMapsArriveInPostOrderEachWithItsOwnMap) {
  Listen({kAsyncKindSaveLoad, kAsyncKindNetworking});
  AsyncEvent_PostMap(NumberedMap(1), kAsyncKindSaveLoad);
  AsyncEvent_PostMap(NumberedMap(2), kAsyncKindNetworking);
  EXPECT_EQ(DS_AsyncLoadHandle(), -1);
  MainLoop_GameStep();
  ASSERT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(deliveries_[0].kind, kAsyncKindSaveLoad);
  EXPECT_EQ(deliveries_[0].values["n"], "1");
  EXPECT_EQ(deliveries_[1].kind, kAsyncKindNetworking);
  EXPECT_EQ(deliveries_[1].values["n"], "2");
  EXPECT_NE(deliveries_[0].handle, deliveries_[1].handle);
  EXPECT_EQ(DS_AsyncLoadHandle(), -1);
  EXPECT_EQ(DS_CountMaps(), 0) << "posted maps and the records' own maps are destroyed";
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  MainLoop_GameStep();
  EXPECT_EQ(deliveries_.size(), 2u) << "each map is delivered once";
}

TEST_F(AsyncTest, AsyncLoadVariableReadsTheHandleAndRefusesWrites) {
  BuiltinGetter get = nullptr;
  BuiltinSetter set = nullptr;
  Variable_BuiltinAccessor("async_load", &get, &set);
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(set, nullptr);
  RValue v;
  DS_AsyncLoadHandle() = 7;
  EXPECT_TRUE(get(nullptr, 0, &v));
  EXPECT_EQ(RValue_ToInt32(v), 7);
  DS_AsyncLoadHandle() = -1;
  EXPECT_TRUE(get(nullptr, 0, &v));
  EXPECT_EQ(RValue_ToInt32(v), -1);
  // Other names still reach input's variables.
  get = nullptr;
  Variable_BuiltinAccessor("keyboard_key", &get, &set);
  EXPECT_NE(get, nullptr);
}

TEST_F(AsyncTest, KindsOutsideTheDeliveredSetRaiseNothingButLoseTheirMaps) {
  Listen({59, kAsyncKindBroadcast, 65});
  for (int32_t kind : {59, kAsyncKindBroadcast, 65}) {
    SCOPED_TRACE(kind);
    AsyncEvent_PostMap(NumberedMap(kind), kind);
    MainLoop_GameStep();
    EXPECT_TRUE(deliveries_.empty());
    EXPECT_EQ(DS_CountMaps(), 0);
    EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  }
}

TEST_F(AsyncTest, InactiveRecordStaysUntilItIsActiveAgain) {
  Listen({kAsyncKindHttp});
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, TaggedProcess, nullptr, nullptr, true);
  record->active = 0;
  record->state = kRequestFinished;
  MainLoop_GameStep();
  MainLoop_GameStep();
  EXPECT_TRUE(deliveries_.empty());
  EXPECT_EQ(AsyncEvent_RecordCount(), 1);
  record->active = 1;
  const std::string id = std::to_string(record->id);
  MainLoop_GameStep();
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].values["tag"], id);
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 0);
}

TEST_F(AsyncTest, PostedBufferIsDeletedAfterItsEventAndMinusOneTouchesNone) {
  Listen({kAsyncKindNetworking});
  const int32_t kept = Buffer_Create(8, BUFFER_FIXED, 1);
  const int32_t posted = Buffer_Create(8, BUFFER_FIXED, 1);
  std::vector<bool> existed;
  testgame::Events().action = [&](CInstance*, CInstance*) {
    existed.push_back(Buffer_Get(posted) != nullptr);
    Record();
  };
  AsyncEvent_PostMapAndBuffer(NumberedMap(1), kAsyncKindNetworking, posted);
  AsyncEvent_PostMapAndBuffer(NumberedMap(2), kAsyncKindNetworking, -1);
  MainLoop_GameStep();
  EXPECT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(existed, (std::vector<bool>{true, false}));
  EXPECT_EQ(Buffer_Get(posted), nullptr);
  EXPECT_NE(Buffer_Get(kept), nullptr);
}

TEST_F(AsyncTest, NetworkEventsReachTheListThroughTheirHook) {
  Listen({kAsyncKindNetworking});
  Network_EventHooks().postMap(NumberedMap(5), kAsyncKindNetworking);
  const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
  Network_EventHooks().postMapAndBuffer(NumberedMap(6), buffer, kAsyncKindNetworking);
  MainLoop_GameStep();
  ASSERT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(deliveries_[1].values["n"], "6");
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncTest, InProgressRecordRaisesAProgressEventEveryStepUntilItFinishes) {
  Listen({kAsyncKindHttp});
  auto* record =
      new HTTP_REQ_CONTEXT("http://127.0.0.1/file", 0, TaggedProcess, nullptr, nullptr, false);
  record->state = kRequestInProgress;
  record->contentLength = 300;
  const std::string id = std::to_string(record->id);
  for (int32_t received : {100, 250}) {
    record->received = received;
    MainLoop_GameStep();
  }
  record->state = kRequestFinished;
  MainLoop_GameStep();
  ASSERT_EQ(deliveries_.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    std::map<std::string, std::string> expected = {{"id", id},
                                                   {"status", "1"},
                                                   {"url", "http://127.0.0.1/file"},
                                                   {"contentLength", "300"},
                                                   {"sizeDownloaded", i == 0 ? "100" : "250"}};
    EXPECT_EQ(deliveries_[size_t(i)].values, expected);
  }
  EXPECT_EQ(deliveries_[2].values, (std::map<std::string, std::string>{{"tag", id}}));
  EXPECT_EQ(DS_CountMaps(), 0);
}

TEST_F(AsyncTest, ResponseHeadersFillTheRecordsMap) {
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 16, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(record->data[15], 0xFF);
  record->ParseResponseHeaders(
      "Content-Type: text/plain\r\nX-Empty:\r\n\r\nContent-Type: second\nX-Colon: a: b");
  record->ParseResponseHeaders(nullptr);
  const RValue map = RValue_Real(record->map);
  EXPECT_EQ(RValue_ToReal(DsCall("ds_map_size", {map})), 2);
  EXPECT_STREQ(RValue_StringOrEmpty(DsCall("ds_map_find_value", {map, RValue_String("Content-Type")})),
               "text/plain");
  EXPECT_STREQ(RValue_StringOrEmpty(DsCall("ds_map_find_value", {map, RValue_String("X-Colon")})),
               "a: b");
  AsyncEvent_Shutdown();
  EXPECT_EQ(DS_CountMaps(), 0);
}

// --- Buffers saved and loaded without waiting -------------------------------------------------

class AsyncBufferTest : public AsyncTest {
 protected:
  void SetUp() override {
    AsyncTest::SetUp();
    Listen({kAsyncKindSaveLoad});
  }
  void TearDown() override {
    AsyncSaveLoad_Reset();
    AsyncTest::TearDown();
  }
  int32_t BufferWith(const std::string& bytes, int32_t kind = BUFFER_FIXED) {
    const int32_t index = Buffer_Create(int32_t(bytes.size()), kind, 1);
    if (!bytes.empty()) Buffer_WriteBytes(index, bytes.data(), int32_t(bytes.size()));
    return index;
  }
  std::string Contents(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    return std::string(reinterpret_cast<const char*>(b->data), size_t(b->size));
  }
};

TEST_F(AsyncBufferTest, SingleSaveWritesTheBytesOfTheCallInTheNextStep) {
  const int32_t buffer = BufferWith("abcd");
  const double id = BufferCall("buffer_save_async", {RValue_Real(buffer), RValue_String("four.bin"),
                                                     RValue_Real(0), RValue_Real(4)});
  ASSERT_GE(id, 0);
  Buffer_Get(buffer)->data[0] = 'X';  // after the call: not in the file
  const std::string path = SaveArea() + "default/four.bin";
  EXPECT_FALSE(std::filesystem::exists(path));
  MainLoop_GameStep();
  EXPECT_EQ(test::ReadFile(path), "abcd");
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].values, (std::map<std::string, std::string>{
                                       {"id", std::to_string(int(id))}, {"status", "1"}, {"error", "0"}}));
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
}

TEST_F(AsyncBufferTest, SaveRangesStopAtTheBufferEnd) {
  struct Case {
    int32_t offset, size;
    const char* file;
  } cases[] = {{2, 100, "cd"}, {1, -1, "bcd"}, {0, 2, "ab"}, {9, 2, ""}, {-3, 2, ""}};
  const int32_t buffer = BufferWith("abcd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    BufferCall("buffer_save_async", {RValue_Real(buffer), RValue_String("range.bin"),
                                     RValue_Real(c.offset), RValue_Real(c.size)});
    MainLoop_GameStep();
    EXPECT_EQ(test::ReadFile(SaveArea() + "default/range.bin"), c.file);
  }
}

TEST_F(AsyncBufferTest, LoadsFillGrowAndLeaveBuffersAsTheFilesAllow) {
  test::WriteFile(GameFolder() + "data.bin", "12345");
  std::filesystem::create_directories(SaveArea() + "default");
  test::WriteFile(SaveArea() + "default/saved.bin", "xyz");
  struct Case {
    const char* name;
    const char* file;
    int32_t kind, size, offset, count;
    std::string after;
    const char* status;
  } cases[] = {
      {"grow to the file", "data.bin", BUFFER_GROW, 0, 0, -1, "12345", "1"},
      {"grow to offset + length", "data.bin", BUFFER_GROW, 0, 3, -1, std::string("\0\0\0" "12345", 8), "1"},
      {"count taken from the file", "data.bin", BUFFER_FIXED, 4, 0, 2, std::string("12\0\0", 4), "1"},
      {"fixed buffer clips", "data.bin", BUFFER_FIXED, 3, 1, -1, std::string("\0" "12", 3), "1"},
      {"save area under default", "saved.bin", BUFFER_GROW, 0, 0, -1, "xyz", "1"},
      {"missing everywhere", "none.bin", BUFFER_FIXED, 2, 0, -1, std::string("\0\0", 2), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deliveries_.clear();
    const int32_t buffer = Buffer_Create(c.size, c.kind, 1);
    BufferCall("buffer_load_async", {RValue_Real(buffer), RValue_String(c.file),
                                     RValue_Real(c.offset), RValue_Real(c.count)});
    EXPECT_EQ(Buffer_Get(buffer)->inFlight, 1);
    MainLoop_GameStep();
    EXPECT_EQ(Contents(buffer), c.after);
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].values["status"], c.status);
    EXPECT_EQ(Buffer_Get(buffer)->inFlight, 0);
    Buffer_Delete(buffer);
  }
}

TEST_F(AsyncBufferTest, LoadGroupMayNotMixTheGameFolderAndTheSaveArea) {
  test::WriteFile(GameFolder() + "a.bin", "A");
  test::WriteFile(GameFolder() + "b.bin", "BB");
  test::WriteFile(SaveArea() + "c.bin", "C");
  const int32_t one = Buffer_Create(0, BUFFER_GROW, 1), two = Buffer_Create(0, BUFFER_GROW, 1);
  BufferCall("buffer_async_group_begin", {RValue_String("mixed")});
  BufferCall("buffer_load_async", {RValue_Real(one), RValue_String("a.bin"), RValue_Real(0), RValue_Real(-1)});
  BufferCall("buffer_load_async", {RValue_Real(two), RValue_String("c.bin"), RValue_Real(0), RValue_Real(-1)});
  double id = 0;
  EXPECT_EQ(ErrorOf([&] { id = BufferCall("buffer_async_group_end", {}); }),
            "Do not mix buffer loads from bundle and savedata in one group.");
  {
    ErrorSuppressScope quiet;
    BufferCall("buffer_async_group_begin", {RValue_String("mixed")});
    BufferCall("buffer_load_async", {RValue_Real(one), RValue_String("a.bin"), RValue_Real(0), RValue_Real(-1)});
    BufferCall("buffer_load_async", {RValue_Real(two), RValue_String("c.bin"), RValue_Real(0), RValue_Real(-1)});
    EXPECT_EQ(BufferCall("buffer_async_group_end", {}), -1);
  }
  // The refused entries gave their buffers back.
  EXPECT_EQ(Buffer_Get(one)->inFlight, 0);
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);

  BufferCall("buffer_async_group_begin", {RValue_String("bundle")});
  BufferCall("buffer_load_async", {RValue_Real(one), RValue_String("a.bin"), RValue_Real(0), RValue_Real(-1)});
  BufferCall("buffer_load_async", {RValue_Real(two), RValue_String("b.bin"), RValue_Real(0), RValue_Real(-1)});
  id = BufferCall("buffer_async_group_end", {});
  EXPECT_GE(id, 0);
  MainLoop_GameStep();
  EXPECT_EQ(Contents(one), "A");
  EXPECT_EQ(Contents(two), "BB");
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_[0].values["status"], "1");
  EXPECT_EQ(deliveries_[0].values["id"], std::to_string(int(id)));
}

TEST_F(AsyncBufferTest, GroupMisuseRaisesItsErrors) {
  const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
  const RValue b = RValue_Real(buffer);
  for (const char* name : {"two words", "tab\tname", "a/b", "a\\b", "..", "."}) {
    EXPECT_EQ(ErrorOf([&] { BufferCall("buffer_async_group_begin", {RValue_String(name)}); }),
              "Group name should not contain whitespace or slash characters.")
        << name;
  }
  EXPECT_EQ(ErrorOf([&] { BufferCall("buffer_async_group_end", {}); }),
            "no matching buffer_group_begin");
  BufferCall("buffer_async_group_begin", {RValue_String("g")});
  EXPECT_EQ(ErrorOf([&] { BufferCall("buffer_async_group_begin", {RValue_String("h")}); }),
            "only one buffer group at a time");
  double id = 0;
  EXPECT_EQ(ErrorOf([&] { id = BufferCall("buffer_async_group_end", {}); }),
            "no content in group to save");
  {
    ErrorSuppressScope quiet;
    BufferCall("buffer_async_group_begin", {RValue_String("g")});
    EXPECT_EQ(BufferCall("buffer_async_group_end", {}), -1);
  }
  BufferCall("buffer_async_group_begin", {RValue_String("g")});
  BufferCall("buffer_save_async", {b, RValue_String("s.bin"), RValue_Real(0), RValue_Real(4)});
  EXPECT_EQ(ErrorOf([&] {
              BufferCall("buffer_load_async", {b, RValue_String("s.bin"), RValue_Real(0), RValue_Real(4)});
            }),
            "mixing async save and loads in the same group");
  EXPECT_GE(BufferCall("buffer_async_group_end", {}), 0);
  EXPECT_EQ(ErrorOf([&] {
              BufferCall("buffer_save_async", {RValue_Real(99), RValue_String("s.bin"), RValue_Real(0), RValue_Real(4)});
            }),
            "Illegal Buffer Index 99");
  // A pending load keeps the buffer from being deleted.
  BufferCall("buffer_load_async", {b, RValue_String("s.bin"), RValue_Real(0), RValue_Real(4)});
  EXPECT_EQ(ErrorOf([&] { BufferCall("buffer_delete", {b}); }),
            "Cannot delete buffer, it's in use by 1 others");
  MainLoop_GameStep();
  EXPECT_EQ(ErrorOf([&] { BufferCall("buffer_delete", {b}); }), "");
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncBufferTest, TemporaryLocationOptionOpensNothingToWrites) {
  const std::string outside = dir_.file("outside");
  std::filesystem::create_directories(outside);
  EXPECT_EQ(BufferCall("buffer_async_group_option", {RValue_String("temprloc"), RValue_String(outside.c_str())}), 0);
  EXPECT_EQ(BufferCall("buffer_async_group_option", {RValue_String("subtitle"), RValue_String("x")}), 1);
  EXPECT_EQ(BufferCall("buffer_async_group_option", {RValue_Real(3), RValue_String("x")}), 0);
  const int32_t buffer = BufferWith("data");
  for (const std::string& name : {outside + "/x.bin", std::string("../../escape.bin")}) {
    SCOPED_TRACE(name);
    deliveries_.clear();
    BufferCall("buffer_save_async", {RValue_Real(buffer), RValue_String(name.c_str()), RValue_Real(0), RValue_Real(4)});
    MainLoop_GameStep();
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].values["status"], "0");
  }
  EXPECT_FALSE(std::filesystem::exists(outside + "/x.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("escape.bin")));
}

}  // namespace
}  // namespace hosttest
