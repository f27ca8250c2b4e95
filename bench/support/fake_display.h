// The display the drawing benchmarks draw into: 640 x 360 over the recording device, the default
// render state flushed and the renderer's native textures installed, so a benchmark times the
// engine's work and not a driver's.
#pragma once

#include <memory>
#include <string>

#include "gpu/fake_device.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/render.h"
#include "render/state_manager.h"

namespace bench {

inline std::unique_ptr<gpu::Device> MakeFakeDevice(std::string*) {
  return std::make_unique<gpu::FakeDevice>();
}

inline void StartFakeDisplay() {
  Display_ResetForTests();
  StateManager_Init();
  Display_SetDeviceFactory(MakeFakeDevice);
  Display_InitD3D(640, 360, 0);
  GPUState().SetDefaults();
  GPUState().FlushAll();
  Render_InstallTextureNatives();
}

}  // namespace bench
