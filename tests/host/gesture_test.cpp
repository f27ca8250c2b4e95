// Touch gestures through the real dispatcher: device 0 fed as the window procedure feeds it,
// device 1 through the input state's setter, the manual clock, and the input stages run as the
// frame runs them. Each event records what event_data held while it ran.
#include <cmath>
#include <map>
#include <string>

#include "data/ds.h"
#include "data/timing.h"
#include "input/builtins.h"
#include "input/gestures.h"
#include "input/hooks.h"
#include "input/input.h"
#include "input/input_fixture.h"
#include "host/window.h"
#include "input_event_fixture.h"

namespace hosttest {
namespace {

using Keys = std::map<std::string, double>;

Keys MapValues(int32_t map) {
  Keys out;
  DsMutex_Lock lock;
  const CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return out;
  m->ForEach([&](const MapEntry& e) { out[RValue_StringOrEmpty(e.key)] = RValue_ToReal(e.value); });
  return out;
}

// One performed event: who got which subtype, and the event_data map's keys at that moment
// (empty when event_data was -1).
struct Seen {
  int32_t self;
  int32_t type;
  int32_t subtype;
  Keys data;
};

constexpr int64_t kFrame = 33333;  // microseconds of one step at 30 steps a second

class GestureTest : public InputEventTest {
 protected:
  void SetUp() override {
    InputEventTest::SetUp();
    Input_Hooks().layerFlag = true;
    Function_Interaction_Register({true, false});
    IO_Update();  // the first step drops what came before it
    testgame::Events().action = [this](CInstance* self, CInstance*) {
      const testgame::EventRecord& r = Log().back();
      const int32_t map = DS_EventDataHandle();
      seen_.push_back({self->id, r.type, r.subtype, map >= 0 ? MapValues(map) : Keys{}});
    };
  }
  void TearDown() override {
    Gesture_Shutdown();
    Timing_UseRealClock();
    InputEventTest::TearDown();
  }

  // One step at `micros`: the input update, then the keyboard and mouse passes (the mouse pass
  // opens with the gesture step). Returns the events performed.
  std::vector<Seen> Step(int64_t micros) {
    seen_.clear();
    Log().clear();
    Timing_SetManualTime(micros);
    Frame_Services().ioUpdate();
    for (const auto& [device, state] : devices_)
      IO_SetPointerDevice(device, state.held, state.x, state.y);
    Frame_Services().keyboardEvents();
    Frame_Services().mouseEvents();
    EXPECT_EQ(DS_EventDataHandle(), -1) << "event_data outside delivery";
    return seen_;
  }
  // Steps every frame from `from` up to and including `to`; the events of all of them.
  std::vector<Seen> StepsUntil(int64_t from, int64_t to) {
    std::vector<Seen> all;
    for (int64_t t = from; t <= to; t += kFrame) {
      auto s = Step(t);
      all.insert(all.end(), s.begin(), s.end());
    }
    return all;
  }

  static void Press(int32_t x, int32_t y) {
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(1, x, y);
  }
  static void Move(int32_t x, int32_t y) { IO_OnMouseMove(x, y); }
  static void Release(int32_t x, int32_t y) {
    IO_OnMouseMove(x, y);
    IO_OnMouseUp(1, x, y);
  }
  void Device1(bool held, int32_t x, int32_t y) { devices_[1] = {held, x, y}; }

  static std::vector<int32_t> Subtypes(const std::vector<Seen>& s) {
    std::vector<int32_t> out;
    for (const Seen& e : s)
      out.push_back(e.subtype);
    return out;
  }
  static double Call(const char* name, std::vector<RValue> args = {}) {
    const RValue result = inputtest::CallBuiltin(name, std::move(args));
    return result.Kind() == VALUE_REAL ? result.real : 0.0;  // the setters answer nothing
  }

  struct DeviceState {
    bool held = false;
    int32_t x = 0, y = 0;
  };
  std::map<int32_t, DeviceState> devices_;
  std::vector<Seen> seen_;
};

// A quick press and release: one tap in the release step, its map holding the 20 single-finger
// keys plus "tapcount" 1; an instance under the finger with only the global tap event gets it
// once; event_data reads -1 in the mouse press event of the same instance.
TEST_F(GestureTest, QuickPressAndReleaseIsOneTap) {
  const int32_t local = Object("obj_tap", {{EV_GESTURE, GESTURE_TAP}});
  const int32_t global = Object("obj_global", {{EV_GESTURE, GESTURE_TAP + 64}, {6, 4}});
  CInstance* a = Visible(local, 10, 10);
  CInstance* b = Visible(global, 5, 5);
  Visible(local, 300, 300);  // not under the finger: no local event

  Step(0);
  Press(12, 14);
  const std::vector<Seen> press = Step(kFrame);
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0].subtype, 4);  // the mouse press event, outside gesture delivery
  EXPECT_TRUE(press[0].data.empty());

  Release(12, 14);
  const std::vector<Seen> tap = Step(2 * kFrame);
  ASSERT_EQ(tap.size(), 2u);
  EXPECT_EQ(tap[0].self, a->id);
  EXPECT_EQ(tap[0].subtype, GESTURE_TAP);
  EXPECT_EQ(tap[1].self, b->id);
  EXPECT_EQ(tap[1].subtype, GESTURE_TAP + 64);
  const Keys& k = tap[0].data;
  EXPECT_EQ(k.size(), 21u);
  for (const char* key :
       {"gesture",      "touch",        "posX",         "posY",          "rawposX",
        "rawposY",      "guiposX",      "guiposY",      "diffX",         "diffY",
        "rawdiffX",     "rawdiffY",     "guidiffX",     "guidiffY",      "rawstartposX",
        "rawstartposY", "guistartposX", "guistartposY", "viewstartposX", "viewstartposY",
        "tapcount"})
    EXPECT_EQ(k.count(key), 1u) << key;
  EXPECT_EQ(k.at("tapcount"), 1);
  EXPECT_EQ(k.at("touch"), 0);
  EXPECT_EQ(k.at("rawposX"), 12);
  EXPECT_EQ(k.at("posY"), 14);
  EXPECT_EQ(k.at("rawstartposY"), 14);
  EXPECT_EQ(tap[1].data, k);  // the global event reads the same map

  // Nothing more once the double-tap time has passed.
  EXPECT_TRUE(StepsUntil(3 * kFrame, 10 * kFrame).empty());
  EXPECT_EQ(Gesture_RecogniserCount(), 0);
  EXPECT_EQ(Gesture_TouchCount(), 0);
}

// Two quick taps in tap-count mode: tap 1, then tap 2 and the double tap in the same step; with
// the mode off the first tap waits for the double-tap time, and a second press comes out as
// the double tap alone. gesture_double_tap_time(0.5) lets a second tap 0.4 s later count.
TEST_F(GestureTest, TapCountsAndDoubleTaps) {
  const int32_t obj =
      Object("obj_taps", {{EV_GESTURE, GESTURE_TAP}, {EV_GESTURE, GESTURE_DOUBLE_TAP}});
  Visible(obj, 10, 10);
  auto tapCount = [](const Seen& s) {
    return s.data.count("tapcount") ? s.data.at("tapcount") : -1;
  };

  Step(0);
  Press(12, 12);
  Step(kFrame);
  Release(12, 12);
  std::vector<Seen> s = Step(2 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_TAP}));
  EXPECT_EQ(tapCount(s[0]), 1);
  Press(13, 12);
  EXPECT_TRUE(Step(3 * kFrame).empty());
  Release(13, 12);
  s = Step(4 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_TAP, GESTURE_DOUBLE_TAP}));
  EXPECT_EQ(tapCount(s[0]), 2);
  EXPECT_EQ(s[1].data.count("tapcount"), 0u);
  StepsUntil(5 * kFrame, 12 * kFrame);

  // Tap-count mode off: no tap at the release, one after the double-tap time.
  Call("gesture_tap_count", {RValue_Real(0)});
  const int64_t t0 = 20 * kFrame;
  Press(12, 12);
  Step(t0);
  Release(12, 12);
  EXPECT_TRUE(Step(t0 + kFrame).empty());
  EXPECT_TRUE(Step(t0 + 2 * kFrame).empty());
  s = Step(t0 + 5 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_TAP}));
  EXPECT_EQ(tapCount(s[0]), 1);
  // A second press within the time: the double tap alone, at its release.
  Press(12, 12);
  Step(t0 + 10 * kFrame);
  Release(12, 12);
  Step(t0 + 11 * kFrame);
  Press(12, 12);
  EXPECT_TRUE(Step(t0 + 12 * kFrame).empty());
  Release(12, 12);
  EXPECT_EQ(Subtypes(Step(t0 + 13 * kFrame)), (std::vector<int32_t>{GESTURE_DOUBLE_TAP}));
  StepsUntil(t0 + 14 * kFrame, t0 + 20 * kFrame);

  // A longer double-tap time: the second tap 0.4 s after the first is still a double tap.
  Call("gesture_tap_count", {RValue_Real(1)});
  Call("gesture_double_tap_time", {RValue_Real(0.5)});
  EXPECT_EQ(Call("gesture_get_double_tap_time"), 0.5);
  const int64_t t1 = 100 * kFrame;
  Press(12, 12);
  Step(t1);
  Release(12, 12);
  EXPECT_EQ(Subtypes(Step(t1 + kFrame)), (std::vector<int32_t>{GESTURE_TAP}));
  Step(t1 + kFrame + 200000);
  Press(12, 12);
  Step(t1 + kFrame + 400000);
  Release(12, 12);
  EXPECT_EQ(Subtypes(Step(t1 + kFrame + 433333)),
            (std::vector<int32_t>{GESTURE_TAP, GESTURE_DOUBLE_TAP}));
}

// Window positions reach the room scaled from the window to the room (no view qualifies yet):
// in a 320 x 240 window over a 640 x 480 room a tap at (12, 14) lands at (24, 28), for the
// gesture's map, its instances and the mouse pass alike.
TEST_F(GestureTest, RoomPositionsScaleFromTheWindow) {
  const int32_t obj = Object("obj_scaled", {{EV_GESTURE, GESTURE_TAP}, {6, 4}});
  CInstance* a = Visible(obj, 20, 24);
  Window_Create(320, 240);
  ASSERT_EQ(Window_State().clientWidth, 320);
  Press(12, 14);
  std::vector<Seen> s = Step(0);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{4}));  // the mouse press, under the mouse
  Release(12, 14);
  s = Step(kFrame);
  Window_ResetProcessState();
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_TAP}));
  EXPECT_EQ(s[0].self, a->id);
  EXPECT_EQ(s[0].data.at("posX"), 24);
  EXPECT_EQ(s[0].data.at("posY"), 28);
  EXPECT_EQ(s[0].data.at("rawposX"), 12);
}

// Distances are inches at the display's DPI, read each step; an axis reported as 0 counts as 96.
TEST_F(GestureTest, DistancesUseTheDisplayDpi) {
  Input_Hooks().displayDpi = [](int32_t* x, int32_t* y) {
    *x = 0;
    *y = 192;
  };
  Step(0);
  EXPECT_FLOAT_EQ(Gesture_DistanceInches(96, 192), std::sqrt(2.0f));
}

// Positions from a recording may be any 32-bit values, and scripts may set any threshold: a drag
// from one end of the range to the other beside a second finger, with the most negative rotate
// time, stays defined (the sanitizer build checks the arithmetic).
TEST_F(GestureTest, ExtremeValuesStayDefined) {
  const int32_t obj = Object("obj_far", {{EV_GESTURE, GESTURE_DRAG_END}});
  Make(obj);
  Call("gesture_rotate_time", {RValue_Real(-1e300)});
  Press(10, 10);
  Device1(true, INT32_MAX, INT32_MIN);
  Step(0);
  Device1(true, INT32_MIN, INT32_MAX);
  Step(kFrame);
  Device1(false, INT32_MIN, INT32_MAX);
  Step(2 * kFrame);
  ASSERT_FALSE(GestureEvents_Queue().empty());
  EXPECT_EQ(GestureEvents_Queue()[0].kind, GESTURE_DRAG_END);
}

// A press held past the drag time becomes a drag without moving; gesture_drag_time(0.0000004)
// stores 0, so a press still held in the next step drags at once.
TEST_F(GestureTest, HeldPressBecomesADrag) {
  const int32_t obj = Object("obj_drag", {{EV_GESTURE, GESTURE_DRAG_START}});
  Visible(obj, 10, 10);
  Press(12, 12);
  EXPECT_TRUE(Step(0).empty());
  EXPECT_TRUE(Step(100000).empty());
  EXPECT_TRUE(Step(160000).empty());  // not past the drag time yet
  EXPECT_EQ(Subtypes(Step(160001)), (std::vector<int32_t>{GESTURE_DRAG_START}));
  Release(12, 12);
  Step(200000);

  Call("gesture_drag_time", {RValue_Real(0.0000004)});
  EXPECT_EQ(Call("gesture_get_drag_time"), 0);
  Press(12, 12);
  EXPECT_TRUE(Step(300000).empty());
  EXPECT_EQ(Subtypes(Step(300001)), (std::vector<int32_t>{GESTURE_DRAG_START}));
}

// A drag that starts on an instance keeps sending it dragging and drag-end after the finger left
// it; a fast release reports "isflick" 1, and the flick also reaches an instance under the
// release point. The flick's wider list must not disturb the drag-end record's own list.
TEST_F(GestureTest, DragEndsInAFlick) {
  const int32_t dragged = Object("obj_dragged", {{EV_GESTURE, GESTURE_DRAG_START},
                                                 {EV_GESTURE, GESTURE_DRAGGING},
                                                 {EV_GESTURE, GESTURE_DRAG_END},
                                                 {EV_GESTURE, GESTURE_FLICK}});
  const int32_t target = Object("obj_target", {{EV_GESTURE, GESTURE_FLICK}});
  CInstance* a = Visible(dragged, 10, 10);
  CInstance* b = Visible(target, 200, 10);
  Press(12, 12);
  Step(0);
  EXPECT_EQ(Subtypes(StepsUntil(kFrame, 6 * kFrame)), (std::vector<int32_t>{GESTURE_DRAG_START}));
  Move(100, 12);
  std::vector<Seen> s = Step(7 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_DRAGGING}));
  EXPECT_EQ(s[0].self, a->id);
  EXPECT_EQ(s[0].data.at("rawdiffX"), 88);
  EXPECT_TRUE(Step(8 * kFrame).empty());  // no movement, no dragging event
  Move(205, 12);
  Step(9 * kFrame);
  Release(205, 12);
  s = Step(10 * kFrame);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].self, a->id);
  EXPECT_EQ(s[0].subtype, GESTURE_DRAG_END);
  EXPECT_EQ(s[0].data.at("isflick"), 1);
  EXPECT_EQ(s[1].self, a->id);
  EXPECT_EQ(s[1].subtype, GESTURE_FLICK);
  EXPECT_EQ(s[2].self, b->id);
  EXPECT_EQ(s[2].subtype, GESTURE_FLICK);
  const auto& queue = GestureEvents_Queue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].instances, (std::vector<int32_t>{a->id}));
  EXPECT_EQ(queue[1].instances, (std::vector<int32_t>{a->id, b->id}));

  // A slow release is no flick.
  Press(12, 12);
  StepsUntil(20 * kFrame, 27 * kFrame);
  Move(13, 12);
  Step(28 * kFrame);
  Release(13, 12);
  s = Step(29 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_DRAG_END}));
  EXPECT_EQ(s[0].data.at("isflick"), 0);
}

// Devices 0 and 1 moving apart start a pinch; pinch-start comes the step after, pinch-out in
// later steps in which a finger moves; the midpoint keys stay where the pinch started while
// the finger positions follow; letting go ends it.
TEST_F(GestureTest, TwoFingersMovingApartPinch) {
  const int32_t obj = Object("obj_pinch", {{EV_GESTURE, GESTURE_PINCH_START},
                                           {EV_GESTURE, GESTURE_PINCH_IN},
                                           {EV_GESTURE, GESTURE_PINCH_OUT},
                                           {EV_GESTURE, GESTURE_PINCH_END}});
  CInstance* mid = Visible(obj, 142, 92);
  Press(100, 100);
  Device1(true, 200, 100);
  Step(0);
  Move(80, 100);
  Device1(true, 220, 100);
  EXPECT_TRUE(Step(kFrame).empty());  // the pinch is recognised at the end of this step
  std::vector<Seen> s = Step(2 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_PINCH_START}));
  EXPECT_EQ(s[0].self, mid->id);
  EXPECT_EQ(s[0].data.at("relativescale"), 1);
  EXPECT_EQ(s[0].data.at("touch1"), 0);
  EXPECT_EQ(s[0].data.at("touch2"), 1);
  EXPECT_EQ(s[0].data.size(), 23u);
  EXPECT_TRUE(Step(3 * kFrame).empty());  // nobody moved
  Move(60, 100);
  Device1(true, 240, 100);
  s = Step(4 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_PINCH_OUT}));
  EXPECT_EQ(s[0].data.at("rawmidpointX"), 150);
  EXPECT_EQ(s[0].data.at("rawmidpointY"), 100);
  EXPECT_EQ(s[0].data.at("rawposX1"), 60);
  EXPECT_EQ(s[0].data.at("rawposX2"), 240);
  EXPECT_NEAR(s[0].data.at("relativescale"), 180.0 / 140.0, 1e-5);
  EXPECT_NEAR(s[0].data.at("absolutescale"), 180.0 / 140.0, 1e-5);
  Move(70, 100);
  s = Step(5 * kFrame);
  ASSERT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_PINCH_IN}));
  EXPECT_EQ(s[0].data.at("rawmidpointX"), 150);
  Device1(false, 240, 100);
  s = Step(6 * kFrame);
  EXPECT_EQ(Subtypes(s), (std::vector<int32_t>{GESTURE_PINCH_END}));
}

// Turning two fingers across the direction where the second is straight below the first (the
// angle passes from near 2pi to near 0) makes a rotate whose absolute angle moves in small
// steps, never by a full turn.
TEST_F(GestureTest, RotateAcrossTheSeamHasNoFullTurnJump) {
  constexpr int32_t kGlobal = GESTURE_GLOBAL_OFFSET;
  const int32_t obj = Object("obj_rotate", {{EV_GESTURE, GESTURE_ROTATE_START + kGlobal},
                                            {EV_GESTURE, GESTURE_ROTATING + kGlobal},
                                            {EV_GESTURE, GESTURE_ROTATE_END + kGlobal}});
  Make(obj);
  auto second = [](double degrees) {
    const double r = degrees * M_PI / 180;
    return std::pair<int32_t, int32_t>{static_cast<int32_t>(std::lround(100 + 100 * std::sin(r))),
                                       static_cast<int32_t>(std::lround(100 + 100 * std::cos(r)))};
  };
  Press(100, 100);
  auto [x0, y0] = second(-24);
  Device1(true, x0, y0);
  StepsUntil(0, 6 * kFrame);  // held still past the rotate time
  std::vector<Seen> events;
  for (int k = 1; k <= 12; ++k) {
    auto [x, y] = second(-24 + 4 * k);
    Device1(true, x, y);
    auto s = Step((6 + k) * kFrame);
    events.insert(events.end(), s.begin(), s.end());
  }
  Device1(false, 100, 200);
  auto end = Step(19 * kFrame);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().subtype, GESTURE_ROTATE_START + kGlobal);
  double previous = 0;
  int rotating = 0;
  for (const Seen& e : events) {
    if (e.subtype != GESTURE_ROTATING + kGlobal) continue;
    ++rotating;
    EXPECT_LT(std::fabs(e.data.at("relativeangle")), 10) << "step " << rotating;
    EXPECT_LT(std::fabs(e.data.at("absoluteangle") - previous), 10) << "step " << rotating;
    previous = e.data.at("absoluteangle");
  }
  EXPECT_GE(rotating, 6);
  ASSERT_EQ(Subtypes(end), (std::vector<int32_t>{GESTURE_ROTATE_END + kGlobal}));
  EXPECT_NEAR(std::fabs(end[0].data.at("absoluteangle")), std::fabs(previous), 1e-3);
  EXPECT_GT(std::fabs(previous), 20);
}

}  // namespace
}  // namespace hosttest
