// The SDL2 audio back end behind a narrow interface: output and capture devices that call back
// for blocks of samples on SDL's own threads. Nothing of SDL leaks past this header.
#pragma once

#include <cstdint>

// A sample format asked for or granted.
struct SdlAudioSpec {
  int32_t frequency = 48000;  // frames per second
  int32_t channels = 2;
  int32_t bits = 16;          // bits per sample
  bool isFloat = false;       // 32-bit float samples
  int32_t frames = 1024;      // frames per callback
};

// Runs on SDL's audio thread: fill (output) or consume (capture) `bytes` bytes.
using SdlAudioCallback = void (*)(void* user, uint8_t* stream, int32_t bytes);

// Starts / stops SDL's audio subsystem; calls must pair (SDL counts them). False on failure.
bool SdlAudio_Init();
void SdlAudio_Quit();
// The last SDL error text.
const char* SdlAudio_Error();

// Opens the default output, paused: channel count and sample format exactly as asked, the
// frequency and block size as SDL grants. 0 on failure.
uint32_t SdlAudio_OpenOutput(const SdlAudioSpec& want, SdlAudioCallback callback, void* user,
                             SdlAudioSpec* granted);
// Opens a capture device by name, paused; any format may be granted. 0 on failure.
uint32_t SdlAudio_OpenCapture(const char* name, const SdlAudioSpec& want,
                              SdlAudioCallback callback, void* user, SdlAudioSpec* granted);
void SdlAudio_Pause(uint32_t device, bool paused);
// True once SDL reports the device stopped (removed, or its thread ended).
bool SdlAudio_Stopped(uint32_t device);
// Closes the device; its callback has returned for good afterwards.
void SdlAudio_Close(uint32_t device);

int32_t SdlAudio_CaptureDeviceCount();
const char* SdlAudio_CaptureDeviceName(int32_t index);
