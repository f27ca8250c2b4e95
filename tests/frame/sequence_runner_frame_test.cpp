// The real runner plays a room sequence on SDL's offscreen driver over llvmpipe and draws it from
// the evaluated track tree: a moment part-way through makes an instance whose Draw GUI event saves
// the screen, and the saved pixels show the graphic track's sprite where its position and scale
// tracks put it at that head, not where it stood when the sequence started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "host/bytecode_code.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace sequence_runner_frame_test {

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;
using hosttest::AddMarkedCode;

constexpr uint32_t kBlue = Abgr(0, 0, 255), kRed = Abgr(255, 0, 0);

TEST(SequenceRunnerFrameTest, TheRunnerDrawsAPlayingSequenceFromItsTracks) {
  test::TempDir dir;
  builder::GameDataBuilder b;
  b.header.version = 17;
  b.header.major_version = 2;
  b.header.window_width = 64;
  b.header.window_height = 48;
  b.AddString("shot.png");  // string 0, the one the Draw GUI code pushes
  const int32_t red = frametest::AddSolidSprite(b, "spr_red", 8, 8, kRed);

  // scr_save: instance_create_depth(0, 0, 0, obj_saver). obj_saver's Draw GUI:
  // screen_save("shot.png"); game_end().
  const int32_t save = AddMarkedCode(
      b, "tkl_Script_scr_save",
      {"push.e 0", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0", "conv.i.v", "push.e 0",
       "conv.i.v", "call.i 0 argc=4 @fn instance_create_depth", "popz.v"});
  const int32_t gui =
      AddMarkedCode(b, "tkl_Object_obj_saver_Draw_64",
                    {"push.s \"shot.png\"", "conv.s.v", "call.i 0 argc=1 @fn screen_save", "popz.v",
                     "call.i 0 argc=0 @fn game_end", "popz.v"});
  b.scripts = {{.name = "scr_save", .code_index = save}};
  builder::ObjectDef saver{.name = "obj_saver"};
  saver.events = {{.type = 8, .number = 64, .code = gui}};
  b.objects.push_back(saver);

  // A frame per step. The graphic track shows spr_red all along; its position track holds
  // (0, 8) until frame 10 and (24, 8) from there; its scale track doubles the width. The moment
  // at 10 runs in the step that carries the head past it.
  builder::SequenceDef s{.name = "seq_slide", .speed = 1, .speed_type = 1, .length = 60};
  builder::TrackDef graphic{.model = "GMGraphicTrack", .name = "sprite"};
  graphic.keys.push_back({.frame = 0, .length = 60, .channels = {{.channel = 0, .sprite = red}}});
  builder::TrackDef position{.model = "GMRealTrack", .name = "position", .sub_type = 14};
  position.keys.push_back({.frame = 0,
                           .length = 10,
                           .channels = {{.channel = 0, .value = 0}, {.channel = 1, .value = 8}}});
  position.keys.push_back({.frame = 10,
                           .length = 50,
                           .channels = {{.channel = 0, .value = 24}, {.channel = 1, .value = 8}}});
  builder::TrackDef scale{.model = "GMRealTrack", .name = "scale", .sub_type = 15};
  scale.keys.push_back({.frame = 0,
                        .length = 60,
                        .channels = {{.channel = 0, .value = 2}, {.channel = 1, .value = 1}}});
  graphic.tracks = {position, scale};
  s.tracks = {graphic};
  s.moments = {{.frame = 10, .channels = {{0, "scr_save"}}}};
  b.sequences = {s};

  builder::RoomDef room{
      .name = "rm", .width = 64, .height = 48, .colour = 0xFF0000, .record_version = 2};
  builder::RoomLayerDef assets{.name = "Assets", .id = 1, .kind = 3, .depth = 100};
  assets.sequences = {{.name = "slide", .asset = 0, .x = 8, .y = 4}};
  room.layers = {assets};
  b.rooms.push_back(room);
  const std::string game = dir.file("sequence_frame.win");
  ASSERT_EQ(b.Write(game), "");

  frametest::Frame shot;
  ASSERT_NO_FATAL_FAILURE(
      frametest::RunRunnerForShot(BYTECODE_PATH, game, dir.str(), b.header.name, &shot));
  ASSERT_EQ(shot.width, 64);
  ASSERT_EQ(shot.height, 48);
  // The element at (8, 4) plus the position (24, 8): the sprite covers x 32..47 (8 pixels
  // scaled by 2) and y 12..19.
  frametest::ExpectPixels(shot, {
                                    {33, 13, kRed, "top left of the moved, widened sprite"},
                                    {46, 18, kRed, "bottom right: twice as wide, as tall"},
                                    {49, 14, kBlue, "right of the doubled width"},
                                    {30, 14, kBlue, "left of the moved sprite"},
                                    {36, 21, kBlue, "below its height"},
                                    {10, 14, kBlue, "where the sprite stood before frame 10"},
                                });
}

}  // namespace

}  // namespace sequence_runner_frame_test
