// tarnwick-sfxgen: synthesises a sound spec into a 16-bit PCM WAV file ("<stem>.wav").
#include <cstdio>

#include "sfxgen/sfxgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SPEC FOLDER\n", argc > 0 ? argv[0] : "tarnwick-sfxgen");
    return 2;
  }
  const std::string error = sfxgen::GenerateSound(argv[1], argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
