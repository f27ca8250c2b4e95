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
