// tarnwick-demogen: records a demo script (include/demogen/demogen.h) into a playback file.
#include <cstdio>

#include "demogen/demogen.h"
#include "spectext/spectext.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCRIPT OUTPUT\n", argc > 0 ? argv[0] : "tarnwick-demogen");
    return 2;
  }
  std::string text;
  if (!spectext::ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::vector<demogen::Segment> segments;
  std::string error = demogen::Demo_Parse(text, argv[1], &segments);
  if (error.empty()) error = demogen::Demo_Record(segments, argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
