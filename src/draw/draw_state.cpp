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
