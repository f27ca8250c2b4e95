// The GIF writer: ids, palettes and frames captured from surfaces on the GL back end, the file
// read back with giflib, and the rows' registration by the game data's layer flag.
#include <gif_lib.h>

#include <cstring>

#include "graphics/builtins.h"
#include "host/host_fixture.h"
#include "host/loader.h"
#include "host/misc_builtins.h"
#include "runtime/ibuffer.h"
#include "surface_fixture.h"

namespace {

using namespace graphicstest;
using GifWriterTest = SurfaceFixture;

// A GIF file decoded whole by giflib; closed with the object.
struct Decoded {
  explicit Decoded(std::string bytes) : bytes_(std::move(bytes)) {
    int error = 0;
    gif = DGifOpen(this, Read, &error);
    if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      gif = nullptr;
    }
  }
  ~Decoded() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
  static int Read(GifFileType* g, GifByteType* out, int n) {
    auto* self = static_cast<Decoded*>(g->UserData);
    const size_t take = std::min(size_t(n), self->bytes_.size() - self->at_);
    memcpy(out, self->bytes_.data() + self->at_, take);
    self->at_ += take;
    return static_cast<int>(take);
  }
  GifFileType* gif = nullptr;

 private:
  std::string bytes_;
  size_t at_ = 0;
};

std::string UsedBytes(int32_t buffer) {
  const IBuffer* b = Buffer_Get(buffer);
  if (b == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(b->data), size_t(b->usedSize));
}

TEST_F(GifWriterTest, IdsBackgroundsAndSizeChecks) {
  for (int32_t want : {0, 1, 2}) EXPECT_EQ(Real(Call("gif_open", {N(10), N(10)})), want);
  EXPECT_EQ(GifWriter_Capacity(), 4);
  EXPECT_EQ(Real(Call("gif_save", {N(0), S("a.gif")})), 0);
  EXPECT_EQ(Real(Call("gif_open", {N(10), N(10)})), 0);
  EXPECT_EQ(Real(Call("gif_save", {N(0), S("a.gif")})), 0);
  EXPECT_EQ(Real(Call("gif_save", {N(0), S("a.gif")})), -1) << "a saved id is free";

  const Outcome widthOnly = Call("gif_open", {N(10)});
  EXPECT_EQ(widthOnly.error, "gif_open: must specify dimensions for gif");
  EXPECT_EQ(Real(widthOnly), -1);
  for (auto size : {std::pair{0, 10}, {10, -1}, {65536, 10}, {10, 65536}})
    EXPECT_EQ(Real(Call("gif_open", {N(size.first), N(size.second)})), -1) << size.first;

  const struct {
    std::vector<RValue> args;
    int32_t background;
  } colours[] = {{{N(4), N(4)}, 0}, {{N(4), N(4), N(0xFFFFFF)}, 255},
                 {{N(4), N(4), N(0x0000FF)}, 224}, {{N(4), N(4), N(0)}, 0}};
  for (const auto& c : colours) {
    const int32_t id = static_cast<int32_t>(Real(Call("gif_open", c.args)));
    EXPECT_EQ(GifWriter_BackgroundIndex(id), c.background);
  }
  EXPECT_EQ(Real(Call("gif_add_surface", {N(1), N(999), N(0)})), -1) << "no surface";
  EXPECT_EQ(Real(Call("gif_add_surface", {N(77), N(0), N(0)})), -1) << "no GIF";
}

TEST_F(GifWriterTest, FramesAtQualityZeroReadBackWithTheirBlocks) {
  const int32_t s = RedLeftSurface(16, 8);
  const int32_t g = static_cast<int32_t>(Real(Call("gif_open", {N(16), N(8)})));
  EXPECT_EQ(Real(Call("gif_add_surface", {N(g), N(s), N(25), N(0), N(0), N(0)})), 0);
  EXPECT_EQ(Real(Call("gif_add_surface", {N(g), N(s), N(65536 + 7), N(0), N(0), N(0)})), 0);
  const int32_t buffer = static_cast<int32_t>(Real(Call("gif_save_buffer", {N(g)})));
  ASSERT_GE(buffer, 0);
  const std::string bytes = UsedBytes(buffer);
  ASSERT_GT(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_EQ(uint8_t(bytes.back()), 0x3B);
  EXPECT_EQ(Buffer_Get(buffer)->position, int32_t(bytes.size()));

  Decoded d(bytes);
  ASSERT_NE(d.gif, nullptr);
  ASSERT_EQ(d.gif->ImageCount, 2);
  ASSERT_NE(d.gif->SColorMap, nullptr);
  EXPECT_EQ(d.gif->SColorMap->Colors[0].Red, 15);
  EXPECT_EQ(d.gif->SColorMap->Colors[0].Blue, 31);
  EXPECT_EQ(d.gif->SColorMap->Colors[255].Red, 239);
  EXPECT_EQ(d.gif->SColorMap->Colors[255].Blue, 223);
  const int32_t delays[] = {25, 7};  // only the low 16 bits of a delay count
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const SavedImage& f = d.gif->SavedImages[i];
    ASSERT_EQ(f.ExtensionBlockCount, 3);
    EXPECT_EQ(f.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.ExtensionBlocks[0].Bytes),
                          size_t(f.ExtensionBlocks[0].ByteCount)),
              "NETSCAPE2.0");
    EXPECT_EQ(f.ExtensionBlocks[1].Function, CONTINUE_EXT_FUNC_CODE);
    ASSERT_EQ(f.ExtensionBlocks[1].ByteCount, 3);
    EXPECT_EQ(f.ExtensionBlocks[1].Bytes[0], 1);
    EXPECT_EQ(f.ExtensionBlocks[1].Bytes[1] | f.ExtensionBlocks[1].Bytes[2], 0) << "loop 0";
    EXPECT_EQ(f.ExtensionBlocks[2].Function, GRAPHICS_EXT_FUNC_CODE);
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifExtensionToGCB(f.ExtensionBlocks[2].ByteCount, f.ExtensionBlocks[2].Bytes, &gcb),
              GIF_OK);
    EXPECT_EQ(gcb.DelayTime, delays[i]);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    ASSERT_NE(f.ImageDesc.ColorMap, nullptr);
    ASSERT_EQ(f.ImageDesc.ColorMap->ColorCount, 256);
    EXPECT_EQ(memcmp(f.ImageDesc.ColorMap->Colors, d.gif->SColorMap->Colors,
                     256 * sizeof(GifColorType)),
              0);
    EXPECT_EQ(f.RasterBits[0], 224);   // red, top-left
    EXPECT_EQ(f.RasterBits[15], 0);    // black, top-right
    EXPECT_EQ(f.RasterBits[7 * 16 + 7], 224);
  }
  Buffer_Delete(buffer);
}

TEST_F(GifWriterTest, OffsetsOutsideTheSurfaceAndQuantisedFrames) {
  const int32_t s = RedLeftSurface(24, 22);
  // Quality 0 with the GIF wholly outside: every pixel is the background index (white: 255).
  int32_t g = static_cast<int32_t>(Real(Call("gif_open", {N(8), N(8), N(0xFFFFFF)})));
  EXPECT_EQ(Real(Call("gif_add_surface", {N(g), N(s), N(1), N(100), N(-100), N(0)})), 0);
  int32_t buffer = static_cast<int32_t>(Real(Call("gif_save_buffer", {N(g)})));
  {
    Decoded d(UsedBytes(buffer));
    ASSERT_NE(d.gif, nullptr);
    const SavedImage& f = d.gif->SavedImages[0];
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(f.RasterBits[i], 255) << i;
  }
  Buffer_Delete(buffer);

  // A quantised 23 x 22 frame (506 pixels): its palette holds the red and the black it learnt.
  g = static_cast<int32_t>(Real(Call("gif_open", {N(23), N(22)})));
  const Outcome added = Call("gif_add_surface", {N(g), N(s), N(3), N(0), N(0), N(2)});
  EXPECT_EQ(added.error, "");
  EXPECT_EQ(Real(added), 0);
  buffer = static_cast<int32_t>(Real(Call("gif_save_buffer", {N(g)})));
  {
    Decoded d(UsedBytes(buffer));
    ASSERT_NE(d.gif, nullptr);
    const SavedImage& f = d.gif->SavedImages[0];
    const GifColorType red = f.ImageDesc.ColorMap->Colors[f.RasterBits[0]];
    const GifColorType black = f.ImageDesc.ColorMap->Colors[f.RasterBits[22]];
    EXPECT_GE(red.Red, 250);
    EXPECT_LE(red.Green + red.Blue, 6);
    EXPECT_LE(black.Red + black.Green + black.Blue, 6);
  }
  Buffer_Delete(buffer);

  // 20 x 20 is too small to quantise: an error, or with errors suppressed the frame all the same.
  g = static_cast<int32_t>(Real(Call("gif_open", {N(20), N(20)})));
  EXPECT_EQ(Call("gif_add_surface", {N(g), N(s), N(3), N(0), N(0), N(3)}).error, "Gif too small");
  {
    ErrorSuppressScope quiet;
    EXPECT_EQ(Real(Call("gif_add_surface", {N(g), N(s), N(3), N(0), N(0), N(1)})), 0);
  }
  buffer = static_cast<int32_t>(Real(Call("gif_save_buffer", {N(g)})));
  Decoded d(UsedBytes(buffer));
  ASSERT_NE(d.gif, nullptr);
  EXPECT_EQ(d.gif->ImageCount, 1);
  Buffer_Delete(buffer);
}

TEST_F(GifWriterTest, SavedFilesHoldExactlyTheEncodedBytes) {
  const int32_t s = RedLeftSurface(16, 8);
  auto make = [&] {
    const int32_t g = static_cast<int32_t>(Real(Call("gif_open", {N(16), N(8)})));
    Call("gif_add_surface", {N(g), N(s), N(10), N(0), N(0), N(0)});
    return g;
  };
  int32_t g = make();
  const int32_t buffer = static_cast<int32_t>(Real(Call("gif_save_buffer", {N(g)})));
  const std::string encoded = UsedBytes(buffer);
  Buffer_Delete(buffer);
  ASSERT_LT(encoded.size(), 16384u);

  g = make();
  EXPECT_EQ(Real(Call("gif_save", {N(g), S("anim/out.gif")})), 0);
  EXPECT_EQ(test::ReadFile(save_ + "/anim/out.gif"), encoded);
  EXPECT_EQ(Buffer_CountLive(), 0) << "gif_save deletes its buffer";

  // A name the save area refuses writes nothing and says so; the id is free either way.
  g = make();
  EXPECT_EQ(Real(Call("gif_save", {N(g), S("../../out.gif")})), -1);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root_).parent_path() / "out.gif"));
  EXPECT_EQ(Real(Call("gif_open", {N(4), N(4)})), g);
}

// The "Misc.." list takes the gif_* rows only from game data with the layer flag.
TEST(GifRegistration, RowsFollowTheLayerFlag) {
  GraphicsBuiltins_Install();
  for (int32_t major : {1, 2}) {
    SCOPED_TRACE(major);
    builder::GameDataBuilder b;
    b.header.major_version = major;
    Loader_SetGameData(hosttest::Build(b));
    ASSERT_TRUE(Code_Load());
    for (const char* name : {"gif_open", "gif_add_surface", "gif_save", "gif_save_buffer"}) {
      int32_t id = -1;
      EXPECT_EQ(Function_FindByName(name, &id), major >= 2) << name;
    }
    // The graphics list keeps the rows other modules own.
    for (const char* name : {"surface_create", "window_set_caption", "draw_path",
                             "display_get_sleep_margin"}) {
      int32_t id = -1;
      EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    }
    Function_FreeAll();
  }
  InitTKLFunctions_SetGifRows(nullptr);
  Loader_Init();
  ASSERT_NE(Misc_ResourceCounters().surfaces, nullptr);
  EXPECT_EQ(Misc_ResourceCounters().surfaces(), Surface_Count());
  Misc_ResourceCounters().surfaces = nullptr;
}

}  // namespace
