// Ogg streaming channels: each thread group's "OggThread" decodes its channels block by block
// into two queued library buffers per channel, refilling a buffer once the mixer is done with
// it. The main thread only writes commands; the thread snapshots them once per pass.
#include <tremor/ivorbisfile.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/lock.h"
#include "data/files.h"
#include "sound/ogg.h"
#include "sound/sound.h"
#include "ogg_internal.h"
#include "sound_internal.h"

namespace {

constexpr int32_t kThreadGroups = 4;
constexpr int32_t kBlockBytes = 16384;
constexpr int64_t kPassMs = 16;
constexpr size_t kErrorTextMax = 2048;

// Command bits a channel is given; the value kCommandStop alone means stop.
constexpr uint8_t kCommandStart = 1, kCommandLoop = 2, kCommandPaused = 4, kCommandStop = 8,
                  kCommandSeek = 0x10;
enum Mode : int32_t { kIdle = 0, kPlayingOnce = 1, kLooping = 2, kEnded = 3 };

struct SOggChannel {
  // Owned by the group's thread while it runs.
  OggVorbis_File vf{};
  bool open = false;
  OggMemorySource memory;
  int32_t channels = 1;
  int32_t rate = 0;
  // Block k backs buffers[k]: a block is written only while its buffer is off the queue, so
  // the mixer never reads a block being decoded into.
  std::unique_ptr<uint8_t[]> blocks{new uint8_t[2 * kBlockBytes]};
  int32_t buffers[2] = {0, 0};
  int32_t sourceId = 0;
  int32_t sourceIndex = -1;
  const CSound* sound = nullptr;
  int32_t mode = kIdle;
  int32_t playMask = 1;
  int64_t seekMs = 0;
  std::atomic<int32_t> blocksPlayed{0};  // read by the main thread for track positions

  // Guarded by the group's lock.
  uint8_t active = 0;
  uint8_t command = 0;
  CSound* pendingSound = nullptr;
  int32_t mask = 1;
  float startOffset = 0.0f;
};

struct SOggThreadGroup {
  CMutex lock{"OggMutex"};
  // Guarded by lock.
  std::string errorText;
  bool stopRequest = false;
  // Made at setup; the thread only touches each channel's thread-owned half.
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t index = 0;
  std::vector<uint8_t> snapshot;  // thread only
  std::atomic<int64_t> passes{0};      // passes made (benchmarks)
  std::atomic<int64_t> passMicros{0};  // their total working time, sleep excluded
  CThread thread;                 // started on first use (main thread)
  bool started = false;
};

struct OggState {
  std::vector<std::unique_ptr<SOggThreadGroup>> groups;
  int32_t totalChannels = 0;
};
OggState g_ogg;  // main thread only

void ThreadError(SOggThreadGroup* g, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ThreadError(SOggThreadGroup* g, const char* format, ...) {
  va_list args;
  va_start(args, format);
  OggAppendError(g->lock, g->errorText, format, args);
  va_end(args);
}

SOggChannel* ChannelOfSlot(int32_t sourceIndex, SOggThreadGroup** group) {
  if (sourceIndex < 0 || sourceIndex >= g_ogg.totalChannels || g_ogg.groups.empty()) return nullptr;
  SOggThreadGroup* g = g_ogg.groups[size_t(sourceIndex % kThreadGroups)].get();
  size_t slot = size_t(sourceIndex / kThreadGroups);
  if (slot >= g->channels.size()) return nullptr;
  if (group) *group = g;
  return g->channels[slot].get();
}

// --- Thread side ----------------------------------------------------------------------------

bool OpenStream(SOggThreadGroup* g, SOggChannel* c) {
  char error[256];
  if (!OggOpenSound(c->sound, &c->vf, &c->memory, error, sizeof error)) {
    ThreadError(g, "%s", error);
    return false;
  }
  const vorbis_info* info = ov_info(&c->vf, -1);
  c->channels = info->channels;
  c->rate = int32_t(std::clamp<long>(info->rate, 0, INT32_MAX));
  c->open = true;
  return true;
}

// Decodes up to one block into the block of buffer k and hands it to that buffer; the bytes
// filled (0 at the end of the data or on a decode error).
int32_t FillBuffer(SOggThreadGroup* g, SOggChannel* c, int k, bool looping) {
  uint8_t* block = c->blocks.get() + k * kBlockBytes;
  int32_t filled = 0;
  bool decodedSinceWrap = true;
  while (filled < kBlockBytes) {
    int bitstream = 0;
    long got = ov_read(&c->vf, reinterpret_cast<char*>(block + filled), kBlockBytes - filled,
                       &bitstream);
    if (got > 0) {
      filled += int32_t(got);
      decodedSinceWrap = true;
    } else if (got < 0) {
      ThreadError(g, "ov_read error: %d\n", int(got));
      return 0;
    } else {
      // A stream with no samples would wrap forever: stop at a wrap that decoded nothing.
      if (!looping || !decodedSinceWrap) break;
      decodedSinceWrap = false;
      if (int error = ov_raw_seek(&c->vf, 0); error != 0) {
        ThreadError(g, "ov_raw_seek error %d\n", error);
        break;
      }
    }
  }
  const int32_t frameBytes = c->channels == 1 ? 2 : 4;
  filled -= filled % frameBytes;
  if (filled > 0)
    alBufferData(c->buffers[k], c->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block,
                 filled, c->rate);
  return filled;
}

void UnqueueAll(SOggChannel* c) {
  int32_t queued = 0;
  alGetSourcei(c->sourceId, AL_BUFFERS_QUEUED, &queued);
  int32_t ids[2];
  while (queued-- > 0) alSourceUnqueueBuffers(c->sourceId, 1, ids);
}

void CloseStream(SOggChannel* c) {
  if (c->open) ov_clear(&c->vf);
  c->open = false;
}

void StopStream(SOggChannel* c) {
  if (c->mode == kIdle) return;
  alSourceStop(c->sourceId);
  UnqueueAll(c);
  CloseStream(c);
  c->mode = kIdle;
  c->blocksPlayed = 0;
}

void SetInactive(SOggThreadGroup* g, SOggChannel* c) {
  CMutexGuard l(g->lock);
  c->active = 0;
}

// Fills both buffers from the decoder's position and queues what was filled; false when the
// stream gave nothing.
bool FillAndQueue(SOggThreadGroup* g, SOggChannel* c) {
  bool looping = c->mode == kLooping;
  if (FillBuffer(g, c, 0, looping) == 0) return false;
  int32_t n = FillBuffer(g, c, 1, looping) > 0 ? 2 : 1;
  alSourceQueueBuffers(c->sourceId, n, c->buffers);
  return true;
}

void StartStream(SOggThreadGroup* g, SOggChannel* c, uint8_t command) {
  if (!OpenStream(g, c)) {
    SetInactive(g, c);
    return;
  }
  c->mode = (command & kCommandLoop) ? kLooping : kPlayingOnce;
  c->blocksPlayed = 0;
  alSourcei(c->sourceId, AL_BUFFER, 0);
  if (int32_t e = alGetError()) ThreadError(g, "AL Error %x detaching buffer", e);
  alSourcei(c->sourceId, AL_LOOPING, 0);
  if (int32_t e = alGetError()) ThreadError(g, "AL Error %x set looping to false", e);
  if ((command & kCommandSeek) && c->seekMs > 0) ov_time_seek(&c->vf, c->seekMs);
  if (!FillAndQueue(g, c)) {
    StopStream(c);
    SetInactive(g, c);
    return;
  }
  alSetContextPlayMask(c->playMask);
  alSourcePlay(c->sourceId);
  if (command & kCommandPaused) alSourcePause(c->sourceId);
}

void SeekStream(SOggThreadGroup* g, SOggChannel* c) {
  if (c->mode == kIdle) return;
  int32_t state = 0;
  alGetSourcei(c->sourceId, AL_SOURCE_STATE, &state);
  alSourceStop(c->sourceId);
  UnqueueAll(c);
  c->blocksPlayed = 0;
  ov_time_seek(&c->vf, c->seekMs);
  if (!FillAndQueue(g, c)) {
    c->mode = kEnded;  // released once the (empty) source reads as stopped
    return;
  }
  alSourcePlay(c->sourceId);
  alSourcef(c->sourceId, AL_SAMPLE_OFFSET, 0.0f);
  if (state == AL_PAUSED) alSourcePause(c->sourceId);
}

// Refills every buffer the source has finished with and queues it again; at the end of the
// data the channel is marked ended instead.
void RefillProcessed(SOggThreadGroup* g, SOggChannel* c) {
  int32_t processed = 0;
  alGetSourcei(c->sourceId, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    int32_t id = 0;
    alSourceUnqueueBuffers(c->sourceId, 1, &id);
    ++c->blocksPlayed;
    int k = id == c->buffers[1] ? 1 : 0;
    if (c->mode == kEnded || FillBuffer(g, c, k, c->mode == kLooping) == 0) c->mode = kEnded;
    else alSourceQueueBuffers(c->sourceId, 1, &c->buffers[k]);
  }
}

void RefillStream(SOggThreadGroup* g, SOggChannel* c) {
  RefillProcessed(g, c);
  int32_t state = 0;
  alGetSourcei(c->sourceId, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING || state == AL_PAUSED) return;
  if (c->mode != kEnded) {
    // The queue ran dry (an underrun, or data that ended inside the last block). The mixer
    // stops on its last buffer without counting it as processed, and a play would replay it:
    // count it as played, refill from where decoding stands, and play on when there is more.
    alSourceStop(c->sourceId);
    RefillProcessed(g, c);
    int32_t queued = 0;
    alGetSourcei(c->sourceId, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) {
      alSetContextPlayMask(c->playMask);
      alSourcePlay(c->sourceId);
      return;
    }
  }
  StopStream(c);
  SetInactive(g, c);
}

int OggThread(CThread* thread) {
  auto* g = static_cast<SOggThreadGroup*>(thread->Argument());
  g->snapshot.assign(g->channels.size(), 0);
  for (;;) {
    auto begin = std::chrono::steady_clock::now();
    bool stop = false;
    {
      CMutexGuard l(g->lock);
      stop = g->stopRequest;
      for (size_t i = 0; i < g->channels.size(); ++i) {
        SOggChannel* c = g->channels[i].get();
        g->snapshot[i] = c->command;
        if (c->command == 0) continue;
        if (c->command & kCommandStart) {
          c->sound = c->pendingSound;
          c->playMask = c->mask;
        }
        c->seekMs = int64_t(double(c->startOffset) * 1000.0);
        c->command = 0;
      }
    }
    if (stop || thread->StopRequested()) break;
    for (size_t i = 0; i < g->channels.size(); ++i) {
      SOggChannel* c = g->channels[i].get();
      uint8_t command = g->snapshot[i];
      if (command == 0 && c->mode == kIdle) continue;
      if (command & (kCommandStart | kCommandStop)) {
        StopStream(c);
        if (command == kCommandStop) SetInactive(g, c);
      }
      if (command & kCommandStart) StartStream(g, c, command);
      else if (command & kCommandSeek) SeekStream(g, c);
      if (c->mode != kIdle) RefillStream(g, c);
    }
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - begin)
                      .count();
    ++g->passes;
    g->passMicros += micros;
    if (kPassMs - micros / 1000 > 0) Thread_Sleep(kPassMs - micros / 1000);
  }
  for (auto& c : g->channels) StopStream(c.get());
  return 0;
}

// Starts the group's thread when it is not running; false when it cannot start.
bool EnsureThread(SOggThreadGroup* g) {
  if (g->started) return true;
  g->started = g->thread.Start(OggThread, g, "OggThread", kThreadPriorityTimeCritical);
  return g->started;
}

}  // namespace

void OggAppendError(CMutex& lock, std::string& errorText, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  CMutexGuard l(lock);
  size_t room = kErrorTextMax - std::min(kErrorTextMax, errorText.size());
  errorText.append(text, std::min(std::strlen(text), room));
}

bool OggOpenSound(const CSound* s, OggVorbis_File* vf, OggMemorySource* memory, char* error,
                  size_t errorSize) {
  static constexpr ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek,
                                                    OggMemory_Close, OggMemory_Tell};
  if (!s) return false;
  if (s->streamed) {
    FILE* f = s->streamPath.empty() ? nullptr : fopen(s->streamPath.c_str(), "rb");
    if (!f) {
      snprintf(error, errorSize, "Could not open Ogg file %s\n", s->streamPath.c_str());
      return false;
    }
    if (int result = ov_open(f, vf, nullptr, 0); result != 0) {
      fclose(f);  // not taken over by a failed open
      snprintf(error, errorSize, "ov_open error %d\n", result);
      return false;
    }
    return true;
  }
  *memory = OggMemorySource{s->compressedData, s->compressedData ? s->compressedSize : 0, 0};
  if (int result = ov_open_callbacks(memory, vf, nullptr, 0, kMemoryCallbacks); result != 0) {
    snprintf(error, errorSize, "ov_open_callbacks error %d\n", result);
    return false;
  }
  return true;
}

namespace OggStreams {

void Setup(int32_t sources) {
  TearDown();
  g_ogg.totalChannels = std::max(sources, 0) - std::max(sources, 0) % kThreadGroups;
  for (int32_t i = 0; i < kThreadGroups; ++i) {
    auto g = std::make_unique<SOggThreadGroup>();
    g->index = i;
    for (int32_t k = 0; k < g_ogg.totalChannels / kThreadGroups; ++k) {
      auto c = std::make_unique<SOggChannel>();
      c->sourceIndex = i + k * kThreadGroups;
      c->sourceId = Audio_SourceId(c->sourceIndex);
      alGenBuffers(2, c->buffers);
      g->channels.push_back(std::move(c));
    }
    g_ogg.groups.push_back(std::move(g));
  }
}

void TearDown() {
  for (auto& g : g_ogg.groups) {
    if (g->started) {
      {
        CMutexGuard l(g->lock);
        g->stopRequest = true;
      }
      g->thread.Stop();
    }
    for (auto& c : g->channels) {
      CloseStream(c.get());
      alDeleteBuffers(2, c->buffers);
    }
    if (!g->errorText.empty()) DebugConsole->Print("(%d): %s", g->index, g->errorText.c_str());
  }
  g_ogg.groups.clear();
  g_ogg.totalChannels = 0;
}

int32_t ChannelCount() { return g_ogg.totalChannels; }

void PassStats(int64_t* passes, int64_t* micros) {
  *passes = *micros = 0;
  for (auto& g : g_ogg.groups) {
    *passes += g->passes;
    *micros += g->passMicros;
  }
}

bool PlaysSound(const CSound* s) {
  for (auto& g : g_ogg.groups) {
    CMutexGuard l(g->lock);
    for (auto& c : g->channels)
      if (c->active && c->pendingSound == s) return true;
  }
  return false;
}

int32_t PlaySound(int32_t sourceIndex, CSound* s, bool loop, float startSeconds, int32_t mask) {
  if (!s) return -1;
  if (s->streamed && s->streamPath.empty()) {
    DebugConsole->Print("COggAudio::PlaySound- could not find audio file for sound %s\n",
                        s->fileName.c_str());
    return -1;
  }
  SOggThreadGroup* g = nullptr;
  SOggChannel* c = ChannelOfSlot(sourceIndex, &g);
  if (!c) return -1;  // a voice slot past the last whole thread-group row has no channel
  int32_t slot = sourceIndex / kThreadGroups;
  if (!EnsureThread(g)) return slot;
  CMutexGuard l(g->lock);
  c->command = uint8_t(kCommandStart | (loop ? kCommandLoop : 0));
  c->startOffset = 0.0f;
  if (startSeconds > 0) {
    c->command |= kCommandSeek;
    c->startOffset = startSeconds;
  }
  c->mask = mask;
  c->pendingSound = s;
  c->active = 1;
  c->blocksPlayed = 0;
  alSetBufferName(c->buffers[0], s->fileName.c_str());  // "OggMutex" before "ALC"
  alSetBufferName(c->buffers[1], s->fileName.c_str());
  return slot;
}

void StopChannel(int32_t sourceIndex) {
  SOggThreadGroup* g = nullptr;
  SOggChannel* c = ChannelOfSlot(sourceIndex, &g);
  if (!c) return;
  EnsureThread(g);
  CMutexGuard l(g->lock);
  c->command = kCommandStop;
}

void PauseChannel(int32_t sourceIndex) {
  SOggThreadGroup* g = nullptr;
  SOggChannel* c = ChannelOfSlot(sourceIndex, &g);
  if (!c) return;
  CMutexGuard l(g->lock);
  int32_t state = 0;
  alGetSourcei(c->sourceId, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourcePause(c->sourceId);
  else if (state != AL_PAUSED && (c->command & kCommandStart)) c->command |= kCommandPaused;
}

void ResumeChannel(int32_t sourceIndex) {
  SOggThreadGroup* g = nullptr;
  SOggChannel* c = ChannelOfSlot(sourceIndex, &g);
  if (!c) return;
  CMutexGuard l(g->lock);
  int32_t state = 0;
  alGetSourcei(c->sourceId, AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) alSourcePlay(c->sourceId);
  else if (state != AL_PLAYING) c->command &= uint8_t(~kCommandPaused);
}

void SeekChannel(int32_t sourceIndex, float seconds) {
  SOggThreadGroup* g = nullptr;
  SOggChannel* c = ChannelOfSlot(sourceIndex, &g);
  if (!c) return;
  CMutexGuard l(g->lock);
  c->command |= kCommandSeek;
  c->startOffset = seconds;
}

float ChannelPosition(int32_t sourceIndex, const CSound* s) {
  SOggThreadGroup* g = nullptr;
  SOggChannel* c = ChannelOfSlot(sourceIndex, &g);
  if (!c || !s || s->sampleRate <= 0) return 0.0f;
  float offset = 0.0f;
  {
    CMutexGuard l(g->lock);
    offset = c->startOffset;
  }
  int32_t processed = 0, sample = 0;
  alGetSourcei(c->sourceId, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(c->sourceId, AL_SAMPLE_OFFSET, &sample);
  Audio_CheckError("Audio_GetTrackPos");
  const int64_t blockFrames = kBlockBytes / (std::max(s->channels, 1) * 2);
  const int64_t frames = blockFrames * (c->blocksPlayed + processed) + sample;
  return float(double(frames) / s->sampleRate) + offset;
}

void Update() {
  std::vector<CAudioVoice*> ended;
  for (auto& g : g_ogg.groups) {
    if (!g->started) continue;
    CMutexGuard l(g->lock);
    if (!g->errorText.empty()) {
      DebugConsole->Print("(%d): %s", g->index, g->errorText.c_str());
      g->errorText.clear();
    }
    for (auto& c : g->channels) {
      if (c->sourceIndex >= Audio_VoiceCount()) continue;
      CAudioVoice* v = g_audio.voices[size_t(c->sourceIndex)].get();
      if (v->active && v->ogg && !c->active) ended.push_back(v);
    }
  }
  for (CAudioVoice* v : ended) Audio_ReleaseVoice(v);
}

}  // namespace OggStreams
