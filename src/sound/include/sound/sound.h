// The audio front end: sound assets and their chunks, audio start-up, the channel count, the
// falloff model, the listener record and the per-frame update, over the audio library.
#pragma once

#include <cstdint>
#include <string>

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
  int32_t compressedSize = 0;
  float length = -1.0f;             // seconds; -1 until known
  int32_t sampleRate = 0;
  int32_t channels = 1;
  float startPosition = 0.0f;       // seconds; where new voices start
  int32_t audioGroup = 0;           // owning group (0 = default)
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
// The name of a sound index, or "<undefined>".
const char* Audio_GetName(int32_t id);
// Sound names for the asset registry: the count, and the name at an index (null when empty).
int32_t Audio_SoundNameCount();
const char* Audio_SoundNameAt(int32_t index);
// Asset ids that exist: sound slots that hold a sound, any play-queue or stream id.
bool Audio_Exists(int32_t id);
// Seconds of a sound with a library buffer (worked out once); -1 when unknown.
float Audio_SoundLength(int32_t id);
int32_t Audio_GroupCount();
const char* Audio_GroupName(int32_t group);

// ---- start-up and the frame ----

// Opens the output device and its context once per process (nothing with audio off).
void SoundHardware_Init();
// Start-up at game preparation: the hardware, then (audio available) sources and listener.
void Audio_Init();
// Makes n sources and their id array.
void Audio_CreateSources(int32_t n);
// Rebuilds the sources for a new channel count (rounded as the design says, clamped first).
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
// and the sound registry. Once per process, before the first game pass.
void Sound_Install();
