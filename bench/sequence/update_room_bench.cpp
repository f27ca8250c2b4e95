// The per-step update of 1,000 playing sequences (a graphic track under position, rotation and
// scale tracks of 8 keys each, a message every 10 frames) against a plain C++ loop that
// interpolates the same keys and builds the same matrices over plain arrays. Allocations per
// step after the first are counted through operator new and reported as a counter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/memory.h"
#include "core/settings.h"
#include "runtime/gc.h"
#include "sequence/sequence.h"

namespace {
std::atomic<int64_t> g_news{0};
}  // namespace

void* operator new(std::size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// GCC pairs a delete inlined here with the standard operator new, not with the malloc above, and
// reports free() as mismatched; the pair is matched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kElements = 1000;
constexpr int kKeys = 8;
constexpr float kKeyLength = 10.0f;
constexpr float kLength = kKeys * kKeyLength;

// Key value k of parameter p, channel c.
float KeyValue(int p, int c, int k) { return static_cast<float>((k * 3 + p * 5 + c) % 11) + 1; }

struct Room {
  std::vector<int32_t> ids;
  std::vector<SequenceElementView> elements;
};
Room* g_room = nullptr;

struct World {
  Room room;
  CSequence* sequence = nullptr;
};

World* Make(bool messages) {
  {
    MemoryManager_Init();
    RunnerSettings_Reset();
    auto* w = new World;
    CSequence* seq = SequenceManager::CreateSequence();
    seq->length = kLength;
    seq->loopmode = 1;
    seq->playbackSpeed = 1;
    seq->playbackSpeedType = 1;  // one frame per step
    CSequenceBaseTrack* graphic = Track_Create(1);
    seq->AddTrack(graphic);
    KeyChannelMap sprite;
    CTrackKeyBase* shown = TrackKey_New(KeyKind::kGraphic);
    shown->channel = 0;
    sprite.emplace_back(0, shown);
    graphic->store->AddKeyframe(0, kLength, false, false, sprite);
    const struct {
      int32_t id, channels;
    } params[] = {{14, 2}, {8, 1}, {15, 2}};  // position, rotation, scale
    for (int p = 0; p < 3; ++p) {
      auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(3));
      track->subType = params[p].id;
      track->interpolation = 1;
      for (int k = 0; k < kKeys; ++k) {
        KeyChannelMap map;
        for (int c = 0; c < params[p].channels; ++c) {
          CTrackKeyBase* key = TrackKey_New(KeyKind::kReal);
          key->channel = c;
          key->value = KeyValue(p, c, k);
          map.emplace_back(c, key);
        }
        track->store->AddKeyframe(k * kKeyLength, kKeyLength, false, false, map);
      }
      graphic->AddSubTrack(track);
    }
    for (int k = 0; k < kKeys && messages; ++k) {
      CTrackKeyBase* message = TrackKey_New(KeyKind::kMessage);
      message->channel = 0;
      message->events = {"tick"};
      seq->messageEventKeyframes->AddKeyframe(k * kKeyLength + 0.5f, 0, false, false,
                                              {{0, message}});
    }
    w->sequence = seq;
    w->room.elements.resize(kElements);
    for (int i = 0; i < kElements; ++i) {
      CSequenceInstance* inst = SequenceManager::CreateInstance();
      inst->sequence = seq->index;
      inst->headPosition = inst->previousHeadPosition = static_cast<float>(i % 80);
      w->room.ids.push_back(i);
      w->room.elements[i] = SequenceElementView{.id = i, .instanceIndex = inst->index,
                                                .x = float(i), .y = float(i % 17)};
    }
    SequenceSeams& s = Sequence_Seams();
    s.roomElementIds = [](void* r) { return static_cast<Room*>(r)->ids; };
    s.findElement = [](int32_t id) -> SequenceElementView* {
      return id >= 0 && id < kElements ? &g_room->elements[size_t(id)] : nullptr;
    };
    s.getFPS = [] { return 60.0; };
    return w;
  }
}

// Arg 1: with the messages; 0: without, so the counter shows what the tracks alone allocate.
World& Setup(bool messages) {
  static World* with = Make(true);
  static World* without = Make(false);
  g_room = messages ? &with->room : &without->room;
  return messages ? *with : *without;
}

void BM_UpdateRoom(benchmark::State& state) {
  World& w = Setup(state.range(0) != 0);
  SequenceManager::UpdateRoom(&w.room);  // the first step builds the trees
  int64_t steps = 0;
  const int64_t before = g_news.load();
  for (auto _ : state) {
    SequenceManager::UpdateRoom(&w.room);
    ++steps;
  }
  state.counters["news_per_step"] =
      steps > 0 ? static_cast<double>(g_news.load() - before) / static_cast<double>(steps) : 0;
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_UpdateRoom)->Arg(1)->Arg(0);

// The same work over plain arrays: per element, advance and wrap the head, find each
// parameter's key by bisection and interpolate toward the next key, build the local matrix
// (scale, rotate, translate) and multiply it with the element's root matrix, and count the
// messages crossed.
struct PlainParam {
  int channels;
  std::vector<float> frames;
  std::vector<std::vector<float>> values;  // [channel][key]
};

float PlainSample(const PlainParam& p, int c, float t) {
  const auto it = std::upper_bound(p.frames.begin(), p.frames.end(), t);
  const int k = std::max(0, static_cast<int>(it - p.frames.begin()) - 1);
  const float a = p.values[size_t(c)][size_t(k)];
  if (k + 1 >= static_cast<int>(p.frames.size())) return a;
  const float f = (t - p.frames[size_t(k)]) / (p.frames[size_t(k) + 1] - p.frames[size_t(k)]);
  return a + (p.values[size_t(c)][size_t(k) + 1] - a) * f;
}

void Multiply(float out[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<PlainParam> params;
  const int channels[] = {2, 1, 2};
  for (int p = 0; p < 3; ++p) {
    PlainParam pp{channels[p], {}, std::vector<std::vector<float>>(size_t(channels[p]))};
    for (int k = 0; k < kKeys; ++k) {
      pp.frames.push_back(k * kKeyLength);
      for (int c = 0; c < channels[p]; ++c) pp.values[size_t(c)].push_back(KeyValue(p, c, k));
    }
    params.push_back(pp);
  }
  std::vector<float> heads(kElements), world(size_t(kElements) * 16);
  for (int i = 0; i < kElements; ++i) heads[size_t(i)] = static_cast<float>(i % 80);
  int64_t messages = 0;
  for (auto _ : state) {
    for (int i = 0; i < kElements; ++i) {
      const float previous = heads[size_t(i)];
      float head = previous + 1;
      if (head >= kLength) head -= kLength;
      heads[size_t(i)] = head;
      const float x = PlainSample(params[0], 0, head), y = PlainSample(params[0], 1, head);
      const float angle = PlainSample(params[1], 0, head) * 3.14159265f / 180;
      const float sx = PlainSample(params[2], 0, head), sy = PlainSample(params[2], 1, head);
      const float cs = std::cos(angle), sn = std::sin(angle);
      const float local[16] = {sx * cs, -sx * sn, 0, 0, sy * sn, sy * cs, 0, 0, 0, 0, 1, 0,
                               x,       y,        0, 1};
      const float root[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i), float(i % 17), 0, 1};
      Multiply(&world[size_t(i) * 16], local, root);
      const float p10 = std::fmod(previous, kKeyLength), h10 = std::fmod(head, kKeyLength);
      if ((p10 < 0.5f && h10 >= 0.5f) || h10 < p10) ++messages;
    }
    benchmark::DoNotOptimize(world.data());
  }
  benchmark::DoNotOptimize(messages);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PlainLoop);

}  // namespace
