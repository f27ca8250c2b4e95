// Objects and instances inside the real runner: a builder-made game whose object events run as
// bytecode. A placed instance is made at room start, its Create makes another instance, its
// Step destroys itself, its Destroy destroys the other, and the other's Destroy reports the
// order of everything through the exception it throws, which ends the game.
#include <gtest/gtest.h>

#include "host/events.h"
#include "host_fixture.h"
#include "vm/support/assembler.h"

namespace {

using builder::GameDataBuilder;
using hosttest::HostTest;

// Code assembled from lines, with the chain places the loader patches: a line ending in
// "@var" names the variable at its instruction, "@fn name" the function at its operand.
struct Code {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> variableAt;
  std::vector<std::pair<std::string, int32_t>> functionAt;
};

Code Assemble(const std::vector<std::string>& lines) {
  Code c;
  std::string text;
  for (const std::string& line : lines) {
    const int32_t at = static_cast<int32_t>(AssembleOrDie(text).bytes.size());
    std::string instruction = line;
    if (size_t mark = line.find(" @var"); mark != std::string::npos) {
      instruction = line.substr(0, mark);
      c.variableAt.push_back(at);
    } else if (size_t fn = line.find(" @fn "); fn != std::string::npos) {
      instruction = line.substr(0, fn);
      c.functionAt.emplace_back(line.substr(fn + 5), at + 4);
    }
    text += instruction + "\n";
  }
  c.bytes = AssembleOrDie(text).bytes;
  return c;
}

// log = log * 10 + digit.
std::vector<std::string> AppendDigit(int digit) {
  return {"push.v global 0 @var",
          "push.e 10",
          "conv.i.v",
          "mul.v.v",
          "push.e " + std::to_string(digit),
          "conv.i.v",
          "add.v.v",
          "pop.v.v global 0 @var"};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(HostTest, TarnwickRunsObjectEventsOverCreatedAndDestroyedInstances) {
  constexpr int32_t kA = 0;
  const std::vector<Code> codes = {
      // 0, global initialisation: log = 1.
      Assemble({"push.e 1", "conv.i.v", "pop.v.v global 0 @var"}),
      // 1, A's Create: append 1; instance_create_depth(0, 0, 0, B).
      Assemble(Join(AppendDigit(1), {"push.e 1", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0",
                                     "conv.i.v", "push.e 0", "conv.i.v",
                                     "call.i 0 argc=4 @fn instance_create_depth", "popz.v"})),
      // 2, B's Create: append 2.
      Assemble(AppendDigit(2)),
      // 3, A's Step: instance_destroy().
      Assemble({"call.i 0 argc=0 @fn instance_destroy", "popz.v"}),
      // 4, A's Destroy: append 3; instance_destroy(B).
      Assemble(Join(AppendDigit(3),
                    {"push.e 1", "conv.i.v", "call.i 0 argc=1 @fn instance_destroy", "popz.v"})),
      // 5, B's Destroy: append 4 + instance_exists(A); throw log.
      Assemble({"push.v global 0 @var", "push.e 10", "conv.i.v", "mul.v.v", "push.e 4", "conv.i.v",
                "push.e 0", "conv.i.v", "call.i 0 argc=1 @fn instance_exists", "add.v.v", "add.v.v",
                "pop.v.v global 0 @var", "push.v global 0 @var", "call.i 0 argc=1 @fn @@throw@@"}),
  };
  GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  b.rooms[0].instances.push_back({.x = 10, .y = 20, .object = kA, .id = 100001});
  b.header.last_instance_id = 100001;
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "log", .kind = -5, .id = 0});
  const char* names[] = {"tkl_GlobalScript_init", "tkl_Object_a_Create",  "tkl_Object_b_Create",
                         "tkl_Object_a_Step",     "tkl_Object_a_Destroy", "tkl_Object_b_Destroy"};
  for (size_t k = 0; k < codes.size(); ++k) {
    b.code_entries.push_back({.name = names[k], .bytecode = codes[k].bytes});
    for (int32_t at : codes[k].variableAt)
      b.variables.variables[0].occurrences.push_back(
          {static_cast<int32_t>(k), static_cast<uint32_t>(at)});
    for (const auto& [name, at] : codes[k].functionAt) {
      auto same = std::find_if(b.functions.begin(), b.functions.end(),
                               [&](const builder::FunctionDef& f) { return f.name == name; });
      if (same == b.functions.end()) same = b.functions.insert(b.functions.end(), {.name = name});
      same->occurrences.push_back({static_cast<int32_t>(k), static_cast<uint32_t>(at)});
    }
  }
  b.global_init_codes.push_back(0);
  b.objects.push_back(
      {.name = "obj_a",
       .events = {{EVENT_CREATE, 0, 1}, {EVENT_STEP, 0, 3}, {EVENT_DESTROY, 0, 4}}});
  b.objects.push_back({.name = "obj_b", .events = {{EVENT_CREATE, 0, 2}, {EVENT_DESTROY, 0, 5}}});
  const std::string game = dir_.file("objects.win");
  ASSERT_EQ(b.Write(game), "");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game}, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // 1 from the start, 1 A created (placed), 2 B created by A, 3 A destroyed by itself in its
  // Step, 4 + 1 B destroyed by A's Destroy, while A still exists: its deletion mark follows its
  // Destroy event.
  hosttest::ExpectInOrder(
      r.output, {"Unable to find a handler for exception 11235", "at tkl_Object_b_Destroy"});
}

}  // namespace
