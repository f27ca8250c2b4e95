// A sequence made by a script inside the real runner: sequence_create, a track, a keyframe and
// its key data from the resource built-ins, filled through their properties, then played on a
// room layer, where its instance track makes the instance it names.
#include <gtest/gtest.h>

#include <algorithm>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddNamedCode;
using hosttest::HostTest;

// Lines that push a small integer.
std::vector<std::string> Int(int32_t v) {
  return {"push.e " + std::to_string(v), "conv.i.v"};
}
// self.<variable> = <call of a one-integer-argument built-in> (no argument when arg < 0).
std::vector<std::string> Keep(const char* variable, const char* fn, int32_t arg) {
  std::vector<std::string> lines;
  if (arg >= 0) lines = Int(arg);
  lines.push_back(std::string("call.i 0 argc=") + (arg >= 0 ? "1" : "0") + " @fn " + fn);
  lines.push_back(std::string("pop.v.v self 0 @var ") + variable);
  return lines;
}
// self.<holder>.<member> = <the value the lines push>.
std::vector<std::string> SetMember(std::vector<std::string> value, const char* holder,
                                   const char* member) {
  value.push_back(std::string("push.v self 0 @var ") + holder);
  value.push_back(std::string("pop.v.v container 0 @var ") + member);
  return value;
}
// array_create(1, self.<variable>).
std::vector<std::string> OneOf(const char* variable) {
  return {std::string("push.v self 0 @var ") + variable, "push.e 1", "conv.i.v",
          "call.i 0 argc=2 @fn array_create"};
}

// obj_maker, Create:
//   seq = sequence_create(); trk = sequence_track_new(14); kf = sequence_keyframe_new(14);
//   kd = sequence_keyframedata_new(14); kd.objectIndex = 1; kf.length = 30;
//   kf.channels = [kd]; trk.keyframes = [kf]; seq.tracks = [trk]; sequence_length(seq, 30);
//   show_debug_message(sequence_track_get_numkeyframes(trk) + 4000);
//   layer_sequence_create(1, 0, 0, seq);
std::vector<std::string> MakeAndPlay() {
  std::vector<std::string> make;
  auto add = [&make](const std::vector<std::string>& lines) {
    make.insert(make.end(), lines.begin(), lines.end());
  };
  add(Keep("seq", "sequence_create", -1));
  add(Keep("trk", "sequence_track_new", 14));
  add(Keep("kf", "sequence_keyframe_new", 14));
  add(Keep("kd", "sequence_keyframedata_new", 14));
  add(SetMember(Int(1), "kd", "objectIndex"));
  add(SetMember(Int(30), "kf", "length"));
  add(SetMember(OneOf("kd"), "kf", "channels"));
  add(SetMember(OneOf("kf"), "trk", "keyframes"));
  add(SetMember(OneOf("trk"), "seq", "tracks"));
  add(Int(30));
  add({"push.v self 0 @var seq", "call.i 0 argc=2 @fn sequence_length", "popz.v"});
  add({"push.v self 0 @var trk", "call.i 0 argc=1 @fn sequence_track_get_numkeyframes"});
  add(Int(4000));
  add({"add.v.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  add({"push.v self 0 @var seq"});
  add(Int(0));
  add(Int(0));
  add(Int(1));
  add({"call.i 0 argc=4 @fn layer_sequence_create", "popz.v"});
  return make;
}

// A room with one obj_maker (object 0) on an instances layer of id 1; obj_actor is object 1.
void AddRoom(GameDataBuilder& b, const std::vector<builder::ObjectEventDef>& makerEvents,
             int32_t actorCreate) {
  b.objects.push_back({.name = "obj_maker", .events = makerEvents});
  b.objects.push_back({.name = "obj_actor", .events = {{EVENT_CREATE, 0, actorCreate}}});
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  builder::RoomLayerDef instances{.name = "Instances", .id = 1, .kind = 2, .depth = 0};
  instances.instance_ids = {100001};
  room.layers = {instances};
  b.rooms.push_back(room);
  b.header.last_instance_id = 100001;
}

TEST_F(HostTest, TarnwickPlaysASequenceAScriptBuilt) {
  GameDataBuilder b;
  b.header.version = 17;
  const int32_t maker = AddNamedCode(b, "tkl_Object_maker_Create", MakeAndPlay());
  // obj_actor, Create: show_debug_message(-5151); game_end(7).
  const int32_t actor = AddNamedCode(b, "tkl_Object_actor_Create",
                                {"push.e -5151", "conv.i.v",
                                 "call.i 0 argc=1 @fn show_debug_message", "popz.v", "push.e 7",
                                 "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  AddRoom(b, {{EVENT_CREATE, 0, maker}}, actor);

  const std::string game = dir_.file("made.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("made.log");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-debugoutput", log},
                                               dir_.file("out"));
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_EQ(r.exitCode, 7) << all;
  // The track holds the one keyframe; the played sequence made the instance its key names.
  hosttest::ExpectInOrder(all, {"4001\n", "-5151\n"});
  const size_t made = all.find("-5151");
  EXPECT_EQ(all.find("-5151", made + 1), std::string::npos) << "one instance made";
}

// The sequence goes while it plays: the script drops its last reference and collects, and the
// element's playing sequence, its evaluated tracks and the instance it made live on through
// further steps and draws until the game ends.
TEST_F(HostTest, TarnwickRunsOnAfterAPlayingSequenceIsDestroyed) {
  GameDataBuilder b;
  b.header.version = 17;
  std::vector<std::string> create = MakeAndPlay();
  for (const std::string& line : Int(0)) create.push_back(line);
  create.push_back("pop.v.v self 0 @var n");
  const int32_t maker = AddNamedCode(b, "tkl_Object_maker_Create", create);
  // obj_maker, Step: n += 1;
  //   if (n == 5) { sequence_destroy(seq); seq = 0; gc_collect();
  //                 show_debug_message(sequence_exists(0) - 6000); }
  //   if (n == 10) game_end(7);
  std::vector<std::string> step = {"push.v self 0 @var n", "push.e 1", "conv.i.v", "add.v.v",
                                   "pop.v.v self 0 @var n",
                                   "push.v self 0 @var n", "push.e 5", "conv.i.v",
                                   "set.v.v kind=3", "bf later",
                                   "push.v self 0 @var seq",
                                   "call.i 0 argc=1 @fn sequence_destroy", "popz.v"};
  for (const std::string& line : Int(0)) step.push_back(line);
  step.insert(step.end(), {"pop.v.v self 0 @var seq", "call.i 0 argc=0 @fn gc_collect",
                           "popz.v"});
  for (const std::string& line : Int(0)) step.push_back(line);
  step.insert(step.end(),
              {"call.i 0 argc=1 @fn sequence_exists", "push.e 6000", "conv.i.v", "sub.v.v",
               "call.i 0 argc=1 @fn show_debug_message", "popz.v", "later:",
               "push.v self 0 @var n", "push.e 10", "conv.i.v", "set.v.v kind=3", "bf done",
               "push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v", "done:"});
  const int32_t stepCode = AddNamedCode(b, "tkl_Object_maker_Step_0", step);
  const int32_t actor = AddNamedCode(
      b, "tkl_Object_actor_Create",
      {"push.e -5151", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  AddRoom(b, {{EVENT_CREATE, 0, maker}, {EVENT_STEP, 0, stepCode}}, actor);

  const std::string game = dir_.file("destroyed.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("destroyed.log");
  hosttest::RunResult r = hosttest::RunProgram(BYTECODE_PATH, {"-game", game, "-debugoutput", log},
                                               dir_.file("out"));
  const std::string all = r.output + test::ReadFile(log);
  EXPECT_EQ(r.exitCode, 7) << all;
  // The run-time sequence was index 0; after it went, no sequence is there.
  hosttest::ExpectInOrder(all, {"4001\n", "-5151\n", "-6000\n"});
}

}  // namespace
