// Room positions of the ten mouse devices through eight active rotated views (the search from
// the highest view down, each view converted and tested), against a plain loop doing the same
// single-precision arithmetic over an array of records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "event_module.h"
#include "host/display.h"
#include "host/views.h"
#include "host/window.h"
#include "input/input.h"
#include "platform/window.h"
#include "room/room.h"

namespace {

constexpr int kCalls = 1000000;

struct Record {
  float viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle;
};
Record g_plain[8];
CRoom g_room;

// Eight views of 160 × 120 tiled over a 640 × 480 window, each turned by 15 degrees more; the
// devices sit in the lower ports, so most searches try several views.
struct ViewsWorld {};

void SetUp() {
  benchevents::OwnWorld<ViewsWorld>([] {
  Window_Create(640, 480);
  DisplayState& d = Display_State();
  d.appSurfaceWidth = 640;
  d.appSurfaceHeight = 480;
  View_ResetPortRecords();
  for (int v = 0; v < 8; ++v) {
    const float px = static_cast<float>((v % 4) * 160), py = static_cast<float>((v / 4) * 240);
    g_plain[v] = {100.0f * v, 50.0f * v, 160, 120, px, py, 160, 240, 15.0f * (v + 1)};
    View_SetPortRecord(v, px, py, 160, 240, 100.0f * v, 50.0f * v, 160, 120, 15.0f * (v + 1), -1,
                       -1);
    g_room.views[v].visible = true;
  }
  Room_SetCurrent(&g_room);
  for (int device = 0; device < 10; ++device) {
    IO_StepState().deviceX[device] = 20 + 60 * device;
    IO_StepState().deviceY[device] = 30 + 40 * device;
  }
  return new ViewsWorld;
  });
}

void BM_MouseGetRoomPos(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      int32_t x, y;
      Mouse_GetRoomPos(i % 10, &x, &y);
      sum += x + y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_MouseGetRoomPos)->Unit(benchmark::kMillisecond);

int32_t Round(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

void PlainRoomPos(int32_t wx, int32_t wy, int32_t* ox, int32_t* oy) {
  const int32_t sx = static_cast<int32_t>(640.0f / 640.0f / 1.0f * static_cast<float>(wx));
  const int32_t sy = static_cast<int32_t>(static_cast<float>(wy) * (480.0f / 480.0f / 1.0f));
  for (int v = 7; v >= 0; --v) {
    const Record& r = g_plain[v];
    const float dx = static_cast<float>(sx - static_cast<int32_t>(r.portX)) * r.viewW / r.portW;
    const float dy = static_cast<float>(sy - static_cast<int32_t>(r.portY)) * r.viewH / r.portH;
    const double a = static_cast<double>(r.angle) * -std::numbers::pi / 180.0;
    const float hw = r.viewW * 0.5f, hh = r.viewH * 0.5f;
    const float px = dx - hw, py = dy - hh;
    *ox = Round(static_cast<double>(r.viewX + hw) + std::cos(a) * px + std::sin(a) * py);
    *oy = Round(static_cast<double>(r.viewY + hh) - std::sin(a) * px + std::cos(a) * py);
    const float fx = static_cast<float>(*ox), fy = static_cast<float>(*oy);
    if (fx >= r.viewX && fx < r.viewX + r.viewW && fy >= r.viewY && fy < r.viewY + r.viewH) return;
  }
}

void BM_PlainLoop(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      int32_t x = 0, y = 0;
      const int device = i % 10;
      PlainRoomPos(IO_StepState().deviceX[device], IO_StepState().deviceY[device], &x, &y);
      sum += x + y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
