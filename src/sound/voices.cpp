// Voices: choosing and stealing, the three ways to start a sound, stopping, pausing, gains
// with fades, pitch, track positions and listener masks.
#include <algorithm>
#include <cmath>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "data/files.h"
#include "data/timing.h"
#include "sound/ogg.h"
#include "sound/sound.h"
#include "sound/sound_scripts.h"
#include "sound_internal.h"

namespace {

bool Off() {
  return Audio_SwitchedOff();
}
bool Unavailable() {
  return Audio_SwitchedOff() || !g_audio.available;
}

// Logs a library error with a text that takes the error code.
void CheckErrorText(const char* text) {
  if (int32_t error = alGetError()) DebugConsole->Print(text, error);
}

int32_t SourceState(const CAudioVoice* v) {
  int32_t state = AL_INITIAL;
  if (int32_t src = Voice_Source(v)) alGetSourcei(src, AL_SOURCE_STATE, &state);
  return state;
}

float SoundGainOf(const CAudioVoice* v) {
  if (Off()) return 1.0f;
  const CSound* s = Audio_LookupSound(v->soundId);
  return s ? s->gain : 1.0f;
}

// The gain a voice's source gets: voice x sound (x emitter).
void ApplyVoiceGain(CAudioVoice* v) {
  int32_t src = Voice_Source(v);
  if (!src) return;
  float g = v->gain * SoundGainOf(v);
  if (v->emitter) g *= v->emitter->gain;
  alSourcef(src, AL_GAIN, std::max(g, 0.0f));
}

// A voice's or a sound's gain: a fade from now when milliseconds > 0, else set at once (and
// any fade ended). True when the gain changed at once and must be applied.
template <typename T>
bool SetGainOrFade(T* target, float gain, int32_t milliseconds, uint64_t now) {
  if (milliseconds > 0) {
    target->fadeStartGain = target->gain;
    target->fadeTargetGain = gain;
    target->fadeStartTime = now;
    target->fadeEndTime = now + uint64_t(milliseconds) * 1000;
    return false;
  }
  if (gain == target->gain && target->fadeEndTime == 0) return false;
  target->gain = gain;
  target->fadeEndTime = 0;
  return true;
}

bool IsVoiceId(int32_t id) {
  return id >= kFirstVoiceId;
}

template <typename F>
void ForVoicesOf(int32_t id, F&& f) {
  if (IsVoiceId(id)) {
    for (auto& v : g_audio.voices)
      if (v->voiceId == id) f(v.get());
    return;
  }
  for (auto& v : g_audio.voices)
    if (v->soundId == id) f(v.get());
}

}  // namespace

int32_t Voice_Source(const CAudioVoice* v) {
  return v ? std::max(Audio_SourceId(v->sourceIndex), 0) : 0;
}

static bool IsQueueId(int32_t id) {
  return id >= kPlayQueueIdBase && id < kStreamIdBase;
}

static int32_t QueuedBuffers(const CAudioVoice* v) {
  int32_t queued = 0;
  if (int32_t src = Voice_Source(v)) alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
  return queued;
}

bool Audio_IsOggSound(const CSound* s) {
  return s && (s->streamed || s->compressed);
}

float Fade_Advance(float gain, float startGain, float targetGain, uint64_t startTime,
                   uint64_t* endTime, uint64_t now) {
  if (*endTime == 0) return gain;
  if (now > *endTime || *endTime <= startTime) {
    *endTime = 0;
    return targetGain;
  }
  double t = double(now - std::min(now, startTime)) / double(*endTime - startTime);
  return float(startGain + (targetGain - startGain) * t);
}

int32_t Audio_VoiceCount() {
  return int32_t(g_audio.voices.size());
}

const CAudioVoice* Audio_VoiceAt(int32_t slot) {
  return slot >= 0 && size_t(slot) < g_audio.voices.size() ? g_audio.voices[size_t(slot)].get()
                                                            : nullptr;
}

void Voices_Clear() {
  for (auto& v : g_audio.voices)
    if (v->emitter) v->emitter->RemoveVoice(v.get());
  g_audio.voices.clear();
}

CAudioVoice* Audio_FindVoice(int32_t voiceId) {
  for (auto& v : g_audio.voices)
    if (v->voiceId == voiceId && v->active && v->stopping == 0) return v.get();
  return nullptr;
}

bool Audio_VoiceIsPlaying(const CAudioVoice* v) {
  if (!v || !v->active) return false;
  const CSound* s = Audio_LookupSound(v->soundId);
  if (!s) return false;
  if (Audio_IsOggSound(s)) return true;
  int32_t state = SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

void Audio_ReleaseVoice(CAudioVoice* v) {
  if (!v) return;
  v->active = false;
  v->stopping = 0;
  v->stopped = false;
  if (v->emitter) v->emitter->RemoveVoice(v);
  if (IsQueueId(v->soundId)) Audio_ProcessQueueBuffers(v, v->soundId, true);
  if (int32_t src = Voice_Source(v)) alSourcei(src, AL_BUFFER, 0);
}

void Audio_StopVoice(CAudioVoice* v, bool hard) {
  if (Off() || !v || (!v->active && !IsQueueId(v->soundId))) return;
  if (hard) {
    v->stopped = true;
    if (v->ogg) {
      // The streaming update releases the voice once its channel has stopped.
      OggStreams::StopChannel(v->sourceIndex);
      return;
    }
    int32_t src = Voice_Source(v);
    if (src) alSourceStop(src);
    if (int32_t error = alGetError())
      DebugConsole->Print("Error stopping sound %d error code %d\n", v->soundId, error);
    Audio_ReleaseVoice(v);
    return;
  }
  if (v->stopping) return;
  v->stopping = 1;
  v->gain = 0.0f;
  v->priority = -1e9f;
  if (int32_t src = Voice_Source(v)) alSourcef(src, AL_GAIN, 0.0f);
}

CAudioVoice* Audio_SelectVoice(int32_t sound, float priority) {
  if (Off()) return nullptr;
  bool ogg = Audio_IsOggSound(Audio_LookupSound(sound));
  if (IsQueueId(sound))
    for (auto& v : g_audio.voices)
      if (v->soundId == sound && v->stopping == 0) return v.get();
  for (auto& v : g_audio.voices) {
    // A queue's voice stays its queue's while buffers wait on its source.
    if (IsQueueId(v->soundId) && QueuedBuffers(v.get()) > 0) continue;
    if (!v->active) return v.get();
    if (!v->ogg) {
      int32_t state = SourceState(v.get());
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_ReleaseVoice(v.get());
        return v.get();
      }
    } else if (v->stopped && v->stopping == 0 && ogg) {
      if (v->emitter) v->emitter->RemoveVoice(v.get());
      return v.get();
    }
  }
  if (int32_t(g_audio.voices.size()) < std::min(g_audio.maxVoices, Audio_SourceCount())) {
    auto v = std::make_unique<CAudioVoice>();
    v->sourceIndex = int32_t(g_audio.voices.size());
    v->listenerMask = g_audio.listenerMask;
    g_audio.voices.push_back(std::move(v));
    return g_audio.voices.back().get();
  }
  CAudioVoice* lowest = nullptr;
  for (auto& v : g_audio.voices) {
    if (v->priority >= priority || (v->ogg && !ogg)) continue;
    if (!lowest || v->priority < lowest->priority) lowest = v.get();
  }
  if (lowest) Audio_StopVoice(lowest, true);
  return lowest;
}

bool Audio_StartVoice(CSound* s, CAudioVoice* v) {
  if (Off() || !s || !v) return false;
  bool started = false;
  int32_t src = Voice_Source(v);
  if (s->isQueue) {
    if (src) alSourcePlay(src);
    started = src != 0;
  } else if (Audio_IsOggSound(s)) {
    if (s->streamed && s->streamPath.empty() && s->hasFileName) {
      std::string path;
      if (LoadSave_ResolveBundlePath(path, s->fileName.c_str()) == 0 && LoadSave_FileOpens(path))
        s->streamPath = path;
    }
    started = OggStreams::PlaySound(v->sourceIndex, s, v->loop, s->startPosition,
                                    v->listenerMask) >= 0;
  } else if (s->libraryBuffer > 0 && src) {
    alSourcei(src, AL_BUFFER, s->libraryBuffer);
    alSetBufferName(s->libraryBuffer, s->fileName.c_str());
    CheckErrorText("Error setting sample buffer\n");
    alSourcei(src, AL_LOOPING, v->loop ? 1 : 0);
    alSetContextPlayMask(v->listenerMask);
    alSourcePlay(src);
    // After the play, which starts a source from its beginning: a start position set before
    // it would be lost.
    if (s->startPosition > 0) {
      alSourcef(src, AL_SEC_OFFSET, s->startPosition);
      Audio_CheckError("set track position offset failed");
    }
    started = true;
  }
  if (started) {
    v->stopped = false;
    v->ogg = Audio_IsOggSound(s);
    v->active = true;
  } else if (v->emitter) {
    v->emitter->RemoveVoice(v);
  }
  return started;
}

namespace {

// The start every play call shares: the sound, or the refusal's result in *result.
CSound* SoundToPlay(int32_t sound, int32_t notLoaded, int32_t* result) {
  CSound* s = Audio_LookupSound(sound);
  if (!s) {
    DebugConsole->Print("Error: no sound exists for soundid %d\n", sound);
    *result = 0;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(s->audioGroup)) {
    const char* name = Audio_GetSoundName(sound);
    DebugConsole->Print("%s: Audio Group %d is not loaded\n", name ? name : "", s->audioGroup);
    *result = notLoaded;
    return nullptr;
  }
  return s;
}

void ResetVoice(CAudioVoice* v, int32_t sound, bool loop, float priority) {
  v->voiceId = g_audio.nextVoiceId++;
  v->soundId = sound;
  v->loop = loop;
  v->priority = priority;
  v->gain = 1.0f;
  v->pitch = 1.0f;
  v->fadeEndTime = 0;
  v->stopping = 0;
}

// The steps the play calls share: the sound, then a voice chosen and reset for it. Null on a
// refusal, with the call's result in *result (no voice: -1).
CAudioVoice* VoiceFor(int32_t sound, float priority, bool loop, int32_t notLoaded, CSound** out,
                      int32_t* result) {
  *out = SoundToPlay(sound, notLoaded, result);
  if (!*out) return nullptr;
  CAudioVoice* v = Audio_SelectVoice(sound, priority);
  *result = -1;
  // A queue plays once at a time: its voice is refused while it plays.
  if (v && (*out)->isQueue && SourceState(v) == AL_PLAYING) return nullptr;
  if (v) ResetVoice(v, sound, loop, priority);
  return v;
}

}  // namespace

int32_t Audio_PlaySoundSimple(int32_t sound, float priority, int32_t loop) {
  if (Unavailable()) return -1;
  int32_t result = 0;
  CSound* s = nullptr;
  CAudioVoice* v = VoiceFor(sound, priority, loop >= 1, -1, &s, &result);
  if (!v) return result;
  CheckErrorText("Error before playing sample %d\n");
  v->listenerMask = g_audio.listenerMask;
  if (int32_t src = Voice_Source(v)) {
    alSourcef(src, AL_MAX_DISTANCE, kDefaultMaxDistance);
    alSourcef(src, AL_GAIN, std::max(s->gain, 0.0f));
    alSourcef(src, AL_PITCH, s->pitch);
    alSourcei(src, AL_SOURCE_RELATIVE, 1);
    alSource3f(src, AL_POSITION, 0, 0, 0);
    alSource3f(src, AL_VELOCITY, 0, 0, 0);
  }
  Audio_StartVoice(s, v);
  CheckErrorText("Error playing simple sound %d\n");
  return v->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference,
                          float maximum, float factor, int32_t loop, float priority) {
  if (Unavailable()) return -1;
  int32_t result = 0;
  CSound* s = nullptr;
  CAudioVoice* v = VoiceFor(sound, priority, loop > 0, 0, &s, &result);
  if (!v) return result;
  CheckErrorText("Error prior to playing sample\n");
  if (int32_t src = Voice_Source(v)) {
    alSourcei(src, AL_SOURCE_RELATIVE, 0);
    alSourcef(src, AL_GAIN, std::max(s->gain, 0.0f));
    alSourcef(src, AL_PITCH, s->pitch);
    CheckErrorText("Error setting sample buffer\n");
    alSourcef(src, AL_MAX_DISTANCE, maximum);
    alSourcei(src, AL_DISTANCE_MODEL_SOURCE, Audio_CurrentFalloffModel());
    CheckErrorText("Error playing sample\n");
    alSourcef(src, AL_REFERENCE_DISTANCE, reference);
    alSourcef(src, AL_ROLLOFF_FACTOR, factor);
    alSource3f(src, AL_POSITION, x, y, z);
    alSource3f(src, AL_VELOCITY, 0, 0, 0);
    CheckErrorText("Error updating sample position\n");
  }
  Audio_StartVoice(s, v);
  return v->voiceId;
}

int32_t Audio_PlaySoundOn(int32_t emitter, int32_t sound, int32_t loop, float priority) {
  if (Unavailable()) return -1;
  CheckErrorText("Error prior to playing sample 2 %d\n");
  if (emitter < 0 || size_t(emitter) >= g_audio.emitters.size()) return -1;
  CAudioEmitter* e = g_audio.emitters[size_t(emitter)].get();
  if (!e || !e->active) {
    DebugConsole->Print("Audio_PlaySound Attempting to play sound on inactive emitter %d\n",
                        emitter);
    return -1;
  }
  int32_t result = 0;
  CSound* s = nullptr;
  CAudioVoice* v = VoiceFor(sound, priority, loop > 0, 0, &s, &result);
  if (!v) return result;
  e->AddVoice(v);
  CheckErrorText("Error prior to playing sample %d\n");
  if (int32_t src = Voice_Source(v)) {
    alSourcei(src, AL_SOURCE_RELATIVE, 0);
    alSourcef(src, AL_MAX_DISTANCE, e->maxDistance);
    alSourcef(src, AL_REFERENCE_DISTANCE, e->referenceDistance);
    alSourcef(src, AL_ROLLOFF_FACTOR, e->falloffFactor);
    alSourcei(src, AL_DISTANCE_MODEL_SOURCE, Audio_CurrentFalloffModel());
    alSourcef(src, AL_GAIN, std::max(s->gain * e->gain, 0.0f));
    alSourcef(src, AL_PITCH, s->pitch * e->pitch);
    alSource3f(src, AL_POSITION, e->position[0], e->position[1], e->position[2]);
    alSource3f(src, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
  }
  Audio_StartVoice(s, v);
  CheckErrorText("Error playing sample %d\n");
  return v->voiceId;
}

void Audio_StopSound(int32_t id) {
  if (Unavailable()) return;
  if (IsVoiceId(id)) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  for (auto& v : g_audio.voices)
    if (v->soundId == id && !v->stopped) Audio_StopVoice(v.get(), false);
}

void Audio_StopAll(bool hard) {
  for (auto& v : g_audio.voices) Audio_StopVoice(v.get(), hard);
}

namespace {

void PauseVoice(CAudioVoice* v) {
  if (!v->active) return;
  if (v->ogg) return OggStreams::PauseChannel(v->sourceIndex);
  int32_t src = Voice_Source(v);
  if (src && SourceState(v) == AL_PLAYING) {
    alSourcePause(src);
    if (int32_t error = alGetError())
      DebugConsole->Print("Error pausing sound %d error code %d\n", v->soundId, error);
  }
}

void ResumeVoice(CAudioVoice* v) {
  if (!v->active) return;
  if (v->ogg) return OggStreams::ResumeChannel(v->sourceIndex);
  int32_t src = Voice_Source(v);
  if (src && SourceState(v) == AL_PAUSED) {
    alSetContextPlayMask(v->listenerMask);
    alSourcePlay(src);
    if (int32_t error = alGetError())
      DebugConsole->Print("Error resuming sound %d error code %d\n", v->soundId, error);
  }
}

}  // namespace

void Audio_PauseSound(int32_t id) {
  if (Unavailable()) return;
  ForVoicesOf(id, PauseVoice);
}

void Audio_ResumeSound(int32_t id) {
  if (Unavailable()) return;
  ForVoicesOf(id, ResumeVoice);
}

void Audio_PauseAll() {
  if (Unavailable()) return;
  for (auto& v : g_audio.voices) PauseVoice(v.get());
}

void Audio_ResumeAll() {
  if (Unavailable()) return;
  for (auto& v : g_audio.voices) ResumeVoice(v.get());
}

bool Audio_IsPlaying(int32_t id) {
  if (Unavailable()) return false;
  bool playing = false;
  ForVoicesOf(id, [&](CAudioVoice* v) {
    playing |= v->stopping == 0 && Audio_VoiceIsPlaying(v);
  });
  return playing;
}

bool Audio_SoundIsPaused(int32_t id) {
  if (Unavailable()) return false;
  bool paused = false;
  ForVoicesOf(id, [&](CAudioVoice* v) {
    paused |= v->active && SourceState(v) == AL_PAUSED;
  });
  return paused;
}

void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds) {
  if (Unavailable()) return;
  gain = std::max(gain, 0.0f);
  // A fade starts at the clock, not at the latest tick: before the first frame that tick's
  // time is 0, and during a long step it lies far behind, either of which would start the
  // fade in the past and cut it short.
  uint64_t now = uint64_t(Timing_Time());
  if (IsVoiceId(id)) {
    CAudioVoice* v = nullptr;
    for (auto& candidate : g_audio.voices)
      if (candidate->voiceId == id) v = candidate.get();
    if (!v) return;
    if (SetGainOrFade(v, gain, milliseconds, now) && v->active && v->stopping == 0)
      ApplyVoiceGain(v);
    return;
  }
  CSound* s = Audio_LookupSound(id);
  if (!s) return;
  if (SetGainOrFade(s, gain, milliseconds, now)) {
    for (auto& v : g_audio.voices)
      if (v->soundId == id && v->active && v->stopping == 0) ApplyVoiceGain(v.get());
  }
}

namespace {

// A voice's or a sound's value of one field; `missing` when audio is unavailable or the id
// names neither.
float VoiceOrSoundValue(int32_t id, float CAudioVoice::*voiceField, float CSound::*soundField,
                        float missing) {
  if (Unavailable()) return missing;
  if (IsVoiceId(id)) {
    for (auto& v : g_audio.voices)
      if (v->voiceId == id) return (*v).*voiceField;
    return missing;
  }
  const CSound* s = Audio_LookupSound(id);
  return s ? s->*soundField : missing;
}

}  // namespace

float Audio_SoundGetGain(int32_t id) {
  return VoiceOrSoundValue(id, &CAudioVoice::gain, &CSound::gain, 0.0f);
}

void Audio_SoundPitch(int32_t id, float pitch) {
  if (Unavailable()) return;
  pitch = std::clamp(pitch, 0.0039f, 256.0f);
  if (!(pitch == pitch)) pitch = 1.0f;
  if (IsVoiceId(id)) {
    for (auto& v : g_audio.voices) {
      if (v->voiceId != id) continue;
      v->pitch = pitch;
      if (int32_t src = Voice_Source(v.get())) alSourcef(src, AL_PITCH, pitch);
    }
    return;
  }
  CSound* s = Audio_LookupSound(id);
  if (!s) return;
  s->pitch = pitch;
  for (auto& v : g_audio.voices) {
    if (v->soundId != id || !v->active || v->stopping) continue;
    if (int32_t src = Voice_Source(v.get()))
      alSourcef(src, AL_PITCH, pitch * (v->emitter ? v->emitter->pitch : 1.0f));
  }
}

float Audio_SoundGetPitch(int32_t id) {
  return VoiceOrSoundValue(id, &CAudioVoice::pitch, &CSound::pitch, 1.0f);
}

namespace {

// Seconds into its sound an Ogg voice has played; a looping voice wraps at the sound's length.
float OggTrackPos(const CAudioVoice* v) {
  if (v->stopped) return 0.0f;
  CSound* s = Audio_LookupSound(v->soundId);
  if (!s) return 0.0f;
  if (s->sampleRate <= 0) COggAudio::QueryInfo(s);
  float pos = OggStreams::ChannelPosition(v->sourceIndex, s);
  if (s->length > 0 && pos > s->length) pos = v->loop ? std::fmod(pos, s->length) : s->length;
  return pos;
}

float VoiceTrackPos(const CAudioVoice* v) {
  if (!v) return 0.0f;
  if (v->ogg) return OggTrackPos(v);
  float seconds = 0;
  if (int32_t src = Voice_Source(v)) alGetSourcef(src, AL_SEC_OFFSET, &seconds);
  return seconds;
}

}  // namespace

float Audio_GetTrackPos(int32_t id) {
  if (IsVoiceId(id)) {
    for (auto& v : g_audio.voices)
      if (v->voiceId == id) return VoiceTrackPos(v.get());
    return 0.0f;
  }
  // A queue's record keeps no position of its own: it is where the queue's voice is.
  if (IsQueueId(id)) return VoiceTrackPos(Audio_PlayQueueVoice(id));
  const CSound* s = Audio_LookupSound(id);
  return s ? s->startPosition : 0.0f;
}

void Audio_SoundSetTrackPosition(int32_t id, float seconds) {
  if (Off()) return;
  seconds = std::max(seconds, 0.0f);
  if (id >= kPlayQueueIdBase && id < kStreamIdBase) {
    DebugConsole->Print("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (IsVoiceId(id)) {
    for (auto& v : g_audio.voices) {
      if (v->voiceId != id || !Audio_VoiceIsPlaying(v.get())) continue;
      if (v->ogg) {
        OggStreams::SeekChannel(v->sourceIndex, seconds);
        continue;
      }
      alSourcef(Voice_Source(v.get()), AL_SEC_OFFSET, seconds);
      Audio_CheckError("Set track position failed");
    }
    return;
  }
  CSound* s = Audio_LookupSound(id);
  if (s && seconds < Audio_SoundLength(id)) s->startPosition = seconds;
}

void Audio_SetListenerMask(int32_t mask) {
  g_audio.listenerMask = mask;
}

int32_t Audio_GetListenerMask() {
  return g_audio.listenerMask;
}

int32_t Audio_SoundGetListenerMask(int32_t id) {
  if (IsVoiceId(id))
    for (auto& v : g_audio.voices)
      if (v->voiceId == id) return v->listenerMask;
  return 1;
}

void Audio_SoundSetListenerMask(int32_t voiceId, int32_t mask) {
  if (!IsVoiceId(voiceId)) return;
  for (auto& v : g_audio.voices) {
    if (v->voiceId != voiceId) continue;
    v->listenerMask = mask;
    if (int32_t src = Voice_Source(v.get())) alSetSourceMask(src, mask);
  }
}

void Sound_AdvanceFade(CSound* s, uint64_t now) {
  if (s && s->fadeEndTime != 0)
    s->gain = Fade_Advance(s->gain, s->fadeStartGain, s->fadeTargetGain, s->fadeStartTime,
                           &s->fadeEndTime, now);
}

void Voices_Tick() {
  uint64_t now = g_audio.frameTime;
  // The sounds' fades come first, so the voices below play at this frame's sound gains.
  for (auto& s : Sound_Table()) Sound_AdvanceFade(s.get(), now);
  Audio_AdvanceScriptSoundFades(now);
  for (auto& v : g_audio.voices) {
    if (!v->active) continue;
    if (v->stopping) {
      if (++v->stopping == 3) Audio_StopVoice(v.get(), true);
      else if (v->stopping > 3) v->stopping = 0;
      continue;
    }
    v->gain = Fade_Advance(v->gain, v->fadeStartGain, v->fadeTargetGain, v->fadeStartTime,
                           &v->fadeEndTime, now);
    ApplyVoiceGain(v.get());
  }
}
