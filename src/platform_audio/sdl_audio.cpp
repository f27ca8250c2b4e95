// SDL2 output and capture devices.
#include "platform/sdl_audio.h"

#include <SDL.h>

#include <type_traits>

static_assert(std::is_same_v<SdlAudioCallback, SDL_AudioCallback>,
              "the callback is handed to SDL as it is");

namespace {

SDL_AudioFormat ToSdlFormat(const SdlAudioSpec& s) {
  if (s.isFloat) return AUDIO_F32SYS;
  if (s.bits == 8) return AUDIO_U8;
  if (s.bits == 32) return AUDIO_S32SYS;
  return AUDIO_S16SYS;
}

uint32_t Open(const char* name, bool capture, const SdlAudioSpec& want, SdlAudioCallback callback,
              void* user, SdlAudioSpec* granted, int allowed) {
  SDL_AudioSpec w{};
  w.freq = want.frequency;
  w.format = ToSdlFormat(want);
  w.channels = static_cast<Uint8>(want.channels);
  w.samples = static_cast<Uint16>(want.frames);
  w.callback = callback;
  w.userdata = user;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, capture ? 1 : 0, &w, &have, allowed);
  if (id != 0 && granted) {
    granted->frequency = have.freq;
    granted->channels = have.channels;
    granted->bits = SDL_AUDIO_BITSIZE(have.format);
    granted->isFloat = SDL_AUDIO_ISFLOAT(have.format);
    granted->frames = have.samples;
  }
  return id;
}

}  // namespace

bool SdlAudio_Init() {
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void SdlAudio_Quit() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* SdlAudio_Error() {
  return SDL_GetError();
}

uint32_t SdlAudio_OpenOutput(const SdlAudioSpec& want, SdlAudioCallback callback, void* user,
                             SdlAudioSpec* granted) {
  return Open(nullptr, false, want, callback, user, granted,
              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
}

uint32_t SdlAudio_OpenCapture(const char* name, const SdlAudioSpec& want,
                              SdlAudioCallback callback, void* user, SdlAudioSpec* granted) {
  return Open(name, true, want, callback, user, granted, SDL_AUDIO_ALLOW_ANY_CHANGE);
}

void SdlAudio_Pause(uint32_t device, bool paused) {
  SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

bool SdlAudio_Stopped(uint32_t device) {
  return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

void SdlAudio_Close(uint32_t device) {
  SDL_CloseAudioDevice(device);
}

int32_t SdlAudio_CaptureDeviceCount() {
  return SDL_GetNumAudioDevices(1);
}

const char* SdlAudio_CaptureDeviceName(int32_t index) {
  return SDL_GetAudioDeviceName(index, 1);
}
