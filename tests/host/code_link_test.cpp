// The code link of a load: the compiled game module and a test module linked against game data
// built from their own tables, the loads it refuses, the chunk readers' bounds, the order of
// the miscellaneous registration list, and the runner binary end to end.
#include "game_functions.h"
#include "host/code_link.h"

#include "camera/camera.h"
#include "game_module.h"
#include "host/events.h"
#include "host_fixture.h"
#include "input/input.h"
#include "net/http.h"
#include "runtime/error.h"
#include "runtime/variable_slot.h"
#include "support/registry_call.h"

// A small second module whose function slot names nothing the runtime bears.
#define LINKTEST_CODE(X) X(tkl_Script_linktest, "tkl_Script_linktest")
#define LINKTEST_VARIABLES(X) X(probe, "probe")
#define LINKTEST_BUILTIN_VARIABLES(X)
#define LINKTEST_FUNCTIONS(X) X(missing, "not_a_builtin")

namespace linktest {
CODE_TABLE_DECLARE(LINKTEST_CODE, LINKTEST_VARIABLES, LINKTEST_BUILTIN_VARIABLES,
                   LINKTEST_FUNCTIONS)
CODE_TABLE_DEFINE_LINK(Provide, LINKTEST_CODE, LINKTEST_VARIABLES, LINKTEST_BUILTIN_VARIABLES,
                       LINKTEST_FUNCTIONS)
RValue* tkl_Script_linktest(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_linktest", self, result);
  return result;
}
}  // namespace linktest

// A module whose entry 0 is global initialisation and whose scripts stand at entries 1 and 3,
// a reserved entry between them: script ids are the entries' indices.
#define SLOTTEST_CODE(X)                                \
  X(tkl_GlobalScript_slots, "tkl_GlobalScript_slots") \
  X(tkl_Script_first, "tkl_Script_first")             \
  X(tkl_Reserved_2, "tkl_Reserved_2")                 \
  X(tkl_Script_second, "tkl_Script_second")
#define SLOTTEST_VARIABLES(X) X(ran, "ran")
#define SLOTTEST_BUILTIN_VARIABLES(X)
#define SLOTTEST_FUNCTIONS(X) X(first_value, "tkl_Script_first")

namespace slottest {
CODE_TABLE_DECLARE(SLOTTEST_CODE, SLOTTEST_VARIABLES, SLOTTEST_BUILTIN_VARIABLES,
                   SLOTTEST_FUNCTIONS)
CODE_TABLE_DEFINE_LINK(Provide, SLOTTEST_CODE, SLOTTEST_VARIABLES, SLOTTEST_BUILTIN_VARIABLES,
                       SLOTTEST_FUNCTIONS)
RValue* tkl_GlobalScript_slots(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_slots", self, result);
  compiled::SetGlobal(VAR_ran, compiled::Real(0));
  return result;
}
// Each script leaves its entry index in global `ran` and returns ten times it.
RValue* tkl_Script_first(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_first", self, result);
  compiled::SetGlobal(VAR_ran, compiled::Real(CODE_tkl_Script_first));
  *result = compiled::Real(10 * CODE_tkl_Script_first);
  return result;
}
RValue* tkl_Reserved_2(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  return result;
}
RValue* tkl_Script_second(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_second", self, result);
  compiled::SetGlobal(VAR_ran, compiled::Real(CODE_tkl_Script_second));
  *result = compiled::Real(10 * CODE_tkl_Script_second);
  return result;
}
}  // namespace slottest

namespace {

using builder::GameDataBuilder;
using hosttest::ExpectInOrder;
using hosttest::GameTableData;
using hosttest::HostTest;
using hosttest::RunTarnwick;

// The script error a call raised ("" when none).
template <typename Fn>
std::string ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const KZTKLException& e) {
    return e.Message();
  }
  return "";
}

class HostCodeLinkTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The game table names view and HTTP built-ins, which the camera and HTTP modules register
    // as the runner's start-up does.
    Camera_RegisterBuiltIns();
    Http_Install();
    CodeLink_RuntimeInit();
    CodeLink_Install();
  }

  // The loader's order for a module: the link record, both passes, the preparation steps.
  bool LoadWith(LinkProvider module, const GameDataBuilder& b) {
    if (module == tarnwick::Link_GetCompiledCodeInfo) hosttest::StandInForMissingGameFunctions();
    if (!Link_InstallFrom(module)) return false;
    return LoadBytes(hosttest::Build(b)) && PrepareGame_Steps();
  }

  static const RValue& Global(int32_t id) {
    return compiled::Get(reinterpret_cast<CInstance*>(Variable_GetGlobalObject()), id);
  }
};

TEST_F(HostCodeLinkTest, GameModuleLinksAgainstDataFromItsOwnTable) {
  using namespace tarnwick;
  ASSERT_TRUE(LoadWith(Link_GetCompiledCodeInfo, GameTableData(dir_.str())));
  // Variables keep their preset ids, the numbers the game's code is written against; built-in
  // variables take the built-in's index.
  const struct {
    const NameSlot& slot;
    int32_t id;
  } variables[] = {{SLOT_VAR_a4, 100002},          {SLOT_VAR_Approach, 100013},
                   {SLOT_VAR_gravangle, 100165},   {SLOT_VAR_one_way, 100268},
                   {SLOT_VAR_platform, 100274},    {SLOT_VAR_screen_size, 100303},
                   {SLOT_VAR_wind_center, 100335}, {SLOT_VAR_wrap, 100343}};
  for (const auto& v : variables)
    EXPECT_EQ(v.slot.id, v.id) << v.slot.name;
  EXPECT_GE(SLOT_BV_current_time.id, 0);
  EXPECT_EQ(SLOT_BV_current_time.id, Variable_FindBuiltin("current_time"));
  // Functions: a built-in's registry index.
  int32_t circle = -1;
  ASSERT_TRUE(Function_FindByName("collision_circle", &circle));
  EXPECT_EQ(SLOT_FN_collision_circle.id, circle);
  // Scripts' entry slots hold their script ids, the entries' indices; so do the others.
  EXPECT_EQ(SLOT_CODE_tkl_GlobalScript_MUST_HAVE_SCRITPS.id, 100000);
  EXPECT_EQ(SLOT_CODE_tkl_Script_wrap.id, 100001);
  EXPECT_EQ(SLOT_CODE_tkl_Object_obj_effect_wrap_PreCreate_0.id, 100009);
  EXPECT_EQ(SLOT_CODE_tkl_Script_s_collision_main.id, 100032);
  EXPECT_EQ(SLOT_CODE_tkl_Script_s_collision_platform.id, 100042);
  // The global initialisation ran during Script_Prepare: the scripts' globals hold methods.
  EXPECT_EQ(Global(VAR_wrap).Kind(), uint32_t{VALUE_OBJECT});
  EXPECT_EQ(Global(VAR_s_collision_platform).Kind(), uint32_t{VALUE_OBJECT});
  ExpectInOrder(Log(), {"VARI_Load()\n", "got 344 global variables\n",
                        "got 344 instance variables\n", "got 0 local variables\n",
                        "Script_Prepare() \n"});
}

TEST_F(HostCodeLinkTest, ScriptIdsAreTheIndicesOfTheirCodeEntries) {
  using namespace slottest;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(SLOTTEST_CODE);
  constexpr std::string_view kVariables[] = CODE_TABLE_NAMES(SLOTTEST_VARIABLES);
  constexpr std::string_view kFunctions[] = CODE_TABLE_NAMES(SLOTTEST_FUNCTIONS);
  GameDataBuilder b;
  const builder::ManifestResult r = builder::Manifest_Parse(
      tarnwick::CodeTable_ManifestLines(kCode, kVariables, kFunctions) + "room name=rm_a\n",
      dir_.str(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(LoadWith(Provide, b));
  // Code slots: scripts take their script ids, which are their entry indices; the other
  // entries keep the index the module stored.
  EXPECT_EQ(SLOT_CODE_tkl_GlobalScript_slots.id, 100000);
  EXPECT_EQ(SLOT_CODE_tkl_Script_first.id, 100001);
  EXPECT_EQ(SLOT_CODE_tkl_Reserved_2.id, 100002);
  EXPECT_EQ(SLOT_CODE_tkl_Script_second.id, 100003);
  EXPECT_EQ(SLOT_FN_first_value.id, 100001);
  struct Case {
    double id;
    double exists;
  } cases[] = {{100000, 0}, {100001, 1}, {100002, 0}, {100003, 1}, {100004, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(test::RegistryCall("script_exists", {RValue_Real(c.id)}).real, c.exists) << c.id;
  for (int32_t entry : {CODE_tkl_Script_first, CODE_tkl_Script_second}) {
    const RValue got = test::RegistryCall("script_execute", {RValue_Real(100000 + entry)});
    EXPECT_EQ(RValue_ToReal(got), 10 * entry);
    EXPECT_EQ(RValue_ToReal(Global(VAR_ran)), entry);
  }
  // The asset lookup gives a script's index, which is its entry's.
  Events_InstallServices();
  EXPECT_EQ(test::RegistryCall("asset_get_index", {RValue_String("tkl_Script_second")}).real,
            CODE_tkl_Script_second);
}

TEST_F(HostCodeLinkTest, UnresolvedNamesRefuseTheLoad) {
  // A function slot of the module that nothing bears: the link step refuses the module.
  GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(LINKTEST_CODE);
  constexpr std::string_view kVariables[] = CODE_TABLE_NAMES(LINKTEST_VARIABLES);
  b.AddCodeEntries(kCode);
  b.AddVariableNames(kVariables);
  b.scripts.push_back({.name = "tkl_Script_linktest", .code_index = 0});
  EXPECT_EQ(ErrorOf([&] { LoadWith(linktest::Provide, b); }),
            "Error on load\nUnable to find function not_a_builtin\n");
  EXPECT_EQ(linktest::SLOT_FN_missing.id, -1);

  // A function name of the data file that nothing bears: its chunk refuses the load.
  SetUp();
  GameDataBuilder data = GameTableData(dir_.str());
  data.functions.push_back({.name = "no_such_builtin"});
  EXPECT_EQ(ErrorOf([&] { LoadWith(tarnwick::Link_GetCompiledCodeInfo, data); }),
            "Error on load\nUnable to find function no_such_builtin\n");
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return bytes;
}

TEST_F(HostCodeLinkTest, MalformedCodeTablesFailWithClearErrors) {
  struct Case {
    const char* tag;
    std::vector<uint8_t> body;
    const char* message;
  } cases[] = {
      {"CODE", Words({1000}), "Bad chunk CODE: 1000 code entries do not fit the body"},
      {"CODE", Words({1, 0xFFFFFF00}), "Bad chunk CODE: code entry 0 at offset 4294967040 lies"},
      // File offset 8 is the first chunk's header: its words are no name offset.
      {"CODE", Words({1, 8}), "Bad chunk CODE: code entry 0: name offset "},
      {"VARI", Words({0xFFFFFFF0, 0xFFFFFFF0, 0, 0, 0, 0, 0, 0}),
       "Bad chunk VARI: name table sizes 4294967280 and 4294967280 are too large"},
      {"VARI", Words({1, 1, 0, 0x7FFFFFFF, 0xFFFFFFFF, 0, 0, 0}),
       "Bad chunk VARI: variable 0: name offset 2147483647 is not a text"},
      {"FUNC", Words({5}), "Bad chunk FUNC: 5 function records do not fit the body"},
      {"FUNC", Words({1, 0x7FFFFFFF, 0, 0}), "Bad chunk FUNC: function 0: name offset"},
      {"FUNC", Words({0}), "Bad chunk FUNC: the code-locals table is missing after 0 records"},
      {"SCPT", Words({1, 9999999}), "Bad chunk SCPT: the script table does not fit the file"},
  };
  for (const Case& c : cases) {
    SetUp();
    GameDataBuilder b;
    b.rooms.push_back({.name = "rm_a"});
    b.SetRawChunk(c.tag, c.body);
    EXPECT_FALSE(LoadBytes(hosttest::Build(b))) << c.message;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.message << "\n" << Log();
  }
}

TEST_F(HostCodeLinkTest, MiscListPlacesTheCallstackAndCollectorRows) {
  auto index = [](const char* name) {
    int32_t id = -1;
    Function_FindByName(name, &id);
    return id;
  };
  for (int32_t major : {1, 2}) {
    SetUp();
    GameDataBuilder b;
    b.header.major_version = major;
    ASSERT_TRUE(LoadBytes(hosttest::Build(b)));
    EXPECT_GE(index("debug_get_callstack"), 0);
    EXPECT_LT(index("debug_get_callstack"), index("variable_global_exists"));
    EXPECT_LT(index("variable_struct_remove"), index("date_current_datetime"));
    if (major < 2) {
      EXPECT_EQ(index("gc_collect"), -1);
      continue;
    }
    // The six collector rows, in order, between the variable rows and the date rows.
    const char* gc[] = {"gc_collect",           "gc_enable",
                        "gc_is_enabled",        "gc_get_stats",
                        "gc_target_frame_time", "gc_get_target_frame_time"};
    EXPECT_EQ(index(gc[0]), index("variable_struct_remove") + 1);
    for (int i = 1; i < 6; ++i)
      EXPECT_EQ(index(gc[i]), index(gc[0]) + i) << gc[i];
    // The three clipboard rows stand between the collector rows and the date rows.
    EXPECT_EQ(index("clipboard_has_text"), index(gc[5]) + 1);
    EXPECT_EQ(index("date_current_datetime"), index(gc[5]) + 4);
  }
}

TEST_F(HostCodeLinkTest, RunnerLinksTheGameModuleAndShutsDownWithZero) {
  std::string game = dir_.file("t.win");
  ASSERT_EQ(GameTableData(dir_.str()).Write(game), "");
  std::string log = dir_.file("run.log");
  ASSERT_EQ(RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, dir_.file("out")), 0)
      << test::ReadFile(dir_.file("out"));
  ExpectInOrder(test::ReadFile(log), {"RunnerLoadGame: ",
                                      "Loaded File " + game,
                                      "IFF wad found\n",
                                      "Get Resolution\n",
                                      "Get Header Information\n",
                                      "InitTKLFunctions\n",
                                      "Misc..",
                                      "Fini\n",
                                      "Code_Load()\n",
                                      "VARI_Load()\n",
                                      "got 344 global variables\n",
                                      "got 344 instance variables\n",
                                      "got 0 local variables\n",
                                      "Create Window\n",
                                      "Do The Work\n",
                                      "LoadGameData()\n",
                                      "initialise everything!\n",
                                      "Process Chunk: GEN8",
                                      "Process Chunk: SCPT   ",
                                      "Process Chunk: GLOB   ",
                                      "Process Chunk: ROOM   ",
                                      "Process Chunk: CODE   ",
                                      "Process Chunk: VARI   ",
                                      "Process Chunk: FUNC   ",
                                      "PrepareGame()\n",
                                      "Script_Prepare() \n",
                                      "Finished PrepareGame() \n",
                                      "Run_Start\n"});
  // The main-loop banner is output, not loading progress.
  EXPECT_NE(test::ReadFile(dir_.file("out")).find("**.\nEntering main loop.\n***"),
            std::string::npos);
  EXPECT_EQ(test::ReadFile(log).find("Entering main loop."), std::string::npos);

  // Data that names a function nothing bears ends the process with 1 before any preparation.
  GameDataBuilder bad = GameTableData(dir_.str());
  bad.functions.push_back({.name = "no_such_builtin"});
  ASSERT_EQ(bad.Write(game), "");
  log = dir_.file("refused.log");
  EXPECT_EQ(RunTarnwick({"-game", game, "-headless", "-debugoutput", log}, dir_.file("out")), 1);
  EXPECT_NE(test::ReadFile(dir_.file("out")).find("Unable to find function no_such_builtin"),
            std::string::npos)
      << test::ReadFile(dir_.file("out"));
  EXPECT_EQ(test::ReadFile(log).find("PrepareGame()"), std::string::npos);
}

// A game ends itself the way a player's does, with no switch of the runner's own: its room plays
// a sequence, one frame a step, whose moment on frame 29 calls game_end, so the real runner under
// the offscreen driver records 30 frames and exits 0; with -headless it loads the same data and
// runs no frame.
TEST_F(HostCodeLinkTest, AGameThatEndsItselfRunsItsFramesInTheRealRunner) {
  GameDataBuilder b = GameTableData(dir_.str());
  b.header.version = 17;
  builder::SequenceDef ending{
      .name = "seq_end", .loopmode = 0, .speed = 1, .speed_type = 1, .length = 60};
  ending.moments = {{.frame = 29, .channels = {{0, "game_end"}}}};
  b.sequences = {ending};
  b.rooms[0].record_version = 3;
  b.rooms[0].sequences = {0};
  const std::string game = dir_.file("t.win");
  ASSERT_EQ(b.Write(game), "");
  struct Case {
    bool headless;
    size_t frames;
  } cases[] = {{false, 30}, {true, 0}};
  for (const Case& c : cases) {
    const std::string record = dir_.file(c.headless ? "headless.rec" : "windowed.rec");
    std::vector<std::string> args = {"-game", game, "-record", record};
    if (c.headless) args.push_back("-headless");
    ASSERT_EQ(RunTarnwick(args, dir_.file("out")), 0) << test::ReadFile(dir_.file("out"));
    EXPECT_EQ(test::ReadFile(record).size(), c.frames * IO_FRAME_SIZE) << c.headless;
  }
}

TEST_F(HostCodeLinkTest, RunnerRunsFramesUntilTheGameEnds) {
  // Without "-headless" the runner runs frames; the first frame goes to the first room of the
  // order, which names no room, so the game ends there.
  std::string game = dir_.file("t.win");
  GameDataBuilder b = GameTableData(dir_.str());
  b.header.room_order = std::vector<int32_t>{3};
  ASSERT_EQ(b.Write(game), "");
  std::string log = dir_.file("run.log");
  ASSERT_EQ(RunTarnwick({"-game", game, "-debugoutput", log}, dir_.file("out")), 0)
      << test::ReadFile(dir_.file("out"));
  EXPECT_NE(test::ReadFile(dir_.file("out")).find("Entering main loop.\n"), std::string::npos);
  ExpectInOrder(test::ReadFile(log), {"Room change to 3: no such room, ending the game\n"});
}

}  // namespace
