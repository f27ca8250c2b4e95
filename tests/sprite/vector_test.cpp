// Vector sprites from builder-made ".kzs" files and SPRT records: what the reader keeps, the
// gradient colours and textures, and hostile files (truncated, mutated, malformed) refused.
#include "sprite/vector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/files.h"
#include "data/paths.h"
#include "graphics/sprite_textures.h"
#include "host/host_fixture.h"
#include "sprite/sprite.h"
#include "texture/texture.h"
#include "vector_fixture.h"

namespace {

using builder::VectorDef;
using spritetest::Square;

class VectorTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Files_Init();
    Paths_Reset();
    std::filesystem::create_directories(dir_.path() / "game");
    std::filesystem::create_directories(dir_.path() / "save");
    Paths_SetGameDirectory(dir_.file("game"));
    Paths_SetSaveAreaRoot(dir_.file("save"));
  }
  void TearDown() override {
    Paths_Reset();
    HostTest::TearDown();
  }
  void WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    test::WriteFile(dir_.file("game/" + name), std::string(bytes.begin(), bytes.end()));
  }
  // Loads a block into a fresh sprite as a ".kzs" file would; the reason when refused.
  static std::string LoadInto(CSprite& s, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (s.LoadVectorData(bytes.data(), bytes.size(), 0, 0, false, &error)) return "";
    return error.empty() ? "refused" : error;
  }
};

TEST_F(VectorTest, FileReadsShapesTimelineAndBox) {
  struct Case {
    const char* name;
    bool versioned;
    uint32_t version;
    bool fringe;  // fringe arrays kept (version 5 and later)
  };
  const Case cases[] = {
      {"version 4 header word", false, 8, false},
      {"version 5", true, 5, true},
      {"version 8", true, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorDef d = Square(32, 0xFF0000FF);
    d.versioned = c.versioned;
    d.version = c.version;
    WriteGameFile("square.kzs", builder::EncodeVectorData(d));
    CSprite s;
    ASSERT_TRUE(s.LoadVectorFile("square.kzs", 4, 6)) << Log();
    ASSERT_NE(s.vector, nullptr);
    EXPECT_EQ(s.vector->version, c.versioned ? c.version : 4u);
    EXPECT_EQ(s.kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.height, 32);
    EXPECT_FALSE(s.precise);  // no masks
    EXPECT_EQ((SpriteRect{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (SpriteRect{0, 0, 32, 32}));
    EXPECT_EQ(s.xOrigin, 4);
    EXPECT_EQ(s.yOrigin, 6);
    EXPECT_EQ(s.boundingRadius, 38);  // truncated distance from (4, 6) to (32, 32)
    const VectorMesh& m = s.vector->items[0].subshapes[0].meshes[0];
    EXPECT_EQ(m.fillTriangles.size(), 6u);
    EXPECT_EQ(m.fillFringe.size(), c.fringe ? 8u : 0u);
    EXPECT_EQ(m.fillVertices[2], 640.0f);  // twentieths are kept as read
    EXPECT_EQ(s.vector->timeline.frames[0].objects[0].mul, (std::array<int32_t, 4>{256, 256, 256, 256}));
  }
}

TEST_F(VectorTest, MasksMakeThePreciseSizeAndDecodeRuns) {
  VectorDef d = Square(10, 0xFFFFFFFF);
  std::vector<uint8_t> mask(4 * 3, 0);
  mask[5] = mask[6] = 1;
  d.mask_width = 4;
  d.mask_height = 3;
  d.masks = {builder::EncodeRunLengthMask(mask)};
  CSprite s;
  ASSERT_EQ(LoadInto(s, builder::EncodeVectorData(d)), "");
  EXPECT_TRUE(s.precise);
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 3);
  ASSERT_TRUE(s.masksReady);
  EXPECT_EQ(s.masks[0], mask);
  // Runs that reach past the mask are ignored, not written.
  d.masks = {{0x80 | 127}};
  ASSERT_EQ(LoadInto(s, builder::EncodeVectorData(d)), "");
  EXPECT_EQ(s.masks[0], std::vector<uint8_t>(12, 0));
}

TEST_F(VectorTest, GradientColoursAndTexels) {
  VectorFillStyle f;
  f.type = VECTOR_FILL_GRADIENT;
  f.records = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
  // Each of the two terms is shifted down on its own: 127 per channel, alpha 254.
  EXPECT_EQ(Vector_GradientColour(f, 128), 0xFE7F7F7Fu);
  EXPECT_EQ(Vector_GradientColour(f, -5), 0xFF000000u);
  EXPECT_EQ(Vector_GradientColour(f, 999), 0xFFFFFFFFu);
  f.records = {{64, 0xFF0000FF}, {128, 0xFF00FF00}};
  EXPECT_EQ(Vector_GradientColour(f, 10), 0xFF0000FFu);   // before the first ratio
  EXPECT_EQ(Vector_GradientColour(f, 200), 0xFF00FF00u);  // after the last
  f.records = {{50, 0xFF0000FF}, {50, 0xFF00FF00}};
  EXPECT_EQ(Vector_GradientColour(f, 50), 0xFF0000FFu);  // equal ratios: e = 0

  f.records = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
  int32_t w = 0, h = 0;
  f.gradientKind = 1;
  std::vector<uint32_t> radial = Vector_GradientTexels(f, &w, &h);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  EXPECT_EQ(radial[31 * 64 + 31], Vector_GradientColour(f, 0));
  EXPECT_EQ(radial[31 * 64 + 0], Vector_GradientColour(f, 255));
  f.gradientKind = 0;
  std::vector<uint32_t> linear = Vector_GradientTexels(f, &w, &h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 1);
  EXPECT_EQ(linear[100], Vector_GradientColour(f, 100));
  f.gradientKind = 2;
  EXPECT_TRUE(Vector_GradientTexels(f, &w, &h).empty());
}

TEST_F(VectorTest, BitmapImagesDecodeByFormat) {
  // A 2 x 2 image in the raw and palette forms; both give red, green / blue, white.
  const std::vector<uint32_t> want = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80FFFFFF};
  // Raw: bytes 0 and 2 exchanged (blue, green, red, alpha in the file).
  const std::vector<uint8_t> raw = {0, 0, 255, 255, 0, 255, 0, 255,
                                    255, 0, 0, 255, 255, 255, 255, 128};
  EXPECT_EQ(Vector_DecodeBitmap(6, 2, 2, raw.data(), raw.size(), nullptr, 0, nullptr, 0, nullptr, 0),
            want);
  // Palette: rows padded to 4 bytes; entries' bytes 2, 1, 0, 3 make the pixel.
  const std::vector<uint8_t> indices = {0, 1, 9, 9, 2, 3, 9, 9};
  const std::vector<uint8_t> palette(raw.begin(), raw.begin() + 16);
  EXPECT_EQ(Vector_DecodeBitmap(5, 2, 2, indices.data(), indices.size(), nullptr, 0,
                                palette.data(), palette.size(), nullptr, 0),
            want);
  // Short pixel data and an index past the palette give no image.
  EXPECT_TRUE(Vector_DecodeBitmap(6, 2, 2, raw.data(), 12, nullptr, 0, nullptr, 0, nullptr, 0)
                  .empty());
  EXPECT_TRUE(Vector_DecodeBitmap(5, 2, 2, indices.data(), indices.size(), nullptr, 0,
                                  palette.data(), 12, nullptr, 0)
                  .empty());
  // A PNG block.
  builder::PackImage image{2, 2, want};
  const std::vector<uint8_t> png = builder::EncodePng(image);
  EXPECT_EQ(Vector_DecodeBitmap(3, 2, 2, png.data(), png.size(), nullptr, 0, nullptr, 0, nullptr, 0),
            want);
  EXPECT_TRUE(Vector_DecodeBitmap(10, 2, 2, raw.data(), raw.size(), nullptr, 0, nullptr, 0,
                                  nullptr, 0)
                  .empty());
}

// Files that lie about their counts, indices and images are refused whole, with a reason.
TEST_F(VectorTest, MalformedFilesAreRefused) {
  struct Case {
    const char* name;
    void (*mutate)(VectorDef&);
  };
  const Case cases[] = {
      {"triangle index past the vertices",
       [](VectorDef& d) { d.items[0].subshapes[0].meshes[0].fill_triangles[4] = 4; }},
      {"edge index past the vertices",
       [](VectorDef& d) { d.items[0].subshapes[0].meshes[0].edges[1] = 9; }},
      {"fringe index past the normals",
       [](VectorDef& d) { d.items[0].subshapes[0].meshes[0].fill_fringe_normals.resize(4); }},
      {"vertex count beyond the bytes",
       [](VectorDef& d) { d.items[0].subshapes[0].meshes[0].fill_vertex_count = 0x40000000; }},
      {"fill style past the styles", [](VectorDef& d) { d.items[0].subshapes[0].meshes[0].fill = 1; }},
      {"object names a missing item", [](VectorDef& d) { d.frames[0].objects[0].item = 3; }},
      {"item count beyond the bytes", [](VectorDef& d) { d.item_count = 0x10000000; }},
      {"frame count beyond the bytes", [](VectorDef& d) { d.frame_count = 0x7FFFFFFF; }},
      {"gradient entry without entries",
       [](VectorDef& d) {
         d.items[0].subshapes[0].fills[0] = {.type = 2, .entry = 0, .records = {{0, 0}}};
       }},
      {"bitmap entry without entries",
       [](VectorDef& d) { d.items.push_back({.kind = 2, .width = 1, .height = 1, .entry = 2}); }},
      {"palette index past the palette",
       [](VectorDef& d) {
         d.version = 7;
         d.items.push_back({.kind = 2, .format = 5, .width = 1, .height = 1, .u = {3, 0, 0, 0},
                            .w = {1, 2, 3, 4}});
       }},
      {"raw pixels short of the size",
       [](VectorDef& d) {
         d.version = 7;
         d.items.push_back({.kind = 2, .format = 6, .width = 2, .height = 2, .u = {1, 2, 3, 4}});
       }},
      {"alpha plane short of the size",
       [](VectorDef& d) {
         d.version = 7;
         d.items.push_back({.kind = 2, .format = 2, .width = 2, .height = 2, .u = {0xFF, 0xD8}});
       }},
      {"image larger than a texture",
       [](VectorDef& d) { d.items.push_back({.kind = 2, .width = 100000, .height = 1}); }},
      {"masks too large",
       [](VectorDef& d) {
         d.mask_width = 65536;
         d.mask_height = 65536;
         d.masks = {{0}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorDef d = Square(8, 0xFFFFFFFF);
    c.mutate(d);
    WriteGameFile("bad.kzs", builder::EncodeVectorData(d));
    ClearLog();
    CSprite s;
    EXPECT_FALSE(s.LoadVectorFile("bad.kzs", 0, 0));
    EXPECT_EQ(s.vector, nullptr);
    EXPECT_NE(Log().find("Vector sprite bad.kzs refused: "), std::string::npos) << Log();
  }
}

// Every prefix of a file, and files with words changed at random, load or are refused; ASan
// watches every read.
TEST_F(VectorTest, TruncatedAndMutatedFilesNeverCrash) {
  VectorDef d = Square(8, 0xFF00FF00);
  d.items[0].subshapes[0].fills.push_back(
      {.type = 2, .gradient_kind = 1, .records = {{0, 0xFF000000}, {255, 0xFFFFFFFF}}});
  d.items[0].subshapes[0].meshes.push_back(spritetest::SquareMesh(4));
  d.items[0].subshapes[0].meshes[1].fill = 1;
  d.items[0].subshapes[0].lines = {0xFF123456};
  d.frames.push_back({.objects = {{.item = 0, .depth = 1, .clip_depth = 2}, {.item = 0, .depth = 2}}});
  d.mask_width = 8;
  d.mask_height = 8;
  d.masks = {{0x80 | 63}, {0x3F}};
  const std::vector<uint8_t> whole = builder::EncodeVectorData(d);
  CSprite s;
  ASSERT_EQ(LoadInto(s, whole), "");
  // The last mask's three bytes of padding may be missing at the end of a file.
  for (size_t n = 0; n + 3 < whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_NE(LoadInto(s, cut), "") << "prefix of " << n << " bytes";
  }
  std::mt19937 random(34);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes = whole;
    for (int k = 0; k < 3; ++k) {
      const size_t at = random() % (bytes.size() / 4) * 4;
      const uint32_t word = (random() % 4 == 0) ? random() : random() % 70000;
      memcpy(bytes.data() + at, &word, 4);
    }
    LoadInto(s, bytes);
    s.Reset();
  }
}

// SPRT records of kind 1: the vector body after its frame entries, read by the real loader.
TEST_F(VectorTest, GameDataRecordsCarryVectorBodies) {
  builder::GameDataBuilder b;
  b.header.major_version = 2;
  b.rooms.push_back({.name = "rm_a"});
  b.texture_entries.push_back({.source_width = 8, .source_height = 8});
  VectorDef d = Square(16, 0xFFFFFFFF);
  d.items[0].subshapes[0].fills[0] = {.type = 2, .entry = 0, .records = {{0, 0}, {255, ~0u}}};
  builder::SpriteDef precise{.name = "spr_vec", .bbox_left = 1, .bbox_right = 2,
                             .collision_kind = 1, .origin_x = 3, .extended = true, .kind = 1,
                             .frames = {0}, .vector = d};
  builder::SpriteDef plain = precise;
  plain.name = "spr_vec_box";
  plain.collision_kind = 0;
  b.sprites = {precise, plain};
  d.items[0].subshapes[0].fills[0].entry = -1;
  b.sprites.push_back({.name = "spr_vec_gradient", .extended = true, .kind = 1, .vector = d});
  Sprite_UseTextureTable();
  ASSERT_TRUE(Load(b)) << Log();
  // Records are read before graphics start-up empties the texture table: their gradient
  // textures come with the other sprites' textures.
  VectorFillStyle& gradient = Sprite_Get(2)->vector->items[0].subshapes[0].fillStyles[0];
  EXPECT_EQ(gradient.texture, -1);
  Sprite_PrepareTextures();
  EXPECT_TRUE(Texture_Exists(gradient.texture));
  Sprite_SetTextureOps(nullptr);
  Sprite_SetHttpGet(nullptr);
  Sprite_SetInvalidateBBoxesHook(nullptr);
  const CSprite* p = Sprite_Get(0);
  ASSERT_NE(p->vector, nullptr);
  EXPECT_EQ(p->frameEntries.size(), 1u);
  EXPECT_EQ(p->vector->items[0].subshapes[0].fillStyles[0].entryIndex, 0);
  // A precise record takes the timeline's box; one that is not keeps its own.
  EXPECT_EQ(p->bboxRight, 16);
  EXPECT_EQ(p->xOrigin, 3);
  EXPECT_EQ(Sprite_Get(1)->bboxRight, 2);
  EXPECT_EQ(Sprite_Get(1)->bboxLeft, 1);

  // A body whose vector block is malformed fails the load with the reason.
  b.sprites[1].vector->frames[0].objects[0].item = 5;
  EXPECT_FALSE(Load(b));
  EXPECT_NE(Log().find("vector data: object names item 5 of 1"), std::string::npos) << Log();
}

}  // namespace
