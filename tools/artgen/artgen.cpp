// The art generator: sprite specs parsed into layered shapes and drawn frame by frame.
#include "artgen/artgen.h"

#include <algorithm>
#include <cmath>

namespace artgen {

using spectext::Error;
using spectext::Line;
using spectext::Value;

namespace {

// Positions stay within this distance of the origin and sizes below twice it, so every
// shape's box, and with it the work per shape, stays bounded.
constexpr double kCoordinateLimit = 4096;
constexpr int kMaxSide = 4096;
constexpr int kMaxFrames = 256;
constexpr int64_t kMaxPixels = 16 << 20;  // width × height × frames
constexpr int kMaxShade = 64;   // shade band width
constexpr int kMaxStroke = 64;  // line and outline width

constexpr uint32_t Rgb(uint32_t rgb) {
  return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// --- Parsing -------------------------------------------------------------------------------

struct KindInfo {
  const char* name;
  Kind kind;
  bool inked;  // dark outline and automatic shading unless the line says otherwise
};
constexpr KindInfo kKinds[] = {
    {"rect", Kind::kRect, true},      {"outline", Kind::kOutline, false},
    {"triangle", Kind::kTriangle, true}, {"disc", Kind::kDisc, true},
    {"ring", Kind::kRing, true},      {"polygon", Kind::kPolygon, true},
    {"line", Kind::kLine, false},     {"bitmap", Kind::kBitmap, false},
};

Paint ParsePaint(const std::string& key, const std::string& text) {
  if (text == "clear") return Paint{};
  static constexpr const char* kToneNames[kToneCount] = {"light", "base", "shade", "dark"};
  size_t dot = text.find('.');
  std::string name = text.substr(0, dot);
  Paint p;
  for (size_t i = 0; i < Palette().size(); ++i) {
    if (name == Palette()[i].name) p.ramp = static_cast<int>(i);
  }
  if (p.ramp < 0) throw Error{key + "=" + text + ": no palette colour " + name};
  if (dot != std::string::npos) {
    std::string tone = text.substr(dot + 1);
    p.tone = -1;
    for (int t = 0; t < kToneCount; ++t) {
      if (tone == kToneNames[t]) p.tone = t;
    }
    if (p.tone < 0) throw Error{key + "=" + text + ": tone must be light, base, shade or dark"};
  }
  return p;
}

std::vector<Paint> ParsePaints(const std::string& key, const std::string& text) {
  std::vector<Paint> paints;
  for (const std::string& item : spectext::SplitList(text, '|'))
    paints.push_back(ParsePaint(key, item));
  if (paints.empty()) throw Error{key + "=: no colour"};
  return paints;
}

class Parser {
 public:
  explicit Parser(Sprite& sprite) : s_(sprite) {}

  void Apply(Line& l) {
    if (l.directive() == "sprite") {
      if (have_header_) throw Error{"a second sprite line"};
      Header(l);
      have_header_ = true;
      return;
    }
    if (!have_header_) throw Error{"the spec must start with a sprite line"};
    for (const KindInfo& k : kKinds) {
      if (l.directive() == k.name) return AddShape(l, k);
    }
    throw Error{"unknown directive " + l.directive()};
  }

  bool have_header() const { return have_header_; }

 private:
  void Header(Line& l) {
    s_.width = static_cast<int>(l.Integer("width", 1, kMaxSide, 0));
    s_.height = static_cast<int>(l.Integer("height", 1, kMaxSide, 0));
    if (!l.Has("width") || !l.Has("height")) throw Error{"sprite: width= and height= are required"};
    s_.frames = static_cast<int>(l.Integer("frames", 1, kMaxFrames, 1));
    if (int64_t{s_.width} * s_.height * s_.frames > kMaxPixels)
      throw Error{"sprite: width × height × frames is above " + std::to_string(kMaxPixels)};
    s_.origin_x = static_cast<int>(l.Integer("origin_x", -kMaxSide, kMaxSide, 0));
    s_.origin_y = static_cast<int>(l.Integer("origin_y", -kMaxSide, kMaxSide, 0));
    if (l.Has("tile")) {
      const std::string& tile = l.Str("tile");
      if (tile != "0" && tile != "1" && tile != "x" && tile != "y")
        throw Error{"tile=" + tile + ": must be 0, 1 (both ways), x or y"};
      s_.tile_x = tile == "1" || tile == "x";
      s_.tile_y = tile == "1" || tile == "y";
    }
    s_.seed = static_cast<uint32_t>(l.Integer("seed", 0, 0xFFFFFFFFll, 0));
  }

  // A per-frame number, checked against [lo, hi] at every frame.
  Value Val(Line& l, const std::string& key, double lo, double hi, const Value& fallback) {
    if (!l.Has(key)) return fallback;
    const std::string& text = l.Str(key);
    Value v = spectext::ParseValue(key, text);
    for (int f = 0; f < s_.frames; ++f) {
      double a = v.At(f);
      if (!(a >= lo && a <= hi)) {
        throw Error{key + "=" + text + ": " + spectext::ShowNumber(a) + " at frame " + std::to_string(f) +
                    " is not in " + spectext::ShowNumber(lo) + ".." + spectext::ShowNumber(hi)};
      }
    }
    return v;
  }
  Value Required(Line& l, const std::string& key, double lo, double hi) {
    l.Required(key);
    return Val(l, key, lo, hi, Value{});
  }
  Value Position(Line& l, const std::string& key, bool required = false) {
    if (required) return Required(l, key, -kCoordinateLimit, kCoordinateLimit);
    return Val(l, key, -kCoordinateLimit, kCoordinateLimit, Value{});
  }
  Value Size(Line& l, const std::string& key) { return Required(l, key, 0, 2 * kCoordinateLimit); }

  void AddShape(Line& l, const KindInfo& info) {
    Shape sh;
    sh.kind = info.kind;
    const std::string& name = l.directive();
    switch (info.kind) {
      case Kind::kRect:
      case Kind::kOutline:
      case Kind::kTriangle:
        sh.x = Position(l, "x");
        sh.y = Position(l, "y");
        sh.w = Size(l, "w");
        sh.h = Size(l, "h");
        if (info.kind == Kind::kOutline) sh.width = Val(l, "width", 1, kMaxStroke, Value::Constant(1));
        if (info.kind == Kind::kTriangle && l.Has("corner")) {
          const std::string& c = l.Str("corner");
          static constexpr std::pair<const char*, Corner> kCorners[] = {
              {"bl", Corner::kBottomLeft}, {"br", Corner::kBottomRight},
              {"tl", Corner::kTopLeft}, {"tr", Corner::kTopRight}};
          auto it = std::find_if(std::begin(kCorners), std::end(kCorners),
                                 [&](const auto& p) { return c == p.first; });
          if (it == std::end(kCorners)) throw Error{"corner=" + c + ": must be bl, br, tl or tr"};
          sh.corner = it->second;
        }
        break;
      case Kind::kDisc:
      case Kind::kRing:
        sh.x = Position(l, "x");
        sh.y = Position(l, "y");
        // A circle of radius r, or an ellipse of radii rx and ry.
        if (l.Has("r") || !(l.Has("rx") || l.Has("ry"))) {
          sh.w = sh.h = Size(l, "r");
          if (l.Has("rx") || l.Has("ry")) throw Error{name + ": give r= or rx= and ry=, not both"};
        } else {
          sh.w = Size(l, "rx");
          sh.h = Size(l, "ry");
        }
        if (info.kind == Kind::kRing) sh.width = Val(l, "width", 0, 2 * kCoordinateLimit, Value::Constant(1));
        if (l.Has("from") || l.Has("to")) {
          if (!l.Has("from") || !l.Has("to")) throw Error{name + ": an arc needs both from= and to="};
          sh.arc = true;
          sh.from = Val(l, "from", -3600, 3600, Value{});
          sh.to = Val(l, "to", -3600, 3600, Value{});
          for (int f = 0; f < s_.frames; ++f) {
            double sweep = sh.to.At(f) - sh.from.At(f);
            if (sweep < 0 || sweep > 360)
              throw Error{name + ": to - from must be 0..360 (frame " + std::to_string(f) + ")"};
          }
        }
        break;
      case Kind::kPolygon: {
        std::vector<std::string> items = spectext::SplitList(l.Required("points"), ',');
        if (items.size() < 6 || items.size() % 2 != 0)
          throw Error{"polygon: points= needs at least three x,y pairs"};
        for (const std::string& item : items) {
          Value v = spectext::ParseValue("points", item);
          for (int f = 0; f < s_.frames; ++f) {
            if (std::abs(v.At(f)) > kCoordinateLimit)
              throw Error{"points: " + item + " is not in -4096..4096 at frame " + std::to_string(f)};
          }
          sh.points.push_back(v);
        }
        break;
      }
      case Kind::kLine:
        sh.x = Position(l, "x", true);
        sh.y = Position(l, "y", true);
        sh.x2 = Position(l, "x2", true);
        sh.y2 = Position(l, "y2", true);
        sh.width = Val(l, "width", 1, kMaxStroke, Value::Constant(1));
        break;
      case Kind::kBitmap:
        sh.x = Position(l, "x");
        sh.y = Position(l, "y");
        sh.scale = static_cast<int>(l.Integer("scale", 1, 64, 1));
        sh.rows = spectext::SplitList(l.Required("rows"), ',');
        for (const std::string& row : sh.rows) {
          if (row.size() != sh.rows[0].size() || row.empty())
            throw Error{"bitmap: rows must be of one length"};
          if (row.find_first_not_of(".#*+@") != std::string::npos)
            throw Error{"bitmap: row " + row + " holds a character other than . # * + @"};
          if (row.size() * sh.scale > 2 * kCoordinateLimit)
            throw Error{"bitmap: wider than 8192 pixels"};
        }
        if (sh.rows.size() * sh.scale > 2 * kCoordinateLimit)
          throw Error{"bitmap: taller than 8192 pixels"};
        break;
      case Kind::kCount:
        break;
    }
    Look(l, info, sh);
    s_.shapes.push_back(std::move(sh));
  }

  void Look(Line& l, const KindInfo& info, Shape& sh) {
    if (info.kind == Kind::kBitmap) {
      sh.fill = ParsePaints("fill", l.Has("fill") ? l.Str("fill") : "white");
    } else {
      sh.fill = ParsePaints("fill", l.Required("fill"));
    }
    if (l.Has("fade")) {
      sh.fade = ParsePaints("fade", l.Str("fade"));
      for (const Paint& p : sh.fill) {
        if (p.ramp < 0) throw Error{"fade=: the fill is clear"};
      }
      for (const Paint& p : sh.fade) {
        if (p.ramp < 0) throw Error{"fade=: clear cannot be faded into"};
      }
    }
    sh.ink = info.inked ? Shape::Ink::kDark : Shape::Ink::kNone;
    if (l.Has("ink")) {
      const std::string& ink = l.Str("ink");
      if (ink == "0") {
        sh.ink = Shape::Ink::kNone;
      } else if (ink == "1") {
        sh.ink = Shape::Ink::kDark;
      } else {
        sh.ink = Shape::Ink::kPaint;
        sh.ink_paint = ParsePaint("ink", ink);
      }
    }
    sh.shade_auto = info.inked && !l.Has("shade");
    sh.shade = Val(l, "shade", 0, kMaxShade, Value{});
    sh.alpha = Val(l, "alpha", 0, 255, Value::Constant(255));
    sh.show = Val(l, "show", -1e9, 1e9, Value::Constant(1));
    sh.speckle = static_cast<int>(l.Integer("speckle", 0, 100, 0));
    if (l.Has("frame")) {
      for (const std::string& item : spectext::SplitList(l.Str("frame"), ',')) {
        double f = spectext::ParseNumber("frame", item);
        if (f != std::floor(f) || f < 0 || f >= s_.frames)
          throw Error{"frame=" + item + ": not a frame of 0.." + std::to_string(s_.frames - 1)};
        sh.frames.push_back(static_cast<int>(f));
      }
      if (sh.frames.empty()) throw Error{"frame=: no frame"};
    }
  }

  Sprite& s_;
  bool have_header_ = false;
};

// --- Drawing -------------------------------------------------------------------------------

// One frame's numbers of a shape, in canvas pixels (the origin added).
struct Geometry {
  double x = 0, y = 0, w = 0, h = 0, width = 0, x2 = 0, y2 = 0, from = 0, sweep = 360;
  std::vector<double> px, py;
  // The shape's extent: [left, right) × [top, bottom).
  double left = 0, top = 0, right = 0, bottom = 0;
  // Polygon: for each pixel row from first_row, where its edges cross the row's centre line,
  // in ascending order.
  int64_t first_row = 0;
  std::vector<std::vector<double>> crossings;
};

Geometry Evaluate(const Sprite& sprite, const Shape& s, int f) {
  Geometry g;
  const double ox = sprite.origin_x, oy = sprite.origin_y;
  g.x = s.x.At(f) + ox, g.y = s.y.At(f) + oy;
  g.w = s.w.At(f), g.h = s.h.At(f), g.width = s.width.At(f);
  g.x2 = s.x2.At(f) + ox, g.y2 = s.y2.At(f) + oy;
  if (s.arc) g.from = s.from.At(f), g.sweep = s.to.At(f) - g.from;
  switch (s.kind) {
    case Kind::kRect:
    case Kind::kOutline:
    case Kind::kTriangle:
      g.left = g.x, g.top = g.y, g.right = g.x + g.w, g.bottom = g.y + g.h;
      break;
    case Kind::kDisc:
    case Kind::kRing:
      g.left = g.x - g.w, g.top = g.y - g.h, g.right = g.x + g.w, g.bottom = g.y + g.h;
      break;
    case Kind::kPolygon:
      for (size_t i = 0; i < s.points.size(); i += 2) {
        g.px.push_back(s.points[i].At(f) + ox);
        g.py.push_back(s.points[i + 1].At(f) + oy);
      }
      g.left = *std::min_element(g.px.begin(), g.px.end());
      g.right = *std::max_element(g.px.begin(), g.px.end());
      g.top = *std::min_element(g.py.begin(), g.py.end());
      g.bottom = *std::max_element(g.py.begin(), g.py.end());
      g.first_row = static_cast<int64_t>(std::floor(g.top));
      for (int64_t row = g.first_row; row <= static_cast<int64_t>(std::ceil(g.bottom)); ++row) {
        const double cy = static_cast<double>(row) + 0.5;
        std::vector<double>& xs = g.crossings.emplace_back();
        for (size_t i = 0, j = g.px.size() - 1; i < g.px.size(); j = i++) {
          if ((g.py[i] > cy) != (g.py[j] > cy))
            xs.push_back((g.px[j] - g.px[i]) * (cy - g.py[i]) / (g.py[j] - g.py[i]) + g.px[i]);
        }
        std::sort(xs.begin(), xs.end());
      }
      break;
    case Kind::kLine:
      // Endpoints name the pixels that hold them.
      g.x = std::floor(g.x), g.y = std::floor(g.y), g.x2 = std::floor(g.x2), g.y2 = std::floor(g.y2);
      g.width = std::floor(g.width);
      g.left = std::min(g.x, g.x2) - g.width, g.right = std::max(g.x, g.x2) + g.width + 1;
      g.top = std::min(g.y, g.y2) - g.width, g.bottom = std::max(g.y, g.y2) + g.width + 1;
      break;
    case Kind::kBitmap:
      g.left = g.x, g.top = g.y;
      g.right = g.x + static_cast<double>(s.rows[0].size()) * s.scale;
      g.bottom = g.y + static_cast<double>(s.rows.size()) * s.scale;
      break;
    case Kind::kCount:
      break;
  }
  return g;
}

bool InSweep(const Geometry& g, double dx, double dy) {
  if (g.sweep >= 360) return true;
  // Degrees counter-clockwise from the right as seen on screen (y grows downwards).
  double a = std::atan2(-dy, dx) * (180.0 / 3.14159265358979323846);
  double rel = a - g.from;
  rel -= 360.0 * std::floor(rel / 360.0);
  return rel <= g.sweep;
}

// Rounds n / d to the nearest whole number, halves upwards (d > 0).
int64_t RoundDiv(int64_t n, int64_t d) {
  int64_t q = 2 * n + d, dd = 2 * d;
  return q >= 0 ? q / dd : -((-q + dd - 1) / dd);
}

// The tone a shape starts a pixel with, or -1 where it does not cover it. (cx, cy) is the
// pixel's centre; (px, py) the pixel.
int Sample(const Shape& s, const Geometry& g, double cx, double cy, int64_t px, int64_t py) {
  switch (s.kind) {
    case Kind::kRect:
      return cx >= g.x && cx < g.x + g.w && cy >= g.y && cy < g.y + g.h ? kBase : -1;
    case Kind::kOutline: {
      if (!(cx >= g.x && cx < g.x + g.w && cy >= g.y && cy < g.y + g.h)) return -1;
      bool inner = cx >= g.x + g.width && cx < g.x + g.w - g.width && cy >= g.y + g.width &&
                   cy < g.y + g.h - g.width;
      return inner ? -1 : kBase;
    }
    case Kind::kTriangle: {
      double u = cx - g.x, v = cy - g.y;
      if (!(u >= 0 && u < g.w && v >= 0 && v < g.h)) return -1;
      // Scaled by w·h, so square triangles compare whole and half numbers exactly.
      double su = u * g.h, sv = v * g.w, area = g.w * g.h;
      bool in = false;
      switch (s.corner) {
        case Corner::kBottomLeft: in = sv >= su; break;
        case Corner::kTopRight: in = su >= sv; break;
        case Corner::kBottomRight: in = su + sv >= area; break;
        case Corner::kTopLeft: in = su + sv <= area; break;
      }
      return in ? kBase : -1;
    }
    case Kind::kDisc:
    case Kind::kRing: {
      // Inside the ellipse of radii (a, b): (dx·b)² + (dy·a)² ≤ (a·b)², exact for the whole
      // and half numbers of pixel centres; for a circle the same as dx² + dy² ≤ r².
      const double dx = cx - g.x, dy = cy - g.y;
      auto inside = [&](double a, double b) {
        return a > 0 && b > 0 && (dx * b) * (dx * b) + (dy * a) * (dy * a) <= (a * b) * (a * b);
      };
      if (!inside(g.w, g.h)) return -1;
      if (s.kind == Kind::kRing && g.w > g.width && g.h > g.width &&
          inside(g.w - g.width, g.h - g.width))
        return -1;
      return InSweep(g, dx, dy) ? kBase : -1;
    }
    case Kind::kPolygon: {
      // Even-odd rule at the pixel's centre: an odd number of edges cross its row to its right.
      const int64_t row = py - g.first_row;
      if (row < 0 || row >= static_cast<int64_t>(g.crossings.size())) return -1;
      const std::vector<double>& xs = g.crossings[static_cast<size_t>(row)];
      return (xs.end() - std::upper_bound(xs.begin(), xs.end(), cx)) % 2 != 0 ? kBase : -1;
    }
    case Kind::kLine: {
      // One pixel per step along the longer axis, `width` pixels across it.
      int64_t x1 = static_cast<int64_t>(g.x), y1 = static_cast<int64_t>(g.y);
      int64_t x2 = static_cast<int64_t>(g.x2), y2 = static_cast<int64_t>(g.y2);
      int64_t dx = x2 - x1, dy = y2 - y1;
      bool steep = std::abs(dy) > std::abs(dx);
      int64_t a = steep ? py : px, b = steep ? px : py;   // along, across
      int64_t a1 = steep ? y1 : x1, b1 = steep ? x1 : y1;
      int64_t da = steep ? dy : dx, db = steep ? dx : dy;
      if (da < 0) da = -da, db = -db, a1 = steep ? y2 : x2, b1 = steep ? x2 : y2;
      if (a < a1 || a > a1 + da) return -1;
      int64_t centre = b1 + (da == 0 ? 0 : RoundDiv((a - a1) * db, da));
      int64_t w = static_cast<int64_t>(g.width), off = b - centre;
      return off >= -(w - 1) / 2 && off <= w / 2 ? kBase : -1;
    }
    case Kind::kBitmap: {
      double u = std::floor((cx - g.x) / s.scale), v = std::floor((cy - g.y) / s.scale);
      if (u < 0 || v < 0 || v >= static_cast<double>(s.rows.size()) ||
          u >= static_cast<double>(s.rows[0].size()))
        return -1;
      switch (s.rows[static_cast<size_t>(v)][static_cast<size_t>(u)]) {
        case '*': return kLight;
        case '#': return kBase;
        case '+': return kShade;
        case '@': return kDark;
        default: return -1;
      }
    }
    case Kind::kCount:
      break;
  }
  return -1;
}

// A shape's coverage (starting tones, -1 outside) over a block of pixels. Along an axis the
// sprite tiles on, the block is the canvas and lookups wrap; along the others, lookups outside
// the block are uncovered.
struct Mask {
  int64_t x0 = 0, y0 = 0, w = 0, h = 0;
  bool wrap_x = false, wrap_y = false;
  std::vector<int8_t> tones;
  std::vector<int32_t> source_rows;  // the row of the copy each pixel was sampled from

  size_t Index(int64_t x, int64_t y) const {
    return static_cast<size_t>((y - y0) * w + (x - x0));
  }
  int At(int64_t x, int64_t y) const {
    if (wrap_x) x = ((x % w) + w) % w;
    if (wrap_y) y = ((y % h) + h) % h;
    if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h) return -1;
    return tones[Index(x, y)];
  }
};

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Mask Cover(const Sprite& sprite, const Shape& s, const Geometry& g, int margin) {
  const int64_t W = sprite.width, H = sprite.height;
  // Pixels whose centres the shape may cover.
  const int64_t bx0 = static_cast<int64_t>(std::floor(g.left)) - 1;
  const int64_t by0 = static_cast<int64_t>(std::floor(g.top)) - 1;
  const int64_t bx1 = static_cast<int64_t>(std::ceil(g.right)) + 1;
  const int64_t by1 = static_cast<int64_t>(std::ceil(g.bottom)) + 1;
  Mask m;
  m.wrap_x = sprite.tile_x, m.wrap_y = sprite.tile_y;
  // Along a tiled axis the canvas is one period of an endless repetition, and every copy of the
  // shape (shifted by whole tiles) that reaches it is sampled; along the others the block is
  // the shape's box, clipped to the canvas and a margin for the outline and shade lookups.
  int64_t kx0 = 0, kx1 = 0, ky0 = 0, ky1 = 0;
  if (m.wrap_x) {
    m.x0 = 0, m.w = W, kx0 = FloorDiv(bx0, W), kx1 = FloorDiv(bx1, W);
  } else {
    m.x0 = std::max<int64_t>(bx0, -margin);
    m.w = std::max<int64_t>(0, std::min<int64_t>(bx1, W + margin) - m.x0 + 1);
  }
  if (m.wrap_y) {
    m.y0 = 0, m.h = H, ky0 = FloorDiv(by0, H), ky1 = FloorDiv(by1, H);
  } else {
    m.y0 = std::max<int64_t>(by0, -margin);
    m.h = std::max<int64_t>(0, std::min<int64_t>(by1, H + margin) - m.y0 + 1);
  }
  m.tones.assign(static_cast<size_t>(m.w * m.h), -1);
  m.source_rows.assign(static_cast<size_t>(m.w * m.h), 0);
  for (int64_t ky = ky0; ky <= ky1; ++ky) {
    for (int64_t kx = kx0; kx <= kx1; ++kx) {
      for (int64_t y = m.y0; y < m.y0 + m.h; ++y) {
        const int64_t sy = y + ky * H;
        if (sy < by0 || sy > by1) continue;
        for (int64_t x = m.x0; x < m.x0 + m.w; ++x) {
          const int64_t sx = x + kx * W;
          int8_t& t = m.tones[m.Index(x, y)];
          if (t >= 0 || sx < bx0 || sx > bx1) continue;
          t = static_cast<int8_t>(Sample(s, g, static_cast<double>(sx) + 0.5,
                                         static_cast<double>(sy) + 0.5, sx, sy));
          m.source_rows[m.Index(x, y)] = static_cast<int32_t>(sy);
        }
      }
    }
  }
  return m;
}

// Ordered 4 × 4 dither thresholds: the fade takes a pixel when its threshold is below the level.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

template <typename T>
const T& ForFrame(const std::vector<T>& items, int frame) {
  return items[static_cast<size_t>(frame) % items.size()];
}

void DrawShape(const Sprite& sprite, size_t index, int frame, std::vector<uint32_t>& canvas) {
  const Shape& s = sprite.shapes[index];
  if (!s.frames.empty() && std::find(s.frames.begin(), s.frames.end(), frame) == s.frames.end())
    return;
  if (s.show.At(frame) == 0) return;
  const Geometry g = Evaluate(sprite, s, frame);
  int shade = static_cast<int>(std::floor(s.shade.At(frame)));
  if (s.shade_auto) {
    double side = std::min(g.right - g.left, g.bottom - g.top);
    shade = std::clamp(static_cast<int>(side / 6), 1, 4);
  }
  const Mask m = Cover(sprite, s, g, shade + 2);
  const Paint fill = ForFrame(s.fill, frame);
  const Paint* fade = s.fade.empty() ? nullptr : &ForFrame(s.fade, frame);
  const uint32_t alpha = static_cast<uint32_t>(std::lround(s.alpha.At(frame)));
  const int64_t top = static_cast<int64_t>(std::floor(g.top));
  const int64_t rows = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(g.bottom)) - top);
  const uint64_t seed = spectext::Mix64(spectext::Mix64(sprite.seed) ^ index);

  // Canvas pixels the mask can reach.
  const int64_t x0 = std::max<int64_t>(0, m.x0), x1 = std::min<int64_t>(sprite.width, m.x0 + m.w);
  const int64_t y0 = std::max<int64_t>(0, m.y0), y1 = std::min<int64_t>(sprite.height, m.y0 + m.h);
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      int tone = m.At(x, y);
      if (tone < 0) continue;
      uint32_t& out = canvas[static_cast<size_t>(y * sprite.width + x)];
      if (fill.ramp < 0 || alpha == 0) {
        out = 0;
        continue;
      }
      int ramp = fill.ramp;
      if (fade) {
        // From the shape's top row (level 0: all fill) to its bottom row (16: all fade).
        const int64_t row = m.source_rows[m.Index(x, y)];
        const int64_t level = std::clamp<int64_t>((row - top) * 16 / std::max<int64_t>(1, rows - 1), 0, 16);
        if (kBayer[y & 3][x & 3] < level) ramp = fade->ramp;
      }
      tone = std::clamp(tone + fill.tone - kBase, 0, static_cast<int>(kDark));
      const bool edge = m.At(x - 1, y) < 0 || m.At(x + 1, y) < 0 || m.At(x, y - 1) < 0 ||
                        m.At(x, y + 1) < 0;
      Paint paint{ramp, tone};
      if (s.ink != Shape::Ink::kNone && edge) {
        paint = s.ink == Shape::Ink::kDark ? Paint{ramp, kDark} : s.ink_paint;
      } else if ((shade > 0 && m.At(x + shade, y + shade) < 0) ||
                 (s.speckle > 0 && spectext::Mix64(seed ^ static_cast<uint64_t>(y << 16 | x)) % 100 <
                                       static_cast<uint64_t>(s.speckle))) {
        paint.tone = std::min(tone + 1, static_cast<int>(kDark));
      }
      out = paint.ramp < 0 ? 0
                           : (Palette()[static_cast<size_t>(paint.ramp)].tones[paint.tone] & 0x00FFFFFFu) |
                                 alpha << 24;
    }
  }
}

}  // namespace

const std::vector<Ramp>& Palette() {
  // Four tones per ramp: light, base, shade, dark (the outline ink).
  static const std::vector<Ramp> kPalette = {
      {"white", {Rgb(0xFFFFFF), Rgb(0xE4E6EE), Rgb(0xB4B8C8), Rgb(0x4A4E64)}},
      {"grey", {Rgb(0xC4C8D4), Rgb(0x8E93A6), Rgb(0x62677C), Rgb(0x2C2F40)}},
      {"stone", {Rgb(0xB0A898), Rgb(0x847C6E), Rgb(0x5E574D), Rgb(0x2A2622)}},
      {"black", {Rgb(0x4A4A5A), Rgb(0x2E2E3C), Rgb(0x1E1E2A), Rgb(0x0C0C14)}},
      {"red", {Rgb(0xFF8A7A), Rgb(0xE0483E), Rgb(0xA82E36), Rgb(0x4C1224)}},
      {"orange", {Rgb(0xFFC27A), Rgb(0xF08C3C), Rgb(0xB85A28), Rgb(0x4C2010)}},
      {"yellow", {Rgb(0xFFF2A0), Rgb(0xF8D048), Rgb(0xC89A2C), Rgb(0x5A3C12)}},
      {"green", {Rgb(0xA8E87A), Rgb(0x5CB84A), Rgb(0x3A8640), Rgb(0x163A22)}},
      {"teal", {Rgb(0x8EF0D8), Rgb(0x38B8A4), Rgb(0x267E80), Rgb(0x0E3440)}},
      {"blue", {Rgb(0x9AC4FF), Rgb(0x4C80E8), Rgb(0x3452B0), Rgb(0x161E50)}},
      {"purple", {Rgb(0xD0A4FF), Rgb(0x9060D8), Rgb(0x623CA4), Rgb(0x28164C)}},
      {"pink", {Rgb(0xFFB0D4), Rgb(0xF070A8), Rgb(0xB44C86), Rgb(0x4C1838)}},
      {"brown", {Rgb(0xD8A878), Rgb(0xA8703F), Rgb(0x784C2C), Rgb(0x34200E)}},
      {"skin", {Rgb(0xFFE0C4), Rgb(0xF4B890), Rgb(0xC88868), Rgb(0x5A3224)}},
      {"sky", {Rgb(0xD4F0FF), Rgb(0x9AD4F4), Rgb(0x6AA4DC), Rgb(0x2A4C84)}},
      {"night", {Rgb(0x4C5A8C), Rgb(0x2E3866), Rgb(0x1E2448), Rgb(0x0C1024)}},
  };
  return kPalette;
}

std::string ParseSprite(std::string_view text, const std::string& file, Sprite* out) {
  Sprite sprite;
  Parser parser(sprite);
  std::string error = spectext::ForEachLine(text, file, [&](Line& l, int) { parser.Apply(l); });
  if (!error.empty()) return error;
  if (!parser.have_header()) return file + ":1: the spec must start with a sprite line";
  *out = std::move(sprite);
  return "";
}

builder::PackImage RenderFrame(const Sprite& sprite, int frame) {
  builder::PackImage image;
  image.width = sprite.width;
  image.height = sprite.height;
  image.pixels.assign(static_cast<size_t>(sprite.width) * sprite.height, 0);
  for (size_t i = 0; i < sprite.shapes.size(); ++i)
    DrawShape(sprite, i, frame, image.pixels);
  return image;
}

std::string FrameFileName(const std::string& stem, int frame) {
  return stem + "_" + std::to_string(frame) + ".png";
}

std::string GenerateSprite(const std::string& spec_path, const std::string& folder) {
  std::string text;
  if (!spectext::ReadFile(spec_path, &text)) return spec_path + ": cannot read";
  Sprite sprite;
  std::string error = ParseSprite(text, spec_path, &sprite);
  if (!error.empty()) return error;
  const std::string stem = spectext::Stem(spec_path);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int f = 0; f < sprite.frames; ++f) {
    std::vector<uint8_t> png = builder::EncodePng(RenderFrame(sprite, f));
    if (png.empty()) return spec_path + ": frame " + std::to_string(f) + " could not be encoded";
    files.emplace_back(folder + "/" + FrameFileName(stem, f), std::move(png));
  }
  return spectext::WriteFiles(files);
}

}  // namespace artgen
