// The process entry end to end (in-process), the restart pass of "-exit", the '@' file mover
// and the crash report.
#include "host/runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "data/ds.h"
#include "data/paths.h"
#include "room/variables.h"
#include "runtime/array.h"
#include "host/loader.h"
#include "host/rooms.h"
#include "host_fixture.h"
#include "runtime/constant.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace runner_test {

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;
using hosttest::RunMain;
namespace fs = std::filesystem;

// Positions of the texts in the log, in order; fails the test when one is missing or out of
// order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const auto& t : texts) {
    size_t found = log.find(t, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t;
    at = found + t.size();
  }
}

TEST_F(HostTest, HeadlessRunLoadsAndShutsDownWithZero) {
  std::string game = dir_.file("t.win");
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_start"});
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("startup.log");
  std::string output = dir_.file("output.log");
  EXPECT_EQ(RunMain({"tarnwick", "-game", game, "-headless", "-debugoutput", log, "-output",
                     output}),
            0);
  ExpectInOrder(test::ReadFile(log), {"Create Error Form\n",
                                      "RunnerLoadGame: ",
                                      "KZG Game launching. Game file: ",
                                      "Reading File ",
                                      "Loaded File ",
                                      "IFF wad found\n",
                                      "Get Resolution\n",
                                      "Get Header Information\n",
                                      "InitTKLFunctions\n",
                                      "Fini\n",
                                      "Create Window\n",
                                      "Init Graphics\n",
                                      "GR_D3D_Init()\n",
                                      "Background_InitTextures()\n",
                                      "Sprite_InitTextures()\n",
                                      "IO Init\n",
                                      "Process Messages\n",
                                      "Splash!\n",
                                      "Start Frame\n",
                                      "Part Create Textures\n",
                                      "Debug Init Remote Interface\n",
                                      "VM Init\n",
                                      "Create Load Form\n",
                                      "Do The Work\n",
                                      "LoadGameData()\n",
                                      "initialise everything!\n",
                                      "Process Chunk: GEN8",
                                      "Process Chunk: ROOM",
                                      "PrepareGame()\n",
                                      "Extension_Prepare() \n",
                                      "Code_Constant_Prepare() \n",
                                      "Script_Prepare() \n",
                                      "TimeLine_Prepare() \n",
                                      "Object_Prepare() \n",
                                      "Room_Prepare() \n",
                                      "InitGraphics() \n",
                                      "Finished PrepareGame() \n",
                                      "Run_Start\n"});
  // The program folder is recorded with its separator, between two rules.
  const std::string rule(73, '#');
  EXPECT_NE(test::ReadFile(log).find(rule + "\n####!!!!$$$$$$ pwd - " + dir_.str() + "/\n" + rule +
                                     "\n"),
            std::string::npos);
  EXPECT_NE(test::ReadFile(output).find("**********************************.\nEntering main loop.\n"
                                       "**********************************.\n"),
            std::string::npos);
  // The registries were released at shut-down.
  EXPECT_EQ(Room_Count(), 0);
}

// A game module that carries its own game data: no file is needed.
std::vector<uint8_t> g_embedded;
NameSlot* g_noSlots[] = {nullptr};
void EmbeddedModule(CompiledCodeInfo* info) {
  info->gameData = g_embedded.data();
  info->gameDataLength = g_embedded.size();
  info->variableSlots = g_noSlots;
  info->functionSlots = g_noSlots;
}

TEST_F(HostTest, GameModuleWithEmbeddedData) {
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_embedded"});
  g_embedded = hosttest::Build(b);
  Loader_SetGameModule(EmbeddedModule);
  std::string log = dir_.file("embedded.log");
  EXPECT_EQ(RunMain({"tarnwick", "-headless", "-debugoutput", log}), 0);
  Loader_SetGameModule(nullptr);
  std::string text = test::ReadFile(log);
  ExpectInOrder(text, {"KZG Game launching. Game file: " + Posix_GetExecutablePath(),
                       "Process Chunk: ROOM", "Run_Start\n"});
  EXPECT_EQ(text.find("RunnerLoadGame() - "), std::string::npos);
}

TEST_F(HostTest, NoGameFileExitsWithOne) {
  EXPECT_EQ(RunMain({"tarnwick", "-headless"}), 1);
  Host_ResetProcessState();
  EXPECT_EQ(RunMain({"tarnwick"}), 1);  // the open-file dialog has no answer
}

// The reset frees every collectable object: containers go first, or a map kept to the next
// start would still hold arrays already freed.
TEST_F(HostTest, ProcessResetEmptiesTheContainersBeforeTheObjectsGo) {
  const int32_t map = DsMap_Create();
  RValue key = RValue_String("held"), array;
  RValue_SetNewArray(array, 2);
  EXPECT_TRUE(DsMap_AddValue(map, key, array));
  key.Free();
  array.Free();
  Host_ResetProcessState();
  EXPECT_EQ(DsMap_Get(map), nullptr);
  DS_Init();  // a test that starts the containers again finds nothing to free
}

// A load that ended before the pass's own clean-up (a missing game) has already taken its
// folder as the working directory; the reset forgets it, so the next start decides again.
TEST_F(HostTest, ProcessResetForgetsTheWorkingDirectory) {
  Runner_ParseArguments({"tarnwick", "-game", dir_.file("absent.win")});
  int code = 0;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(RunnerLoadGame(&code));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Variable_GetWorkingDirectory(), dir_.str() + "/");
  Host_ResetProcessState();
  EXPECT_EQ(Variable_GetWorkingDirectory(), "");
}

TEST_F(HostTest, FailedLoadEndsWithOne) {
  std::string game = dir_.file("bad.win");
  GameDataBuilder b;
  b.AppendRawChunk("ZZZZ", {0, 0, 0, 0});
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("bad.log");
  EXPECT_EQ(RunMain({"tarnwick", "-game", game, "-headless", "-debugoutput", log}), 1);
  ExpectInOrder(test::ReadFile(log), {"unknown Chunk ZZZZ:", "Failed to load the game\n"});
}

bool FailTimeLines() {
  return false;
}

TEST_F(HostTest, FailedPreparationStepShowsItsMessageAndRunsNoFrame) {
  std::string game = dir_.file("t.win");
  ASSERT_EQ(GameDataBuilder().Write(game), "");
  Loader_SetPrepareStep(PrepareStep::kTimeLines, FailTimeLines);
  int frames = 0;
  static int* counter = nullptr;
  counter = &frames;
  Run_SetFrameHook([] { ++*counter; });
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunMain({"tarnwick", "-game", game}), 1);
  std::string out = testing::internal::GetCapturedStdout();
  Loader_SetPrepareStep(PrepareStep::kTimeLines, nullptr);
  Run_SetFrameHook(nullptr);
  EXPECT_NE(out.find("Failed to compile the actions in the time lines.\n"), std::string::npos);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(Log().find("Object_Prepare()"), std::string::npos);
}

TEST_F(HostTest, ExitRunsASecondPassWithTheOtherGame) {
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  GameDataBuilder first, second;
  first.header.name = "first_game";
  second.header.name = "second_game";
  ASSERT_EQ(first.Write(dir_.file("one.win")), "");
  ASSERT_EQ(second.Write(dir_.file("other game.win")), "");
  std::string log = dir_.file("two.log");
  EXPECT_EQ(RunMain({"tarnwick", "-game", dir_.file("one.win"), "-exit",
                     dir_.file("other game.win"), "-headless", "-debugoutput", log}),
            0);
  ExpectInOrder(test::ReadFile(log), {"Loaded File " + dir_.file("one.win"),
                                      "SavePrePend = " + dir_.str() + "/first_game/\n",
                                      "Loaded File " + dir_.file("other game.win"),
                                      "SavePrePend = " + dir_.str() + "/second_game/\n"});
  // The second pass's command line is "-game" and the exit path.
  EXPECT_EQ(CommandLine_ParameterCount(), 2);
  EXPECT_EQ(CommandLine_ParameterString(1), dir_.file("other game.win"));
  EXPECT_EQ(Paths_GetSaveAreaRoot(), dir_.str() + "/second_game/");
  unsetenv("XDG_DATA_HOME");
}

TEST_F(HostTest, AtNamedFilesMoveIntoFoldersAndNeverLeaveIt) {
  const fs::path d = dir_.path();
  test::WriteFile(dir_.file("a@b@c.txt"), "1");
  test::WriteFile(dir_.file("plain.txt"), "2");
  test::WriteFile(dir_.file(".hidden@x"), "3");
  test::WriteFile(dir_.file("ro@x"), "4");
  chmod(dir_.file("ro@x").c_str(), 0444);
  test::WriteFile(dir_.file("..@escape"), "5");
  test::WriteFile(dir_.file("trail@"), "6");
  fs::create_directories(d / "k");
  test::WriteFile((d / "k" / "v").string(), "old");
  test::WriteFile(dir_.file("k@v"), "new");
  Posix_UnpackAtNamedFiles(dir_.str());
  EXPECT_EQ(test::ReadFile((d / "a" / "b" / "c.txt").string()), "1");
  EXPECT_FALSE(fs::exists(d / "a@b@c.txt"));
  EXPECT_TRUE(fs::exists(d / "plain.txt"));
  EXPECT_TRUE(fs::exists(d / ".hidden@x"));
  EXPECT_TRUE(fs::exists(d / "ro@x"));
  EXPECT_TRUE(fs::exists(d / "..@escape"));  // ".." would climb out of the folder
  EXPECT_TRUE(fs::exists(d / "trail@"));
  EXPECT_EQ(test::ReadFile((d / "k" / "v").string()), "old");  // never replaced
  EXPECT_TRUE(fs::exists(d / "k@v"));
  chmod(dir_.file("ro@x").c_str(), 0644);
}

TEST_F(HostTest, PathHelpers) {
  EXPECT_EQ(Posix_GetGameDirectory("/games/x/data.win"), "/games/x/");
  EXPECT_EQ(Posix_GetGameDirectory("data.win"), "/");
  EXPECT_TRUE(Posix_IsPlainFolderName("Tarnwick 2"));
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\nb"}) {
    EXPECT_FALSE(Posix_IsPlainFolderName(bad)) << bad;
  }
  EXPECT_FALSE(Posix_GetExecutableDirectory().empty());
}

TEST_F(HostTest, FatalSignalWritesAUuidNamedReport) {
  const std::string folder = dir_.file("dumps");
  EXPECT_EXIT(
      {
        Posix_InstallCrashHandler(folder);
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(1), "");
  ASSERT_TRUE(fs::is_directory(folder));
  int reports = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    EXPECT_EQ(name.size(), 36u + 4u) << name;
    EXPECT_EQ(e.path().extension(), ".dmp");
    std::string text = test::ReadFile(e.path().string());
    EXPECT_NE(text.find("signal 11"), std::string::npos);
    ++reports;
  }
  EXPECT_EQ(reports, 1);
}

// What each pass's preparation finds in the constant table: ev_pre_create (version-2 rules of
// the game loaded before) and dll_stdcall (not a Steam run).
std::vector<std::pair<bool, double>>* g_constantsSeen = nullptr;

bool RecordConstants() {
  const RValue* pre = Constant_Find("ev_pre_create");
  const RValue* stdcall = Constant_Find("dll_stdcall");
  g_constantsSeen->emplace_back(pre != nullptr, stdcall ? RValue_ToReal(*stdcall) : -1.0);
  return true;
}

TEST_F(HostTest, EachPassRegistersConstantsByTheLastLoadedGameAndLeavesNoneBehind) {
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  GameDataBuilder first, second;  // both version-2 data
  first.header.name = "first_game";
  second.header.name = "second_game";
  ASSERT_EQ(first.Write(dir_.file("one.win")), "");
  ASSERT_EQ(second.Write(dir_.file("two.win")), "");
  std::vector<std::pair<bool, double>> seen;
  g_constantsSeen = &seen;
  Loader_SetPrepareStep(PrepareStep::kTimeLines, RecordConstants);
  EXPECT_EQ(RunMain({"tarnwick", "-game", dir_.file("one.win"), "-exit", dir_.file("two.win"),
                     "-headless"}),
            0);
  Loader_SetPrepareStep(PrepareStep::kTimeLines, nullptr);
  // The first pass registers before any header is read; the second follows the first game.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, double>>{{false, 1.0}, {true, 1.0}}));
  EXPECT_EQ(Constant_Count(), 0);
  unsetenv("XDG_DATA_HOME");
}

TEST_F(HostTest, InvalidOptionConstantStopsPreparation) {
  std::string game = dir_.file("t.win");
  GameDataBuilder b;
  b.options.constants.push_back({"GOOD_NAME", "1"});
  b.options.constants.push_back({"1abc", "2"});
  ASSERT_EQ(b.Write(game), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunMain({"tarnwick", "-game", game, "-headless"}), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Constant name 1abc  is not valid.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to define the constants.\n"), std::string::npos) << out;
  EXPECT_EQ(Constant_Count(), 0);
}

}  // namespace

}  // namespace runner_test
