// The recording fake graphics device in place of OpenGL for the step harness (a file of its own:
// the display's device factory and the audio library's share a name).
#pragma once

#include "gpu/fake_device.h"

namespace gametest {

// Makes the next displays on the fake device (true) or on OpenGL again (false).
void UseFakeGraphics(bool on);
// The display's device as the fake (null without a display).
gpu::FakeDevice* CurrentFakeGraphics();

}  // namespace gametest
