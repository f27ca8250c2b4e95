// Game data builder: definition records per chunk and the writer of a "FORM" game data file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace builder {

// A text that may be absent: absent texts are written as offset 0, present ones (even empty)
// as the offset of a string-table entry.
using OptText = std::optional<std::string>;

// Four-character chunk tag, e.g. "GEN8".
using Tag = std::array<char, 4>;
Tag MakeTag(std::string_view text);  // first four characters, padded with ' '
std::string TagText(const Tag& tag);

// Game header ("GEN8"), laid out for its version: from 14 on the full layout; an older header
// ends after the fields of its version with the room order right after them (no game speed).
struct HeaderDef {
  uint8_t debugging_off = 0;          // non-zero silences the debugger notices
  uint8_t version = 17;               // header format version (15+ selects the new code tables)
  OptText overlay_name = "Tarnwick";  // shown by the debug overlay after "Game : "
  OptText config_name = "Default";    // configuration name
  int32_t last_instance_id = 100000;  // new instance ids follow it
  int32_t last_tile_id = 10000000;    // new tile ids follow it
  int32_t game_id = 0;
  std::array<uint8_t, 16> guid{};
  std::string name = "tarnwick";  // names the per-user save folder
  int32_t major_version = 2;      // 2 or more selects the version-2 runtime rules
  int32_t window_width = 1024;
  int32_t window_height = 768;
  uint32_t flags = 0;                 // bit 0 full screen, bit 15 object runtime, ...
  OptText display_name = "Tarnwick";  // window caption
  uint64_t function_class_mask = ~uint64_t{0};
  int32_t steam_app_id = 0;
  // Room order; when absent, every room of the ROOM chunk in index order.
  std::optional<std::vector<int32_t>> room_order{};
  float game_speed = 60.0f;  // frames per second
};

// Options ("OPTN"). Flags use the bit numbers of the new layout; the old layout is written
// from the same fields, one int32 per option.
struct OptionConstant {
  std::string name{};
  OptText value{};
};
struct OptionsDef {
  // Defaults of the runner: show cursor (4), Alt+Enter (9), bits 10-14, 16 and 18.
  uint64_t flags = (1u << 4) | (1u << 9) | (0x1Fu << 10) | (1u << 16) | (1u << 18);
  int32_t value_v1 = 100;
  int32_t window_colour = 0xFFFFFF;
  int32_t colour_depth = 0;
  int32_t resolution = 0;
  int32_t frequency = 0;
  int32_t value_v2 = 0;
  int32_t value_v3 = 0;
  uint32_t file_position_v4 = 0;  // raw file offset, 0 = none
  int32_t value_v5 = 255;
  std::vector<OptionConstant> constants{};
  bool old_layout = false;     // write the one-int32-per-option layout
  int32_t layout_version = 2;  // new layout: the loader accepts only 2
};

// Language table ("LANG").
struct LanguageDef {
  std::string name{};
  OptText region{};
  std::vector<OptText> texts{};  // one per entry id; missing trailing ones are written as 0
};
struct LanguageTableDef {
  uint32_t word0 = 1;  // not read by the loader
  std::vector<std::string> entry_ids{};
  std::vector<LanguageDef> languages{};
};

// Extension packages ("EXTN").
struct ExtensionFunctionDef {
  std::string name{};
  std::string external_name{};
  int32_t id = 1;
  int32_t kind = 12;                      // 12 = cdecl
  int32_t return_type = 2;                // 1 string, 2 real
  std::vector<int32_t> argument_types{};  // all written; the loader keeps the first 16
};
struct ExtensionFileDef {
  std::string file_name{};
  OptText final_name{};
  OptText init_name{};
  int32_t kind = 1;
  std::vector<ExtensionFunctionDef> functions{};
};
struct ExtensionPackageDef {
  std::string name{};
  OptText second_text{};
  OptText third_text{};
  std::vector<ExtensionFileDef> files{};
};

// Scripts ("SCPT"): a script asset names the code entry that holds its body.
struct ScriptDef {
  std::string name{};  // e.g. "tkl_Script_wrap"
  int32_t code_index = -1;
  bool empty = false;  // an absent script: offset 0
};

// A place in a code entry's bytecode that names a variable or function.
struct CodeRef {
  int32_t code = 0;     // code entry index
  uint32_t offset = 0;  // byte offset inside that entry's bytecode
};

// Code entries ("CODE"). Every entry of this game runs compiled, so bytecode may be empty.
struct CodeEntryDef {
  std::string name{};  // e.g. "tkl_Object_obj_player_Create_0"
  uint16_t locals = 0;
  uint16_t arguments = 0;       // low 13 bits of the argument word
  uint16_t argument_flags = 0;  // top 3 bits of the argument word (0-7)
  uint32_t code_offset = 0;     // non-zero: shares another entry's instructions
  std::vector<uint8_t> bytecode{};
  std::vector<std::string> local_names{};  // written to the code-locals table after FUNC
};

// Function-name slots ("FUNC").
struct FunctionDef {
  std::string name{};
  std::vector<CodeRef> occurrences{};
};

// Variable names ("VARI").
struct VariableDef {
  std::string name{};
  int32_t kind = -1;  // scope code: -1 self, -5 global, -6 declared global, ...
  int32_t id = 0;     // index given to the name registry (id = 100000 + index)
  std::vector<CodeRef> occurrences{};
};
struct VariableTableDef {
  uint32_t global_count = 0;
  uint32_t instance_count = 0;  // 0 means 2 to the loader
  uint32_t local_count = 0;
  std::vector<VariableDef> variables{};
};

// An instance a room places (the 48-byte instance record).
struct RoomInstanceDef {
  int32_t x = 0, y = 0;
  int32_t object = 0;
  int32_t id = 0;
  int32_t creation_code = -1;
  float scale_x = 1.0f, scale_y = 1.0f;
  float image_speed = 1.0f;
  int32_t image_index = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
  int32_t pre_create_code = -1;
};

// A legacy background slot of a room (the 40-byte background record).
struct RoomBackgroundDef {
  bool visible = false;
  bool foreground = false;
  int32_t background = -1;
  int32_t x = 0, y = 0;
  bool htiled = true, vtiled = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

// A view of a room (the 56-byte view record).
struct RoomViewDef {
  bool visible = false;
  int32_t x = 0, y = 0, width = 640, height = 480;
  int32_t port_x = 0, port_y = 0, port_width = 640, port_height = 480;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;
  int32_t follow = -1;  // object, -1 none
};

// A tile: the 48-byte tile record of a room's tile list and of an assets layer.
struct RoomTileDef {
  int32_t x = 0, y = 0;
  int32_t background = -1;  // background, or sprite on a layer
  int32_t source_x = 0, source_y = 0, width = 16, height = 16;
  int32_t depth = 0;
  int32_t id = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
};

// A sprite or sequence on an assets layer (the 44-byte record, one layout for both).
struct RoomAssetDef {
  OptText name{};
  int32_t asset = -1;  // sprite or sequence index
  int32_t x = 0, y = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
  float speed = 1.0f;             // image speed, or the sequence's speed scale
  int32_t speed_type = 0;
  float frame = 0.0f;  // image index, or the sequence's head position
  float angle = 0.0f;
};

// A room layer (record version 2 and later). Kind 1 background, 2 instances, 3 assets, 4 tiles;
// the fields of the other kinds are not written.
struct RoomLayerDef {
  OptText name{};
  int32_t id = 0;
  int32_t kind = 2;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  // kind 1
  bool background_visible = true;
  bool foreground = false;
  int32_t sprite = -1;
  bool htiled = false, vtiled = false, stretch = false;
  uint32_t colour = 0xFFFFFFFFu;  // alpha in the top byte
  float image_index = 0.0f, image_speed = 0.0f;
  int32_t speed_type = 0;
  // kind 2
  std::vector<int32_t> instance_ids{};
  // kind 3
  std::vector<RoomTileDef> tiles{};
  std::vector<RoomAssetDef> sprites{};
  std::vector<RoomAssetDef> sequences{};
  // kind 4: width x height cells are expected; the cells are written as given (fixtures may
  // give fewer).
  int32_t tileset = -1;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> cells{};
};

// Rooms ("ROOM"): the 96-byte record, then its background, view, instance and tile lists, the
// layer list (version 2 and later) and the sequence list (version 3).
struct RoomDef {
  std::string name{};
  OptText caption = "";
  int32_t width = 1024;
  int32_t height = 768;
  int32_t speed = 60;
  bool persistent = false;
  int32_t colour = 0;
  bool show_colour = true;
  int32_t creation_code = -1;
  uint16_t flags = 0;          // bit 0 views enabled, 1 clear view background, 2 keep display
  int16_t record_version = 1;  // 1 plain, 2 layers, 3 layers and sequences
  bool physics = false;
  float gravity_x = 0.0f;
  float gravity_y = 10.0f;
  float pixels_to_metres = 0.1f;
  std::vector<RoomInstanceDef> instances{};
  bool empty = false;  // an empty slot: offset 0
  std::vector<RoomBackgroundDef> backgrounds{};
  std::vector<RoomViewDef> views{};
  std::vector<RoomTileDef> tiles{};
  std::vector<RoomLayerDef> layers{};
  std::vector<int32_t> sequences{};  // room sequences (version 3)
  // A room read from a text map: the grid's size in pixels (its columns and rows, 32 px each),
  // for the content check; not written.
  std::optional<std::pair<int32_t, int32_t>> map_size{};
  // Negative fixtures: a tile-list offset of 0, and a layer list whose count is this.
  bool no_tile_list = false;
  std::optional<uint32_t> layer_count{};
};

// One glyph of a FONT record: its rectangle relative to the font's texture-page entry, its
// advance (shift) and drawing offset, and kerning pairs {other character, amount}.
struct FontGlyphDef {
  uint16_t character = 32;
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t shift = 0;
  int16_t offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning{};
};

// Fonts ("FONT"). The glyph records follow the font's record in the chunk, in the order given
// (the loader expects ascending characters); the glyph page is a texture-page entry.
struct FontDef {
  std::string name{};
  std::string face = "Arial";
  int32_t size = 12;                 // integer size
  std::optional<float> float_size{};  // written instead as bit 31 OR the float's bits
  bool bold = false;
  bool italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  uint8_t antialias = 1;  // stored plus one in the top byte
  uint32_t last = 127;
  int32_t texture_entry = -1;  // index into texture_entries; -1 writes offset 0
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  int32_t ascender = 0;  // data version 17 and later
  std::vector<FontGlyphDef> glyphs{};
  // Negative fixtures: the glyph count written in place of the glyph list's size, and raw
  // offsets written in place of the glyph offsets (one per glyph slot).
  std::optional<uint32_t> glyph_count{};
  std::vector<uint32_t> glyph_offsets{};
  bool empty = false;
};

// Backgrounds / tile sets ("BGND").
struct BackgroundDef {
  std::string name{};
  bool transparent = false;
  bool smooth = false;
  bool preload = false;
  uint32_t tileset_version = 1;  // above 1 the tile fields are read
  int32_t tile_width = 16;
  int32_t tile_height = 16;
  int32_t border_x = 0;
  int32_t border_y = 0;
  int32_t columns = 1;
  int32_t frames_per_tile = 1;
  std::vector<int32_t> tile_frames{};  // tile count = size / frames per tile
  int64_t frame_time = 0;              // microseconds
  int32_t texture_entry = -1;          // index into texture_entries; -1 writes offset 0
  bool empty = false;
};

// Vector data (the body of a vector sprite, and the whole of a ".kzs" file). Coordinates are
// twentieths of a pixel; colours are words whose bytes in memory order are the channels 0, 1, 2
// and alpha. Every count is written from its list unless an override is set (negative fixtures).
struct VectorFillDef {
  int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other: an empty style (type word only)
  uint32_t colour = 0xFFFFFFFF;                      // solid
  int32_t gradient_kind = 0;                         // 0 linear, 1 radial
  int32_t entry = -1;                                // gradient frame entry (version 8 or later)
  std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};     // gradient and bitmap fills
  std::vector<std::pair<uint32_t, uint32_t>> records{};  // {ratio, colour}
  int32_t bitmap_mode = 0;
  int32_t bitmap_id = -1;
};
// Arrays of one mesh; indices are whole words.
struct VectorMeshDef {
  int32_t fill = -1;  // fill style index, -1 none
  int32_t line = -1;  // line style index, -1 none
  std::vector<float> fill_vertices{};  // x, y pairs
  std::vector<uint32_t> edges{};       // 2 per edge
  std::vector<uint32_t> fill_triangles{};
  std::vector<float> line_vertices{};
  std::vector<uint32_t> line_triangles{};
  std::vector<uint32_t> fill_fringe{};       // 2 per segment (version 5 or later)
  std::vector<float> fill_fringe_normals{};  // x, y pairs
  std::vector<uint32_t> line_fringe{};       // version 6 or later
  std::vector<float> line_fringe_normals{};
  std::optional<uint32_t> fill_vertex_count{};   // written in place of the real count
  std::optional<uint32_t> fill_triangle_count{};
};
struct VectorSubshapeDef {
  std::vector<VectorFillDef> fills{};
  std::vector<uint32_t> lines{};  // line colours
  std::vector<VectorMeshDef> meshes{};
};
struct VectorItemDef {
  int32_t kind = 1;  // 1 shape, 2 bitmap, other: empty
  int32_t id = 0;
  std::array<float, 4> bounds{};
  std::vector<VectorSubshapeDef> subshapes{};
  int32_t format = 6;  // bitmap image format
  int32_t width = 0;
  int32_t height = 0;
  int32_t entry = -1;  // version 8 or later: the frame entry holding the image
  std::vector<uint8_t> u{}, v{}, w{};  // before version 8: the image blocks
};
struct VectorObjectDef {
  int32_t present = 1;
  int32_t item = 0;
  int32_t depth = 1;
  int32_t clip_depth = 0;
  std::array<int32_t, 4> multiply{256, 256, 256, 256};
  std::array<int32_t, 4> add{0, 0, 0, 0};
  std::array<float, 4> bounds{};
  std::array<float, 6> matrix{1, 0, 0, 0, 1, 0};
};
struct VectorFrameDef {
  std::array<float, 4> bounds{};  // left, right, top, bottom
  std::vector<VectorObjectDef> objects{};
};
struct VectorDef {
  bool versioned = true;  // header word with the top bit and a version word; else version 4
  uint32_t version = 8;
  std::vector<uint8_t> jpeg_tables{};
  std::vector<VectorItemDef> items{};
  uint32_t t0 = 0;
  std::array<float, 4> bounds{};  // timeline left, right, top, bottom (twentieths)
  int32_t mask_width = 0;
  int32_t mask_height = 0;
  std::vector<std::vector<uint8_t>> masks{};  // run-length strings
  std::vector<VectorFrameDef> frames{};
  std::optional<uint32_t> item_count{};   // written in place of items.size()
  std::optional<uint32_t> frame_count{};  // written in place of frames.size()
};
// The vector block's bytes (a ".kzs" file holds exactly these).
std::vector<uint8_t> EncodeVectorData(const VectorDef& vector);
// Run-length mask bytes of a width x height mask (1 solid): runs of up to 128 pixels, bit 7
// the value.
std::vector<uint8_t> EncodeRunLengthMask(const std::vector<uint8_t>& mask);

// Sprites ("SPRT"). The plain form has the frame count at 56 and a bitmap body at 60; the
// extended form (-1 at 56) adds the record version and kind and, with major_version 2 or more,
// the playback speed and type, and a sequence offset (written 0) when the record version is
// above 1. A bitmap body is {frame count (version-2 data, when the count so far is 0), frame-entry
// offsets, mask count, packed masks}; an extended record of older game data carries no frames.
struct SpriteDef {
  std::string name{};
  OptText name_override{};  // written in place of the name when set (absent: offset 0)
  int32_t width = 1;
  int32_t height = 1;
  int32_t bbox_left = 0;
  int32_t bbox_right = 0;
  int32_t bbox_bottom = 0;
  int32_t bbox_top = 0;
  bool transparent = true;
  bool smooth = false;
  bool preload = true;
  int32_t bbox_mode = 0;
  int32_t collision_kind = 0;  // 1 precise, 2 rotated rectangle, others the box
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  bool extended = false;
  uint32_t record_version = 1;
  int32_t kind = 0;  // 0 bitmap, 1 vector, 2 skeleton
  float speed = 30.0f;
  int32_t speed_type = 0;
  std::vector<int32_t> frames{};  // texture entry indices; -1 writes offset 0
  std::vector<uint32_t> raw_frame_offsets{};  // file offsets written as they are (after frames)
  // Packed masks: height rows of ceil(width / 8) bytes each, most significant bit first.
  std::vector<std::vector<uint8_t>> masks{};
  std::optional<int32_t> frame_count{};  // written in place of the frame count
  std::optional<int32_t> mask_count{};   // written in place of masks.size()
  // Skeleton body (kind 2): version, the two texts and the page images.
  uint32_t skeleton_version = 2;
  std::string skeleton_json{};
  std::string skeleton_atlas{};
  std::vector<std::vector<uint8_t>> skeleton_textures{};
  std::optional<uint32_t> skeleton_json_length{};  // written in place of the JSON's length
  // Vector body (kind 1): its format version word, then (version 8 or later) the frame entries
  // of `frames`, then the vector block.
  std::optional<VectorDef> vector{};
  // A ready vector block (a ".kzs" file's bytes), written when `vector` is unset; its format
  // version word comes from the block's header.
  std::vector<uint8_t> vector_block{};
  bool empty = false;  // an empty slot: offset 0
  // Version-2 data, record version 2 and later: the sprite's own sequence (an unread word, then
  // the sequence record, after the sprite's body).
  std::shared_ptr<struct SequenceDef> sequence{};
};

class GameDataBuilder;

// An image for the sprite packer: pixels 0xAABBGGRR, row by row.
struct PackImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels{};
};
// Packs a sprite's frames on a new PNG texture page: each frame trimmed to its opaque pixels
// (alpha above 0) or kept whole, one texture-page entry per frame. The sprite's size is the
// first frame's; its frames name the new entries; a precise sprite (collision kind 1) gets one
// packed mask per frame from the alpha. Empty text on success, else the error.
std::string PackSprite(GameDataBuilder& builder, SpriteDef& sprite,
                       const std::vector<PackImage>& frames, bool trim);
// A packed mask from an image's alpha (alpha above 0 is solid).
std::vector<uint8_t> PackMask(const PackImage& image);
// A PNG stream of an image (8-bit RGBA); empty on failure.
std::vector<uint8_t> EncodePng(const PackImage& image);
// Decodes a PNG stream to RGBA; false on failure.
bool DecodePng(const std::vector<uint8_t>& bytes, PackImage* out);

// Sounds ("SOND"): one entry per sound index. The kind code selects how its data plays (101
// WAV; 100 streamed Ogg; 102 compressed Ogg; 103 Ogg decoded on load).
struct SoundDef {
  std::string name{};
  int32_t kind = 101;
  OptText file_name{};
  float volume = 1.0f;
  int32_t group = 0;        // audio group id
  int32_t data_index = -1;  // index into the AUDO entries of its group's file
  bool empty = false;       // an empty slot: offset 0
};

// The audio data of one file ("AUDO"): each entry the whole bytes of a WAV or Ogg file; an
// absent entry is offset 0.
using AudioEntries = std::vector<std::optional<std::vector<uint8_t>>>;

// Negative fixtures of a group file, the hooks the game file has: another tag at offset 8, a
// wrong AUDO length, an entry offset or size word replaced, a cut-off file.
struct AudioGroupFaults {
  std::optional<Tag> tag{};                        // instead of "AUDO"
  std::optional<uint32_t> audo_length{};           // instead of the body's length
  std::map<size_t, uint32_t> entry_offsets{};      // entry index -> offset written
  std::map<size_t, uint32_t> entry_sizes{};        // entry index -> size word written
  std::optional<size_t> truncate_to{};             // cut the file to this many bytes
};

// An audio-group file ("audiogroup%d.dat"): FORM, length, then one AUDO chunk whose entry
// offsets count from the group file's start.
std::vector<uint8_t> WriteAudioGroupFile(const AudioEntries& entries,
                                         const AudioGroupFaults& faults = {});

// Animation curves ("ACRV", and curves embedded in sequence tracks).
struct CurvePointDef {
  float posx = 0.0f, value = 0.0f;
  float in_x = 0.0f, in_y = 0.0f;    // bezier handle towards the previous point
  float out_x = 0.0f, out_y = 0.0f;  // bezier handle towards the next point
};
struct CurveChannelDef {
  std::string name{};
  int32_t type = 0;  // 0 linear, 1 catmull-rom, 2 bezier
  int32_t iterations = 16;
  std::vector<CurvePointDef> points{};
};
struct CurveDef {
  std::string name{};
  std::vector<CurveChannelDef> channels{};
};

// Sequences ("SEQN", and the sequence a version-2 sprite may carry). Every field of the
// records is here; the keyframe block of a track follows its model name (after its first two
// characters), padded to a multiple of 4 from the file start.
struct SequenceKeyDef {  // one channel entry of a track keyframe
  int32_t channel = 0;
  int32_t sprite = -1;                                // graphic
  int32_t sound = -1, emitter = -1, mode = 0;         // audio
  float value = 0.0f;                                 // real
  uint32_t colour = 0xFFFFFFFFu;                      // colour
  int32_t curve_index = -1;                           // real, colour
  std::optional<CurveDef> curve{};                    // real, colour: embedded (its name unwritten)
  uint32_t bool_word = 0;                             // bool (low 8 bits)
  OptText text{};                                     // string
  int32_t sequence = -1;                              // sequence
  int32_t image_index = 0;                            // sprite frames
  int32_t object = -1;                                // instance
};
struct SequenceKeyframeDef {
  float frame = 0.0f;
  float length = 1.0f;
  bool stretch = false;
  bool disabled = false;
  std::vector<SequenceKeyDef> channels{};
};
struct SequenceMessageDef {  // a message-event keyframe
  float frame = 0.0f;
  float length = 0.0f;  // the reader zeroes it
  bool stretch = false, disabled = false;
  std::vector<std::pair<int32_t, std::vector<OptText>>> channels{};  // channel, messages
};
struct SequenceMomentDef {  // a moment keyframe
  float frame = 0.0f;
  float length = 0.0f;
  bool stretch = false, disabled = false;
  std::vector<std::pair<int32_t, OptText>> channels{};  // channel, function name
};
struct SequenceTagDef {
  int32_t kind = 1;    // 0 link, 1 invisible, 2 disabled, others skipped by the reader
  int32_t linked = 0;  // kind 0: the linked track's handle (reading order from 0 in its chunk)
};
struct SequenceResourceDef {
  OptText type = "TKAnimCurve";  // an embedded curve follows only for "TKAnimCurve"
  CurveDef curve{};
};
struct TrackDef {
  OptText model = "GMGraphicTrack";  // first two characters skipped by the reader
  OptText name = "";
  int32_t sub_type = 0;
  int32_t traits = 0;
  bool exclusive = false;
  std::vector<SequenceTagDef> tags{};
  std::vector<SequenceResourceDef> resources{};
  std::vector<TrackDef> tracks{};  // sub-tracks, written in this order
  int32_t interpolation = 0;       // real and colour tracks
  std::vector<SequenceKeyframeDef> keys{};
  std::optional<int32_t> key_count{};  // written in place of keys.size()
};
struct SequenceEventFunctionDef {
  int32_t event = 0;  // 0..6, or -1
  OptText function{};
};
struct SequenceDef {
  OptText name = "";
  int32_t loopmode = 0;
  float speed = 30.0f;
  int32_t speed_type = 0;
  float length = 60.0f;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1.0f;
  std::vector<SequenceMessageDef> messages{};
  std::vector<TrackDef> tracks{};  // written in this order
  std::vector<SequenceEventFunctionDef> event_functions{};
  std::vector<SequenceMomentDef> moments{};
  bool empty = false;  // an empty slot: offset 0
};

// Time lines ("TMLN"): moments of a step and the code entry their event runs.
struct TimeLineMomentDef {
  int32_t step = 0;
  int32_t code = -1;  // code entry index; -1: an event without code (event offset 0)
};
struct TimeLineDef {
  OptText name{};    // none: name offset 0
  bool empty = false;  // an empty slot (record offset 0)
  std::vector<TimeLineMomentDef> moments{};  // written in this order
};

// Paths ("PATH"): {name, kind, closed, precision, n, n x {x, y, speed}}; kind and precision
// are written as given (the reader keeps them as stored).
struct PathPointDef {
  float x = 0, y = 0, speed = 100;
};
struct PathDef {
  OptText name{};      // none: name offset 0
  bool empty = false;  // an empty slot (record offset 0)
  uint32_t kind = 0;   // 0 straight, 1 smooth
  bool closed = true;
  uint32_t precision = 4;
  std::vector<PathPointDef> points{};
  std::optional<uint32_t> point_count{};  // written in place of points.size() when set
};

// Shaders ("SHDR"): {n, n record offsets}; a record is {name, type (bit 31: the extension block
// follows), six source-text offsets (0), vertex entry, pixel entry, attribute count, attribute
// name offsets, [extension version, v >= 1: four {offset, size} pairs, v >= 2: two offsets and
// two unread words]}. An entry is a code blob, or (when the other entry is 0) an error text.
struct ShaderDef {
  OptText name{};
  bool empty = false;      // an empty slot (record offset 0)
  uint32_t type = 1;       // bits 0-30
  std::vector<uint8_t> vertex_blob{};  // EncodeShaderBlob's bytes (any bytes for bad fixtures)
  std::vector<uint8_t> pixel_blob{};
  OptText vertex_error{};  // written in place of the vertex blob when set
  OptText pixel_error{};
  std::vector<std::string> attributes{};
  std::optional<uint32_t> extension_version{};  // set: bit 31 and the extension block
};
// A code blob for one stage, made from GLSL 330 text: header {size, block count, variable count,
// sampler count, 0, input count, code size, then the offsets of the block, variable, sampler,
// reserved (0) and input tables and of the code}, tables of 20-, 32-, 12- and 20-byte entries,
// names, then the text. Read from the text: `layout(std140) uniform NAME { ... };` blocks
// (float, int, bool, vec2-4, ivec2-4, mat4 and arrays of them, std140 offsets), `uniform
// sampler2D NAME;` and, for the vertex stage, inputs `in_<SEMANTIC><index>`. Slots follow
// declaration order. Variable type codes: 1 bool, 2 int, 3 float, 5 mat4.
struct ShaderBlobResult {
  std::vector<uint8_t> bytes{};
  std::string error{};  // non-empty: the text cannot be described
  std::vector<std::string> blocks{};  // the uniform block names, in slot order
};
ShaderBlobResult EncodeShaderBlob(std::string_view glsl, bool vertex_stage);

// Texture pages ("TXTR"): the page image exactly as stored. The record layout follows the
// header: {flags, extra, data offset} when major_version is 2 or more, else {flags, data offset}.
struct TexturePageDef {
  std::vector<uint8_t> data{};  // a "RAW " block or a PNG stream (any bytes for bad fixtures)
  uint32_t flags = 0;           // bit 0 is the image loader's option flag
  uint32_t extra = 0;           // version-2 layout only; non-zero asks for mip maps
};
// "RAW " blocks: 16-byte header {magic, width, height, pixel type} then rows top to bottom.
// 32-bit pixels are written as R, G, B, A bytes from 0xAABBGGRR values; 16-bit ones are
// B5G6R5 words (pixel type 1). Fails (empty result) when the pixel count is not w x h.
std::vector<uint8_t> RawImage32(int32_t width, int32_t height, std::span<const uint32_t> pixels);
std::vector<uint8_t> RawImage16(int32_t width, int32_t height, std::span<const uint16_t> pixels);

// Texture-page entries ("TPAG"): 22-byte records of 11 int16 fields.
struct TexturePageEntryDef {
  int16_t source_x = 0;  // rectangle on the page
  int16_t source_y = 0;
  int16_t source_width = 0;
  int16_t source_height = 0;
  int16_t target_x = 0;  // where it sits inside the frame
  int16_t target_y = 0;
  int16_t target_width = 0;
  int16_t target_height = 0;
  int16_t frame_width = 0;  // untrimmed frame
  int16_t frame_height = 0;
  int16_t page = 0;  // page index in TXTR (the loader turns it into a texture id)
};

// Embedded images ("EMBI"): a name and the texture-page entry it shows.
struct EmbeddedImageDef {
  OptText name{};
  int32_t entry = -1;  // index into texture_entries; -1 writes offset 0
};

// Texture groups ("TGIN"): a name and five id lists.
struct TextureGroupDef {
  std::string name{};
  std::vector<uint32_t> textures{};  // page indices
  std::vector<uint32_t> sprites{};
  std::vector<uint32_t> skeleton_sprites{};
  std::vector<uint32_t> fonts{};
  std::vector<uint32_t> tilesets{};
};

// Asset tags ("TAGS").
enum class AssetType : int32_t {
  kObject = 0,
  kSprite = 1,
  kSound = 2,
  kRoom = 3,
  kBackground = 4,
  kPath = 5,
  kScript = 6,
  kFont = 7,
  kTimeLine = 8,
  kShader = 10,
  kSequence = 11,
  kAnimationCurve = 12,
};
struct AssetTagsDef {
  AssetType type = AssetType::kObject;
  int32_t index = 0;
  std::vector<std::string> tags{};
};
struct TagsDef {
  uint32_t version = 1;
  std::vector<std::string> extra_tags{};  // tags no asset carries yet
  std::vector<AssetTagsDef> assets{};
};

// Objects ("OBJT"). The record layout follows the header version: below 6 no physics block,
// 6 to 8 without friction, awake and kinematic, 9 and later the full block.
struct ObjectEventDef {
  int32_t type = 0;     // event type (the event table's list index)
  int32_t number = 0;   // subtype; the other object's index for collision events
  int32_t code = -1;    // code index of the event's one action
};
struct ObjectDef {
  std::string name{};
  int32_t sprite = -1;  // written as is (bit 31 may carry the marker)
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  bool physics = false;
  bool sensor = false;
  int32_t shape = 0;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t group = 0;
  float linear_damping = 0.1f;
  float angular_damping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::array<float, 2>> points{};
  std::optional<int32_t> point_count{};  // written in place of points.size() when set
  std::vector<ObjectEventDef> events{};
  bool empty = false;  // an empty slot: offset 0
};

// Result of a build: the bytes, or an error text.
struct BuildOutput {
  std::vector<uint8_t> bytes{};
  std::string error{};
  bool ok() const { return error.empty(); }
};

// The order in which the loader expects the chunks; STRG, VARI and the other pass-1 chunks sit
// where the second pass skips them.
std::span<const Tag> DefaultChunkOrder();

// Collects definitions and writes them as one FORM file. Chunks that have no definitions are
// written empty (length 0, which the loader skips) unless a raw body is set for them.
class GameDataBuilder {
 public:
  HeaderDef header;
  OptionsDef options;
  LanguageTableDef languages;
  std::vector<ExtensionPackageDef> extensions{};
  std::vector<ScriptDef> scripts{};
  std::vector<int32_t> global_init_codes{};
  std::vector<int32_t> game_end_codes{};
  std::vector<CodeEntryDef> code_entries{};
  std::vector<FunctionDef> functions{};
  VariableTableDef variables;
  std::vector<RoomDef> rooms{};
  std::vector<ObjectDef> objects{};
  std::vector<FontDef> fonts{};
  std::vector<BackgroundDef> backgrounds{};
  std::vector<SpriteDef> sprites{};
  TagsDef tags;
  std::vector<SoundDef> sounds{};
  std::vector<std::string> audio_groups{};  // AGRP names; none: no group table (all group 0)
  AudioEntries audio{};                     // AUDO of the game file (group 0's data)
  // Further groups' data (index = group id, 0 unused): WriteWithAudioGroups writes an
  // "audiogroup%d.dat" beside the output for every group above 0 that has sounds.
  std::map<int32_t, AudioEntries> group_audio{};
  std::vector<CurveDef> curves{};
  std::vector<SequenceDef> sequences{};
  std::vector<TimeLineDef> time_lines{};
  std::vector<PathDef> paths{};
  std::vector<ShaderDef> shaders{};
  std::vector<TexturePageDef> texture_pages{};
  std::vector<TexturePageEntryDef> texture_entries{};
  std::vector<EmbeddedImageDef> embedded_images{};
  uint32_t embedded_images_version = 1;  // the loader reads version 1 only
  std::vector<TextureGroupDef> texture_groups{};
  uint32_t texture_groups_version = 1;  // the loader reads versions up to 1

  // Plain-list feeds for the shared code table of the game module: each returns the index of
  // the first entry added.
  int32_t AddCodeEntries(std::span<const std::string_view> names);
  int32_t AddVariableNames(std::span<const std::string_view> names, int32_t kind = -1);
  int32_t AddFunctionNames(std::span<const std::string_view> names);

  // Interns a text in the string table (STRG); equal texts share one entry. Returns its index.
  uint32_t AddString(std::string_view text);

  // Replaces the body of a chunk (any tag in the order, e.g. "SPRT") with raw bytes.
  void SetRawChunk(std::string_view tag, std::vector<uint8_t> body);
  // Appends a raw chunk with any tag after the chunks of the order.
  void AppendRawChunk(std::string_view tag, std::vector<uint8_t> body);
  // Chunk order to write (tags not in it are not written). Defaults to DefaultChunkOrder().
  void SetChunkOrder(std::vector<Tag> order);
  // Negative fixtures: a FORM length other than the file size minus 8, and a cut-off file.
  void SetFormLengthOverride(uint32_t length) { form_length_override_ = length; }
  void SetTruncateTo(size_t size) { truncate_to_ = size; }

  BuildOutput WriteToMemory() const;
  // Writes the file; returns an empty text on success, else the error.
  std::string Write(const std::filesystem::path& path) const;
  // Write, then the audio-group files beside it.
  std::string WriteWithAudioGroups(const std::filesystem::path& path) const;

 private:
  std::vector<std::string> extra_strings_{};  // texts added by AddString, in order
  std::map<Tag, std::vector<uint8_t>> raw_bodies_{};
  std::vector<std::pair<Tag, std::vector<uint8_t>>> appended_{};
  std::optional<std::vector<Tag>> order_{};
  std::optional<uint32_t> form_length_override_{};
  std::optional<size_t> truncate_to_{};
};

// Manifest: the text form of a game data build (see tools/builder/README.md).
struct ManifestResult {
  bool ok = false;
  std::string error{};  // "manifest:LINE: message" on failure
};
// Where a manifest declared its assets, as "FILE:LINE" in index order (checks that run on the
// definitions name the line to mend).
struct ManifestSources {
  std::string manifest{};  // the file read first
  std::vector<std::string> objects{}, sprites{}, sounds{}, rooms{};
};
// Reads manifest text into the builder; file paths in it resolve against base_dir.
ManifestResult Manifest_Parse(std::string_view text, const std::filesystem::path& base_dir,
                              GameDataBuilder& out);
// Reads a manifest file; relative paths resolve against the manifest's folder. `sources`, when
// given, receives each declaration's place.
ManifestResult Manifest_Load(const std::filesystem::path& path, GameDataBuilder& out,
                             ManifestSources* sources = nullptr);

}  // namespace builder
