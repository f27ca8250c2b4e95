// Surfaces on the recording fake: the table's ids, the target stack with its limits and
// messages, what a push and pop do to viewport, view and render targets, freeing, and the
// drawing back ends.
#include "render/surface.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_fixture.h"
#include "host/display.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/vertex_builder.h"
#include "runtime/error.h"
#include "texture/texture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace surface_test {

namespace {

using rendertest::FakeTest;

constexpr const char* kFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
constexpr const char* kTargetsFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

// What the version-2 view hooks were asked.
struct ViewCalls {
  int defaults = 0, restores = 0, gui = 0;
  bool guiDrawing = false;
  float lastDefault[4] = {};
};
ViewCalls g_calls;
const SurfaceViewOps kViewOps = {
    [](float area[5], float view[16], float projection[16]) {
      for (int i = 0; i < 5; ++i) area[i] = 100.0f + i;
      for (int i = 0; i < 16; ++i) view[i] = projection[i] = 0.0f;
      return true;
    },
    [](float x, float y, float w, float h, float) {
      ++g_calls.defaults;
      const float r[4] = {x, y, w, h};
      std::copy(r, r + 4, g_calls.lastDefault);
    },
    [](const float area[5], const float*, const float*) {
      ++g_calls.restores;
      EXPECT_EQ(area[0], 100.0f);
    },
    [] { return g_calls.guiDrawing; },
    [] { ++g_calls.gui; },
};

class SurfaceTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Render_InstallTextureNatives();
    Graphics_ResetForTests();
    Surface_ResetForTests();
    RenderTarget_Reset();
    g_calls = ViewCalls{};
    Graphics_SetViewport(0, 0, 64, 48);
    Graphics_SetViewArea(0, 0, 64, 48, 0);
  }
  void TearDown() override {
    Surface_FreeAll();
    Surface_ResetForTests();
    RenderTarget_Reset();
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  // The message a call raised, or "" when it raised none.
  template <class F>
  static std::string Raised(F f) {
    try {
      f();
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(SurfaceTest, IdsComeFromACounterThatSkipsFreedOnesAndBadSizesAreRefusedUnmade) {
  EXPECT_EQ(Surface_Create(8, 8), 0);
  EXPECT_EQ(Surface_Create(8, 8), 1);
  EXPECT_EQ(Surface_Create(8, 8), 2);
  Surface_Free(1);
  EXPECT_FALSE(Surface_Exists(1));
  EXPECT_EQ(Surface_GetWidth(1), -1);
  EXPECT_EQ(Surface_GetTexture(1), -1);
  EXPECT_EQ(Surface_Create(8, 4), 3);
  EXPECT_EQ(Surface_GetHeight(3), 4);
  EXPECT_EQ(Surface_Count(), 3);
  // Made again under its own id, a surface gives up its old texture.
  const int32_t old = Surface_GetTexture(3);
  EXPECT_EQ(Surface_Create(2, 2, 3), 3);
  EXPECT_EQ(Surface_GetWidth(3), 2);
  EXPECT_TRUE(Surface_GetTexture(3) == old || !Texture_Exists(old));
  EXPECT_EQ(Surface_Create(2, 2, 50), -1);
  // Sizes no texture can have: nothing allocated, no id taken.
  const int32_t textures = Texture_Count();
  struct Size {
    int32_t w, h;
  };
  for (const Size s : {Size{0, 8}, Size{8, 0}, Size{-1, 8}, Size{100000, 100000}}) {
    EXPECT_EQ(Surface_Create(s.w, s.h), -1) << s.w << " x " << s.h;
  }
  EXPECT_EQ(Texture_Count(), textures);
  EXPECT_EQ(Surface_Create(8, 8), 4);
  // Resizing to a refused size drops the surface rather than keeping one without a texture.
  EXPECT_FALSE(Surface_Resize(4, 0, 0));
  EXPECT_FALSE(Surface_Exists(4));
  // A created surface's texture is a render target with a depth buffer while the setting is on.
  CNativeTexture* t = Texture_GetNativeTexture(Surface_GetTexture(0));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->target);
  EXPECT_TRUE(t->depthBuffer);
  Surface_SetDepthEnabled(false);
  EXPECT_FALSE(Texture_GetNativeTexture(Surface_GetTexture(Surface_Create(4, 4)))->depthBuffer);
  // When the texture table frees every texture the records go too, so none names a texture id
  // that a later texture takes; ids still come from the same counter.
  ASSERT_TRUE(Surface_SetTarget(0, 0));
  Texture_FreeAll();
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_FALSE(Surface_Exists(0));
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(RenderTarget_Level(), 0);
  EXPECT_EQ(Surface_Create(8, 8), 6);
}

TEST_F(SurfaceTest, TheStackHoldsSeventeenEntriesAndTheTargetsSevenDifferentSurfaces) {
  const int32_t s = Surface_Create(16, 8);
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(Surface_SetTarget(0, s)) << i;
  EXPECT_EQ(Raised([&] { Surface_SetTarget(0, s); }), kFull);
  // Every slot is refused once the stack is full.
  EXPECT_EQ(Raised([&] { Surface_SetTarget(2, s); }), kFull);
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(RenderTarget_Level(), 0);

  // The render-target stack has 8 levels with the base: seven different surfaces nest.
  int32_t ids[8];
  for (int32_t& id : ids) id = Surface_Create(4, 4);
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(Surface_SetTarget(0, ids[i])) << i;
  EXPECT_EQ(Raised([&] { Surface_SetTarget(0, ids[7]); }), kTargetsFull);
  // The engine entry stays pushed, so eight pops balance the eight pushes.
  EXPECT_EQ(Surface_StackDepth(), 8);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_ResetTarget()) << i;
  EXPECT_EQ(Raised([] { Surface_ResetTarget(); }),
            "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
  EXPECT_EQ(Raised([] { Surface_SetTarget(0, 999); }),
            "Trying to set a surface target that does not exist.");
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_FALSE(Surface_SetTarget(4, ids[0]));
}

TEST_F(SurfaceTest, APushTargetsTheSurfaceAndOnlyThePopThatChangesTargetsRestoresTheView) {
  const int32_t a = Surface_Create(16, 8), b = Surface_Create(32, 4);
  CNativeTexture* na = Texture_GetNativeTexture(Surface_GetTexture(a));
  ASSERT_TRUE(Surface_SetTarget(0, a));
  const GraphicsDisplay& g = Graphics_Display();
  EXPECT_EQ(RenderTarget_Get(0), na);
  EXPECT_EQ(g.viewportWidth, 16);
  EXPECT_EQ(g.viewHeight, 8.0f);
  EXPECT_TRUE(Surface_IsInUse(a));
  // The same surface again: an entry, nothing else.
  ASSERT_TRUE(Surface_SetTarget(0, a));
  ASSERT_TRUE(Surface_SetTarget(0, b));
  EXPECT_EQ(g.viewportWidth, 32);
  EXPECT_EQ(Raised([&] { Surface_Resize(a, 2, 2); }),
            "Surface in use via surface_set_target(). It can not be resized until it has been "
            "removed from the surface stack.");
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(), a);
  EXPECT_EQ(g.viewportWidth, 16);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(), a);
  EXPECT_EQ(RenderTarget_Get(0), na);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(RenderTarget_Get(0), nullptr);
  EXPECT_EQ(g.viewportWidth, 64);
  EXPECT_EQ(g.viewWidth, 64.0f);
  EXPECT_TRUE(Surface_Resize(a, 2, 2));
  EXPECT_EQ(Surface_GetWidth(a), 2);

  // Slots 1-3 bind without a push.
  ASSERT_TRUE(Surface_SetTarget(1, b));
  EXPECT_EQ(Surface_GetTargetExt(1), b);
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTargetExt(7), -1);
}

TEST_F(SurfaceTest, VersionTwoDataSetsTheViewThroughTheCameraHooks) {
  StateManager_SetVersion2Source([] { return true; });
  Surface_SetViewOps(&kViewOps);
  const int32_t s = Surface_Create(16, 8);
  ASSERT_TRUE(Surface_SetTarget(0, s));
  EXPECT_EQ(g_calls.defaults, 1);
  EXPECT_EQ(g_calls.lastDefault[2], 16.0f);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(g_calls.restores, 1);
  // While the GUI stages draw, emptying the stack redoes the GUI set-up instead.
  g_calls.guiDrawing = true;
  ASSERT_TRUE(Surface_SetTarget(0, s));
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(g_calls.gui, 1);
  EXPECT_EQ(g_calls.restores, 1);
}

TEST_F(SurfaceTest, FreeingPopsATargetOnceSparesTheApplicationSurfaceAndAResetFreesAll) {
  const int32_t a = Surface_Create(8, 8), b = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(0, a));
  ASSERT_TRUE(Surface_SetTarget(0, b));
  Surface_Free(b);
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(Surface_GetTarget(), a);
  ASSERT_TRUE(Surface_ResetTarget());

  Surface_SetApplicationSurface(a);
  Surface_Free(a);
  EXPECT_TRUE(Surface_Exists(a));
  EXPECT_EQ(Surface_GetWidth(a), Display_State().appSurfaceWidth);
  Surface_Free(a, true);
  EXPECT_FALSE(Surface_Exists(a));

  const int32_t c = Surface_Create(8, 8);
  Surface_Create(8, 8);
  Surface_SetApplicationSurface(c);
  ASSERT_TRUE(Surface_SetTarget(0, c));
  EXPECT_TRUE(Graphics_ResetDisplay());
  EXPECT_EQ(Surface_Count(), 0);
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
  EXPECT_FALSE(Texture_Exists(0));

  // A lost device takes every surface with it, the current target included.
  const int32_t d = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(0, d));
  fake()->InjectFailure(gpu::Call::kPresent, gpu::kDeviceRemoved);
  Display_Present();
  ASSERT_NE(Display_Device(), nullptr);
  EXPECT_FALSE(Surface_Exists(d));
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
}

// A texture still bound as a colour target at any level of the target stack is not freed: the
// error asks for the target to be reset first, and the texture lives on until it is.
TEST_F(SurfaceTest, ATextureStillDrawnIntoIsNotFreed) {
  constexpr const char* kBound =
      "Cannot free this surface - call surface_reset_target before calling surface_free\n";
  CNativeTexture* t = NativeTexture_CreateTarget(8, 8, false);
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(1, t));
  ASSERT_TRUE(RenderTarget_Push());  // bound one level down
  ASSERT_TRUE(RenderTarget_Set(1, nullptr));
  EXPECT_EQ(Raised([t] { NativeTexture_Free(t); }), kBound);
  RenderTarget_Pop();
  EXPECT_EQ(Raised([t] { NativeTexture_Free(t); }), kBound);
  RenderTarget_Pop();
  EXPECT_EQ(Raised([t] { NativeTexture_Free(t); }), "");

  // A surface set twice is still the target after freeing pops it once.
  const int32_t a = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(0, a));
  ASSERT_TRUE(Surface_SetTarget(0, a));
  EXPECT_EQ(Raised([a] { Surface_Free(a); }), kBound);
  EXPECT_TRUE(Surface_Exists(a));
  EXPECT_EQ(Surface_GetTarget(), a);
  ASSERT_TRUE(Surface_ResetTarget());
  Surface_Free(a);
  EXPECT_FALSE(Surface_Exists(a));
}

TEST_F(SurfaceTest, DrawingBackEndsDrawTheWholeTextureAndMissingSurfacesDrawNothing) {
  const int32_t s = Surface_Create(16, 8);
  fake()->ClearLog();
  EXPECT_TRUE(Surface_DrawStretched(s, 0, 0, 32, 32, 0xFFFFFF, 1));
  EXPECT_FALSE(Surface_DrawStretched(s, 0, 0, 0, 32, 0xFFFFFF, 1));
  EXPECT_TRUE(Surface_DrawPart(s, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
  Surface_Draw(77, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  // Two quads; the missing surface added nothing.
  uint32_t vertices = 0;
  for (const gpu::Record& r : fake()->Log()) {
    if (r.op == gpu::Op::kDraw) vertices += r.a;
  }
  EXPECT_EQ(vertices, 12u);
  EXPECT_EQ(Raised([] { Surface_DrawPart(77, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1); }),
            "Trying to use non-existing surface.");
}

}  // namespace

}  // namespace surface_test
