// Front-end costs: one Audio_Tick over 128 voices (half fading) on 16 emitters against mixing a
// 60 Hz frame of the same voices; loading and preparing 2,000 WAV sounds against reading the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/kzopenal.h"
#include "builder/builder.h"
#include "core/console.h"
#include "data/timing.h"
#include "host/command_line.h"
#include "host/loader.h"
#include "host/runner.h"
#include "sound/sound.h"

namespace {

std::vector<uint8_t> ToneWav(size_t frames, int16_t value) {
  std::vector<uint8_t> v;
  auto u32 = [&](uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); };
  auto u16 = [&](uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  u32(uint32_t(36 + frames * 2));
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  u32(uint32_t(frames * 2));
  for (size_t i = 0; i < frames; ++i) u16(uint16_t(value + int16_t(i % 64)));
  return v;
}

std::vector<uint8_t> BuildGame(int sounds, size_t frames) {
  builder::GameDataBuilder b;
  b.options.flags |= 1u << 2;
  b.rooms.push_back({.name = "rm_a"});
  for (int i = 0; i < sounds; ++i) {
    b.audio.push_back(ToneWav(frames, int16_t(100 + i)));
    b.sounds.push_back({.name = "snd_" + std::to_string(i), .data_index = i});
  }
  return b.WriteToMemory().bytes;
}

// Loads a built game into the front end on a 48 kHz buffer device.
void StartAudio(const std::vector<uint8_t>& bytes) {
  static DummyConsole quiet;
  DebugConsole = &quiet;
  LoadingConsole = &quiet;
  Host_ResetProcessState();
  Sound_Install([] { return g_Switches.audioOff; });
  KZOpenAL_SetDeviceFactory([] { return new ALCdevice_buffer(AL_FORMAT_STEREO16, 48000); });
  Loader_SetGameData(bytes);
  Code_Load();
  LoadGameData();
  Audio_Init();
  Audio_PrepareDefaultGroupSounds();
}

// 128 looping voices of four one-second sounds on 16 emitters, under the manual clock.
std::vector<int32_t> StartVoices() {
  Timing_SetManualTime(1000000);
  StartAudio(BuildGame(4, 48000));
  std::vector<int32_t> emitters;
  for (int i = 0; i < 16; ++i) {
    emitters.push_back(Audio_EmitterCreate());
    Audio_EmitterPosition(emitters.back(), float(i), 0, float(i % 3));
  }
  std::vector<int32_t> voices;
  for (int i = 0; i < 128; ++i)
    voices.push_back(Audio_PlaySoundOn(emitters[size_t(i % 16)], i % 4, 1, 1));
  return voices;
}

void BM_AudioTick(benchmark::State& state) {
  std::vector<int32_t> voices = StartVoices();
  int64_t now = 1000000;
  for (auto _ : state) {
    state.PauseTiming();
    now += 16667;
    Timing_SetManualTime(now);
    for (int i = 0; i < 64; ++i) Audio_SoundGain(voices[size_t(i)], float(i % 2), 1000);
    state.ResumeTiming();
    Audio_Tick();
  }
  Audio_Shutdown();
  Timing_UseRealClock();
}
BENCHMARK(BM_AudioTick);

void BM_MixOneFrame(benchmark::State& state) {
  StartVoices();
  ALCdevice_struct* device = alcGetCurrentContext()->device;
  std::vector<int16_t> out(800 * 2);
  for (auto _ : state) {
    KZOpenAL_MixData(device, out.data(), 800);
    KZOpenAL_AdvanceSources(device, 800);
    benchmark::DoNotOptimize(out.data());
  }
  Audio_Shutdown();
  Timing_UseRealClock();
}
BENCHMARK(BM_MixOneFrame);

void BM_LoadAndPrepare2000Wavs(benchmark::State& state) {
  std::vector<uint8_t> bytes = BuildGame(2000, 2205);
  int prepared = 0;
  for (auto _ : state) {
    StartAudio(bytes);
    state.PauseTiming();
    prepared = 0;
    for (int i = 0; i < 2000; ++i) prepared += Audio_LookupSound(i)->libraryBuffer > 0;
    Audio_Shutdown();
    state.ResumeTiming();
  }
  state.counters["prepared"] = prepared;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadAndPrepare2000Wavs)->Unit(benchmark::kMillisecond);

void BM_ReadTheSameBytes(benchmark::State& state) {
  std::vector<uint8_t> bytes = BuildGame(2000, 2205);
  std::filesystem::path file = std::filesystem::temp_directory_path() / "sound_bench.win";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> back(bytes.size());
    in.read(reinterpret_cast<char*>(back.data()), std::streamsize(back.size()));
    benchmark::DoNotOptimize(back.data());
  }
  std::filesystem::remove(file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
