// The process-wide WELL512 pseudo-random generator every random built-in draws from.
#include <cmath>

#include "core/hash.h"

namespace {

struct RandomState {
  uint32_t words[kRandomStateWords] = {};  // WELL512 state
  uint32_t index = 0;                      // current word, 0..15
  uint32_t seed = 0;                       // last seed given, for random_get_seed
};

// Fills the state from `seed` with the linear-congruential expansion: each step's shifted
// value feeds the next, so the words stay below 2^16.
constexpr RandomState SeededState(uint32_t seed) {
  RandomState s;
  s.seed = seed;
  uint32_t x = seed;
  for (int i = 0; i < kRandomStateWords; ++i) {
    x = (x * 214013u + 2531011u) >> 16;
    s.words[i] = x;
  }
  s.index = 0;
  return s;
}

// The generator. Constant-initialised to the seed-0 state, so code running in static
// constructors already draws the process-start sequence. Main thread only; not locked.
RandomState g_random = SeededState(0);

}  // namespace

void Random_Init() {
  g_random = SeededState(0);
}

void Random_Reset() {
  g_random = SeededState(0);
}

void Random_Seed(uint32_t seed) {
  g_random = SeededState(seed);
}

uint32_t Random_GetSeed() {
  return g_random.seed;
}

uint32_t Random_StateWord(int i) {
  if (i < 0 || i >= kRandomStateWords) return 0;
  return g_random.words[i];
}

int Random_StateIndex() {
  return static_cast<int>(g_random.index);
}

uint32_t Random_NextWell512() {
  uint32_t* s = g_random.words;
  uint32_t i = g_random.index;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  i = (i + 15) & 15;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_random.index = i;
  return s[i];
}

uint32_t Random_IRandom(int32_t n) {
  if (n == 0) return 0;
  // |n| as an unsigned number; also right for INT32_MIN.
  const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return Random_NextWell512() % m;
}

double Random_Real(double x) {
  // word x 2^-32 is exact in a double and below 1, so x = 1 never yields 1.
  return std::ldexp(static_cast<double>(Random_NextWell512()), -32) * x;
}
