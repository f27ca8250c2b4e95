// Typed access to byte buffers: encoding of the thirteen data types, typed reads and
// writes with alignment and wrapping, peeks, pokes, seeks, fills, resizing and copies.
#include "data/buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/memory.h"

static_assert(std::endian::native == std::endian::little,
              "buffer values are stored little-endian by plain copies");

namespace {

// One value encoded for storage. Numbers are held in `bytes`; texts point at the value's
// own text (which outlives the encoding).
struct Encoded {
  uint8_t bytes[8] = {};
  const uint8_t* ptr = bytes;  // first byte to store
  int64_t n = 0;               // bytes to store
  bool ok = false;             // false: bad type or a text type without text
};

// Encodes `value` as data type `type`. `fill` selects the fill form, where the 16- and
// 32-bit types all take the signed 32-bit conversion. Conversion errors are raised by the
// argument getters before anything is stored.
Encoded Encode(int type, const RValue& value, bool fill = false) {
  Encoded e;
  auto store = [&e](const void* p, int n) {
    std::memcpy(e.bytes, p, size_t(n));
    e.n = n;
    e.ok = true;
  };
  switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: {
      const uint8_t b = uint8_t(Arg_GetInt32(&value, 0));
      store(&b, 1);
      break;
    }
    case BUFFER_U16: {
      const uint16_t h =
          uint16_t(fill ? uint32_t(Arg_GetInt32(&value, 0)) : Arg_GetUInt32(&value, 0));
      store(&h, 2);
      break;
    }
    case BUFFER_S16: {
      const uint16_t h = uint16_t(Arg_GetInt32(&value, 0));
      store(&h, 2);
      break;
    }
    case BUFFER_U32: {
      const uint32_t w = fill ? uint32_t(Arg_GetInt32(&value, 0)) : Arg_GetUInt32(&value, 0);
      store(&w, 4);
      break;
    }
    case BUFFER_S32: {
      const int32_t w = Arg_GetInt32(&value, 0);
      store(&w, 4);
      break;
    }
    case BUFFER_F16: {
      const uint16_t h = Half_FromFloat(Buffer_NarrowToFloat(Arg_GetReal(&value, 0)));
      store(&h, 2);
      break;
    }
    case BUFFER_F32: {
      const float f = Buffer_NarrowToFloat(Arg_GetReal(&value, 0));
      store(&f, 4);
      break;
    }
    case BUFFER_F64: {
      const double d = Arg_GetReal(&value, 0);
      store(&d, 8);
      break;
    }
    case BUFFER_BOOL: {
      const uint8_t b = Arg_GetBool(&value, 0) ? 1 : 0;
      store(&b, 1);
      break;
    }
    case BUFFER_U64: {
      const int64_t q = RValue_ToInt64(value);
      store(&q, 8);
      break;
    }
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = RValue_GetCString(value);
      if (text == nullptr) break;
      e.ptr = reinterpret_cast<const uint8_t*>(text);
      e.n = int64_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
      e.ok = true;
      break;
    }
    default:
      break;
  }
  return e;
}

// Decodes the Buffer_TypeSize(type) bytes at `p` into `out` (numeric types only).
void Decode(int type, const uint8_t* p, RValue& out) {
  switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL:
      RValue_SetInt32(out, p[0]);
      break;
    case BUFFER_S8:
      RValue_SetInt32(out, int8_t(p[0]));
      break;
    case BUFFER_U16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      RValue_SetInt32(out, v);
      break;
    }
    case BUFFER_S16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      RValue_SetInt32(out, v);
      break;
    }
    case BUFFER_U32: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      RValue_SetInt64(out, v);
      break;
    }
    case BUFFER_S32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      RValue_SetInt32(out, v);
      break;
    }
    case BUFFER_F16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      RValue_SetReal(out, Half_ToFloat(v));
      break;
    }
    case BUFFER_F32: {
      float v;
      std::memcpy(&v, p, 4);
      RValue_SetReal(out, v);
      break;
    }
    case BUFFER_F64: {
      double v;
      std::memcpy(&v, p, 8);
      RValue_SetReal(out, v);
      break;
    }
    case BUFFER_U64: {
      int64_t v;
      std::memcpy(&v, p, 8);
      RValue_SetInt64(out, v);
      break;
    }
    default:
      break;
  }
}

// `out` becomes a string of the bytes from `start` up to the first 0 byte before `end` (or
// up to `end`). Returns the number of bytes taken.
int64_t TakeText(const uint8_t* start, const uint8_t* end, RValue& out) {
  if (start >= end) {  // nothing to scan (also an empty buffer without a block)
    RValue_SetString(out, "");
    return 0;
  }
  const void* zero = std::memchr(start, 0, size_t(end - start));
  const uint8_t* stop = zero != nullptr ? static_cast<const uint8_t*>(zero) : end;
  const std::string text(reinterpret_cast<const char*>(start), size_t(stop - start));
  RValue_SetString(out, text.c_str());
  return stop - start;
}

bool ValidType(int type) {
  return type >= BUFFER_U8 && type <= BUFFER_TEXT;
}

}  // namespace

// ---------------------------------------------------------------------------
// Types and binary16
// ---------------------------------------------------------------------------

int32_t Buffer_TypeSize(int type) {
  static constexpr int32_t kSizes[BUFFER_TYPE_END] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
  return type >= 0 && type < BUFFER_TYPE_END ? kSizes[type] : 0;
}

float Buffer_NarrowToFloat(double value) {
  return Real_NarrowToFloat(value);
}

uint16_t Half_FromFloat(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent == 0xFF) return mantissa != 0 ? uint16_t(sign | 0x7e00) : uint16_t(sign | 0x7c00);
  const int unbiased = int(exponent) - 127;
  if (unbiased >= -14) {
    // Adding the highest dropped bit rounds ties away from zero; a carry out of the
    // significand moves into the exponent, and past the largest exponent gives infinity.
    const uint32_t rounded = (uint32_t(unbiased + 15) << 10) + ((mantissa + 0x1000) >> 13);
    return rounded >= 0x7c00 ? uint16_t(sign | 0x7c00) : uint16_t(sign | rounded);
  }
  if (exponent == 0) return sign;  // binary32 subnormals are far below 2^-24
  // (1.mantissa) x 2^unbiased in units of 2^-24, truncated toward zero.
  const int shift = -unbiased - 1;
  if (shift > 24) return sign;
  return uint16_t(sign | ((mantissa | 0x800000) >> shift));
}

float Half_ToFloat(uint16_t half) {
  const uint32_t sign = uint32_t(half & 0x8000) << 16;
  const uint32_t exponent = (half >> 10) & 0x1F;
  const uint32_t mantissa = half & 0x3FF;
  if (exponent == 0) {
    const float magnitude = std::ldexp(float(mantissa), -24);
    return sign != 0 ? -magnitude : magnitude;
  }
  if (exponent == 0x1F) return std::bit_cast<float>(sign | 0x7F800000 | mantissa << 13);
  return std::bit_cast<float>(sign | (exponent - 15 + 127) << 23 | mantissa << 13);
}

// ---------------------------------------------------------------------------
// Buffer_Standard: typed access
// ---------------------------------------------------------------------------

Buffer_Standard::~Buffer_Standard() = default;

void Buffer_Standard::PutWrapped(int64_t at, const uint8_t* bytes, int64_t n) {
  at %= size;
  while (n > 0) {
    const int64_t run = std::min<int64_t>(n, size - at);
    std::memcpy(data + at, bytes, size_t(run));
    RaiseUsed(at + run);
    bytes += run;
    n -= run;
    at = 0;
  }
}

int Buffer_Standard::WriteTyped(int type, const RValue& value) {
  AlignPosition();
  if (position >= size && kind != BUFFER_GROW) return -2;
  if (!ValidType(type)) return -1;
  const Encoded e = Encode(type, value);
  if (!e.ok) return -1;
  const int64_t end = int64_t(position) + e.n;
  if (end > size) {
    if (kind == BUFFER_GROW) {
      if (end > BUFFER_MAX_SIZE) return -2;
      int64_t grown = size == 0 ? end : size;
      while (grown < end)
        grown *= 2;
      Resize(int32_t(std::min<int64_t>(grown, BUFFER_MAX_SIZE)));
      if (end > size) return -2;
    } else if (kind != BUFFER_WRAP) {
      return -2;
    }
  }
  if (kind == BUFFER_WRAP) {
    // Byte runs up to the end, continuing at 0; every wrap of the position moves the
    // phase on so alignment stays relative to the bytes streamed through.
    position = StreamWrapped(position, e.ptr, e.n);
    return 0;
  }
  std::memcpy(data + position, e.ptr, size_t(e.n));
  position = int32_t(end);
  RaiseUsed(end);
  return 0;
}

int Buffer_Standard::WriteBytes(int type, const void* bytes, int32_t count) {
  if (type != BUFFER_U8) return -4;
  if (count < 0 || (count > 0 && bytes == nullptr)) return -2;
  const int64_t start = std::max<int32_t>(position, 0);
  const int64_t end = start + count;
  if (end > size) {
    if (kind != BUFFER_GROW || end > BUFFER_MAX_SIZE) return -2;
    Resize(int32_t(std::min<int64_t>(std::max<int64_t>(int64_t(size) * 2, end), BUFFER_MAX_SIZE)));
    if (end > size) return -2;
  }
  if (count > 0) std::memcpy(data + start, bytes, size_t(count));
  position = int32_t(end);
  RaiseUsed(end);
  return 0;
}

int Buffer_Standard::ReadTyped(int type, RValue& out) {
  RValue_SetReal(out, 0);
  AlignPosition();
  if (position < size) {
    if (!ValidType(type)) return -1;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
      const int64_t taken = TakeText(data + position, data + size, out);
      position = int32_t(position + taken + 1);
      return 0;
    }
    const int32_t n = Buffer_TypeSize(type);
    uint8_t bytes[8];
    if (kind == BUFFER_WRAP) {
      int64_t at = position;
      for (int32_t i = 0; i < n; ++i) {
        bytes[i] = data[at++];
        if (at == size) at = WrapPosition(at);
      }
      position = int32_t(at);
      Decode(type, bytes, out);
      return 0;
    }
    if (int64_t(position) + n <= size) {
      Decode(type, data + position, out);
      position += n;
      return 0;
    }
  }
  RValue_SetReal(out, -3);
  return -1;
}

int Buffer_Standard::Seek(int base, int offset) {
  const int64_t clamped = std::max(offset, 0);
  switch (base) {
    case BUFFER_SEEK_START:
      alignPhase = 0;
      position = int32_t(clamped);
      break;
    case BUFFER_SEEK_RELATIVE:
      position = WrapPosition(int64_t(position) + offset);
      break;
    case BUFFER_SEEK_END:
      alignPhase = 0;
      position = int32_t(size - std::min<int64_t>(size, clamped));
      break;
    default:
      break;
  }
  return position;
}

void Buffer_Standard::Peek(int32_t offset, int type, RValue& out) {
  if (offset < 0 || !ValidType(type)) return;
  const int32_t n = Buffer_TypeSize(type);
  int64_t at = offset;
  if (kind == BUFFER_WRAP) {
    if (size <= 0) return;
    at %= size;
  } else if (at > int64_t(size) - n) {
    return;
  }
  if (type == BUFFER_STRING || type == BUFFER_TEXT) {
    TakeText(data + at, data + size, out);
    return;
  }
  uint8_t bytes[8];
  for (int32_t i = 0; i < n; ++i)
    bytes[i] = data[(at + i) % size];
  Decode(type, bytes, out);
}

void Buffer_Standard::Poke(int32_t offset, int type, const RValue& value) {
  if (offset < 0 || !ValidType(type)) return;
  if (kind == BUFFER_WRAP && size <= 0) return;
  const Encoded e = Encode(type, value);
  if (!e.ok) return;
  if (kind == BUFFER_WRAP) {
    PutWrapped(offset, e.ptr, e.n);
    return;
  }
  if (int64_t(offset) + e.n > size) return;
  std::memcpy(data + offset, e.ptr, size_t(e.n));
  RaiseUsed(int64_t(offset) + e.n);
}

// ---------------------------------------------------------------------------
// Buffer_Standard: fills, resizing and copies
// ---------------------------------------------------------------------------

void Buffer_Standard::Fill(int32_t offset, int32_t length, int type, const RValue& value,
                           int32_t stride, bool zeroGaps) {
  if (size <= 0 || !ValidType(type)) return;
  const Encoded e = Encode(type, value, /*fill=*/true);
  if (!e.ok || e.n == 0) return;  // an empty text has nothing to repeat
  int64_t start = offset;
  int64_t count = length < 0 ? size : length;
  if (kind == BUFFER_WRAP) {
    start = ((start % size) + size) % size;
  } else {
    if (start < 0 || start >= size) return;
    count = std::min<int64_t>(count, size - start);
  }
  static constexpr uint8_t kZeros[1024] = {};
  auto put = [&](int64_t at, const uint8_t* bytes, int64_t n) {
    if (kind == BUFFER_WRAP) {
      PutWrapped(at, bytes, n);
    } else {
      std::memcpy(data + at, bytes, size_t(n));
      RaiseUsed(at + n);
    }
  };
  // Values go only to multiples of the alignment; the gaps between them are zeroed. A tail
  // too short for a whole value is left as it was.
  const int64_t a = alignment;
  const int64_t end = start + count;
  int64_t at = start;
  while (at < end) {
    const int64_t misalign = at % a;
    if (misalign != 0) {
      const int64_t gap = std::min(a - misalign, end - at);
      if (zeroGaps) put(at, kZeros, gap);
      at += gap;
      continue;
    }
    if (e.n > end - at) break;
    put(at, e.ptr, e.n);
    at += e.n;
  }
}

void Buffer_Standard::Resize(int32_t newSize) {
  if (newSize < 0 || newSize > BUFFER_MAX_SIZE) return;
  const int32_t newBlockSize = newSize + alignment;
  uint8_t* newBlock =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(newBlockSize), __FILE__, __LINE__, false));
  // A failed allocation (already reported, errors suppressed) leaves the buffer as it was;
  // growing callers see the size unchanged and refuse the write.
  if (newBlock == nullptr) return;
  const uintptr_t mask = uintptr_t(alignment) - 1;
  uint8_t* newData =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(newBlock) + mask) & ~mask);
  const int32_t kept = std::min(size, newSize);
  if (kept > 0) std::memcpy(newData, data, size_t(kept));
  std::memset(newData + kept, 0, size_t(newSize - kept));
  if (ownsData && block != nullptr) ReleaseBlock(block, false);
  block = newBlock;
  blockSize = newBlockSize;
  data = newData;
  size = newSize;
  ownsData = true;
  if (position >= newSize) {
    position = 0;
    alignPhase = 0;
  }
  usedSize = std::min(std::max(position, usedSize), newSize);
}

void Buffer_Standard::CopyTo(int32_t srcOffset, int32_t length, IBuffer* dest, int32_t destOffset) {
  if (dest == nullptr) return;
  IBuffer_CopyMemory(dest, data, size, srcOffset, length, destOffset,
                     dest->kind == BUFFER_GROW || dest->size == 0, dest->kind == BUFFER_WRAP,
                     kind == BUFFER_WRAP);
}

// ---------------------------------------------------------------------------
// Buffer_Fast
// ---------------------------------------------------------------------------

Buffer_Fast::~Buffer_Fast() = default;

int Buffer_Fast::WriteTyped(int type, const RValue& value) {
  if (type != BUFFER_U8) return -4;
  if (position < 0 || position >= size) return -2;
  data[position] = uint8_t(Arg_GetInt32(&value, 0));
  ++position;
  RaiseUsed(position);
  return 0;
}

int Buffer_Fast::ReadTyped(int type, RValue& out) {
  RValue_SetReal(out, 0);
  if (type != BUFFER_U8) return -4;
  if (position < 0 || position >= size) return -2;
  RValue_SetReal(out, data[position++]);
  return 0;
}

void Buffer_Fast::Peek(int32_t offset, int type, RValue& out) {
  RValue_SetReal(out, 0);
  if (type == BUFFER_U8 && offset >= 0 && offset < size) RValue_SetReal(out, data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int type, const RValue& value) {
  if (type != BUFFER_U8 || offset < 0 || offset >= size) return;
  data[offset] = uint8_t(Arg_GetInt32(&value, 0));
  RaiseUsed(int64_t(offset) + 1);
}
