// One step of 1,000 following cameras (the follow and the matrix rebuild with its products and
// inverses) against a plain loop that moves 1,000 view rectangles the same way and computes the
// same look-at and orthographic matrices inline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "event_module.h"
#include "room/instance.h"

namespace {

constexpr int kCameras = 1000;

struct Scene {
  std::vector<CInstance*> targets;
  std::vector<CCamera*> cameras;
};

Scene& Cameras() {
  static Scene* scene = [] {
    benchevents::World& world = benchevents::SetUp();
    world.room->width = 1 << 20;
    world.room->height = 1 << 20;
    auto* s = new Scene;
    for (int k = 0; k < kCameras; ++k) {
      CInstance* target = world.instances[static_cast<size_t>(k)];
      CCamera* c = Camera_Manager().CreateCamera();
      c->viewWidth = 640;
      c->viewHeight = 360;
      c->borderX = 100;
      c->borderY = 60;
      c->speedX = c->speedY = -1;
      c->angle = static_cast<float>(k % 4) * 10.0f;
      c->target = target->id;
      s->targets.push_back(target);
      s->cameras.push_back(c);
    }
    return s;
  }();
  return *scene;
}

// Every target moves on by a few units, so every camera follows and rebuilds.
void MoveTargets(std::vector<CInstance*>& targets, double step) {
  for (size_t k = 0; k < targets.size(); ++k)
    targets[k]->SetPosition(1000 + step * 7 + static_cast<double>(k % 50), 500 + step * 5);
}

void BM_CameraUpdate(benchmark::State& state) {
  Scene& s = Cameras();
  double step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MoveTargets(s.targets, ++step);
    state.ResumeTiming();
    for (CCamera* c : s.cameras) c->Update();
  }
  benchmark::DoNotOptimize(s.cameras[0]->viewX);
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_CameraUpdate);

struct PlainView {
  float x = 0, y = 0, width = 640, height = 360, border = 100, borderY = 60, angle = 0;
  float view[16], projection[16];
};

float PlainFollow(float t, float v, float size, float border) {
  float n = v;
  if (2 * border >= size) return t - size / 2;
  if (v > t - border) n = t - border;
  if (t + border > v + size) n = t + border - size;
  return std::max(0.0f, n);
}

// Left-handed look-at from (cx, cy, -16000) to (cx, cy, 0) with up (sin a, cos a, 0), and an
// orthographic projection of the view's size, both written out by hand.
void PlainMatrices(PlainView& p) {
  const float cx = p.x + p.width / 2, cy = p.y + p.height / 2;
  const float a = -p.angle * 0.017453292f;
  const float ux = std::sin(a), uy = std::cos(a);
  // z = (0, 0, 1); x = normalize(up x z) = (uy, -ux, 0); y = z x x = (ux, uy, 0).
  const float xx = uy, xy = -ux, yx = ux, yy = uy;
  float* v = p.view;
  v[0] = xx, v[1] = yx, v[2] = 0, v[3] = 0;
  v[4] = xy, v[5] = yy, v[6] = 0, v[7] = 0;
  v[8] = 0, v[9] = 0, v[10] = 1, v[11] = 0;
  v[12] = -(xx * cx + xy * cy), v[13] = -(yx * cx + yy * cy), v[14] = 16000, v[15] = 1;
  float* o = p.projection;
  for (int k = 0; k < 16; ++k) o[k] = 0;
  o[0] = 2 / p.width, o[5] = 2 / p.height, o[10] = 1.0f / 32000, o[15] = 1;
}

void BM_PlainLoop(benchmark::State& state) {
  Scene& s = Cameras();
  std::vector<PlainView> views(kCameras);
  for (int k = 0; k < kCameras; ++k) views[static_cast<size_t>(k)].angle = float(k % 4) * 10;
  double step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MoveTargets(s.targets, ++step);
    state.ResumeTiming();
    for (size_t k = 0; k < views.size(); ++k) {
      PlainView& p = views[k];
      const CInstance* t = s.targets[k];
      p.x = PlainFollow(static_cast<float>(std::floor(t->x)), p.x, p.width, p.border);
      p.y = PlainFollow(static_cast<float>(std::floor(t->y)), p.y, p.height, p.borderY);
      PlainMatrices(p);
    }
    benchmark::DoNotOptimize(views.data());
  }
  state.SetItemsProcessed(state.iterations() * kCameras);
}
BENCHMARK(BM_PlainLoop);

}  // namespace
