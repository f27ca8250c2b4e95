// The draw state every 2D drawing call reads: the draw colour word and alpha byte, the circle
// precision with its tables, the corner colours of a quad, and the drawing switches. Module-level
// values on the main thread; no locks.
#pragma once

#include <cstdint>

// Colour value: red in bits 0-7, green 8-15, blue 16-23. Colour word: the colour with an alpha
// byte in bits 24-31, what every vertex carries.

// draw colour word = (colour AND 0xFFFFFF) OR (alpha byte << 24).
void Draw_SetColour(int32_t colour);
// alpha byte = trunc(clamp(alpha, 0, 1) x 255); the word's top byte follows.
void Draw_SetAlpha(float alpha);
// alpha byte / 255.
float Draw_GetAlpha();
// The alpha byte itself, 0..255.
int32_t Draw_GetAlphaByte();
uint32_t Draw_GetColour();
// The "@@DrawColour" option: both the current and the default colour word; the alpha byte stays.
void Draw_SetColourFromOptions(uint32_t word);
uint32_t Draw_GetDefaultColour();

// 4..64, rounded down to a multiple of 4; rebuilds the cosine and sine tables (p + 1 entries).
void Draw_SetCirclePrecision(int32_t precision);
int32_t Draw_GetCirclePrecision();
// Entry i (0..precision) of the tables: cos and sin of 2·i·π / precision.
const float* Draw_CircleCos();
const float* Draw_CircleSin();

// The runner's one-time initialisation: circle precision 24.
void Draw_Init();
// The game's end: text state reset (font -1, alignments 0, through the text hook), colour word
// = default colour word, alpha byte = 255.
void Draw_ResetState();
// The text state's part of Draw_ResetState (text drawing installs it); null for none.
void Draw_SetTextResetHook(void (*reset)());
// Process-start values of everything here (tests, restart).
void Draw_ResetProcessState();

// Colour word from a colour and an unclamped float alpha: trunc(alpha x 255) limited to 0..255.
uint32_t Colour_PackARGBFloat(uint32_t colour, float alpha);
// The four corner words of a quad (top-left, top-right, bottom-right, bottom-left); with the
// corner-id switch on they carry the corner number in bit 0 (red) and bit 16 (blue). The result
// stays valid until the next call. White reuses a cache while the alpha stays within 0.0001.
const uint32_t* Draw_GetVertexColours(uint32_t colour, float alpha);

// Switches.
void Draw_SetCornerId(bool on);
bool Draw_GetCornerId();
// The draw-event switch is the frame state's drawEnabled (host/main_loop.h): saved games keep it.
void Draw_EnableSwfAA(bool on);
bool Draw_GetSwfAA();
// Clamped to 0..1.
void Draw_SetSwfAALevel(float level);
float Draw_GetSwfAALevel();
void Draw_EnableSkeletonBlendModes(bool on);
bool Draw_GetSkeletonBlendModes();

// ---------------------------------------------------------------------------------------------
// Colour arithmetic shared by scripts and the drawing code

// trunc(clamp(alpha, 0, 1) x 255).
int32_t Colour_AlphaToByte(float alpha);
// (alpha byte << 24) OR (colour AND 0xFFFFFF).
uint32_t Colour_PackARGB(uint32_t colour, int32_t alphaByte);
// Per channel lrint(a x (1 - factor) + b x factor) in single precision (ties to even), masked to
// 8 bits; the factor is not clamped.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float factor);
// The same rule; the name colour mixing of scripts uses.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float factor);
// (red AND 0xFF) OR (green AND 0xFF) << 8 OR (blue AND 0xFF) << 16.
int32_t Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue);

// Hue, saturation and value, each on the scale 0..255 (hue 255 is 360 degrees).
struct ColourHSV {
  float h = 0.0f, s = 0.0f, v = 0.0f;
};
// From a value with red in bits 16-23, green 8-15, blue 0-7; unrounded, each in 0..255.
ColourHSV Colour_RGBToHSV(uint32_t redHigh);
// Of a colour value (red low): its channels moved into red-high order first.
ColourHSV Colour_GetHSV(int32_t colour);
// Each clamped to 0..255 (NaN counts as 0).
ColourHSV Colour_ClampHSV(float h, float s, float v);
// Channel bytes of an HSV triple: trunc(channel x 255 + 0.5) clamped to 0..255.
void Colour_HSVToRGBBytes(const ColourHSV& hsv, uint8_t* red, uint8_t* green, uint8_t* blue);
// The colour value (red low) of an HSV triple.
uint32_t Colour_FromHSV(const ColourHSV& hsv);
