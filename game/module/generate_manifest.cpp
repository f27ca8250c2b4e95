// Writes the code table's manifest lines (code entries, script slots, global initialisation,
// variable and function names) that the game's manifest includes.
#include <fstream>
#include <iostream>

#include "game_manifest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarnwick-manifest OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << tarnwick::GameTable_ManifestLines();
  out.close();
  if (!out) {
    std::cerr << argv[1] << ": cannot write\n";
    return 1;
  }
  return 0;
}
