// The drawing built-ins inside the real runner: a script of the game data draws a rectangle into
// a surface on the device the runner created, and reads a pixel back; draws that sample no
// texture show their colour before the first frame as after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "bytecode_code.h"
#include "host/events.h"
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

// A call of `fn`: each argument is a whole number, or "@name" for the global of that name
// (arguments pushed last first).
std::vector<std::string> CallWith(const std::string& fn, const std::vector<std::string>& args) {
  std::vector<std::string> code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    if ((*it)[0] == '@') {
      code.push_back("push.v global 0 @var " + it->substr(1));
    } else {
      code.push_back("push.i " + *it);
      code.push_back("conv.i.v");
    }
  }
  code.push_back("call.i 0 argc=" + std::to_string(args.size()) + " @fn " + fn);
  code.push_back("popz.v");
  return code;
}

// Draws of the first room's only instance into a 16 x 16 surface cleared blue, each followed by
// two debug lines: its label and surface_getpixel_ext(s, 1, 1). Its Create event draws before
// the first frame has begun, its second Step after the first frame; then the game ends.
//   label 1: a red triangle strip as a user primitive (draw_primitive_begin .. _end);
//   label 2: vertex_submit(vb, pr_trianglestrip, -1) of a red buffer with texture coordinates.
// Both sample the stage's texture, which must be the white default texture, not nothing.
TEST(DrawRunnerTest, UntexturedDrawsShowTheirColourBeforeAndAfterTheFirstFrame) {
  constexpr int kStrip = 5;  // pr_trianglestrip
  const std::string red = "255", blue = "16711680";
  test::TempDir dir;
  GameDataBuilder b;
  b.header.version = 17;
  b.header.major_version = 1;
  b.header.window_width = 32;
  b.header.window_height = 32;
  b.rooms.push_back({.name = "rm_a"});
  b.variables.global_count = 4;
  for (const char* name : {"s", "f", "vb", "n"}) {
    const auto id = static_cast<int32_t>(b.variables.variables.size());
    b.variables.variables.push_back({.name = name, .kind = -5, .id = id});
  }
  auto probes = [&](int label) {
    std::vector<std::string> code;
    auto add = [&](const std::vector<std::string>& part) { code = Join(code, part); };
    for (int kind : {1, 2}) {
      add(CallWith("surface_set_target", {"@s"}));
      add(CallWith("draw_clear", {blue}));
      if (kind == 1) {
        add(CallWith("draw_set_colour", {red}));
        add(CallWith("draw_primitive_begin", {std::to_string(kStrip)}));
        for (auto [x, y] : {std::pair{0, 0}, {16, 0}, {0, 16}, {16, 16}})
          add(CallWith("draw_vertex", {std::to_string(x), std::to_string(y)}));
        add(CallWith("draw_primitive_end", {}));
      } else {
        add(CallWith("vertex_submit", {"@vb", std::to_string(kStrip), "-1"}));
      }
      add(CallWith("surface_reset_target", {}));
      add(CallWith("show_debug_message", {std::to_string(label * 10 + kind)}));
      add({"push.e 1", "conv.i.v", "push.e 1", "conv.i.v", "push.v global 0 @var s",
           "call.i 0 argc=3 @fn surface_getpixel_ext", "call.i 0 argc=1 @fn show_debug_message",
           "popz.v"});
    }
    return code;
  };
  // Global init: the surface, a format of position, colour and texture coordinates, and a
  // buffer of four red vertices covering it.
  std::vector<std::string> init = {
      "push.e 16", "conv.i.v", "push.e 16", "conv.i.v", "call.i 0 argc=2 @fn surface_create",
      "pop.v.v global 0 @var s", "call.i 0 argc=0 @fn vertex_format_begin", "popz.v",
      "call.i 0 argc=0 @fn vertex_format_add_position", "popz.v",
      "call.i 0 argc=0 @fn vertex_format_add_colour", "popz.v",
      "call.i 0 argc=0 @fn vertex_format_add_texcoord", "popz.v",
      "call.i 0 argc=0 @fn vertex_format_end", "pop.v.v global 0 @var f",
      "call.i 0 argc=0 @fn vertex_create_buffer", "pop.v.v global 0 @var vb"};
  init = Join(init, CallWith("vertex_begin", {"@vb", "@f"}));
  for (auto [x, y] : {std::pair{0, 0}, {16, 0}, {0, 16}, {16, 16}}) {
    init = Join(init, CallWith("vertex_position", {"@vb", std::to_string(x), std::to_string(y)}));
    init = Join(init, CallWith("vertex_colour", {"@vb", red, "1"}));
    init = Join(init, CallWith("vertex_texcoord", {"@vb", "0", "0"}));
  }
  init = Join(init, CallWith("vertex_end", {"@vb"}));
  init = Join(init, {"push.e 0", "conv.i.v", "pop.v.v global 0 @var n"});
  b.global_init_codes.push_back(hosttest::AddNamedCode(b, "tkl_GlobalScript_init", init));
  const int32_t create = hosttest::AddNamedCode(b, "tkl_Object_obj_probe_Create_0", probes(1));
  // Step: n += 1; on the second step the probes after the first frame, then game_end().
  const int32_t step = hosttest::AddNamedCode(
      b, "tkl_Object_obj_probe_Step_0",
      Join(Join({"push.v global 0 @var n", "push.e 1", "conv.i.v", "add.v.v",
                 "pop.v.v global 0 @var n", "push.v global 0 @var n", "push.e 2", "conv.i.v",
                 "set.v.v kind=3", "bf end"},
                probes(2)),
           Join(CallWith("game_end", {}), {"end:", "push.e 0", "popz.i"})));
  b.objects.push_back({.name = "obj_probe",
                       .events = {{.type = EVENT_CREATE, .number = 0, .code = create},
                                  {.type = EVENT_STEP, .number = 0, .code = step}}});
  b.rooms[0].instances.push_back({.object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  const std::string game = dir.file("probe.win");
  ASSERT_EQ(b.Write(game), "");
  const hosttest::RunResult r = hosttest::RunWithDebugLog(
      BYTECODE_PATH, {"-game", game, "-noerrors"}, dir.file("debug.log"), dir.file("out"));
  ASSERT_EQ(r.exitCode, 0) << r.output;

  // Each label line is followed by its pixel.
  std::map<int, uint32_t> pixels;
  std::istringstream lines(r.output);
  for (std::string line, next; std::getline(lines, line);) {
    const int label = atoi(line.c_str());
    if (line == std::to_string(label) && label >= 11 && label <= 22 && std::getline(lines, next))
      pixels[label] = static_cast<uint32_t>(strtoul(next.c_str(), nullptr, 10));
  }
  const struct {
    int label;
    const char* what;
  } cases[] = {{11, "primitive before the first frame"},
               {12, "vertex buffer before the first frame"},
               {21, "primitive after the first frame"},
               {22, "vertex buffer after the first frame"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(pixels.count(c.label)) << c.what << "\n" << r.output;
    EXPECT_EQ(pixels[c.label], 0xFF0000FFu) << c.what;  // opaque red, not black (0xFF000000)
  }
}

}  // namespace
