// Sync groups: Ogg streams mixed sample-locked into one source by an "Ogg Sync Thread" per
// group. Every stream's decoder is kept at (samples played mod its length), so streams of any
// length stay in step while the group loops.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "audio/kzopenal.h"
#include "core/lock.h"
#include "data/files.h"
#include "ogg_internal.h"
#include "sound/sound_scripts.h"
#include "sound_internal.h"

namespace {

constexpr int64_t kPassMs = 16;
constexpr int32_t kBlockSamples = kOggBlockBytes / 2;
enum Mode : int32_t { kIdle = 0, kPlaying = 1, kEnded = 3 };

struct SyncSlot {
  // Thread-owned.
  OggVorbis_File vf{};
  bool open = false;
  OggMemorySource memory;
  int32_t channels = 1;
  int32_t rate = 0;
  int64_t totalSamples = 0;
  const CSound* sound = nullptr;
  int32_t mode = kIdle;
  float lastGain = 1.0f;
  float gain = 1.0f;  // the sound's gain as of the latest pass
  int16_t decoded[kBlockSamples] = {};
  // Guarded by the group's lock.
  uint8_t active = 0;
  uint8_t command = 0;  // bit 0: start
  CSound* pendingSound = nullptr;
  float targetGain = 1.0f;  // the sound's gain, copied by the main thread each frame
  // What the debug page shows, copied by the thread at the end of each pass.
  int64_t shownPosition = 0;  // the decoder's byte position in the stream
  int32_t shownChannels = 0, shownRate = 0;
  int64_t shownTotal = 0;
};

struct SOggSyncGroup {
  CMutex lock{"OggMutex"};
  // Guarded by lock.
  std::string errorText;
  bool stopThread = false;
  bool destroyed = false;
  bool stopCommand = false, startCommand = false, pauseCommand = false, resumeCommand = false;
  int32_t added = 0;  // sounds added: never above the slot count
  // Main thread only.
  bool isPlaying = false;
  bool looping = false;
  int32_t index = 0;
  CThread thread;
  bool running = false;
  // Thread-owned (sources and buffers are made before the thread starts, freed after it ends).
  std::vector<std::unique_ptr<SyncSlot>> slots;
  int16_t blocks[2][kBlockSamples] = {};  // block k backs buffers[k]
  int32_t buffers[2] = {0, 0};
  int32_t source = 0;
  int32_t format = AL_FORMAT_STEREO16;
  int32_t rate = 44100;
  int32_t frameChannels = 2;
  std::atomic<int64_t> samplesQueued{0};  // frames of finished blocks (read for positions)
  std::atomic<int64_t> samplesPlayed{0};  // frames mixed so far
  std::atomic<int32_t> underruns{0};
  int32_t shownFrameChannels = 2;  // guarded by lock: the debug page's copy
};

struct SyncState {
  std::vector<std::unique_ptr<SOggSyncGroup>> groups;
  int32_t made = 0;
  int32_t debugGroup = -1;
};
SyncState g_sync;  // main thread only

void GroupError(SOggSyncGroup* g, const char* format, ...) __attribute__((format(printf, 2, 3)));
void GroupError(SOggSyncGroup* g, const char* format, ...) {
  va_list args;
  va_start(args, format);
  OggAppendError(g->lock, g->errorText, format, args);
  va_end(args);
}

SOggSyncGroup* Group(int32_t index) {
  return index >= 0 && size_t(index) < g_sync.groups.size() ? g_sync.groups[size_t(index)].get()
                                                             : nullptr;
}

void CloseSlot(SyncSlot* s) {
  if (s->open) ov_clear(&s->vf);
  s->open = false;
  s->mode = kIdle;
}

// Adds one block of the slot's stream into the mix block, its gain ramped across the block.
void MixSlot(SOggSyncGroup* g, SyncSlot* s, int16_t* mix) {
  if (!s->open || s->mode != kPlaying) return;
  if (s->gain < 0.01f && s->lastGain < 0.01f) return;
  if (s->totalSamples > 0) {
    int64_t want = g->samplesPlayed % s->totalSamples;
    if (ov_pcm_tell(&s->vf) != want) ov_pcm_seek(&s->vf, want);
  }
  int32_t filled = 0;
  bool decodedSinceWrap = true;
  auto* bytes = reinterpret_cast<char*>(s->decoded);
  while (filled < kOggBlockBytes) {
    int bitstream = 0;
    long got = ov_read(&s->vf, bytes + filled, kOggBlockBytes - filled, &bitstream);
    if (got > 0) {
      filled += int32_t(got);
      decodedSinceWrap = true;
    } else if (got < 0) {
      GroupError(g, "ov_read error: %d\n", int(got));
      s->mode = kEnded;
      break;
    } else if (g->looping && decodedSinceWrap && ov_raw_seek(&s->vf, 0) == 0) {
      decodedSinceWrap = false;  // an empty stream must not wrap forever
    } else {
      s->mode = kEnded;
      break;
    }
  }
  const int32_t n = filled / 2;
  for (int32_t i = 0; i < n; ++i) {
    float gain = s->lastGain + (s->gain - s->lastGain) * float(i) / float(kBlockSamples);
    int32_t v = int32_t(mix[i]) + int32_t(float(s->decoded[i]) * gain);
    mix[i] = int16_t(std::clamp(v, -32767, 32767));
  }
  s->lastGain = s->gain;
}

// Mixes the next block of every stream into mix block k and queues its buffer.
void MixBlock(SOggSyncGroup* g, int k) {
  std::memset(g->blocks[k], 0, sizeof g->blocks[k]);
  for (auto& s : g->slots) {
    MixSlot(g, s.get(), g->blocks[k]);
    if (s->mode == kEnded) {
      CloseSlot(s.get());
      CMutexGuard l(g->lock);
      s->active = 0;
    }
  }
  alBufferData(g->buffers[k], g->format, g->blocks[k], kOggBlockBytes, g->rate);
  g->samplesPlayed += kOggBlockBytes / (g->frameChannels * 2);
  alSourceQueueBuffers(g->source, 1, &g->buffers[k]);
}

void UnqueueAll(SOggSyncGroup* g) {
  int32_t queued = 0;
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  alSourceStop(g->source);
  int32_t id = 0;
  while (queued-- > 0) alSourceUnqueueBuffers(g->source, 1, &id);
}

void StartGroup(SOggSyncGroup* g, int32_t used) {
  g->samplesPlayed = 0;
  g->samplesQueued = 0;
  bool first = true;
  for (int32_t i = 0; i < used; ++i) {
    SyncSlot* s = g->slots[size_t(i)].get();
    CloseSlot(s);
    char error[256];
    if (!s->sound || !OggOpenSound(s->sound, &s->vf, &s->memory, error, sizeof error)) {
      GroupError(g, "failed to open stream file!");
      CMutexGuard l(g->lock);
      g->destroyed = true;
      return;
    }
    s->open = true;
    s->mode = kPlaying;
    s->lastGain = s->gain;
    const vorbis_info* info = ov_info(&s->vf, -1);
    s->channels = info->channels;
    s->rate = int32_t(std::clamp<long>(info->rate, 1, INT32_MAX));
    s->totalSamples = ov_pcm_total(&s->vf, -1);
    if (first) {
      g->frameChannels = s->channels == 1 ? 1 : 2;
      g->format = s->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
      g->rate = s->rate;
      first = false;
    }
  }
  UnqueueAll(g);
  MixBlock(g, 0);
  MixBlock(g, 1);
  alSourcePlay(g->source);
  alSourcef(g->source, AL_GAIN, 1.0f);
}

// Copies what the debug page shows of the thread-owned slot state under the lock: the page is
// drawn on the main thread while this thread decodes.
void PublishShown(SOggSyncGroup* g) {
  CMutexGuard l(g->lock);
  g->shownFrameChannels = g->frameChannels;
  for (auto& s : g->slots) {
    s->shownPosition = s->open ? int64_t{ov_raw_tell(&s->vf)} : 0;
    s->shownChannels = s->open ? s->channels : 0;
    s->shownRate = s->open ? s->rate : 0;
    s->shownTotal = s->open ? s->totalSamples : 0;
  }
}

int SyncThread(CThread* thread) {
  auto* g = static_cast<SOggSyncGroup*>(thread->Argument());
  int next = 0;
  for (;;) {
    auto begin = std::chrono::steady_clock::now();
    bool stop = false, start = false, pause = false, resume = false, leave = false;
    int32_t used = 0;
    {
      CMutexGuard l(g->lock);
      stop = g->stopCommand;
      start = g->startCommand;
      pause = g->pauseCommand;
      resume = g->resumeCommand;
      g->stopCommand = g->startCommand = g->pauseCommand = g->resumeCommand = false;
      used = g->added;
      for (auto& s : g->slots) {
        if (s->command & 1) s->sound = s->pendingSound;
        s->command = 0;
        s->gain = s->targetGain;
      }
      leave = g->destroyed || g->stopThread;
    }
    if (leave || thread->StopRequested()) break;
    int32_t state = 0;
    alGetSourcei(g->source, AL_SOURCE_STATE, &state);
    bool skip = false;
    if (start) {
      if (state == AL_PLAYING) {
        GroupError(g, "OggSyncThread already playing, ignoring new play request\n");
        skip = true;
      } else {
        StartGroup(g, used);
        next = 0;
        alGetSourcei(g->source, AL_SOURCE_STATE, &state);
      }
    }
    if (!skip) {
      if (stop) {
        UnqueueAll(g);
        for (auto& s : g->slots) CloseSlot(s.get());
      } else if (state == AL_STOPPED && used > 0 && g->slots[0]->open) {
        // An underrun: refill what finished and play on.
        ++g->underruns;
        alSourcePlay(g->source);
        alGetSourcei(g->source, AL_SOURCE_STATE, &state);
      }
      if (!stop && state == AL_PLAYING) {
        int32_t processed = 0;
        alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
          int32_t id = 0;
          alSourceUnqueueBuffers(g->source, 1, &id);
          g->samplesQueued += kOggBlockBytes / (g->frameChannels * 2);
          next = id == g->buffers[1] ? 1 : 0;
          MixBlock(g, next);
        }
      }
      if (pause && state == AL_PLAYING) alSourcePause(g->source);
      if (resume && state == AL_PAUSED) alSourcePlay(g->source);
    }
    PublishShown(g);
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - begin)
                     .count();
    if (kPassMs - spent > 0) Thread_Sleep(kPassMs - spent);
  }
  UnqueueAll(g);
  for (auto& s : g->slots) CloseSlot(s.get());
  return 0;
}

void LogGroupErrors(SOggSyncGroup* g) {
  CMutexGuard l(g->lock);
  if (g->errorText.empty()) return;
  DebugConsole->Print("(%d): %s", g->index, g->errorText.c_str());
  g->errorText.clear();
}

}  // namespace

namespace OggSync {

int32_t Create(bool looping) {
  auto g = std::make_unique<SOggSyncGroup>();
  g->looping = looping;
  g->index = int32_t(g_sync.groups.size());
  int32_t capacity = std::max(OggStreams::ChannelCount() / 4, 1);
  for (int32_t i = 0; i < capacity; ++i) g->slots.push_back(std::make_unique<SyncSlot>());
  alGetError();
  alGenSources(1, &g->source);
  alSourcef(g->source, AL_GAIN, 0.0f);
  alSourcei(g->source, AL_DISTANCE_MODEL_SOURCE, 0);
  alSourcei(g->source, AL_DIRECT_SOURCE, 1);
  alGenBuffers(2, g->buffers);
  Audio_CheckError("Audio_CreateSyncGroup");
  SOggSyncGroup* raw = g.get();
  g_sync.groups.push_back(std::move(g));
  ++g_sync.made;
  raw->running = raw->thread.Start(SyncThread, raw, "Ogg Sync Thread", kThreadPriorityBelowNormal);
  if (!raw->running) {
    DebugConsole->Print("Error %d creating ogg thread\n", raw->thread.LastError());
    Destroy(raw->index);
    return -1;
  }
  return raw->index;
}

void Destroy(int32_t index) {
  SOggSyncGroup* g = Group(index);
  if (!g) return;
  if (g->running) {
    {
      CMutexGuard l(g->lock);
      g->stopThread = true;
    }
    g->thread.Stop();
  }
  LogGroupErrors(g);
  alDeleteSources(1, &g->source);
  alDeleteBuffers(2, g->buffers);
  if (g_sync.debugGroup == index) g_sync.debugGroup = -1;
  g_sync.groups[size_t(index)].reset();
}

void DestroyAll() {
  for (size_t i = 0; i < g_sync.groups.size(); ++i) Destroy(int32_t(i));
  g_sync.groups.clear();
  g_sync.debugGroup = -1;
}

int32_t Add(int32_t index, CSound* s) {
  SOggSyncGroup* g = Group(index);
  if (!g) return -1;
  CMutexGuard l(g->lock);
  if (g->added >= int32_t(g->slots.size())) {
    // The count stays at the capacity, so no loop over the used slots passes the array.
    DebugConsole->Print("Too many sounds added to sync group, not adding this one.\n");
    return -1;
  }
  int32_t slot = g->added++;
  SyncSlot* t = g->slots[size_t(slot)].get();
  t->command = 1;
  t->pendingSound = s;
  t->targetGain = s->gain;
  t->active = 1;
  return slot;
}

void Start(int32_t index) {
  SOggSyncGroup* g = Group(index);
  if (!g) return;
  CMutexGuard l(g->lock);
  if (g->added < 1) return;
  g->startCommand = true;
  g->isPlaying = true;
}

void Stop(int32_t index) {
  SOggSyncGroup* g = Group(index);
  if (!g) return;
  CMutexGuard l(g->lock);
  g->stopCommand = true;
  g->isPlaying = false;
}

void Pause(int32_t index) {
  if (SOggSyncGroup* g = Group(index)) {
    CMutexGuard l(g->lock);
    g->pauseCommand = true;
  }
}

void Resume(int32_t index) {
  if (SOggSyncGroup* g = Group(index)) {
    CMutexGuard l(g->lock);
    g->resumeCommand = true;
  }
}

bool IsPlaying(int32_t index) {
  SOggSyncGroup* g = Group(index);
  return g && g->isPlaying;
}

double TrackPos(int32_t index) {
  SOggSyncGroup* g = Group(index);
  if (!g) return -1;
  CSound* first = nullptr;
  {
    CMutexGuard l(g->lock);
    if (g->added > 0) first = g->slots[0]->pendingSound;
  }
  int32_t rate = 44100;
  if (first) {
    if (first->sampleRate <= 0) COggAudio::QueryInfo(first);
    if (first->sampleRate > 0) rate = first->sampleRate;
  }
  int32_t offset = 0;
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  return double(g->samplesQueued.load() + offset) / rate;
}

void SetDebug(int32_t index) { g_sync.debugGroup = index; }

void DrawDebugPage(const DebugDrawCalls& d) {
  if (!d.textOutlined) return;
  constexpr uint32_t kOutline = 0xFF000000;
  constexpr float kLeft = 10;
  const float lh = d.lineHeight;
  float y = 100;
  char line[512];
  SOggSyncGroup* g = Group(g_sync.debugGroup);
  if (g == nullptr) {
    std::snprintf(line, sizeof line, "Audio Sync Count %d", g_sync.made);
    d.textOutlined(kLeft, y, kOutline, 0xFFFFFFFF, line);
    return;
  }
  int32_t state = 0, queued = 0, offset = 0;
  alGetSourcei(g->source, AL_SOURCE_STATE, &state);
  alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
  // The source's state picks the colour of every line, as on the library's own page; a source
  // that never played is grey.
  uint32_t colour = 0xFF808080;
  if (state == AL_PLAYING) colour = 0xFFFFFFFF;
  else if (state == AL_PAUSED) colour = 0xFF00FFFF;
  else if (state == AL_STOPPED) colour = 0xFF0000FF;
  CMutexGuard l(g->lock);
  std::snprintf(line, sizeof line, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                g_sync.made, g->index, g->added, g->underruns.load());
  d.textOutlined(kLeft, y, kOutline, colour, line);
  y += lh;
  // One 100-pixel box per queued buffer; the first is the one playing, marked at its position.
  const float frames = float(kOggBlockBytes / (std::max(g->shownFrameChannels, 1) * 2));
  float x = kLeft;
  for (int32_t q = 0; q < queued; ++q) {
    if (d.filledRect) {
      d.filledRect(x, y, 100, lh, 0xFF404040);
      if (q == 0) d.filledRect(x + 100.0f * std::clamp(float(offset) / frames, 0.0f, 1.0f), y, 2, lh, 0xFFFF0000);
    }
    x += 104;
  }
  std::snprintf(line, sizeof line, "%d buffers queued", queued);
  d.textOutlined(x, y, kOutline, colour, line);
  y += lh;
  const int64_t played = g->samplesPlayed.load();
  for (size_t i = 0; i < g->slots.size(); ++i) {
    const SyncSlot& s = *g->slots[i];
    const CSound* sound = int32_t(i) < g->added ? s.pendingSound : nullptr;
    std::snprintf(line, sizeof line,
                  "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", int32_t(i),
                  sound != nullptr ? sound->fileName.c_str() : "NULL",
                  static_cast<long long>(s.shownPosition), s.shownChannels, s.shownRate,
                  static_cast<long long>(s.shownTotal),
                  static_cast<long long>(s.shownTotal > 0 ? played % s.shownTotal : 0));
    d.textOutlined(kLeft, y, kOutline, colour, line);
    y += lh;
  }
}

int32_t SourceOf(int32_t index) {
  SOggSyncGroup* g = Group(index);
  return g ? g->source : 0;
}
int32_t DebugGroup() { return g_sync.debugGroup; }

void Update() {
  for (size_t i = 0; i < g_sync.groups.size(); ++i) {
    SOggSyncGroup* g = g_sync.groups[i].get();
    if (!g) continue;
    LogGroupErrors(g);
    bool destroyed = false;
    {
      CMutexGuard l(g->lock);
      destroyed = g->destroyed;
      for (int32_t k = 0; k < g->added; ++k)
        if (const CSound* s = g->slots[size_t(k)]->pendingSound)
          g->slots[size_t(k)]->targetGain = s->gain;
    }
    if (destroyed) Destroy(int32_t(i));
  }
}

}  // namespace OggSync

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound) {
  if (Audio_SwitchedOff() || !Audio_IsAvailable()) return -1;
  CSound* s = Audio_LookupSound(sound);
  if (!s) {
    DebugConsole->Print("Error: no sound exists for soundid %d\n", sound);
    return -1;
  }
  if (!Audio_IsOggSound(s)) {
    DebugConsole->Print("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(s->audioGroup)) {
    const char* name = Audio_GetSoundName(sound);
    DebugConsole->Print("%s: Audio Group %d is not loaded\n", name ? name : "", s->audioGroup);
    return -1;
  }
  if (s->streamed && s->streamPath.empty() && s->hasFileName) {
    std::string path;
    if (LoadSave_ResolveBundlePath(path, s->fileName.c_str()) == 0 && LoadSave_FileOpens(path))
      s->streamPath = path;
  }
  if (s->streamed && s->streamPath.empty()) {
    DebugConsole->Print("COggAudio::PlaySound- could not find audio file for sound %s\n",
                        s->fileName.c_str());
    return -1;
  }
  return OggSync::Add(group, s);
}
