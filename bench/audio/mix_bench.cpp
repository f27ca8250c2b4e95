// Mixing cost: playing sources into 1024-frame blocks at 48 kHz stereo, in 16-bit and float,
// against a plain float loop that resamples and sums the same samples at fixed gains.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/kzopenal.h"

namespace {

constexpr int32_t kBlock = 1024;
constexpr int32_t kRate = 48000;

struct Voice {
  std::vector<int16_t> samples;
  int32_t channels;
  int32_t frequency;
  float pitch;
};

std::vector<Voice> MakeVoices(int n) {
  std::vector<Voice> voices;
  for (int i = 0; i < n; ++i) {
    Voice v;
    v.channels = i % 2 ? 2 : 1;
    v.frequency = v.channels == 1 ? 44100 : 48000;
    v.pitch = i % 4 < 2 ? 1.0f : 1.3f;
    v.samples.resize(size_t(v.frequency) * 2 * v.channels);
    for (size_t k = 0; k < v.samples.size(); ++k)
      v.samples[k] = int16_t(8000 * std::sin(double(k) * 0.01 * (i + 1)));
    voices.push_back(std::move(v));
  }
  return voices;
}

// A context on a buffer device of the format with n looping sources, half of them positional.
struct MixSetup {
  std::unique_ptr<ALCdevice_buffer> device;
  ALCcontext* context;
  std::vector<Voice> voices;

  MixSetup(int n, int32_t format) : voices(MakeVoices(n)) {
    device = std::make_unique<ALCdevice_buffer>(format, kRate);
    KZOpenAL_SetSpeakerArrangement(device.get());
    context = alcCreateContext(device.get());
    alcMakeContextCurrent(context);
    for (int i = 0; i < n; ++i) {
      const Voice& v = voices[size_t(i)];
      int32_t b = alBufferFromPcm(v.samples.data(), int32_t(v.samples.size() * 2), v.channels, 16,
                                  v.frequency);
      int32_t s = 0;
      alGenSources(1, &s);
      alSourcei(s, AL_BUFFER, b);
      alSourcei(s, AL_LOOPING, 1);
      alSourcef(s, AL_PITCH, v.pitch);
      alSourcef(s, AL_GAIN, 0.1f);
      if (i % 4 == 1 || i % 4 == 2) {
        alSource3f(s, AL_POSITION, float(i % 7) - 3, 0, float(i % 5) - 2);
      } else {
        alSourcei(s, AL_DIRECT_SOURCE, 1);
      }
      alSourcePlay(s);
    }
  }
  ~MixSetup() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
};

void BM_Mix(benchmark::State& state) {
  int n = int(state.range(0));
  int32_t format = state.range(1) ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
  MixSetup setup(n, format);
  std::vector<uint8_t> out(size_t(kBlock) * 2 * 4);
  for (auto _ : state) {
    KZOpenAL_MixData(setup.device.get(), out.data(), kBlock);
    KZOpenAL_AdvanceSources(setup.device.get(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_seconds_per_second"] =
      benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mix)->ArgsProduct({{32, 128}, {0, 1}})->ArgNames({"sources", "float"});

// The reference: the same voices, resampled linearly in floating point and summed at fixed gains.
void BM_PlainFloatLoop(benchmark::State& state) {
  int n = int(state.range(0));
  std::vector<Voice> voices = MakeVoices(n);
  std::vector<double> positions(size_t(n), 0.0);
  std::vector<float> out(size_t(kBlock) * 2);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int i = 0; i < n; ++i) {
      const Voice& v = voices[size_t(i)];
      size_t frames = v.samples.size() / size_t(v.channels);
      double step = double(v.pitch) * v.frequency / kRate;
      double pos = positions[size_t(i)];
      const float gl = 0.07f, gr = 0.05f;
      for (int k = 0; k < kBlock; ++k) {
        size_t a = size_t(pos);
        size_t b = a + 1 < frames ? a + 1 : 0;
        float t = float(pos - double(a));
        const int16_t* sa = &v.samples[a * size_t(v.channels)];
        const int16_t* sb = &v.samples[b * size_t(v.channels)];
        float l = ((1 - t) * sa[0] + t * sb[0]) * (1.0f / 32768.0f);
        float r = v.channels == 2 ? ((1 - t) * sa[1] + t * sb[1]) * (1.0f / 32768.0f) : l;
        out[size_t(k) * 2] += gl * l;
        out[size_t(k) * 2 + 1] += gr * r;
        pos += step;
        if (pos >= double(frames)) pos -= double(frames);
      }
      positions[size_t(i)] = pos;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_seconds_per_second"] =
      benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainFloatLoop)->Arg(32)->Arg(128)->ArgName("sources");

}  // namespace
