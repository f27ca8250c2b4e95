// Manifest reader tests: directives into definitions, file paths, and errors with line numbers.
#include <gtest/gtest.h>

#include <algorithm>

#include "builder/builder.h"
#include "builder/skeleton.h"
#include "form_reader.h"
#include "support/temp_dir.h"

namespace {

using builder::GameDataBuilder;

constexpr const char* kManifest = R"(# A small game
header name=tarnwick guid=00112233445566778899aabbccddeeff display_name="Tarnwick: The Fall" version=17 width=640 height=360 speed=30 flags=0x8000
options window_colour=0x00FF00 v5=1
constant name=VersionMajor value=2
code name=tkl_Script_wrap args=2 locals=1
local code=tkl_Script_wrap name=tmp
code name=tkl_GlobalScript_init bytecode=code/init.bin
script name=tkl_Script_wrap code=tkl_Script_wrap
global_init code=tkl_GlobalScript_init
game_end code=1
variables globals=1 instances=2 locals=1
variable name=hp
variable name=score kind=-5 id=7
function name=sin
string text="say \"hi\"\n"

room name=rm_title width=320 height=240 speed=30 caption="Title screen"
room name=rm_game creation_code=tkl_Script_wrap version=2
room_order rm_game rm_title 1
object name=obj_base depth=5 solid=true
object name=obj_player parent=obj_base sprite=3 visible=false
event object=obj_player type=4 number=0 code=tkl_Script_wrap
font name=fnt_ui face="DejaVu Sans" size=14 bold=true first=32 last=126
background name=bg_sky smooth=1
tag type=room index=1 tags=level,outdoor
language name=English region=GB
entry id=hello
text language=English entry=hello value=Hello
extension name=Net
extension_file name=libnet.so init=net_init
extension_function name=net_send external=send_c id=1 args=1,2
chunk tag=SPRT file=code/sprites.bin
chunk tag=NINE file=code/sprites.bin
)";

TEST(Manifest, DirectivesFillTheDefinitionsAndPathsResolveBesideTheManifest) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "game" / "code");
  test::WriteFile((dir.path() / "game" / "code" / "init.bin").string(),
                  std::string("\x01\x02\x03\x04", 4));
  test::WriteFile((dir.path() / "game" / "code" / "sprites.bin").string(), std::string(4, '\0'));
  std::string manifest = (dir.path() / "game" / "game.manifest").string();
  test::WriteFile(manifest, kManifest);

  GameDataBuilder b;
  builder::ManifestResult r = builder::Manifest_Load(manifest, b);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(b.header.display_name, "Tarnwick: The Fall");
  EXPECT_EQ(b.header.window_width, 640);
  EXPECT_EQ(b.header.flags, 0x8000u);
  EXPECT_EQ(b.header.game_speed, 30.0f);
  EXPECT_EQ(b.header.guid[1], 0x11);
  EXPECT_EQ(b.header.guid[15], 0xFF);
  EXPECT_EQ(b.options.window_colour, 0x00FF00);
  ASSERT_EQ(b.options.constants.size(), 1u);
  ASSERT_EQ(b.code_entries.size(), 2u);
  EXPECT_EQ(b.code_entries[0].arguments, 2);
  EXPECT_EQ(b.code_entries[0].local_names, std::vector<std::string>{"tmp"});
  EXPECT_EQ(b.code_entries[1].bytecode, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(b.scripts[0].code_index, 0);
  EXPECT_EQ(b.global_init_codes, std::vector<int32_t>{1});
  EXPECT_EQ(b.game_end_codes, std::vector<int32_t>{1});
  ASSERT_EQ(b.variables.variables.size(), 2u);
  EXPECT_EQ(b.variables.variables[0].id, 0);
  EXPECT_EQ(b.variables.variables[1].kind, -5);
  EXPECT_EQ(b.variables.variables[1].id, 7);
  EXPECT_EQ(b.variables.instance_count, 2u);
  EXPECT_EQ(b.AddString("say \"hi\"\n"), 0u);  // already interned by the manifest
  ASSERT_EQ(b.rooms.size(), 2u);
  EXPECT_EQ(b.rooms[0].caption, "Title screen");
  EXPECT_EQ(b.rooms[1].creation_code, 0);
  EXPECT_EQ(b.rooms[1].record_version, 2);
  ASSERT_EQ(b.objects.size(), 2u);
  EXPECT_EQ(b.objects[0].depth, 5);
  EXPECT_TRUE(b.objects[0].solid);
  EXPECT_EQ(b.objects[1].parent, 0);
  EXPECT_FALSE(b.objects[1].visible);
  ASSERT_EQ(b.objects[1].events.size(), 1u);
  EXPECT_EQ(b.objects[1].events[0].type, 4);
  EXPECT_EQ(b.objects[1].events[0].code, 0);
  EXPECT_EQ(b.header.room_order, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(b.fonts[0].face, "DejaVu Sans");
  EXPECT_TRUE(b.fonts[0].bold);
  EXPECT_TRUE(b.backgrounds[0].smooth);
  ASSERT_EQ(b.tags.assets.size(), 1u);
  EXPECT_EQ(b.tags.assets[0].type, builder::AssetType::kRoom);
  EXPECT_EQ(b.tags.assets[0].tags, (std::vector<std::string>{"level", "outdoor"}));
  EXPECT_EQ(b.languages.languages[0].texts[0], "Hello");
  ASSERT_EQ(b.extensions[0].files[0].functions.size(), 1u);
  EXPECT_EQ(b.extensions[0].files[0].functions[0].argument_types, (std::vector<int32_t>{1, 2}));

  // The whole thing builds, the raw chunk replaces SPRT and the unknown tag is appended.
  auto out = b.WriteToMemory();
  ASSERT_TRUE(out.ok()) << out.error;
  formtest::Form form = formtest::ReadForm(out.bytes);
  EXPECT_EQ(form.error, "");
  EXPECT_EQ(form.Size("SPRT"), 4u);
  EXPECT_EQ(form.chunks.back().tag, "NINE");
}

TEST(Manifest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* fragment;
  };
  const Case cases[] = {
      {"header name=a\nbogus x=1\n", 2, "unknown directive bogus"},
      {"# c\n\nroom width=10\n", 3, "missing name="},
      {"room name=a width=wide\n", 1, "not an integer"},
      {"room name=a width=99999999999\n", 1, "out of range"},
      {"font name=f size=-3\n", 1, "negative"},
      {"room name=a colour=1 hue=2\n", 1, "unknown key hue="},
      {"room name=a name=b\n", 1, "repeated key"},
      {"room name=\"open\n", 1, "unterminated"},
      {"room name=\"a\"b\n", 1, "after a quoted value"},
      {"header name=\"\\q\"\n", 1, "unknown escape"},
      {"room name=a\nroom name=a\n", 2, "duplicate name"},
      {"script name=s code=missing\n", 1, "unknown code entry missing"},
      {"code name=c\nglobal_init code=5\n", 2, "names no code entry"},
      {"room name=a\nroom_order a b\n", 2, "unknown room b"},
      {"extension_file name=x.so\n", 1, "before any extension"},
      {"moment step=5\n", 1, "no timeline declared before it"},
      {"timeline name=t\nmoment code=0\n", 2, "missing step="},
      {"room name=a persistent=maybe\n", 1, "expected true"},
      {"tag type=widget index=0 tags=a\n", 1, "unknown asset type"},
      {"tag type=room index=0 tags=a,,b\n", 1, "empty tag"},
      {"code name=c bytecode=nothere.bin\n", 1, "cannot read"},
      {"chunk tag=TOOLONG file=x\n", 1, "four characters"},
      {"options layout=sideways\n", 1, "layout must be"},
      {"text language=English entry=hello value=x\n", 1, "unknown language"},
      {"x=1\n", 1, "starts with a directive"},
      {"header speed=nan\n", 1, "not a number"},
      {"header guid=0011\n", 1, "32 hexadecimal"},
      {"header guid=zz112233445566778899aabbccddeeff\n", 1, "32 hexadecimal"},
      {"room name=a stray\n", 1, "unexpected word stray"},
      {"texture_page raw=24 width=1 height=1\n", 1, "raw must be 32 or 16"},
      {"texture_page raw=32 width=0 height=1\n", 1, "1 to 16384"},
      {"texture_page raw=32 width=2 height=2 pixels=one.bin\n", 1, "width x height"},
      {"texture_entry name=e\ntexture_entry name=e\n", 2, "duplicate name"},
      {"background name=b entry=nothere\n", 1, "unknown texture_entry"},
      {"embedded_image name=i entry=0\n", 1, "names no texture_entry"},
      {"texture_group name=g textures=1,x\n", 1, "not an integer"},
      {"object name=a parent=b\n", 1, "unknown object b"},
      {"code name=c\nobject name=a\nevent object=a type=64 code=c\n", 3, "type must be"},
  };
  test::TempDir dir;
  test::WriteFile(dir.file("one.bin"), std::string(4, '\0'));
  for (const Case& c : cases) {
    GameDataBuilder b;
    builder::ManifestResult r = builder::Manifest_Parse(c.text, dir.path(), b);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error.rfind("manifest:" + std::to_string(c.line) + ": ", 0), 0u)
        << c.text << " -> " << r.error;
    EXPECT_NE(r.error.find(c.fragment), std::string::npos) << c.text << " -> " << r.error;
  }
}

TEST(Manifest, LoadErrorsCarryTheFileNameAndMissingFilesFail) {
  test::TempDir dir;
  std::string path = dir.file("bad.manifest");
  test::WriteFile(path, "room name=a\r\n\r\nroom name=a\r\n");
  GameDataBuilder b;
  builder::ManifestResult r = builder::Manifest_Load(path, b);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, path + ":3: room: duplicate name a");
  EXPECT_FALSE(builder::Manifest_Load(dir.file("none.manifest"), b).ok);
}

}  // namespace

namespace {

TEST(Manifest, TexturePagesEntriesEmbeddedImagesAndGroups) {
  test::TempDir dir;
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  test::WriteFile(dir.file("page.png"), png);
  test::WriteFile(dir.file("px.bin"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  GameDataBuilder b;
  builder::ManifestResult r = builder::Manifest_Parse(
      "texture_page file=page.png flags=1 extra=2\n"
      "texture_page raw=32 width=2 height=1 colour=0x11223344\n"
      "texture_page raw=16 width=2 height=2 pixels=px.bin\n"
      "texture_entry page=2 width=8 height=8\n"
      "texture_entry name=sky page=1 x=1 y=2 width=3 height=4 target_x=5 frame_width=9\n"
      "background name=bg entry=sky\n"
      "embedded_image name=pt_shape_pixel entry=0\n"
      "embedded_images version=2\n"
      "texture_group name=g textures=0,2 sprites=1 skeleton_sprites=3,4 fonts=5 tilesets=6\n"
      "texture_groups version=2\n",
      dir.path(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(b.texture_pages.size(), 3u);
  // Image files are taken byte for byte; "RAW " pages get their 16-byte header.
  EXPECT_EQ(b.texture_pages[0].data, std::vector<uint8_t>(png.begin(), png.end()));
  EXPECT_EQ(b.texture_pages[0].flags, 1u);
  EXPECT_EQ(b.texture_pages[0].extra, 2u);
  EXPECT_EQ(b.texture_pages[1].data,
            builder::RawImage32(2, 1, std::vector<uint32_t>{0x11223344, 0x11223344}));
  EXPECT_EQ(b.texture_pages[2].data,
            builder::RawImage16(2, 2, std::vector<uint16_t>{0x0201, 0x0403, 0x0605, 0x0807}));
  ASSERT_EQ(b.texture_entries.size(), 2u);
  const builder::TexturePageEntryDef& sky = b.texture_entries[1];
  EXPECT_EQ(std::vector<int>({sky.source_x, sky.source_y, sky.source_width, sky.source_height,
                              sky.target_x, sky.target_y, sky.target_width, sky.target_height,
                              sky.frame_width, sky.frame_height, sky.page}),
            std::vector<int>({1, 2, 3, 4, 5, 0, 3, 4, 9, 4, 1}));
  EXPECT_EQ(b.backgrounds[0].texture_entry, 1);
  EXPECT_EQ(b.embedded_images[0].entry, 0);
  EXPECT_EQ(b.embedded_images_version, 2u);
  ASSERT_EQ(b.texture_groups.size(), 1u);
  EXPECT_EQ(b.texture_groups[0].textures, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(b.texture_groups[0].skeleton_sprites, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(b.texture_groups[0].tilesets, (std::vector<uint32_t>{6}));
  EXPECT_EQ(b.texture_groups_version, 2u);
  EXPECT_TRUE(b.WriteToMemory().ok());
}

// Sprite frames packed from PNG files: trimmed entries on one new page (a PNG that decodes back
// to the frames' pixels), packed masks for a precise sprite, the box from the opaque pixels.
TEST(Manifest, SpritesPackTheirFramesOnAPage) {
  test::TempDir dir;
  auto frame = [](int x0, int y0) {
    builder::PackImage f{4, 4, std::vector<uint32_t>(16, 0)};
    f.pixels[y0 * 4 + x0] = f.pixels[y0 * 4 + x0 + 1] = 0xFF112233u;
    return f;
  };
  for (auto [name, image] : {std::pair{"a.png", frame(1, 1)}, {"b.png", frame(2, 3)}}) {
    const std::vector<uint8_t> png = builder::EncodePng(image);
    test::WriteFile(dir.file(name), std::string(png.begin(), png.end()));
  }
  test::WriteFile(dir.file("bad.png"), "not a png");
  GameDataBuilder b;
  builder::ManifestResult r = builder::Manifest_Parse(
      "sprite name=spr images=a.png,b.png collision=1 origin_x=2\n"
      "sprite name=whole images=a.png trim=false\n",
      dir.path(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(b.sprites.size(), 2u);
  const builder::SpriteDef& spr = b.sprites[0];
  EXPECT_EQ(spr.origin_x, 2);
  EXPECT_EQ(spr.frames, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(std::vector<int>({spr.bbox_left, spr.bbox_top, spr.bbox_right, spr.bbox_bottom}),
            std::vector<int>({1, 1, 3, 3}));
  ASSERT_EQ(spr.masks.size(), 2u);
  EXPECT_EQ(spr.masks[0], (std::vector<uint8_t>{0x00, 0x60, 0x00, 0x00}));
  EXPECT_EQ(spr.masks[1], (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x30}));
  ASSERT_EQ(b.texture_entries.size(), 3u);
  const builder::TexturePageEntryDef& e = b.texture_entries[1];
  EXPECT_EQ(std::vector<int>({e.source_x, e.source_y, e.source_width, e.source_height, e.target_x,
                              e.target_y, e.frame_width, e.frame_height, e.page}),
            std::vector<int>({3, 0, 2, 1, 2, 3, 4, 4, 0}));
  builder::PackImage page;
  ASSERT_TRUE(builder::DecodePng(b.texture_pages[0].data, &page));
  EXPECT_EQ(page.pixels[3], 0xFF112233u) << "frame 1's first pixel beside frame 0";
  EXPECT_TRUE(b.sprites[1].masks.empty()) << "not precise: no masks";
  EXPECT_EQ(b.texture_entries[2].source_width, 4) << "untrimmed";
  EXPECT_TRUE(b.WriteToMemory().ok());

  GameDataBuilder bad;
  r = builder::Manifest_Parse("sprite name=spr images=bad.png\n", dir.path(), bad);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("not a readable PNG"), std::string::npos) << r.error;
}

// A vector sprite from a ".kzs" file: its block is the record's body after the format version
// the block's header announces.
TEST(Manifest, VectorSpritesCarryTheirFilesBlock) {
  test::TempDir dir;
  builder::VectorDef v;
  v.version = 6;
  v.frames.push_back({});
  const std::vector<uint8_t> block = builder::EncodeVectorData(v);
  test::WriteFile(dir.file("shape.kzs"), std::string(block.begin(), block.end()));
  GameDataBuilder b;
  b.header.major_version = 2;
  const builder::ManifestResult r = builder::Manifest_Parse(
      "sprite name=spr_vec vector=shape.kzs width=16 height=8 origin_x=3\n", dir.path(), b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(b.sprites.size(), 1u);
  EXPECT_EQ(b.sprites[0].kind, 1);
  EXPECT_TRUE(b.sprites[0].extended);
  EXPECT_EQ(b.sprites[0].width, 16);
  const auto bytes = b.WriteToMemory();
  ASSERT_TRUE(bytes.ok());
  // The version word (6: no entry list) then the block, at the end of the record.
  std::vector<uint8_t> body = {6, 0, 0, 0};
  body.insert(body.end(), block.begin(), block.end());
  EXPECT_NE(std::search(bytes.bytes.begin(), bytes.bytes.end(), body.begin(), body.end()),
            bytes.bytes.end());
}

// A skeleton sprite: its texts and pages from files; both texts are stored scrambled and each
// page record carries its PNG's size.
TEST(Manifest, SkeletonSpritesCarryTheirTextsAndPages) {
  test::TempDir dir;
  test::WriteFile(dir.file("hero.json"), "{}");
  test::WriteFile(dir.file("hero.atlas"), "page.png");
  const std::vector<uint8_t> png = builder::EncodePng({3, 5, std::vector<uint32_t>(15, 0xFFFFFFFFu)});
  test::WriteFile(dir.file("hero.png"), std::string(png.begin(), png.end()));
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    GameDataBuilder b;
    b.header.major_version = 2;
    const builder::ManifestResult r = builder::Manifest_Parse(
        "sprite name=spr_hero skeleton_json=hero.json skeleton_atlas=hero.atlas "
        "skeleton_pages=hero.png,hero.png skeleton_version=" + std::to_string(version) + "\n",
        dir.path(), b);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(b.sprites.size(), 1u);
    EXPECT_EQ(b.sprites[0].kind, 2);
    EXPECT_EQ(b.sprites[0].skeleton_json, "{}");
    EXPECT_EQ(b.sprites[0].skeleton_textures.size(), 2u);
    const auto out = b.WriteToMemory();
    ASSERT_TRUE(out.ok()) << out.error;
    // Version, lengths, then (version 1) the page length, width and height before the texts;
    // (version 2) the page count, the texts, then {width, height, length} per page.
    std::vector<uint8_t> head = {uint8_t(version), 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0};
    const std::vector<uint8_t> size = {3, 0, 0, 0, 5, 0, 0, 0};
    const std::string scrambled = builder::ScrambleSkeletonText("{}");
    auto at = std::search(out.bytes.begin(), out.bytes.end(), head.begin(), head.end());
    ASSERT_NE(at, out.bytes.end());
    at += 12;
    if (version == 1) {
      at += 4;
      EXPECT_TRUE(std::equal(size.begin(), size.end(), at));
      at += 8;
    } else {
      EXPECT_EQ(*at, 2);
      at += 4;
    }
    EXPECT_EQ(std::string(at, at + 2), scrambled);
    EXPECT_NE(std::search(out.bytes.begin(), out.bytes.end(), size.begin(), size.end()),
              out.bytes.end());
  }
  GameDataBuilder b;
  EXPECT_FALSE(builder::Manifest_Parse("sprite name=s skeleton_json=hero.json skeleton_version=3\n",
                                       dir.path(), b)
                   .ok);
}

}  // namespace

namespace {

TEST(Manifest, RoomPartsFillTheRoomAndItsLayers) {
  GameDataBuilder b;
  const char* text = R"(code name=c
object name=obj
room name=rm version=3 physics=true gravity_y=9.8
room_instance room=rm object=obj id=100001 x=4 colour=0x80FF0000 creation_code=c
room_background room=rm visible=true background=2 stretch=true
room_view room=rm visible=true port_width=320 follow=obj
room_tile room=rm x=8 id=10000001
room_layer room=rm name=Inst id=3 kind=instances depth=10 ids=100001,100002
room_layer room=rm name=Art id=4 kind=assets
layer_sprite name=spr sprite=1 image_index=2
layer_sequence sequence=5 head_position=1.5
layer_tile x=16
room_layer room=rm id=5 kind=tiles width=2 height=1 cells=1,0x10000002 tileset=6
room_sequences room=rm ids=5,6
)";
  ASSERT_TRUE(builder::Manifest_Parse(text, ".", b).ok);
  const builder::RoomDef& r = b.rooms.at(0);
  EXPECT_TRUE(r.physics);
  EXPECT_EQ(r.gravity_y, 9.8f);
  ASSERT_EQ(r.instances.size(), 1u);
  EXPECT_EQ(r.instances[0].colour, 0x80FF0000u);
  EXPECT_EQ(r.instances[0].creation_code, 0);
  EXPECT_TRUE(r.backgrounds.at(0).stretch);
  EXPECT_EQ(r.views.at(0).follow, 0);
  EXPECT_EQ(r.tiles.at(0).id, 10000001);
  ASSERT_EQ(r.layers.size(), 3u);
  EXPECT_EQ(r.layers[0].instance_ids, (std::vector<int32_t>{100001, 100002}));
  EXPECT_EQ(r.layers[1].sprites.at(0).frame, 2.0f);
  EXPECT_EQ(r.layers[1].sequences.at(0).frame, 1.5f);
  EXPECT_EQ(r.layers[1].tiles.at(0).x, 16);
  EXPECT_EQ(r.layers[2].cells, (std::vector<uint32_t>{1, 0x10000002}));
  EXPECT_EQ(r.sequences, (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(b.WriteToMemory().ok());

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"room name=rm\nroom_layer room=rm id=1 kind=tiles", "the room's version is 1"},
      {"room name=rm version=2\nroom_layer room=rm id=1 kind=tiles width=2 height=2 cells=1",
       "cells must list width x height"},
      {"room name=rm version=2\nroom_layer room=rm id=1 kind=other", "kind must be"},
      {"room name=rm version=2\nroom_layer room=rm id=1 kind=instances\nlayer_sprite sprite=1",
       "no assets room_layer"},
      {"room_tile room=nowhere", "unknown room nowhere"},
  };
  for (const auto& c : bad) {
    GameDataBuilder g;
    builder::ManifestResult result = builder::Manifest_Parse(c.text, ".", g);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

}  // namespace

namespace {

// Sequences in text: a manifest declaring a table sequence (nested tracks, a link tag, an
// embedded curve, a two-channel key, two-channel messages and moments, event functions) and a
// sprite's own sequence writes the same bytes as the same definitions made in code.
TEST(Manifest, SequencesWriteWhatTheirDefinitionsWrite) {
  const char* text = R"(header version=17 major=2
curve name=ease
curve_channel name=x type=1 iterations=4
curve_point posx=0 value=0
curve_point posx=1 value=1
sprite name=spr_walk extended=true record_version=2 speed=1 speed_type=1
sequence sprite=0 name=spr_walk loopmode=1 speed=1 speed_type=1 length=4
track model=GMSpriteFramesTrack name=frames
track_key frame=0 length=2 image_index=0
track_key frame=2 length=2 image_index=1
sequence_message frame=2 messages=step
sequence name=seq_intro loopmode=2 speed=2 speed_type=1 length=60 xorigin=3 yorigin=-4 volume=0.5
sequence_event event=0 function=scr_made
sequence_event event=-1
sequence_message frame=5 messages="alpha,beta"
sequence_message channel=1 messages=gamma
sequence_moment frame=10 function=scr_moment
sequence_moment channel=2 function=scr_second
track name=sprite traits=1
track_key frame=0 length=60 sprite=7
track model=GMRealTrack name=position sub_type=14 interpolation=1 level=1
track_resource curve=0
track_key frame=0 length=30 stretch=true value=8 curve=0
key_channel channel=1 value=-4
track model=GMRealTrack name=deeper sub_type=15 level=2
track model=GMInstanceTrack name=actor exclusive=true
track_tag kind=0 linked=0
track_tag kind=1
track_key frame=5 length=10 disabled=true object=3
sequence empty=true
)";
  GameDataBuilder fromText;
  builder::ManifestResult r = builder::Manifest_Parse(text, ".", fromText);
  ASSERT_TRUE(r.ok) << r.error;

  GameDataBuilder b;
  b.header.version = 17;
  b.header.major_version = 2;
  builder::CurveDef ease{.name = "ease"};
  ease.channels.push_back({.name = "x", .type = 1, .iterations = 4, .points = {{0, 0}, {1, 1}}});
  b.curves = {ease};
  builder::SpriteDef sprite{.name = "spr_walk", .extended = true, .record_version = 2, .speed = 1,
                            .speed_type = 1};
  builder::SequenceDef own{.name = "spr_walk", .loopmode = 1, .speed = 1, .speed_type = 1,
                           .length = 4};
  builder::TrackDef frames{.model = "GMSpriteFramesTrack", .name = "frames"};
  frames.keys = {{.frame = 0, .length = 2, .channels = {{.image_index = 0}}},
                 {.frame = 2, .length = 2, .channels = {{.image_index = 1}}}};
  own.tracks = {frames};
  own.messages = {{.frame = 2, .channels = {{0, {"step"}}}}};
  sprite.sequence = std::make_shared<builder::SequenceDef>(own);
  b.sprites = {sprite};

  builder::SequenceDef s{.name = "seq_intro", .loopmode = 2, .speed = 2, .speed_type = 1,
                         .length = 60, .xorigin = 3, .yorigin = -4, .volume = 0.5f};
  s.event_functions = {{.event = 0, .function = "scr_made"}, {.event = -1}};
  s.messages = {{.frame = 5, .channels = {{0, {"alpha", "beta"}}, {1, {"gamma"}}}}};
  s.moments = {{.frame = 10, .channels = {{0, "scr_moment"}, {2, "scr_second"}}}};
  builder::TrackDef graphic{.name = "sprite", .traits = 1};
  graphic.keys = {{.frame = 0, .length = 60, .channels = {{.sprite = 7}}}};
  builder::TrackDef position{.model = "GMRealTrack", .name = "position", .sub_type = 14,
                             .interpolation = 1};
  position.resources = {{.curve = ease}};
  position.keys = {{.frame = 0,
                    .length = 30,
                    .stretch = true,
                    .channels = {{.value = 8, .curve_index = 0}, {.channel = 1, .value = -4}}}};
  position.tracks = {{.model = "GMRealTrack", .name = "deeper", .sub_type = 15}};
  graphic.tracks = {position};
  builder::TrackDef actor{.model = "GMInstanceTrack", .name = "actor", .exclusive = true};
  actor.tags = {{.kind = 0, .linked = 0}, {.kind = 1}};
  actor.keys = {{.frame = 5, .length = 10, .disabled = true, .channels = {{.object = 3}}}};
  s.tracks = {graphic, actor};
  b.sequences = {s, {.empty = true}};

  builder::BuildOutput expected = b.WriteToMemory();
  builder::BuildOutput written = fromText.WriteToMemory();
  ASSERT_TRUE(expected.ok()) << expected.error;
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.bytes, expected.bytes);
  // Bytes equal because the sequences were read, not because none were written.
  ASSERT_EQ(fromText.sequences.size(), 2u);
  EXPECT_EQ(fromText.sequences[0].tracks.at(0).tracks.at(0).tracks.at(0).name, "deeper");

  const struct {
    const char* text;
    int line;
    const char* error;
  } bad[] = {
      {"track name=t", 1, "no sequence declared before it"},
      {"sequence name=s\ntrack_key frame=0", 2, "no track declared before it"},
      {"sequence name=s\ntrack name=t level=1", 2, "level 1 has no track above it"},
      {"sequence name=s\ntrack name=t\nkey_channel value=1", 3, "no track_key declared"},
      {"sequence name=s\nsequence_moment function=f", 2, "missing frame="},
      {"sequence name=s\nsequence_event function=f", 2, "missing event="},
      {"sequence sprite=0", 1, "sprite 0 is not declared"},
      {"sprite name=p extended=true\nsequence sprite=0", 2, "record_version=2"},
      {"sprite name=p extended=true record_version=2\nsequence sprite=0\nsequence sprite=0", 3,
       "has one"},
      {"sequence name=s\ntrack name=t\ntrack_resource curve=0", 3, "curve 0 is not declared"},
      {"sequence name=s\ntrack name=t\ntrack_key frame=0 hue=1", 3, "unknown key hue="},
  };
  for (const auto& c : bad) {
    GameDataBuilder g;
    builder::ManifestResult result = builder::Manifest_Parse(c.text, ".", g);
    EXPECT_FALSE(result.ok) << c.text;
    EXPECT_EQ(result.error.rfind("manifest:" + std::to_string(c.line) + ": ", 0), 0u)
        << c.text << " -> " << result.error;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

}  // namespace
