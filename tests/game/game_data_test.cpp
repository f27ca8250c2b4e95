// The game's data: the slope block is a wall on its solid half only, the content check names the
// line of a misplaced object, the art comes out byte for byte the same, the probes' room draws
// as its golden frame, the picture keeps its shape on a display of another, and the real runner
// loads the built data file.
#include <cstring>
#include <filesystem>
#include <functional>

#include "game_harness.h"
#include "front_end_texts.h"
#include "gamecheck/gamecheck.h"
#include "host/display.h"
#include "host/window.h"
#include "support/temp_dir.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace game_data_test {

namespace {

using gametest::GameTest;
using gametest::R;
using namespace tarnwick;
namespace fs = std::filesystem;

double CollisionPoint(double x, double y, int32_t object) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindByName("collision_point", &id));
  RValue args[5] = {R(x), R(y), R(object), R(1), R(1)};
  RValue* pointers[5] = {&args[0], &args[1], &args[2], &args[3], &args[4]};
  RValue result;
  Function_CallByIndex(nullptr, nullptr, result, 5, id, pointers);
  return RValue_ToReal(result);
}

using GameDataTest = GameTest;

// The probes' room has a slope block at (200, 160), solid below its rising diagonal: a test for
// the wall object finds it there (its parent is the wall) and not in the empty half.
TEST_F(GameDataTest, TheSlopeBlockIsAWallOnItsSolidHalfOnly) {
  StartRoom("rm_probes");
  OnFrame([&](int32_t) {
    const CInstance* block = First(OBJ_obj_block);
    ASSERT_NE(block, nullptr);
    const struct {
      double x, y;
      bool found;
    } points[] = {{229, 190, true},  {220, 185, true},  {230, 165, true},
                  {202, 162, false}, {212, 170, false}, {205, 180, false}};
    for (const auto& p : points)
      EXPECT_EQ(CollisionPoint(p.x, p.y, OBJ_obj_wall), p.found ? block->id : -4)
          << p.x << "," << p.y;
  });
  ASSERT_EQ(Run(1), 0) << Log();
}

TEST(GameData, TheContentCheckNamesTheLineOfAMisnamedObject) {
  builder::ManifestSources sources;
  builder::GameDataBuilder data = gametest::CheckedTestData(&sources);
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{});
  ASSERT_GT(sources.objects.size(), size_t{OBJ_obj_wall});
  const std::string line = sources.objects[OBJ_obj_wall];
  EXPECT_NE(line.find("game/data/manifest.txt:"), std::string::npos) << line;
  data.objects[OBJ_obj_wall].name = "obj_wal";
  data.objects[OBJ_obj_mon_big].parent = -1;
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources),
            (std::vector<std::string>{line + ": object 22 is obj_wal, expected obj_wall",
                                      sources.objects[OBJ_obj_mon_big] +
                                          ": obj_mon_big must have the parent obj_enemy"}));
}

// The art generator draws every source of the game the same, byte for byte, on every run: a run
// here draws what the build's own run put beside the game's manifest.
TEST(GameData, TheArtComesOutTheSameOnEveryRun) {
  test::TempDir dir;
  size_t sources = 0;
  for (const auto& entry : fs::directory_iterator(GAME_ART_SPECS)) {
    if (entry.path().extension() != ".art") continue;
    ++sources;
    const hosttest::RunResult r = hosttest::RunProgram(
        ARTGEN_PATH, {entry.path().string(), dir.str()}, dir.file("out"), false,
        hosttest::RunLimit{600});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  EXPECT_GE(sources, 6u);
  size_t pngs = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".png") continue;
    ++pngs;
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::ReadFile(entry.path().string());
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, test::ReadFile(gametest::GameDataFolder() + "/art/" + name)) << name;
  }
  EXPECT_GE(pngs, sources);
}

// The probes' room at 320 x 240 on llvmpipe against its golden frame, within 2 per channel.
// GAME_GOLDEN_UPDATE=1 writes the frame in place of the golden one (only on purpose).
TEST_F(GameDataTest, TheProbesRoomDrawsAsItsGoldenFrame) {
  StartRoom("rm_probes");
  WindowSize(320, 240);
  ReadFrames();
  ASSERT_EQ(Run(1), 0) << Log();
  ASSERT_EQ(Frames().size(), 1u);
  const gametest::Frame& f = Frames()[0];
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 240);
  ExpectGoldenFrame(f, "probes");
}

// The game keeps its picture's shape: its data asks for the aspect ratio to be kept, so its
// 16:9 application surface is letter-boxed on a 16:10 back buffer (a 1280 x 800 full screen).
TEST_F(GameDataTest, ItsPictureIsLetterBoxedOnA16By10BackBuffer) {
  StartRoom("rm_empty");
  bool keep = false;
  int32_t width = 0, height = 0;
  DisplayRect shown;
  OnFrame([&](int32_t) {
    DisplayState& d = Display_State();
    keep = d.keepAspect;
    width = d.appSurfaceWidth;
    height = d.appSurfaceHeight;
    const int32_t w = d.backBufferWidth, h = d.backBufferHeight;
    d.backBufferWidth = 1280;
    d.backBufferHeight = 800;
    shown = AppSurface_GetDisplayRect();
    d.backBufferWidth = w;
    d.backBufferHeight = h;
  });
  ASSERT_EQ(Run(1), 0) << Log();
  EXPECT_TRUE(keep);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
  // 1280 wide at 16:9 is 720 rows, with 40 rows of bar above and below.
  EXPECT_EQ(shown.offsetX, 0);
  EXPECT_EQ(shown.offsetY, 40);
  EXPECT_EQ(shown.right, 1280);
  EXPECT_EQ(shown.bottom, 760);
}

// What scripts/run.sh does without a display: the real runner loads, links and initialises the
// built game data headless and exits 0.
TEST(GameData, TheRunnerLoadsTheBuiltGameHeadless) {
  test::TempDir dir;
  const hosttest::RunResult r = hosttest::RunProgram(
      TARNWICK_PATH, {"-game", gametest::GameDataFolder() + "/game.win", "-headless"},
      dir.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace

namespace {

// A room with the player needs one level controller placed before it: the player's Create moves
// the controller.
TEST(GameData, TheContentCheckWantsTheControllerBeforeThePlayer) {
  builder::ManifestSources sources;
  builder::GameDataBuilder data = gametest::CheckedTestData(&sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{});
  size_t flat = 0;
  while (flat < data.rooms.size() && data.rooms[flat].name != "rm_flat")
    ++flat;
  ASSERT_LT(flat, data.rooms.size());
  ASSERT_EQ(sources.rooms.size(), data.rooms.size());
  const std::string fault = sources.rooms[flat] +
                            ": room rm_flat holds obj_player: it needs one obj_controller, created "
                            "before the player";
  auto& instances = data.rooms[flat].instances;
  ASSERT_EQ(instances[0].object, OBJ_obj_controller);
  ASSERT_EQ(instances[1].object, OBJ_obj_player);
  std::swap(instances[0], instances[1]);
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{fault});
  instances.erase(instances.begin() + 1);
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{fault});
  instances.insert(instances.begin(), 2, instances[0]);
  instances[0].object = instances[1].object = OBJ_obj_controller;
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{fault});
}

// Objects that draw must be visible, whichever of Draw, Draw GUI and Draw End they have; a room
// whose instances make effects needs the layer "effects" they move onto.
TEST(GameData, TheContentCheckWantsDrawersVisibleAndAnEffectsLayer) {
  builder::ManifestSources sources;
  const builder::GameDataBuilder good = gametest::CheckedTestData(&sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(good, sources), std::vector<std::string>{});
  const struct {
    int32_t object;
    bool onlyDrawEnd;
    const char* event;
  } hidden[] = {{OBJ_obj_effect_dust, false, "Draw"},
                {OBJ_obj_menu, false, "Draw GUI"},
                {OBJ_obj_end_point, true, "Draw End"}};
  for (const auto& h : hidden) {
    builder::GameDataBuilder data = good;
    builder::ObjectDef& o = data.objects[static_cast<size_t>(h.object)];
    o.visible = false;
    if (h.onlyDrawEnd)
      std::erase_if(o.events, [](const builder::ObjectEventDef& e) {
        return e.type == 8 && e.number != 73;
      });
    EXPECT_EQ(gamecheck::GameCheck_Run(data, sources),
              std::vector<std::string>{sources.objects[static_cast<size_t>(h.object)] +
                                       ": object " + o.name + " has a " + h.event +
                                       " event but is not visible"});
  }
  builder::GameDataBuilder data = good;
  size_t combat = 0;
  while (combat < data.rooms.size() && data.rooms[combat].name != "rm_combat")
    ++combat;
  ASSERT_LT(combat, data.rooms.size());
  for (builder::RoomLayerDef& l : data.rooms[combat].layers)
    if (l.name && *l.name == "effects") l.name = "fx";
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources),
            std::vector<std::string>{sources.rooms[combat] +
                                     ": room rm_combat holds obj_controller, which makes "
                                     "effects: it needs a layer named \"effects\""});
}

// The front end's texts must keep 8 px inside the 640 px GUI where they are centred: the shipped
// font passes; every glyph 2 px wider (about the font of before) runs the intro's two longest
// lines and both skip prompts in their corner off the screen; a space 3 px wider only the
// gamepad's skip prompt; a 'B' 300 px wider leaves "B button" alone inside but not the lines
// that join it.
TEST(GameData, TheContentCheckHoldsTheFrontEndTextsInsideTheScreen) {
  builder::ManifestSources sources;
  const builder::GameDataBuilder good = gametest::CheckedTestData(&sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(good, sources), std::vector<std::string>{});
  const std::string glyphs = texts::kGlyphMap;
  auto widen = [&](builder::GameDataBuilder& d, const std::string& which, int16_t by) {
    const std::vector<int32_t>& frames = d.sprites[static_cast<size_t>(texts::kFontSprite)].frames;
    for (size_t g = 0; g < glyphs.size(); ++g)
      if (which.empty() || which.find(glyphs[g]) != std::string::npos)
        d.texture_entries[static_cast<size_t>(frames.at(g))].target_width += by;
  };
  const std::string at = sources.sprites[static_cast<size_t>(texts::kFontSprite)] + ": the text ";
  const struct {
    const char* what;
    std::string glyphs;
    int16_t by;
    std::vector<std::string> lines;  // the faults' lines, in order
  } rows[] = {
      {"every glyph wider",
       "",
       2,
       {"kStory0 has the line \"For an eternity, beings of light and dark fought a brutal war\", "
        "632 px wide in the sprite font: centred on x 320 it does not keep 8 px inside the 640 "
        "px GUI",
        "kStory2 has the line \"The beings of dark, forced to live in the abyss, plotted "
        "revenge.\", 662 px wide in the sprite font: centred on x 320 it does not keep 8 px "
        "inside the 640 px GUI",
        "kSkipKeyboard has the line \"Press ESC To skip.\", 180 px wide in the sprite font: "
        "centred on x 550 it does not keep 8 px inside the 640 px GUI",
        "kSkipGamepad has the line \"Press Start To skip.\", 198 px wide in the sprite font: "
        "centred on x 550 it does not keep 8 px inside the 640 px GUI"}},
      {"a wider space",
       " ",
       3,
       {"kSkipGamepad has the line \"Press Start To skip.\", 167 px wide in the sprite font: "
        "centred on x 550 it does not keep 8 px inside the 640 px GUI"}},
      {"a wide B",
       "B",
       300,
       {"joined (kLinked, kLinkedAccept) has the line \" Press B button to proceed to main "
        "menu.\", 642 px wide in the sprite font: centred on x 320 it does not keep 8 px inside "
        "the 640 px GUI",
        "joined (kFinalScore, kFinalPress, kFinalAccept, kToMainMenu) has the line \" Press B "
        "button to return to main menu.\", 630 px wide in the sprite font: centred on x 320 it "
        "does not keep 8 px inside the 640 px GUI",
        "joined (kSubmitted, kToMainMenu) has the line \" Press B button to return to main "
        "menu.\", 630 px wide in the sprite font: centred on x 320 it does not keep 8 px inside "
        "the 640 px GUI",
        "joined (kNotSubmitted, kToMainMenu) has the line \" Press B button to return to main "
        "menu.\", 630 px wide in the sprite font: centred on x 320 it does not keep 8 px inside "
        "the 640 px GUI"}},
  };
  for (const auto& row : rows) {
    builder::GameDataBuilder data = good;
    widen(data, row.glyphs, row.by);
    std::vector<std::string> want;
    for (const std::string& line : row.lines) want.push_back(at + line);
    EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), want) << row.what;
  }
}

// The front end's rooms and objects: each broken rule makes one fault on the line to mend.
TEST(GameData, TheContentCheckWantsTheFrontEndsRooms) {
  builder::ManifestSources sources;
  const builder::GameDataBuilder good = gametest::CheckedTestData(&sources);
  ASSERT_EQ(gamecheck::GameCheck_Run(good, sources), std::vector<std::string>{});
  auto room = [&](const std::string& name) { return gametest::RoomIndex(good, name); };
  const struct {
    const char* fault;  // the text after "FILE:LINE: "
    std::function<void(builder::GameDataBuilder&)> edit;
  } rows[] = {
      {"the first room rm_login must place obj_dev_leaderboard first, and obj_login",
       [&](auto& d) {
         std::swap(d.rooms[room("rm_login")].instances[0], d.rooms[room("rm_login")].instances[1]);
       }},
      {"the first room rm_title must place obj_dev_leaderboard first, and obj_login",
       [&](auto& d) {
         auto& order = *d.header.room_order;
         order.erase(order.begin(), order.begin() + 2);
       }},
      {"room 5 must hold obj_score_summit", [](auto& d) { d.rooms[5].instances.clear(); }},
      {"room 14 must hold obj_intro", [](auto& d) { d.rooms[14].instances.clear(); }},
      {"room rm_splash holds obj_BOOT: it cannot be last",
       [&](auto& d) { d.header.room_order->push_back(static_cast<int32_t>(room("rm_splash"))); }},
      {"room rm_intro holds obj_intro: its speed and the game's must be even whole numbers",
       [](auto& d) { d.header.game_speed = 45; }},
      {"obj_dev_leaderboard must be persistent",
       [](auto& d) { d.objects[OBJ_obj_dev_leaderboard].persistent = false; }},
      {"obj_menu must not be persistent",
       [](auto& d) { d.objects[OBJ_obj_menu].persistent = true; }},
  };
  for (const auto& row : rows) {
    builder::GameDataBuilder data = good;
    row.edit(data);
    const std::vector<std::string> faults = gamecheck::GameCheck_Run(data, sources);
    ASSERT_EQ(faults.size(), 1u) << row.fault;
    EXPECT_TRUE(faults[0].ends_with(std::string(": ") + row.fault)) << faults[0];
  }
}

}  // namespace

namespace {

// A new game in the real runner on the built game, under SDL's offscreen driver with the audio on
// (SDL's dummy output), from the game's first room: the account prompt answered offline, the
// splash skipped, New Game on the title, the intro skipped with the start key, then the level the
// level choice names, where the level controller starts the level song ("loop poin is 0") and
// the player walks in; holding the restart key there for 60 steps (only the player's Step counts
// it) restarts the game at the prompt, and from the title again Quit Game ends it with exit
// code 0. The keys come from a recorded run; presses repeat where a screen's start may vary by a
// few steps (X plays offline, and skips the splash past its tenth step; the title ignores it).
TEST(GameData, ANewGameReachesThePlayerAndTheRunnerQuitsCleanly) {
  test::TempDir dir;
  constexpr uint8_t kZ = 90, kX = 88, kUp = 38, kR = 82, kEscape = 27;
  std::vector<inputtest::PlaybackStep> steps;
  auto pressAt = [&](size_t at, uint8_t key) {
    if (steps.size() < at + 2) steps.resize(at + 2);
    steps[at] = {{key}};
  };
  for (size_t at = 1; at < 60; at += 4)
    pressAt(at, kX);  // the prompt, then the splash
  pressAt(75, kZ);    // New Game, once the title is in
  for (size_t at = 100; at < 160; at += 4)
    pressAt(at, kEscape);  // the intro's skip
  steps.resize(330);  // the white fade, the level and the walk in
  for (int i = 0; i < 62; ++i)
    steps.push_back({{kR}});  // held: the restart
  for (size_t at = steps.size() + 10; at < 560; at += 4)
    pressAt(at, kX);  // the prompt and the splash again
  pressAt(600, kUp);  // from New Game up to Quit Game
  pressAt(604, kZ);
  const std::string input = dir.file("in.play");
  ASSERT_TRUE(inputtest::WritePlaybackFile(input, steps));
  const std::string log = dir.file("console.log");
  const hosttest::RunResult r = gametest::RunBuiltGame(dir.str(), input, log, 600);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string console = test::ReadFile(log);
  // Exit code 0 comes only from Quit Game, and the title comes back only through the restart.
  hosttest::ExpectInOrder(console, {"Entering main loop.", "loop poin is 0"});
  EXPECT_EQ(console.find("loop poin is 0"), console.rfind("loop poin is 0")) << "one level start";
  EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
}

// An attack sprite of more than 20 frames would never end its attack, a hit-box sprite must hold
// its attack sprites' frame count, and a player needs the layer one below its own for its
// hit-boxes (rm_nolayer, a test room, lacks it on purpose).
TEST(GameData, TheContentCheckGuardsTheAttacks) {
  builder::ManifestSources sources;
  builder::GameDataBuilder data = gametest::TestData(&sources);
  size_t nolayer = 0;
  while (nolayer < data.rooms.size() && data.rooms[nolayer].name != "rm_nolayer")
    ++nolayer;
  ASSERT_LT(nolayer, data.rooms.size());
  const std::string room = sources.rooms[nolayer] +
                           ": room rm_nolayer holds obj_player on layer id 2 but no layer of id 1 "
                           "for its attacks";
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{room});

  data = gametest::CheckedTestData(&sources);
  auto& three = data.sprites[3].frames;
  ASSERT_EQ(three.size(), 6u);
  three.resize(20, three[0]);
  const std::string mismatch =
      sources.sprites[62] + ": sprite 62 holds 6 frames, its attack sprite 3 20";
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources), std::vector<std::string>{mismatch});
  three.push_back(three[0]);
  const std::string mismatch21 =
      sources.sprites[62] + ": sprite 62 holds 6 frames, its attack sprite 3 21";
  EXPECT_EQ(gamecheck::GameCheck_Run(data, sources),
            (std::vector<std::string>{
                sources.sprites[3] +
                    ": sprite 3 holds 21 frames: an attack animation of more than 20 never ends",
                mismatch21}));
}

}  // namespace

}  // namespace game_data_test
