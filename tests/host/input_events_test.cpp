// Keyboard and mouse events through the real dispatcher: objects with events made over the test
// module, the input state fed as the window procedure feeds it, the passes as the frame runs them.
#include "input/events.h"
#include "input_event_fixture.h"

namespace hosttest {
namespace {

using testgame::EventRecord;

TEST_F(InputEventTest, KeyEventsInOrder) {
  Object("obj_keys", {{EVENT_KEYBOARD, 'A'},
                      {EVENT_KEYPRESS, 'A'},
                      {EVENT_KEYRELEASE, 'A'},
                      {EVENT_KEYBOARD, 0},
                      {EVENT_KEYBOARD, 1},
                      {EVENT_KEYPRESS, 1},
                      {EVENT_KEYRELEASE, 1},
                      {EVENT_KEYPRESS, 160}});
  Make(0);
  EXPECT_EQ(Step(), (Events{{EVENT_KEYBOARD, 0}}));  // vk_nokey every step with no key down
  EXPECT_EQ(Step(), (Events{{EVENT_KEYBOARD, 0}}));
  IO_OnKeyDown('A', false);
  IO_OnKeyUp('A');
  PlatformInput_FakeSetKey(160, true);  // left shift: pressed, but the lists stop at 128
  EXPECT_EQ(Step(), (Events{{EVENT_KEYBOARD, 'A'},
                            {EVENT_KEYPRESS, 'A'},
                            {EVENT_KEYRELEASE, 'A'},
                            {EVENT_KEYBOARD, 1},
                            {EVENT_KEYPRESS, 1},
                            {EVENT_KEYRELEASE, 1}}));
}

TEST_F(InputEventTest, MouseButtonsUnderTheMouseAndGlobal) {
  const int32_t target = Object("obj_target", {{EVENT_MOUSE, 0},
                                               {EVENT_MOUSE, 3},
                                               {EVENT_MOUSE, 4},
                                               {EVENT_MOUSE, 50},
                                               {EVENT_MOUSE, 10},
                                               {EVENT_MOUSE, 11}});
  CInstance* under = Visible(target, 0, 0);
  CInstance* away = Visible(target, 100, 100);
  IO_OnMouseMove(5, 5);
  Step();
  IO_OnMouseDown(1, 5, 5);
  Step();
  std::vector<std::pair<int32_t, int32_t>> seen;  // (instance id, subtype)
  for (const EventRecord& r : Log())
    seen.emplace_back(r.self, r.subtype);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{
                      {under->id, 0}, {under->id, 50}, {away->id, 50}, {under->id, 4}}))
      << "held before press without the layer flag";
  // Held: no more press; the instance moving away from the still mouse gets its leave once.
  EXPECT_EQ(Step(), (Events{{EVENT_MOUSE, 0}, {EVENT_MOUSE, 50}, {EVENT_MOUSE, 50}}));
  under->MoveTo(300, 300);
  IO_OnMouseUp(1, 5, 5);
  EXPECT_EQ(Step(), (Events{{EVENT_MOUSE, 11}}));
  EXPECT_TRUE(Step().empty());
}

// A sprite with a precise mask: the mouse events test the mask, not only the box. The mask is
// solid from (4, 4) on, so the box's top-left corner is transparent.
TEST_F(InputEventTest, MouseEventsTestThePreciseMask) {
  CSprite* sprite = Sprite_Get(sprite_);
  std::vector<uint8_t> mask(16 * 16, 0);
  for (int32_t y = 4; y < 16; ++y)
    for (int32_t x = 4; x < 16; ++x)
      mask[static_cast<size_t>(y) * 16 + x] = 1;
  sprite->precise = true;
  sprite->masks = {mask};
  sprite->maskCount = 1;
  sprite->masksReady = true;
  const int32_t target = Object("obj_target", {{EVENT_MOUSE, 4}});
  Visible(target, 0, 0);
  for (const auto& [x, fires] : {std::pair{8, true}, std::pair{1, false}}) {
    SCOPED_TRACE(x);
    IO_OnMouseMove(x, x);
    Step();
    IO_OnMouseDown(1, x, x);
    EXPECT_EQ(Step(), (fires ? Events{{EVENT_MOUSE, 4}} : Events{}));
    IO_OnMouseUp(1, x, x);
    Step();
  }
}

}  // namespace
}  // namespace hosttest
