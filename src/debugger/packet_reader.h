// A bounds-checked reader over bytes the debugger sent: every read past the end fails the
// reader (ok() false) and yields zero or nothing, never memory outside the bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace debugger {

class PacketReader {
 public:
  PacketReader(const uint8_t* bytes, size_t length, size_t start = 0)
      : p_(bytes), n_(length), at_(start <= length ? start : length) {}
  bool ok() const { return ok_; }
  size_t left() const { return ok_ ? n_ - at_ : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    Take(&v, 4);
    return v;
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() {
    uint64_t v = 0;
    Take(&v, 8);
    return v;
  }
  double F64() {
    double v = 0;
    Take(&v, 8);
    return v;
  }
  // u32 byte count (the terminating NUL included), then the bytes; the text ends at its NUL.
  std::string String() {
    const uint32_t n = U32();
    const uint8_t* b = Bytes(n);
    if (b == nullptr) return {};
    std::string s(reinterpret_cast<const char*>(b), n);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
  }
  // The next n bytes, or null when fewer are left.
  const uint8_t* Bytes(uint32_t n) {
    if (!ok_ || n > n_ - at_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* b = p_ + at_;
    at_ += n;
    return b;
  }
  // Whether `count` entries of `size` bytes can still follow (the reader fails when not).
  bool Fits(uint32_t count, size_t size) {
    if (ok_ && uint64_t{count} * size <= left()) return true;
    ok_ = false;
    return false;
  }

 private:
  void Take(void* out, size_t size) {
    if (const uint8_t* b = Bytes(static_cast<uint32_t>(size))) std::memcpy(out, b, size);
  }
  const uint8_t* p_;
  size_t n_;
  size_t at_;
  bool ok_ = true;
};

}  // namespace debugger
