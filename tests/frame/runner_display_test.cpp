// The real runner (the bytecode build of the runner's entry) on a builder-made game under SDL's
// offscreen driver: a window resized by a script takes the back buffer, the application surface
// and the view port with it; fps_real moves; draw_highscore draws its rows; a tile map and the
// cursor sprite animate. An object's Step event saves the screen (which still holds the frame
// before) and prints what it reads; its alarm ends the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "host/bytecode_code.h"
#include "image/codecs.h"
#include "room/variables.h"
#include "runtime/builtin_vars.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace runner_display_test {

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::Frame;
using hosttest::AddNamedCode;
using hosttest::Join;

constexpr uint32_t kBlue = Abgr(0, 0, 255), kRed = Abgr(255, 0, 0), kGreen = Abgr(0, 255, 0);
constexpr uint32_t kMagenta = Abgr(255, 0, 255), kYellow = Abgr(255, 255, 0);
constexpr uint32_t kCyan = Abgr(0, 255, 255), kBlack = Abgr(0, 0, 0);

// The script's shots: "a" in step 30 and "b" in step 31, each holding the frame before.
constexpr int32_t kShotStep = 30;

// Pushes the numbers as script arguments, the last first.
std::vector<std::string> Arguments(const std::vector<int64_t>& values) {
  std::vector<std::string> lines;
  for (auto v = values.rbegin(); v != values.rend(); ++v) {
    lines.push_back("push.i " + std::to_string(*v));
    lines.push_back("conv.i.v");
  }
  return lines;
}

std::vector<std::string> Call(const std::string& fn, const std::vector<int64_t>& args) {
  return Join(Arguments(args), {"call.i 0 argc=" + std::to_string(args.size()) + " @fn " + fn,
                                "popz.v"});
}

// Runs `lines` in the step where the global step count g equals `step`.
std::vector<std::string> AtStep(int32_t step, const std::vector<std::string>& lines) {
  const std::string skip = "skip" + std::to_string(step) + ":";
  return Join(Join({"push.v global 0 @var g", "push.i " + std::to_string(step), "conv.i.v",
                    "set.v.v kind=3", "bf " + skip.substr(0, skip.size() - 1)},
                   lines),
              {skip});
}

Frame ReadShot(const std::string& path) {
  const std::string png = test::ReadFile(path);
  Frame f;
  uint8_t* pixels = PNG_DecodeImage(png.data(), png.size(), &f.width, &f.height, false);
  if (pixels == nullptr) return Frame{};
  f.bytes.assign(pixels, pixels + static_cast<size_t>(f.width) * f.height * 4);
  ReadPNG_Cleanup(pixels);
  return f;
}

bool Near(frametest::Rgba got, uint32_t want) {
  const frametest::Rgba w = C(want);
  for (int i = 0; i < 3; ++i)
    if (std::abs(int{got[i]} - int{w[i]}) > 2) return false;
  return true;
}

// The text the runner printed after `marker` on the next line.
std::string LineAfter(const std::string& output, const std::string& marker) {
  const size_t at = output.find(marker + "\n");
  if (at == std::string::npos) return "";
  const size_t from = at + marker.size() + 1;
  return output.substr(from, output.find('\n', from) - from);
}

class RunnerDisplayTest : public hosttest::HostTest {};

TEST_F(RunnerDisplayTest, AResizedWindowTakesItsBuffersAndViewsAndTheFrameAnimates) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string cursorSprite = std::to_string(Variable_FindBuiltin("cursor_sprite"));
  const std::string fpsReal = std::to_string(Variable_FindBuiltin("fps_real"));
  const std::string appSurface = std::to_string(Variable_FindBuiltin("application_surface"));
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  builder::GameDataBuilder b;
  b.header.version = 17;
  b.header.major_version = 2;
  b.header.game_speed = 40.0f;  // a tile frame time of 0.1 s moves a quarter frame a step
  b.header.window_width = 640;
  b.header.window_height = 480;
  // The step code's texts, in the order it first pushes them (its string indices).
  for (const char* text : {"a.png", "application_surface", "b.png", "fps_real"})
    b.AddString(text);
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "g", .kind = -5, .id = 0});

  // The cursor: two 8 x 8 frames, one a game frame each.
  const int32_t cursor = frametest::AddSprite(
      b, "spr_cursor", 8, 8, {std::vector<uint32_t>(64, kYellow), std::vector<uint32_t>(64, kCyan)});
  b.sprites[static_cast<size_t>(cursor)].speed = 1.0f;
  b.sprites[static_cast<size_t>(cursor)].speed_type = 1;
  // A tile set of three 32 x 32 tiles (none, magenta, green) whose tile 1 shows tile 1, then 2.
  std::vector<uint32_t> tiles(96 * 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 96; ++x)
      tiles[static_cast<size_t>(y) * 96 + x] = x < 32 ? kBlack : x < 64 ? kMagenta : kGreen;
  builder::SpriteDef scratch{.name = "scratch"};
  ASSERT_EQ(builder::PackSprite(b, scratch, {{96, 32, tiles}}, false), "");
  b.backgrounds.push_back({.name = "ts_blink",
                           .tileset_version = 2,
                           .tile_width = 32,
                           .tile_height = 32,
                           .columns = 3,
                           .frames_per_tile = 2,
                           .tile_frames = {0, 0, 1, 2, 2, 2},
                           .frame_time = 100000,
                           .texture_entry = scratch.frames[0]});

  // Create: g = 0; the cursor sprite; the alarm that ends the game.
  const int32_t create = AddNamedCode(
      b, "tkl_Object_obj_probe_Create_0",
      Join({"push.e 0", "conv.i.v", "pop.v.v global 0 @var g", "push.i " + std::to_string(cursor),
            "conv.i.v", "pop.v.v self " + cursorSprite},
           Call("alarm_set", {0, 62})));
  const int32_t alarm = AddNamedCode(b, "tkl_Object_obj_probe_Alarm_0", Call("game_end", {}));
  // Step: g += 1; step 2 asks for 800 x 600; the shots; step 60 prints fps_real, and the
  // application surface's size is printed with the shots.
  const std::vector<std::string> printSurface = {
      "push.s \"application_surface\"", "conv.s.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v",
      "push.b.v " + appSurface, "call.i 0 argc=1 @fn surface_get_width",
      "call.i 0 argc=1 @fn show_debug_message", "popz.v"};
  std::vector<std::string> step = {"push.v global 0 @var g", "push.e 1", "conv.i.v", "add.v.v",
                                   "pop.v.v global 0 @var g"};
  step = Join(step, AtStep(2, Call("window_set_size", {800, 600})));
  step = Join(step, AtStep(kShotStep, Join({"push.s \"a.png\"", "conv.s.v",
                                            "call.i 0 argc=1 @fn screen_save", "popz.v"},
                                           printSurface)));
  step = Join(step, AtStep(kShotStep + 1, {"push.s \"b.png\"", "conv.s.v",
                                           "call.i 0 argc=1 @fn screen_save", "popz.v"}));
  step = Join(step, AtStep(60, {"push.s \"fps_real\"", "conv.s.v", "call.i 0 argc=1 @fn show_debug_message",
                                "popz.v", "push.b.v " + fpsReal,
                                "call.i 0 argc=1 @fn show_debug_message", "popz.v"}));
  const int32_t stepCode = AddNamedCode(b, "tkl_Object_obj_probe_Step_0", step);
  // Draw: red over the right half of the room (through view 0). Draw GUI: the high scores in
  // white.
  const int32_t draw = AddNamedCode(b, "tkl_Object_obj_probe_Draw_0",
                                    Join(Call("draw_set_colour", {0x0000FF}),
                                         Call("draw_rectangle", {320, 0, 639, 479, 0})));
  const int32_t gui = AddNamedCode(b, "tkl_Object_obj_probe_Draw_64",
                                   Join(Call("draw_set_colour", {0xFFFFFF}),
                                        Call("draw_highscore", {100, 100, 300, 400})));
  builder::ObjectDef probe{.name = "obj_probe", .visible = true};
  probe.events = {{.type = 0, .number = 0, .code = create},
                  {.type = 2, .number = 0, .code = alarm},
                  {.type = 3, .number = 0, .code = stepCode},
                  {.type = 8, .number = 0, .code = draw},
                  {.type = 8, .number = 64, .code = gui}};
  b.objects.push_back(probe);

  builder::RoomDef room{
      .name = "rm", .width = 640, .height = 480, .colour = 0xFF0000, .record_version = 2};
  room.flags = 1;  // views enabled
  room.views.resize(8);
  room.views[0].visible = true;
  room.instances = {{.x = 0, .y = 0, .object = 0, .id = 100001}};
  b.header.last_instance_id = 100001;
  // One animated tile at cell (1, 1): room pixels 32..63.
  std::vector<uint32_t> cells(20 * 15, 0);
  cells[1 * 20 + 1] = 1;
  builder::RoomLayerDef tileLayer{.name = "Tiles",
                                  .id = 2,
                                  .kind = 4,
                                  .depth = 250,
                                  .tileset = 0,
                                  .width = 20,
                                  .height = 15,
                                  .cells = cells};
  builder::RoomLayerDef instances{.name = "Instances", .id = 1, .kind = 2, .depth = 100};
  instances.instance_ids = {100001};
  room.layers = {instances, tileLayer};
  b.rooms.push_back(room);
  const std::string game = dir_.file("display.win");
  ASSERT_EQ(b.Write(game), "");

  // Mesa's driver, unloaded with the window at exit, leaves blocks the leak check counts.
  const char* options = getenv("ASAN_OPTIONS");
  const std::string saved = options != nullptr ? options : "";
  setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
  setenv("XDG_DATA_HOME", dir_.str().c_str(), 1);
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-noerrors"}, dir_.file("out"));
  unsetenv("XDG_DATA_HOME");
  if (options != nullptr)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  ASSERT_EQ(r.exitCode, 0) << r.output;

  // fps_real moved off 0 by step 60; the application surface followed the window.
  EXPECT_GT(atof(LineAfter(r.output, "fps_real").c_str()), 0.0) << r.output;
  EXPECT_EQ(LineAfter(r.output, "application_surface"), "800") << r.output;
  const std::string folder = dir_.str() + "/" + b.header.name + "/";
  const Frame a = ReadShot(folder + "a.png"), after = ReadShot(folder + "b.png");
  ASSERT_EQ(a.width, 800) << r.output;  // the back buffer
  ASSERT_EQ(a.height, 600);
  ASSERT_EQ(after.width, 800);
  // View 0's port scales with the application surface: the room's right half fills the right
  // half of the window, to its last pixel.
  frametest::ExpectPixels(a, {{790, 590, kRed, "room's bottom-right through the scaled view"},
                              {410, 10, kRed, "room's right half"},
                              {395, 590, kBlue, "room colour left of the middle"},
                              {60, 60, kGreen, "the tile map's second frame"}});
  // Ten high-score rows, 30 pixels apart from y 100, each with some white text.
  for (int32_t row = 0; row < 10; ++row) {
    bool white = false;
    for (int32_t y = 100 + row * 30; y < 100 + row * 30 + 14 && !white; ++y)
      for (int32_t x = 100; x < 300 && !white; ++x)
        white = Near(a.At(x, y), 0xFFFFFFFFu);
    EXPECT_TRUE(white) << "row " << row;
  }
  // The cursor at the mouse (0, 0) shows its frames in turn.
  const bool firstYellow = Near(a.At(2, 2), kYellow);
  EXPECT_TRUE(firstYellow || Near(a.At(2, 2), kCyan));
  EXPECT_TRUE(Near(after.At(2, 2), firstYellow ? kCyan : kYellow));
}

}  // namespace

}  // namespace runner_display_test
