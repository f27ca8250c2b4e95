// Fixture of the tests of input's event passes over real instances: the event fixture with input
// started over the fake system queries and its hooks installed, a 16 x 16 sprite for instances
// that can be under the mouse, and one step's input stages as the frame runs them.
#pragma once

#include <utility>
#include <vector>

#include "event_fixture.h"
#include "host/frame_services.h"
#include "host/input_link.h"
#include "input/input.h"
#include "platform/input.h"
#include "support/test_sprite.h"

namespace hosttest {

class InputEventTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    PlatformInput_SetFake(true);
    IO_ResetProcessState();
    InputLink_Install();
    IO_Init({});
    sprite_ = test::MakeSprite(16, 16);
  }
  void TearDown() override {
    IO_ResetProcessState();
    PlatformInput_SetFake(false);
    Sprite_FreeAll();
    EventTest::TearDown();
  }
  // One step's input stages as the frame runs them.
  std::vector<std::pair<int32_t, int32_t>> Step() {
    Log().clear();
    ++step_;
    Frame_Services().ioUpdate();
    Frame_Services().keyboardEvents();
    Frame_Services().mouseEvents();
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const testgame::EventRecord& r : Log())
      out.emplace_back(r.type, r.subtype);
    return out;
  }
  CInstance* Visible(int32_t object, double x, double y) {
    CInstance* i = Make(object, x, y);
    i->SetSpriteIndex(sprite_);
    return i;
  }
  using Events = std::vector<std::pair<int32_t, int32_t>>;
  int32_t sprite_ = -1;
};

}  // namespace hosttest
