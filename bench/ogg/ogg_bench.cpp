// Ogg costs: decoding a 60-second stereo clip at 44.1 kHz on load (against real time; the
// reference decoder's figure comes from bench_ogg_reference on the same file), and 32
// compressed channels streaming at once (the OggThread's working time per pass against its
// 16 ms pace).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "sound/ogg.h"
#include "sound/sound.h"

namespace {

std::vector<uint8_t> ReadFixture(const char* name) {
  std::ifstream in(std::string(OGG_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DummyConsole g_quiet;

struct Context {
  Context() {
    DebugConsole = &g_quiet;
    KZOpenAL_SetDeviceFactory([] { return new ALCdevice_buffer(AL_FORMAT_STEREO16, 44100); });
    device = alcOpenDevice(nullptr);
    context = alcCreateContext(device);
    alcMakeContextCurrent(context);
  }
  ~Context() {
    alcCloseDevice(device);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  ALCdevice_struct* device;
  ALCcontext* context;
};

void BM_DecompressOgg60sStereo(benchmark::State& state) {
  Context ctx;
  std::vector<uint8_t> bytes = ReadFixture("long_stereo.ogg");
  CSound s;
  s.compressedData = bytes.data();
  s.compressedSize = int32_t(bytes.size());
  for (auto _ : state) {
    int32_t id = DecompressOgg(&s);
    if (id == 0) state.SkipWithError("decode failed");
    alDeleteBuffers(1, &id);
  }
  // Seconds of sound decoded per second of work: how many times faster than real time.
  state.counters["x_realtime"] =
      benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecompressOgg60sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

// 32 looping compressed stereo voices on 128 sources; the device renders each 60 Hz frame while
// the four thread groups keep their queues filled. Reported: working time per thread pass.
void BM_Stream32Channels(benchmark::State& state) {
  Context ctx;
  std::vector<uint8_t> bytes = ReadFixture("long_stereo.ogg");
  CSound s;
  s.compressed = true;
  s.compressedData = bytes.data();
  s.compressedSize = int32_t(bytes.size());
  Audio_CreateSources(128);  // the sources and their streaming channels
  for (int32_t slot = 0; slot < 32; ++slot) OggStreams::PlaySound(slot, &s, true, 0, 1);
  Thread_Sleep(100);  // every channel started and filled
  int64_t passes0 = 0, micros0 = 0;
  OggStreams::PassStats(&passes0, &micros0);
  auto* device = static_cast<ALCdevice_buffer*>(ctx.device);
  for (auto _ : state) {
    device->Render(735);
    device->output.clear();
    Thread_Sleep(16);
  }
  int64_t passes = 0, micros = 0;
  OggStreams::PassStats(&passes, &micros);
  state.counters["us_per_pass"] =
      double(micros - micros0) / double(std::max<int64_t>(passes - passes0, 1));
  state.counters["pace_us"] = 16000;
  OggStreams::TearDown();
}
BENCHMARK(BM_Stream32Channels)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
