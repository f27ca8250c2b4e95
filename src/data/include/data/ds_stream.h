// CStream, the growable byte stream behind the ds text forms (and compressed image data), and
// the value record that every container's text form is made of.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// A little-endian byte stream. Invariants: position >= 0; data holds `size` bytes (null when
// size is 0); a borrowed stream never frees data. Writes grow the data by doubling, so size can
// exceed the bytes written; the written bytes are those before the position.
class CStream {
 public:
  explicit CStream(int64_t initialSize = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Frees the data unless borrowed; size 0, position unchanged.
  void Free();
  int64_t GetSize() const { return size_; }
  int64_t GetPosition() const { return position_; }
  // Bytes between the position and the end (0 when the position is past it).
  int64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
  const uint8_t* Data() const { return data_; }
  // Origin 0: absolute; 1: relative; 2: from the size; any other origin keeps the position.
  // Returns the new position. A position below 0 is clamped to 0.
  int64_t Seek(int64_t offset, int32_t origin);

  // Appends n bytes at the position; returns n, or 0 for n <= 0, null bytes or no storage.
  int64_t Write(const void* bytes, int64_t n);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  // int32 byte length (0 for null), then the bytes.
  void WriteString(const char* text);

  // Copies min(n, remaining) bytes; returns the count copied.
  int64_t Read(void* dest, int64_t n);
  // The value at the position, advancing; 0 without advancing when it is at or past the end.
  // A number whose bytes run past the end takes the bytes that exist (missing high bytes 0).
  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadDouble();
  // int32 length n; null for n <= 0; otherwise a new zeroed memory-manager text of the bytes
  // that exist (at most n). The caller frees it.
  char* ReadString();

  // Checked forms for outside input: false, without advancing, unless all bytes are there.
  bool TryReadInt32(int32_t* out);
  bool TryReadInt64(int64_t* out);
  bool TryReadDouble(double* out);

  // A new text of 2 x position uppercase hexadecimal digits (caller frees), null when the
  // position is 0.
  char* ToHex() const;
  // Replaces the data with the bytes of the leading run of hexadecimal digit pairs (either
  // case); position 0. An empty or null text leaves the stream unchanged.
  void FromHex(const char* text);

  // Inflates a zlib stream: an int32 length N at the position and N bytes after it, or (N = 0)
  // the whole data. Returns a new stream at position 0, or null when inflating fails.
  CStream* ZDecompressStream();

  // A view over someone else's bytes (never freed by this stream).
  void Borrow(uint8_t* data, int64_t size);

  // Array elements a reader may still allocate from this stream's data: every element of a
  // valid record takes at least 4 bytes, so a record can never need more than size / 4 in all.
  // False (nothing taken) when n would exceed what is left.
  bool TakeElementBudget(int64_t n);

 private:
  bool Reserve(int64_t n);

  bool borrowed_ = false;       // data belongs to someone else
  int64_t size_ = 0;            // bytes allocated
  int64_t position_ = 0;        // read/write position
  uint8_t* data_ = nullptr;     // memory-manager block (or borrowed bytes)
  int64_t elementBudget_ = -1;  // array elements readers may still take; -1 until first use
};

// Value record modes of the text-form reader.
enum DsReadMode : int32_t {
  DS_READ_V3 = 0,      // version 3 (header x03)
  DS_READ_LEGACY = 1,  // the read built-ins' legacy argument: kind, double, string per value
  DS_READ_V1 = 2,      // header x01: only reals, strings and row arrays carry a payload
  DS_READ_V2 = 3,      // header x02: arrays carry a row count
  DS_READ_MODE_COUNT
};

// Writes the value's 24-bit kind and its version-3 payload. Pointers are written as 0 (an
// address never leaves the process); an array met again inside itself, or nested deeper than a
// read follows, is written as undefined.
void WriteValue(CStream& stream, const RValue& value);
// Reads one record into `value` (fully released first). Outside input: false, with the value
// undefined, when the record is truncated, a count does not fit in what remains, or arrays nest
// too deep. A pointer record becomes undefined, never a pointer.
bool ReadValue(RValue& value, CStream& stream, int32_t mode);
// The reader mode for a container header (x01, x02, x03 -> V1, V2, V3), honouring the legacy
// flag; -1 when the header is not one of kind x 100 + 1..3.
int32_t DsRead_ModeForHeader(int32_t header, int32_t kind, bool legacy);
