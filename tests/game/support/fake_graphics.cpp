#include "fake_graphics.h"

#include <memory>
#include <string>

#include "render/display.h"

namespace gametest {

void UseFakeGraphics(bool on) {
  if (!on) {
    Display_SetDeviceFactory(nullptr);
    return;
  }
  Display_SetDeviceFactory([](std::string*) -> std::unique_ptr<gpu::Device> {
    return std::make_unique<gpu::FakeDevice>();
  });
}

gpu::FakeDevice* CurrentFakeGraphics() {
  return static_cast<gpu::FakeDevice*>(Display_Device());
}

}  // namespace gametest
