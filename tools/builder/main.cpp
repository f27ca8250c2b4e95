// tarnwick-build: writes a FORM game data file from a text manifest.
#include <cstdio>
#include <string>

#include "builder/builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MANIFEST OUTPUT\n", argc > 0 ? argv[0] : "tarnwick-build");
    return 2;
  }
  builder::GameDataBuilder game;
  builder::ManifestResult parsed = builder::Manifest_Load(argv[1], game);
  if (!parsed.ok) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 1;
  }
  std::string error = game.WriteWithAudioGroups(argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
