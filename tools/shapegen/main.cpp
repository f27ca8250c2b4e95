// Draws the built-in images once: entry 0 plain opaque white, entries 1-14 the particle shapes
// (64 x 64, white, the shape in alpha, centred on (32, 32)). The output is a C++ source holding
// each image's alpha plane as hex text; the render module turns it into "RAW " blocks at
// start-up. Usage: shapegen OUT.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 64;
constexpr double kCentre = 32.0;
constexpr double kPi = 3.14159265358979323846;

using Field = std::function<double(double x, double y)>;  // alpha 0..1 at a point

double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Coverage 1 inside, 0 outside, a one-pixel ramp across the edge at distance `edge`.
double Inside(double d, double edge) {
  return Clamp01(edge - d + 0.5);
}

double Smooth(double e0, double e1, double v) {
  const double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0 - 2.0 * t);
}

// Distance from a point to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double t = Clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
  return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// Deterministic value noise: a hashed lattice, smoothly interpolated, summed over octaves.
double Lattice(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFF) / 65535.0;
}
double ValueNoise(double x, double y, uint32_t seed) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}
double Fbm(double x, double y, uint32_t seed) {
  double sum = 0, amp = 0.5, freq = 1;
  for (int o = 0; o < 4; ++o, amp *= 0.5, freq *= 2)
    sum += amp * ValueNoise(x * freq, y * freq, seed + o);
  return sum / 0.9375;
}

// A puff: a noisy blob whose edge wanders with the noise, fading outwards. The noise is made
// point-symmetric so that the puff's weight stays on the centre.
double Puff(double x, double y, double radius, double scale, uint32_t seed) {
  const double r = std::hypot(x, y);
  const double n = 0.5 * (Fbm((x + 64) / scale, (y + 64) / scale, seed) +
                          Fbm((64 - x) / scale, (64 - y) / scale, seed));
  const double edge = radius * (0.7 + 0.45 * n);
  return Smooth(edge, edge * 0.35, r) * (0.55 + 0.45 * n);
}

double Star(double x, double y) {
  // Five points, one straight up; outer radius 28, inner 11.
  const double r = std::hypot(x, y);
  double a = std::atan2(-y, x) - kPi / 2;  // 0 at the top point
  const double sector = 2 * kPi / 5;
  a = std::fmod(std::fabs(a), sector);
  if (a > sector / 2) a = sector - a;
  // The edge from the point (28 at angle 0) to the notch (11 at angle sector/2).
  const double px = 28, py = 0;
  const double qx = 11 * std::cos(sector / 2), qy = 11 * std::sin(sector / 2);
  const double lx = r * std::cos(a), ly = r * std::sin(a);
  const double side = (qx - px) * (ly - py) - (qy - py) * (lx - px);
  return side >= 0 ? 1.0 : 0.0;
}

double Snowflake(double x, double y) {
  double d = 1e9;
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3, c = std::cos(a), s = std::sin(a);
    d = std::min(d, SegmentDistance(x, y, 0, 0, 27 * c, 27 * s));
    for (double at : {12.0, 20.0}) {
      const double bx = at * c, by = at * s, len = at == 12.0 ? 8.0 : 6.0;
      for (double turn : {kPi / 4, -kPi / 4}) {
        const double ca = std::cos(a + turn), sa = std::sin(a + turn);
        d = std::min(d, SegmentDistance(x, y, bx, by, bx + len * ca, by + len * sa));
      }
    }
  }
  return Inside(d, 1.6) * 1.0 + 0.35 * Smooth(6, 0, std::hypot(x, y));
}

// Fields take coordinates relative to the centre.
std::vector<Field> Shapes() {
  return {
      // 0 plain opaque white (not a particle shape)
      [](double, double) { return 1.0; },
      // pixel: a soft 5 x 5 dot
      [](double x, double y) {
        return Smooth(3.2, 1.2, std::max(std::fabs(x), std::fabs(y))) *
               Smooth(3.6, 1.6, std::hypot(x, y));
      },
      // disk of radius 28
      [](double x, double y) { return Inside(std::hypot(x, y), 28); },
      // square over pixels 3..60
      [](double x, double y) { return (x >= -29 && x < 29 && y >= -29 && y < 29) ? 1.0 : 0.0; },
      // line: a bar from x 4 to 59, about 11 high, soft edges
      [](double x, double y) {
        return Smooth(5.5, 2.5, std::fabs(y)) * Smooth(28, 25, std::fabs(x));
      },
      // star
      Star,
      // circle: a thin outline of radius 28
      [](double x, double y) { return Inside(std::fabs(std::hypot(x, y) - 27.5), 1.0); },
      // ring: fading towards the centre
      [](double x, double y) {
        const double r = std::hypot(x, y);
        return Inside(r, 28) * std::pow(Clamp01(r / 28), 2.0);
      },
      // sphere: a radial gradient, bright in the middle
      [](double x, double y) {
        const double r = std::hypot(x, y);
        return Inside(r, 28) * Clamp01(1.0 - std::pow(r / 28, 1.5));
      },
      // flare: a glow with a cross of thin streaks and a faint halo
      [](double x, double y) {
        const double r = std::hypot(x, y);
        const double glow = std::exp(-r * r / 60.0);
        const double streaks = std::max(std::exp(-y * y / 0.8) * Smooth(30, 0, std::fabs(x)),
                                        std::exp(-x * x / 0.8) * Smooth(30, 0, std::fabs(y)));
        const double halo = 0.25 * std::exp(-(r - 20) * (r - 20) / 6.0);
        return Clamp01(glow + 0.9 * streaks + halo);
      },
      // spark: four long rays and four short ones, brightest in the middle
      [](double x, double y) {
        const double r = std::hypot(x, y);
        const double u = (x + y) / std::sqrt(2.0), v = (x - y) / std::sqrt(2.0);
        const double axis = std::max(std::exp(-y * y / 1.5) * Smooth(30, 0, std::fabs(x)),
                                     std::exp(-x * x / 1.5) * Smooth(30, 0, std::fabs(y)));
        const double diag = 0.6 * std::max(std::exp(-v * v / 1.0) * Smooth(16, 0, std::fabs(u)),
                                           std::exp(-u * u / 1.0) * Smooth(16, 0, std::fabs(v)));
        return Clamp01(std::max(axis, diag) + std::exp(-r * r / 18.0));
      },
      // explosion: a dense noisy puff
      [](double x, double y) { return Clamp01(Puff(x, y, 29, 9, 11) * 1.6); },
      // cloud: faint, alpha at most 92
      [](double x, double y) { return Clamp01(Puff(x, y, 30, 14, 23) * 1.3) * (92.0 / 255.0); },
      // smoke: a soft grey puff
      [](double x, double y) { return Clamp01(Puff(x, y, 28, 12, 37) * 1.1) * 0.8; },
      // snowflake
      Snowflake,
  };
}

// 4 x 4 samples per pixel.
uint8_t Sample(const Field& f, int px, int py) {
  double sum = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx)
      sum += Clamp01(f(px + (sx + 0.5) / 4 - kCentre, py + (sy + 0.5) / 4 - kCentre));
  return static_cast<uint8_t>(std::lround(sum / 16 * 255));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: shapegen OUT.cpp\n");
    return 2;
  }
  const std::vector<Field> shapes = Shapes();
  std::string out =
      "// The built-in images' alpha planes (64 x 64 each, row by row, two hex digits a pixel):\n"
      "// entry 0 plain white, 1-14 the particle shapes. Drawn by tools/shapegen (generated; do\n"
      "// not edit).\n"
      "#include \"render/builtin_images.h\"\n\n"
      "const char* const kBuiltinImageAlpha[kBuiltinImageCount] = {\n";
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < shapes.size(); ++i) {
    out += "    // " + std::to_string(i) + "\n";
    for (int y = 0; y < kSide; ++y) {
      out += "    \"";
      for (int x = 0; x < kSide; ++x) {
        const uint8_t a = Sample(shapes[i], x, y);
        out += kHex[a >> 4];
        out += kHex[a & 15];
      }
      out += y + 1 == kSide ? "\",\n" : "\"\n";
    }
  }
  out += "};\n";
  FILE* f = fopen(argv[1], "wb");
  if (f == nullptr || fwrite(out.data(), 1, out.size(), f) != out.size()) {
    fprintf(stderr, "shapegen: cannot write %s\n", argv[1]);
    if (f != nullptr) fclose(f);
    return 1;
  }
  return fclose(f) == 0 ? 0 : 1;
}
