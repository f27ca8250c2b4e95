// Input per frame: 200 pushed SDL events pumped through the window procedure and latched, then
// the keyboard and mouse passes over 1,000 instances; against draining the same events with
// SDL_PollEvent and a plain loop over the instances. Recording 10,000 frames against fwrite of
// the same bytes.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/runner.h"
#include "host/window.h"
#include "input/events.h"
#include "input/hooks.h"
#include "input/input.h"
#include "platform/window.h"

namespace {

struct Thing {
  int32_t x, y;
  uint16_t over = 2;
  int64_t hits = 0;
};
std::vector<Thing> g_things(1000);
std::vector<CInstance*> g_all;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  Posix_SetMainThread();
  Window_Create(640, 480);
  for (size_t i = 0; i < g_things.size(); ++i) {
    g_things[i].x = static_cast<int32_t>(i % 40) * 16;
    g_things[i].y = static_cast<int32_t>(i / 40) * 16;
    g_all.push_back(reinterpret_cast<CInstance*>(&g_things[i]));
  }
  InputHooks& h = Input_Hooks();
  static uint64_t stamp = 0;
  h.newPassStamp = [] { return ++stamp; };
  // Every instance has the key events of 'A' and any key and every mouse event.
  h.collectInstances = [](int32_t type, int32_t subtype, std::vector<CInstance*>* out) {
    if (type == EV_MOUSE || subtype == 'A' || subtype <= 1) *out = g_all;
  };
  h.eligible = [](CInstance*, uint64_t) { return true; };
  h.performEvent = [](CInstance* self, CInstance*, int32_t, int32_t) {
    ++reinterpret_cast<Thing*>(self)->hits;
  };
  h.collisionPoint = [](CInstance* i, int32_t x, int32_t y) {
    const Thing* t = reinterpret_cast<Thing*>(i);
    return x >= t->x && x < t->x + 16 && y >= t->y && y < t->y + 16;
  };
  h.mouseOverState = [](CInstance* i) { return &reinterpret_cast<Thing*>(i)->over; };
  IO_Init({});
}

void PushFrameEvents() {
  const Uint32 id = SDL_GetWindowID(Sdl_GetMainWindow());
  for (int i = 0; i < 50; ++i) {
    SDL_Event e{};
    e.type = i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    e.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = id;
    t.text.text[0] = 'a';
    SDL_PushEvent(&t);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = id;
    m.motion.x = i * 7;
    m.motion.y = i * 3;
    SDL_PushEvent(&m);
    SDL_Event b{};
    b.type = i % 2 == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    b.button.windowID = id;
    b.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&b);
  }
}

void BM_InputFrame(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    PushFrameEvents();
    Posix_PumpMessages();
    IO_CopyPointerBlock();
    IO_Update();
    KeyboardEvents_Process();
    MouseEvents_Process();
  }
  benchmark::DoNotOptimize(g_things[0].hits);
}
BENCHMARK(BM_InputFrame);

void BM_PlainFrame(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    PushFrameEvents();
    SDL_Event e;
    int keys = 0;
    while (SDL_PollEvent(&e) != 0)
      keys += e.type == SDL_KEYDOWN;
    // Keyboard: 'A' and the any-key forms; mouse: held, pressed, released, global forms.
    for (int pass = 0; pass < 12; ++pass) {
      for (Thing& t : g_things) {
        if (pass >= 6 && !(t.x <= 7 && t.y <= 3)) continue;
        t.hits += keys;
      }
    }
  }
  benchmark::DoNotOptimize(g_things[0].hits);
}
BENCHMARK(BM_PlainFrame);

const std::string kRecordPath =
    (std::filesystem::temp_directory_path() / "input_bench.rec").string();

void BM_Record10000Frames(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    IO_Shutdown();
    IO_Init({true, false, kRecordPath});
    for (int i = 0; i < 10000; ++i)
      IO_Update();
    IO_Shutdown();
  }
  IO_Init({});
  std::filesystem::remove(kRecordPath);
}
BENCHMARK(BM_Record10000Frames)->Unit(benchmark::kMillisecond);

void BM_Fwrite10000Frames(benchmark::State& state) {
  std::vector<uint8_t> frame(IO_FRAME_SIZE, 1);
  for (auto _ : state) {
    FILE* f = fopen(kRecordPath.c_str(), "w+b");
    for (int i = 0; i < 10000; ++i)
      fwrite(frame.data(), 1, frame.size(), f);
    fclose(f);
  }
  std::filesystem::remove(kRecordPath);
}
BENCHMARK(BM_Fwrite10000Frames)->Unit(benchmark::kMillisecond);

}  // namespace
