// The sound synthesiser: sound specs parsed into voices, mixed, folded into loops and written
// as WAV.
#include "sfxgen/sfxgen.h"

#include <algorithm>
#include <cmath>

#include "spectext/spectext.h"

namespace sfxgen {

using spectext::Error;
using spectext::Line;

namespace {

// Everything a spec makes sounds within its first minute; together with the note cap this
// bounds the work and memory of any spec.
constexpr double kMaxSeconds = 60;
constexpr size_t kMaxVoices = 65536;
constexpr double kMaxHz = 100000;

constexpr const char* kWaveNames[] = {"sine", "square", "triangle", "saw", "noise"};
static_assert(std::size(kWaveNames) == static_cast<size_t>(Wave::kCount));

Wave ParseWave(const std::string& text) {
  for (size_t i = 0; i < std::size(kWaveNames); ++i) {
    if (text == kWaveNames[i]) return static_cast<Wave>(i);
  }
  throw Error{"wave=" + text + ": must be sine, square, triangle, saw or noise"};
}

class Parser {
 public:
  explicit Parser(Sound& sound) : s_(sound) {}

  void Apply(Line& l, int number) {
    if (l.directive() == "sound") {
      if (header_line_ != 0) throw Error{"a second sound line"};
      header_line_ = number;
      return Header(l);
    }
    if (header_line_ == 0) throw Error{"the spec must start with a sound line"};
    ++lines_;
    if (l.directive() == "voice") return AddVoice(l);
    if (l.directive() == "notes") return AddNotes(l);
    throw Error{"unknown directive " + l.directive()};
  }

  int header_line() const { return header_line_; }

 private:
  void Header(Line& l) {
    s_.rate = static_cast<int>(l.Integer("rate", 8000, 48000, 44100));
    tempo_ = l.Number("tempo", 20, 600, 120);
    if (l.Has("length") && l.Has("beats")) throw Error{"sound: give length= or beats=, not both"};
    s_.length = l.Number("length", 0.001, kMaxSeconds, -1);
    if (l.Has("beats")) {
      s_.length = l.Number("beats", 0.001, 10000, 0) * 60 / tempo_;
      if (s_.length > kMaxSeconds) throw Error{"sound: beats= lasts longer than 60 s"};
    }
    s_.loop = l.Integer("loop", 0, 1, 0) != 0;
    if (s_.loop && s_.length < 0) throw Error{"sound: a loop needs length= or beats="};
    s_.gain = l.Number("gain", 0, 16, 1);
  }

  // The keys a voice and a note sequence share.
  Voice Common(Line& l) {
    Voice v;
    v.wave = ParseWave(l.Required("wave"));
    v.start = l.Number("start", 0, kMaxSeconds, 0);
    v.attack = l.Number("attack", 0, 10, 0);
    v.decay = l.Number("decay", 0, 10, 0);
    v.sustain = l.Number("sustain", 0, 1, 1);
    v.release = l.Number("release", 0, 10, 0);
    v.volume = l.Number("volume", 0, 1, 1);
    if (l.Has("duty") && v.wave != Wave::kSquare) throw Error{"duty= is for square waves"};
    v.duty = l.Number("duty", 0.01, 0.99, 0.5);
    v.lowpass = l.Number("lowpass", 0, kMaxHz, 0);
    v.seed = static_cast<uint64_t>(l.Integer("seed", 0, 0xFFFFFFFFll, lines_));
    return v;
  }

  void Add(const Voice& v) {
    if (v.start + v.length + v.release > kMaxSeconds) throw Error{"sounds past 60 s"};
    if (s_.voices.size() >= kMaxVoices) throw Error{"more than 65536 voices"};
    s_.voices.push_back(v);
  }

  void AddVoice(Line& l) {
    Voice v = Common(l);
    l.Required("freq");
    v.freq = l.Number("freq", 0.01, kMaxHz, 0);
    v.to = l.Number("to", 0.01, kMaxHz, v.freq);
    l.Required("length");
    v.length = l.Number("length", 0, kMaxSeconds, 0);
    Add(v);
  }

  void AddNotes(Line& l) {
    const Voice common = Common(l);
    const double tempo = l.Number("tempo", 20, 600, tempo_);
    const double gate = l.Number("gate", 0.01, 1, 1);
    const int repeat = static_cast<int>(l.Integer("repeat", 1, 64, 1));
    const int transpose = static_cast<int>(l.Integer("transpose", -48, 48, 0));
    struct Note {
      double freq;  // 0 for a rest
      double beats;
    };
    std::vector<Note> notes;
    for (const std::string& item : spectext::SplitList(l.Required("seq"), ' ')) {
      if (item.empty()) continue;
      const size_t colon = item.find(':');
      const std::string name = item.substr(0, colon);
      Note n{0, 1};
      if (colon != std::string::npos) {
        n.beats = spectext::ParseNumber("seq", item.substr(colon + 1));
        if (!(n.beats > 0 && n.beats <= 64))
          throw Error{"seq: " + item + ": a note lasts above 0 and up to 64 beats"};
      }
      if (name != "-") {
        n.freq = NoteFrequency(name);
        if (n.freq <= 0) throw Error{"seq: " + name + " is not a note (like C4, F#3, Bb5) or a rest (-)"};
        n.freq *= std::pow(2.0, transpose / 12.0);
      }
      notes.push_back(n);
    }
    if (notes.empty()) throw Error{"seq: no notes"};
    double beat = 0;
    for (int r = 0; r < repeat; ++r) {
      for (const Note& n : notes) {
        if (n.freq > 0) {
          Voice v = common;
          v.freq = v.to = n.freq;
          v.start = common.start + beat * 60 / tempo;
          v.length = gate * n.beats * 60 / tempo;
          Add(v);
        }
        beat += n.beats;
      }
    }
  }

  Sound& s_;
  int header_line_ = 0;
  double tempo_ = 120;
  int lines_ = 0;  // voice and notes lines so far: each one's default noise seed
};

// A fixed-seed stream of noise values (splitmix64).
struct Noise {
  uint64_t state;
  double Next() {
    const uint64_t z = spectext::Mix64(state);
    state += 0x9E3779B97F4A7C15ull;
    return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;  // [-1, 1)
  }
};

int64_t StartSample(const Voice& v, int rate) { return std::llround(v.start * rate); }
int64_t SampleCount(const Voice& v, int rate) { return std::llround((v.length + v.release) * rate); }

// The envelope at sample t of a voice (times in samples).
double Envelope(const Voice& v, double rate, double t) {
  const double a = v.attack * rate, d = v.decay * rate, gate = v.length * rate;
  auto held = [&](double u) {
    if (u < a) return u / a;
    if (u < a + d) return 1 - (1 - v.sustain) * (u - a) / d;
    return v.sustain;
  };
  if (t < gate) return held(t);
  const double r = v.release * rate;
  return r > 0 ? held(gate) * std::max(0.0, 1 - (t - gate) / r) : 0.0;
}

void AddVoice(const Voice& v, int rate, std::vector<double>& mix) {
  const int64_t first = StartSample(v, rate), count = SampleCount(v, rate);
  const double kTwoPi = 6.283185307179586476925;
  const double ratio = v.to / v.freq;
  const double smoothing = v.lowpass > 0 ? 1 - std::exp(-kTwoPi * v.lowpass / rate) : 1;
  Noise noise{v.seed};
  double phase = 0, held = noise.Next(), filtered = 0;
  for (int64_t i = 0; i < count; ++i) {
    double x = 0;
    switch (v.wave) {
      case Wave::kSine: x = std::sin(kTwoPi * phase); break;
      case Wave::kSquare: x = phase < v.duty ? 1 : -1; break;
      case Wave::kTriangle:
        x = phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
        break;
      case Wave::kSaw: x = phase < 0.5 ? 2 * phase : 2 * phase - 2; break;
      case Wave::kNoise: x = held; break;
      case Wave::kCount: break;
    }
    if (v.lowpass > 0) x = filtered += smoothing * (x - filtered);
    mix[static_cast<size_t>(first + i)] += v.volume * Envelope(v, rate, static_cast<double>(i)) * x;
    const double freq = ratio == 1 ? v.freq : v.freq * std::pow(ratio, static_cast<double>(i) / count);
    phase += freq / rate;
    if (phase >= 1) {
      phase -= std::floor(phase);
      held = noise.Next();
    }
  }
}

}  // namespace

std::string ParseSound(std::string_view text, const std::string& file, Sound* out) {
  Sound sound;
  Parser parser(sound);
  std::string error = spectext::ForEachLine(text, file, [&](Line& l, int n) { parser.Apply(l, n); });
  if (!error.empty()) return error;
  if (parser.header_line() == 0) return file + ":1: the spec must start with a sound line";
  if (sound.voices.empty() && sound.length < 0)
    return file + ":" + std::to_string(parser.header_line()) + ": no voice and no length=";
  *out = std::move(sound);
  return "";
}

double NoteFrequency(std::string_view name) {
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G') return 0;
  int semitone = kSemitones[name[0] - 'A'];
  if (name.size() == 3) {
    if (name[1] == '#') {
      ++semitone;
    } else if (name[1] == 'b') {
      --semitone;
    } else {
      return 0;
    }
  }
  const char octave = name.back();
  if (octave < '0' || octave > '8') return 0;
  const int midi = 12 * (octave - '0' + 1) + semitone;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

int64_t LengthInSamples(const Sound& sound) {
  if (sound.length >= 0) return std::max<int64_t>(1, std::llround(sound.length * sound.rate));
  int64_t end = 1;
  for (const Voice& v : sound.voices)
    end = std::max(end, StartSample(v, sound.rate) + SampleCount(v, sound.rate));
  return end;
}

std::vector<double> Mix(const Sound& sound) {
  const int64_t length = LengthInSamples(sound);
  int64_t end = length;
  for (const Voice& v : sound.voices)
    end = std::max(end, StartSample(v, sound.rate) + SampleCount(v, sound.rate));
  std::vector<double> mix(static_cast<size_t>(end), 0.0);
  for (const Voice& v : sound.voices)
    AddVoice(v, sound.rate, mix);
  // A loop plays its start again right after its end, so whatever still sounds past the end
  // belongs at the start: release tails cross-fade into the beginning and the seam is
  // continuous wherever the voices are.
  if (sound.loop) {
    for (int64_t i = length; i < end; ++i)
      mix[static_cast<size_t>(i % length)] += mix[static_cast<size_t>(i)];
  }
  mix.resize(static_cast<size_t>(length));
  return mix;
}

std::vector<int16_t> Render(const Sound& sound) {
  std::vector<double> mix = Mix(sound);
  std::vector<int16_t> samples(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    const double v = std::clamp(mix[i] * sound.gain * 32768.0, -32768.0, 32767.0);
    samples[i] = static_cast<int16_t>(std::lround(v));
  }
  return samples;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(t[i]));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);  // bytes per second
  u16(2);                                // bytes per sample frame
  u16(16);                               // bits per sample
  tag("data");
  u32(data);
  for (int16_t s : samples)
    u16(static_cast<uint16_t>(s));
  return out;
}

std::string GenerateSound(const std::string& spec_path, const std::string& folder) {
  std::string text;
  if (!spectext::ReadFile(spec_path, &text)) return spec_path + ": cannot read";
  Sound sound;
  std::string error = ParseSound(text, spec_path, &sound);
  if (!error.empty()) return error;
  return spectext::WriteFiles(
      {{folder + "/" + spectext::Stem(spec_path) + ".wav", EncodeWav(Render(sound), sound.rate)}});
}

}  // namespace sfxgen
