// The engine's software audio library: sources, buffers, one listener and the context, in the
// shape of the OpenAL 1.1 interface with a few calls of its own; the mixer and the devices that
// drive it from their threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/lock.h"

// ---------------------------------------------------------------------------------------------
// Enumerations (OpenAL values)
// ---------------------------------------------------------------------------------------------

enum : int32_t {
  AL_NONE = 0,
  AL_SOURCE_RELATIVE = 0x202,
  AL_CONE_INNER_ANGLE = 0x1001,
  AL_CONE_OUTER_ANGLE = 0x1002,
  AL_PITCH = 0x1003,
  AL_POSITION = 0x1004,
  AL_DIRECTION = 0x1005,
  AL_VELOCITY = 0x1006,
  AL_LOOPING = 0x1007,
  AL_BUFFER = 0x1009,
  AL_GAIN = 0x100A,
  AL_MIN_GAIN = 0x100D,
  AL_MAX_GAIN = 0x100E,
  AL_ORIENTATION = 0x100F,
  AL_SOURCE_STATE = 0x1010,
  AL_INITIAL = 0x1011,
  AL_PLAYING = 0x1012,
  AL_PAUSED = 0x1013,
  AL_STOPPED = 0x1014,
  AL_BUFFERS_QUEUED = 0x1015,
  AL_BUFFERS_PROCESSED = 0x1016,
  AL_REFERENCE_DISTANCE = 0x1020,
  AL_ROLLOFF_FACTOR = 0x1021,
  AL_CONE_OUTER_GAIN = 0x1022,
  AL_MAX_DISTANCE = 0x1023,
  AL_SEC_OFFSET = 0x1024,
  AL_SAMPLE_OFFSET = 0x1025,
  AL_BYTE_OFFSET = 0x1026,
  AL_SOURCE_TYPE = 0x1027,
  AL_UNDETERMINED = 0x1030,
  AL_FREQUENCY = 0x2001,
  AL_BITS = 0x2002,
  AL_CHANNELS = 0x2003,
  AL_SIZE = 0x2004,
  AL_INVALID_NAME = 0xA001,
  AL_INVALID_ENUM = 0xA002,
  AL_INVALID_VALUE = 0xA003,
  AL_DOPPLER_FACTOR_SOURCE = 0xC000,  // per-source Doppler factor, 0 .. 1
  AL_DISTANCE_MODEL_SOURCE = 0xD000,  // per-source distance model (the one the mixer uses)
  AL_INVERSE_DISTANCE = 0xD001,
  AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
  AL_LINEAR_DISTANCE = 0xD003,
  AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
  AL_EXPONENT_DISTANCE = 0xD005,
  AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
  AL_DIRECT_SOURCE = 0xE000,  // no panning, no Doppler: distance-only gain on every channel

  AL_FORMAT_MONO8 = 0x1100,
  AL_FORMAT_MONO16 = 0x1101,
  AL_FORMAT_STEREO8 = 0x1102,
  AL_FORMAT_STEREO16 = 0x1103,
  AL_FORMAT_QUAD8 = 0x1204,
  AL_FORMAT_QUAD16 = 0x1205,
  AL_FORMAT_QUAD32 = 0x1206,
  AL_FORMAT_51CHN8 = 0x120A,
  AL_FORMAT_51CHN16 = 0x120B,
  AL_FORMAT_51CHN32 = 0x120C,
  AL_FORMAT_61CHN8 = 0x120D,
  AL_FORMAT_61CHN16 = 0x120E,
  AL_FORMAT_61CHN32 = 0x120F,
  AL_FORMAT_71CHN8 = 0x1210,
  AL_FORMAT_71CHN16 = 0x1211,
  AL_FORMAT_71CHN32 = 0x1212,
  AL_FORMAT_QUAD8_LOKI = 0x10004,
  AL_FORMAT_QUAD16_LOKI = 0x10005,
  AL_FORMAT_MONO_FLOAT32 = 0x10010,
  AL_FORMAT_STEREO_FLOAT32 = 0x10011,
  AL_FORMAT_MONO_DOUBLE_EXT = 0x10012,
  AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013,

  ALC_DEVICE_SPECIFIER = 0x1005,
  ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
  ALC_CAPTURE_SAMPLES = 0x312,
};

// Channels and bytes per sample of a format (0 and 0 for an unknown value).
int32_t KZOpenAL_FormatChannels(int32_t format);
int32_t KZOpenAL_FormatBytes(int32_t format);

// Channel ids of the panning table and the speaker map.
enum SpeakerChannel : int32_t {
  kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight, kBackCenter,
  kSideLeft, kSideRight, kSpeakerChannelCount
};
constexpr int32_t kPanningPositions = 512;

// ---------------------------------------------------------------------------------------------
// State objects
// ---------------------------------------------------------------------------------------------

// A block of sample bytes. The bytes are referenced, not copied: their owner keeps them alive
// while the buffer refers to them (unless the buffer owns them, flag bit 0).
struct ALbuffer {
  const uint8_t* data = nullptr;  // sample bytes
  uint32_t size = 0;              // bytes
  int32_t format = 0;             // format enum
  int32_t frequency = 0;          // samples per second, > 0 once data is set
  int32_t initialFormat = 0;      // format as stored
  int32_t initialSize = 0;        // size as stored
  int32_t frameBytes = 0;         // channels x bytes per sample
  uint32_t loopStart = 0;         // frame a looping source wraps to
  uint32_t length = 0;            // frames: size / frame bytes
  uint32_t flags = 0;             // bit 0: owns data (freed on deletion)
  int32_t id = 0;                 // name given to callers
  char name[64] = "test";         // label on the debug page
};

// One voice slot's playback state. Invariants: processed <= queued == queue.size();
// queueIndex is -1 or the index of current in queue.
struct ALsource {
  std::vector<ALbuffer*> queue;  // queued buffers, oldest first
  int32_t queueIndex = -1;       // current buffer's place in the queue, -1 when not queued
  int32_t queued = 0;            // AL_BUFFERS_QUEUED
  int32_t processed = 0;         // AL_BUFFERS_PROCESSED
  int32_t mask = 1;              // mixed only when mask & device mask
  int32_t id = 0;                // name given to callers
  int32_t state = AL_INITIAL;    // AL_INITIAL / PLAYING / PAUSED / STOPPED
  bool paramsChanged = false;    // set by every accepted parameter change
  bool justStarted = false;      // the first mix after a play uses the new gains unramped
  bool direct = false;           // no panning, no Doppler
  uint64_t playTime = 0;         // front end's frame time at alSourcePlay (microseconds)
  int32_t framesThisBlock = 0;   // frames the mixer produced in the current block (0: all)
  float pitch = 1.0f;
  float appliedGain = 1.0f;  // gain of the latest mix: what alGetSourcef(AL_GAIN) answers
  float gain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = 3.402823466e38f;
  float rolloffFactor = 1.0f;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  bool relative = false;
  bool looping = false;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t framePos = 0;  // sample frame in the current buffer
  uint32_t fraction = 0;  // 14-bit fraction of framePos
  float dopplerFactor = 1.0f;
  ALbuffer* current = nullptr;  // buffer being played
  int32_t sourceType = AL_UNDETERMINED;
  float stepRatio = 1.0f;                       // Doppler ratio of the latest mix
  float previousGains[kSpeakerChannelCount] = {};  // per output channel, reached by the last mix
};

struct ALlistener {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float up[3] = {0, 1, 0};
  float at[3] = {0, 0, -1};
  float gain = 1.0f;
};

struct ALCdevice_struct;

// The one context. Everything below `lock` is guarded by it (name "ALC"): every entry point but
// alGetError holds it, and the mixer holds it for a whole mix and a whole advance.
struct ALCcontext {
  int32_t distanceModel = 0;
  ALlistener listener;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  std::atomic<int32_t> playMask{1};  // copied into a source when it starts playing
  CMutex lock{"ALC"};
  std::vector<ALsource*> sources;                        // creation order
  std::unordered_map<int32_t, ALsource*> sourceById;     // the same sources by id
  int32_t nextSourceId = 1;
  std::vector<ALsource*> freeSources;                    // deleted, kept for reuse (last in first)
  std::vector<ALbuffer*> buffers;                        // creation order
  std::unordered_map<int32_t, ALbuffer*> bufferById;     // the same buffers by id
  int32_t nextBufferId = 1;
  ALCdevice_struct* device = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Context, listener, errors
// ---------------------------------------------------------------------------------------------

ALCcontext* alcCreateContext(ALCdevice_struct* device);
void alcDestroyContext(ALCcontext* context);  // clears the current context when it is this one
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();

// The last error, reset to 0 (no lock).
int32_t alGetError();
// Records an error for alGetError (any thread).
void KZOpenAL_SetError(int32_t error);

void alDistanceModel(int32_t model);
void alListener3f(int32_t param, float x, float y, float z);
void alListenerf(int32_t param, float value);
void alListenerfv(int32_t param, const float* values);
void alSetContextPlayMask(int32_t mask);

// The front end's frame time (microseconds of Timing_Time), stamped on sources as they start.
void KZOpenAL_SetFrameTime(uint64_t micros);
uint64_t KZOpenAL_FrameTime();
// Microseconds of the end of the latest mix; 0 before the first (read without the lock).
uint64_t KZOpenAL_LastMixTime();
void KZOpenAL_SetLastMixTime(uint64_t micros);

// ---------------------------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------------------------

void alGenSources(int32_t n, int32_t* ids);
void alDeleteSources(int32_t n, const int32_t* ids);
void alSourcef(int32_t id, int32_t param, float value);
void alSourcei(int32_t id, int32_t param, int32_t value);
void alSource3f(int32_t id, int32_t param, float x, float y, float z);
void alGetSourcef(int32_t id, int32_t param, float* out);
void alGetSourcei(int32_t id, int32_t param, int32_t* out);
void alSourcePlay(int32_t id);
void alSourcePause(int32_t id);
void alSourceStop(int32_t id);
void alSourceQueueBuffers(int32_t id, int32_t n, const int32_t* ids);
void alSourceUnqueueBuffers(int32_t id, int32_t n, int32_t* ids);
void alSetSourceMask(int32_t id, int32_t mask);

// ---------------------------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------------------------

void alGenBuffers(int32_t n, int32_t* ids);
// Frees the listed buffers. A source still playing one as its current buffer stops and lets it
// go; a queue that holds one loses that entry, so the mixer never reads a freed buffer.
void alDeleteBuffers(int32_t n, const int32_t* ids);
bool alIsBuffer(int32_t id);
// Frequency <= 0 is refused with AL_INVALID_VALUE (it would make a source that never ends).
void alBufferData(int32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(int32_t id, int32_t param, int32_t* out);
void alSetBufferName(int32_t id, const char* text);
void alBufferOwnsData(int32_t id);
// One new buffer over PCM bytes (channels 1/2, bits 8/16); 0 on an error.
int32_t alBufferFromPcm(const void* data, int32_t size, int32_t channels, int32_t bits,
                        int32_t frequency);
// Parses a WAV image in memory and makes a buffer over its data chunk; 0 when it does not parse.
int32_t alBufferFromWav(const void* image, int32_t size);

// Result of parsing a WAV image: where its samples lie inside the image.
struct WavInfo {
  int32_t channels = 0;
  int32_t bits = 0;
  int32_t frequency = 0;
  const uint8_t* data = nullptr;
  int32_t size = 0;
};
// The WAV reader alone: true and the data chunk when the image holds integer PCM before a data
// chunk that fits. Never reads outside [image, image + size).
bool KZOpenAL_ParseWav(const void* image, int32_t size, WavInfo* out);

// ---------------------------------------------------------------------------------------------
// Mixer
// ---------------------------------------------------------------------------------------------

// Sizes the device's mix blocks for `frames` frames, on the thread that opens it, so the mixing
// thread never allocates. A larger block than prepared still mixes (growing them there).
void KZOpenAL_PrepareMix(ALCdevice_struct* device, int32_t frames);
// True when the mixer has a mixing function for buffers of the format (mono or stereo samples
// of 1, 2 or 4 bytes); it skips every other buffer.
bool KZOpenAL_HasMixingFunction(int32_t format);
// Mixes one block of `frames` frames of the device's format into `out`.
void KZOpenAL_MixData(ALCdevice_struct* device, void* out, int32_t frames);
// Moves every playing source on by what the last block consumed.
void KZOpenAL_AdvanceSources(ALCdevice_struct* device, int32_t frames);
// Fills the speaker map, panned channel count and panning table for the device's format.
void KZOpenAL_SetSpeakerArrangement(ALCdevice_struct* device);
// Per-output-channel gains (indexed by output channel) and the Doppler step ratio of a source.
void KZOpenAL_ComputeSourceGains_Locked(const ALsource* source, const ALCcontext* context,
                                        const ALCdevice_struct* device, float gain,
                                        float outGains[kSpeakerChannelCount], float* stepRatio);

// The three drawing calls of the debug overlay the audio page uses; unset ones draw nothing.
struct DebugDrawCalls {
  std::function<void(float x, float y, float w, float h, uint32_t colour)> filledRect;
  // Draws text with an outline; returns the width drawn + 2.
  std::function<float(float x, float y, uint32_t outline, uint32_t colour, const char* text)>
      textOutlined;
  std::function<float(const char* text, int32_t maxChars)> textWidth;
  float lineHeight = 16.0f;
};
void KZOpenAL_SetDebugDraw(const DebugDrawCalls& calls);
// Asks the front end whether the voice that owns a source is active (the page shows the buffer
// id only then). Unset: never active.
void KZOpenAL_SetVoiceActiveHook(std::function<bool(int32_t sourceId)> hook);
void KZOpenAL_DrawDebugPage();

// ---------------------------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------------------------

class CThread;

// A device record: the output (or capture) end the mixer renders for. The base implements every
// operation as nothing (AvailableSamples 0).
struct ALCdevice_struct {
  ALCdevice_struct();
  virtual ~ALCdevice_struct();
  virtual void OpenPlayback(const char* name) {}
  virtual void StopClient() {}
  virtual void StartClient() {}
  virtual void StartMixThread() {}
  virtual void RequestThreadStop();
  // True once the back end reports the output gone for good (replaced by the null device).
  virtual bool IsLost() { return false; }
  virtual void Reserved7() {}
  virtual void OpenCapture(int32_t frequency, int32_t bufferSamples) {}
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  virtual void CaptureSamples(void* out, int32_t count) {}
  virtual int32_t AvailableSamples() { return 0; }

  int32_t format = AL_FORMAT_STEREO16;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;  // frames per block of the null device
  int32_t mask = 1;
  int32_t channels = 2;  // panned output channels
  int32_t speakerMap[kSpeakerChannelCount] = {};  // channel id each output channel carries
  std::vector<float> panning;  // kPanningPositions x 9 gains (position x 9 + channel id)
  CThread* thread = nullptr;   // the device's worker, when it has one
  int32_t mixBlockFrames = 0;  // the most frames one mix asks for (0: updateSize)
  // The mixer's float blocks (accumulator and resampled source), sized when the output opens;
  // used only by the thread that mixes, under the context lock.
  std::vector<float> mixAccum;
  std::vector<float> mixScratch;
  std::atomic<int64_t> blocksMixed{0};  // blocks handed to the mixer (for tests and benches)
};

// The silent device: mixes in real time on "ALCdevice_null thread" and discards the output.
ALCdevice_struct* KZOpenAL_NewNullDevice();

// A device that mixes only when asked, appending the rendered samples to memory.
struct ALCdevice_buffer : ALCdevice_struct {
  ALCdevice_buffer(int32_t format, int32_t frequency);
  // Mixes and advances `frames` frames, appending them to output.
  void Render(int32_t frames);
  std::vector<uint8_t> output;
};

// Makes the device alcOpenDevice tries first. Null restores the default (the SDL output).
using AudioDeviceFactory = std::function<ALCdevice_struct*()>;
void KZOpenAL_SetDeviceFactory(AudioDeviceFactory factory);

// Opens the output through the factory; falls back to the null device on any error.
ALCdevice_struct* alcOpenDevice(const char* name);
void alcCloseDevice(ALCdevice_struct* device);
// When the device's back end is gone, closes it and opens the null device in its place (with a
// console line); the context follows. Returns the device now in use.
ALCdevice_struct* KZOpenAL_ReplaceLostDevice(ALCdevice_struct* device);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out);
const char* alcGetString(ALCdevice_struct* device, int32_t param);

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format,
                                       int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* out, int32_t samples);
bool alcCaptureCloseDevice(ALCdevice_struct* device);

// The capture ring: one byte always stays empty, so an n-byte ring holds n - 1.
class RingBuffer {
 public:
  explicit RingBuffer(int32_t size);
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;
  int32_t Write(const void* data, int32_t n);  // bytes stored
  int32_t Read(void* out, int32_t n);          // bytes taken
  int32_t Used();

 private:
  uint8_t* data_;
  int32_t size_;
  int32_t read_ = 0;
  int32_t write_ = 0;
  CMutex lock_{"KZRingBufferMutex"};
};

// Converts one capture packet to 16 kHz mono 16-bit by (channels, bits): (1, 16) as it is,
// (1, 32) and (2, 32) float resampled. Writes at most outCapacity samples; returns the count, or
// -1 for an unhandled pair.
int32_t KZOpenAL_ConvertCapture(const void* in, int32_t frames, int32_t channels, int32_t bits,
                                int32_t rate, int16_t* out, int32_t outCapacity);
// Converts one capture packet in pieces of at most 2048 values and stores the 16-bit samples in
// the ring. Capture off stores silence; an unhandled format logs once and stores silence.
void KZOpenAL_CapturePacket(const uint8_t* data, int32_t frames, int32_t channels, int32_t bits,
                            int32_t rate, bool capturing, RingBuffer* ring);
