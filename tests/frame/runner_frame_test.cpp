// The real runner binary draws a builder-made room on SDL's offscreen driver over llvmpipe: a
// Draw GUI event saves the screen as a PNG and ends the game, and the saved pixels hold the
// room colour, a background layer, a tile map layer, a sprite element, an instance drawn by
// default and a sprite drawn by another instance's Draw event, each in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "host/bytecode_code.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace runner_frame_test {

namespace {

using frametest::Abgr;
using frametest::C;
using frametest::ExpectNear;
using hosttest::AddMarkedCode;

constexpr uint32_t kBlue = Abgr(0, 0, 255), kGreen = Abgr(0, 255, 0), kRed = Abgr(255, 0, 0);
constexpr uint32_t kWhite = Abgr(255, 255, 255), kYellow = Abgr(255, 255, 0);
constexpr uint32_t kMagenta = Abgr(255, 0, 255), kBlack = Abgr(0, 0, 0);

// Pushes the numbers as script arguments, the last first.
std::vector<std::string> Arguments(const std::vector<int32_t>& values) {
  std::vector<std::string> lines;
  for (auto v = values.rbegin(); v != values.rend(); ++v) {
    lines.push_back("push.e " + std::to_string(*v));
    lines.push_back("conv.i.v");
  }
  return lines;
}

TEST(RunnerFrameTest, TheRunnerDrawsALayeredRoomAndItsScreenIsSaved) {
  test::TempDir dir;
  builder::GameDataBuilder b;
  b.header.major_version = 2;
  b.header.window_width = 64;
  b.header.window_height = 48;
  b.AddString("shot.png");  // string 0, the one the Draw GUI code pushes
  const int32_t green = frametest::AddSolidSprite(b, "spr_green", 16, 16, kGreen);
  const int32_t red = frametest::AddSolidSprite(b, "spr_red", 8, 8, kRed);
  const int32_t white = frametest::AddSolidSprite(b, "spr_white", 8, 8, kWhite);
  const int32_t yellow = frametest::AddSolidSprite(b, "spr_yellow", 8, 8, kYellow);
  // A tile set of two 8 x 8 tiles: 0 black (the empty index), 1 magenta.
  std::vector<uint32_t> tiles(16 * 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x)
      tiles[static_cast<size_t>(y) * 16 + x] = x < 8 ? kBlack : kMagenta;
  builder::SpriteDef scratch{.name = "scratch"};
  ASSERT_EQ(builder::PackSprite(b, scratch, {{16, 8, tiles}}, false), "");
  b.backgrounds.push_back({.name = "ts_magenta",
                           .tileset_version = 2,
                           .tile_width = 8,
                           .tile_height = 8,
                           .columns = 2,
                           .frames_per_tile = 1,
                           .tile_frames = {0, 1},
                           .texture_entry = scratch.frames[0]});

  // Draw: draw_sprite(spr_yellow, 0, 30, 20). Draw GUI: screen_save("shot.png"); game_end().
  const int32_t draw = AddMarkedCode(b, "tkl_Object_obj_drawer_Draw_0",
                                     hosttest::Join(Arguments({yellow, 0, 30, 20}),
                                                    {"call.i 0 argc=4 @fn draw_sprite", "popz.v"}));
  const int32_t gui =
      AddMarkedCode(b, "tkl_Object_obj_drawer_Draw_64",
                    {"push.s \"shot.png\"", "conv.s.v", "call.i 0 argc=1 @fn screen_save", "popz.v",
                     "call.i 0 argc=0 @fn game_end", "popz.v"});
  b.objects.push_back({.name = "obj_plain", .sprite = white});
  builder::ObjectDef drawer{.name = "obj_drawer", .sprite = white};
  drawer.events = {{.type = 8, .number = 0, .code = draw}, {.type = 8, .number = 64, .code = gui}};
  b.objects.push_back(drawer);

  builder::RoomDef room{
      .name = "rm", .width = 64, .height = 48, .colour = 0xFF0000, .record_version = 2};
  room.instances = {{.x = 4, .y = 4, .object = 0, .id = 100001},
                    {.x = 50, .y = 4, .object = 1, .id = 100002}};
  b.header.last_instance_id = 100002;
  builder::RoomLayerDef background{
      .name = "Background", .id = 1, .kind = 1, .depth = 300, .sprite = green};
  // One magenta tile at cell (5, 4): pixels 40..47, 32..39.
  std::vector<uint32_t> cells(8 * 6, 0);
  cells[4 * 8 + 5] = 1;
  builder::RoomLayerDef tileLayer{.name = "Tiles",
                                  .id = 2,
                                  .kind = 4,
                                  .depth = 250,
                                  .tileset = 0,
                                  .width = 8,
                                  .height = 6,
                                  .cells = cells};
  builder::RoomLayerDef assets{.name = "Assets", .id = 3, .kind = 3, .depth = 200};
  assets.sprites = {{.asset = red, .x = 24, .y = 4}};
  builder::RoomLayerDef instances{.name = "Instances", .id = 4, .kind = 2, .depth = 100};
  instances.instance_ids = {100001, 100002};
  room.layers = {instances, assets, tileLayer, background};
  b.rooms.push_back(room);
  const std::string game = dir.file("frame.win");
  ASSERT_EQ(b.Write(game), "");

  frametest::Frame shot;
  ASSERT_NO_FATAL_FAILURE(
      frametest::RunRunnerForShot(BYTECODE_PATH, game, dir.str(), b.header.name, &shot));
  ASSERT_EQ(shot.width, 64);
  ASSERT_EQ(shot.height, 48);
  frametest::ExpectPixels(shot,
                          {
                              {60, 44, kBlue, "room colour"},
                              {14, 14, kGreen, "background layer"},
                              {44, 36, kMagenta, "tile 1 of the tile map"},
                              {36, 36, kBlue, "the empty tile index draws nothing"},
                              {26, 6, kRed, "sprite element"},
                              {6, 6, kWhite, "instance without a Draw event"},
                              {33, 23, kYellow, "sprite of the Draw event"},
                              {53, 7, kBlue, "the drawing instance's own sprite is not drawn"},
                          });
}

}  // namespace

}  // namespace runner_frame_test
