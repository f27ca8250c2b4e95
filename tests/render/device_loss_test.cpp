// Device loss and the failure report: a lost device is recreated in place, and the report
// goes quiet after a device-removed error until a device is made again.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_fixture.h"
#include "gl_display.h"
#include "host/frame_services.h"
#include "render/primitives.h"
#include "render/render.h"
#include "render/vertex_builder.h"
#include "gpu/gl_device.h"
#include "render/native_texture.h"

namespace {

using rendertest::FakeTest;

int g_released = 0, g_recreated = 0;

TEST_F(FakeTest, DeviceRemovedAtPresentRecreatesEverything) {
  static bool registered = false;
  if (!registered) {
    Display_AddDeviceObjects({[] { ++g_released; }, [] { ++g_recreated; }});
    registered = true;
  }
  g_released = g_recreated = 0;
  gpu::FakeDevice* before = fake();
  before->InjectFailure(gpu::Call::kPresent, gpu::kDeviceRemoved);
  Display_Present();
  ASSERT_NE(Display_Device(), nullptr);
  EXPECT_EQ(fake()->Count(gpu::Op::kPresent), 0u);  // a fresh device
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(g_recreated, 1);
  EXPECT_EQ(StateManager_DirtyFlags(), 0xFFFFFFFFu);
  EXPECT_TRUE(Display_BackBufferView());
  // The new device presents normally; nothing was reported.
  Display_Present();
  EXPECT_EQ(fake()->Count(gpu::Op::kPresent), 1u);
  EXPECT_STREQ(output_.Text(), "");
}

TEST_F(FakeTest, DeviceRemovedReportGoesQuietUntilANewDevice) {
  fake()->InjectFailure(gpu::Call::kCreateBlendState, gpu::kDeviceRemoved);
  GPUState().SetRenderState(kRsSrcBlend, 2);
  GPUState().Flush();
  StateManager_ApplyDirty(true);
  // The removal reason is itself "removed": the text goes to the console only.
  const std::string text = debug_.Text();
  EXPECT_EQ(text.rfind("Win32 function failed: HRESULT: 0x887a0005\n\nCall: "
                       "GR_D3D_Device->CreateBlendState at line ", 0), 0u) << text;
  EXPECT_NE(text.find(" in file /StateManagerM\nDevice lost - reason: 0x887a0005\n"),
            std::string::npos) << text;
  EXPECT_STREQ(output_.Text(), "");
  // Later failures stay silent...
  debug_.Reset();
  fake()->InjectFailure(gpu::Call::kCreateBlendState, gpu::kInvalidArg);
  GPUState().SetRenderState(kRsSrcBlend, 3);
  GPUState().Flush();
  StateManager_ApplyDirty(true);
  EXPECT_STREQ(debug_.Text(), "");
  EXPECT_STREQ(output_.Text(), "");
  // ...until a device is created again; an ordinary failure is shown.
  Display_ResetDevice();
  fake()->InjectFailure(gpu::Call::kCreateBuffer, gpu::kInvalidArg);
  StateManager_ApplyDirty(true);
  EXPECT_NE(std::string(output_.Text()).find("HRESULT: 0x80070057\n\nCall: GR_D3D_Device->CreateBuffer"),
            std::string::npos) << output_.Text();
}

TEST(DisplayGl, DeviceRemovedAtPresentRecoversOnRealPixels) {
  ASSERT_TRUE(rendertest::StartGlDisplay(32, 24));
  EXPECT_EQ(Display_Device()->GetFeatureLevel(), gpu::FeatureLevel::k11_0);
  EXPECT_EQ(Display_MaxTextureSide(), 16384u);
  // One frame: clear, read the back buffer, present.
  auto frame = [] {
    gpu::Device* d = Display_Device();
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    d->ClearRenderTargetView(Display_BackBufferView(), colour);
    const auto pixels = rendertest::ReadBack(Display_BackBuffer(), 32, 24, gpu::Format::kB8G8R8A8Unorm);
    Display_Present();
    return pixels;
  };
  const std::vector<uint8_t> first = frame();
  EXPECT_EQ(first[0], 153);  // blue of 0.6 in B8G8R8A8
  EXPECT_EQ(first[2], 51);
  gpu::Device* before = Display_Device();
  before->InjectFailure(gpu::Call::kPresent, gpu::kDeviceRemoved);
  frame();
  EXPECT_NE(Display_Device(), nullptr);
  EXPECT_EQ(frame(), first);
  Display_ResetForTests();
}

}  // namespace

namespace {

using rendertest::FakeTest;

TEST_F(FakeTest, InvalidCallAtPresentRebuildsTheSwapChainWithFocus) {
  ASSERT_TRUE(Display_HasFocus());
  ASSERT_NE(Texture_BackBuffer(), nullptr);
  fake()->InjectFailure(gpu::Call::kPresent, gpu::kInvalidCall);
  Display_Present();
  EXPECT_EQ(fake()->Count(gpu::Op::kResizeBuffers), 2u);  // before and after the mode switch
  EXPECT_TRUE(Display_BackBufferView());
  EXPECT_STREQ(output_.Text(), "");
  EXPECT_NE(std::string(debug_.Text()).find("Resizing swap chain...\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(FakeTest, TheFrameLoopBeginsDrawsAndPresentsThroughTheHooks) {
  Render_Install();
  FrameServices& frame = Frame_Services();
  ASSERT_NE(frame.graphicsBeginFrame, nullptr);
  frame.graphicsBeginFrame();
  EXPECT_TRUE(Display_FrameBegun());
  auto* v = static_cast<ColourVertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, 3));
  for (int i = 0; i < 3; ++i) v[i] = {0, 0, 0, 0xFF000000u};
  frame.graphicsEndFrame(true, 1);
  EXPECT_FALSE(Display_FrameBegun());
  // The frame's draw, then the copy onto the swap chain, then the present at interval 1.
  std::vector<gpu::Op> order;
  for (const gpu::Record& r : fake()->Log())
    if (r.op == gpu::Op::kDraw || r.op == gpu::Op::kPresent) order.push_back(r.op);
  EXPECT_EQ(order, (std::vector<gpu::Op>{gpu::Op::kDraw, gpu::Op::kDraw, gpu::Op::kPresent}));
  EXPECT_EQ(fake()->Log().back().a, 1u);
  // A frame that is not shown is not presented.
  fake()->ClearLog();
  frame.graphicsBeginFrame();
  frame.graphicsEndFrame(false, 1);
  EXPECT_EQ(fake()->Count(gpu::Op::kPresent), 0u);
  frame.graphicsBeginFrame = nullptr;
  frame.graphicsEndFrame = nullptr;
}

}  // namespace
