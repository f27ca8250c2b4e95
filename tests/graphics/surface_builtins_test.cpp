// The surface, screen, texture and display built-ins through the registry, on the GL back end
// (SDL's offscreen driver over llvmpipe): argument checks and their messages, pixels read back
// from surfaces and the back buffer, and PNG files written into the save area.
#include "graphics/sprite_textures.h"
#include "host/resource_builtins.h"
#include "image/bitmap.h"
#include "sprite/sprite.h"
#include "surface_fixture.h"

namespace {

using namespace graphicstest;
using SurfaceBuiltinsTest = SurfaceFixture;

TEST_F(SurfaceBuiltinsTest, ArgumentChecksAndTheirMessages) {
  const int32_t s = static_cast<int32_t>(Real(Call("surface_create", {N(4), N(4)})));
  ASSERT_GE(s, 0);
  const std::string kPowerOfTwo =
      "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";
  const struct {
    const char* name;
    std::vector<RValue> args;
    double result;  // -12345: no real result
    std::string error;
  } cases[] = {
      {"surface_resize", {N(s), N(8192), N(16)}, 1, ""},
      {"surface_resize", {N(s), N(16), N(8193)}, 0, "Invalid surface dimensions"},
      {"surface_resize", {N(s), N(0), N(16)}, 0, "Invalid surface dimensions"},
      {"surface_resize", {N(999), N(16), N(16)}, 0, "Surface does not exist"},
      {"surface_free", {N(-1)}, -12345, ""},
      {"surface_get_target_ext", {N(4)}, -1, ""},
      {"surface_create", {N(0), N(5)}, -1, "Can't create a surface with either a width or height of 0"},
      {"surface_create_ext", {S("x"), N(4), N(4)}, -1, "surface_create_ext() not supported"},
      {"surface_getpixel_ext", {N(999), N(0), N(0)}, 0, "Trying to use non-existing surface."},
      {"surface_copy", {N(s), N(0), N(0), N(999)}, -12345, "Trying to use non-existing surface."},
      {"surface_save", {N(999), S("a.png")}, -12345, "Trying to use non-existing surface."},
      {"texture_global_scale", {N(3)}, -12345, kPowerOfTwo},
      {"texture_global_scale", {N(0)}, -12345, kPowerOfTwo},
      {"texture_global_scale", {N(4)}, -12345, ""},
      {"display_set_timing_method", {N(2)}, -12345, ""},
      {"display_get_orientation", {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Call(c.name, c.args);
    EXPECT_EQ(o.error, c.error);
    if (c.result != -12345) {
      EXPECT_EQ(Real(o), c.result);
    } else if (c.error.empty()) {
      EXPECT_NE(o.result.Kind(), uint32_t{VALUE_REAL}) << "no result expected";
    }
  }
  EXPECT_EQ(Surface_GetWidth(s), 8192);
  EXPECT_EQ(Codec_GetTextureGlobalScale(), 4);
  // Timing: 0 sleeps, 1 counts vsyncs, 2 left it as it was.
  Call("display_set_timing_method", {N(0)});
  EXPECT_EQ(Real(Call("display_get_timing_method", {})), 0);
  Call("display_set_timing_method", {N(2)});
  EXPECT_EQ(Real(Call("display_get_timing_method", {})), 0);
  Call("display_set_timing_method", {N(1)});
  EXPECT_EQ(Real(Call("display_get_timing_method", {})), 1);
  // A bound surface is not freed; once unbound it is.
  ASSERT_EQ(Real(Call("surface_set_target", {N(s)})), 1);
  EXPECT_EQ(Real(Call("surface_get_target", {})), s);
  EXPECT_NE(Call("surface_free", {N(s)}).error.find("can not be freed"), std::string::npos);
  EXPECT_TRUE(Surface_Exists(s));
  ASSERT_EQ(Real(Call("surface_reset_target", {})), 1);
  Call("surface_free", {N(s)});
  EXPECT_EQ(Real(Call("surface_exists", {N(s)})), 0);
  // Depth switch.
  Call("surface_depth_disable", {N(1)});
  EXPECT_EQ(Real(Call("surface_get_depth_disable", {})), 1);
  Call("surface_depth_disable", {N(0)});
  EXPECT_EQ(Real(Call("surface_get_depth_disable", {})), 0);
}

TEST_F(SurfaceBuiltinsTest, PixelsReadBackSavedAsPngAndKeptInsideTheSaveArea) {
  const int32_t s = RedLeftSurface(8, 6);
  const struct {
    int32_t x, y;
    double ext;
  } pixels[] = {{0, 0, double(0xFF0000FFu)}, {3, 5, double(0xFF0000FFu)},
                {4, 0, double(0xFF000000u)}, {-1, 0, 0}, {8, 0, 0}, {0, 6, 0}};
  for (const auto& p : pixels) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(Real(Call("surface_getpixel_ext", {N(s), N(p.x), N(p.y)})), p.ext);
    EXPECT_EQ(Real(Call("surface_getpixel", {N(s), N(p.x), N(p.y)})),
              double(uint32_t(p.ext) & 0xFFFFFFu));
  }

  EXPECT_EQ(Call("surface_save", {N(s), S("shots/s.png")}).error, "");
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> decoded = DecodeSaved("shots/s.png", &w, &h);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 6);
  EXPECT_EQ(decoded, Graphics_ReadPixels(Texture_GetNativeTexture(Surface_GetTexture(s)), 0, 0, 8, 6));
  EXPECT_EQ(decoded[0], 255);
  EXPECT_EQ(decoded[4 * 4], 0);

  Call("surface_save_part", {N(s), S("part.png"), N(3), N(1), N(2), N(2)});
  const std::vector<uint8_t> part = DecodeSaved("part.png", &w, &h);
  ASSERT_EQ(w, 2);
  EXPECT_EQ(part[0], 255);  // column 3 is red, column 4 black
  EXPECT_EQ(part[4], 0);

  Call("surface_save", {N(s), S("../../x.png")});
  EXPECT_FALSE(std::filesystem::exists(root_ + "/x.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root_).parent_path() / "x.png"));

  // Copies: the red half of the source lands at (4, 0) of a black destination.
  const int32_t d = static_cast<int32_t>(Real(Call("surface_create", {N(8), N(6)})));
  ASSERT_TRUE(Surface_SetTarget(0, d));
  Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
  ASSERT_TRUE(Surface_ResetTarget());
  Call("surface_copy_part", {N(d), N(4), N(0), N(s), N(0), N(0), N(4), N(6)});
  EXPECT_EQ(Real(Call("surface_getpixel", {N(d), N(0), N(0)})), 0);
  EXPECT_EQ(Real(Call("surface_getpixel", {N(d), N(5), N(2)})), 255);
  EXPECT_EQ(Surface_StackDepth(), 0);
}

TEST_F(SurfaceBuiltinsTest, ScreenSavesAndReadsTheBackBuffer) {
  Quad(0, 0, 20, float(kH), 0xFF00FF00u);  // green strip on the left of the back buffer
  EXPECT_EQ(Real(Call("draw_getpixel", {N(2.4), N(3)})), double(0x00FF00));
  EXPECT_EQ(Real(Call("draw_getpixel_ext", {N(30), N(3)})), double(0xFF000000u));
  EXPECT_EQ(Real(Call("draw_getpixel_ext", {N(-5), N(3)})), 0);

  // x = -10 with w = 100: the strip starts at 0 and is 90 wide, then cut to the client width.
  ASSERT_EQ(Window_GetClientWidth(), kW);
  Call("screen_save_part", {S("strip.png"), N(-10), N(0), N(100), N(4)});
  int32_t w = 0, h = 0;
  std::vector<uint8_t> strip = DecodeSaved("strip.png", &w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, 4);
  Call("screen_save_part", {S("narrow.png"), N(-10), N(2), N(30), N(4)});
  strip = DecodeSaved("narrow.png", &w, &h);
  ASSERT_EQ(w, 20);
  EXPECT_EQ(strip[1], 255);  // green, opaque
  EXPECT_EQ(strip[3], 255);

  Display_State().backBufferWidth = kW;
  Display_State().backBufferHeight = kH;
  Call("screen_save", {S("screen.png")});
  strip = DecodeSaved("screen.png", &w, &h);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
}

TEST_F(SurfaceBuiltinsTest, TextureIdsAndEntryHandles) {
  const int32_t s = RedLeftSurface(8, 6);
  const Outcome texture = Call("surface_get_texture", {N(s)});
  ASSERT_EQ(texture.result.Kind(), uint32_t{VALUE_PTR});
  EXPECT_EQ(Texture_ResolveArgument(texture.result).texture, Surface_GetTexture(s));

  auto uvs = [](const Outcome& o) {
    std::vector<double> v;
    if (o.result.Kind() != VALUE_ARRAY) return v;
    for (int32_t i = 0; i < Array_GetLength(o.result.arr); ++i) v.push_back(Array_GetElement(o.result.arr, i)->real);
    return v;
  };
  const std::vector<double> kDefault = {0, 0, 1, 1, 0, 0, 1, 1};
  // A trimmed entry on a 16 x 8 page: source (4, 2) 6 x 3, placed at (1, 2) in a 10 x 5 frame.
  const int32_t page = Texture_CreateEmpty(16, 8, false, false, 0);
  ASSERT_GE(page, 0);
  CTexturePageEntry entry;
  const int16_t fields[11] = {4, 2, 6, 3, 1, 2, 6, 3, 10, 5, int16_t(page)};
  for (int f = 0; f < 11; ++f) entry.Set(CTexturePageEntry::Field(f), fields[f]);
  RValue handle;
  TextureEntry_ToValue(&entry, &handle);
  const std::vector<double> want = {4.0 / 16, 2.0 / 8, 10.0 / 16, 5.0 / 8, 1, 2, 0.6, 0.6};
  EXPECT_EQ(uvs(Call("texture_get_uvs", {handle})), want);
  EXPECT_EQ(uvs(Call("texture_get_uvs", {texture.result})), kDefault);
  for (double invented : {16385.0, 2147483647.0, -5.0}) {
    RValue p;
    p.kind = VALUE_PTR;
    p.v64 = static_cast<int64_t>(invented);
    EXPECT_EQ(uvs(Call("texture_get_uvs", {p})), kDefault) << invented;
    EXPECT_EQ(uvs(Call("texture_get_uvs", {N(invented)})), kDefault) << invented;
    EXPECT_EQ(Real(Call("texture_get_width", {p})), 1) << invented;
  }
  TextureEntry_Forget(&entry);
  EXPECT_EQ(uvs(Call("texture_get_uvs", {handle})), kDefault);
  EXPECT_EQ(Real(Call("texture_get_width", {N(page)})), 1);
}

// sprite_get_texture and sprite_get_uvs hand out a frame's entry; a sub-image past the frame
// count wraps for the UVs; a missing or vector sprite is a script error.
TEST_F(SurfaceBuiltinsTest, SpriteTexturesAndUVs) {
  const int32_t page = Texture_CreateEmpty(16, 8, false, false, 0);
  ASSERT_GE(page, 0);
  std::vector<CTexturePageEntry> entries(5);
  const int32_t index = Sprite_CreateFromSurface();
  CSprite* sprite = Sprite_Get(index);
  ASSERT_NE(sprite, nullptr);
  sprite->frameCount = 5;
  for (int16_t k = 0; k < 5; ++k) {
    const int16_t fields[11] = {k, 0, 2, 8, 0, 0, 2, 8, 2, 8, int16_t(page)};
    for (int f = 0; f < 11; ++f) entries[k].Set(CTexturePageEntry::Field(f), fields[f]);
    sprite->frameEntries.push_back(&entries[k]);
  }
  const Outcome third = Call("sprite_get_uvs", {N(index), N(7)});
  ASSERT_EQ(third.result.Kind(), uint32_t{VALUE_ARRAY});
  EXPECT_EQ(Array_GetElement(third.result.arr, 0)->real, 2.0 / 16) << "7 on 5 frames is frame 2";
  const Outcome texture = Call("sprite_get_texture", {N(index), N(1)});
  ASSERT_EQ(texture.result.Kind(), uint32_t{VALUE_PTR});
  EXPECT_EQ(Texture_ResolveArgument(texture.result).entry, &entries[1]);
  EXPECT_EQ(Call("sprite_get_texture", {N(index + 1), N(0)}).error,
            "Trying to get texture from non-existing sprite.");
  sprite->kind = SPRITE_KIND_VECTOR;
  EXPECT_EQ(Call("sprite_get_texture", {N(index), N(0)}).error,
            "sprite_get_texture: not supported for vector sprites");
  EXPECT_EQ(Call("sprite_get_uvs", {N(index), N(0)}).error,
            "sprite_get_uvs: not supported for vector sprites");
  for (CTexturePageEntry& e : entries) TextureEntry_Forget(&e);
  Sprite_FreeAll();
}

// sprite_create_from_surface and sprite_add_from_surface with the renderer's surface hook, as
// start-up installs it: a rectangle's pixels become a frame, a rectangle that cannot be copied
// still leaves a new (empty) sprite, and only sprites holding bitmaps take more frames.
TEST_F(SurfaceBuiltinsTest, SpritesFromSurfaceRectangles) {
  Surface_InstallSpriteHooks();
  Function_Resource_Register(ResourceRowOptions{});
  const int32_t s = RedLeftSurface(8, 6);
  const int32_t before = Sprite_GetCount();
  // x 2..5 of the red-left surface: two red columns, then two black ones.
  const double made = Real(Call("sprite_create_from_surface",
                                {N(s), N(2), N(1), N(4), N(3), N(0), N(0), N(1), N(2)}));
  ASSERT_EQ(made, before);
  const CSprite* sprite = Sprite_Get(int32_t(made));
  ASSERT_EQ(sprite->frameCount, 1);
  EXPECT_EQ(std::make_pair(sprite->width, sprite->height), std::make_pair(4, 3));
  EXPECT_EQ(std::make_pair(sprite->xOrigin, sprite->yOrigin), std::make_pair(1, 2));
  const uint32_t* frame = sprite->bitmaps[0]->Pixels();
  EXPECT_EQ(std::vector<uint32_t>(frame, frame + 4),
            (std::vector<uint32_t>{0xFF0000FFu, 0xFF0000FFu, 0xFF000000u, 0xFF000000u}));

  const double empty = Real(Call("sprite_create_from_surface",
                                 {N(999), N(0), N(0), N(4), N(4), N(0), N(0), N(0), N(0)}));
  EXPECT_EQ(empty, made + 1);
  EXPECT_EQ(Sprite_Get(int32_t(empty))->frameCount, 0);
  EXPECT_STREQ(Sprite_GetName(int32_t(empty)), ("__newsprite" + std::to_string(int(empty))).c_str());

  const int32_t vector = Sprite_CreateFromSurface();
  Sprite_Get(vector)->kind = SPRITE_KIND_VECTOR;
  const struct {
    double sprite;
    std::string error;
    int32_t frames;  // of the target afterwards
  } adds[] = {
      {made, "", 2},
      {999, "", 0},
      {empty, "sprite_add_from_surface() requires the destination sprite to have been duplicated", 0},
      {double(vector), "sprite_add_from_surface: not supported with vector sprites", 0},
  };
  for (const auto& a : adds) {
    SCOPED_TRACE(a.sprite);
    EXPECT_EQ(Call("sprite_add_from_surface", {N(a.sprite), N(s), N(0), N(0), N(8), N(6), N(0), N(0)})
                  .error,
              a.error);
    if (const CSprite* t = Sprite_Get(int32_t(a.sprite))) {
      EXPECT_EQ(t->frameCount, a.frames);
    }
  }
  // The added frame is the whole surface scaled to the sprite's size: red on the left.
  EXPECT_EQ(sprite->bitmaps[1]->GetWidth(), 4);
  EXPECT_EQ(sprite->bitmaps[1]->Pixels()[0], 0xFF0000FFu);
  Sprite_FreeAll();
}

// A texture made or filled in the middle of a frame leaves the textures bound on the stages as
// they were: a primitive keeps its colour, a sprite shows its own image, and a surface drawn into
// never samples itself.
TEST_F(SurfaceBuiltinsTest, TexturesMadeMidFrameLeaveTheBoundStagesAlone) {
  Render_InstallSpriteDrawing();
  Sprite_UseTextureTable();
  Surface_InstallSpriteHooks();
  Function_Resource_Register(ResourceRowOptions{});
  auto surface = [] { return int32_t(Real(Call("surface_create", {N(8), N(8)}))); };
  auto pixel = [](int32_t s, int32_t x, int32_t y) {
    return uint32_t(Real(Call("surface_getpixel_ext", {N(s), N(x), N(y)})));
  };
  // Cleared to black, then a white rectangle or the sprite at the top left.
  auto draw = [](int32_t target, double sprite) {
    EXPECT_EQ(Real(Call("surface_set_target", {N(target)})), 1);
    Call("draw_clear", {N(0)});
    Call("draw_set_colour", {N(0xFFFFFF)});
    if (sprite < 0) Call("draw_rectangle", {N(0), N(0), N(7), N(7), N(0)});
    else Call("draw_sprite", {N(sprite), N(0), N(0), N(0)});
    EXPECT_EQ(Real(Call("surface_reset_target", {})), 1);
  };
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu, kBlack = 0xFF000000u;

  const int32_t s = surface();
  draw(s, -1);
  const int32_t t = surface();
  draw(t, -1);
  EXPECT_EQ(pixel(s, 3, 3), kWhite);
  EXPECT_EQ(pixel(t, 3, 3), kWhite) << "a new surface drawn white";

  // A sprite of a red-left surface (red columns 0..3), made after a primitive was drawn.
  const double sprite = Real(Call("sprite_create_from_surface",
                                  {N(RedLeftSurface(8, 8)), N(0), N(0), N(8), N(8), N(0), N(0),
                                   N(0), N(0)}));
  ASSERT_GE(sprite, 0);
  draw(t, -1);
  EXPECT_EQ(pixel(t, 6, 3), kWhite) << "a primitive after a sprite made from a surface";

  draw(s, sprite);
  const int32_t u = surface();
  draw(u, sprite);
  for (int32_t target : {s, u}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(pixel(target, 1, 3), kRed);
    EXPECT_EQ(pixel(target, 6, 3), kBlack);
  }
  Sprite_FreeAll();
  Sprite_SetDrawOps(nullptr);
  Sprite_SetTextureOps(nullptr);
}

// surface_copy turns alpha blending on or off by the destination's id, as it always has: a copy
// into surface 0 replaces the pixels, a copy into any other surface blends over them.
TEST_F(SurfaceBuiltinsTest, CopyBlendsByTheDestinationsId) {
  auto filled = [](uint32_t word) {
    const int32_t s = Surface_Create(2, 2);
    const std::vector<uint32_t> words(4, word);
    Graphics_WritePixels(reinterpret_cast<const uint8_t*>(words.data()), 16,
                         Texture_GetNativeTexture(Surface_GetTexture(s)), 0, 0, 2, 2);
    return s;
  };
  const int32_t zero = filled(0xFFFF0000u);  // opaque blue
  ASSERT_EQ(zero, 0);
  const int32_t other = filled(0xFFFF0000u);
  const int32_t source = filled(0x800000FFu);  // half-transparent red
  for (int32_t dest : {zero, other}) Call("surface_copy", {N(dest), N(0), N(0), N(source)});
  const uint32_t replaced = uint32_t(Real(Call("surface_getpixel_ext", {N(zero), N(1), N(1)})));
  const uint32_t blended = uint32_t(Real(Call("surface_getpixel_ext", {N(other), N(1), N(1)})));
  EXPECT_EQ(replaced, 0x800000FFu);
  EXPECT_NEAR(double(blended & 255), 128, 2);           // red: half of the source
  EXPECT_NEAR(double((blended >> 16) & 255), 127, 2);  // blue: half of what was there
}

}  // namespace
