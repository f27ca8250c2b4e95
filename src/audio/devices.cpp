// The device base, the null device, the buffer device for tests, the output factory with its
// fallback, the capture ring buffer and the capture conversion.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "core/memory.h"
#include "data/timing.h"
#include "device_internal.h"

// ---------------------------------------------------------------------------------------------
// Base device
// ---------------------------------------------------------------------------------------------

ALCdevice_struct::ALCdevice_struct() = default;

ALCdevice_struct::~ALCdevice_struct() {
  if (thread) {
    thread->Stop();
    delete thread;
  }
}

void ALCdevice_struct::RequestThreadStop() {
  if (thread) thread->RequestStop();
}

// ---------------------------------------------------------------------------------------------
// Null device
// ---------------------------------------------------------------------------------------------

namespace {

struct ALCdevice_null : ALCdevice_struct {
  ~ALCdevice_null() override {
    if (thread) thread->Stop();  // the routine reads this record until it returns
  }
  void StartMixThread() override {
    if (thread) return;
    // The block is made here, so the mixing thread allocates nothing.
    const uint64_t blockBytes = MemoryManager_MulSize(
        uint64_t(KZOpenAL_FormatBytes(format)) * KZOpenAL_FormatChannels(format),
        uint64_t(std::max(updateSize, 1)));
    block.assign(size_t(std::max<uint64_t>(blockBytes, 1)), 0);
    thread = new CThread;
    thread->Start(&Run, this, "ALCdevice_null thread", kThreadPriorityNormal);
  }

  static int Run(CThread* t) {
    auto* self = static_cast<ALCdevice_null*>(t->Argument());
    int32_t update = std::max(self->updateSize, 1);
    int32_t frequency = std::max(self->frequency, 1);
    void* block = self->block.data();
    int64_t start = Timing_Time();
    while (!t->StopRequested()) {
      int64_t due = (Timing_Time() - start) * frequency / 1000000;
      if (due < update) {
        Thread_Sleep(1);
        continue;
      }
      while (due >= update) {
        KZOpenAL_MixData(self, block, update);
        KZOpenAL_AdvanceSources(self, update);
        self->blocksMixed.fetch_add(1, std::memory_order_acq_rel);
        start += int64_t(update) * 1000000 / frequency;
        due -= update;
      }
    }
    return 0;
  }

  std::vector<uint8_t> block;  // one mixed block, discarded
};

AudioDeviceFactory g_factory;  // the first device alcOpenDevice tries; empty: SDL output
std::mutex g_factoryLock;

// The four steps of opening an output; false when one reported an error.
bool StartOutput(ALCdevice_struct* device, const char* name, bool check) {
  device->OpenPlayback(name);
  if (check && KZOpenAL_PeekError() != 0) return false;
  KZOpenAL_SetSpeakerArrangement(device);
  if (check && KZOpenAL_PeekError() != 0) return false;
  KZOpenAL_PrepareMix(device, device->mixBlockFrames > 0 ? device->mixBlockFrames
                                                         : device->updateSize);
  device->StartClient();
  if (check && KZOpenAL_PeekError() != 0) return false;
  device->StartMixThread();
  return !check || KZOpenAL_PeekError() == 0;
}

}  // namespace

ALCdevice_struct* KZOpenAL_NewNullDevice() {
  return new ALCdevice_null;
}

// ---------------------------------------------------------------------------------------------
// Buffer device
// ---------------------------------------------------------------------------------------------

ALCdevice_buffer::ALCdevice_buffer(int32_t fmt, int32_t freq) {
  format = fmt;
  frequency = freq;
}

void ALCdevice_buffer::Render(int32_t frames) {
  if (frames <= 0) return;
  size_t frameBytes = size_t(KZOpenAL_FormatBytes(format)) * KZOpenAL_FormatChannels(format);
  size_t at = output.size();
  output.resize(at + frameBytes * size_t(frames), 0);
  KZOpenAL_PrepareMix(this, frames);
  KZOpenAL_MixData(this, output.data() + at, frames);
  KZOpenAL_AdvanceSources(this, frames);
  blocksMixed.fetch_add(1, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing the output
// ---------------------------------------------------------------------------------------------

void KZOpenAL_SetDeviceFactory(AudioDeviceFactory factory) {
  std::lock_guard<std::mutex> guard(g_factoryLock);
  g_factory = std::move(factory);
}

ALCdevice_struct* alcOpenDevice(const char* name) {
  ALCdevice_struct* device;
  {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    device = g_factory ? g_factory() : KZOpenAL_NewSdlDevice();
  }
  if (device && StartOutput(device, name, true)) return device;
  delete device;
  DebugConsole->Print("Could not initialize audio output device.  Falling back to use dummy output.\n");
  // The fallback works, so the error the failed output left goes: the game's next alGetError()
  // must not report a failure that did not stop its sound.
  alGetError();
  device = KZOpenAL_NewNullDevice();
  StartOutput(device, name, false);
  return device;
}

void alcCloseDevice(ALCdevice_struct* device) {
  if (!device) return;
  device->RequestThreadStop();
  device->StopClient();
  delete device;
}

ALCdevice_struct* KZOpenAL_ReplaceLostDevice(ALCdevice_struct* device) {
  if (!device || !device->IsLost()) return device;
  DebugConsole->Print("Audio output device stopped; continuing on dummy output.\n");
  ALCdevice_struct* replacement = KZOpenAL_NewNullDevice();
  replacement->frequency = device->frequency;
  StartOutput(replacement, nullptr, false);
  if (ALCcontext* ctx = alcGetCurrentContext()) {
    CMutexGuard guard(ctx->lock);
    if (ctx->device == device) ctx->device = replacement;
  }
  alcCloseDevice(device);
  return replacement;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out) {
  if (param == ALC_CAPTURE_SAMPLES) {
    if (out && size > 0) *out = device ? device->AvailableSamples() : 0;
    return;
  }
  DebugConsole->Print("KZOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
}

const char* alcGetString(ALCdevice_struct* device, int32_t param) {
  if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
    if (!device) return KZOpenAL_CaptureDeviceList();
    DebugConsole->Print(
        "KZOpenAl alcGetString currently does not support getting the name of a device\n");
    return nullptr;
  }
  if (param == ALC_DEVICE_SPECIFIER) return device ? "KZOpenAL Device" : nullptr;
  DebugConsole->Print("KZOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------------------------

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t) {
  if (!name) return nullptr;
  const char* list = KZOpenAL_CaptureDeviceList();
  bool found = false;
  for (const char* p = list; *p; p += std::strlen(p) + 1)
    if (std::strcmp(p, name) == 0) found = true;
  if (!found) {
    DebugConsole->Print("could not find device %s\n", name);
    return nullptr;
  }
  return KZOpenAL_NewSdlCaptureDevice(name);
}

void alcCaptureStart(ALCdevice_struct* device) {
  if (device) device->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
  if (device) device->StopCapture();
}

void alcCaptureSamples(ALCdevice_struct* device, void* out, int32_t samples) {
  if (device && out && samples > 0) device->CaptureSamples(out, samples);
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
  if (!device) return false;
  device->StopCapture();
  device->CloseCapture();
  delete device;
  return true;
}

RingBuffer::RingBuffer(int32_t size) : size_(std::max(size, 1)) {
  data_ = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size_), "RingBuffer", __LINE__, true));
  if (!data_) MemoryManager_OutOfMemory(uint64_t(size_));
}

RingBuffer::~RingBuffer() {
  MemoryManager_Free(data_);
}

int32_t RingBuffer::Used() {
  CMutexGuard guard(lock_);
  return (write_ - read_ + size_) % size_;
}

int32_t RingBuffer::Write(const void* data, int32_t n) {
  CMutexGuard guard(lock_);
  int32_t space = (read_ - write_ - 1 + size_) % size_;
  n = std::min(std::max(n, 0), space);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  int32_t first = std::min(n, size_ - write_);
  std::memcpy(data_ + write_, src, size_t(first));
  std::memcpy(data_, src + first, size_t(n - first));
  write_ = (write_ + n) % size_;
  return n;
}

int32_t RingBuffer::Read(void* out, int32_t n) {
  CMutexGuard guard(lock_);
  int32_t used = (write_ - read_ + size_) % size_;
  n = std::min(std::max(n, 0), used);
  uint8_t* dst = static_cast<uint8_t*>(out);
  int32_t first = std::min(n, size_ - read_);
  std::memcpy(dst, data_ + read_, size_t(first));
  std::memcpy(dst + first, data_, size_t(n - first));
  read_ = (read_ + n) % size_;
  return n;
}

namespace {

int16_t ToSample(float v) {
  // int() truncation of value x 32767, kept inside the 16-bit range for out-of-range input.
  float scaled = v * 32767.0f;
  if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;
  if (scaled > 32767.0f) return 32767;
  return static_cast<int16_t>(scaled);
}

int16_t ToSample2(float l, float r) {
  float scaled = (l * 32767.0f + r * 32767.0f) * 0.5f;
  if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;
  if (scaled > 32767.0f) return 32767;
  return static_cast<int16_t>(scaled);
}

}  // namespace

int32_t KZOpenAL_ConvertCapture(const void* in, int32_t frames, int32_t channels, int32_t bits,
                                int32_t rate, int16_t* out, int32_t outCapacity) {
  if (frames <= 0 || outCapacity <= 0) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(in);
  if (channels == 1 && bits == 16) {
    int32_t n = std::min(frames, outCapacity);
    std::memcpy(out, bytes, size_t(n) * 2);
    return n;
  }
  if ((channels == 1 || channels == 2) && bits == 32) {
    double stepValue = double(rate) / 16000.0 * 16384.0;
    int64_t step = stepValue >= 1.0 && stepValue < 1e12 ? int64_t(stepValue) : 16384;
    int32_t produced = 0;
    for (int64_t pos = 0; (pos >> 14) < frames && produced < outCapacity; pos += step) {
      int64_t i = pos >> 14;
      float l, r;
      std::memcpy(&l, bytes + i * channels * 4, 4);
      if (channels == 1) {
        out[produced++] = ToSample(l);
      } else {
        std::memcpy(&r, bytes + i * channels * 4 + 4, 4);
        out[produced++] = ToSample2(l, r);
      }
    }
    return produced;
  }
  return -1;
}

// Converts one capture packet in pieces the 2048-value scratch area holds and stores the
// samples in the ring; an unhandled format stores silence of the same duration.
void KZOpenAL_CapturePacket(const uint8_t* data, int32_t frames, int32_t channels, int32_t bits,
                            int32_t rate, bool capturing, RingBuffer* ring) {
  constexpr int32_t kScratchValues = 2048;
  alignas(4) uint8_t scratch[kScratchValues * 4];
  int16_t converted[kScratchValues];
  int32_t frameBytes = channels * bits / 8;
  if (channels <= 0 || frameBytes <= 0 || frames <= 0) return;
  int32_t piece = std::max(kScratchValues / channels, 1);
  bool reported = false;
  for (int32_t done = 0; done < frames; done += piece) {
    int32_t n = std::min(piece, frames - done);
    size_t bytes = size_t(n) * size_t(frameBytes);
    if (bytes > sizeof scratch) bytes = sizeof scratch;  // wider samples than 4 bytes
    if (capturing) std::memcpy(scratch, data + size_t(done) * frameBytes, bytes);
    else std::memset(scratch, 0, bytes);
    int32_t made = KZOpenAL_ConvertCapture(scratch, int32_t(bytes / frameBytes), channels, bits,
                                           rate, converted, kScratchValues);
    if (made < 0) {
      if (!reported)
        DebugConsole->Print("Unhandled input format : %d channels, %d bits per sample\n",
                            channels, bits);
      reported = true;
      made = rate > 0 ? int32_t(std::min<int64_t>(int64_t(n) * 16000 / rate, kScratchValues)) : 0;
      std::memset(converted, 0, sizeof converted);
    }
    ring->Write(converted, made * 2);
  }
}

