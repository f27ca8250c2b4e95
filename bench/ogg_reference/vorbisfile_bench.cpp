// The reference figure for Ogg decoding: libvorbisfile (floating-point libvorbis) decoding the
// same 60-second stereo clip into one block of 16-bit samples, as the engine's decode-on-load
// does with the integer decoder (bench_ogg).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

size_t Read(void* dest, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  size_t n = std::min(m->bytes->size() - m->at, size * count);
  std::memcpy(dest, m->bytes->data() + m->at, n);
  m->at += n;
  return n;
}
int Seek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
  int64_t to = base + offset;
  if (to < 0 || to > int64_t(m->bytes->size())) return -1;
  m->at = size_t(to);
  return 0;
}
long Tell(void* source) { return long(static_cast<Memory*>(source)->at); }

void BM_VorbisfileDecode60sStereo(benchmark::State& state) {
  std::ifstream in(std::string(OGG_FIXTURE_DIR) + "/long_stereo.ogg", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const ov_callbacks callbacks = {Read, Seek, nullptr, Tell};
  for (auto _ : state) {
    Memory m{&bytes};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    std::vector<char> pcm(size_t(ov_pcm_total(&vf, -1)) * 4);
    size_t filled = 0;
    int bitstream = 0;
    while (filled < pcm.size()) {
      long got = ov_read(&vf, pcm.data() + filled, int(std::min<size_t>(pcm.size() - filled, 65536)),
                         0, 2, 1, &bitstream);
      if (got <= 0) break;
      filled += size_t(got);
    }
    ov_clear(&vf);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisfileDecode60sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
