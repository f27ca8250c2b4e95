// A deliberately small FORM reader for the builder's tests: walks the chunks and reads fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace formtest {

struct Chunk {
  std::string tag;
  uint32_t body = 0;  // file offset of the body
  uint32_t size = 0;  // body length
};

struct Form {
  std::string error;  // empty when the walk reached the end of the file exactly
  uint32_t form_length = 0;
  std::vector<Chunk> chunks;

  // Body offset of the first chunk with this tag, or 0 when there is none.
  uint32_t Body(const std::string& tag) const {
    for (const auto& c : chunks) {
      if (c.tag == tag) return c.body;
    }
    return 0;
  }
  uint32_t Size(const std::string& tag) const {
    for (const auto& c : chunks) {
      if (c.tag == tag) return c.size;
    }
    return 0;
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> t;
    for (const auto& c : chunks)
      t.push_back(c.tag);
    return t;
  }
};

// Field readers; a read past the end yields 0 and sets *bad, so a test fails, never crashes.
class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}

  bool bad() const { return bad_; }
  size_t size() const { return b_.size(); }

  uint32_t U32(size_t off) const {
    if (off + 4 > b_.size()) return Bad();
    return uint32_t{b_[off]} | uint32_t{b_[off + 1]} << 8 | uint32_t{b_[off + 2]} << 16 |
           uint32_t{b_[off + 3]} << 24;
  }
  int32_t I32(size_t off) const { return static_cast<int32_t>(U32(off)); }
  uint16_t U16(size_t off) const {
    if (off + 2 > b_.size()) return static_cast<uint16_t>(Bad());
    return static_cast<uint16_t>(b_[off] | b_[off + 1] << 8);
  }
  uint8_t U8(size_t off) const { return off < b_.size() ? b_[off] : static_cast<uint8_t>(Bad()); }
  uint64_t U64(size_t off) const { return U32(off) | uint64_t{U32(off + 4)} << 32; }
  float F32(size_t off) const {
    uint32_t v = U32(off);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  // NUL-terminated text at a file offset; "<null>" for offset 0.
  std::string Text(uint32_t off) const {
    if (off == 0) return "<null>";
    std::string s;
    for (size_t i = off; i < b_.size(); ++i) {
      if (b_[i] == 0) return s;
      s += static_cast<char>(b_[i]);
    }
    Bad();
    return s;
  }
  // Text of a field holding a text offset.
  std::string TextAt(size_t field) const { return Text(U32(field)); }

 private:
  uint32_t Bad() const {
    bad_ = true;
    return 0;
  }
  const std::vector<uint8_t>& b_;
  mutable bool bad_ = false;
};

inline Form ReadForm(const std::vector<uint8_t>& data) {
  Form f;
  Bytes b(data);
  if (data.size() < 8 || std::memcmp(data.data(), "FORM", 4) != 0) {
    f.error = "no FORM header";
    return f;
  }
  f.form_length = b.U32(4);
  if (f.form_length != data.size() - 8) f.error = "FORM length is not the file size less 8";
  size_t pos = 8;
  while (pos < data.size()) {
    if (pos + 8 > data.size()) {
      f.error = "chunk header cut off";
      return f;
    }
    Chunk c{std::string(reinterpret_cast<const char*>(&data[pos]), 4),
            static_cast<uint32_t>(pos + 8), b.U32(pos + 4)};
    if (uint64_t{c.body} + c.size > data.size()) {
      f.error = "chunk " + c.tag + " runs past the end";
      return f;
    }
    f.chunks.push_back(c);
    pos = c.body + c.size;
  }
  return f;
}

// Text of string-table entry i: the record is {length, characters, 0}.
inline std::string StringEntry(const Bytes& b, const Form& f, uint32_t i) {
  uint32_t strg = f.Body("STRG");
  if (i >= b.U32(strg)) return "<out of range>";
  uint32_t rec = b.U32(strg + 4 + 4 * i);
  std::string s = b.Text(rec + 4);
  if (s.size() != b.U32(rec)) return "<length mismatch>";
  return s;
}

}  // namespace formtest
