// A room that plays a sequence inside the real runner: the SEQN chunk and the room's sequence
// list from the builder, the element's playing instance made at room start, the per-step update
// crossing a moment once, and a later moment ending the game.
#include <gtest/gtest.h>

#include "bytecode_code.h"
#include "host/events.h"
#include "host_fixture.h"
#include "room/variables.h"
#include "runtime/builtin_vars.h"

namespace {

using builder::GameDataBuilder;
using hosttest::AddMarkedCode;
using hosttest::HostTest;

// A 2x2 sprite of `frameCount` frames that animates through its own sequence `own` (named as the
// sprite): a frames track showing frame i from i * keyLength for keyLength frames. With
// `framePerStep` the sprite plays one sequence frame per step.
builder::SpriteDef SpriteWithOwnSequence(builder::SequenceDef own, int32_t frameCount,
                                         float keyLength, bool framePerStep) {
  builder::TrackDef frames{.model = "GMSpriteFramesTrack", .name = "frames"};
  for (int32_t i = 0; i < frameCount; ++i) {
    frames.keys.push_back(
        {.frame = keyLength * float(i), .length = keyLength, .channels = {{.image_index = i}}});
  }
  own.tracks = {frames};
  builder::SpriteDef sprite{.name = own.name.value_or(""),
                            .width = 2,
                            .height = 2,
                            .extended = true,
                            .record_version = 2,
                            .raw_frame_offsets = std::vector<uint32_t>(size_t(frameCount), 0)};
  if (framePerStep) {
    sprite.speed = 1;
    sprite.speed_type = 1;
  }
  sprite.sequence = std::make_shared<builder::SequenceDef>(std::move(own));
  return sprite;
}

TEST_F(HostTest, TarnwickPlaysARoomSequenceAndRunsItsMoments) {
  GameDataBuilder b;
  b.header.version = 17;
  // scr_moment: show_debug_message(4242); scr_end: game_end(7).
  const int32_t moment = AddMarkedCode(
      b, "tkl_Script_scr_moment",
      {"push.e 4242", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  const int32_t end = AddMarkedCode(
      b, "tkl_Script_scr_end", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_moment", .code_index = moment},
               {.name = "scr_end", .code_index = end}};

  // One frame per step; a graphic track moved by a position track, moments at 30 and 50.
  builder::SequenceDef s{
      .name = "seq_intro", .loopmode = 0, .speed = 1, .speed_type = 1, .length = 60};
  builder::TrackDef graphic{.model = "GMGraphicTrack", .name = "sprite"};
  graphic.keys.push_back({.frame = 0, .length = 60, .channels = {{.channel = 0, .sprite = 0}}});
  builder::TrackDef position{.model = "GMRealTrack", .name = "position", .sub_type = 14};
  position.keys.push_back({.frame = 0,
                           .length = 60,
                           .channels = {{.channel = 0, .value = 8}, {.channel = 1, .value = 4}}});
  graphic.tracks = {position};
  s.tracks = {graphic};
  s.moments = {{.frame = 30, .channels = {{0, "scr_moment"}}},
               {.frame = 50, .channels = {{0, "scr_end"}}}};
  b.sequences = {s};
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.sequences = {0, 5};  // 5 names no sequence: no element
  b.rooms.push_back(room);

  const std::string game = dir_.file("sequence.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("sequence.log");
  hosttest::RunResult r =
      hosttest::RunWithDebugLog(BYTECODE_PATH, {"-game", game}, log, dir_.file("out"));
  EXPECT_EQ(r.exitCode, 7) << r.output;
  const std::string& all = r.output;
  EXPECT_NE(all.find("Process Chunk: SEQN"), std::string::npos) << all;
  const size_t first = all.find("4242");
  ASSERT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find("4242", first + 1), std::string::npos) << "the moment ran once";
  EXPECT_EQ(all.find("Bad chunk"), std::string::npos);
}

}  // namespace

namespace {

// A sequence message keyframe with two messages inside the real runner: one Broadcast Message
// event per message, each with its own map as async_load, and async_load back to -1 once the
// broadcasts are over. An instance that a handler makes misses the broadcast under way.
TEST_F(HostTest, TarnwickBroadcastsSequenceMessagesThroughAsyncLoad) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string asyncLoad = "push.b.v " + std::to_string(Variable_FindBuiltin("async_load"));
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  // obj_a, Broadcast Message: show_debug_message(json_encode(async_load));
  // instance_create_depth(0, 0, 0, obj_b).
  const int32_t aMessage = AddMarkedCode(
      b, "tkl_Object_a_Other_76",
      {asyncLoad, "call.i 0 argc=1 @fn json_encode", "call.i 0 argc=1 @fn show_debug_message",
       "popz.v", "push.e 1", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0",
       "conv.i.v", "call.i 0 argc=4 @fn instance_create_depth", "popz.v"});
  // obj_b, Broadcast Message: show_debug_message(-31337).
  const int32_t bMessage = AddMarkedCode(
      b, "tkl_Object_b_Other_76",
      {"push.e -31337", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  // scr_show: show_debug_message(async_load + 5000); scr_end: game_end(7).
  const int32_t show = AddMarkedCode(b, "tkl_Script_scr_show",
                                     {asyncLoad, "push.e 5000", "conv.i.v", "add.v.v",
                                      "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  const int32_t end = AddMarkedCode(
      b, "tkl_Script_scr_end", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_show", .code_index = show}, {.name = "scr_end", .code_index = end}};
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_OTHER, 76, aMessage}}});
  b.objects.push_back({.name = "obj_b", .events = {{EVENT_OTHER, 76, bMessage}}});

  builder::SequenceDef s{.name = "seq_talk", .speed = 1, .speed_type = 1, .length = 60};
  s.messages = {{.frame = 5, .channels = {{0, {"alpha", "beta"}}}}};
  // The moment at 5 runs after the broadcasts of the same step.
  s.moments = {{.frame = 5, .channels = {{0, "scr_show"}}},
               {.frame = 8, .channels = {{0, "scr_end"}}}};
  b.sequences = {s};
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  room.sequences = {0};
  b.rooms.push_back(room);
  b.header.last_instance_id = 100001;

  const std::string game = dir_.file("messages.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("messages.log");
  hosttest::RunResult r =
      hosttest::RunWithDebugLog(BYTECODE_PATH, {"-game", game}, log, dir_.file("out"));
  const std::string& all = r.output;
  EXPECT_EQ(r.exitCode, 7) << all;
  // Each map holds exactly the three keys; the room's first element has id 0.
  const std::string alpha =
      "{ \"event_type\": \"sequence event\", \"message\": \"alpha\", \"element_id\": 0.0 }\n";
  const std::string beta =
      "{ \"event_type\": \"sequence event\", \"message\": \"beta\", \"element_id\": 0.0 }\n";
  // obj_b made during "alpha" hears only "beta"; async_load is -1 again when the moment runs.
  hosttest::ExpectInOrder(all, {alpha, beta, "-31337\n", "4999\n"});
  EXPECT_EQ(all.find(alpha, all.find(alpha) + 1), std::string::npos);
  EXPECT_EQ(all.find(beta, all.find(beta) + 1), std::string::npos);
  const size_t heard = all.find("-31337\n");
  EXPECT_EQ(all.find("-31337\n", heard + 1), std::string::npos) << "one broadcast heard by obj_b";
}

}  // namespace

namespace {

// A graphic track showing a sprite that carries its own sequence: the sprite's sequence plays
// inside the key, and its message at frame 2 is broadcast once as a "sprite event" naming the
// playing sequence.
TEST_F(HostTest, TarnwickBroadcastsTheMessagesOfASpritesOwnSequence) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string asyncLoad = "push.b.v " + std::to_string(Variable_FindBuiltin("async_load"));
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  const int32_t heard = AddMarkedCode(b, "tkl_Object_a_Other_76",
                                      {asyncLoad, "call.i 0 argc=1 @fn json_encode",
                                       "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  const int32_t end = AddMarkedCode(
      b, "tkl_Script_scr_end", {"push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_end", .code_index = end}};
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_OTHER, 76, heard}}});

  // The sprite's sequence: one frame per second of the playing sequence's speed (rate 1), a
  // frames track first, a message at 2; played once.
  builder::SequenceDef own{.name = "spr_walk", .speed = 1, .length = 4};
  own.messages = {{.frame = 2, .channels = {{0, {"stride"}}}}};
  b.sprites = {SpriteWithOwnSequence(own, 2, 2, false)};

  // The playing sequence: one frame per step, the sprite shown from 0 for 20 frames.
  builder::SequenceDef s{.name = "seq_show", .speed = 1, .speed_type = 1, .length = 20};
  builder::TrackDef graphic{.model = "GMGraphicTrack", .name = "sprite"};
  graphic.keys.push_back({.frame = 0, .length = 20, .channels = {{.channel = 0, .sprite = 0}}});
  s.tracks = {graphic};
  s.moments = {{.frame = 8, .channels = {{0, "scr_end"}}}};
  b.sequences = {s};
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  room.sequences = {0};
  b.rooms.push_back(room);
  b.header.last_instance_id = 100001;

  const std::string game = dir_.file("sprite_events.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("sprite_events.log");
  hosttest::RunResult r =
      hosttest::RunWithDebugLog(BYTECODE_PATH, {"-game", game}, log, dir_.file("out"));
  const std::string& all = r.output;
  EXPECT_EQ(r.exitCode, 7) << all;
  EXPECT_EQ(all.find("Bad chunk"), std::string::npos) << all;
  const std::string map =
      "{ \"event_type\": \"sprite event\", \"message\": \"stride\", \"element_id\": 0.0 }\n";
  const size_t at = all.find(map);
  ASSERT_NE(at, std::string::npos) << all;
  EXPECT_EQ(all.find(map, at + 1), std::string::npos) << "crossed once";
}

}  // namespace

namespace {

// sequence_instance_override_object inside the real runner: after the start, overriding the
// instance track's object destroys the instance the start walk made, and no instance of the
// replacement appears until another walk; a value that is no playing sequence is an error.
TEST_F(HostTest, TarnwickOverridesTheObjectsOfAPlayingSequence) {
  const struct {
    const char* name;
    bool valid;  // the moment passes the element's playing sequence, else the number 5
  } cases[] = {{"playing sequence", true}, {"not a sequence", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameDataBuilder b;
    b.header.version = 17;
    const int32_t destroyed = AddMarkedCode(
        b, "tkl_Object_a_Destroy",
        {"push.e -4242", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
    const int32_t created = AddMarkedCode(
        b, "tkl_Object_b_Create",
        {"push.e -5151", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
    b.objects.push_back({.name = "obj_a", .events = {{EVENT_DESTROY, 0, destroyed}}});
    b.objects.push_back({.name = "obj_b", .events = {{EVENT_CREATE, 0, created}}});
    // scr_override: sequence_instance_override_object(layer_sequence_get_instance(0), obj_a,
    // obj_b), or with 5 in place of the playing sequence.
    std::vector<std::string> call = {"push.e 1", "conv.i.v", "push.e 0", "conv.i.v"};
    if (c.valid) {
      call.insert(call.end(),
                  {"push.e 0", "conv.i.v", "call.i 0 argc=1 @fn layer_sequence_get_instance"});
    } else {
      call.insert(call.end(), {"push.e 5", "conv.i.v"});
    }
    call.insert(call.end(), {"call.i 0 argc=3 @fn sequence_instance_override_object", "popz.v"});
    const int32_t override = AddMarkedCode(b, "tkl_Script_scr_override", call);
    // scr_end: show_debug_message(-999); game_end(7).
    const int32_t end =
        AddMarkedCode(b, "tkl_Script_scr_end",
                      {"push.e -999", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message",
                       "popz.v", "push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
    b.scripts = {{.name = "scr_override", .code_index = override},
                 {.name = "scr_end", .code_index = end}};
    builder::SequenceDef s{.name = "seq_cast", .speed = 1, .speed_type = 1, .length = 20};
    builder::TrackDef track{.model = "GMInstanceTrack", .name = "actor"};
    track.keys.push_back({.frame = 0, .length = 20, .channels = {{.channel = 0, .object = 0}}});
    s.tracks = {track};
    s.moments = {{.frame = 2, .channels = {{0, "scr_override"}}},
                 {.frame = 5, .channels = {{0, "scr_end"}}}};
    b.sequences = {s};
    builder::RoomDef room{.name = "rm", .record_version = 3};
    room.sequences = {0};
    b.rooms.push_back(room);

    const std::string game = dir_.file("override.win");
    ASSERT_EQ(b.Write(game), "");
    const std::string log = dir_.file("override.log");
    hosttest::RunResult r =
        hosttest::RunWithDebugLog(BYTECODE_PATH, {"-game", game}, log, dir_.file("out"));
    const std::string& all = r.output;
    EXPECT_EQ(all.find("-5151"), std::string::npos) << all;
    if (c.valid) {
      EXPECT_EQ(r.exitCode, 7) << all;
      hosttest::ExpectInOrder(all, {"-4242\n", "-999\n"});
      const size_t at = all.find("-4242");
      EXPECT_EQ(all.find("-4242", at + 1), std::string::npos) << "destroyed once";
    } else {
      EXPECT_NE(
          all.find(
              "sequence_instance_override_object() - specified sequence instance is not valid"),
          std::string::npos)
          << all;
    }
  }
}

}  // namespace

namespace {

// A sprite element on an assets layer whose sprite carries its own sequence: the layer step
// moves that sequence's head and its message reaches the room as a "sprite event".
TEST_F(HostTest, TarnwickStepsTheSequenceOfASpriteElement) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  const std::string asyncLoad = "push.b.v " + std::to_string(Variable_FindBuiltin("async_load"));
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  // obj_a, Broadcast Message: show_debug_message(json_encode(async_load)); game_end(7).
  const int32_t heard = AddMarkedCode(
      b, "tkl_Object_a_Other_76",
      {asyncLoad, "call.i 0 argc=1 @fn json_encode", "call.i 0 argc=1 @fn show_debug_message",
       "popz.v", "push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});
  b.objects.push_back({.name = "obj_a", .events = {{EVENT_OTHER, 76, heard}}});
  builder::SequenceDef own{.name = "spr_blink", .loopmode = 1, .length = 4};
  own.messages = {{.frame = 2.5f, .channels = {{0, {"blink"}}}}};
  b.sprites = {SpriteWithOwnSequence(own, 2, 2, true)};  // one sequence frame per step
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  builder::RoomLayerDef instances{.name = "Instances", .id = 1, .kind = 2, .depth = 0};
  instances.instance_ids = {100001};
  builder::RoomLayerDef assets{.name = "Assets", .id = 2, .kind = 3, .depth = 100};
  assets.sprites = {{.name = "blinker", .asset = 0}};
  room.layers = {instances, assets};
  b.rooms.push_back(room);
  b.header.last_instance_id = 100001;

  const std::string game = dir_.file("sprite_element.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("sprite_element.log");
  hosttest::RunResult r =
      hosttest::RunWithDebugLog(BYTECODE_PATH, {"-game", game}, log, dir_.file("out"));
  const std::string& all = r.output;
  EXPECT_EQ(r.exitCode, 7) << all;
  EXPECT_NE(
      all.find("{ \"event_type\": \"sprite event\", \"message\": \"blink\", \"element_id\": "),
      std::string::npos)
      << all;
}

}  // namespace

namespace {

// An instance whose sprite carries its own sequence inside the real runner: its Create writes
// image_index = 5, which wraps by the four frame keys to frame 1 and puts the head there; each
// step moves the head a frame and reads the image index from the frames track, the message at 2
// reaches the room as a "sprite event" naming the instance, and the wrap at the end is the
// instance's Animation End.
TEST_F(HostTest, TarnwickAnimatesAnInstanceThroughItsSpritesSequence) {
  Variable_SetBuiltinAccessorProvider(Variable_BuiltinAccessor);
  Variable_InitBuiltIns();
  auto id = [](const char* name) { return std::to_string(Variable_FindBuiltin(name)); };
  const std::string asyncLoad = "push.b.v " + id("async_load");
  const std::string imageIndex = id("image_index");
  Variable_FreeBuiltins();
  Variable_SetBuiltinAccessorProvider(nullptr);

  GameDataBuilder b;
  b.header.version = 17;
  const int32_t create = AddMarkedCode(b, "tkl_Object_a_Create",
                                       {"push.e 5", "conv.i.v", "pop.v.v self " + imageIndex});
  // Step: show_debug_message(image_index + 1000).
  const int32_t step =
      AddMarkedCode(b, "tkl_Object_a_Step",
                    {"push.v self " + imageIndex, "push.e 1000", "conv.i.v", "add.v.v",
                     "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  const int32_t heard = AddMarkedCode(b, "tkl_Object_a_Other_76",
                                      {asyncLoad, "call.i 0 argc=1 @fn json_encode",
                                       "call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  // Animation End: show_debug_message(-77); game_end(7).
  const int32_t ended =
      AddMarkedCode(b, "tkl_Object_a_Other_7",
                    {"push.e -77", "conv.i.v", "call.i 0 argc=1 @fn show_debug_message", "popz.v",
                     "push.e 7", "conv.i.v", "call.i 0 argc=1 @fn game_end", "popz.v"});

  // A frame per step, looping, frames 0..3 one frame long each, a message at 2.
  builder::SequenceDef own{
      .name = "spr_walk", .loopmode = 1, .speed = 1, .speed_type = 1, .length = 4};
  own.messages = {{.frame = 2, .channels = {{0, {"stride"}}}}};
  b.sprites = {SpriteWithOwnSequence(own, 4, 1, true)};
  b.objects.push_back({.name = "obj_a",
                       .sprite = 0,
                       .events = {{EVENT_CREATE, 0, create},
                                  {EVENT_STEP, 0, step},
                                  {EVENT_OTHER, 76, heard},
                                  {EVENT_OTHER, 7, ended}}});
  builder::RoomDef room{.name = "rm", .record_version = 3};
  room.instances = {{.x = 4, .object = 0, .id = 100001}};
  b.rooms.push_back(room);
  b.header.last_instance_id = 100001;

  const std::string game = dir_.file("instance_sprite.win");
  ASSERT_EQ(b.Write(game), "");
  const std::string log = dir_.file("instance_sprite.log");
  hosttest::RunResult r =
      hosttest::RunWithDebugLog(BYTECODE_PATH, {"-game", game}, log, dir_.file("out"));
  const std::string& all = r.output;
  EXPECT_EQ(r.exitCode, 7) << all;
  EXPECT_EQ(all.find("Bad chunk"), std::string::npos) << all;
  const std::string map =
      "{ \"event_type\": \"sprite event\", \"message\": \"stride\", \"element_id\": 100001.0 }\n";
  // Head 1 after the Create: 2, then 3 (crossing the message), then the wrap to 0.
  hosttest::ExpectInOrder(all, {"1002\n", "1003\n", map, "-77\n"});
  EXPECT_EQ(all.find("1001\n"), std::string::npos) << "the write wrapped: " << all;
  EXPECT_EQ(all.find(map, all.find(map) + 1), std::string::npos) << "crossed once";
}

}  // namespace
