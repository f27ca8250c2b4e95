// The graphics list inside the real runner: a script of the game data makes a surface on the
// device the runner created and reads its size back; GIF rows only with version-2 data.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;

class SurfaceRunnerTest : public hosttest::HostTest {};

// Global init: throw surface_get_width(surface_create(12, 12)), or with version-2 data the id of
// a GIF opened over it; the runner's report shows the value.
TEST_F(SurfaceRunnerTest, ScriptsMakeSurfacesAndGifsInTheRealRunner) {
  const struct {
    int32_t major;
    std::vector<std::string> tail;
    std::string shown;
  } cases[] = {
      {1, {"call.i 0 argc=1 @fn surface_get_width"}, "12"},
      {2, {"call.i 0 argc=1 @fn surface_get_width", "push.e 12", "conv.i.v",
           "call.i 0 argc=2 @fn gif_open"}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major);
    GameDataBuilder b;
    b.header.version = 17;
    b.header.major_version = c.major;
    b.rooms.push_back({.name = "rm_a"});
    hosttest::AddMarkedCode(
        b, "tkl_GlobalScript_init",
        hosttest::Join(hosttest::Join({"push.e 12", "conv.i.v", "push.e 12", "conv.i.v",
                                       "call.i 0 argc=2 @fn surface_create"},
                                      c.tail),
                       {"call.i 0 argc=1 @fn @@throw@@"}));
    b.global_init_codes.push_back(0);
    const std::string game = dir_.file("s.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r = hosttest::RunProgram(
        BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    EXPECT_NE(r.output.find("Unable to find a handler for exception " + c.shown + "\n"),
              std::string::npos)
        << r.output;
  }
}

}  // namespace
