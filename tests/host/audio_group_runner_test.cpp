// An audio group loaded at the game's start reaches scripts through the Save/Load event, on the
// real runner (the bytecode build of its entry) with SDL's dummy audio driver: the event plays
// an Ogg sound of the group it loaded.
#include <gtest/gtest.h>

#include <string>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

using hosttest::AddNamedCode;
using hosttest::Join;

std::vector<std::string> Call(const std::string& fn, const std::vector<int32_t>& args) {
  std::vector<std::string> lines;
  for (auto v = args.rbegin(); v != args.rend(); ++v)
    lines.insert(lines.end(), {"push.i " + std::to_string(*v), "conv.i.v"});
  lines.push_back("call.i 0 argc=" + std::to_string(args.size()) + " @fn " + fn);
  return lines;
}

TEST(AudioGroupRunnerTest, TheSaveLoadEventOfAGroupLoadPlaysItsSound) {
  test::TempDir dir;
  const std::string ogg = test::ReadFile(std::string(OGG_FIXTURE_DIR) + "/sine_mono.ogg");
  ASSERT_FALSE(ogg.empty());
  builder::GameDataBuilder b;
  b.header.version = 17;
  b.options.flags |= 1u << 2;  // the audio engine
  b.AddString("played");       // string 0, the one the event pushes
  b.rooms.push_back({.name = "rm_a"});
  b.audio_groups = {"audiogroup_default", "music"};
  b.group_audio[1] = {std::vector<uint8_t>(ogg.begin(), ogg.end())};
  b.sounds = {{.name = "snd_music", .kind = 103, .group = 1, .data_index = 0}};
  b.variables.global_count = 1;
  b.variables.variables.push_back({.name = "unused", .kind = -5, .id = 0});
  // Create: a safety alarm. Game Start: audio_group_load(1). Save/Load: the sound plays; the
  // event prints "played", the voice and whether it plays, and ends the game.
  const int32_t create = AddNamedCode(b, "tkl_Object_obj_a_Create_0",
                                      Join(Call("alarm_set", {0, 600}), {"popz.v"}));
  const int32_t alarm =
      AddNamedCode(b, "tkl_Object_obj_a_Alarm_0", Join(Call("game_end", {}), {"popz.v"}));
  const int32_t start = AddNamedCode(b, "tkl_Object_obj_a_Other_2",
                                     Join(Call("audio_group_load", {1}), {"popz.v"}));
  const int32_t loaded = AddNamedCode(
      b, "tkl_Object_obj_a_Other_72",
      Join(Join({"push.s \"played\"", "conv.s.v", "call.i 0 argc=1 @fn show_debug_message",
                 "popz.v"},
                Call("audio_play_sound", {0, 0, 0})),
           Join({"dup.v imm=0", "call.i 0 argc=1 @fn show_debug_message", "popz.v",
                 "call.i 0 argc=1 @fn audio_is_playing", "call.i 0 argc=1 @fn show_debug_message",
                 "popz.v"},
                Join(Call("game_end", {}), {"popz.v"}))));
  builder::ObjectDef object{.name = "obj_a"};
  object.events = {{.type = EVENT_CREATE, .number = 0, .code = create},
                   {.type = EVENT_ALARM, .number = 0, .code = alarm},
                   {.type = EVENT_OTHER, .number = EVENT_OTHER_GAME_START, .code = start},
                   {.type = EVENT_OTHER, .number = 72, .code = loaded}};
  b.objects.push_back(object);
  b.rooms[0].instances.push_back({.x = 0, .y = 0, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  const std::string game = dir.file("groups.win");
  ASSERT_EQ(b.WriteWithAudioGroups(game), "");
  const hosttest::RunResult r =
      hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-noerrors"}, dir.file("out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const size_t at = r.output.find("played\n");
  ASSERT_NE(at, std::string::npos) << r.output;
  std::string voice, playing;
  const size_t second = r.output.find('\n', at + 7);
  voice = r.output.substr(at + 7, second - at - 7);
  playing = r.output.substr(second + 1, r.output.find('\n', second + 1) - second - 1);
  EXPECT_GE(atof(voice.c_str()), 0.0) << r.output;
  EXPECT_EQ(playing, "1") << r.output;
}

}  // namespace
