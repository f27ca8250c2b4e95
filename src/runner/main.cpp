// Process entry of the runner.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-headless") == 0) headless = true;
  }
  std::printf("tarnwick runner%s: no game data loader yet\n", headless ? " (headless)" : "");
  return 0;
}
