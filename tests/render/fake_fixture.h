// The display layer on the recording fake device, with the GPU state at its defaults and
// everything applied once, and the consoles captured.
#pragma once

#include <gtest/gtest.h>

#include "core/console.h"
#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/state_manager.h"

namespace rendertest {

inline gpu::FakeDeviceDesc g_fakeDesc;
inline std::unique_ptr<gpu::Device> MakeFake(std::string*) {
  return std::make_unique<gpu::FakeDevice>(g_fakeDesc);
}

class FakeTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void Start(const gpu::FakeDeviceDesc& desc) {
    savedDebug_ = DebugConsole;
    savedOutput_ = OutputConsole;
    DebugConsole = &debug_;
    OutputConsole = &output_;
    Display_ResetForTests();
    StateManager_Init();
    g_fakeDesc = desc;
    Display_SetDeviceFactory(MakeFake);
    ASSERT_TRUE(Display_InitD3D(64, 48, 0));
    GPUState().SetDefaults();
    GPUState().FlushAll();
    StateManager_ApplyDirty(true);
    fake()->ClearLog();
    debug_.Reset();
  }
  void TearDown() override {
    Display_ResetForTests();
    Display_SetDeviceFactory(nullptr);
    StateManager_Init();
    StateManager_SetVersion2Source(nullptr);
    DebugConsole = savedDebug_;
    OutputConsole = savedOutput_;
  }
  gpu::FakeDevice* fake() { return static_cast<gpu::FakeDevice*>(Display_Device()); }
  // The batch's order: flush the GPU state, then apply before the draw.
  void Draw(bool builtIn = true) {
    GPUState().Flush();
    StateManager_ApplyDirty(builtIn);
    if (!builtIn) StateManager_MarkDirty(kSmEngineConstants);
    fake()->Draw(3, 0);
  }
  // The last buffer bound to a constant slot of a stage.
  gpu::Buffer BoundConstants(gpu::Op op, uint32_t slot) {
    gpu::Buffer b;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == op && r.a == slot) b.id = r.c;
    return b;
  }

  TErrStreamConsole debug_, output_;
  tagIConsole* savedDebug_ = nullptr;
  tagIConsole* savedOutput_ = nullptr;
};

}  // namespace rendertest
