// State shared by the front end's files: the start-up state, the voice list and the emitters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/kzopenal.h"
#include "sound/sound.h"

// The front end's listener record (index 0, "default").
struct ListenerRecord {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float at[3] = {0, 0, 1};
  float up[3] = {0, 1, 0};
  float gain = 1.0f;
};

// Main thread only.
struct AudioState {
  bool available = false;              // audio may be used this pass
  ALCdevice_struct* device = nullptr;  // opened once per process
  ALCcontext* context = nullptr;       // the one context, with the device
  std::vector<int32_t> sourceIds;      // one library source per voice slot
  int32_t maxVoices = 127;             // 128 once sources exist
  int32_t falloffModel = 0;            // 0 .. 6; 0: positional voices not attenuated
  uint64_t frameTime = 0;              // microseconds at the start of the latest tick
  bool hasListener = false;            // the record exists (made by Audio_Init)
  ListenerRecord listener;
  int32_t listenerMask = 1;            // given to new simple voices
  int32_t nextVoiceId = kFirstVoiceId + 1;
  std::vector<std::unique_ptr<CAudioVoice>> voices;      // slot i uses source i
  std::vector<std::unique_ptr<CAudioEmitter>> emitters;  // slots reused, never removed
};
extern AudioState g_audio;

constexpr float kDefaultMaxDistance = 100000.0f;

// The library source of a voice; 0 when it has none.
int32_t Voice_Source(const CAudioVoice* v);
bool Audio_IsOggSound(const CSound* s);
// Advances a fade to the frame time: the gain it reaches, ending the fade once past its end.
float Fade_Advance(float gain, float startGain, float targetGain, uint64_t startTime,
                   uint64_t* endTime, uint64_t now);
// Per-frame parts of Audio_Tick.
// The command line switched audio off (the reader Sound_Install was given; none: never).
bool Audio_SwitchedOff();

void Voices_Tick();
void Emitters_Tick();
void Voices_Clear();
void Emitters_Clear();
void Sound_FreeTables();
std::vector<std::unique_ptr<CSound>>& Sound_Table();
void AudioGroups_Init(int32_t n);
// Joins any load thread and forgets the groups.
void AudioGroups_Shutdown();
void AudioGroups_BuildLists();
// The asynchronous map events audio posts (group loads, queues, the status): whether a host
// receives them, and the post itself (nothing without a hook).
bool Audio_HasEventHook();
void Audio_PostEvent(int32_t kind, int32_t map);
// Buffer sounds, play queues and live streams by id (null for other ids).
CSound* Audio_LookupScriptSound(int32_t id);
// Advances a sound's gain fade, if it has one, to the frame time.
void Sound_AdvanceFade(CSound* s, uint64_t now);
// Advances the gain fades of the buffer sounds and the play queues (streams keep theirs).
void Audio_AdvanceScriptSoundFades(uint64_t now);
// The voice a play queue plays on; null when the id names no queue or the queue has none.
CAudioVoice* Audio_PlayQueueVoice(int32_t id);
// Lets byte buffers keep blocks that buffer sounds play from.
void Audio_InstallBlockKeeper();
