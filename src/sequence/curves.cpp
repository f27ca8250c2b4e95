// Animation curves: channels sampled into cached polylines (linear, bezier, catmull-rom),
// evaluation by bisection, the version propagation that keeps the caches fresh, the property
// writes that scripts make, and the curve asset queries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "sequence_internal.h"

CCurvePoint::CCurvePoint() : CSequenceBaseClass(SEQ_KIND_POINT, "CurvePoint") {
  if (auto hook = Sequence_Seams().attachPrototype) hook(this);
}

CAnimCurveChannel::CAnimCurveChannel()
    : CSequenceBaseClass(SEQ_KIND_CHANNEL, "AnimationCurveChannel") {
  if (auto hook = Sequence_Seams().attachPrototype) hook(this);
}

CAnimCurve::CAnimCurve() : CSequenceBaseClass(SEQ_KIND_CURVE, "AnimationCurve") {
  if (auto hook = Sequence_Seams().attachPrototype) hook(this);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  for (CCurvePoint* p : points)
    GC_MarkObject(p, false);
  return true;
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  for (CAnimCurveChannel* c : channels)
    GC_MarkObject(c, false);
  return true;
}

void CAnimCurve::ClearWeakRefs() {
  KZObjectBase::ClearWeakRefs();
  SlotTable<CAnimCurve>& table = Seq().curves;
  if (index >= 0 && index < static_cast<int32_t>(table.slots.size()) &&
      table.slots[static_cast<size_t>(index)] == this) {
    table.slots[static_cast<size_t>(index)] = nullptr;
    --table.used;
  }
}

// ---------------------------------------------------------------------------
// Sampling

int64_t CAnimCurveChannel::SamplesNeeded(int32_t iterationCount) const {
  const int64_t n = static_cast<int64_t>(points.size());
  if (type != 1 && type != 2) return n;
  if (n < 2) return 0;
  const int64_t it = iterationCount > 0 ? iterationCount : 0;
  return (type == 2 ? 2 * it : it) * (n - 1) + 1;
}

void CAnimCurveChannel::EvaluateBezier() {
  if (points.size() < 2) {
    DebugConsole->Print(
        "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    return;
  }
  const int32_t steps = 2 * iterations;
  const float step = 1.0f / static_cast<float>(steps);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const CCurvePoint& p0 = *points[i];
    const CCurvePoint& p1 = *points[i + 1];
    const float b0x = p0.posx, b0y = p0.value;
    const float b1x = b0x + p0.outX, b1y = b0y + p0.outY;
    const float b3x = p1.posx, b3y = p1.value;
    const float b2x = b3x + p1.inX, b2y = b3y + p1.inY;
    for (int32_t j = 0; j < steps; ++j) {
      const float t = static_cast<float>(j) * step;
      const float u = 1.0f - t;
      const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
      samples.emplace_back(w0 * b0x + w1 * b1x + w2 * b2x + w3 * b3x,
                           w0 * b0y + w1 * b1y + w2 * b2y + w3 * b3y);
    }
  }
  samples.emplace_back(points.back()->posx, points.back()->value);
}

void CAnimCurveChannel::EvaluateCatmullRom() {
  const size_t n = points.size();
  if (n < 2) {
    DebugConsole->Print(
        "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
    return;
  }
  float low = points[0]->value, high = points[0]->value;
  for (const CCurvePoint* p : points) {
    low = std::min(low, p->value);
    high = std::max(high, p->value);
  }
  float range = high - low;
  if (range <= 1.0f) range = 1.0f;
  auto& q = Seq().catmullScratch;
  if (q.size() < n + 2) q.resize(n + 2);
  for (size_t k = 0; k < n; ++k)
    q[k + 1] = {points[k]->posx, (points[k]->value - low) / range};
  q[0] = q[1];
  q[n + 1] = q[n];

  auto spacing = [](std::pair<float, float> a, std::pair<float, float> b) {
    const float dx = b.first - a.first, dy = b.second - a.second;
    float d = dx * dx + dy * dy;
    if (d == 0.0f) d = 0.0001f;
    return std::pow(std::sqrt(static_cast<double>(d)), 0.5);
  };
  using P = std::pair<float, float>;
  auto mix = [](double wa, P a, double wb, P b) {
    return P{static_cast<float>(wa * a.first + wb * b.first),
             static_cast<float>(wa * a.second + wb * b.second)};
  };
  for (size_t s = 0; s + 2 <= n; ++s) {
    const P p0 = q[s], p1 = q[s + 1], p2 = q[s + 2], p3 = q[s + 3];
    const double t0 = 0.0;
    const double t1 = t0 + spacing(p0, p1);
    const double t2 = t1 + spacing(p1, p2);
    const double t3 = t2 + spacing(p2, p3);
    float runningX = p1.first;
    for (int32_t j = 0; j < iterations; ++j) {
      const double t = t1 + j * (t2 - t1) / iterations;
      const P a1 = mix((t1 - t) / (t1 - t0), p0, (t - t0) / (t1 - t0), p1);
      const P a2 = mix((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
      const P a3 = mix((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
      const P b1 = mix((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
      const P b2 = mix((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
      const P z = mix((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
      float x = std::max(z.first, runningX);
      x = std::min(x, p2.first);
      runningX = x;
      samples.emplace_back(x, z.second * range + low);
    }
  }
  samples.emplace_back(points.back()->posx, points.back()->value);
}

void CAnimCurveChannel::RebuildSamples() {
  samples.clear();
  const int32_t wanted = iterations;
  if (SamplesNeeded(iterations) > kCurveMaxSamples) {
    // Only a script can ask for this (the reader refuses such data): sample as densely as
    // the cap allows rather than demand unbounded memory.
    const int64_t perIteration = SamplesNeeded(1) - 1;
    iterations = static_cast<int32_t>((kCurveMaxSamples - 1) / perIteration);
    DebugConsole->Print(
        "Animation curve channel needs more than %lld samples at %d iterations; sampled at %d\n",
        static_cast<long long>(kCurveMaxSamples), wanted, iterations);
  }
  switch (type) {
    case 1: EvaluateCatmullRom(); break;
    case 2: EvaluateBezier(); break;
    default:
      for (const CCurvePoint* p : points)
        samples.emplace_back(p->posx, p->value);
      break;
  }
  iterations = wanted;
  for (const CCurvePoint* p : points)
    RaiseVersion(&version, p->version);
}

bool CAnimCurveChannel::NeedsRecompute() {
  if (samples.empty()) return true;
  const int32_t counter = Seq().changeCounter;
  if (recomputeStamp >= counter) return false;
  recomputeStamp = counter;
  for (CCurvePoint* p : points) {
    if (p->ChangedSince(version)) return true;
  }
  return false;
}

void CAnimCurveChannel::Refresh() {
  if (!NeedsRecompute()) return;
  RebuildSamples();
  // The counter advances as Touch does, so a point written right after this refresh gets a
  // newer version than the channel and the next evaluation sees it.
  Touch();
}

void CAnimCurveChannel::Recompute() {
  for (CCurvePoint* p : points) {
    if (p->ChangedSince(version)) {
      RebuildSamples();
      return;
    }
  }
}

float CAnimCurveChannel::Evaluate(float x) {
  Refresh();
  if (samples.empty()) return 0.0f;
  if (samples.size() == 1) return samples[0].second;
  x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
  int32_t hi = static_cast<int32_t>(samples.size()) - 1, lo = 0, mid = hi / 2;
  if (mid != 0) {
    do {
      if (samples[static_cast<size_t>(mid)].first > x) {
        hi = mid;
      } else {
        lo = mid;
      }
      mid = (hi + lo) / 2;
    } while (mid != lo);
  }
  const auto& s0 = samples[static_cast<size_t>(mid)];
  const auto& s1 = samples[static_cast<size_t>(mid) + 1];
  if (s0.first == s1.first) return s0.second;
  return s0.second + (x - s0.first) / (s1.first - s0.first) * (s1.second - s0.second);
}

void CAnimCurveChannel::SetType(int32_t t) {
  type = t;
  samples.clear();
  Touch();
}

void CAnimCurveChannel::SetIterations(int32_t n) {
  iterations = n;
  samples.clear();
  Touch();
}

void CAnimCurveChannel::SetPoints(std::vector<CCurvePoint*> list) {
  points = std::move(list);
  for (CCurvePoint* p : points)
    GC_WriteBarrier(this, p);
  samples.clear();
  Touch();
}

void CAnimCurve::Recompute() {
  const int32_t v = version;
  for (CAnimCurveChannel* c : channels) {
    if (c->ChangedSince(v)) RaiseVersion(&version, c->version);
  }
}

void CAnimCurve::SetChannels(std::vector<CAnimCurveChannel*> list) {
  channels = std::move(list);
  for (CAnimCurveChannel* c : channels)
    GC_WriteBarrier(this, c);
}

void CAnimCurve::AppendChannelSamples(CSequenceParameterTrack* track, int32_t channel,
                                      int32_t row, float xOffset, float xScale, float yScale) {
  CAnimCurveChannel* c = channels[static_cast<size_t>(channel)];
  c->Refresh();
  for (const auto& [x, y] : c->samples)
    *track->AppendRowSample(row) = {x * xScale + xOffset, y * yScale};
}

// ---------------------------------------------------------------------------
// Property reads

void Sequence_MakeObjectArray(RValue* out, KZObjectBase* const* objects, int32_t count) {
  RValue_SetNewArray(*out, count);
  RefDynamicArrayOfRValue* array = out->arr;
  for (int32_t i = 0; i < count; ++i) {
    RValue* e = Array_GetElement(array, i);
    e->kind = VALUE_OBJECT;
    e->flags = 0;
    e->obj = objects[i];
    GC_WriteBarrier(array, objects[i]);
  }
}

namespace {

template <typename T>
void ReadList(const std::vector<T*>& list, int32_t index, RValue* out) {
  const auto count = static_cast<int32_t>(list.size());
  if (index == -1) {
    std::vector<KZObjectBase*> objects(list.begin(), list.end());
    Sequence_MakeObjectArray(out, objects.data(), count);
    return;
  }
  if (index < 0 || index >= count) {
    Error_Runtime("Trying to access entry %d in an array with %d elements", index, count);
    return;
  }
  out->Free();
  out->kind = VALUE_OBJECT;
  out->flags = 0;
  out->obj = list[static_cast<size_t>(index)];
}

}  // namespace

void AnimCurve_GetChannels(CAnimCurve* curve, int32_t index, RValue* out) {
  ReadList(curve->channels, index, out);
}

void AnimCurveChannel_GetPoints(CAnimCurveChannel* channel, int32_t index, RValue* out) {
  ReadList(channel->points, index, out);
}

void AnimCurve_GetName(CAnimCurve* curve, RValue* out) {
  RValue_SetString(*out, curve->name.c_str());
}

void AnimCurveChannel_GetName(CAnimCurveChannel* channel, RValue* out) {
  RValue_SetString(*out, channel->name.c_str());
}

// ---------------------------------------------------------------------------
// Property writes

namespace {

constexpr const char* kNoElements = "Array passed to property has no elements";

}  // namespace

void AnimCurve_SetChannels(CAnimCurve* curve, int32_t index, const RValue& value) {
  if (index != -1) {
    Error_Runtime("Can't currently set an individual element of the channels property");
    return;
  }
  std::vector<CAnimCurveChannel*> list;
  if (!seqscript::ObjectsOfKind(value, SEQ_KIND_CHANNEL, kNoElements,
                     "Entry %d in array passed to channels property is not an animation curve "
                     "channel",
                     &list))
    return;
  curve->SetChannels(std::move(list));
  curve->ChangedSince(curve->version);
  curve->Touch();
}

void AnimCurve_SetName(CAnimCurve* curve, const char* text) {
  curve->name = text != nullptr ? text : "";
  curve->hasName = true;
  curve->ChangedSince(curve->version);
  curve->Touch();
}

void AnimCurveChannel_SetPoints(CAnimCurveChannel* channel, int32_t index, const RValue& value) {
  if (index != -1) {
    Error_Runtime("Can't currently set an individual element of the points property");
    return;
  }
  std::vector<CCurvePoint*> list;
  if (!seqscript::ObjectsOfKind(value, SEQ_KIND_POINT, kNoElements, "Entry %d in array passed to points property is not a point",
                     &list))
    return;
  channel->SetPoints(std::move(list));
}

void AnimCurveChannel_SetName(CAnimCurveChannel* channel, const char* text) {
  channel->name = text != nullptr ? text : "";
  if (channel->NeedsRecompute()) channel->RebuildSamples();
  channel->Touch();
}

void CurvePoint_SetPosX(CCurvePoint* point, double v) {
  point->posx = static_cast<float>(v);
  point->Touch();
}

void CurvePoint_SetValue(CCurvePoint* point, double v) {
  point->value = static_cast<float>(v);
  point->Touch();
}

// ---------------------------------------------------------------------------
// Asset queries

bool AnimCurve_Exists(int32_t index) {
  return AnimCurveManager::GetCurve(index) != nullptr;
}

const char* AnimCurve_GetName(int32_t index) {
  CAnimCurve* curve = AnimCurveManager::GetCurve(index);
  return curve != nullptr && curve->hasName ? curve->name.c_str() : nullptr;
}

int32_t AnimCurve_FindByName(const char* name) {
  CAnimCurve* curve = AnimCurveManager::FindCurveByName(name);
  return curve != nullptr ? curve->index : -1;
}
