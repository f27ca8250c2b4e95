// keyboard_check_direct in the real runner (the bytecode build of its entry) on a virtual X
// display without a window manager: a key pressed through the X test extension reads as down,
// as the same virtual keys, whether the runner's window or another window holds the keyboard
// focus (SDL's key state then has every key up), and as up once it is released.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "game/support/virtual_display.h"
#include "host/bytecode_code.h"
#include "host/events.h"
#include "platform/window.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace unfocused_keys_test {

namespace {

// The virtual keys the game reads each step: bit i of what it prints is kWatched[i].
constexpr uint32_t kWatched[] = {'A',        '1',         VK_SHIFT,    VK_LSHIFT, VK_RSHIFT,
                                 VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU,   VK_LMENU,
                                 VK_RMENU,   VK_F1 + 4,   VK_LEFT,     VK_OEM_1,  VK_NUMPAD0 + 7};
// Added to the bits, so that the game's lines stand out from the runner's other output.
constexpr int32_t kBase = 1000000;

int32_t Bits(const std::vector<uint32_t>& keys) {
  int32_t bits = 0;
  for (const uint32_t key : keys)
    for (size_t i = 0; i < std::size(kWatched); ++i)
      if (kWatched[i] == key) bits |= 1 << i;
  return bits;
}

// One object whose Step prints kBase plus the bits of the watched keys that
// keyboard_check_direct reports down.
builder::GameDataBuilder DirectKeyGame() {
  std::vector<std::string> step = {"push.i " + std::to_string(kBase), "conv.i.v"};
  for (size_t i = 0; i < std::size(kWatched); ++i)
    step.insert(step.end(), {"push.i " + std::to_string(kWatched[i]), "conv.i.v",
                             "call.i 0 argc=1 @fn keyboard_check_direct",
                             "push.i " + std::to_string(1 << i), "conv.i.v", "mul.v.v", "add.v.v"});
  step.insert(step.end(), {"call.i 0 argc=1 @fn show_debug_message", "popz.v"});
  builder::GameDataBuilder b;
  b.header.display_name = "keys";
  b.rooms.push_back({.name = "rm_a", .flags = 1});
  b.rooms[0].instances.push_back({.x = 0, .y = 0, .object = 0, .id = 100001});
  b.header.last_instance_id = 100001;
  const int32_t code = hosttest::AddMarkedCode(b, "tkl_Object_obj_keys_Step_0", step);
  b.objects.push_back({.name = "obj_keys", .events = {{EVENT_STEP, 0, code}}});
  return b;
}

// The bits of the game's last whole line, -1 before its first.
int32_t LastBits(const std::string& output) {
  int32_t bits = -1;
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = output.substr(start, end - start);
    if (line.size() == 7 && line[0] == '1' &&
        line.find_first_not_of("0123456789") == std::string::npos)
      bits = std::atoi(line.c_str()) - kBase;
  }
  return bits;
}

TEST(UnfocusedKeysTest, DirectChecksReadTheKeysWhicheverWindowHasTheFocus) {
  test::TempDir dir;
  xtest::VirtualDisplay display(1280, 800, dir.file("xvfb.log"));
  if (!display.started()) GTEST_SKIP() << "no virtual display: " << display.why();
  const std::string game = dir.file("keys.win");
  ASSERT_EQ(DirectKeyGame().Write(game), "");
  xtest::Child runner(BYTECODE_PATH, {"-game", game, "-noerrors"},
                      display.RunnerEnvironment(dir.file("data")), dir.file("out"));
  auto output = [&] { return test::ReadFile(dir.file("out")); };
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  // Waits until the game prints these bits; false when it stops or half a minute passes first.
  auto reads = [&](int32_t bits) {
    return test::WaitUntil([&] { return !runner.Running() || LastBits(output()) == bits; }, pause,
                           std::chrono::seconds(30)) &&
           runner.Running();
  };

  // With no window manager, SDL's x11 driver gives the window it shows the focus itself. A
  // sanitizer build takes a while to start.
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        return !runner.Running() ||
               (LastBits(output()) >= 0 && display.FocusedWindowName() == "keys");
      },
      pause, std::chrono::seconds(180)))
      << "focus on \"" << display.FocusedWindowName() << "\"\n"
      << output();
  ASSERT_TRUE(runner.Running()) << output();

  // Each key as the X keysym pressed and the virtual keys it is: letters and the digit row,
  // both halves of the modifiers, a function key, an arrow, a punctuation key and the keypad.
  const struct {
    const char* keysym;
    std::vector<uint32_t> down;
  } keys[] = {
      {"a", {'A'}},
      {"1", {'1'}},
      {"Shift_L", {VK_SHIFT, VK_LSHIFT}},
      {"Shift_R", {VK_SHIFT, VK_RSHIFT}},
      {"Control_L", {VK_CONTROL, VK_LCONTROL}},
      {"Control_R", {VK_CONTROL, VK_RCONTROL}},
      {"Alt_L", {VK_MENU, VK_LMENU}},
      {"Alt_R", {VK_MENU, VK_RMENU}},
      {"F5", {VK_F1 + 4}},
      {"Left", {VK_LEFT}},
      {"semicolon", {VK_OEM_1}},
      {"KP_7", {VK_NUMPAD0 + 7}},
  };
  for (const bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "the runner's window has the focus" : "another window has the focus");
    if (!focused) {
      ASSERT_TRUE(display.FocusOwnWindow()) << display.FocusedWindowName();
    }
    for (const auto& k : keys) {
      SCOPED_TRACE(k.keysym);
      ASSERT_TRUE(display.FakeKey(k.keysym, true)) << "no such key on the display";
      ASSERT_TRUE(reads(Bits(k.down))) << "read " << LastBits(output());
      ASSERT_TRUE(display.FakeKey(k.keysym, false));
      ASSERT_TRUE(reads(0)) << "read " << LastBits(output());
    }
  }
}

}  // namespace

}  // namespace unfocused_keys_test
