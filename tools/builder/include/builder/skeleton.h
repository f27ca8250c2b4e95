// Skeleton fixtures: skeleton definitions in code written as skeleton JSON text, atlases as
// atlas text (in the reader's line order) with their page images as PNG streams. The writer
// knows only the formats, never the runtime that reads them; hostile variants are raw edits of
// its output.
//
// Every optional key is written only when set, so an unset key tests the reader's default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/builder.h"

namespace builder {

// ---- skeleton JSON ----

// A JSON value written as it stands (a number, "\"text\"", true, null, [..], {..}).
struct RawJson {
  std::string text;
};
RawJson JsonNumber(double value);
RawJson JsonText(const std::string& text);  // quoted and escaped
RawJson JsonBool(bool value);
RawJson JsonNull();
RawJson JsonNumbers(const std::vector<double>& values);

// Members of an object in order; values are raw JSON.
struct JsonFields {
  std::vector<std::pair<std::string, RawJson>> fields;
  JsonFields& Set(const std::string& key, RawJson value);
  JsonFields& Set(const std::string& key, double value) { return Set(key, JsonNumber(value)); }
  JsonFields& Set(const std::string& key, const char* text) { return Set(key, JsonText(text)); }
  JsonFields& Set(const std::string& key, const std::string& text) {
    return Set(key, JsonText(text));
  }
  JsonFields& Set(const std::string& key, bool value) { return Set(key, JsonBool(value)); }
  std::string Text() const;  // {"key":value,...}
};

struct SkeletonInfoDef {
  std::optional<std::string> hash{};
  std::optional<std::string> spine{};
  std::optional<float> width{}, height{};
};

struct SkeletonBoneDef {
  std::string name{};
  std::optional<std::string> parent{};
  std::optional<float> length{}, x{}, y{}, rotation{}, scale_x{}, scale_y{}, shear_x{}, shear_y{};
  std::optional<std::string> transform{};  // "normal", "onlyTranslation", ...
};

struct SkeletonSlotDef {
  std::string name{};
  std::string bone{};
  std::optional<std::string> color{};  // RRGGBBAA
  std::optional<std::string> dark{};   // RRGGBB
  std::optional<std::string> attachment{};
  std::optional<std::string> blend{};  // "additive", "multiply", "screen"
};

struct SkeletonIkDef {
  std::string name{};
  std::optional<int32_t> order{};
  std::vector<std::string> bones{};
  std::string target{};
  std::optional<bool> bend_positive{}, compress{}, stretch{}, uniform{};
  std::optional<float> mix{};
};

struct SkeletonTransformDef {
  std::string name{};
  std::optional<int32_t> order{};
  std::vector<std::string> bones{};
  std::string target{};
  std::optional<bool> local{}, relative{};
  std::optional<float> rotation{}, x{}, y{}, scale_x{}, scale_y{}, shear_y{};
  std::optional<float> rotate_mix{}, translate_mix{}, scale_mix{}, shear_mix{};
};

struct SkeletonPathDef {
  std::string name{};
  std::optional<int32_t> order{};
  std::vector<std::string> bones{};
  std::string target{};  // a slot
  std::optional<std::string> position_mode{}, spacing_mode{}, rotate_mode{};
  std::optional<float> rotation{}, position{}, spacing{}, rotate_mix{}, translate_mix{};
};

// One attachment of a skin slot; the keys of every kind, each written only when set.
struct SkeletonAttachmentDef {
  std::string key{};
  std::optional<std::string> name{}, path{}, type{};
  std::optional<float> x{}, y{}, scale_x{}, scale_y{}, rotation{}, width{}, height{};
  std::optional<std::string> color{};
  // Meshes.
  std::optional<std::vector<double>> uvs{};
  std::optional<std::vector<int32_t>> triangles{};
  std::optional<int32_t> hull{};
  std::optional<std::vector<int32_t>> edges{};
  std::optional<std::string> parent{}, skin{};
  std::optional<bool> deform{};
  // Vertex kinds: plain x, y pairs, or weighted groups {count, (bone, x, y, weight) x count}.
  std::optional<std::vector<double>> vertices{};
  std::optional<int32_t> vertex_count{};
  // Paths.
  std::optional<bool> closed{}, constant_speed{};
  std::optional<std::vector<double>> lengths{};
  // Clipping.
  std::optional<std::string> end{};
};

struct SkeletonSkinSlotDef {
  std::string slot{};
  std::vector<SkeletonAttachmentDef> attachments{};
};

struct SkeletonSkinDef {
  std::string name{};
  std::vector<SkeletonSkinSlotDef> slots{};
};

struct SkeletonEventDef {
  std::string name{};
  std::optional<int32_t> int_value{};
  std::optional<float> float_value{};
  std::optional<std::string> string_value{}, audio{};
  std::optional<float> volume{}, balance{};
};

// One key of a timeline: its time, its own fields and the curve to the next key.
struct SkeletonKeyDef {
  std::optional<float> time{};
  JsonFields fields{};
  std::optional<RawJson> curve{};  // JsonText("stepped") or JsonNumbers({cx1, cy1, cx2, cy2})
};

// A named timeline ("rotate", "color", "position", ...) or, for constraints and deforms, the
// timeline of a named constraint or attachment.
struct SkeletonTimelineDef {
  std::string name{};
  std::vector<SkeletonKeyDef> keys{};
};

// Timelines grouped under a named bone, slot, path constraint or deform slot.
struct SkeletonTimelineGroupDef {
  std::string name{};
  std::vector<SkeletonTimelineDef> timelines{};
};

struct SkeletonDeformSkinDef {
  std::string skin{};
  std::vector<SkeletonTimelineGroupDef> slots{};  // per slot: a timeline per attachment
};

struct SkeletonDrawOrderKeyDef {
  std::optional<float> time{};
  std::optional<std::vector<std::pair<std::string, int32_t>>> offsets{};  // slot, offset
};

struct SkeletonAnimationDef {
  std::string name{};
  std::vector<SkeletonTimelineGroupDef> slots{};
  std::vector<SkeletonTimelineGroupDef> bones{};
  std::vector<SkeletonTimelineDef> ik{};         // per IK constraint
  std::vector<SkeletonTimelineDef> transform{};  // per transform constraint
  std::vector<SkeletonTimelineGroupDef> paths{};
  std::vector<SkeletonDeformSkinDef> deform{};
  std::optional<std::vector<SkeletonDrawOrderKeyDef>> draw_order{};
  std::optional<std::vector<SkeletonKeyDef>> events{};
};

struct SkeletonDef {
  std::optional<SkeletonInfoDef> skeleton{};
  std::vector<SkeletonBoneDef> bones{};
  std::optional<std::vector<SkeletonSlotDef>> slots{};
  std::optional<std::vector<SkeletonIkDef>> ik{};
  std::optional<std::vector<SkeletonTransformDef>> transform{};
  std::optional<std::vector<SkeletonPathDef>> path{};
  std::optional<std::vector<SkeletonSkinDef>> skins{};
  std::optional<std::vector<SkeletonEventDef>> events{};
  std::optional<std::vector<SkeletonAnimationDef>> animations{};
};

// The skeleton JSON text, sections in the reader's order.
std::string WriteSkeletonJson(const SkeletonDef& skeleton);

// ---- atlas ----

struct AtlasRegionDef {
  std::string name{};
  bool rotate = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::optional<std::array<int32_t, 4>> split{};
  std::optional<std::array<int32_t, 4>> pad{};  // written only after a split
  std::optional<std::pair<int32_t, int32_t>> orig{};  // default: width, height
  std::pair<int32_t, int32_t> offset{0, 0};
  int32_t index = -1;
};

struct AtlasPageDef {
  std::string name{};
  std::optional<std::pair<int32_t, int32_t>> size{};  // the optional size line
  std::string format = "RGBA8888";
  std::string min_filter = "Linear", mag_filter = "Linear";
  std::string repeat = "none";
  std::vector<AtlasRegionDef> regions{};
  PackImage image{};  // the page image (EncodeAtlasPages)
};

// The atlas text; every page starts after an empty line. line_end may be "\r\n".
std::string WriteAtlasText(const std::vector<AtlasPageDef>& pages,
                           const std::string& line_end = "\n");
// One PNG stream per page from its image.
std::vector<std::vector<uint8_t>> EncodeAtlasPages(const std::vector<AtlasPageDef>& pages);
// A width x height image of one colour (0xAABBGGRR).
PackImage SolidImage(int32_t width, int32_t height, uint32_t colour);

// ---- skeleton sprites in game data ----

// The one-byte seed of the running key the skeleton texts of a sprite record are stored with.
std::string ScrambleSkeletonText(const std::string& text);

}  // namespace builder
