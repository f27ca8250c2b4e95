// The sound synthesiser: a sound spec (voices and note sequences of simple waves with
// envelopes) read from text and mixed into 16-bit mono PCM. Format: README.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sfxgen {

enum class Wave { kSine, kSquare, kTriangle, kSaw, kNoise, kCount };

// One sounding note: a wave whose pitch glides from `freq` to `to` over its whole sound, shaped
// by an attack-decay-sustain-release envelope. Times are in seconds.
struct Voice {
  Wave wave = Wave::kSine;
  double freq = 440;     // Hz at the start; for noise, new values per second
  double to = 440;       // Hz at the end of the release (exponential glide)
  double start = 0;      // from the sound's start
  double length = 0;     // held for this long, then released
  double attack = 0;     // rise from 0 to 1
  double decay = 0;      // fall from 1 to `sustain`
  double sustain = 1;    // level held until `length`
  double release = 0;    // fall from the level reached to 0
  double volume = 1;     // peak amplitude, 1 is full scale
  double duty = 0.5;     // square: share of the period at +1
  double lowpass = 0;    // one-pole low-pass cut-off in Hz, 0 for none
  uint64_t seed = 1;     // noise values
};

struct Sound {
  int rate = 44100;       // samples per second
  double length = -1;     // seconds; negative: until the last voice has ended
  bool loop = false;      // the sound repeats: what sounds past its end is mixed into its start
  double gain = 1;        // applied to the mix before it is clipped to 16 bits
  std::vector<Voice> voices;
};

// Reads a spec. Returns "" or "FILE:LINE: message".
std::string ParseSound(std::string_view text, const std::string& file, Sound* out);
// The frequency of a note name ("A4" 440 Hz, "C#3", "Eb5"; octaves 0 to 8); 0 when malformed.
double NoteFrequency(std::string_view name);
// The sound's length in samples.
int64_t LengthInSamples(const Sound& sound);
// The voices mixed (before gain), LengthInSamples long; a looping sound's overhang folded in.
std::vector<double> Mix(const Sound& sound);
// The mix with gain, rounded and clipped to 16 bits.
std::vector<int16_t> Render(const Sound& sound);
// A mono 16-bit PCM WAV file.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate);
// Reads SPEC and writes FOLDER/<stem>.wav, or nothing. Returns "" or the message.
std::string GenerateSound(const std::string& spec_path, const std::string& folder);

}  // namespace sfxgen
