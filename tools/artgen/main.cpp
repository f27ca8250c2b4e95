// tarnwick-artgen: draws a sprite spec's frames as PNG files ("<stem>_<frame>.png").
#include <cstdio>

#include "artgen/artgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SPEC FOLDER\n", argc > 0 ? argv[0] : "tarnwick-artgen");
    return 2;
  }
  const std::string error = artgen::GenerateSprite(argv[1], argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
