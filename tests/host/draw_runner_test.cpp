// The drawing built-ins inside the real runner: a script of the game data draws a rectangle into
// a surface on the device the runner created, and reads a pixel back.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::Join;

// Global init: s = surface_create(16, 16); surface_set_target(s); draw_clear(0);
// draw_set_colour(255); draw_rectangle(0, 0, 4, 4, false); surface_reset_target();
// throw surface_getpixel(s, x, 2) -- the runner's report shows the pixel.
TEST(DrawRunnerTest, ScriptsDrawPrimitivesThroughTheGraphicsList) {
  for (auto [x, shown] : {std::pair{2, "255"}, {5, "0"}}) {
    SCOPED_TRACE(x);
    test::TempDir dir;
    GameDataBuilder b;
    b.header.version = 17;
    b.header.major_version = 1;
    b.rooms.push_back({.name = "rm_a"});
    b.variables.global_count = 1;
    b.variables.variables.push_back({.name = "s", .kind = -5, .id = 0});
    const std::string px = "push.e " + std::to_string(x);
    hosttest::AddMarkedCode(
        b, "tkl_GlobalScript_init",
        Join(Join(Join({"push.e 16", "conv.i.v", "push.e 16", "conv.i.v",
                        "call.i 0 argc=2 @fn surface_create", "pop.v.v global 0 @var",
                        "push.v global 0 @var", "call.i 0 argc=1 @fn surface_set_target",
                        "popz.v", "push.e 0", "conv.i.v", "call.i 0 argc=1 @fn draw_clear",
                        "popz.v", "push.i 255", "conv.i.v",
                        "call.i 0 argc=1 @fn draw_set_colour", "popz.v"},
                       {"push.e 0", "conv.i.v", "push.e 4", "conv.i.v", "push.e 4", "conv.i.v",
                        "push.e 0", "conv.i.v", "push.e 0", "conv.i.v",
                        "call.i 0 argc=5 @fn draw_rectangle", "popz.v",
                        "call.i 0 argc=0 @fn surface_reset_target", "popz.v"}),
                  {"push.e 2", "conv.i.v", px, "conv.i.v", "push.v global 0 @var",
                   "call.i 0 argc=3 @fn surface_getpixel"}),
             {"call.i 0 argc=1 @fn @@throw@@"}));
    b.global_init_codes.push_back(0);
    const std::string game = dir.file("d.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir.file("out"));
    EXPECT_NE(r.output.find(std::string("Unable to find a handler for exception ") + shown + "\n"),
              std::string::npos)
        << r.output;
  }
}

// Global init: s = surface_create(8, 4); throw sprite_get_width(sprite_create_from_surface(s, 0,
// 0, 8, 4, 0, 0, 0, 0)) -- the runner hands the sprite rows its surfaces, so the new sprite has
// the rectangle's width (an empty one would be 1 wide).
TEST(DrawRunnerTest, SpritesMadeFromSurfacesTakeTheRectangle) {
  test::TempDir dir;
  GameDataBuilder b;
  b.header.version = 17;
  b.header.major_version = 1;
  b.rooms.push_back({.name = "rm_a"});
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "s", .kind = -5, .id = 0});
  std::vector<std::string> code = {"push.e 4", "conv.i.v", "push.e 8", "conv.i.v",
                                   "call.i 0 argc=2 @fn surface_create", "pop.v.v global 0 @var"};
  for (int v : {0, 0, 0, 0, 4, 8, 0, 0}) {
    code.push_back("push.e " + std::to_string(v));
    code.push_back("conv.i.v");
  }
  code.insert(code.end(), {"push.v global 0 @var", "call.i 0 argc=9 @fn sprite_create_from_surface",
                           "call.i 0 argc=1 @fn sprite_get_width", "call.i 0 argc=1 @fn @@throw@@"});
  hosttest::AddMarkedCode(b, "tkl_GlobalScript_init", code);
  b.global_init_codes.push_back(0);
  const std::string game = dir.file("s.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir.file("out"));
  EXPECT_NE(r.output.find("Unable to find a handler for exception 8\n"), std::string::npos)
      << r.output;
}

}  // namespace
