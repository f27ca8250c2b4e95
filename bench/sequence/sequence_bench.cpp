// Parameter-track sampling and curve evaluation against plain C++ loops that do the same
// bisection and interpolation over std::vector rows; script access to a key's "value" against
// a struct member by id; an evaluated node's "posx" read the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "builder/builder.h"
#include "core/memory.h"
#include "core/settings.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/builtin_vars.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "sequence/sequence.h"

namespace {

using Row = std::vector<std::pair<float, float>>;

struct World {
  std::vector<CSequenceParameterTrack*> tracks;
  std::vector<Row> rows;  // the same samples, two per track
  CAnimCurveChannel* channel = nullptr;
  Row curveSamples;
};

World& Setup() {
  static World* world = [] {
    MemoryManager_Init();
    RunnerSettings_Reset();
    GC_FreeAllObjects();
    Variable_InitNameTables(0, 0);
    auto* w = new World;
    // A bezier curve (two channels) that half the keys are shaped by.
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    for (int c = 0; c < 2; ++c) {
      auto* ch = new CAnimCurveChannel;
      ch->type = 2;
      auto* a = new CCurvePoint;
      a->outX = 0.5f;
      auto* b = new CCurvePoint;
      b->posx = b->value = 1;
      b->inX = -0.5f;
      ch->SetPoints({a, b});
      curve->channels.push_back(ch);
    }
    w->channel = curve->channels[0];
    for (int t = 0; t < 1000; ++t) {
      auto* track = static_cast<CSequenceParameterTrack*>(Track_Create(3));
      track->interpolation = 1;
      for (int k = 0; k < 16; ++k) {
        KeyChannelMap map;
        for (int c = 0; c < 2; ++c) {
          CTrackKeyBase* key = TrackKey_New(KeyKind::kReal);
          key->channel = c;
          key->value = static_cast<float>((t + k * 7 + c) % 13);
          if (k % 2 == 1) key->curveIndex = curve->index;
          map.push_back({c, key});
        }
        track->store->AddKeyframe(static_cast<float>(k * 10), 8, false, false, std::move(map));
      }
      float v = 0;
      track->EvaluateValue(1, 0, 160, &v);  // builds both rows
      w->tracks.push_back(track);
      w->rows.push_back(track->rows[0].samples);
      w->rows.push_back(track->rows[1].samples);
    }
    w->channel->Evaluate(0);
    w->curveSamples = w->channel->samples;
    return w;
  }();
  return *world;
}

// The reference: bisection for the last sample at or before t, then linear interpolation.
float PlainSample(const Row& row, float t) {
  if (t < row.front().first) return row.front().second;
  if (t > row.back().first) return row.back().second;
  auto it = std::upper_bound(row.begin(), row.end(), t,
                             [](float x, const std::pair<float, float>& s) { return x < s.first; });
  size_t i = static_cast<size_t>(it - row.begin()) - 1;
  if (i + 1 >= row.size()) return row[i].second;
  const auto [x0, y0] = row[i];
  const auto [x1, y1] = row[i + 1];
  const float f = x1 - x0 <= 0 ? 0 : (t - x0) / (x1 - x0);
  return (1 - f) * y0 + f * y1;
}

// Runs `sample(head)` once per iteration with a head that sweeps the sequence; counts `items`
// values per iteration.
template <typename Sample>
void SweepHead(benchmark::State& state, float end, float step, int64_t items, Sample sample) {
  float head = 0;
  for (auto _ : state) {
    head = head >= end ? 0 : head + step;
    benchmark::DoNotOptimize(sample(head));
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_EvaluateValue(benchmark::State& state) {
  World& w = Setup();
  SweepHead(state, 160, 0.37f, 2000, [&](float head) {
    float sum = 0;
    for (CSequenceParameterTrack* track : w.tracks) {
      for (int c = 0; c < 2; ++c) {
        float v = 0;
        track->EvaluateValue(c, head, 160, &v);
        sum += v;
      }
    }
    return sum;
  });
}
BENCHMARK(BM_EvaluateValue);

void BM_PlainRows(benchmark::State& state) {
  World& w = Setup();
  SweepHead(state, 160, 0.37f, 2000, [&](float head) {
    float sum = 0;
    for (const Row& row : w.rows)
      sum += PlainSample(row, head);
    return sum;
  });
}
BENCHMARK(BM_PlainRows);

void BM_CurveChannelEvaluate(benchmark::State& state) {
  World& w = Setup();
  SweepHead(state, 1, 0.0013f, 1, [&](float x) { return w.channel->Evaluate(x); });
}
BENCHMARK(BM_CurveChannelEvaluate);

void BM_PlainCurve(benchmark::State& state) {
  World& w = Setup();
  SweepHead(state, 1, 0.0013f, 1, [&](float x) { return PlainSample(w.curveSamples, x); });
}
BENCHMARK(BM_PlainCurve);

// Script access: `key.value` read and written through the keyframe-data prototype's accessor,
// by variable id as compiled code reaches it, against a struct member read and written by id.
struct AccessWorld {
  CTrackKeyBase* key = nullptr;
  KZObjectBase* plain = nullptr;
  int32_t id = -1;
  TrackEvalNode* node = nullptr;
  KZObjectBase* plainNode = nullptr;
  int32_t posxId = -1;
};

AccessWorld& Access() {
  static AccessWorld* world = [] {
    Setup();
    SequenceScript_Install();
    auto* w = new AccessWorld;
    w->key = TrackKey_New(KeyKind::kReal);
    GC_AddRoot(w->key);
    w->plain = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    GC_AddRoot(w->plain);
    w->id = Variable_FindOrAddSlotId("value");
    w->plain->AddMemberReal("value", 0, 0);
    w->node = new TrackEvalNode;
    w->node->posx = 3;
    GC_AddRoot(w->node);
    w->plainNode = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    GC_AddRoot(w->plainNode);
    w->posxId = Variable_FindOrAddSlotId("posx");
    w->plainNode->AddMemberReal("posx", 3, 0);
    return w;
  }();
  return *world;
}

template <bool kThroughPrototype>
void KeyValueWrite(benchmark::State& state) {
  AccessWorld& w = Access();
  KZObjectBase* target = kThroughPrototype ? static_cast<KZObjectBase*>(w.key) : w.plain;
  double n = 0;
  for (auto _ : state) {
    Variable_SetValueById(target, w.id, ARRAY_INDEX_NONE, RValue_Real(++n));
  }
  if (kThroughPrototype && w.key->value != static_cast<float>(n)) state.SkipWithError("not stored");
}
template <bool kThroughPrototype>
void KeyValueRead(benchmark::State& state) {
  AccessWorld& w = Access();
  KZObjectBase* target = kThroughPrototype ? static_cast<KZObjectBase*>(w.key) : w.plain;
  double sum = 0;
  for (auto _ : state) {
    RValue out;
    Variable_GetValueById(target, w.id, ARRAY_INDEX_NONE, &out, false, false);
    sum += out.real;
    benchmark::DoNotOptimize(sum);
  }
}
void BM_KeyValueWriteThroughPrototype(benchmark::State& state) { KeyValueWrite<true>(state); }
void BM_StructValueWriteById(benchmark::State& state) { KeyValueWrite<false>(state); }
void BM_KeyValueReadThroughPrototype(benchmark::State& state) { KeyValueRead<true>(state); }
void BM_StructValueReadById(benchmark::State& state) { KeyValueRead<false>(state); }
BENCHMARK(BM_KeyValueWriteThroughPrototype);
BENCHMARK(BM_StructValueWriteById);
BENCHMARK(BM_KeyValueReadThroughPrototype);
BENCHMARK(BM_StructValueReadById);

template <bool kThroughPrototype>
void NodePosxRead(benchmark::State& state) {
  AccessWorld& w = Access();
  KZObjectBase* target = kThroughPrototype ? static_cast<KZObjectBase*>(w.node) : w.plainNode;
  double sum = 0;
  for (auto _ : state) {
    RValue out;
    Variable_GetValueById(target, w.posxId, ARRAY_INDEX_NONE, &out, false, false);
    sum += out.real;
    benchmark::DoNotOptimize(sum);
  }
  if (sum != 3.0 * static_cast<double>(state.iterations())) state.SkipWithError("not read");
}
void BM_NodePosxReadThroughPrototype(benchmark::State& state) { NodePosxRead<true>(state); }
void BM_StructPosxReadById(benchmark::State& state) { NodePosxRead<false>(state); }
BENCHMARK(BM_NodePosxReadThroughPrototype);
BENCHMARK(BM_StructPosxReadById);

}  // namespace
