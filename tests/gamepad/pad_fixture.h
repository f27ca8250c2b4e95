// Gamepad tests over SDL2 virtual joysticks: a fresh gamepad module, the built-in mapping rows,
// the gamepad built-ins registered, and helpers that attach, drive and detach virtual devices.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/console.h"
#include "gamepad/gamepad.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "support/capture_console.h"

namespace padtest {

struct Virtual {
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;  // opened to drive it
};

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    Gamepad_Hooks() = GamepadHooks{};
    Gamepad_PostedEvents().clear();
    Gamepad_SetDirectInputOff(false);
    Mapping_ClearTable();
    Function_FreeAll();
  }
  void TearDown() override {
    Gamepad_Shutdown();
    for (Virtual& v : virtuals_) Detach(v);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    Mapping_ClearTable();
    Function_FreeAll();
    Gamepad_Hooks() = GamepadHooks{};
    DebugConsole = saved_;
  }

  // Registers the built-ins (which load the mapping sources and the XInput role), then the window's
  // part: the pool and the joystick-API start-up.
  void Start() {
    Function_Gamepad_Register();
    DInput_CreatePool();
    DInput_Init();
  }

  Virtual& Attach(const char* name, uint16_t vendor, uint16_t product, int buttons, int axes,
                  int hats, SDL_JoystickType type = SDL_JOYSTICK_TYPE_UNKNOWN) {
    SDL_VirtualJoystickDesc d;
    std::memset(&d, 0, sizeof d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = type;
    d.naxes = static_cast<uint16_t>(axes);
    d.nbuttons = static_cast<uint16_t>(buttons);
    d.nhats = static_cast<uint16_t>(hats);
    d.vendor_id = vendor;
    d.product_id = product;
    d.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    Virtual v;
    v.id = SDL_JoystickGetDeviceInstanceID(index);
    v.joystick = SDL_JoystickOpen(index);
    virtuals_.push_back(v);
    return virtuals_.back();
  }
  static void Detach(Virtual& v) {
    if (v.joystick == nullptr) return;
    SDL_JoystickClose(v.joystick);
    v.joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == v.id) SDL_JoystickDetachVirtual(i);
  }

  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    RValue result;
    Function_CallByIndex(nullptr, nullptr, result, static_cast<int32_t>(args.size()), id,
                         ptrs.data());
    return result;
  }
  static double Real(const char* name, std::vector<RValue> args = {}) {
    return RValue_ToReal(Call(name, std::move(args)));
  }
  static std::string Text(const char* name, std::vector<RValue> args = {}) {
    RValue v = Call(name, std::move(args));
    return RValue_StringOrEmpty(v);
  }
  static RValue R(double d) { return RValue_Real(d); }
  static RValue S(const char* s) {
    RValue v;
    RValue_SetString(v, s);
    return v;
  }

  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
  std::deque<Virtual> virtuals_;  // references stay valid
};

}  // namespace padtest
