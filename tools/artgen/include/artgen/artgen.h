// The art generator: a sprite spec (size, frames, origin and layered shapes in the shared
// palette) read from text and drawn into one RGBA image per frame. Format: README.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/builder.h"
#include "spectext/spectext.h"

namespace artgen {

// Tones of a palette ramp, lightest first. Shading and speckles step one tone darker.
enum Tone { kLight, kBase, kShade, kDark, kToneCount };

// The shared palette: named ramps of four tones, 0xAABBGGRR with alpha 255.
struct Ramp {
  const char* name;
  uint32_t tones[kToneCount];
};
const std::vector<Ramp>& Palette();

// A palette colour ("red", "red.shade") or transparency ("clear": ramp -1).
struct Paint {
  int ramp = -1;
  int tone = kBase;
};

enum class Kind { kRect, kOutline, kTriangle, kDisc, kRing, kPolygon, kLine, kBitmap, kCount };

// The corner that holds a right triangle's right angle.
enum class Corner { kBottomLeft, kBottomRight, kTopLeft, kTopRight };

// One layer. Positions are relative to the sprite's origin; every number may change with the
// frame (spectext::Value). Invariant after parsing: every value stays in its range at every frame.
struct Shape {
  Kind kind = Kind::kRect;
  // Geometry; which fields a kind uses is listed in README.md.
  spectext::Value x, y, w, h, width, x2, y2, from, to;  // disc, ring: w, h are the radii
  bool arc = false;  // disc and ring: only the sweep from `from` to `to` (degrees, counter-clockwise)
  Corner corner = Corner::kBottomRight;
  std::vector<spectext::Value> points;  // polygon: x, y pairs
  std::vector<std::string> rows;        // bitmap: one text row per pixel row
  int scale = 1;                        // bitmap: pixels per character
  // Look.
  std::vector<Paint> fill;  // per frame, cyclic
  std::vector<Paint> fade;  // empty, or the colour the fill is dithered into from top to bottom
  enum class Ink { kNone, kDark, kPaint } ink = Ink::kDark;
  Paint ink_paint;
  bool shade_auto = true;  // the band's width follows the shape's size
  spectext::Value shade;   // otherwise: width of the shaded band at the bottom right (0: none)
  spectext::Value alpha = spectext::Value::Constant(255);
  spectext::Value show = spectext::Value::Constant(1);  // drawn in frames where it is not 0
  std::vector<int> frames;                              // empty: every frame, else only these
  int speckle = 0;                                      // percent of pixels one tone darker
};

struct Sprite {
  int width = 1;
  int height = 1;
  int frames = 1;
  int origin_x = 0;
  int origin_y = 0;
  // Shapes wrap around the left and right (top and bottom) edges, so the image tiles
  // seamlessly side by side (one above the other).
  bool tile_x = false;
  bool tile_y = false;
  uint32_t seed = 0;  // speckle pattern
  std::vector<Shape> shapes;
};

// Reads a spec. Returns "" or "FILE:LINE: message".
std::string ParseSprite(std::string_view text, const std::string& file, Sprite* out);
// Draws one frame (0 <= frame < frames).
builder::PackImage RenderFrame(const Sprite& sprite, int frame);
// The file a frame is written to: "<stem>_<frame>.png", as a manifest's `sprite images=` lists it.
std::string FrameFileName(const std::string& stem, int frame);
// Reads SPEC and writes its frames as PNG files into FOLDER, all or none. Returns "" or the message.
std::string GenerateSprite(const std::string& spec_path, const std::string& folder);

}  // namespace artgen
