// Keyboard and mouse events from the step's input snapshot.
#include "input/events.h"

#include <vector>

#include "input/gestures.h"
#include "input/hooks.h"
#include "input/input.h"
#include "input_internal.h"
#include "runtime/profile_hook.h"

namespace {

// The profiler's engine section of the mouse pass.
constexpr int32_t kSampleKind = 6;
constexpr int32_t kSampleMouse = 9;

int32_t g_mouseX = 0, g_mouseY = 0, g_previousX = 0, g_previousY = 0;

// Instance lists reused across broadcasts, one per nesting level (an event may start another
// broadcast while its own list is being walked).
std::vector<std::vector<CInstance*>> g_lists;
size_t g_depth = 0;

// The eligible instances of (type, subtype) each go to `perform`; the list is taken first so an
// instance made during the pass is not in it, and eligibility is asked again before each call
// (an earlier event may have destroyed or deactivated it).
template <typename Perform>
void ForEachEligible(int32_t type, int32_t subtype, uint64_t stamp, Perform perform) {
  const InputHooks& h = g_inputHooks;
  if (h.collectInstances == nullptr) return;
  if (g_lists.size() <= g_depth) g_lists.resize(g_depth + 1);
  std::vector<CInstance*> list = std::move(g_lists[g_depth]);
  list.clear();
  h.collectInstances(type, subtype, &list);
  ++g_depth;
  struct Restore {
    std::vector<CInstance*>& list;
    ~Restore() { g_lists[--g_depth] = std::move(list); }
  } restore{list};
  for (CInstance* inst : list) {
    if (inst != nullptr && (h.eligible == nullptr || h.eligible(inst, stamp))) perform(inst);
  }
}

uint64_t NewStamp() {
  return g_inputHooks.newPassStamp ? g_inputHooks.newPassStamp() : 0;
}

bool UnderMouse(CInstance* inst) {
  const InputHooks& h = g_inputHooks;
  return h.collisionPoint != nullptr && h.collisionPoint(inst, g_mouseX, g_mouseY);
}

void Perform(CInstance* inst, int32_t type, int32_t subtype) {
  if (g_inputHooks.performEvent) g_inputHooks.performEvent(inst, inst, type, subtype);
}

void HeldEvents() {
  bool any = false;
  for (uint32_t b = 1; b <= 3; ++b) {
    if (IO_MouseButtonHeld(b, 0) || IO_MouseButtonPressed(b, 0)) {
      any = true;
      MouseEvents_PerformAtMouse(static_cast<int32_t>(b) - 1);
      Events_PerformAll(EV_MOUSE, static_cast<int32_t>(b) + 49);
    }
  }
  if (!any) MouseEvents_PerformAtMouse(3);
}

}  // namespace

void IO_ForEachEligible(int32_t type, int32_t subtype, uint64_t stamp,
                        void (*visit)(CInstance* instance, void* context), void* context) {
  ForEachEligible(type, subtype, stamp, [&](CInstance* inst) { visit(inst, context); });
}

uint64_t IO_NewPassStamp() {
  return NewStamp();
}

void Events_PerformAll(int32_t type, int32_t subtype) {
  const uint64_t stamp = NewStamp();
  ForEachEligible(type, subtype, stamp, [&](CInstance* inst) { Perform(inst, type, subtype); });
}

void MouseEvents_PerformAtMouse(int32_t subtype) {
  const uint64_t stamp = NewStamp();
  ForEachEligible(EV_MOUSE, subtype, stamp, [&](CInstance* inst) {
    if (UnderMouse(inst)) Perform(inst, EV_MOUSE, subtype);
  });
}

void KeyboardEvents_Process() {
  bool anyHeld = false, anyPressed = false, anyReleased = false;
  for (uint32_t key = 8; key < IO_KEY_COUNT; ++key) {
    const int32_t k = static_cast<int32_t>(key);
    const bool held = IO_KeyHeld(key), pressed = IO_KeyPressed(key);
    if (held || pressed) {
      anyHeld = true;
      Events_PerformAll(EV_KEYBOARD, k);
    }
    if (pressed) {
      anyPressed = true;
      Events_PerformAll(EV_KEYPRESS, k);
    }
    if (IO_KeyReleased(key)) {
      anyReleased = true;
      Events_PerformAll(EV_KEYRELEASE, k);
    }
  }
  Events_PerformAll(EV_KEYBOARD, anyHeld ? 1 : 0);
  Events_PerformAll(EV_KEYPRESS, anyPressed ? 1 : 0);
  Events_PerformAll(EV_KEYRELEASE, anyReleased ? 1 : 0);
}

void MouseEvents_Process() {
  const InputHooks& h = g_inputHooks;
  if (h.windowVisible != nullptr && !h.windowVisible()) return;
  ProfileSampleGuard sample(kSampleKind, kSampleMouse);
  Gesture_ProcessStep();
  g_previousX = g_mouseX;
  g_previousY = g_mouseY;
  if (h.mouseRoomPosition) {
    h.mouseRoomPosition(0, &g_mouseX, &g_mouseY);
  } else {
    g_mouseX = IO_StepState().deviceX[0];
    g_mouseY = IO_StepState().deviceY[0];
  }
  if (!h.layerFlag) HeldEvents();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MouseButtonPressed(static_cast<uint32_t>(b), 0)) continue;
    MouseEvents_PerformAtMouse(b + 3);
    Events_PerformAll(EV_MOUSE, 12);
    Events_PerformAll(EV_MOUSE, b + 52);
  }
  if (h.layerFlag) HeldEvents();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MouseButtonReleased(static_cast<uint32_t>(b), 0)) continue;
    MouseEvents_PerformAtMouse(b + 6);
    Events_PerformAll(EV_MOUSE, 13);
    Events_PerformAll(EV_MOUSE, b + 55);
  }
  MouseEvents_EnterLeave();
  if (IO_MouseWheelUp(0)) Events_PerformAll(EV_MOUSE, 60);
  if (IO_MouseWheelDown(0)) Events_PerformAll(EV_MOUSE, 61);
}

void MouseEvents_EnterLeave() {
  const InputHooks& h = g_inputHooks;
  if (h.mouseOverState == nullptr) return;
  // Every eligible instance with either event is tested once, even when it has both: bit 15
  // of the mouse-over word (the pass's own) marks it tested until the pass has seen both lists.
  constexpr uint16_t kTested = 0x8000;
  const uint64_t stamp = NewStamp();
  static std::vector<uint16_t*> tested;
  tested.clear();
  auto test = [&](CInstance* inst) {
    uint16_t* state = h.mouseOverState(inst);
    if (state == nullptr || (*state & kTested) != 0) return;
    const uint16_t now = UnderMouse(inst) ? 1 : 2;
    *state = static_cast<uint16_t>((((*state & 3) ^ now) << 2) | now | kTested);
    tested.push_back(state);
  };
  ForEachEligible(EV_MOUSE, 10, stamp, test);
  ForEachEligible(EV_MOUSE, 11, stamp, test);
  for (uint16_t* state : tested) *state &= static_cast<uint16_t>(~kTested);
  ForEachEligible(EV_MOUSE, 10, NewStamp(), [&](CInstance* inst) {
    const uint16_t* s = h.mouseOverState(inst);
    if (s != nullptr && (*s & 4) != 0 && (*s & 1) != 0) Perform(inst, EV_MOUSE, 10);
  });
  ForEachEligible(EV_MOUSE, 11, NewStamp(), [&](CInstance* inst) {
    const uint16_t* s = h.mouseOverState(inst);
    if (s != nullptr && (*s & 8) != 0 && (*s & 2) != 0) Perform(inst, EV_MOUSE, 11);
  });
}

void MouseEvents_GetPosition(int32_t* x, int32_t* y, int32_t* previousX, int32_t* previousY) {
  *x = g_mouseX;
  *y = g_mouseY;
  *previousX = g_previousX;
  *previousY = g_previousY;
}

void MouseEvents_Reset() {
  g_mouseX = g_mouseY = g_previousX = g_previousY = 0;
}
