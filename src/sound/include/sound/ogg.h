// Ogg Vorbis decoding over the integer decoder: the in-memory data source, decode-on-load and
// the stream facts of a sound.
#pragma once

#include <cstddef>
#include <cstdint>

struct CSound;

// The decoder's data source for Ogg bytes held in memory (a sound's compressed data).
struct OggMemorySource {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

// The decoder's four callbacks over an OggMemorySource. Seek takes SEEK_SET, SEEK_CUR or
// SEEK_END (end + offset); a position past the end is clamped to the size and a position
// before the start is left unmoved, both returning -1; else 0.
size_t OggMemory_Read(void* dest, size_t size, size_t count, void* source);
int OggMemory_Seek(void* source, int64_t offset, int whence);
int OggMemory_Close(void* source);
long OggMemory_Tell(void* source);

// Decodes a sound's whole Ogg data into one new 16-bit library buffer (which owns the
// samples); 0, logged, when the sound has no data or the data does not decode.
int32_t DecompressOgg(const CSound* s);

class COggAudio {
 public:
  // Stores the length (total samples / rate; 0 when the total is unknown), rate, channels and
  // total samples of an Ogg sound held in memory; a sound whose data does not open keeps them.
  static void QueryInfo(CSound* s);
};

// The streaming layer: Ogg voices play through channels served by four "OggThread" groups.
// Voice slot i uses channel i / 4 of thread group i mod 4; slots at or above the channel count
// (sources rounded down to a multiple of 4) have none, and an Ogg start there is refused.
// Every call here is made on the main thread.
namespace OggStreams {

// Makes the channels for that many sources; threads start on first use.
void Setup(int32_t sources);
// Stops and joins every thread and frees the channels (before sources or sounds go away).
void TearDown();
// Starts the sound on the voice slot's channel; the slot, or -1 when refused (no channel, or a
// streamed sound whose file is not found).
int32_t PlaySound(int32_t sourceIndex, CSound* s, bool loop, float startSeconds, int32_t mask);
void StopChannel(int32_t sourceIndex);
void PauseChannel(int32_t sourceIndex);
void ResumeChannel(int32_t sourceIndex);
void SeekChannel(int32_t sourceIndex, float seconds);
// Seconds the channel of the slot has played of the sound, from its start offset.
float ChannelPosition(int32_t sourceIndex, const CSound* s);
// Per-frame work: logs thread errors and releases Ogg voices whose channel went idle.
void Update();
// Whether a channel is busy with that sound (started and not yet ended).
bool PlaysSound(const CSound* s);
// Passes the thread groups made and their working time in microseconds, summed.
void PassStats(int64_t* passes, int64_t* micros);
// The channel count (0 before Setup).
int32_t ChannelCount();

}  // namespace OggStreams
