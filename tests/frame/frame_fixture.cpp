// The in-process runner of the frame tests (see frame_fixture.h).
#include "frame_fixture.h"

#include <cstring>

#include "camera/camera.h"
#include "font/font.h"
#include "font/text.h"
#include "frame/frame_render.h"
#include "graphics/background.h"
#include "graphics/builtins.h"
#include "graphics/sprite_textures.h"
#include "host/fonts.h"
#include "host/frame_services.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "image/codecs.h"
#include "render/display.h"
#include "render/render.h"
#include "render/surface.h"
#include "runtime/services.h"
#include "sequence/sequence.h"
#include "texture/texture.h"

namespace frametest {

CODE_TABLE_DEFINE_LINK(Provide, FRAME_TEST_CODE, FRAME_TEST_NONE, FRAME_TEST_NONE, FRAME_TEST_NONE)

EventBody g_events[6];

namespace {

RValue* RunBody(int32_t which, const char* name, CInstance* self, RValue* result) {
  compiled::Frame frame(name, self, result);
  if (g_events[which]) g_events[which](self);
  return result;
}

std::function<void(int32_t)> g_beforeFrame, g_afterDraw;
int32_t g_frame = 0, g_frames = 0;
std::vector<Frame>* g_out = nullptr;

void DrawAndRead() {
  if (g_beforeFrame) g_beforeFrame(g_frame);
  FrameRender_DrawFrame();
  Frame f;
  f.width = Display_BackBufferWidth();
  f.height = Display_BackBufferHeight();
  if (f.width * f.height <= 320 * 240) f.bytes = Screen_ReadPixels(0, 0, f.width, f.height);
  if (g_afterDraw) g_afterDraw(g_frame);
  g_out->push_back(std::move(f));
  if (++g_frame >= g_frames) Run_SetPendingRoom(ROOM_PENDING_END_GAME);
}

}  // namespace

}  // namespace frametest

#define FRAME_TEST_BODY(symbol, name)                                                         \
  RValue* frametest::symbol(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) { \
    return RunBody(CODE_##symbol, name, self, result);                                        \
  }
FRAME_TEST_CODE(FRAME_TEST_BODY)
#undef FRAME_TEST_BODY

namespace frametest {

Rgba Frame::At(int32_t x, int32_t y) const {
  Rgba p{};
  if (x < 0 || y < 0 || x >= width || y >= height || bytes.empty()) return p;
  memcpy(p.data(), bytes.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
  return p;
}

int32_t AddSprite(builder::GameDataBuilder& b, const char* name, int32_t w, int32_t h,
                  const std::vector<std::vector<uint32_t>>& frames, bool trim) {
  builder::SpriteDef s{
      .name = name, .width = w, .height = h, .bbox_right = w - 1, .bbox_bottom = h - 1};
  std::vector<builder::PackImage> images;
  for (const auto& f : frames)
    images.push_back({w, h, f});
  EXPECT_EQ(builder::PackSprite(b, s, images, trim), "");
  b.sprites.push_back(s);
  return static_cast<int32_t>(b.sprites.size()) - 1;
}

int32_t AddSolidSprite(builder::GameDataBuilder& b, const char* name, int32_t w, int32_t h,
                       uint32_t abgr, int32_t originX, int32_t originY) {
  const int32_t index =
      AddSprite(b, name, w, h, {std::vector<uint32_t>(static_cast<size_t>(w) * h, abgr)});
  b.sprites.back().origin_x = originX;
  b.sprites.back().origin_y = originY;
  return index;
}

void RunRunnerForShot(const std::string& runner, const std::string& game, const std::string& dir,
                      const std::string& gameName, Frame* shot) {
  const char* options = getenv("ASAN_OPTIONS");
  const std::string saved = options != nullptr ? options : "";
  setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  const hosttest::RunResult r =
      hosttest::RunProgram(runner, {"-game", game, "-noerrors"}, dir + "/out");
  unsetenv("XDG_DATA_HOME");
  if (options != nullptr)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string png = test::ReadFile(dir + "/" + gameName + "/shot.png");
  ASSERT_FALSE(png.empty()) << r.output;
  int32_t w = 0, h = 0;
  uint8_t* pixels = PNG_DecodeImage(png.data(), png.size(), &w, &h, false);
  ASSERT_NE(pixels, nullptr);
  *shot = Frame{w, h, std::vector<uint8_t>(pixels, pixels + size_t(w) * size_t(h) * 4)};
  ReadPNG_Cleanup(pixels);
}

void ExpectNear(Rgba got, Rgba want, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(std::abs(int{got[i]} - int{want[i]}), 2)
        << what << " channel " << i << ": got " << int{got[i]} << " want " << int{want[i]};
}

void ExpectPixels(const Frame& frame, std::initializer_list<PixelCheck> pixels) {
  for (const PixelCheck& p : pixels)
    ExpectNear(frame.At(p.x, p.y), C(p.colour), p.what);
}

builder::GameDataBuilder RunnerTest::NewGame(int32_t width, int32_t height) {
  builder::GameDataBuilder b;
  constexpr std::string_view kCode[] = CODE_TABLE_NAMES(FRAME_TEST_CODE);
  b.AddCodeEntries(kCode);
  b.header.window_width = width;
  b.header.window_height = height;
  return b;
}

void RunnerTest::SetUp() {
  HostTest::SetUp();
  for (auto& e : g_events)
    e = nullptr;
  // What the runner's entry installs.
  Background_UseTileSets();
  Texture_Install();
  Background_UseTextureTable();
  GraphicsBuiltins_Install();
  Sprite_UseTextureTable();
  Run_SetFrameHook(MainLoop_RunFrame);
  Run_SetStartGameHook(MainLoop_StartGame);
  Run_SetEndGameHook(MainLoop_EndGame);
  Font_Install();
  Sequence_Install();
  Render_Install();
  Camera_Install();
  FrameRender_Install();
  Frame_Services().drawFrame = DrawAndRead;
  Loader_SetGameModule(Provide);
}

void RunnerTest::TearDown() {
  Run_SetFrameHook(nullptr);
  Run_SetStartGameHook(nullptr);
  Run_SetEndGameHook(nullptr);
  Loader_SetGameModule(nullptr);
  FrameRender_Reset();
  Text_Shutdown();
  Font_SetMakers(nullptr);
  for (auto& e : g_events)
    e = nullptr;
  HostTest::TearDown();
}

int RunnerTest::Run(builder::GameDataBuilder& b, int32_t frames,
                    std::function<void(int32_t)> beforeFrame,
                    std::function<void(int32_t)> afterDraw) {
  const std::string game = dir_.file("game.win");
  EXPECT_EQ(b.Write(game), "");
  frames_.clear();
  g_out = &frames_;
  g_frame = 0;
  g_frames = frames;
  g_beforeFrame = std::move(beforeFrame);
  g_afterDraw = std::move(afterDraw);
  const int code = hosttest::RunMain({"tarnwick", "-game", game, "-noerrors"});
  g_beforeFrame = nullptr;
  g_afterDraw = nullptr;
  g_out = nullptr;
  return code;
}

}  // namespace frametest
