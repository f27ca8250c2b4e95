// The drawing built-ins through the registry on the GL back end (SDL's offscreen driver over
// llvmpipe): the draw state and colours, argument checks, the user primitive's texture
// argument, pixels of a filled rectangle, the sprite and surface drawing built-ins with their
// messages, draw_path, and the direct-call forms against the registry calls.
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/draw_state.h"
#include "path/path.h"
#include "render/primitives.h"
#include "room/instance.h"
#include "runtime/compiled.h"
#include "sprite/sprite.h"
#include "host/paths.h"
#include "sprite/vector_fixture.h"
#include "surface_fixture.h"

namespace {

using namespace graphicstest;

class DrawBuiltinsTest : public SurfaceFixture {
 protected:
  void SetUp() override {
    SurfaceFixture::SetUp();
    Draw_ResetProcessState();
    Draw_Init();
    Draw_PrimitiveReset();
    Render_InstallSpriteDrawing();
    Graphics_InstallDirectCalls();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    for (CTexturePageEntry& e : entries_) TextureEntry_Forget(&e);
    Sprite_FreeAll();
    Sprite_SetDrawOps(nullptr);
    Path_FreeAll();
    Draw_PrimitiveReset();
    Draw_ResetProcessState();
    Compiled_DirectCalls() = DirectCalls{};
    SurfaceFixture::TearDown();
  }
  // The pending batch's bytes, then an empty batch.
  std::vector<uint8_t> Pending() {
    const PendingBatch p = VertexBuilder_Pending();
    std::vector<uint8_t> out;
    if (p.type != -1) out.assign(p.data, p.data + size_t(p.count) * size_t(p.format));
    VertexBuilder_Flush();
    return out;
  }
  // A sprite of `frames` 4 x 4 frames side by side on one 64 x 4 page: frame k's quad has the
  // left texture coordinate k x 4 / 64.
  int32_t FramedSprite(int32_t frames) {
    const int32_t page = Texture_CreateEmpty(64, 4, false, false, 0);
    const int32_t index = Sprite_CreateFromSurface();
    CSprite* sprite = Sprite_Get(index);
    sprite->frameCount = frames;
    sprite->width = sprite->height = 4;
    entries_.resize(size_t(frames));
    for (int16_t k = 0; k < frames; ++k) {
      const int16_t f[11] = {int16_t(4 * k), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
      for (int i = 0; i < 11; ++i) entries_[k].Set(CTexturePageEntry::Field(i), f[i]);
      sprite->frameEntries.push_back(&entries_[k]);
    }
    return index;
  }
  // The left texture coordinate of the first vertex pending, as a frame number.
  int32_t DrawnFrame() {
    const std::vector<uint8_t> bytes = Pending();
    if (bytes.size() < 24) return -1;
    float u;
    memcpy(&u, bytes.data(), 4);
    return static_cast<int32_t>(std::lround(u * 64.0f / 4.0f));
  }
  std::vector<CTexturePageEntry> entries_;
};

TEST_F(DrawBuiltinsTest, DrawStateAndColours) {
  EXPECT_EQ(Real(Call("draw_get_circle_precision", {})), 24);
  for (auto [set, stored] : {std::pair{1, 4}, {65, 64}, {30, 28}}) {
    Call("draw_set_circle_precision", {N(set)});
    EXPECT_EQ(Real(Call("draw_get_circle_precision", {})), stored) << set;
  }
  for (auto [set, read] : {std::pair{0.5, 127.0 / 255.0}, {2.0, 1.0}, {-1.0, 0.0}}) {
    Call("draw_set_alpha", {N(set)});
    EXPECT_FLOAT_EQ(float(Real(Call("draw_get_alpha", {}))), float(read)) << set;
  }
  Call("draw_set_colour", {N(0x7F123456)});
  EXPECT_EQ(Real(Call("draw_get_colour", {})), 0x123456);

  // Each colour built-in answers alike under its colour and color names.
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  } cases[] = {
      {"make_colour_rgb", {256, 0, 0}, 256},
      {"make_colour_rgb", {255, 1, 2}, 255 + 256 + 2 * 65536},
      {"colour_get_hue", {0xFF0000}, 170},
      {"colour_get_saturation", {0}, 0},
      {"colour_get_value", {0xFFFFFF}, 255},
      {"colour_get_red", {0x123456}, 0x56},
      {"colour_get_green", {0x123456}, 0x34},
      {"colour_get_blue", {0x123456}, 0x12},
      {"make_colour_hsv", {0, 255, 255}, 0x0000FF},
      {"make_colour_hsv", {300, 300, 300}, 0x0000FF},
      {"merge_colour", {0x000000, 0xFFFFFF, 0.5}, 0x808080},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double v : c.args) args.push_back(N(v));
    std::string color = c.name;
    color.replace(color.find("colour"), 6, "color");
    EXPECT_EQ(Real(Call(c.name, args)), c.result) << c.name;
    EXPECT_EQ(Real(Call(color.c_str(), args)), c.result) << color;
  }
  EXPECT_EQ(Real(Call("draw_enable_skeleton_blendmodes", {N(1)})), -1);
  EXPECT_EQ(Real(Call("draw_get_enable_skeleton_blendmodes", {})), 1);
  Call("draw_set_swf_aa_level", {N(3)});
  EXPECT_EQ(Real(Call("draw_get_swf_aa_level", {})), 1);
}

TEST_F(DrawBuiltinsTest, ArgumentChecksAndTheIllegalTexture) {
  EXPECT_EQ(Call("draw_rectangle", {N(0), N(0)}).error, "draw_rectangle :: takes 5 arguments");
  EXPECT_EQ(Call("draw_sprite_general", {N(0)}).error,
            "draw_sprite_general :: takes 16 arguments");
  EXPECT_TRUE(Pending().empty()) << "nothing drawn";

  EXPECT_EQ(Call("draw_primitive_begin_texture", {N(4), N(5)}).error,
            "Illegal texture supplied.");
  EXPECT_EQ(Call("draw_primitive_begin_texture", {N(4), N(-1)}).error, "");
  // An entry handle that died is refused, never read.
  CTexturePageEntry* dying = new CTexturePageEntry{};
  RValue handle;
  TextureEntry_ToValue(dying, &handle);
  TextureEntry_Forget(dying);
  delete dying;
  EXPECT_EQ(Call("draw_primitive_begin_texture", {N(4), handle}).error,
            "Illegal texture supplied.");
  // A live one is taken.
  const int32_t sprite = FramedSprite(1);
  const Outcome texture = Call("sprite_get_texture", {N(sprite), N(0)});
  EXPECT_EQ(Call("draw_primitive_begin_texture", {N(4), texture.result}).error, "");
}

TEST_F(DrawBuiltinsTest, AFilledRectangleLightsPixelsZeroToTen) {
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  Call("draw_set_colour", {N(0xFFFFFF)});
  Call("draw_rectangle", {N(0), N(0), N(10), N(10), N(0)});
  VertexBuilder_Flush();
  for (int32_t i = 0; i <= 11; ++i) {
    const uint32_t lit = i <= 10 ? 0xFFFFFFu : 0u;
    EXPECT_EQ(Graphics_ReadPixel(i, 5) & 0xFFFFFFu, lit) << "x " << i;
    EXPECT_EQ(Graphics_ReadPixel(5, i) & 0xFFFFFFu, lit) << "y " << i;
  }
}

TEST_F(DrawBuiltinsTest, SpriteDrawingAndItsMessages) {
  const int32_t sprite = FramedSprite(3);
  CInstance* self = new CInstance(100001, -1, 0, 0);
  self->SetImageIndex(2.7f);
  self->spriteIndex = sprite;

  // Sub-image -1 is the instance's current frame, rounded down; the direct form agrees.
  RValue* none[1] = {};
  RValue result;
  auto callAs = [&](const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName(name, &id));
    std::vector<RValue*> p;
    for (RValue& a : args) p.push_back(&a);
    Function_CallByIndex(self, self, result, int32_t(p.size()), id, p.empty() ? none : p.data());
  };
  callAs("draw_sprite", {N(sprite), N(-1), N(10), N(10)});
  const std::vector<uint8_t> registry = Pending();
  ASSERT_EQ(registry.size(), 6u * 24u);
  float u;
  memcpy(&u, registry.data(), 4);
  EXPECT_FLOAT_EQ(u, 8.0f / 64.0f) << "frame 2";
  compiled::Draw_Sprite(self, sprite, -1, 10, 10);
  EXPECT_EQ(Pending(), registry);

  // draw_self draws the instance's frame too, and leaves no instance being drawn.
  callAs("draw_self", {});
  EXPECT_EQ(DrawnFrame(), 2);
  EXPECT_EQ(Sprite_DrawingInstance(), nullptr);

  // A missing sprite: the registry's message, or the direct form's console line.
  EXPECT_EQ(Call("draw_sprite", {N(99), N(0), N(0), N(0)}).error,
            "Trying to draw non-existing sprite.");
  EXPECT_EQ(Call("draw_sprite_pos", {N(99), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0),
                                     N(1)}).error,
            "Trying to draw non-existing sprite.");
  console_.text.clear();
  compiled::Draw_Sprite(nullptr, 99, 0, 0, 0);
  EXPECT_EQ(console_.Text(), "Unable to render sprite 99\n");
  // Outside any room the tiled forms draw and report nothing, even for a missing sprite.
  EXPECT_EQ(Call("draw_sprite_tiled", {N(sprite), N(0), N(0), N(0)}).error, "");
  EXPECT_EQ(Call("draw_sprite_tiled", {N(99), N(0), N(0), N(0)}).error, "");
  EXPECT_TRUE(Pending().empty());

  // The part, general and corner forms refuse vector and skeleton sprites by name.
  Sprite_Get(sprite)->kind = SPRITE_KIND_VECTOR;
  std::vector<RValue> general = {N(sprite), N(0)};
  for (int i = 0; i < 14; ++i) general.push_back(N(1));
  EXPECT_EQ(Call("draw_sprite_general", general).error,
            "draw_sprite_general: not supported for vector sprites");
  Sprite_Get(sprite)->kind = SPRITE_KIND_SKELETON;
  EXPECT_EQ(Call("draw_sprite_part", {N(sprite), N(0), N(0), N(0), N(1), N(1), N(0), N(0)}).error,
            "draw_sprite_part: not supported for skeleton based sprites");
  Sprite_Get(sprite)->kind = SPRITE_KIND_BITMAP;
  self->spriteIndex = -1;
  EXPECT_EQ(Call("draw_self", {}).error, "Trying to draw non-existing sprite.");
}

TEST_F(DrawBuiltinsTest, SurfacesPathsAndTheDirectForms) {
  EXPECT_EQ(Call("draw_surface", {N(99), N(0), N(0)}).error, "Trying to use non-existing surface.");
  EXPECT_EQ(Call("draw_surface_part", {N(99), N(0), N(0), N(1), N(1), N(0), N(0)}).error,
            "Trying to use non-existing surface.");
  EXPECT_EQ(Call("draw_surface_tiled", {N(99), N(0), N(0)}).error, "") << "outside any room";
  const int32_t s = static_cast<int32_t>(Real(Call("surface_create", {N(8), N(8)})));
  EXPECT_EQ(Call("draw_surface_stretched", {N(s), N(0), N(0), N(4), N(4)}).error, "");
  EXPECT_EQ(Pending().size(), 6u * 24u);

  const int32_t path = Path_Add();
  ASSERT_TRUE(Path_Delete(path));
  EXPECT_EQ(Call("draw_path", {N(path), N(0), N(0), N(1)}).error,
            "Trying to drawn non-existing path.");
  EXPECT_EQ(Call("draw_path", {N(path)}).error, "draw_path :: takes 4 arguments");
  EXPECT_EQ(Call("surface_getpixel", {N(0)}).error, "surface_getpixel :: takes 3 arguments");

  // The direct forms write what the registry calls write.
  Call("draw_set_colour", {N(0x00FF00)});
  Call("draw_set_alpha", {N(0.5)});
  Call("draw_rectangle", {N(2), N(3), N(20), N(9), N(0)});
  const std::vector<uint8_t> registry = Pending();
  compiled::Draw_SetColour(0x00FF00);
  compiled::Draw_SetAlpha(0.5f);
  compiled::Draw_Rectangle(2, 3, 20, 9, false);
  EXPECT_EQ(Pending(), registry);
  ASSERT_FALSE(registry.empty());
  uint32_t colour;
  memcpy(&colour, registry.data() + 8, 4);
  EXPECT_EQ(colour, 0x7F00FF00u);
}

// draw_roundrect_ext and draw_triangle read their outline as a real, set when above 0 (0.4 is);
// the others read a bool (0.4 is not).
TEST_F(DrawBuiltinsTest, RealOutlineArguments) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    int32_t kind;
  };
  std::vector<Case> cases;
  for (auto [outline, kind] : {std::pair{0.4, kPrLineStrip}, {-1.0, kPrTriangleFan}}) {
    cases.push_back(
        {"draw_roundrect_ext", {N(0), N(0), N(20), N(20), N(5), N(5), N(outline)}, kind});
    cases.push_back({"draw_triangle",
                     {N(0), N(0), N(9), N(0), N(0), N(9), N(outline)},
                     kind == kPrLineStrip ? kPrLineStrip : kPrTriangleList});
  }
  // A bool outline: 0.4 is not set.
  cases.push_back({"draw_rectangle", {N(0), N(0), N(9), N(9), N(0.4)}, kPrTriangleFan});
  for (Case& c : cases) {
    EXPECT_EQ(Call(c.name, c.args).error, "") << c.name;
    EXPECT_EQ(VertexBuilder_Pending().type, c.kind) << c.name;
    VertexBuilder_Flush();
  }
}

// A vector sprite through the registry: the simple and stretched forms draw its triangles,
// the part, general and corner forms refuse it by name.
TEST_F(DrawBuiltinsTest, VectorSpritesThroughTheSpriteBuiltins) {
  const int32_t index = Sprite_CreateFromSurface();
  CSprite* sprite = Sprite_Get(index);
  const auto bytes = builder::EncodeVectorData(spritetest::Square(8, 0xFF0000FFu));
  std::string error;
  ASSERT_TRUE(sprite->LoadVectorData(bytes.data(), bytes.size(), 0, 0, false, &error)) << error;
  ASSERT_EQ(sprite->kind, SPRITE_KIND_VECTOR);
  VertexBuilder_Flush();
  const uint32_t before = VertexBuilder_DrawCalls();
  // Flushed one by one: two draws of one triangle list would otherwise share a batch.
  EXPECT_EQ(Call("draw_sprite", {N(index), N(0), N(4), N(4)}).error, "");
  VertexBuilder_Flush();
  EXPECT_EQ(Call("draw_sprite_stretched", {N(index), N(0), N(0), N(0), N(16), N(16)}).error, "");
  VertexBuilder_Flush();
  EXPECT_GE(VertexBuilder_DrawCalls(), before + 2) << "both drew";
  const std::vector<std::pair<const char*, size_t>> refused = {
      {"draw_sprite_general", 16}, {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12},
      {"draw_sprite_pos", 11}};
  for (auto [name, count] : refused) {
    std::vector<RValue> args = {N(index), N(0)};
    while (args.size() < count) args.push_back(N(1));
    EXPECT_EQ(Call(name, args).error, std::string(name) + ": not supported for vector sprites");
  }
}

}  // namespace
