// Vertex buffers and the render-state built-ins inside the real runner: a script of the game data
// builds a format, fills, freezes and submits a buffer, and reads a blend mode back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode_code.h"
#include "host_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace vertex_buffer_runner_test {

namespace {

using builder::GameDataBuilder;

class VertexBufferRunnerTest : public hosttest::HostTest {};

// A call of `fn` with integer arguments (pushed last first), its result dropped.
std::vector<std::string> Call(const std::string& fn, std::vector<std::string> args, bool keep = false) {
  std::vector<std::string> code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    if (it->rfind("global", 0) == 0) {
      code.push_back("push.v " + *it + " @var");
    } else {
      code.push_back("push.i " + *it);
      code.push_back("conv.i.v");
    }
  }
  code.push_back("call.i 0 argc=" + std::to_string(args.size()) + " @fn " + fn);
  if (!keep) code.push_back("popz.v");
  return code;
}

// Global init, with the writers in their validating or fast forms:
//   f = format of position and colour; vertex_create_buffer() (0); three vertices written,
//   ended, frozen and submitted as a triangle list; gpu_set_blendmode(bm_add);
//   throw gpu_get_blendmode() * 10 + vertex_get_number(0)
// The runner's report shows 13 only when every call went through without a script error.
TEST_F(VertexBufferRunnerTest, ScriptsFillFreezeAndSubmitInTheRealRunner) {
  for (bool release : {false, true}) {
    SCOPED_TRACE(release);
    GameDataBuilder b;
    b.header.version = 17;
    b.header.major_version = 1;
    b.rooms.push_back({.name = "rm_a"});
    // The code chains patch global variable 0 only: it holds the format, and the buffer is the
    // game's first, index 0.
    b.variables.global_count = 1;
    b.variables.variables.push_back({.name = "f", .kind = -5, .id = 0});
    std::vector<std::string> code;
    auto add = [&](std::vector<std::string> part) { code = hosttest::Join(code, part); };
    add(Call("tkl_release_mode", {release ? "1" : "0"}));
    add(Call("vertex_format_begin", {}));
    add(Call("vertex_format_add_position", {}));
    add(Call("vertex_format_add_colour", {}));
    add(Call("vertex_format_end", {}, true));
    add({"pop.v.v global 0 @var"});
    add(Call("vertex_create_buffer", {}));
    add(Call("vertex_begin", {"0", "global 0"}));
    for (int i = 0; i < 3; ++i) {
      add(Call("vertex_position", {"0", std::to_string(i * 4), std::to_string(i % 2 * 4)}));
      add(Call("vertex_colour", {"0", "255", "1"}));
    }
    add(Call("vertex_end", {"0"}));
    add(Call("vertex_freeze", {"0"}));
    add(Call("vertex_submit", {"0", "4", "-1"}));
    add(Call("gpu_set_blendmode", {"1"}));
    add(Call("gpu_get_blendmode", {}, true));
    add({"push.e 10", "conv.i.v", "mul.v.v"});
    add(Call("vertex_get_number", {"0"}, true));
    add({"add.v.v", "call.i 0 argc=1 @fn @@throw@@"});
    hosttest::AddMarkedCode(b, "tkl_GlobalScript_init", code);
    b.global_init_codes.push_back(0);
    const std::string game = dir_.file("v.win");
    ASSERT_EQ(b.Write(game), "");
    const hosttest::RunResult r =
        hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-headless"}, dir_.file("out"));
    EXPECT_NE(r.output.find("Unable to find a handler for exception 13\n"), std::string::npos)
        << r.output;
  }
}

}  // namespace

}  // namespace vertex_buffer_runner_test
