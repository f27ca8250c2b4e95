// The draw state: one module-level record, reset whole by Draw_ResetProcessState.
#include "draw/draw_state.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxPrecision = 64;

// Invariant: after Draw_SetColour or Draw_SetAlpha the colour word's top byte equals alphaByte;
// Draw_ResetState and the option replace the whole word.
struct DrawState {
  uint32_t colour = 0xFF000000u;         // draw colour word (black, opaque)
  int32_t alphaByte = 255;               // alpha kept apart so setting the colour keeps it
  uint32_t defaultColour = 0xFFFFFFFFu;  // restored by Draw_ResetState
  int32_t precision = 0;                 // circle segments; 24 once Draw_Init ran
  float cosTable[kMaxPrecision + 1] = {};
  float sinTable[kMaxPrecision + 1] = {};
  bool cornerId = false;                 // corner numbers in the corner colours
  float whiteAlpha = 1.0f;               // alpha the white quads were built for
  uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t whiteCorner[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  uint32_t scratch[4] = {};              // result for other colours
  bool swfAA = false;                    // vector sprites: anti-aliasing
  float swfAALevel = 1.0f;
  bool skeletonBlendModes = false;
  void (*textReset)() = nullptr;         // text state's reset
};
DrawState g_draw;

void CornerQuad(uint32_t c, uint32_t* out) {
  const uint32_t base = c & ~0x10001u;
  out[0] = base;
  out[1] = base | 0x1u;
  out[2] = base | 0x10000u;
  out[3] = c | 0x10001u;
}

}  // namespace

void Draw_SetColour(int32_t colour) {
  g_draw.colour = (static_cast<uint32_t>(colour) & 0xFFFFFFu) |
                  (static_cast<uint32_t>(g_draw.alphaByte) << 24);
}

void Draw_SetAlpha(float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  // NaN compares false both ways and clamps to itself: it counts as 0.
  g_draw.alphaByte = a == a ? static_cast<int32_t>(a * 255.0f) : 0;
  g_draw.colour = (g_draw.colour & 0xFFFFFFu) | (static_cast<uint32_t>(g_draw.alphaByte) << 24);
}

float Draw_GetAlpha() {
  return static_cast<float>(g_draw.alphaByte) / 255.0f;
}

int32_t Draw_GetAlphaByte() {
  return g_draw.alphaByte;
}

uint32_t Draw_GetColour() {
  return g_draw.colour;
}

void Draw_SetColourFromOptions(uint32_t word) {
  g_draw.colour = word;
  g_draw.defaultColour = word;
}

uint32_t Draw_GetDefaultColour() {
  return g_draw.defaultColour;
}

void Draw_SetCirclePrecision(int32_t precision) {
  int32_t p = std::clamp(precision, 4, kMaxPrecision);
  p -= p % 4;
  g_draw.precision = p;
  for (int32_t i = 0; i <= p; ++i) {
    const float angle = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(p);
    g_draw.cosTable[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
    g_draw.sinTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
}

int32_t Draw_GetCirclePrecision() {
  return g_draw.precision;
}

const float* Draw_CircleCos() {
  return g_draw.cosTable;
}

const float* Draw_CircleSin() {
  return g_draw.sinTable;
}

void Draw_Init() {
  Draw_SetCirclePrecision(24);
}

void Draw_ResetState() {
  if (g_draw.textReset != nullptr) g_draw.textReset();
  g_draw.colour = g_draw.defaultColour;
  g_draw.alphaByte = 255;
}

void Draw_SetTextResetHook(void (*reset)()) {
  g_draw.textReset = reset;
}

void Draw_ResetProcessState() {
  void (*textReset)() = g_draw.textReset;
  g_draw = DrawState{};
  g_draw.textReset = textReset;
}

uint32_t Colour_PackARGBFloat(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  // Out-of-range products (and NaN) never reach the integer conversion.
  uint32_t a;
  if (scaled >= 256.0f) {
    a = 0xFF;
  } else if (scaled > -1.0f) {
    a = static_cast<uint32_t>(std::max(static_cast<int32_t>(scaled), 0));
  } else {
    a = 0;
  }
  return (colour & 0xFFFFFFu) | (a << 24);
}

const uint32_t* Draw_GetVertexColours(uint32_t colour, float alpha) {
  if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
    if (std::fabs(alpha - g_draw.whiteAlpha) > 0.0001f) {
      const uint32_t c = Colour_PackARGBFloat(colour, alpha);
      std::fill(g_draw.whitePlain, g_draw.whitePlain + 4, c);
      CornerQuad(c, g_draw.whiteCorner);
      g_draw.whiteAlpha = alpha;
    }
    return g_draw.cornerId ? g_draw.whiteCorner : g_draw.whitePlain;
  }
  const uint32_t c = Colour_PackARGBFloat(colour, alpha);
  if (g_draw.cornerId) {
    CornerQuad(c, g_draw.scratch);
  } else {
    std::fill(g_draw.scratch, g_draw.scratch + 4, c);
  }
  return g_draw.scratch;
}

void Draw_SetCornerId(bool on) {
  g_draw.cornerId = on;
}
bool Draw_GetCornerId() {
  return g_draw.cornerId;
}
void Draw_EnableSwfAA(bool on) {
  g_draw.swfAA = on;
}
bool Draw_GetSwfAA() {
  return g_draw.swfAA;
}
void Draw_SetSwfAALevel(float level) {
  g_draw.swfAALevel = level == level ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
}
float Draw_GetSwfAALevel() {
  return g_draw.swfAALevel;
}
void Draw_EnableSkeletonBlendModes(bool on) {
  g_draw.skeletonBlendModes = on;
}
bool Draw_GetSkeletonBlendModes() {
  return g_draw.skeletonBlendModes;
}

// ---------------------------------------------------------------------------------------------
// Colour arithmetic
// ---------------------------------------------------------------------------------------------

namespace {

// A byte from a float channel: integer part of c x 255 + 0.5, limited to 0..255 (NaN is 0).
uint8_t ChannelByte(float c) {
  const float scaled = c * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(scaled));
}

float Clamp255(float v) {
  return v == v ? std::clamp(v, 0.0f, 255.0f) : 0.0f;
}

// lrint of a mixed channel masked to 8 bits; values no integer holds mix to 0.
uint32_t MixChannel(uint32_t a, uint32_t b, float factor) {
  const float mixed = static_cast<float>(a) * (1.0f - factor) + static_cast<float>(b) * factor;
  if (!(std::fabs(mixed) < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(std::lrintf(mixed)) & 0xFFu;
}

}  // namespace

int32_t Colour_AlphaToByte(float alpha) {
  const float a = alpha == alpha ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
  return static_cast<int32_t>(a * 255.0f);
}

uint32_t Colour_PackARGB(uint32_t colour, int32_t alphaByte) {
  return (static_cast<uint32_t>(alphaByte) << 24) | (colour & 0xFFFFFFu);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float factor) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= MixChannel((a >> shift) & 0xFFu, (b >> shift) & 0xFFu, factor) << shift;
  return out;
}

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float factor) {
  return Colour_Merge(a, b, factor);
}

int32_t Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<int32_t>((red & 0xFFu) | (green & 0xFFu) << 8 | (blue & 0xFFu) << 16);
}

ColourHSV Colour_RGBToHSV(uint32_t redHigh) {
  const float r = static_cast<float>((redHigh >> 16) & 0xFFu) / 255.0f;
  const float g = static_cast<float>((redHigh >> 8) & 0xFFu) / 255.0f;
  const float b = static_cast<float>(redHigh & 0xFFu) / 255.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  float hue = 0.0f, saturation = 0.0f;
  if (max != 0.0f) {
    const float delta = max - min;
    saturation = delta / max;
    if (saturation != 0.0f) {
      // Ties go to red first, then green.
      if (r == max) {
        hue = (g - b) * 60.0f / delta;
      } else if (g != max) {
        hue = (r - g) * 60.0f / delta + 240.0f;
      } else {
        hue = (b - r) * 60.0f / delta + 120.0f;
      }
      if (hue < 0.0f) hue += 360.0f;
    }
  }
  return {Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(max * 255.0f)};
}

ColourHSV Colour_GetHSV(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  return Colour_RGBToHSV((c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

ColourHSV Colour_ClampHSV(float h, float s, float v) {
  return {Clamp255(h), Clamp255(s), Clamp255(v)};
}

void Colour_HSVToRGBBytes(const ColourHSV& hsv, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    float h = hsv.h * 360.0f / 255.0f;
    if (h == 360.0f) h = 0.0f;
    h /= 60.0f;
    // Hues outside 0..360 (unclamped callers) land in the last sector, as any other does.
    const int32_t sector = h == h && std::fabs(h) < 1e6f ? static_cast<int32_t>(h) : 5;
    const float f = h - static_cast<float>(sector);
    const float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
    switch (sector) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  *red = ChannelByte(r);
  *green = ChannelByte(g);
  *blue = ChannelByte(b);
}

uint32_t Colour_FromHSV(const ColourHSV& hsv) {
  uint8_t r, g, b;
  Colour_HSVToRGBBytes(hsv, &r, &g, &b);
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16;
}
