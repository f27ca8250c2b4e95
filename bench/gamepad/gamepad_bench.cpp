// Mapping text parsing against SDL's own mapping parser, and the gamepad step with twelve
// virtual devices against SDL's joystick update alone.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "gamepad/gamepad.h"

namespace {

// 10,000 rows with distinct GUIDs in the built-in rows' layout.
std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  for (int i = 0; i < 10000; ++i) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "%08x000000000000504944564944", 0x10000000u + unsigned(i));
    rows.push_back(std::string(guid) + ",Pad " + std::to_string(i) +
                   ",platform:Linux,a:b0,b:b1,x:b2,y:b3,back:b8,start:b9,leftshoulder:b4,"
                   "rightshoulder:b5,lefttrigger:b6,righttrigger:b7,dpup:h0.1,dpdown:h0.4,"
                   "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,");
  }
  return rows;
}

void BM_MappingParseText(benchmark::State& state) {
  std::string text;
  for (const std::string& r : Rows()) text += r + "\n";
  DummyConsole quiet;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &quiet;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Mapping_ParseText(text.data(), text.size()));
    state.PauseTiming();
    Mapping_ClearTable();
    state.ResumeTiming();
  }
  DebugConsole = saved;
}
BENCHMARK(BM_MappingParseText)->Unit(benchmark::kMillisecond);

void BM_SdlAddMapping(benchmark::State& state) {
  const std::vector<std::string> rows = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    state.ResumeTiming();
    for (const std::string& r : rows) benchmark::DoNotOptimize(SDL_GameControllerAddMapping(r.c_str()));
    state.PauseTiming();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SdlAddMapping)->Unit(benchmark::kMillisecond);

// Twelve virtual devices: four in the XInput role, eight joystick-API ones (two mapped).
struct Devices {
  Devices() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    for (int i = 0; i < 12; ++i) {
      SDL_VirtualJoystickDesc d;
      std::memset(&d, 0, sizeof d);
      d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      const bool xbox = i < 4;
      d.type = xbox ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
      d.vendor_id = xbox ? 0x045E : (i < 6 ? 0x0e8f : 0x1234);
      d.product_id = xbox ? 0x028E : (i < 6 ? 0x0012 : uint16_t(0x100 + i));
      d.nbuttons = xbox ? SDL_CONTROLLER_BUTTON_MAX : 12;
      d.naxes = xbox ? SDL_CONTROLLER_AXIS_MAX : 4;
      d.nhats = xbox ? 0 : 1;
      d.name = xbox ? "Pad" : "Stick";
      SDL_JoystickAttachVirtualEx(&d);
    }
  }
  ~Devices() {
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
};

void BM_GamepadStep(benchmark::State& state) {
  Devices devices;
  DummyConsole quiet;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &quiet;
  const char* builtin = Mapping_BuiltinText();
  Mapping_ParseText(builtin, std::strlen(builtin));
  Gamepad_XInputLoad();
  DInput_CreatePool();
  DInput_Init();
  int connected = 0;
  for (int i = 0; i < Gamepad_SlotCount(); ++i) connected += Gamepad_Get(i)->connected;
  Gamepad_Step();
  for (int i = 0; i < Gamepad_SlotCount(); ++i) connected += Gamepad_Get(i)->connected;
  for (auto _ : state) Gamepad_Step();
  state.counters["connected"] = connected;
  Gamepad_Shutdown();
  Mapping_ClearTable();
  DebugConsole = saved;
}
BENCHMARK(BM_GamepadStep);

void BM_SdlJoystickUpdate(benchmark::State& state) {
  Devices devices;
  std::vector<SDL_Joystick*> open;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) open.push_back(SDL_JoystickOpen(i));
  for (auto _ : state) SDL_JoystickUpdate();
  for (SDL_Joystick* j : open) SDL_JoystickClose(j);
}
BENCHMARK(BM_SdlJoystickUpdate);

}  // namespace
