// Ogg test sounds (made by the build's encoder), the broken forms of them the tests feed the
// decoder, and a fixture that starts a game whose sounds are given Ogg entries.
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound/ogg.h"
#include "sound_fixture.h"
#include "support/temp_dir.h"

namespace soundtest {

inline std::vector<uint8_t> OggFixture(const std::string& name) {
  std::string text = test::ReadFile(std::string(OGG_FIXTURE_DIR) + "/" + name + ".ogg");
  EXPECT_FALSE(text.empty()) << name;
  return {text.begin(), text.end()};
}

// Sample n of the encoder's tone (the encoder's own formula and amplitude).
inline double Tone(double hz, int32_t rate, size_t n) {
  return std::round(12000.0 * std::sin(6.283185307179586 * hz * double(n) / double(rate)));
}

// An Ogg stream whose first packet is not a Vorbis header.
inline std::vector<uint8_t> NotVorbisOgg() {
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
  ogg_packet p{};
  p.packet = head;
  p.bytes = sizeof head;
  p.b_o_s = 1;
  ogg_stream_packetin(&os, &p);
  std::vector<uint8_t> out;
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

// The setup header holds the codebooks; breaking the first codebook's sync word spoils it.
inline std::vector<uint8_t> BrokenSetupHeader() {
  std::vector<uint8_t> bytes = OggFixture("sine_mono");
  const char kSetup[] = "\x05vorbis";
  auto at = std::search(bytes.begin(), bytes.end(), kSetup, kSetup + 7);
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) *(at + 8) ^= 0xff;  // 'B' of "BCV" after the codebook count
  return bytes;
}

inline std::vector<uint8_t> RandomBytes() {
  std::vector<uint8_t> bytes(5000);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

class OggTest : public SoundFixture {
 protected:
  // A game whose sounds are the given entries, each of the given kind.
  void StartWith(const std::vector<std::vector<uint8_t>>& entries, int32_t kind) {
    builder::GameDataBuilder b = Game();
    b.audio.clear();
    b.sounds.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      b.audio.push_back(entries[i]);
      b.sounds.push_back({.name = "snd_" + std::to_string(i), .kind = kind,
                          .file_name = "sound" + std::to_string(i) + ".ogg",
                          .data_index = int32_t(i)});
    }
    b.group_audio.clear();
    Start(b);
  }
  static const ALbuffer* BufferOf(int32_t sound) {
    const CSound* s = Audio_LookupSound(sound);
    if (!s || s->libraryBuffer == 0) return nullptr;
    return alcGetCurrentContext()->bufferById.at(s->libraryBuffer);
  }
};

}  // namespace soundtest
