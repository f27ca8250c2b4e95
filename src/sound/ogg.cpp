// Ogg Vorbis decoding: the in-memory data source, decode-on-load into one library buffer and
// the stream facts a sound reports.
#include "sound/ogg.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "core/memory.h"
#include "data/files.h"
#include "ogg_internal.h"
#include "sound/sound.h"

size_t OggMemory_Read(void* dest, size_t size, size_t count, void* source) {
  auto* m = static_cast<OggMemorySource*>(source);
  if (!m || !dest || m->position >= m->size) return 0;
  uint64_t left = uint64_t(m->size - m->position);
  uint64_t want = size != 0 && count > UINT64_MAX / size ? UINT64_MAX : uint64_t(size) * count;
  size_t n = size_t(std::min(left, want));
  std::memcpy(dest, m->data + m->position, n);
  m->position += int64_t(n);
  return n;
}

int OggMemory_Seek(void* source, int64_t offset, int whence) {
  auto* m = static_cast<OggMemorySource*>(source);
  if (!m) return -1;
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = m->position; break;
    case SEEK_END: base = m->size; break;
    default: return -1;
  }
  // Offsets come from the decoder reading outside data: keep the sum in range.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset > m->size) {
    m->position = m->size;
    return -1;
  }
  if (base + offset < 0) return -1;
  m->position = base + offset;
  return 0;
}

int OggMemory_Close(void*) { return 0; }

long OggMemory_Tell(void* source) {
  auto* m = static_cast<OggMemorySource*>(source);
  return m ? long(m->position) : -1;
}

namespace {

constexpr ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, OggMemory_Close,
                                           OggMemory_Tell};

const char* FileNameOf(const CSound* s) { return s->hasFileName ? s->fileName.c_str() : ""; }

}  // namespace

int32_t DecompressOgg(const CSound* s) {
  if (!s || !s->compressedData || s->compressedSize < 0) return 0;
  const char* name = FileNameOf(s);
  DebugConsole->Print("Decoding ogg %s ...\n", name);
  OggMemorySource source{s->compressedData, s->compressedSize, 0};
  OggVorbis_File vf;
  if (int error = ov_open_callbacks(&source, &vf, nullptr, 0, kMemoryCallbacks); error != 0) {
    DebugConsole->Print("Error %d opening ogg stream for %s\n", error, name);
    return 0;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  const int64_t frameBytes = info->channels == 1 ? 2 : 4;
  const int32_t rate = int32_t(std::clamp<long>(info->rate, 0, INT32_MAX));
  // An unseekable stream has no total (negative); a total beyond what one buffer can hold is
  // refused the same way as a failed allocation.
  const int64_t total = ov_pcm_total(&vf, -1);
  const int64_t expected = total < 0 || total > INT32_MAX / frameBytes ? -1 : total * frameBytes;
  auto* pcm = expected <= 0 ? nullptr
                            : static_cast<uint8_t*>(MemoryManager_Alloc(
                                  uint64_t(expected), __FILE__, __LINE__, false));
  if (!pcm) {
    DebugConsole->Print("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                        int32_t(total * frameBytes), name);
    ov_clear(&vf);
    return 0;
  }
  int64_t filled = 0;
  while (filled < expected) {
    int bitstream = 0;
    long got = ov_read(&vf, reinterpret_cast<char*>(pcm + filled),
                       int(std::min<int64_t>(expected - filled, 1 << 16)), &bitstream);
    if (got == 0) break;
    if (got < 0) {
      DebugConsole->Print("ov_read error: %d\n", int(got));
      break;
    }
    filled += got;
  }
  ov_clear(&vf);
  if (filled != expected)
    DebugConsole->Print("Ogg unexpected decompressed size: %d (expected: %d)\n", int32_t(filled),
                        int32_t(expected));
  // A decode that ends short hands over only whole frames actually decoded.
  filled -= filled % frameBytes;
  // Group load threads decode too, so the library's shared last error is not used here.
  const int32_t id = filled > 0 ? alBufferFromPcm(pcm, int32_t(filled), frameBytes / 2, 16, rate) : 0;
  if (id == 0) {
    if (filled > 0) DebugConsole->Print("DecompressOgg: alBufferData\n");
    MemoryManager_Free(pcm);
    return 0;
  }
  alBufferOwnsData(id);
  return id;
}

void COggAudio::QueryInfo(CSound* s) {
  if (!s) return;
  if (s->streamed && s->streamPath.empty() && s->hasFileName) {
    std::string path;
    if (LoadSave_ResolveBundlePath(path, s->fileName.c_str()) == 0 && LoadSave_FileOpens(path))
      s->streamPath = path;
    else
      DebugConsole->Print("can't find file for %s at %s\n", s->fileName.c_str(), path.c_str());
  }
  OggMemorySource source;
  OggVorbis_File vf;
  char error[256];
  if (!OggOpenSound(s, &vf, &source, error, sizeof error)) return;
  const vorbis_info* info = ov_info(&vf, -1);
  const int64_t total = ov_pcm_total(&vf, -1);
  s->sampleRate = int32_t(std::clamp<long>(info->rate, 0, INT32_MAX));
  s->channels = info->channels;
  s->totalSamples = total;
  s->length = total > 0 && info->rate > 0 ? float(double(total) / double(info->rate)) : 0.0f;
  ov_clear(&vf);
}
