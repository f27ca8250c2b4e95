// The concrete byte buffers: Buffer_Standard (fixed, grow, wrap and vertex-buffer kinds)
// and Buffer_Fast (single unsigned bytes only), plus the binary16 conversions and the
// per-type byte counts they share.
#pragma once

#include <cstdint>

#include "runtime/ibuffer.h"

// Bytes of a data type: 1, 1, 2, 2, 4, 4, 2, 4, 8, 1 for types 1..10, 8 for buffer_u64,
// and 0 for the texts (11, 13) and any other number.
int32_t Buffer_TypeSize(int type);

// binary32 -> binary16: the significand rounded to 10 bits with ties away from zero;
// magnitudes of 65520 or more and infinities give infinity, NaN gives 0x7e00 (each with
// the value's sign); below 2^-14 a subnormal truncated toward zero to a multiple of 2^-24.
uint16_t Half_FromFloat(float value);
// binary16 -> binary32, exact (subnormals, infinities and NaNs kept).
float Half_ToFloat(uint16_t half);
// A double narrowed to binary32 with IEEE round-to-nearest, written out so that values
// beyond the float range are defined (they give infinity of their sign).
float Buffer_NarrowToFloat(double value);

// Largest output Decompress produces before it gives up (outside data can claim any
// size). Returns the previous limit; values outside 1..BUFFER_MAX_SIZE are ignored.
int32_t Buffer_SetDecompressLimit(int32_t bytes);
// The limit in force (256 MiB unless changed).
int32_t Buffer_GetDecompressLimit();

// The buffer of the fixed, grow, wrap and vertex-buffer kinds; every operation of the
// slot table is implemented here and Buffer_Fast inherits all but four of them.
class Buffer_Standard : public IBuffer {
 public:
  // An empty grow buffer.
  Buffer_Standard() = default;
  // A zero-filled buffer of `size` bytes (see IBuffer's constructor).
  Buffer_Standard(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
  ~Buffer_Standard() override;

  int WriteTyped(int type, const RValue& value) override;
  int WriteBytes(int type, const void* bytes, int32_t count) override;
  int ReadTyped(int type, RValue& out) override;
  int Seek(int base, int offset) override;
  void Peek(int32_t offset, int type, RValue& out) override;
  void Poke(int32_t offset, int type, const RValue& value) override;
  bool Save(const char* fileName, int32_t offset, int32_t size) override;
  bool Load(const char* fileName, int32_t srcOffset, int32_t srcSize, int32_t destOffset) override;
  void Base64Encode(RValue& out, int32_t offset, int32_t size) override;
  bool Base64Decode(const char* text, int32_t destOffset, int32_t size) override;
  void MD5(RValue& out, int32_t offset, int32_t size) override;
  void SHA1(RValue& out, int32_t offset, int32_t size) override;
  void CRC32(RValue& out, int32_t offset, int32_t size) override;
  void Resize(int32_t newSize) override;
  void CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset) override;
  void Fill(int32_t offset, int32_t size, int type, const RValue& value, int32_t stride = -1,
            bool zeroGaps = true) override;
  void GetSurface(int32_t surface) override;
  void SetSurface(int32_t surface, int32_t offset) override;
  uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength) override;
  uint8_t* Decompress(int32_t* outLength) override;

 protected:
  // Calls fn(bytes, length) for each contiguous piece of the whole-buffer range of the
  // digests and CRC32 (a wrap buffer's range continues at offset 0 as often as needed).
  template <typename Fn>
  void ForEachPiece(int32_t offset, int32_t size, Fn&& fn);
  // Writes n bytes at offset `at` of a wrap buffer, continuing at 0 at the end.
  void PutWrapped(int64_t at, const uint8_t* bytes, int64_t n);
};

// The fast kind: buffer_u8 values only, no alignment, no wrapping, no growth. Typed
// reads give reals; other types give -4.
class Buffer_Fast : public Buffer_Standard {
 public:
  Buffer_Fast() { kind = BUFFER_FAST; }
  Buffer_Fast(int32_t size, int32_t alignment) : Buffer_Standard(size, BUFFER_FAST, alignment) {}
  ~Buffer_Fast() override;

  int WriteTyped(int type, const RValue& value) override;
  int ReadTyped(int type, RValue& out) override;
  void Peek(int32_t offset, int type, RValue& out) override;
  void Poke(int32_t offset, int type, const RValue& value) override;
};
