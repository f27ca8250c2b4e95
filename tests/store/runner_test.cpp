// The real runner with the fake store library beside it, on a builder-made game that names
// application 480: the id file is written beside the runner, the store starts among the
// built-in lists, the frame's callback run brings the statistics a Step event waits for, the
// script's steam_* calls answer, and shut-down stops the store after the network.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/bytecode_code.h"
#include "host/host_fixture.h"
#include "store/store.h"

namespace {

TEST(StoreRunnerTest, TheRunnerStartsTheStoreBesideItAndStopsItAtTheEnd) {
  test::TempDir dir;
  const std::string runner = dir.file("tarnwick");
  std::error_code error;
  std::filesystem::create_hard_link(BYTECODE_PATH, runner, error);
  if (error) std::filesystem::copy_file(BYTECODE_PATH, runner);
  std::filesystem::copy_file(FAKE_STORE, dir.file(kStoreLibraryFileName));

  builder::GameDataBuilder b;
  b.header.version = 17;
  b.header.steam_app_id = 480;
  // Step: if (steam_stats_ready() == 1) game_end(40 + steam_initialised());
  const int32_t step = hosttest::AddNamedCode(
      b, "tkl_Object_obj_store_Step_0",
      {"call.i 0 argc=0 @fn steam_stats_ready", "push.e 1", "conv.i.v", "set.v.v kind=3",
       "bf later", "call.i 0 argc=0 @fn steam_initialised", "push.e 40", "conv.i.v", "add.v.v",
       "call.i 0 argc=1 @fn game_end", "popz.v", "later:"});
  b.objects.push_back({.name = "obj_store", .events = {{.type = 3, .number = 0, .code = step}}});
  b.rooms.push_back({.name = "rm_store"});
  b.rooms[0].instances.push_back({.object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  const std::string game = dir.file("store.win");
  ASSERT_EQ(b.Write(game), "");

  const hosttest::RunResult r = hosttest::RunProgram(runner, {"-game", game}, dir.file("out"));
  EXPECT_EQ(r.exitCode, 41) << r.output;
  EXPECT_EQ(test::ReadFile(dir.file("steam_appid.txt")), "480");
  hosttest::ExpectInOrder(
      r.output,
      {"steamfile:" + dir.file("steam_appid.txt") + "\n", "LoadSteamLib and _steamInit both ok\n",
       "Received stats and achievements from Steam\n", "Steam_Shutdown1\n", "Steam_Shutdown9\n"});
}

}  // namespace
