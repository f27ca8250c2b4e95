// The audio front end: sound assets and their chunks, audio start-up, the channel count, the
// falloff model, the listener record and the per-frame update, over the audio library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChunkView;

// Id spaces shared by every audio call.
constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kPlayQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;
constexpr int32_t kFirstVoiceId = 400000;
// Sources Audio_ChannelNum will make at most: a script's count is clamped here first.
constexpr int32_t kMaxAudioChannels = 1024;

// One sound asset. Its data points into the loaded game file (or a group file) and stays valid
// while that file is loaded.
struct CSound {
  std::string fileName;             // from the SOND entry
  bool hasFileName = false;         // offset 0 gives none
  float gain = 1.0f;                // base gain: the SOND volume
  float pitch = 1.0f;               // base pitch
  const uint8_t* data = nullptr;    // AUDO entry {u32 size, bytes}; null when none
  int32_t dataIndex = -1;           // index into the AUDO offset table
  int32_t libraryBuffer = 0;        // buffer name in the audio library; 0 when none
  bool streamed = false;            // Ogg streamed from an external file
  bool compressed = false;          // Ogg kept compressed and streamed while playing
  bool decodeOnLoad = false;        // Ogg decoded to PCM when prepared
  const uint8_t* compressedData = nullptr;  // Ogg bytes (entry after its size word)
  std::string streamPath;           // streamed: the external file, once found
  bool isQueue = false;             // a play queue: its voice plays the buffers queued on it
  int32_t compressedSize = 0;
  float length = -1.0f;             // seconds; -1 until known
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = -1;        // Ogg: samples per channel; -1 until known
  float startPosition = 0.0f;       // seconds; where new voices start
  int32_t audioGroup = 0;           // owning group (0 = default)
  float fadeStartGain = 0.0f;       // gain when the current fade began
  float fadeTargetGain = 0.0f;
  uint64_t fadeStartTime = 0;       // microseconds
  uint64_t fadeEndTime = 0;         // 0: no fade running
};

struct CAudioEmitter;

// One playing instance of a sound. Voice slot i always uses source i.
struct CAudioVoice {
  bool loop = false;
  bool active = false;         // playing or paused
  int32_t stopping = 0;        // soft-stop frame counter (0: not stopping)
  bool ogg = false;            // plays through a streaming channel
  bool stopped = false;        // a hard stop was issued
  int32_t sourceIndex = -1;    // into the source-id array
  int32_t voiceId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;       // lower is stolen first
  float pitch = 1.0f;
  float gain = 1.0f;
  int32_t listenerMask = 1;    // copied into the source at play
  float fadeStartGain = 0.0f;
  float fadeTargetGain = 0.0f;
  uint64_t fadeStartTime = 0;
  uint64_t fadeEndTime = 0;    // 0: no fade
  CAudioEmitter* emitter = nullptr;
};

// A movable sound position; voices started on it follow it every frame.
struct CAudioEmitter {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  bool active = false;
  float referenceDistance = 100.0f;
  float maxDistance = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
  std::vector<CAudioVoice*> voices;  // a slot may be null
  // Puts a voice in the first empty or inactive slot (else appends); it takes the mask.
  void AddVoice(CAudioVoice* voice);
  void RemoveVoice(CAudioVoice* voice);
};

// ---- sound assets ----

// SOND: the sound table and its names. False (the load fails, "Bad chunk") for a count or an
// entry that does not fit, or a text offset that is not a text inside the file.
bool Audio_Load(const ChunkView& chunk);
// AGRP: the group table's names. False for a count or record outside the file.
bool AudioGroup_Load(const ChunkView& chunk);
// AUDO of the game file: every entry must lie inside the chunk; then the group-0 sounds bind.
bool Audio_WAVsChunk(const ChunkView& chunk);
// Checks an AUDO body whose entry offsets count from `base` (the start of its file of
// `baseSize` bytes); an empty text when every entry lies inside the body, else why not.
std::string Audio_CheckAudioData(const uint8_t* body, uint32_t size, const uint8_t* base,
                                 uint64_t baseSize);
// Binds the sounds of a group to their entries of a checked AUDO body.
void Audio_WAVs(const uint8_t* body, uint32_t size, const uint8_t* base, int32_t group);
// Prepares one sound (WAV data becomes a library buffer); nothing for another group.
void Audio_PrepareSound(CSound* sound, int32_t group);
// Prepares every sound of group 0 (after Audio_Init).
void Audio_PrepareDefaultGroupSounds();
// The record behind an id of any space; null when it names nothing.
CSound* Audio_LookupSound(int32_t id);
// Exact, case-sensitive; the last match wins; -1 when none.
int32_t Audio_FindSoundByName(const char* name);
// The name of a sound index (a voice id stands for its sound), or "<undefined>".
const char* Audio_GetName(int32_t id);
// Sound names for the asset registry: the count, and the name at an index (null when empty).
int32_t Audio_GetSoundCount();
const char* Audio_GetSoundName(int32_t index);
// Ids that exist: sound slots that hold a sound, any play-queue or stream id, a voice that is
// active, not stopping and playing or paused; false with audio off.
bool Audio_Exists(int32_t id);
// Seconds of a sound with a library buffer (worked out once); -1 when unknown.
float Audio_SoundLength(int32_t id);
// 1 for a streamed sound, 0 for another one, -1 when the id resolves to none or audio is off.
int32_t Audio_GetType(int32_t id);
int32_t Audio_GroupCount();
// The AGRP name of a group, or "<undefined>" outside the table or without a name.
const char* AudioGroup_GetName(int32_t group);

// ---- voices ----

int32_t Audio_PlaySoundSimple(int32_t sound, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference,
                          float maximum, float factor, int32_t loop, float priority);
int32_t Audio_PlaySoundOn(int32_t emitter, int32_t sound, int32_t loop, float priority);
CAudioVoice* Audio_SelectVoice(int32_t sound, float priority);
bool Audio_StartVoice(CSound* sound, CAudioVoice* voice);
void Audio_StopVoice(CAudioVoice* voice, bool hard);
void Audio_ReleaseVoice(CAudioVoice* voice);
// The active, non-stopping voice with that id; null otherwise.
CAudioVoice* Audio_FindVoice(int32_t voiceId);
bool Audio_VoiceIsPlaying(const CAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_SoundIsPaused(int32_t id);
void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds);
float Audio_SoundGetGain(int32_t id);
void Audio_SoundPitch(int32_t id, float pitch);
float Audio_SoundGetPitch(int32_t id);
float Audio_GetTrackPos(int32_t id);
void Audio_SoundSetTrackPosition(int32_t id, float seconds);
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetListenerMask();
int32_t Audio_SoundGetListenerMask(int32_t id);
void Audio_SoundSetListenerMask(int32_t voiceId, int32_t mask);
int32_t Audio_VoiceCount();
// The voice in a slot (null outside the list).
const CAudioVoice* Audio_VoiceAt(int32_t slot);

// ---- emitters ----

int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t index);
bool Audio_EmitterExists(int32_t index);
void Audio_EmitterPosition(int32_t index, float x, float y, float z);
void Audio_EmitterVelocity(int32_t index, float x, float y, float z);
void Audio_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_EmitterGain(int32_t index, float gain);
void Audio_EmitterPitch(int32_t index, float pitch);
float Audio_EmitterGetGain(int32_t index);
float Audio_EmitterGetPitch(int32_t index);
void Audio_EmitterSetListenerMask(int32_t index, int32_t mask);
int32_t Audio_EmitterGetListenerMask(int32_t index);
// The stored position or velocity; (0, 0, 0) for an index that names no emitter.
void Audio_EmitterGetPosition(int32_t index, float out[3]);
void Audio_EmitterGetVelocity(int32_t index, float out[3]);
// Emitter records that exist (table slots that hold one); a freed emitter keeps its record for
// reuse and is still counted: the memory report counts records, not live emitters.
int32_t Audio_CountEmitters();
int32_t Audio_EmitterTableSize();
// ds_map ids: the listener's position, velocity and orientation; its name, mask and index.
int32_t Audio_ListenerGetData(int32_t index);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();

// ---- audio groups ----

// Group states: 0 unloaded, 1 loading, 2 loaded, 3 unloading.
bool AudioGroup_StartLoad(int32_t group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetLoadProgress(int32_t group);
int32_t AudioGroup_GetState(int32_t group);  // -1 outside the table
void Audio_GroupStopAll(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
// The per-frame poll: finished loads become loaded (and post their event), unloads complete.
void AudioGroups_Tick();
// Receives the asynchronous event of a finished load: the kind (72) and a new ds_map id.
void Audio_SetAsyncEventHook(void (*post)(int32_t kind, int32_t map));

// ---- start-up and the frame ----

// Opens the output device and its context once per process (nothing with audio off).
void SoundHardware_Init();
// Start-up at game preparation: the hardware, then (audio available) sources and listener.
void Audio_Init();
// Makes n sources and their id array.
void Audio_CreateSources(int32_t n);
// Rebuilds the sources for a new channel count (clamped, then rounded as games have always had it).
void Audio_ChannelNum(int32_t count);
void Audio_FalloffSetModel(int32_t model);
// The library's distance model for the stored falloff model; -1 (logged) for an unknown one.
int32_t Audio_CurrentFalloffModel();
// Logs and returns the pending library error ("OpenAL error: ...").
int32_t Audio_CheckError(const char* operation);
// The per-frame update (main thread, before the game step).
void Audio_Tick();
// Process end: frees the tables, the context and the device.
void Audio_Shutdown();

bool Audio_IsAvailable();
int32_t Audio_SourceCount();
int32_t Audio_MaxVoices();
int32_t Audio_SourceId(int32_t slot);  // -1 outside the array
uint64_t Audio_FrameTime();

// The listener record (index 0 only; other indices are ignored).
void Audio_ListenerSetPosition(int32_t index, float x, float y, float z);
void Audio_ListenerSetVelocity(int32_t index, float x, float y, float z);
void Audio_ListenerSetOrientation(int32_t index, float atX, float atY, float atZ, float upX,
                                  float upY, float upZ);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);

// Plugs the front end into the host: the SOND, AGRP and AUDO handlers, the preparation steps
// and the sound registry. Once per process, before the first game pass. `audioOff` answers
// whether the command line switched audio off; it is asked whenever audio starts or plays, as
// the command line is read after the install (null: audio is never switched off).
void Sound_Install(bool (*audioOff)());
