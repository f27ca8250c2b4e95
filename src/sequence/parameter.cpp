// Parameter track values: per-channel sample rows built from value keys and curve keys,
// rebuilt only when the versions reachable from the keyframe store moved, and sampled by
// bisection.
#include <cmath>

#include "core/console.h"
#include "sequence_internal.h"

float Colour_GetChannel(uint32_t colour, int32_t channel) {
  int shift = -1;
  switch (channel) {
    case 0: shift = 24; break;
    case 1: shift = 0; break;
    case 2: shift = 8; break;
    case 3: shift = 16; break;
    default: return 0.0f;
  }
  return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f;
}

std::pair<float, float>* CSequenceParameterTrack::AppendRowSample(int32_t row) {
  SampleRow& r = rows[static_cast<size_t>(row)];
  r.samples.emplace_back(0.0f, 0.0f);
  r.count = static_cast<int32_t>(r.samples.size());
  return &r.samples.back();
}

bool CSequenceParameterTrack::KeysChangedSince(int32_t v) {
  CKeyFrameStore* s = GetLinkedKeyframeStore();
  return s != nullptr && s->ChangedSince(v);
}

void CSequenceParameterTrack::BuildChannelCurves(int32_t c, float sequenceLength) {
  if (c >= static_cast<int32_t>(rows.size())) rows.resize(static_cast<size_t>(c) + 1);
  SampleRow& row = rows[static_cast<size_t>(c)];
  row.samples.clear();
  row.count = 0;
  CKeyFrameStore* s = GetLinkedKeyframeStore();
  if (s == nullptr) return;
  const float E = sequenceLength + 1.0f;
  auto append = [&](float x, float y) { *AppendRowSample(c) = {x, y}; };
  for (int32_t i = 0; i < s->count; ++i) {
    const Keyframe* k = s->keys[i];
    const Keyframe* nextKey = i + 1 < s->count ? s->keys[i + 1] : nullptr;
    CTrackKeyBase* key = k->FindChannel(c);
    auto isCurveKey = [](const CTrackKeyBase* d) {
      return d != nullptr && (d->curveIndex != -1 || (d->hasEmbeddedCurve != 0 && d->embeddedCurve));
    };
    if (key == nullptr) {
      CTrackKeyBase* firstUsed = k->channels.empty() ? nullptr : k->channels.front().second;
      if (!isCurveKey(firstUsed)) continue;
      key = firstUsed;
    }
    const float v = IsColour() ? Colour_GetChannel(key->colour, c) : key->value;
    if (!isCurveKey(key)) {
      append(k->frame, v);
      if (!k->stretch) {
        if (k->length > 1.0f) append(k->frame + k->length, v);
      } else if (nextKey == nullptr) {
        if (E - k->frame > 1.0f) append(E, v);
      } else if (nextKey->frame > k->frame + 1.0f) {
        append(nextKey->frame, v);
      }
      continue;
    }
    // Spans are whole frames; saturate so no out-of-range real reaches the integer.
    auto whole = [](float f) {
      if (!(f > 0.0f)) return 0.0f;
      return std::trunc(std::min(f, 2147483520.0f));
    };
    float span = whole(k->length);
    if (k->stretch) {
      if (nextKey == nullptr) {
        if (!(E > 0.0f)) continue;
        span = whole(E - k->frame);
      } else if (nextKey->frame > k->frame) {
        span = whole(nextKey->frame - k->frame);
      }
    }
    CAnimCurve* curve = nullptr;
    if (key->hasEmbeddedCurve != 0) {
      curve = key->embeddedCurve;
    } else {
      curve = AnimCurveManager::GetCurve(key->curveIndex);
    }
    if (curve == nullptr) {
      DebugConsole->Print("Could not find anim curve.\n");
      continue;
    }
    if (curve->channels.empty()) continue;
    const int32_t channel =
        c < static_cast<int32_t>(curve->channels.size()) ? c
                                                         : static_cast<int32_t>(curve->channels.size()) - 1;
    curve->AppendChannelSamples(this, channel, c, k->frame, span,
                                IsColour() ? 0.003921569f : 1.0f);
  }
}

bool CSequenceParameterTrack::SampleChannel(int32_t c, float time, float sequenceLength,
                                            float* out) {
  if (out == nullptr || c < 0) return false;
  const int32_t rowCount = static_cast<int32_t>(rows.size());
  bool rebuild = c >= rowCount || rows[static_cast<size_t>(c)].count <= 0;
  if (recomputeStamp < Seq().changeCounter) {
    recomputeStamp = Seq().changeCounter;
    if (KeysChangedSince(version)) rebuild = true;
  }
  if (rebuild) {
    const int32_t n = std::max(rowCount, c + 1);
    for (int32_t i = 0; i < n; ++i) {
      if (i >= static_cast<int32_t>(rows.size()) || i == c || rows[static_cast<size_t>(i)].count != -1)
        BuildChannelCurves(i, sequenceLength);
    }
    RaiseVersion(&version, GetKeysVersion());
  }
  const auto& row = rows[static_cast<size_t>(c)].samples;
  if (row.empty()) return false;
  if (time < row.front().first) {
    *out = row.front().second;
    return true;
  }
  if (time > row.back().first) {
    *out = row.back().second;
    return true;
  }
  size_t lo = 0, hi = row.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (row[mid].first <= time) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  if (interpolation != 0 && lo + 1 < row.size()) {
    const auto [x0, y0] = row[lo];
    const auto [x1, y1] = row[lo + 1];
    const float f = x1 - x0 <= 0.0f ? 0.0f : (time - x0) / (x1 - x0);
    *out = (1.0f - f) * y0 + f * y1;
  } else {
    *out = row[lo].second;
  }
  return true;
}

bool CSequenceParameterTrack::EvaluateValue(int32_t channel, float time, float sequenceLength,
                                            void* out) {
  // An empty store leaves every row empty, which SampleChannel reports as failure.
  if (FindTag(2) != nullptr) return false;
  if (!IsColour()) return SampleChannel(channel, time, sequenceLength, static_cast<float*>(out));
  uint32_t bytes[4];
  for (int32_t ch = 0; ch < 4; ++ch) {
    float v = 0.0f;
    if (!SampleChannel(ch, time, sequenceLength, &v)) return false;
    const float scaled = v * 255.0f;
    // Clamped at both ends: a negative or NaN channel must not reach the unsigned cast.
    bytes[ch] = scaled >= 255.0f ? 255u : (scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u);
  }
  *static_cast<uint32_t*>(out) = (bytes[0] << 24) | (bytes[3] << 16) | (bytes[2] << 8) | bytes[1];
  return true;
}
