// Sounds scripts make at run time: buffer sounds over byte-buffer bytes, play queues of them on
// one voice, Ogg streams from files, and capture recorders; the audio debug flag word and the
// status event.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "core/memory.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "host/misc_builtins.h"
#include "runtime/error.h"
#include "sound/ogg.h"
#include "sound/sound.h"
#include "sound/sound_scripts.h"
#include "sound_internal.h"

namespace {

constexpr int32_t kRecordingEvent = 73, kPlaybackEvent = 74, kStatusEvent = 75;
constexpr int32_t kRecordRate = 16000;

struct BufferSoundRecord {
  CSound sound;
  int32_t bufferId = -1;
  IBuffer* buffer = nullptr;  // null once the byte buffer is destroyed
  uint8_t* block = nullptr;   // the owned block its samples lie in (null when not owned)
};

struct QueueRecord {
  CSound sound;
  int32_t type = 1;
  int32_t layout = 0;
  int32_t voiceSlot = -1;  // the voice it plays on (checked against its id before use)
  bool wasPlaying = false; // its source played at the previous update
};

struct StreamRecord {
  CSound sound;
  bool destroyed = false;
};

struct Recorder {
  std::string name;
  bool recording = false;
  ALCdevice_struct* device = nullptr;
};

// Main thread only.
struct ScriptSounds {
  std::vector<std::unique_ptr<BufferSoundRecord>> buffers;
  std::vector<std::unique_ptr<QueueRecord>> queues;
  std::vector<std::unique_ptr<StreamRecord>> streams;
  std::vector<std::unique_ptr<Recorder>> recorders;
  std::vector<std::string> deviceNames;
  // Owned blocks buffer sounds play from, with their user counts; a block its byte buffer gave
  // up meanwhile is detached and freed with its last user.
  std::unordered_map<uint8_t*, int32_t> blockUsers;
  std::unordered_set<uint8_t*> detached;
  int32_t debugFlags = 0;
  void (*postBuffer)(int32_t, int32_t, int32_t) = nullptr;
};
ScriptSounds g_script;

bool Unavailable() { return Audio_SwitchedOff() || !Audio_IsAvailable(); }

// The first empty slot of a table, or a new one after growing it by `grow` slots.
template <typename T>
size_t FreeSlot(std::vector<std::unique_ptr<T>>& table, size_t grow) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) return i;
  size_t at = table.size();
  table.resize(table.size() + grow);
  return at;
}

template <typename T>
T* Slot(std::vector<std::unique_ptr<T>>& table, int32_t id, int32_t base) {
  int64_t i = int64_t(id) - base;
  return i >= 0 && i < int64_t(table.size()) ? table[size_t(i)].get() : nullptr;
}

bool KeepBlock(IBuffer* buffer, uint8_t* block, bool dying) {
  if (dying)
    for (auto& r : g_script.buffers)
      if (r && r->buffer == buffer) r->buffer = nullptr;
  auto it = block ? g_script.blockUsers.find(block) : g_script.blockUsers.end();
  if (it == g_script.blockUsers.end()) return false;
  g_script.detached.insert(block);
  return true;
}

void ReleaseBlockUse(uint8_t* block) {
  auto it = block ? g_script.blockUsers.find(block) : g_script.blockUsers.end();
  if (it == g_script.blockUsers.end() || --it->second > 0) return;
  g_script.blockUsers.erase(it);
  if (g_script.detached.erase(block)) MemoryManager_Free(block);
}

int32_t PcmFormat(int32_t type, int32_t layout) {
  bool stereo = layout == 1;
  if (type == BUFFER_U8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

CAudioVoice* QueueVoice(const QueueRecord* q, int32_t queueId) {
  if (!q || q->voiceSlot < 0 || q->voiceSlot >= Audio_VoiceCount()) return nullptr;
  CAudioVoice* v = g_audio.voices[size_t(q->voiceSlot)].get();
  return v->soundId == queueId ? v : nullptr;
}

// Posts {"queue_id", "buffer_id", "queue_shutdown"} for one finished queued buffer.
void PostPlayback(int32_t queue, int32_t buffer, bool shutdown) {
  if (!Audio_HasEventHook()) return;
  int32_t map = DsMap_Create();
  CDS_Map* m = DsMap_Get(map);
  if (!m) return;
  m->AddRealOrString("queue_id", queue, nullptr);
  m->AddRealOrString("buffer_id", buffer, nullptr);
  m->AddRealOrString("queue_shutdown", shutdown ? 1 : 0, nullptr);
  Audio_PostEvent(kPlaybackEvent, map);
}

// Unqueues every finished buffer of the source, frees its buffer sound and reports it.
void DrainProcessed(int32_t src, int32_t queue, bool shutdown) {
  int32_t processed = 0;
  alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    int32_t id = 0;
    alSourceUnqueueBuffers(src, 1, &id);
    int32_t bufferId = -1;
    for (size_t i = 0; i < g_script.buffers.size(); ++i) {
      BufferSoundRecord* r = g_script.buffers[i].get();
      if (!r || r->sound.libraryBuffer != id) continue;
      bufferId = r->bufferId;
      Audio_FreeBufferSound(kBufferSoundIdBase + int32_t(i));
      break;
    }
    if (queue >= kPlayQueueIdBase && queue < kStreamIdBase) PostPlayback(queue, bufferId, shutdown);
  }
}

void StopVoicesOf(int32_t id) {
  for (auto& v : g_audio.voices)
    if (v->soundId == id) Audio_StopVoice(v.get(), true);
}

}  // namespace

CSound* Audio_LookupScriptSound(int32_t id) {
  if (id >= kStreamIdBase && id < kFirstVoiceId) {
    StreamRecord* r = Slot(g_script.streams, id, kStreamIdBase);
    return r && !r->destroyed ? &r->sound : nullptr;
  }
  if (id >= kPlayQueueIdBase) {
    QueueRecord* r = Slot(g_script.queues, id, kPlayQueueIdBase);
    return r ? &r->sound : nullptr;
  }
  if (id >= kBufferSoundIdBase) {
    BufferSoundRecord* r = Slot(g_script.buffers, id, kBufferSoundIdBase);
    return r ? &r->sound : nullptr;
  }
  return nullptr;
}

void Audio_AdvanceScriptSoundFades(uint64_t now) {
  for (auto& r : g_script.buffers)
    if (r) Sound_AdvanceFade(&r->sound, now);
  for (auto& q : g_script.queues)
    if (q) Sound_AdvanceFade(&q->sound, now);
}

CAudioVoice* Audio_PlayQueueVoice(int32_t id) {
  return QueueVoice(Slot(g_script.queues, id, kPlayQueueIdBase), id);
}

// ---- buffer sounds ----

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t type, int32_t rate, int32_t offset,
                                int32_t length, int32_t layout) {
  if (type != BUFFER_U8 && type != BUFFER_S16) {
    Error_Runtime("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  IBuffer* b = Buffer_Get(bufferId);
  if (!b) {
    DebugConsole->Print("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  if (b->usedSize == 0) {
    DebugConsole->Print("audio_create_buffer_sound: not queueing data, buffer %d is empty\n",
                        bufferId);
    return -1;
  }
  rate = std::clamp(rate, 1000, 48000);
  if (layout < 0 || layout > 2) {
    Error_Runtime(
        "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  offset = std::max(offset, 0);
  if (int64_t(offset) + int64_t(length) > b->usedSize) {
    DebugConsole->Print(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
        "length %d",
        offset, length);
    return -1;
  }
  if (length == 0) length = b->usedSize - offset;
  size_t slot = FreeSlot(g_script.buffers, 16);
  auto r = std::make_unique<BufferSoundRecord>();
  alGetError();
  int32_t id = 0;
  alGenBuffers(1, &id);
  if (Audio_CheckError("Audio_CreateBufferSound(1)") != 0 || id == 0) return -1;
  alBufferData(id, PcmFormat(type, layout), length > 0 ? b->data + offset : nullptr, length, rate);
  if (Audio_CheckError("Audio_CreateBufferSound(2)") != 0) {
    alDeleteBuffers(1, &id);
    DebugConsole->Print(
        "audio_create_buffer_sound: can't create buffer from this data - please check the "
        "parameters");
    return -1;
  }
  const int32_t channels = layout == 1 ? 2 : 1;
  const int32_t bytes = type == BUFFER_U8 ? 1 : 2;
  r->sound.libraryBuffer = id;
  r->sound.channels = channels;
  r->sound.sampleRate = rate;
  r->sound.length = float(double(length) / (double(rate) * channels * bytes));
  r->bufferId = bufferId;
  r->buffer = b;
  if (b->ownsData && b->block) {
    r->block = b->block;
    ++g_script.blockUsers[b->block];
  }
  ++b->soundCount;
  g_script.buffers[slot] = std::move(r);
  return kBufferSoundIdBase + int32_t(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
  BufferSoundRecord* r = Slot(g_script.buffers, id, kBufferSoundIdBase);
  if (!r) return 0;
  StopVoicesOf(id);
  if (r->buffer && --r->buffer->soundCount < 0)
    DebugConsole->Print("Decrementing buffer ref count to less than zero\n");
  // The library forgets the buffer (and every queue entry of it) before its bytes can go.
  alDeleteBuffers(1, &r->sound.libraryBuffer);
  uint8_t* block = r->block;
  g_script.buffers[size_t(id - kBufferSoundIdBase)].reset();
  ReleaseBlockUse(block);
  return 1;
}

// ---- play queues ----

int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t layout) {
  if (layout < 0 || layout > 2) {
    Error_Runtime("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  rate = std::clamp(rate, 1000, 48000);
  if (type != BUFFER_U8 && type != BUFFER_S16) {
    Error_Runtime("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  size_t slot = FreeSlot(g_script.queues, 1);
  auto q = std::make_unique<QueueRecord>();
  q->sound.libraryBuffer = -1;
  q->sound.channels = 1;
  q->sound.length = 0;
  q->sound.sampleRate = rate;
  q->sound.isQueue = true;
  q->type = type;
  q->layout = layout;
  g_script.queues[slot] = std::move(q);
  int32_t id = kPlayQueueIdBase + int32_t(slot);
  DebugConsole->Print("create queue %d\n", id);
  return id;
}

int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length) {
  if (Unavailable()) return -1;
  QueueRecord* q = Slot(g_script.queues, queue, kPlayQueueIdBase);
  if (!q) {
    DebugConsole->Print("audio_queue_buffer_sound : Invalid queue id: %d\n", queue);
    return -1;
  }
  int32_t soundId =
      Audio_CreateBufferSound(buffer, q->type, q->sound.sampleRate, offset, length, q->layout);
  BufferSoundRecord* r = Slot(g_script.buffers, soundId, kBufferSoundIdBase);
  if (!r) {
    DebugConsole->Print("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  CAudioVoice* v = QueueVoice(q, queue);
  if (!v) {
    v = Audio_SelectVoice(queue, 10.0f);
    if (!v) return -1;
    v->voiceId = g_audio.nextVoiceId++;
    v->soundId = queue;
    v->gain = 1.0f;
    v->fadeEndTime = 0;
    v->listenerMask = g_audio.listenerMask;
    v->loop = false;
    v->priority = 10.0f;
    v->stopping = 0;
    if (int32_t src = Voice_Source(v)) {
      alSourcef(src, AL_MAX_DISTANCE, kDefaultMaxDistance);
      alSourcef(src, AL_GAIN, q->sound.gain);
      alSourcef(src, AL_PITCH, q->sound.pitch);
      alSourcei(src, AL_SOURCE_RELATIVE, 1);
      alSource3f(src, AL_POSITION, 0, 0, 0);
      alSource3f(src, AL_VELOCITY, 0, 0, 0);
      alSourcei(src, AL_DISTANCE_MODEL_SOURCE, 0);
    }
    q->voiceSlot = v->sourceIndex;
  }
  int32_t src = Voice_Source(v);
  if (r->sound.libraryBuffer != 0 && src) {
    alGetError();
    alSourceQueueBuffers(src, 1, &r->sound.libraryBuffer);
    if (alGetError() != 0)
      DebugConsole->Print("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    alSourcei(src, AL_LOOPING, 0);
  }
  if (alGetError() != 0)
    DebugConsole->Print("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return v->voiceId;
}

void Audio_ProcessQueueBuffers(CAudioVoice* voice, int32_t queue, bool shutdown) {
  if (!voice) return;
  if (int32_t src = Voice_Source(voice)) DrainProcessed(src, queue, shutdown);
}

int32_t Audio_FreePlayQueue(int32_t id) {
  QueueRecord* q = Slot(g_script.queues, id, kPlayQueueIdBase);
  if (!q) return 0;
  if (CAudioVoice* v = QueueVoice(q, id)) {
    if (int32_t src = Voice_Source(v)) {
      // Play then stop: every queued buffer counts as processed and is reported.
      alSourcePlay(src);
      alSourceStop(src);
      DrainProcessed(src, id, true);
    }
    Audio_StopVoice(v, true);
    v->soundId = -1;  // no longer this queue's voice
  }
  g_script.queues[size_t(id - kPlayQueueIdBase)].reset();
  return 1;
}

// ---- streams ----

int32_t Audio_CreateStream(const char* fileName) {
  std::string path;
  bool found = LoadSave_ResolveSavePath(path, fileName) == 0 && !path.empty() &&
               LoadSave_FileOpens(path);
  if (!found) {
    path.clear();
    found = LoadSave_ResolveBundlePath(path, fileName) == 0 && !path.empty() &&
            LoadSave_FileOpens(path);
  }
  if (!found) {
    DebugConsole->Print("audio_create_stream : could not file file '%s'\n",
                        fileName ? fileName : "");
    return -1;
  }
  size_t slot = FreeSlot(g_script.streams, 1);
  auto r = std::make_unique<StreamRecord>();
  r->sound.libraryBuffer = 0;
  r->sound.streamed = true;
  r->sound.compressed = true;
  r->sound.fileName = path;
  r->sound.hasFileName = true;
  r->sound.streamPath = path;
  g_script.streams[slot] = std::move(r);
  int32_t id = kStreamIdBase + int32_t(slot);
  DebugConsole->Print("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (id < kStreamIdBase || id >= kFirstVoiceId) {
    DebugConsole->Print("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  StreamRecord* r = Slot(g_script.streams, id, kStreamIdBase);
  if (!r || r->destroyed) return -1;
  StopVoicesOf(id);
  r->destroyed = true;
  return 1;
}

void Audio_FreeDestroyedStreams() {
  for (size_t i = g_script.streams.size(); i-- > 0;) {
    StreamRecord* r = g_script.streams[i].get();
    if (r && r->destroyed && !OggStreams::PlaysSound(&r->sound)) g_script.streams[i].reset();
  }
}

// ---- recording ----

int32_t Audio_GetRecorderCount() {
  g_script.deviceNames.clear();
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) g_script.deviceNames.emplace_back(p);
  return int32_t(g_script.deviceNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t index) {
  const int32_t count = int32_t(g_script.deviceNames.size());
  if (index >= 0 && index < count && !g_script.deviceNames[size_t(index)].empty()) {
    int32_t map = DsMap_Create();
    if (CDS_Map* m = DsMap_Get(map)) {
      m->AddRealOrString("name", 0, g_script.deviceNames[size_t(index)].c_str());
      m->AddRealOrString("index", index, nullptr);
      m->AddRealOrString("data_format", BUFFER_S16, nullptr);
      m->AddRealOrString("sample_rate", kRecordRate, nullptr);
      m->AddRealOrString("channels", 0, nullptr);
    }
    return map;
  }
  if (index == count || (index >= 0 && index < count))
    DebugConsole->Print("audio_get_recorder_info: device %d no longer attached\n", index);
  else
    DebugConsole->Print("audio_get_recorder_info: device %d not available\n", index);
  return -1;
}

int32_t Audio_StartRecording(int32_t index) {
  const int32_t count = int32_t(g_script.deviceNames.size());
  // index == count would read one past the name list: refused like any index beyond it.
  if (index < 0 || index >= count) {
    DebugConsole->Print("audio_start_recording: device %d out of range\n", index);
    return -1;
  }
  const std::string& name = g_script.deviceNames[size_t(index)];
  if (name.empty()) {
    DebugConsole->Print("audio_start_recording: device %d not available\n", index);
    return -1;
  }
  Recorder* rec = nullptr;
  size_t slot = 0;
  for (size_t i = 0; i < g_script.recorders.size(); ++i)
    if (g_script.recorders[i] && g_script.recorders[i]->name == name) {
      rec = g_script.recorders[i].get();
      slot = i;
    }
  if (rec && rec->recording) {
    DebugConsole->Print("audio_start_recording: device %d already recording\n", index);
    return -1;
  }
  if (!rec) {
    slot = FreeSlot(g_script.recorders, 1);
    auto made = std::make_unique<Recorder>();
    made->name = name;
    alGetError();
    made->device = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, 32000);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!made->device) {
      DebugConsole->Print("audio_start_recording : Unable to open recording device '%s'\n",
                          name.c_str());
      return -1;
    }
    rec = made.get();
    g_script.recorders[slot] = std::move(made);
  }
  alcCaptureStart(rec->device);
  Audio_CheckError("alcCaptureStart");
  rec->recording = true;
  // The recorder's index is its slot in the table, looked up again by the device's name.
  for (size_t i = 0; i < g_script.recorders.size(); ++i)
    if (g_script.recorders[i] && g_script.recorders[i]->name == name) return int32_t(i);
  DebugConsole->Print("audio_start_recording: error finding recording device\n");
  return -1;
}

int32_t Audio_StopRecording(int32_t recorder) {
  Recorder* rec = recorder >= 0 && size_t(recorder) < g_script.recorders.size()
                      ? g_script.recorders[size_t(recorder)].get()
                      : nullptr;
  if (!rec || !rec->recording) {
    DebugConsole->Print("audio_stop_recording : recorder %d is not currently recording\n",
                        recorder);
    return -1;
  }
  alcCaptureStop(rec->device);
  alcCaptureCloseDevice(rec->device);
  g_script.recorders[size_t(recorder)].reset();
  return 0;
}

namespace {

void TickRecorders() {
  for (size_t i = 0; i < g_script.recorders.size(); ++i) {
    Recorder* rec = g_script.recorders[i].get();
    if (!rec || !rec->recording) continue;
    int32_t available = 0;
    alcGetIntegerv(rec->device, ALC_CAPTURE_SAMPLES, 1, &available);
    if (available <= 0 || double(available) / kRecordRate <= 0.1) continue;
    int32_t bytes = int32_t(std::min<int64_t>(int64_t(available) * 2, BUFFER_MAX_SIZE));
    int32_t buffer = Buffer_Create(bytes, BUFFER_FAST, 1);
    IBuffer* b = Buffer_Get(buffer);
    if (!b) continue;
    alcCaptureSamples(rec->device, b->data, bytes / 2);
    b->usedSize = std::min(bytes, b->size);
    if (!g_script.postBuffer) {
      Buffer_Delete(buffer);  // nobody receives it
      continue;
    }
    int32_t map = DsMap_Create();
    if (CDS_Map* m = DsMap_Get(map)) {
      m->AddRealOrString("buffer_id", buffer, nullptr);
      m->AddRealOrString("channel_index", int32_t(i), nullptr);
      m->AddRealOrString("data_len", bytes, nullptr);
    }
    g_script.postBuffer(kRecordingEvent, map, buffer);
  }
}

}  // namespace

void Audio_TickScriptSounds() {
  TickRecorders();
  for (size_t i = 0; i < g_script.queues.size(); ++i) {
    if (!g_script.queues[i]) continue;
    QueueRecord* q = g_script.queues[i].get();
    int32_t id = kPlayQueueIdBase + int32_t(i);
    for (auto& v : g_audio.voices) {
      if (v->soundId != id || v->stopping != 0) continue;
      int32_t src = Voice_Source(v.get()), state = 0;
      if (src) alGetSourcei(src, AL_SOURCE_STATE, &state);
      // The mixer stops at the end of a queue without counting its last buffer as processed:
      // a queue that played to its end has finished every buffer, so each is reported.
      if (src && q->wasPlaying && state == AL_STOPPED) alSourceStop(src);
      q->wasPlaying = state == AL_PLAYING;
      Audio_ProcessQueueBuffers(v.get(), id, false);
      break;
    }
  }
  Audio_FreeDestroyedStreams();
}

void Audio_FreeScriptSounds() {
  for (size_t i = 0; i < g_script.recorders.size(); ++i)
    if (g_script.recorders[i] && g_script.recorders[i]->recording) Audio_StopRecording(int32_t(i));
  for (size_t i = 0; i < g_script.queues.size(); ++i)
    if (g_script.queues[i]) Audio_FreePlayQueue(kPlayQueueIdBase + int32_t(i));
  for (size_t i = 0; i < g_script.buffers.size(); ++i)
    if (g_script.buffers[i]) Audio_FreeBufferSound(kBufferSoundIdBase + int32_t(i));
  g_script.buffers.clear();
  g_script.queues.clear();
  g_script.streams.clear();
  g_script.recorders.clear();
  g_script.deviceNames.clear();
}

void Audio_InstallBlockKeeper() {
  IBuffer_SetBlockKeeper(KeepBlock);
}

// ---- debug flags and events ----

// The audio debug built-ins own the overlay's whole flag word: their page, or nothing.
void Audio_SetDebugFlags(int32_t flags) {
  g_script.debugFlags = flags;
  DebugOverlay_Flags() = static_cast<uint32_t>(flags);
}
int32_t Audio_DebugFlags() { return g_script.debugFlags; }

void Audio_SetAsyncBufferEventHook(void (*post)(int32_t kind, int32_t map, int32_t buffer)) {
  g_script.postBuffer = post;
}

void Audio_PostSystemStatus() {
  if (!Audio_HasEventHook()) return;
  int32_t map = DsMap_Create();
  if (CDS_Map* m = DsMap_Get(map)) {
    m->AddRealOrString("event_type", 0, "audio_system_status");
    m->AddRealOrString("status", 0, "available");
  }
  Audio_PostEvent(kStatusEvent, map);
}
