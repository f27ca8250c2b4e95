// tarnwick-gamecheck MANIFEST: the game's content check on a manifest; exit code 0 when it holds
// no fault, 1 with each fault on stderr as "FILE:LINE: text", 2 on wrong usage.
#include <iostream>

#include "gamecheck/gamecheck.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarnwick-gamecheck MANIFEST\n";
    return 2;
  }
  builder::GameDataBuilder data;
  builder::ManifestSources sources;
  const builder::ManifestResult r = builder::Manifest_Load(argv[1], data, &sources);
  if (!r.ok) {
    std::cerr << r.error << "\n";
    return 1;
  }
  const std::vector<std::string> faults = gamecheck::GameCheck_Run(data, sources);
  for (const std::string& f : faults)
    std::cerr << f << "\n";
  return faults.empty() ? 0 : 1;
}
