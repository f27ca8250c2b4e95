// The vector data reader and the pixels of vector bitmaps and gradients. Every count is checked
// against the bytes left before anything is allocated, every index against its array.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "image/codecs.h"
#include "sprite/vector.h"

namespace {

// Run-length masks decode into maskCount x width x height bytes; more than this is refused.
constexpr uint64_t kMaxMaskBytes = uint64_t{1} << 26;
// Bitmap items are at most this many pixels a side (the decoders' own bound).
constexpr int32_t kMaxBitmapSide = Codec_MaxImageSide;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A cursor over the block. Once a read fails every later read fails too, and `error` keeps the
// first reason.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size, std::string* error)
      : data_(data), size_(size), error_(error) {}

  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? size_ - at_ : 0; }
  size_t at() const { return at_; }

  bool Fail(const std::string& why) {
    if (ok_) *error_ = Format("%s (at byte %zu)", why.c_str(), at_);
    ok_ = false;
    return false;
  }
  uint32_t Word(const char* what) {
    if (!ok_) return 0;
    if (left() < 4) {
      Fail(Format("%s missing", what));
      return 0;
    }
    uint32_t w;
    memcpy(&w, data_ + at_, 4);
    at_ += 4;
    return w;
  }
  int32_t Int(const char* what) { return static_cast<int32_t>(Word(what)); }
  float Float(const char* what) {
    const uint32_t w = Word(what);
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
  // A count of items of `itemBytes` each that must fit the bytes left.
  uint32_t Count(const char* what, uint64_t itemBytes) {
    const uint32_t n = Word(what);
    if (!ok_) return 0;
    if (uint64_t{n} * itemBytes > left()) {
      Fail(Format("%u %s do not fit the %zu bytes left", n, what, left()));
      return 0;
    }
    return n;
  }
  // `length` bytes, the cursor then moves on past them.
  const uint8_t* Bytes(uint64_t length, const char* what) {
    if (!ok_) return nullptr;
    if (length > left()) {
      Fail(Format("%s of %llu bytes does not fit the %zu bytes left", what,
                  static_cast<unsigned long long>(length), left()));
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += static_cast<size_t>(length);
    return p;
  }
  void Pad4(uint64_t length) {
    const uint64_t pad = (4 - length % 4) % 4;
    if (ok_ && pad <= left()) at_ += static_cast<size_t>(pad);
    // Padding missing at the very end of the block is harmless; reads after it fail anyway.
    else if (ok_) at_ = size_;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
  std::string* error_;
};

VectorMatrix ReadMatrix(Cursor& c) {
  VectorMatrix m;
  for (float& v : m)
    v = c.Float("matrix");
  return m;
}

void ReadFloats(Cursor& c, uint32_t pairs, std::vector<float>* out) {
  out->resize(size_t{pairs} * 2);
  for (float& v : *out)
    v = c.Float("vertex");
}

// Indices use the low 16 bits of their word; each must name one of `limit` vertices.
bool ReadIndices(Cursor& c, uint32_t count, uint32_t perItem, uint32_t limit, const char* what,
                 std::vector<uint16_t>* out) {
  out->resize(size_t{count} * perItem);
  for (uint16_t& v : *out) {
    v = static_cast<uint16_t>(c.Word(what) & 0xFFFFu);
    if (c.ok() && v >= limit)
      return c.Fail(Format("%s index %u beyond %u vertices", what, v, limit));
  }
  return c.ok();
}

bool ReadFill(Cursor& c, uint32_t version, int32_t entryCount, VectorFillStyle* f) {
  f->type = c.Int("fill type");
  switch (f->type) {
    case VECTOR_FILL_SOLID:
      f->colour = c.Word("fill colour");
      break;
    case VECTOR_FILL_GRADIENT: {
      f->gradientKind = c.Int("gradient kind");
      f->entryIndex = version >= 8 ? c.Int("gradient entry") : -1;
      if (c.ok() && (f->entryIndex < -1 || f->entryIndex >= entryCount))
        return c.Fail(Format("gradient entry %d beyond %d entries", f->entryIndex, entryCount));
      f->matrix = ReadMatrix(c);
      for (int i = 0; i < 3; ++i)
        c.Word("gradient");
      const uint32_t n = c.Count("gradient records", 8);
      f->records.resize(n);
      for (auto& r : f->records) {
        const uint32_t ratio = c.Word("gradient ratio");
        r.ratio = static_cast<uint8_t>(ratio > 255 ? 255 : ratio);
        r.colour = c.Word("gradient colour");
      }
      break;
    }
    case VECTOR_FILL_BITMAP:
      f->bitmapMode = c.Int("bitmap mode");
      f->bitmapId = c.Int("bitmap id");
      f->matrix = ReadMatrix(c);
      for (int i = 0; i < 3; ++i)
        c.Word("bitmap fill");
      break;
    default:
      f->type = VECTOR_FILL_EMPTY;
      break;
  }
  return c.ok();
}

bool ReadMesh(Cursor& c, uint32_t version, const VectorSubshape& shape, VectorMesh* m) {
  c.Word("mesh");
  m->fillStyle = c.Int("mesh fill style");
  m->lineStyle = c.Int("mesh line style");
  uint32_t n[12] = {};
  const char* names[12] = {"fill vertices", "edges", "fill triangles", "line vertices",
                           "line triangles", "fill fringe segments", "fill fringe vertices",
                           "line fringe segments", "line fringe vertices"};
  for (int i = 0; i < 5; ++i)
    n[i] = c.Word(names[i]);
  if (version >= 5) n[5] = c.Word(names[5]), n[6] = c.Word(names[6]);
  if (version >= 6) n[7] = c.Word(names[7]), n[8] = c.Word(names[8]);
  if (!c.ok()) return false;
  if (m->fillStyle < -1 || m->fillStyle >= static_cast<int32_t>(shape.fillStyles.size()))
    return c.Fail(Format("mesh fill style %d beyond %zu", m->fillStyle, shape.fillStyles.size()));
  if (m->lineStyle < -1 || m->lineStyle >= static_cast<int32_t>(shape.lineStyles.size()))
    return c.Fail(Format("mesh line style %d beyond %zu", m->lineStyle, shape.lineStyles.size()));
  // Words the arrays need, in 64 bits, against the bytes left.
  const uint64_t words = 2 * uint64_t{n[0]} + 2 * uint64_t{n[1]} + 3 * uint64_t{n[2]} +
                         2 * uint64_t{n[3]} + 3 * uint64_t{n[4]} + 2 * uint64_t{n[5]} +
                         2 * uint64_t{n[6]} + 2 * uint64_t{n[7]} + 2 * uint64_t{n[8]};
  if (words * 4 > c.left())
    return c.Fail(Format("mesh arrays of %llu words do not fit the %zu bytes left",
                         static_cast<unsigned long long>(words), c.left()));
  ReadFloats(c, n[0], &m->fillVertices);
  std::vector<uint16_t> edges;
  ReadIndices(c, n[1], 2, n[0], "edge", &edges);
  m->edgeCount = static_cast<int32_t>(n[1]);
  ReadIndices(c, n[2], 3, n[0], "fill triangle", &m->fillTriangles);
  ReadFloats(c, n[3], &m->lineVertices);
  ReadIndices(c, n[4], 3, n[3], "line triangle", &m->lineTriangles);
  ReadIndices(c, n[5], 2, std::min(n[0], n[6]), "fill fringe", &m->fillFringe);
  ReadFloats(c, n[6], &m->fillFringeNormals);
  ReadIndices(c, n[7], 2, std::min(n[3], n[8]), "line fringe", &m->lineFringe);
  ReadFloats(c, n[8], &m->lineFringeNormals);
  return c.ok();
}

bool ReadShape(Cursor& c, uint32_t version, int32_t entryCount, VectorItem* item) {
  for (float& b : item->bounds)
    b = c.Float("shape bounds");
  // A subshape needs at least its three count words.
  const uint32_t subshapes = c.Count("subshapes", 12);
  item->subshapes.resize(subshapes);
  for (auto& s : item->subshapes) {
    const uint32_t fills = c.Word("fill style count");
    const uint32_t lines = c.Word("line style count");
    const uint32_t meshes = c.Word("mesh count");
    if (!c.ok()) return false;
    // Every fill style is at least its type word, a line style one colour, a mesh 8 words.
    if (uint64_t{fills} * 4 + uint64_t{lines} * 4 + uint64_t{meshes} * 32 > c.left())
      return c.Fail(Format("%u fills, %u lines and %u meshes do not fit the %zu bytes left",
                           fills, lines, meshes, c.left()));
    s.fillStyles.resize(fills);
    for (auto& f : s.fillStyles) {
      if (!ReadFill(c, version, entryCount, &f)) return false;
    }
    s.lineStyles.resize(lines);
    for (auto& l : s.lineStyles)
      l = c.Word("line colour");
    s.meshes.resize(meshes);
    for (auto& m : s.meshes) {
      if (!ReadMesh(c, version, s, &m)) return false;
    }
  }
  return c.ok();
}

bool ReadBitmap(Cursor& c, uint32_t version, int32_t entryCount, const uint8_t* tables,
                size_t tablesSize, VectorItem* item) {
  item->imageFormat = c.Int("image format");
  item->width = c.Int("image width");
  item->height = c.Int("image height");
  if (!c.ok()) return false;
  if (item->width < 0 || item->height < 0 || item->width > kMaxBitmapSide ||
      item->height > kMaxBitmapSide)
    return c.Fail(Format("image of %d x %d", item->width, item->height));
  if (version >= 8) {
    item->entryIndex = c.Int("image entry");
    if (c.ok() && (item->entryIndex < -1 || item->entryIndex >= entryCount))
      return c.Fail(Format("image entry %d beyond %d entries", item->entryIndex, entryCount));
    return c.ok();
  }
  item->entryIndex = -1;
  const uint32_t u = c.Word("image length u");
  const uint32_t v = c.Word("image length v");
  const uint32_t w = c.Word("image length w");
  const uint64_t total = uint64_t{u} + v + w;
  const uint8_t* bu = c.Bytes(u, "image block u");
  const uint8_t* bv = c.Bytes(v, "image block v");
  const uint8_t* bw = c.Bytes(w, "image block w");
  if (!c.ok()) return false;
  c.Pad4(total);
  item->pixels = Vector_DecodeBitmap(item->imageFormat, item->width, item->height, bu, u, bv, v,
                                     bw, w, tables, tablesSize);
  // Formats this reader knows must decode; later formats simply have no image.
  if (item->pixels.empty() && item->imageFormat >= 0 && item->imageFormat <= 9 &&
      item->width > 0 && item->height > 0)
    return c.Fail(Format("image of format %d (%d x %d) does not decode", item->imageFormat,
                         item->width, item->height));
  return true;
}

bool ReadTimeline(Cursor& c, size_t itemCount, VectorTimeline* t) {
  c.Word("timeline");
  const uint32_t frames = c.Word("frame count");
  t->left = c.Float("timeline bounds") * kVectorUnit;
  t->right = c.Float("timeline bounds") * kVectorUnit;
  t->top = c.Float("timeline bounds") * kVectorUnit;
  t->bottom = c.Float("timeline bounds") * kVectorUnit;
  const uint32_t masks = c.Word("mask count");
  t->maskWidth = c.Int("mask width");
  t->maskHeight = c.Int("mask height");
  if (!c.ok()) return false;
  // A frame is at least its object count and bounds.
  if (uint64_t{frames} * 20 > c.left() || frames > 0x7FFFFFFFu)
    return c.Fail(Format("%u frames do not fit the %zu bytes left", frames, c.left()));
  t->frameCount = static_cast<int32_t>(frames);
  if (masks > 0) {
    if (t->maskWidth <= 0 || t->maskHeight <= 0)
      return c.Fail(Format("%u masks of %d x %d", masks, t->maskWidth, t->maskHeight));
    if (uint64_t{masks} * uint64_t(t->maskWidth) * uint64_t(t->maskHeight) > kMaxMaskBytes)
      return c.Fail(Format("%u masks of %d x %d are too large", masks, t->maskWidth,
                           t->maskHeight));
  }
  t->frames.resize(frames);
  for (auto& f : t->frames) {
    const uint32_t objects = c.Word("object count");
    for (float& b : f.bounds)
      b = c.Float("frame bounds") * kVectorUnit;
    if (!c.ok()) return false;
    if (uint64_t{objects} * 100 > c.left())
      return c.Fail(Format("%u objects do not fit the %zu bytes left", objects, c.left()));
    f.objects.resize(objects);
    for (auto& o : f.objects) {
      o.present = c.Int("object");
      o.item = c.Int("object item");
      o.depth = c.Int("object depth");
      o.clipDepth = c.Int("object clip depth");
      std::array<int32_t, 4> mul, add;
      for (auto& v : mul)
        v = c.Int("colour multiply");
      for (auto& v : add)
        v = c.Int("colour add");
      o.mul = {mul[2], mul[1], mul[0], mul[3]};
      o.add = {add[2], add[1], add[0], add[3]};
      o.fringeAdd = o.add;
      o.fringeAdd[0] = 0;
      for (float& b : o.bounds)
        b = c.Float("object bounds") * kVectorUnit;
      o.matrix = ReadMatrix(c);
      for (int i = 0; i < 3; ++i)
        c.Word("object");
      if (!c.ok()) return false;
      if (o.present != 0 && (o.item < 0 || static_cast<size_t>(o.item) >= itemCount))
        return c.Fail(Format("object names item %d of %zu", o.item, itemCount));
    }
  }
  if (!c.ok()) return false;
  if (uint64_t{masks} * 4 > c.left())
    return c.Fail(Format("%u masks do not fit the %zu bytes left", masks, c.left()));
  t->masks.resize(masks);
  for (auto& m : t->masks) {
    const uint32_t length = c.Word("mask length");
    const uint8_t* p = c.Bytes(length, "mask");
    if (!c.ok()) return false;
    m.assign(p, p + length);
    c.Pad4(length);
  }
  return c.ok();
}

}  // namespace

std::unique_ptr<VectorData> Vector_Read(const uint8_t* data, size_t size, int32_t entryCount,
                                        std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (data == nullptr) {
    *error = "no vector data";
    return nullptr;
  }
  Cursor c(data, size, error);
  auto v = std::make_unique<VectorData>();
  const uint32_t h = c.Word("vector header");
  uint32_t tablesLength = h;
  v->version = 4;
  if ((h & 0x80000000u) != 0) {
    tablesLength = h & 0x7FFFFFFFu;
    v->version = c.Word("vector version");
  }
  const uint8_t* tables = c.Bytes(tablesLength, "JPEG tables");
  c.Pad4(tablesLength);
  // An item is at least its kind and id.
  const uint32_t items = c.Count("items", 8);
  if (!c.ok()) return nullptr;
  v->items.resize(items);
  for (auto& item : v->items) {
    item.kind = c.Int("item kind");
    item.id = c.Int("item id");
    if (!c.ok()) return nullptr;
    bool ok = true;
    if (item.kind == VECTOR_ITEM_SHAPE) {
      ok = ReadShape(c, v->version, entryCount, &item);
    } else if (item.kind == VECTOR_ITEM_BITMAP) {
      ok = ReadBitmap(c, v->version, entryCount, tablesLength > 0 ? tables : nullptr,
                      tablesLength, &item);
    } else {
      item.kind = VECTOR_ITEM_EMPTY;
    }
    if (!ok) return nullptr;
  }
  if (!ReadTimeline(c, v->items.size(), &v->timeline)) return nullptr;
  return v;
}

// ---------------------------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------------------------

uint32_t Vector_GradientColour(const VectorFillStyle& fill, int32_t t) {
  const auto& r = fill.records;
  if (r.empty()) return 0;
  t = std::clamp(t, 0, 255);
  if (t <= r.front().ratio) return r.front().colour;
  if (t > r.back().ratio) return r.back().colour;
  size_t i = 1;
  while (i < r.size() && r[i].ratio < t)
    ++i;
  if (i >= r.size()) return r.back().colour;
  const int32_t r0 = r[i - 1].ratio, r1 = r[i].ratio;
  const int32_t e = r1 != r0 ? ((t - r0) * 256) / (r1 - r0) : 0;
  uint32_t out = 0;
  for (int b = 0; b < 4; ++b) {
    const int32_t c0 = static_cast<int32_t>((r[i - 1].colour >> (8 * b)) & 0xFF);
    const int32_t c1 = static_cast<int32_t>((r[i].colour >> (8 * b)) & 0xFF);
    const int32_t v = ((e * c1) >> 8) + ((c0 * (256 - e)) >> 8);
    out |= static_cast<uint32_t>(v & 0xFF) << (8 * b);
  }
  return out;
}

std::vector<uint32_t> Vector_GradientTexels(const VectorFillStyle& fill, int32_t* width,
                                            int32_t* height) {
  std::vector<uint32_t> texels;
  *width = *height = 0;
  if (fill.gradientKind == 0) {
    *width = 256;
    *height = 1;
    texels.resize(256);
    for (int32_t i = 0; i < 256; ++i)
      texels[i] = Vector_GradientColour(fill, i);
  } else if (fill.gradientKind == 1) {
    *width = *height = 64;
    texels.resize(64 * 64);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const float d = std::sqrt(static_cast<float>((x - 31) * (x - 31) + (y - 31) * (y - 31)));
        texels[y * 64 + x] = Vector_GradientColour(fill, static_cast<int32_t>(d / 31.0f * 255.0f));
      }
    }
  }
  return texels;
}

// ---------------------------------------------------------------------------------------------
// Bitmap images
// ---------------------------------------------------------------------------------------------

namespace {

// Decoded pixels of a codec, taken over when they are exactly width x height.
std::vector<uint32_t> Adopt(uint8_t* pixels, int32_t dw, int32_t dh, int32_t width,
                            int32_t height, bool png) {
  std::vector<uint32_t> out;
  if (pixels != nullptr && dw == width && dh == height) {
    out.resize(size_t(width) * size_t(height));
    memcpy(out.data(), pixels, out.size() * 4);
  }
  if (png) {
    ReadPNG_Cleanup(pixels);
  } else if (pixels != nullptr) {
    MemoryManager_Free(pixels);
  }
  return out;
}

std::vector<uint32_t> Jpeg(const uint8_t* data, size_t size, int32_t width, int32_t height) {
  int32_t dw = 0, dh = 0;
  uint8_t* p = JPEG_DecodeToRGBA(data, size, &dw, &dh);
  return Adopt(p, dw, dh, width, height, false);
}

}  // namespace

std::vector<uint32_t> Vector_DecodeBitmap(int32_t format, int32_t width, int32_t height,
                                          const uint8_t* u, size_t uSize, const uint8_t* v,
                                          size_t vSize, const uint8_t* w, size_t wSize,
                                          const uint8_t* tables, size_t tablesSize) {
  std::vector<uint32_t> none;
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return none;
  const size_t pixels = size_t(width) * size_t(height);
  if (format == 0 && tables == nullptr) format = 1;
  switch (format) {
    case 0: {
      std::vector<uint8_t> joined(tables, tables + tablesSize);
      joined.insert(joined.end(), u, u + uSize);
      return Jpeg(joined.data(), joined.size(), width, height);
    }
    case 1:
      return Jpeg(u, uSize, width, height);
    case 2: {
      std::vector<uint32_t> out = Jpeg(u, uSize, width, height);
      if (out.empty()) return none;
      // The alpha plane must inflate to exactly one byte per pixel.
      std::vector<uint8_t> alpha(pixels + 1);
      uLongf length = static_cast<uLongf>(alpha.size());
      const int rc = uncompress(alpha.data(), &length, v, static_cast<uLong>(vSize));
      if ((rc != Z_OK && rc != Z_BUF_ERROR) || length < pixels) return none;
      for (size_t i = 0; i < pixels; ++i)
        out[i] = (out[i] & 0x00FFFFFFu) | (uint32_t{alpha[i]} << 24);
      return out;
    }
    case 3: {
      int32_t dw = 0, dh = 0;
      uint8_t* p = PNG_DecodeImage(u, uSize, &dw, &dh, false);
      return Adopt(p, dw, dh, width, height, true);
    }
    case 4: {
      int32_t dw = 0, dh = 0;
      uint8_t* p = GIF_DecodeToRGBA(u, uSize, &dw, &dh);
      return Adopt(p, dw, dh, width, height, false);
    }
    case 5:
    case 8: {
      const size_t stride = (size_t(width) + 3) & ~size_t{3};
      const size_t entries = wSize / 4;
      if (uSize < stride * size_t(height) || entries == 0) return none;
      std::vector<uint32_t> out(pixels);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t index = u[size_t(y) * stride + size_t(x)];
          if (index >= entries) return none;
          const uint8_t* e = w + size_t{index} * 4;
          out[size_t(y) * size_t(width) + size_t(x)] =
              uint32_t{e[2]} | uint32_t{e[1]} << 8 | uint32_t{e[0]} << 16 | uint32_t{e[3]} << 24;
        }
      }
      return out;
    }
    case 6:
    case 7:
    case 9: {
      if (uSize / 4 < pixels) return none;
      std::vector<uint32_t> out(pixels);
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = u + 4 * i;
        out[i] = uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16 | uint32_t{p[3]} << 24;
      }
      return out;
    }
    default:
      return none;
  }
}
