// The library's state: the current context, its sources, buffers and listener, the last error,
// and the WAV reader.
#include <cmath>
#include <cstring>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "core/memory.h"
#include "device_internal.h"

namespace {

std::atomic<ALCcontext*> g_current{nullptr};  // the one context in use
std::atomic<int32_t> g_lastError{0};          // most recent error, cleared by alGetError
std::atomic<uint64_t> g_frameTime{0};         // front end's frame time, stamped on playing sources

// Holds the current context's lock for one entry point; `ctx` is null without a context.
struct ContextLock {
  ALCcontext* ctx;
  ContextLock() : ctx(g_current.load(std::memory_order_acquire)) {
    if (ctx) ctx->lock.Lock();
  }
  ~ContextLock() {
    if (ctx) ctx->lock.Unlock();
  }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;
};

ALsource* FindSource_Locked(ALCcontext* ctx, int32_t id) {
  auto it = ctx->sourceById.find(id);
  return it == ctx->sourceById.end() ? nullptr : it->second;
}

ALbuffer* FindBuffer_Locked(ALCcontext* ctx, int32_t id) {
  auto it = ctx->bufferById.find(id);
  return it == ctx->bufferById.end() ? nullptr : it->second;
}

// Float to integer with the out-of-range cases written out (truncation toward zero).
int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t TruncToFrame(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Takes one buffer out of a source that still refers to it.
void ReleaseBufferFromSource_Locked(ALsource* s, ALbuffer* b) {
  for (size_t i = 0; i < s->queue.size();) {
    if (s->queue[i] != b) {
      ++i;
      continue;
    }
    int32_t index = static_cast<int32_t>(i);
    s->queue.erase(s->queue.begin() + index);
    s->queued--;
    if (index < s->processed) s->processed--;
    if (s->queueIndex > index) s->queueIndex--;
    else if (s->queueIndex == index) s->queueIndex = -1;
  }
  if (s->current == b) {
    s->current = nullptr;
    s->queueIndex = -1;
    s->framePos = 0;
    s->fraction = 0;
    if (s->state == AL_PLAYING || s->state == AL_PAUSED) s->state = AL_STOPPED;
  }
  if (s->processed > s->queued) s->processed = s->queued;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats and errors
// ---------------------------------------------------------------------------------------------

int32_t KZOpenAL_FormatChannels(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
      return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
    case AL_FORMAT_QUAD8_LOKI: case AL_FORMAT_QUAD16_LOKI:
      return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
      return 6;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
      return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
      return 8;
    default:
      return 0;
  }
}

int32_t KZOpenAL_FormatBytes(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8: case AL_FORMAT_QUAD8_LOKI:
      return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16:
    case AL_FORMAT_51CHN16: case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16:
    case AL_FORMAT_QUAD16_LOKI:
      return 2;
    case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32:
    case AL_FORMAT_71CHN32: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32:
      return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 8;
    default:
      return 0;
  }
}

int32_t alGetError() {
  return g_lastError.exchange(0, std::memory_order_acq_rel);
}

void KZOpenAL_SetError(int32_t error) {
  g_lastError.store(error, std::memory_order_release);
}

void KZOpenAL_SetFrameTime(uint64_t micros) {
  g_frameTime.store(micros, std::memory_order_release);
}
uint64_t KZOpenAL_FrameTime() {
  return g_frameTime.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// Context and listener
// ---------------------------------------------------------------------------------------------

ALCcontext* alcCreateContext(ALCdevice_struct* device) {
  ALCcontext* ctx = new ALCcontext;
  ctx->device = device;
  return ctx;
}

void alcDestroyContext(ALCcontext* ctx) {
  if (!ctx) return;
  ALCcontext* expected = ctx;
  g_current.compare_exchange_strong(expected, nullptr);
  {
    CMutexGuard guard(ctx->lock);
    for (ALsource* s : ctx->sources) delete s;
    for (ALsource* s : ctx->freeSources) delete s;
    for (ALbuffer* b : ctx->buffers) {
      if (b->flags & 1) MemoryManager_Free(const_cast<uint8_t*>(b->data));
      delete b;
    }
  }
  delete ctx;
}

bool alcMakeContextCurrent(ALCcontext* ctx) {
  g_current.store(ctx, std::memory_order_release);
  return true;
}

ALCcontext* alcGetCurrentContext() {
  return g_current.load(std::memory_order_acquire);
}

void alDistanceModel(int32_t model) {
  ContextLock l;
  if (!l.ctx) return;
  if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED))
    l.ctx->distanceModel = model;
  else
    KZOpenAL_SetError(AL_INVALID_VALUE);
}

void alListener3f(int32_t param, float x, float y, float z) {
  ContextLock l;
  if (!l.ctx) return;
  float* target = param == AL_POSITION   ? l.ctx->listener.position
                  : param == AL_VELOCITY ? l.ctx->listener.velocity
                                         : nullptr;
  if (!target) {
    KZOpenAL_SetError(AL_INVALID_ENUM);
    return;
  }
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerf(int32_t param, float value) {
  ContextLock l;
  if (!l.ctx) return;
  if (param != AL_GAIN) KZOpenAL_SetError(AL_INVALID_ENUM);
  else if (value < 0) KZOpenAL_SetError(AL_INVALID_VALUE);
  else l.ctx->listener.gain = value;
}

void alListenerfv(int32_t param, const float* v) {
  ContextLock l;
  if (!l.ctx) return;
  if (!v) {
    KZOpenAL_SetError(AL_INVALID_VALUE);
    return;
  }
  ALlistener& li = l.ctx->listener;
  switch (param) {
    case AL_POSITION: std::memcpy(li.position, v, sizeof li.position); break;
    case AL_VELOCITY: std::memcpy(li.velocity, v, sizeof li.velocity); break;
    case AL_GAIN: li.gain = v[0]; break;
    case AL_ORIENTATION:
      std::memcpy(li.at, v, sizeof li.at);
      std::memcpy(li.up, v + 3, sizeof li.up);
      break;
    default: KZOpenAL_SetError(AL_INVALID_ENUM); break;
  }
}

void alSetContextPlayMask(int32_t mask) {
  if (ALCcontext* ctx = g_current.load(std::memory_order_acquire))
    ctx->playMask.store(mask, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------------------------

void alGenSources(int32_t n, int32_t* ids) {
  ContextLock l;
  if (!l.ctx || n <= 0 || !ids) return;
  for (int32_t i = 0; i < n; ++i) {
    ALsource* s;
    if (!l.ctx->freeSources.empty()) {
      s = l.ctx->freeSources.back();
      l.ctx->freeSources.pop_back();
    } else {
      s = new ALsource;
      s->id = l.ctx->nextSourceId++;
    }
    l.ctx->sources.push_back(s);
    l.ctx->sourceById[s->id] = s;
    ids[i] = s->id;
  }
}

void alDeleteSources(int32_t n, const int32_t* ids) {
  ContextLock l;
  if (!l.ctx || n <= 0 || !ids) return;
  for (int32_t i = 0; i < n; ++i) {
    ALsource* s = FindSource_Locked(l.ctx, ids[i]);
    if (!s) continue;
    l.ctx->sourceById.erase(s->id);
    std::erase(l.ctx->sources, s);
    l.ctx->freeSources.push_back(s);
  }
}

void alSourcef(int32_t id, int32_t param, float value) {
  ContextLock l;
  if (!l.ctx) return;
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!(value >= 0)) {
    KZOpenAL_SetError(AL_INVALID_VALUE);
    return;
  }
  float* field = nullptr;
  float upper = -1;  // above 0: the largest accepted value
  switch (param) {
    case AL_CONE_INNER_ANGLE: upper = 360; if (s) field = &s->coneInnerAngle; break;
    case AL_CONE_OUTER_ANGLE: upper = 360; if (s) field = &s->coneOuterAngle; break;
    case AL_MIN_GAIN: upper = 1; if (s) field = &s->minGain; break;
    case AL_MAX_GAIN: upper = 1; if (s) field = &s->maxGain; break;
    case AL_CONE_OUTER_GAIN: upper = 1; if (s) field = &s->coneOuterGain; break;
    case AL_DOPPLER_FACTOR_SOURCE: upper = 1; if (s) field = &s->dopplerFactor; break;
    case AL_PITCH: if (s) field = &s->pitch; value = std::fmax(value, 0.001f); break;
    case AL_GAIN: if (s) field = &s->gain; break;
    case AL_REFERENCE_DISTANCE: if (s) field = &s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: if (s) field = &s->rolloffFactor; break;
    case AL_MAX_DISTANCE: if (s) field = &s->maxDistance; break;
    case AL_SEC_OFFSET:
      if (s) s->framePos = TruncToFrame(double(s->current ? s->current->frequency : 0) * value);
      break;
    case AL_SAMPLE_OFFSET:
      if (s) s->framePos = TruncToFrame(value);
      break;
    case AL_BYTE_OFFSET: break;
    default: KZOpenAL_SetError(AL_INVALID_ENUM); return;
  }
  if (upper > 0 && value > upper) {
    KZOpenAL_SetError(AL_INVALID_VALUE);
    return;
  }
  if (!s) return;
  if (field) *field = value;
  s->paramsChanged = true;
}

void alSourcei(int32_t id, int32_t param, int32_t value) {
  ContextLock l;
  if (!l.ctx) return;
  ALsource* s = FindSource_Locked(l.ctx, id);
  switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
      if (value != 0 && value != 1) {
        KZOpenAL_SetError(AL_INVALID_VALUE);
        return;
      }
      if (!s) return;
      (param == AL_LOOPING ? s->looping : s->relative) = value != 0;
      break;
    case AL_BUFFER: {
      if (!s) return;
      if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
        KZOpenAL_SetError(AL_INVALID_VALUE);
        return;
      }
      ALbuffer* b = value != 0 ? FindBuffer_Locked(l.ctx, value) : nullptr;
      s->current = b;
      s->queueIndex = -1;
      s->fraction = 0;
      if (b) {
        s->framePos = b->loopStart;
      } else {
        s->processed = 0;
        s->framePos = 0;
      }
      break;
    }
    case AL_DISTANCE_MODEL_SOURCE:
      if (!s) return;
      s->distanceModel = value;
      break;
    case AL_DIRECT_SOURCE:
      if (!s) return;
      s->direct = value != 0;
      break;
    default:
      KZOpenAL_SetError(AL_INVALID_ENUM);
      return;
  }
  s->paramsChanged = true;
}

void alSource3f(int32_t id, int32_t param, float x, float y, float z) {
  ContextLock l;
  if (!l.ctx) return;
  if (param != AL_POSITION && param != AL_DIRECTION && param != AL_VELOCITY) {
    KZOpenAL_SetError(AL_INVALID_ENUM);
    return;
  }
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!s) return;
  float* v = param == AL_POSITION ? s->position : param == AL_DIRECTION ? s->direction
                                                                        : s->velocity;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  s->paramsChanged = true;
}

namespace {

bool PlayingOrPaused(const ALsource* s) {
  return s->state == AL_PLAYING || s->state == AL_PAUSED;
}

// The float-valued parameters shared by both getters; false for another param.
bool SourceFloatParam_Locked(const ALsource* s, int32_t param, double* out) {
  switch (param) {
    case AL_PITCH: *out = s->pitch; return true;
    case AL_GAIN: *out = s->appliedGain; return true;
    case AL_MIN_GAIN: *out = s->minGain; return true;
    case AL_MAX_GAIN: *out = s->maxGain; return true;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; return true;
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; return true;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; return true;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return true;
    case AL_DOPPLER_FACTOR_SOURCE: *out = s->dopplerFactor; return true;
    case AL_SAMPLE_OFFSET: *out = PlayingOrPaused(s) ? s->framePos : 0; return true;
    case AL_BYTE_OFFSET: *out = 0; return true;
    case AL_SEC_OFFSET:
      *out = PlayingOrPaused(s) && s->current && s->current->frequency > 0
                 ? double(s->framePos) / s->current->frequency
                 : 0;
      return true;
    default: return false;
  }
}

}  // namespace

void alGetSourcef(int32_t id, int32_t param, float* out) {
  ContextLock l;
  if (!l.ctx) return;
  if (!out) return KZOpenAL_SetError(AL_INVALID_VALUE);
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!s) return KZOpenAL_SetError(AL_INVALID_NAME);
  double v;
  if (SourceFloatParam_Locked(s, param, &v)) *out = static_cast<float>(v);
  else KZOpenAL_SetError(AL_INVALID_ENUM);
}

void alGetSourcei(int32_t id, int32_t param, int32_t* out) {
  ContextLock l;
  if (!l.ctx) return;
  if (!out) return KZOpenAL_SetError(AL_INVALID_VALUE);
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!s) return KZOpenAL_SetError(AL_INVALID_NAME);
  switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative; return;
    case AL_LOOPING: *out = s->looping; return;
    case AL_BUFFER: *out = s->current ? 1 : 0; return;
    case AL_SOURCE_STATE: *out = s->state; return;
    case AL_BUFFERS_QUEUED: *out = s->queued; return;
    case AL_BUFFERS_PROCESSED: *out = s->processed; return;
    case AL_SOURCE_TYPE: *out = s->sourceType; return;
    case AL_DISTANCE_MODEL_SOURCE: *out = s->distanceModel; return;
    case AL_CONE_INNER_ANGLE: case AL_CONE_OUTER_ANGLE: case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR: case AL_MAX_DISTANCE: case AL_SEC_OFFSET: case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: case AL_DOPPLER_FACTOR_SOURCE: {
      double v = 0;
      SourceFloatParam_Locked(s, param, &v);
      *out = TruncToInt(v);
      return;
    }
    default: KZOpenAL_SetError(AL_INVALID_ENUM); return;
  }
}

void alSourcePlay(int32_t id) {
  ContextLock l;
  if (!l.ctx) return;
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!s) return;
  int32_t previous = s->state;
  s->state = AL_PLAYING;
  s->mask = l.ctx->playMask.load(std::memory_order_relaxed);
  s->playTime = KZOpenAL_FrameTime();
  s->justStarted = true;
  s->framesThisBlock = 0;
  if (previous != AL_PAUSED) {
    s->framePos = 0;
    s->fraction = 0;
  }
  // The mixer skips a buffer it has no mixing function for, silently since it runs on the audio
  // thread: the start says so, once for the first such buffer the source would play.
  const ALbuffer* unmixable = s->current && !KZOpenAL_HasMixingFunction(s->current->format)
                                  ? s->current
                                  : nullptr;
  for (size_t i = 0; unmixable == nullptr && i < s->queue.size(); ++i)
    if (!KZOpenAL_HasMixingFunction(s->queue[i]->format)) unmixable = s->queue[i];
  if (unmixable != nullptr)
    DebugConsole->Print("no mixing function for %d source channels %d source bytes\n",
                        KZOpenAL_FormatChannels(unmixable->format),
                        KZOpenAL_FormatBytes(unmixable->format));
}

void alSourcePause(int32_t id) {
  ContextLock l;
  if (!l.ctx) return;
  if (ALsource* s = FindSource_Locked(l.ctx, id)) s->state = AL_PAUSED;
}

void alSourceStop(int32_t id) {
  ContextLock l;
  if (!l.ctx) return;
  if (ALsource* s = FindSource_Locked(l.ctx, id)) {
    s->state = AL_STOPPED;
    s->processed = s->queued;
  }
}

void alSourceQueueBuffers(int32_t id, int32_t n, const int32_t* ids) {
  ContextLock l;
  if (!l.ctx || n <= 0 || !ids) return;
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!s) return;
  for (int32_t i = 0; i < n; ++i) {
    if (ids[i] == 0) continue;
    if (ALbuffer* b = FindBuffer_Locked(l.ctx, ids[i])) {
      s->queue.push_back(b);
      s->queued++;
    }
  }
  if (!s->current && !s->queue.empty()) {
    s->current = s->queue.front();
    s->queueIndex = 0;
  }
}

void alSourceUnqueueBuffers(int32_t id, int32_t n, int32_t* ids) {
  ContextLock l;
  if (!l.ctx || n <= 0) return;
  ALsource* s = FindSource_Locked(l.ctx, id);
  if (!s) return;
  if (s->processed < n) return KZOpenAL_SetError(AL_INVALID_VALUE);
  for (int32_t i = 0; i < n; ++i) {
    ALbuffer* b = s->queue[i];
    if (ids) ids[i] = b->id;
    if (s->current == b && s->queueIndex == i) {
      s->current = nullptr;
      s->queueIndex = -1;
    }
  }
  s->queue.erase(s->queue.begin(), s->queue.begin() + n);
  s->queued -= n;
  s->processed -= n;
  if (s->queueIndex >= 0) s->queueIndex -= n;
}

void alSetSourceMask(int32_t id, int32_t mask) {
  ContextLock l;
  if (!l.ctx) return;
  if (ALsource* s = FindSource_Locked(l.ctx, id)) s->mask = mask;
}

// ---------------------------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------------------------

void alGenBuffers(int32_t n, int32_t* ids) {
  ContextLock l;
  if (!l.ctx || n <= 0 || !ids) return;
  for (int32_t i = 0; i < n; ++i) {
    ALbuffer* b = new ALbuffer;
    b->id = l.ctx->nextBufferId++;
    l.ctx->buffers.push_back(b);
    l.ctx->bufferById[b->id] = b;
    ids[i] = b->id;
  }
}

void alDeleteBuffers(int32_t n, const int32_t* ids) {
  ContextLock l;
  if (!l.ctx || n <= 0 || !ids) return;
  for (int32_t i = 0; i < n; ++i) {
    ALbuffer* b = FindBuffer_Locked(l.ctx, ids[i]);
    if (!b) continue;
    for (ALsource* s : l.ctx->sources) ReleaseBufferFromSource_Locked(s, b);
    for (ALsource* s : l.ctx->freeSources) ReleaseBufferFromSource_Locked(s, b);
    l.ctx->bufferById.erase(b->id);
    std::erase(l.ctx->buffers, b);
    if (b->flags & 1) MemoryManager_Free(const_cast<uint8_t*>(b->data));
    delete b;
  }
}

bool alIsBuffer(int32_t id) {
  ContextLock l;
  return l.ctx && id != 0 && FindBuffer_Locked(l.ctx, id) != nullptr;
}

namespace {

// Stores sample bytes in a buffer; the error code, 0 when accepted.
int32_t BufferData_Locked(ALCcontext* ctx, int32_t id, int32_t format, const void* data,
                          int32_t size, int32_t frequency) {
  if (size <= 0 || frequency <= 0) return AL_INVALID_VALUE;
  int32_t channels = KZOpenAL_FormatChannels(format);
  int32_t bytes = KZOpenAL_FormatBytes(format);
  if (channels < 1 || channels > 2 || bytes == 0) return AL_INVALID_ENUM;
  int32_t frameBytes = channels * bytes;
  if (size % frameBytes != 0) return AL_INVALID_VALUE;
  ALbuffer* b = FindBuffer_Locked(ctx, id);
  if (!b) return AL_INVALID_NAME;
  b->data = static_cast<const uint8_t*>(data);
  b->size = static_cast<uint32_t>(size);
  b->format = b->initialFormat = format;
  b->initialSize = size;
  b->frequency = frequency;
  b->frameBytes = frameBytes;
  b->length = static_cast<uint32_t>(size / frameBytes);
  b->loopStart = 0;
  return 0;
}

}  // namespace

void alBufferData(int32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
  ContextLock l;
  if (!l.ctx) return;
  if (int32_t error = BufferData_Locked(l.ctx, id, format, data, size, frequency))
    KZOpenAL_SetError(error);
}

void alGetBufferi(int32_t id, int32_t param, int32_t* out) {
  ContextLock l;
  if (!l.ctx) return;
  if (!out) return KZOpenAL_SetError(AL_INVALID_VALUE);
  ALbuffer* b = FindBuffer_Locked(l.ctx, id);
  if (!b) return KZOpenAL_SetError(AL_INVALID_NAME);
  switch (param) {
    case AL_FREQUENCY: *out = b->frequency; break;
    case AL_BITS: *out = KZOpenAL_FormatBytes(b->format) * 8; break;
    case AL_CHANNELS: *out = KZOpenAL_FormatChannels(b->format); break;
    case AL_SIZE: *out = static_cast<int32_t>(b->size); break;
    default: KZOpenAL_SetError(AL_INVALID_ENUM); break;
  }
}

void alSetBufferName(int32_t id, const char* text) {
  ContextLock l;
  if (!l.ctx || !text) return;
  if (ALbuffer* b = FindBuffer_Locked(l.ctx, id)) {
    std::strncpy(b->name, text, sizeof b->name - 1);
    b->name[sizeof b->name - 1] = '\0';
  }
}

void alBufferOwnsData(int32_t id) {
  ContextLock l;
  if (!l.ctx) return;
  if (ALbuffer* b = FindBuffer_Locked(l.ctx, id)) b->flags |= 1;
}

int32_t alBufferFromPcm(const void* data, int32_t size, int32_t channels, int32_t bits,
                        int32_t frequency) {
  ContextLock l;  // one lock over the whole make-and-fill
  if (!l.ctx) return 0;
  int32_t id = 0;
  alGenBuffers(1, &id);
  if (id == 0) return 0;
  int32_t format = 0;
  if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
  else if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
  else if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
  else if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
  else return 0;
  int32_t error = BufferData_Locked(l.ctx, id, format, data, size, frequency);
  if (error) KZOpenAL_SetError(error);
  return error == 0 ? id : 0;
}

// ---------------------------------------------------------------------------------------------
// WAV reader
// ---------------------------------------------------------------------------------------------

namespace {

// A cursor over the image that refuses every read the remaining bytes do not cover.
struct WavCursor {
  const uint8_t* p;
  uint32_t left;
  bool U32(uint32_t* v) {
    if (left < 4) return false;
    *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    left -= 4;
    return true;
  }
  bool U16(uint16_t* v) {
    if (left < 2) return false;
    *v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    left -= 2;
    return true;
  }
  bool Skip(uint32_t n) {
    if (left < n) return false;
    p += n;
    left -= n;
    return true;
  }
};

constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

}  // namespace

bool KZOpenAL_ParseWav(const void* image, int32_t size, WavInfo* out) {
  if (!image || size <= 0 || !out) return false;
  WavCursor c{static_cast<const uint8_t*>(image), static_cast<uint32_t>(size)};
  uint32_t v;
  if (!c.U32(&v) || v != Tag("RIFF") || !c.U32(&v) || !c.U32(&v) || v != Tag("WAVE"))
    return false;
  bool haveFormat = false;
  uint16_t formatTag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  while (c.left >= 4) {
    uint32_t tag, chunkSize;
    if (!c.U32(&tag) || !c.U32(&chunkSize)) return false;
    if (tag == Tag("fmt ")) {
      uint16_t skip16;
      if (chunkSize < 16 || !c.U16(&formatTag) || !c.U16(&channels) || !c.U32(&rate) ||
          !c.U32(&v) || !c.U16(&skip16) || !c.U16(&bits) || !c.Skip(chunkSize - 16))
        return false;
      if (formatTag != 1) return false;
      haveFormat = true;
    } else if (tag == Tag("data")) {
      if (!haveFormat || chunkSize > c.left || rate > INT32_MAX) return false;
      out->channels = channels;
      out->bits = bits;
      out->frequency = static_cast<int32_t>(rate);
      out->data = c.p;
      out->size = static_cast<int32_t>(chunkSize);
      return true;
    } else if (!c.Skip(chunkSize)) {
      return false;
    }
    if ((chunkSize & 1) && c.left > 0) c.Skip(1);
  }
  return false;
}

int32_t alBufferFromWav(const void* image, int32_t size) {
  WavInfo info;
  if (!KZOpenAL_ParseWav(image, size, &info)) return 0;
  return alBufferFromPcm(info.data, info.size, info.channels, info.bits, info.frequency);
}

int32_t KZOpenAL_PeekError() {
  return g_lastError.load(std::memory_order_acquire);
}
