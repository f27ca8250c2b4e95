// Tests on the real GL back end through the display layer: a fresh device on the offscreen
// driver, and texel read-back through a staging copy.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gpu/device.h"
#include "render/display.h"
#include "render/state_manager.h"

namespace rendertest {

// A fresh display on the GL back end with a back buffer of w x h; false when none was made.
inline bool StartGlDisplay(int32_t w, int32_t h) {
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(nullptr);
  return Display_InitD3D(w, h, 0) && Display_Device() != nullptr;
}

// Level 0 of a w x h texture, rows from the top, 4 bytes a texel.
inline std::vector<uint8_t> ReadBack(gpu::Texture texture, uint32_t w, uint32_t h,
                                     gpu::Format format) {
  gpu::Device* d = Display_Device();
  gpu::Texture2DDesc t;
  t.width = w;
  t.height = h;
  t.format = format;
  t.usage = gpu::Usage::kStaging;
  t.bind = 0;
  gpu::Texture staging;
  EXPECT_EQ(d->CreateTexture2D(t, nullptr, &staging), gpu::kOk);
  d->CopySubresourceRegion(staging, 0, 0, 0, texture, 0, nullptr);
  gpu::Mapped m;
  EXPECT_EQ(d->MapTexture(staging, 0, gpu::MapType::kRead, &m), gpu::kOk);
  std::vector<uint8_t> out(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + m.rowPitch * h);
  d->UnmapTexture(staging, 0);
  d->Release(&staging);
  return out;
}

}  // namespace rendertest
