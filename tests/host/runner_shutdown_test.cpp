// The runner's shut-down releases what a game left behind: containers holding collectable
// values, buffers, binary files open for writing and unfinished asynchronous requests; the next
// pass of the restart loop starts with empty tables.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/file_handles.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "data/builtins.h"
#include "net/support/http_server.h"
#include "host_fixture.h"
#include "runtime/code_table.h"
#include "runtime/compiled.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace runner_shutdown_test {

namespace shutdowntest {

#define SHUTDOWN_CODE(X)                              \
  X(tkl_GlobalScript_leave, "tkl_GlobalScript_leave") \
  X(tkl_GlobalScript_count, "tkl_GlobalScript_count") \
  X(tkl_GlobalScript_save, "tkl_GlobalScript_save")   \
  X(tkl_GlobalScript_http, "tkl_GlobalScript_http")
#define SHUTDOWN_NONE(X)

CODE_TABLE_DECLARE(SHUTDOWN_CODE, SHUTDOWN_NONE, SHUTDOWN_NONE, SHUTDOWN_NONE)
CODE_TABLE_DEFINE_LINK(Provide, SHUTDOWN_CODE, SHUTDOWN_NONE, SHUTDOWN_NONE, SHUTDOWN_NONE)

// What the second pass found when its global initialisation ran.
struct Counts {
  int32_t maps = -1, buffers = -1, records = -1;
};
Counts g_seen;

// A map holding an array, a grow buffer with bytes, a file open for writing, a request that
// never finishes and a posted event that is never delivered (headless: no frame runs).
RValue* tkl_GlobalScript_leave(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_leave", self, result);
  const int32_t map = DsMap_Create();
  RValue array;
  compiled::SetElement(array, 0, compiled::Real(7));
  compiled::SetElement(array, 1, compiled::String("held by the map"));
  DsMap_AddValue(map, RValue_String("array"), array);
  array.Free();
  const int32_t buffer = Buffer_Create(0, BUFFER_GROW, 1);
  Buffer_WriteBytes(buffer, "grow", 4);
  const int file = FileBuiltin_BinOpen("kept.bin", 1);
  for (int byte : {'k', 'e', 'p', 't'})
    FileBuiltin_BinWriteByte(file, byte);
  auto* request = new HTTP_REQ_CONTEXT("http://127.0.0.1/never", 64, Http_ProgressMap, nullptr,
                                       nullptr, false);
  request->ParseResponseHeaders("Server: test\r\n");
  AsyncEvent_PostMapAndBuffer(DsMap_Create(), kAsyncKindSaveLoad,
                              Buffer_Create(16, BUFFER_FIXED, 1));
  return result;
}

RValue* tkl_GlobalScript_count(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_count", self, result);
  g_seen = {DS_CountMaps(), Buffer_CountLive(), AsyncEvent_RecordCount()};
  return result;
}

// buffer_save_async of four bytes, answered by the frame loop's delivery stage.
RValue* tkl_GlobalScript_save(CInstance* self, CInstance* other, RValue* result, int32_t,
                              RValue**) {
  compiled::Frame frame("tkl_GlobalScript_save", self, result);
  const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
  Buffer_WriteBytes(buffer, "save", 4);
  RValue args[] = {RValue_Real(buffer), RValue_String("frame.bin"), RValue_Real(0),
                   RValue_Real(4)};
  RValue id;
  Buffer_FindRoutine("buffer_save_async")(id, self, other, 4, args);
  return result;
}

// http_get of a URL the test chose.
std::string g_httpUrl;
RValue* tkl_GlobalScript_http(CInstance* self, CInstance* other, RValue* result, int32_t,
                              RValue**) {
  compiled::Frame frame("tkl_GlobalScript_http", self, result);
  int32_t count = 0;
  const BuiltinListEntry* list = Function_FileList(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (strcmp(list[i].name, "http_get") != 0) continue;
    RValue args[] = {RValue_String(g_httpUrl.c_str())};
    RValue id;
    list[i].routine(id, self, other, 1, args);
  }
  return result;
}

builder::GameDataBuilder GameData(const char* name, int32_t initCode) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(SHUTDOWN_CODE);
  b.AddCodeEntries(kCode);
  b.header.name = name;
  b.global_init_codes.push_back(initCode);
  b.rooms.push_back({.name = "rm_only"});
  return b;
}

}  // namespace shutdowntest

namespace {

using hosttest::HostTest;

TEST_F(HostTest, ShutdownReleasesWhatTheGameLeftAndTheNextPassStartsEmpty) {
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  using namespace shutdowntest;
  ASSERT_EQ(GameData("left_game", CODE_tkl_GlobalScript_leave).Write(dir_.file("left.win")), "");
  ASSERT_EQ(GameData("count_game", CODE_tkl_GlobalScript_count).Write(dir_.file("count.win")), "");
  Loader_SetGameModule(Provide);
  g_seen = {};
  EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", dir_.file("left.win"), "-headless", "-exit",
                               dir_.file("count.win")}),
            0);
  Loader_SetGameModule(nullptr);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(test::ReadFile(dir_.file("left_game/kept.bin")), "kept");
  EXPECT_EQ(g_seen.maps, 0);
  EXPECT_EQ(g_seen.buffers, 0);
  EXPECT_EQ(g_seen.records, 0);
  // The last pass left nothing either; leaks would fail the run under LeakSanitizer.
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 0);
  EXPECT_EQ(Buffer_CountLive(), 0);
}

}  // namespace

namespace {

int g_frames = 0;
void ThreeFrames() {
  MainLoop_RunFrame();
  if (++g_frames == 3) g_Runner.running = false;
}

TEST_F(HostTest, RunnerFramesDeliverAsynchronousSaves) {
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  using namespace shutdowntest;
  ASSERT_EQ(GameData("save_game", CODE_tkl_GlobalScript_save).Write(dir_.file("save.win")), "");
  Loader_SetGameModule(Provide);
  Run_SetFrameHook(ThreeFrames);
  g_frames = 0;
  EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", dir_.file("save.win")}), 0);
  Run_SetFrameHook(nullptr);
  Loader_SetGameModule(nullptr);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(test::ReadFile(dir_.file("save_game/default/frame.bin")), "save");
}

}  // namespace

namespace {

// Frames run until the condition holds (at most twenty seconds: loaded test machines are slow).
std::function<bool()> g_until;
bool g_untilHeld = false;
std::chrono::steady_clock::time_point g_framesStart;
std::chrono::steady_clock::time_point g_framesEnd;
void HttpFrames() {
  MainLoop_RunFrame();
  g_untilHeld = g_until();
  if (g_untilHeld || std::chrono::steady_clock::now() - g_framesStart > std::chrono::seconds(20)) {
    g_Runner.running = false;
    g_framesEnd = std::chrono::steady_clock::now();
  }
}

// The runner's frames run the transfer; its shut-down stops one that stalls, at once.
TEST_F(HostTest, RunnerFramesRunRequestsAndShutdownStopsAStalledOne) {
  using namespace shutdowntest;
  nettest::HttpTestServer server;
  ASSERT_EQ(GameData("http_game", CODE_tkl_GlobalScript_http).Write(dir_.file("http.win")), "");
  Loader_SetGameModule(Provide);
  Run_SetFrameHook(HttpFrames);
  struct Case {
    const char* route;
    std::function<bool()> until;
  } cases[] = {
      // Delivered by a frame's asynchronous stage: the list empties.
      {"/text", [] { return AsyncEvent_RecordCount() == 0; }},
      // Still stalled when the game ends.
      {"/stall", [&server] { return server.Requests().size() == 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    g_httpUrl = server.Url(c.route);
    g_until = c.until;
    g_untilHeld = false;
    g_framesStart = std::chrono::steady_clock::now();
    EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", dir_.file("http.win")}), 0);
    EXPECT_TRUE(g_untilHeld);
    // Shut-down does not wait for the stalled transfer (which lasts until the client closes).
    EXPECT_LT(std::chrono::steady_clock::now() - g_framesEnd, std::chrono::seconds(10));
    EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  }
  Run_SetFrameHook(nullptr);
  Loader_SetGameModule(nullptr);
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].HasHeader("User-Agent: Tarnwick HTTP"));
  EXPECT_EQ(seen[1].target, "/stall");
}

}  // namespace

namespace {

// Audio stops before the request list goes: an event its shut-down posts (a queue's last buffer,
// a group load that finished) is freed with the list, not left behind it.
TEST_F(HostTest, WhatAudioPostsWhileStoppingGoesWithTheRequestList) {
  using namespace shutdowntest;
  ASSERT_EQ(GameData("audio_game", CODE_tkl_GlobalScript_count).Write(dir_.file("audio.win")), "");
  Loader_SetGameModule(Provide);
  Run_SetAudioShutdownHook([] {
    AsyncEvent_PostMap(DsMap_Create(), kAsyncKindSaveLoad);
  });
  EXPECT_EQ(hosttest::RunMain({"tarnwick", "-game", dir_.file("audio.win"), "-headless"}), 0);
  Run_SetAudioShutdownHook(nullptr);
  Loader_SetGameModule(nullptr);
  EXPECT_EQ(AsyncEvent_RecordCount(), 0);
  EXPECT_EQ(DS_CountMaps(), 0);
}

}  // namespace

}  // namespace runner_shutdown_test
