// The mixer: speaker arrangement and panning table, per-source gains, fixed-point resampling,
// the ramped mix into a float accumulator and the conversion to the device format.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/kzopenal.h"
#include "core/memory.h"
#include "data/timing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kFractionBits = 14;
constexpr int32_t kFractionOne = 1 << kFractionBits;
constexpr uint32_t kFractionMask = kFractionOne - 1;
// Largest step: 65536 times faster than the device, so a huge pitch or Doppler ratio can not
// overflow the position arithmetic.
constexpr int64_t kMaxStep = int64_t(1) << 30;
constexpr float kRampEpsilon = 1.1920929e-7f;
constexpr float kSilentGain = 0.001f;

std::atomic<uint64_t> g_lastMixTime{0};  // end of the latest mix (written by device threads)

// The most channels a buffer or an output format carries (7.1).
constexpr int64_t kMostChannels = 8;

DebugDrawCalls g_debugDraw;                        // set before the overlay runs
std::function<bool(int32_t)> g_voiceActiveHook;    // asks the front end about a source's voice

void Grow(std::vector<float>& block, int64_t want) {
  if (int64_t(block.size()) < want) block.resize(size_t(want));
}

float Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Normalize(float* v) {
  float len = std::sqrt(Dot(v, v));
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

float Attenuation(const ALsource* s, float distance) {
  float ref = s->referenceDistance, max = s->maxDistance, r = s->rolloffFactor;
  float d = distance;
  int32_t model = s->distanceModel;
  bool clamped = model == AL_INVERSE_DISTANCE_CLAMPED || model == AL_LINEAR_DISTANCE_CLAMPED ||
                 model == AL_EXPONENT_DISTANCE_CLAMPED;
  if (clamped) {
    if (ref > max) return 1.0f;
    d = std::min(std::max(d, ref), max);
  }
  switch (model) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED: {
      float denom = ref + r * (d - ref);
      return ref > 0 && denom > 0 ? ref / denom : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
      if (max == ref) return 1.0f;
      return 1.0f - r * (std::min(d, max) - ref) / (max - ref);
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
      return d > 0 && ref > 0 ? std::pow(d / ref, -r) : 1.0f;
    default:
      return 1.0f;
  }
}

// The 14-bit fixed-point step of a source through its current buffer.
int64_t SourceStep(const ALsource* s, const ALCdevice_struct* device) {
  if (!s->current || device->frequency <= 0) return kFractionOne;
  double step = double(s->stepRatio) * s->pitch * s->current->frequency / device->frequency *
                kFractionOne;
  if (!(step > 0)) return 0;
  if (step >= double(kMaxStep)) return kMaxStep;
  return static_cast<int64_t>(step);
}

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int Bytes>
float SampleValue(const uint8_t* p) {
  if constexpr (Bytes == 1) return (float(*p) - 128.0f) / 128.0f;
  else if constexpr (Bytes == 2) return float(Load<int16_t>(p)) / 32768.0f;
  else return Load<float>(p);
}

// Resamples up to `frames` frames from the source's position into `out` (Channels values per
// frame); returns the frames produced (fewer when a non-looping source runs out).
template <int Channels, int Bytes>
int32_t Resample(const ALsource* s, int64_t step, float* out, int32_t frames) {
  const ALbuffer* b = s->current;
  int32_t queueIndex = s->queueIndex;
  uint64_t index = s->framePos;
  uint64_t fraction = s->fraction;
  if (index >= b->length) return 0;
  for (int32_t k = 0; k < frames; ++k) {
    uint64_t next = index + 1;
    if (next >= b->length) next = s->looping ? b->loopStart : index;
    const uint8_t* a = b->data + index * Channels * Bytes;
    const uint8_t* c = b->data + next * Channels * Bytes;
    float t = float(fraction) / float(kFractionOne);
    for (int ch = 0; ch < Channels; ++ch) {
      float sa = SampleValue<Bytes>(a + ch * Bytes);
      float sc = SampleValue<Bytes>(c + ch * Bytes);
      out[k * Channels + ch] = (1.0f - t) * sa + t * sc;
    }
    fraction += uint64_t(step);
    index += fraction >> kFractionBits;
    fraction &= kFractionMask;
    while (index >= b->length) {
      if (s->looping && b->length > b->loopStart) {
        index = b->loopStart + (index - b->length) % (b->length - b->loopStart);
      } else if (queueIndex >= 0 && size_t(queueIndex) + 1 < s->queue.size() &&
                 s->queue[queueIndex + 1]->length > 0 &&
                 s->queue[queueIndex + 1]->format == b->format) {
        // The frame layout is fixed for this block: a buffer of another format is never read
        // with it (its frames would lie past its end).
        index -= b->length;
        b = s->queue[++queueIndex];
        index += b->loopStart;
      } else {
        return k + 1;
      }
    }
  }
  return frames;
}

using Resampler = int32_t (*)(const ALsource*, int64_t, float*, int32_t);

Resampler ChooseResampler(int32_t channels, int32_t bytes) {
  if (channels == 1 && bytes == 1) return &Resample<1, 1>;
  if (channels == 1 && bytes == 2) return &Resample<1, 2>;
  if (channels == 1 && bytes == 4) return &Resample<1, 4>;
  if (channels == 2 && bytes == 1) return &Resample<2, 1>;
  if (channels == 2 && bytes == 2) return &Resample<2, 2>;
  if (channels == 2 && bytes == 4) return &Resample<2, 4>;
  return nullptr;
}

// How much of source channel s goes into output channel o.
float ChannelWeight(int32_t sourceChannels, int32_t outChannels, int32_t s, int32_t o) {
  if (sourceChannels == 1) return 1.0f;
  switch (outChannels) {
    case 1: return 0.5f;
    case 2: return s == o ? 1.0f : 0.0f;
    case 4: return (o == s || o == s + 2) ? 1.0f : 0.0f;
    case 6:
      if (o == 2 || o == 3) return 0.5f;
      return (o == s || o == s + 4) ? 1.0f : 0.0f;
    case 8:
      if (o == 2 || o == 3) return 0.5f;
      return (o == s || o == s + 4 || o == s + 6) ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

void MixWithRamp(const float* in, int32_t sourceChannels, int32_t produced, float* out,
                 int32_t outChannels, const float* previous, const float* target,
                 int32_t rampFrames) {
  for (int32_t sc = 0; sc < sourceChannels; ++sc) {
    for (int32_t o = 0; o < outChannels; ++o) {
      float w = ChannelWeight(sourceChannels, outChannels, sc, o);
      if (w == 0.0f) continue;
      float g = previous[o] * w;
      float goal = target[o] * w;
      float step = rampFrames > 0 ? (goal - g) / float(rampFrames) : 0.0f;
      int32_t k = 0;
      if (std::fabs(step) > kRampEpsilon) {
        int32_t ramped = std::min(produced, rampFrames);
        for (; k < ramped; ++k) {
          out[k * outChannels + o] += g * in[k * sourceChannels + sc];
          g += step;
        }
        if (ramped == rampFrames) g = goal;
      }
      if (std::fabs(g) > kSilentGain)
        for (; k < produced; ++k) out[k * outChannels + o] += g * in[k * sourceChannels + sc];
    }
  }
}

// Frames between the last mix and the source's start, in buffer frames; 0 when unknown.
int64_t StartOffset(const ALsource* s, uint64_t lastMix) {
  if (s->framePos != 0 || lastMix == 0) return 0;
  __int128 elapsed = __int128(int64_t(s->playTime)) - __int128(int64_t(lastMix));
  __int128 offset = elapsed * s->current->frequency / 1000000;
  if (offset <= 0 || offset > INT32_MAX) return 0;
  return int64_t(offset);
}

void Convert(const float* accum, int64_t values, int32_t bytes, void* out) {
  if (bytes == 2) {
    int16_t* o = static_cast<int16_t*>(out);
    for (int64_t i = 0; i < values; ++i) {
      float v = accum[i] * 32768.0f;
      if (!(v == v)) v = 0.0f;
      v = std::min(std::max(v, -32768.0f), 32767.0f);
      o[i] = static_cast<int16_t>(v);
    }
  } else if (bytes == 4) {
    std::memcpy(out, accum, size_t(values) * 4);
  }
}

}  // namespace

bool KZOpenAL_HasMixingFunction(int32_t format) {
  return ChooseResampler(KZOpenAL_FormatChannels(format), KZOpenAL_FormatBytes(format)) != nullptr;
}

uint64_t KZOpenAL_LastMixTime() {
  return g_lastMixTime.load(std::memory_order_acquire);
}

void KZOpenAL_SetLastMixTime(uint64_t micros) {
  g_lastMixTime.store(micros, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Speaker arrangement
// ---------------------------------------------------------------------------------------------

namespace {

struct Speaker {
  int32_t channel;
  double angle;
};

struct Arrangement {
  int32_t outChannels;
  int32_t order[8];
  int32_t speakerCount;
  Speaker speakers[7];
};

const Arrangement& ArrangementFor(int32_t channels) {
  static const Arrangement kMono{1, {2}, 1, {{2, 0.0}}};
  static const Arrangement kStereo{2, {0, 1}, 2, {{0, -kPi / 2}, {1, kPi / 2}}};
  static const Arrangement kQuad{
      4, {0, 1, 4, 5}, 4, {{4, -2.3561945}, {0, -0.7853982}, {1, 0.7853982}, {5, 2.3561945}}};
  static const Arrangement k51{
      6, {0, 1, 2, 3, 4, 5}, 5,
      {{4, -1.9198622}, {0, -0.5235988}, {2, 0.0}, {1, 0.5235988}, {5, 1.9198622}}};
  static const Arrangement k61{
      7, {0, 1, 2, 3, 7, 8, 6}, 6,
      {{7, -kPi / 2}, {0, -0.5235988}, {2, 0.0}, {1, 0.5235988}, {8, kPi / 2}, {6, kPi}}};
  static const Arrangement k71{8, {0, 1, 2, 3, 7, 8, 4, 5}, 7,
                               {{4, -2.617994}, {7, -kPi / 2}, {0, -0.5235988}, {2, 0.0},
                                {1, 0.5235988}, {8, kPi / 2}, {5, 2.617994}}};
  switch (channels) {
    case 2: return kStereo;
    case 4: return kQuad;
    case 6: return k51;
    case 7: return k61;
    case 8: return k71;
    default: return kMono;
  }
}

double PanningAngle(int32_t p) {
  if (p < 128) return std::atan(double(p) / (128 - p));
  if (p < 256) return std::atan(double(p - 128) / (256 - p)) + kPi / 2;
  if (p < 384) return std::atan(double(p - 256) / (384 - p)) - kPi;
  return std::atan(double(p - 384) / (512 - p)) - kPi / 2;
}

}  // namespace

void KZOpenAL_SetSpeakerArrangement(ALCdevice_struct* device) {
  const Arrangement& a = ArrangementFor(KZOpenAL_FormatChannels(device->format));
  device->channels = a.outChannels;
  std::fill(std::begin(device->speakerMap), std::end(device->speakerMap), 0);
  std::copy(a.order, a.order + a.outChannels, device->speakerMap);
  device->panning.assign(size_t(kPanningPositions) * kSpeakerChannelCount, 0.0f);
  int32_t n = a.speakerCount;
  for (int32_t p = 0; p < kPanningPositions; ++p) {
    float* gains = &device->panning[size_t(p) * kSpeakerChannelCount];
    if (n == 1) {
      gains[a.speakers[0].channel] = 1.0f;
      continue;
    }
    double theta = PanningAngle(p);
    bool found = false;
    for (int32_t k = 0; k + 1 < n; ++k) {
      if (a.speakers[k].angle <= theta && theta < a.speakers[k + 1].angle) {
        double alpha =
            (kPi / 2) * (theta - a.speakers[k].angle) / (a.speakers[k + 1].angle - a.speakers[k].angle);
        gains[a.speakers[k].channel] = float(std::cos(alpha));
        gains[a.speakers[k + 1].channel] = float(std::sin(alpha));
        found = true;
        break;
      }
    }
    if (!found) {
      const Speaker& first = a.speakers[0];
      const Speaker& last = a.speakers[n - 1];
      if (theta < first.angle) theta += 2 * kPi;
      double alpha = (kPi / 2) * (theta - last.angle) / (2 * kPi + first.angle - last.angle);
      gains[last.channel] = float(std::cos(alpha));
      gains[first.channel] = float(std::sin(alpha));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Source parameters
// ---------------------------------------------------------------------------------------------

void KZOpenAL_ComputeSourceGains_Locked(const ALsource* s, const ALCcontext* ctx,
                                        const ALCdevice_struct* device, float gain,
                                        float out[kSpeakerChannelCount], float* stepRatio) {
  float pos[3], vel[3], dir[3], lvel[3] = {0, 0, 0};
  const ALlistener& li = ctx->listener;
  if (s->relative) {
    std::memcpy(pos, s->position, sizeof pos);
    std::memcpy(vel, s->velocity, sizeof vel);
    std::memcpy(dir, s->direction, sizeof dir);
  } else {
    float at[3] = {li.at[0], li.at[1], li.at[2]};
    float up[3] = {li.up[0], li.up[1], li.up[2]};
    Normalize(at);
    Normalize(up);
    float right[3] = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2],
                      at[0] * up[1] - at[1] * up[0]};
    Normalize(right);
    float rel[3] = {s->position[0] - li.position[0], s->position[1] - li.position[1],
                    s->position[2] - li.position[2]};
    auto toListener = [&](const float* v, float* o) {
      o[0] = Dot(v, right);
      o[1] = Dot(v, up);
      o[2] = -Dot(v, at);
    };
    toListener(rel, pos);
    toListener(s->velocity, vel);
    toListener(s->direction, dir);
    toListener(li.velocity, lvel);
  }

  float distance = std::sqrt(Dot(pos, pos));
  float toward[3] = {-pos[0], -pos[1], -pos[2]};
  if (distance > 0) {
    toward[0] /= distance;
    toward[1] /= distance;
    toward[2] /= distance;
  }

  float attenuation = Attenuation(s, distance);

  Normalize(dir);
  float cosAngle = std::min(std::max(Dot(dir, toward), -1.0f), 1.0f);
  float angle = float(std::acos(double(cosAngle)) * 180.0 / kPi);
  float cone = 1.0f;
  if (angle >= s->coneInnerAngle && angle <= s->coneOuterAngle) {
    // Equal angles leave no span to interpolate over: the inner gain holds.
    if (s->coneOuterAngle > s->coneInnerAngle)
      cone = 1.0f + (angle - s->coneInnerAngle) / (s->coneOuterAngle - s->coneInnerAngle) *
                        (s->coneOuterGain - 1.0f);
  } else if (angle > s->coneOuterAngle) {
    cone = s->coneOuterGain;
  }

  float g = std::min(gain * attenuation * cone, s->maxGain);
  g = std::max(g, s->minGain);
  g *= li.gain;

  std::fill(out, out + kSpeakerChannelCount, 0.0f);
  if (s->direct) {
    *stepRatio = 1.0f;
    if (!std::isfinite(g)) g = 0.0f;
    for (int32_t i = 0; i < device->channels && i < kSpeakerChannelCount; ++i) out[i] = g;
    return;
  }

  float f = s->dopplerFactor * ctx->dopplerFactor;
  if (f == 0.0f) {
    *stepRatio = 1.0f;
  } else {
    float ss = ctx->speedOfSound * ctx->dopplerVelocity;
    float vmax = ss / f;
    float vs = Dot(vel, toward), vl = Dot(lvel, toward);
    auto clampVelocity = [vmax](float v) {
      if (v >= vmax) return vmax - 1.0f;
      if (v <= -vmax) return 1.0f - vmax;
      return v;
    };
    vs = clampVelocity(vs);
    vl = clampVelocity(vl);
    float ratio = (ss - f * vl) / (ss - f * vs);
    *stepRatio = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0f;
  }

  float x = pos[0], z = pos[2];
  float scale = std::max(distance, s->referenceDistance);
  if (scale > 0) {
    x /= scale;
    z /= scale;
  }
  int32_t p = 0;
  float share = std::fabs(x) / (std::fabs(x) + std::fabs(z));
  if ((x != 0.0f || z != 0.0f) && share >= 0.0f && share <= 1.0f)
    p = static_cast<int32_t>(128.0f * share + 0.5f);
  if (z > 0) p = 256 - p;
  if (x < 0) p = 512 - p;
  p = ((p % kPanningPositions) + kPanningPositions) % kPanningPositions;
  float w = std::sqrt(x * x + z * z);
  float ambient = 1.0f / std::sqrt(float(std::max(device->channels, 1)));
  if (device->panning.empty()) return;
  const float* table = &device->panning[size_t(p) * kSpeakerChannelCount];
  for (int32_t i = 0; i < device->channels && i < kSpeakerChannelCount; ++i) {
    int32_t c = device->speakerMap[i];
    out[i] = c == kLowFrequency ? g : g * (table[c] * w + ambient * (1.0f - w));
    // A position or gain that is not a number silences this source, not the whole mix.
    if (!std::isfinite(out[i])) out[i] = 0.0f;
  }
}

// ---------------------------------------------------------------------------------------------
// Mixing and advancing
// ---------------------------------------------------------------------------------------------

void KZOpenAL_PrepareMix(ALCdevice_struct* device, int32_t frames) {
  const int64_t most = int64_t(std::max(frames, 0)) * kMostChannels;
  Grow(device->mixAccum, most);
  Grow(device->mixScratch, most);
}

void KZOpenAL_MixData(ALCdevice_struct* device, void* out, int32_t frames) {
  int32_t outChannels = KZOpenAL_FormatChannels(device->format);
  int32_t bytes = KZOpenAL_FormatBytes(device->format);
  if (frames <= 0 || outChannels == 0) return;
  ALCcontext* ctx = alcGetCurrentContext();
  if (!ctx) {
    if (bytes == 2 || bytes == 4) std::memset(out, 0, size_t(frames) * outChannels * bytes);
    return;
  }
  CMutexGuard guard(ctx->lock);
  int32_t largest = 1;
  for (ALsource* s : ctx->sources)
    if (s->state == AL_PLAYING && s->current && (s->mask & device->mask))
      largest = std::max(largest, KZOpenAL_FormatChannels(s->current->format));
  // Sized when the device opened; only a block larger than prepared grows them here.
  Grow(device->mixAccum, int64_t(frames) * outChannels);
  Grow(device->mixScratch, int64_t(frames) * largest);
  float* accum = device->mixAccum.data();
  float* scratch = device->mixScratch.data();
  std::memset(accum, 0, size_t(frames) * outChannels * sizeof(float));

  uint64_t lastMix = KZOpenAL_LastMixTime();
  for (ALsource* s : ctx->sources) {
    if (s->state != AL_PLAYING || !s->current || !(s->mask & device->mask)) continue;
    const ALbuffer* b = s->current;
    int64_t offset = StartOffset(s, lastMix);
    int32_t toMix = frames;
    s->framesThisBlock = 0;
    if (offset > 0 && offset < frames) {
      toMix = frames - int32_t(offset);
      s->framesThisBlock = toMix;
    } else {
      offset = 0;
    }
    bool wasJustStarted = s->justStarted;
    if (wasJustStarted) {
      KZOpenAL_ComputeSourceGains_Locked(s, ctx, device, s->gain, s->previousGains,
                                         &s->stepRatio);
      s->appliedGain = s->gain;
      s->justStarted = false;
    }
    float target[kSpeakerChannelCount];
    KZOpenAL_ComputeSourceGains_Locked(s, ctx, device, s->gain, target, &s->stepRatio);
    int32_t channels = KZOpenAL_FormatChannels(b->format);
    Resampler resample = ChooseResampler(channels, KZOpenAL_FormatBytes(b->format));
    // Skipped without a word: a console line would write and flush on the audio thread for
    // every block. alSourcePlay has said why, once.
    if (!resample) continue;
    int32_t produced = resample(s, SourceStep(s, device), scratch, toMix);
    MixWithRamp(scratch, channels, produced, accum + offset * outChannels,
                outChannels, s->previousGains, target, wasJustStarted ? 0 : toMix);
    std::copy(target, target + kSpeakerChannelCount, s->previousGains);
    s->appliedGain = s->gain;
  }
  Convert(accum, int64_t(frames) * outChannels, bytes, out);
  KZOpenAL_SetLastMixTime(uint64_t(Timing_Time()));
}

void KZOpenAL_AdvanceSources(ALCdevice_struct* device, int32_t frames) {
  ALCcontext* ctx = alcGetCurrentContext();
  if (!ctx || frames <= 0) return;
  CMutexGuard guard(ctx->lock);
  for (ALsource* s : ctx->sources) {
    if (s->state != AL_PLAYING || !s->current) continue;
    int64_t n = s->framesThisBlock > 0 ? s->framesThisBlock : frames;
    uint64_t total = uint64_t(n) * uint64_t(SourceStep(s, device)) + s->fraction;
    uint64_t pos = uint64_t(s->framePos) + (total >> kFractionBits);
    s->fraction = uint32_t(total & kFractionMask);
    s->framesThisBlock = 0;
    while (pos >= s->current->length) {
      const ALbuffer* b = s->current;
      if (s->looping && b->length > b->loopStart) {
        pos = b->loopStart + (pos - b->length) % (b->length - b->loopStart);
      } else if (s->queueIndex >= 0 && size_t(s->queueIndex) + 1 < s->queue.size()) {
        pos -= b->length;
        s->processed++;
        s->current = s->queue[++s->queueIndex];
      } else {
        pos = 0;
        s->fraction = 0;
        s->state = AL_STOPPED;
        break;
      }
    }
    s->framePos = uint32_t(pos);
  }
}

// ---------------------------------------------------------------------------------------------
// Debug page
// ---------------------------------------------------------------------------------------------

void KZOpenAL_SetDebugDraw(const DebugDrawCalls& calls) {
  g_debugDraw = calls;
}

void KZOpenAL_SetVoiceActiveHook(std::function<bool(int32_t)> hook) {
  g_voiceActiveHook = std::move(hook);
}

namespace {

// One source's line of the debug page, copied under the context lock.
struct DebugRow {
  uint32_t colour = 0;
  char cols[7][80] = {};
  struct Queued {
    int32_t id;
    bool playing;       // the buffer the source plays, with a length
    uint32_t framePos;  // the source's position in it, of
    uint32_t length;    // its frames
  };
  std::vector<Queued> queue;
};

std::vector<DebugRow> DebugRows_Locked(const ALCcontext* ctx) {
  std::vector<DebugRow> rows;
  for (const ALsource* s : ctx->sources) {
    DebugRow row;
    if (s->state == AL_PLAYING) row.colour = 0xFFFFFFFF;
    else if (s->state == AL_PAUSED) row.colour = 0xFF00FFFF;
    else if (s->state == AL_STOPPED) row.colour = 0xFF0000FF;
    else continue;
    bool active = g_voiceActiveHook && g_voiceActiveHook(s->id);
    std::snprintf(row.cols[0], sizeof row.cols[0], "%d", s->id);
    std::snprintf(row.cols[1], sizeof row.cols[1], "%d", active && s->current ? s->current->id : -1);
    std::snprintf(row.cols[2], sizeof row.cols[2], "%d", s->processed);
    std::snprintf(row.cols[3], sizeof row.cols[3], "%d", s->queued);
    std::snprintf(row.cols[4], sizeof row.cols[4], "%d", int32_t(std::min(std::max(double(s->appliedGain) * 65536.0, -2147483648.0), 2147483647.0)));
    std::snprintf(row.cols[5], sizeof row.cols[5], "%-10s", s->current ? s->current->name : "none");
    std::snprintf(row.cols[6], sizeof row.cols[6], "%08x", s->framePos);
    for (const ALbuffer* b : s->queue) {
      row.queue.push_back({b->id, b == s->current && b->length > 0, s->framePos, b->length});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// The rows are copied under the context lock and drawn after it is released: drawing takes far
// longer than a mix, and the mixing thread must not wait on it.
void KZOpenAL_DrawDebugPage() {
  ALCcontext* ctx = alcGetCurrentContext();
  const DebugDrawCalls& d = g_debugDraw;
  if (!ctx || !d.textOutlined) return;
  std::vector<DebugRow> rows;
  {
    CMutexGuard guard(ctx->lock);
    rows = DebugRows_Locked(ctx);
  }
  constexpr uint32_t kOutline = 0xFF000000;
  float lh = d.lineHeight;
  float y = 100;
  d.textOutlined(10, y, kOutline, 0xFFFFFFFF, "Audio Debug!");
  y += lh;
  d.textOutlined(10, y, kOutline, 0xFFFFFFFF, "Active Sources");
  y += lh;
  auto width = [&](const char* t) { return d.textWidth ? d.textWidth(t, 64) : 8.0f * std::strlen(t); };
  float w3 = width("MMM"), w5 = width("MMMMM"), w8 = width("MMMMMMMM");
  for (const DebugRow& row : rows) {
    const float spacing[7] = {w3, w5, w3, w3, w8, w8 + w3, w8};
    float x = 10;
    for (int i = 0; i < 7; ++i) {
      d.textOutlined(x, y, kOutline, row.colour, row.cols[i]);
      x += spacing[i];
    }
    for (const DebugRow::Queued& q : row.queue) {
      if (d.filledRect) d.filledRect(x, y, 100, lh, 0xFF404040);
      char id[16];
      std::snprintf(id, sizeof id, "%d", q.id);
      d.textOutlined(x + 2, y, kOutline, row.colour, id);
      if (q.playing && d.filledRect)
        d.filledRect(x + 100.0f * float(q.framePos) / float(q.length), y, 2, lh, 0xFFFF0000);
      x += 104;
    }
    y += lh;
  }
}
