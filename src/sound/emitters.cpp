// Emitters (movable sound positions whose voices follow them) and the listener's maps.
#include <algorithm>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "sound/sound.h"
#include "sound_internal.h"

namespace {

constexpr int32_t kEmitterGrowth = 8;

bool Unavailable() {
  return Audio_SwitchedOff() || !g_audio.available;
}

// The active emitter at an index, or null.
CAudioEmitter* Live(int32_t index) {
  if (index < 0 || size_t(index) >= g_audio.emitters.size()) return nullptr;
  CAudioEmitter* e = g_audio.emitters[size_t(index)].get();
  return e && e->active ? e : nullptr;
}

void Reinitialise(CAudioEmitter* e) {
  *e = CAudioEmitter{};
  e->listenerMask = g_audio.listenerMask;
  e->active = true;
}

}  // namespace

void CAudioEmitter::AddVoice(CAudioVoice* v) {
  v->emitter = this;
  v->listenerMask = listenerMask;
  for (CAudioVoice*& slot : voices) {
    if (!slot || !slot->active) {
      slot = v;
      return;
    }
  }
  voices.push_back(v);
}

void CAudioEmitter::RemoveVoice(CAudioVoice* v) {
  for (CAudioVoice*& slot : voices)
    if (slot == v) slot = nullptr;
  v->emitter = nullptr;
}

void Emitters_Clear() {
  g_audio.emitters.clear();
}

int32_t Audio_EmitterCreate() {
  if (Unavailable()) return -1;
  for (size_t i = 0; i < g_audio.emitters.size(); ++i) {
    auto& slot = g_audio.emitters[i];
    if (!slot) slot = std::make_unique<CAudioEmitter>();
    if (!slot->active) {
      Reinitialise(slot.get());
      return int32_t(i);
    }
  }
  size_t first = g_audio.emitters.size();
  g_audio.emitters.resize(first + kEmitterGrowth);
  g_audio.emitters[first] = std::make_unique<CAudioEmitter>();
  Reinitialise(g_audio.emitters[first].get());
  return int32_t(first);
}

void Audio_EmitterFree(int32_t index) {
  if (Unavailable()) return;
  CAudioEmitter* e = Live(index);
  if (!e) return;
  for (CAudioVoice* v : e->voices)
    if (v && v->active && v->stopping == 0 && Voice_Source(v)) Audio_StopSound(v->voiceId);
  e->active = false;
}

bool Audio_EmitterExists(int32_t index) {
  return !Audio_SwitchedOff() && Live(index) != nullptr;
}

void Audio_EmitterPosition(int32_t index, float x, float y, float z) {
  if (Unavailable()) return;
  if (CAudioEmitter* e = Live(index)) {
    e->position[0] = x;
    e->position[1] = y;
    e->position[2] = z;
  }
}

void Audio_EmitterVelocity(int32_t index, float x, float y, float z) {
  if (Unavailable()) return;
  if (CAudioEmitter* e = Live(index)) {
    e->velocity[0] = x;
    e->velocity[1] = y;
    e->velocity[2] = z;
  }
}

void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor) {
  if (Unavailable()) return;
  CAudioEmitter* e = Live(index);
  if (!e) return;
  e->referenceDistance = reference;
  e->maxDistance = maximum;
  e->falloffFactor = factor;
  for (CAudioVoice* v : e->voices) {
    if (!v || !Audio_VoiceIsPlaying(v)) continue;
    int32_t src = Voice_Source(v);
    alSourcef(src, AL_MAX_DISTANCE, maximum);
    alSourcef(src, AL_REFERENCE_DISTANCE, reference);
    alSourcef(src, AL_ROLLOFF_FACTOR, factor);
    if (alGetError()) DebugConsole->Print("Error updating emitter\n");
  }
}

void Audio_EmitterGain(int32_t index, float gain) {
  if (Unavailable() || !(gain >= 0)) return;
  if (CAudioEmitter* e = Live(index)) e->gain = gain;
}

void Audio_EmitterPitch(int32_t index, float pitch) {
  if (Unavailable() || !(pitch >= 0)) return;
  CAudioEmitter* e = Live(index);
  if (!e) return;
  e->pitch = pitch;
  for (CAudioVoice* v : e->voices) {
    if (!v || !v->active || v->stopping || !Voice_Source(v)) continue;
    if (const CSound* s = Audio_LookupSound(v->soundId))
      alSourcef(Voice_Source(v), AL_PITCH, s->pitch * pitch);
  }
}

float Audio_EmitterGetGain(int32_t index) {
  CAudioEmitter* e = Unavailable() ? nullptr : Live(index);
  return e ? e->gain : 0.0f;
}

float Audio_EmitterGetPitch(int32_t index) {
  CAudioEmitter* e = Unavailable() ? nullptr : Live(index);
  return e ? e->pitch : 1.0f;
}

void Audio_EmitterSetListenerMask(int32_t index, int32_t mask) {
  if (Unavailable()) return;
  if (CAudioEmitter* e = Live(index)) e->listenerMask = mask;
}

int32_t Audio_EmitterGetListenerMask(int32_t index) {
  CAudioEmitter* e = Unavailable() ? nullptr : Live(index);
  return e ? e->listenerMask : 1;
}

int32_t Audio_CountEmitters() {
  return int32_t(std::count_if(g_audio.emitters.begin(), g_audio.emitters.end(),
                               [](const auto& e) { return e != nullptr; }));
}

int32_t Audio_EmitterTableSize() {
  return int32_t(g_audio.emitters.size());
}

void Emitters_Tick() {
  for (auto& e : g_audio.emitters) {
    if (!e || !e->active) continue;
    for (CAudioVoice*& slot : e->voices) {
      CAudioVoice* v = slot;
      if (!v) continue;
      if (Audio_VoiceIsPlaying(v)) {
        int32_t src = Voice_Source(v);
        alSource3f(src, AL_POSITION, e->position[0], e->position[1], e->position[2]);
        alSource3f(src, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
        if (alGetError()) DebugConsole->Print("Error updating emitter\n");
      } else {
        v->active = false;
        v->stopping = 0;
        v->stopped = false;
        v->emitter = nullptr;
        slot = nullptr;
      }
    }
  }
}

int32_t Audio_ListenerGetData(int32_t index) {
  if (index != 0 || !g_audio.hasListener) return -1;
  const ListenerRecord& l = g_audio.listener;
  int32_t id = DsMap_Create();
  CDS_Map* map = DsMap_Get(id);
  if (!map) return -1;
  const char* keys[] = {"x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y", "lookat_z",
                        "up_x", "up_y", "up_z"};
  const float values[] = {l.position[0], l.position[1], l.position[2], l.velocity[0],
                          l.velocity[1], l.velocity[2], l.at[0], l.at[1], l.at[2],
                          l.up[0], l.up[1], l.up[2]};
  for (int i = 0; i < 12; ++i) map->AddRealOrString(keys[i], values[i], nullptr);
  return id;
}

int32_t Audio_GetListenerInfo(int32_t index) {
  if (index != 0) return -1;
  int32_t id = DsMap_Create();
  CDS_Map* map = DsMap_Get(id);
  if (!map) return -1;
  map->AddRealOrString("name", 0, "default");
  map->AddRealOrString("mask", 1, nullptr);
  map->AddRealOrString("index", 0, nullptr);
  return id;
}

int32_t Audio_GetListenerCount() {
  return 1;
}

void Audio_EmitterGetPosition(int32_t index, float out[3]) {
  CAudioEmitter* e = Unavailable() ? nullptr : Live(index);
  for (int i = 0; i < 3; ++i) out[i] = e ? e->position[i] : 0.0f;
}

void Audio_EmitterGetVelocity(int32_t index, float out[3]) {
  CAudioEmitter* e = Unavailable() ? nullptr : Live(index);
  for (int i = 0; i < 3; ++i) out[i] = e ? e->velocity[i] : 0.0f;
}
