// The SDL output and capture devices: SDL's callback thread is the playback (or recording)
// thread, so mixing happens on demand in blocks of at most 1024 frames.
#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "device_internal.h"
#include "platform/sdl_audio.h"

namespace {

constexpr int32_t kMaxBlockFrames = 1024;  // start offsets are measured from the last mix
constexpr int32_t kCaptureRate = 16000;
constexpr int32_t kCaptureSamples = 32000;
constexpr int32_t kDeviceListBytes = 1024;

struct ALCdevice_sdl : ALCdevice_struct {
  uint32_t device = 0;     // SDL device id, 0 when not open
  bool sdlStarted = false; // this record holds one start of SDL's audio subsystem

  ~ALCdevice_sdl() override {
    if (device) SdlAudio_Close(device);  // returns once the callback has finished for good
    if (sdlStarted) SdlAudio_Quit();
  }

  void OpenPlayback(const char*) override {
    if (!SdlAudio_Init()) {
      DebugConsole->Print("SDL audio output could not start: %s\n", SdlAudio_Error());
      KZOpenAL_SetError(AL_INVALID_VALUE);
      return;
    }
    sdlStarted = true;
    SdlAudioSpec want;
    want.frequency = frequency;
    want.channels = 2;
    want.bits = 16;
    want.frames = kMaxBlockFrames;
    SdlAudioSpec granted;
    device = SdlAudio_OpenOutput(want, &Callback, this, &granted);
    if (!device || granted.channels != 2 || granted.frequency <= 0 ||
        !(granted.bits == 16 || (granted.bits == 32 && granted.isFloat))) {
      DebugConsole->Print("SDL audio output could not open: %s\n", SdlAudio_Error());
      KZOpenAL_SetError(AL_INVALID_VALUE);
      return;
    }
    frequency = granted.frequency;
    format = granted.isFloat ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
    channels = 2;
    mixBlockFrames = kMaxBlockFrames;  // the callback mixes in blocks of at most this
  }
  void StartClient() override {
    if (device) SdlAudio_Pause(device, false);
  }
  void StopClient() override {
    if (device) SdlAudio_Pause(device, true);
  }
  bool IsLost() override { return device && SdlAudio_Stopped(device); }

  // Mix, then advance: nothing else runs on SDL's thread.
  static void Callback(void* user, uint8_t* stream, int32_t bytes) {
    auto* self = static_cast<ALCdevice_sdl*>(user);
    int32_t frameBytes = KZOpenAL_FormatBytes(self->format) * KZOpenAL_FormatChannels(self->format);
    int32_t frames = frameBytes > 0 ? bytes / frameBytes : 0;
    while (frames > 0) {
      int32_t n = std::min(frames, kMaxBlockFrames);
      KZOpenAL_MixData(self, stream, n);
      KZOpenAL_AdvanceSources(self, n);
      self->blocksMixed.fetch_add(1, std::memory_order_acq_rel);
      stream += size_t(n) * frameBytes;
      frames -= n;
    }
  }
};

struct ALCdevice_capture_sdl : ALCdevice_struct {
  uint32_t device = 0;
  bool sdlStarted = false;
  int32_t captureRate = kCaptureRate;  // granted format
  int32_t captureChannels = 1;
  int32_t captureBits = 16;
  std::atomic<bool> capturing{false};
  std::unique_ptr<RingBuffer> ring;

  ~ALCdevice_capture_sdl() override {
    CloseCapture();
    if (sdlStarted) SdlAudio_Quit();
  }

  void Open(const char* name, int32_t rate, int32_t samples) {
    if (!SdlAudio_Init()) {
      DebugConsole->Print("SDL audio capture could not start: %s\n", SdlAudio_Error());
      return;
    }
    sdlStarted = true;
    ring = std::make_unique<RingBuffer>(2 * samples);
    SdlAudioSpec want;
    want.frequency = rate;
    want.channels = 1;
    want.bits = 16;
    want.frames = 1024;
    SdlAudioSpec granted;
    device = SdlAudio_OpenCapture(name, want, &Callback, this, &granted);
    if (!device) {
      DebugConsole->Print("SDL audio capture could not open: %s\n", SdlAudio_Error());
      return;
    }
    captureRate = granted.frequency;
    captureChannels = granted.channels;
    captureBits = granted.bits;
    SdlAudio_Pause(device, false);
  }
  void CloseCapture() override {
    if (device) SdlAudio_Close(device);
    device = 0;
  }
  void StartCapture() override { capturing.store(true); }
  void StopCapture() override { capturing.store(false); }
  void CaptureSamples(void* out, int32_t count) override {
    if (ring) ring->Read(out, count * 2);
  }
  int32_t AvailableSamples() override { return ring ? ring->Used() / 2 : 0; }

  static void Callback(void* user, uint8_t* stream, int32_t bytes) {
    auto* self = static_cast<ALCdevice_capture_sdl*>(user);
    int32_t frameBytes = self->captureChannels * self->captureBits / 8;
    if (frameBytes <= 0) return;
    KZOpenAL_CapturePacket(stream, bytes / frameBytes, self->captureChannels, self->captureBits,
                           self->captureRate, self->capturing.load(), self->ring.get());
  }
};

char g_deviceList[kDeviceListBytes];  // capture names, each NUL-terminated, then an empty one

}  // namespace

ALCdevice_struct* KZOpenAL_NewSdlDevice() {
  return new ALCdevice_sdl;
}

ALCdevice_struct* KZOpenAL_NewSdlCaptureDevice(const char* name) {
  auto* device = new ALCdevice_capture_sdl;
  device->Open(name, kCaptureRate, kCaptureSamples);
  if (device->device) return device;
  delete device;
  return nullptr;
}

const char* KZOpenAL_CaptureDeviceList() {
  std::memset(g_deviceList, 0, sizeof g_deviceList);
  if (!SdlAudio_Init()) {
    DebugConsole->Print("SDL audio capture could not start: %s\n", SdlAudio_Error());
    return g_deviceList;
  }
  size_t used = 0;
  int32_t count = SdlAudio_CaptureDeviceCount();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = SdlAudio_CaptureDeviceName(i);
    if (!name) continue;
    size_t length = std::strlen(name) + 1;
    if (used + length + 1 > sizeof g_deviceList) {  // the closing empty name must fit too
      DebugConsole->Print("out of space for device string %d\n", i);
      break;
    }
    std::memcpy(g_deviceList + used, name, length);
    used += length;
  }
  SdlAudio_Quit();
  return g_deviceList;
}
