// Writes the sample game's manifest: the lines of the game table, then a hand-written manifest.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "game_manifest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnwick-manifest BASE_MANIFEST OUTPUT\n";
    return 2;
  }
  std::ifstream base(argv[1], std::ios::binary);
  if (!base) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::stringstream text;
  text << base.rdbuf();
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << tarnwick::GameTable_ManifestLines() << text.str();
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
