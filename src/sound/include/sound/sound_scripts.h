// What scripts make at run time (buffer sounds, play queues, streams, recorders, sync groups),
// the audio debug flag word, the asynchronous events audio posts, and the audio built-ins.
#pragma once

#include <cstdint>

#include "runtime/function.h"

struct CSound;
struct DebugDrawCalls;

// ---- buffer sounds and play queues ----

// Ids are kBufferSoundIdBase + slot; -1 on a refusal (logged, or raised for format and layout).
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset,
                                int32_t length, int32_t layout);
int32_t Audio_FreeBufferSound(int32_t id);  // 1 freed, 0 no such sound
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t layout);
// Queues a buffer sound made from the bytes on the queue's voice; the voice id or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t id);  // 1 freed, 0 no such queue
struct CAudioVoice;
// Reports (kind 74) and frees the buffers the voice's source has finished.
void Audio_ProcessQueueBuffers(CAudioVoice* voice, int32_t queue, bool shutdown);

// ---- streams ----

// Opens an Ogg file of the save area or the bundle as a stream sound; its id or -1.
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);  // 1, or -1 for no such stream
// Frees destroyed streams that no streaming channel plays any more (the per-frame update).
void Audio_FreeDestroyedStreams();

// ---- recording ----

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t index);  // ds_map id or -1
int32_t Audio_StartRecording(int32_t index);   // recorder or -1
int32_t Audio_StopRecording(int32_t recorder); // 0, or -1 when not recording

// ---- sync groups ----

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);  // slot or -1
namespace OggSync {
int32_t Create(bool looping);  // index, or -1 when its thread does not start
void Destroy(int32_t group);
void Start(int32_t group);
void Stop(int32_t group);
void Pause(int32_t group);
void Resume(int32_t group);
bool IsPlaying(int32_t group);
double TrackPos(int32_t group);  // seconds, -1 for no such group
void SetDebug(int32_t group);    // the group the sync page shows (-1 none)
// The sync page of the debug overlay for the selected group, drawn with the overlay's calls.
void DrawDebugPage(const DebugDrawCalls& calls);
int32_t SourceOf(int32_t group); // the group's library source (0 for no such group)
int32_t DebugGroup();
// Adds an Ogg sound to a group: its slot, or -1 when the group is full (logged) or unknown.
int32_t Add(int32_t group, CSound* s);
// Per frame: logs thread errors, passes sound gains on, destroys groups whose stream failed.
void Update();
// Destroys every group (process end, channel count changes).
void DestroyAll();
}  // namespace OggSync

// ---- the debug flag word and the per-frame parts ----

constexpr int32_t kAudioDebugPage = 16;      // the library's source page
constexpr int32_t kAudioSyncDebugPage = 32;  // the sync-group page
void Audio_SetDebugFlags(int32_t flags);
int32_t Audio_DebugFlags();
// Recorders, then play queues (from Audio_Tick).
void Audio_TickScriptSounds();
// Frees every buffer sound, queue, stream and recorder (process end).
void Audio_FreeScriptSounds();

// ---- asynchronous events ----

// Receives the asynchronous events that carry a byte buffer (the buffer is deleted after the
// event): the kind (73), a new ds_map id and the buffer id. Maps alone go through
// Audio_SetAsyncEventHook.
void Audio_SetAsyncBufferEventHook(void (*post)(int32_t kind, int32_t map, int32_t buffer));
// Posts {"event_type": "audio_system_status", "status": "available"} (kind 75).
void Audio_PostSystemStatus();

// ---- built-ins ----

const BuiltinListEntry* Function_SoundList(int32_t* count);
// The "Sound.." registration list: the 96 audio built-ins in order.
void Function_Sound_Register();
