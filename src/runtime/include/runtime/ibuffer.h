// IBuffer: the byte buffer as the runtime sees it. The runtime only writes and
// reads typed values through it (saved games, saved globals, debugger packets);
// the concrete buffers (Buffer_Standard, Buffer_Fast) live in the data library.
#pragma once

#include <climits>
#include <cstdint>

#include "runtime/value.h"

// Buffer kinds (script constants buffer_fixed .. buffer_vbuffer).
enum BufferKind : int32_t {
  BUFFER_FIXED = 0,
  BUFFER_GROW = 1,
  BUFFER_WRAP = 2,
  BUFFER_FAST = 3,
  BUFFER_VBUFFER = 4,
  BUFFER_KIND_COUNT
};

// Buffer data types (script constants buffer_u8 .. buffer_text).
enum BufferType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,
  BUFFER_U64 = 12,
  BUFFER_TEXT = 13,
  BUFFER_TYPE_END
};

// Seek bases (buffer_seek_start, buffer_seek_relative, buffer_seek_end).
enum BufferSeek : int32_t { BUFFER_SEEK_START = 0, BUFFER_SEEK_RELATIVE = 1, BUFFER_SEEK_END = 2 };

// Largest content size: the block (size + alignment) must still fit an int32.
inline constexpr int32_t BUFFER_MAX_SIZE = INT32_MAX - 1024;

// Invariants: 0 <= usedSize <= size; data is aligned to alignment except for
// buffers that wrap existing memory; position may lie beyond size; alignPhase is
// non-zero only in wrap buffers. The base is never instantiated by itself: the
// data library's Buffer_Standard and Buffer_Fast implement the operations.
class IBuffer {
 public:
  // An empty grow buffer: no block, size 0, alignment 1, owns its (absent) data.
  IBuffer() = default;
  // A zero-filled owned block of `size` bytes aligned to the smallest power of two
  // not below `alignment` (1..1024). A size outside 0..BUFFER_MAX_SIZE gives size 0.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;
  // Frees the block when owned and clears the pointers, size and used size.
  virtual ~IBuffer();

  // Uses `bytes` unchanged (not realigned) as the contents; position, used size and
  // phase 0. With `owns` the memory-manager block is freed by the destructor.
  void InitWrapped(void* bytes, int32_t size, int32_t kind, int32_t alignment, bool owns);

  // --- Operations, in the order of the buffer's slot table ---

  // Writes one value of a data type at the (aligned) position and advances.
  // 0 ok, -1 bad type or missing text, -2 no room (fixed), -4 wrong type (fast).
  virtual int WriteTyped(int type, const RValue& value) = 0;
  // Writes `count` raw bytes (type must be buffer_u8) at the position, no alignment
  // or wrapping; 0 ok, -2 no room, -4 wrong type.
  virtual int WriteBytes(int type, const void* bytes, int32_t count) = 0;
  // Reads one value of a data type; 0 ok, -1 failure (out becomes real -3).
  virtual int ReadTyped(int type, RValue& out) = 0;
  // Moves the position relative to a BufferSeek base; returns the new position.
  virtual int Seek(int base, int offset) = 0;
  // Reads a value at an offset without touching the position; out of range leaves
  // `out` as the caller set it.
  virtual void Peek(int32_t offset, int type, RValue& out) = 0;
  // Writes a value at an offset without touching the position; out of range does
  // nothing.
  virtual void Poke(int32_t offset, int type, const RValue& value) = 0;
  // Writes the used range [offset, offset + size) as the whole file at a full
  // path the caller resolved in the save area (replaced atomically); success.
  virtual bool Save(const char* fileName, int32_t offset, int32_t size) = 0;
  // Reads the whole file at a full path the caller resolved (save area, else
  // bundle) and copies [srcOffset, srcOffset + srcSize) of it to destOffset
  // (-1 sizes mean all); false for a missing file or a URL.
  virtual bool Load(const char* fileName, int32_t srcOffset, int32_t srcSize,
                    int32_t destOffset) = 0;
  // `out` becomes the base64 text of the used range.
  virtual void Base64Encode(RValue& out, int32_t offset, int32_t size) = 0;
  // Decodes base64 text and copies `size` bytes of it (-1 all) to destOffset.
  virtual bool Base64Decode(const char* text, int32_t destOffset, int32_t size) = 0;
  // `out` becomes the lower-case hexadecimal MD5 of the range.
  virtual void MD5(RValue& out, int32_t offset, int32_t size) = 0;
  // `out` becomes the lower-case hexadecimal SHA-1 of the range.
  virtual void SHA1(RValue& out, int32_t offset, int32_t size) = 0;
  // `out` becomes the range's CRC register (no final inversion) as a real.
  virtual void CRC32(RValue& out, int32_t offset, int32_t size) = 0;
  // Reallocates to `newSize` content bytes, keeping min(old, new) and zeroing the rest.
  virtual void Resize(int32_t newSize) = 0;
  // Copies [srcOffset, srcOffset + size) of this buffer into `dest` at destOffset.
  virtual void CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset) = 0;
  // Writes a value repeatedly over a range at multiples of the alignment.
  virtual void Fill(int32_t offset, int32_t size, int type, const RValue& value,
                    int32_t stride = -1, bool zeroGaps = true) = 0;
  // Appends a surface's pixels (R, G, B, A rows) at the position.
  virtual void GetSurface(int32_t surface) = 0;
  // Uploads width x height x 4 bytes at `offset` as a surface's pixels.
  virtual void SetSurface(int32_t surface, int32_t offset) = 0;
  // A new memory-manager block holding the zlib stream of the used range, or null.
  virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength) = 0;
  // A new memory-manager block inflated from the used part, or null.
  virtual uint8_t* Decompress(int32_t* outLength) = 0;

  // --- Non-virtual companions ---

  // Raw write of itemSize x count bytes at the position (grow: exact growth; wrap:
  // continues at 0; others: clipped). Returns the bytes written.
  int32_t Write(const void* bytes, int32_t itemSize, int32_t count);
  // Raw read of up to itemSize x count bytes at the position; returns bytes read.
  int32_t Read(void* bytes, int32_t itemSize, int32_t count);
  // Writes a zero-terminated text (type 11); a null text writes an empty string.
  int WriteString(const char* text);
  // Reads a type-11 text and returns a new memory-manager copy, or null.
  char* ReadString();
  // IBuffer_CopyMemory into this buffer: may grow when a grow buffer or of size 0,
  // wraps at the destination when a wrap buffer. Returns the end offset or -1.
  int32_t CopyFromMemory(const void* bytes, int32_t length, int32_t srcOffset, int32_t count,
                         int32_t destOffset);
  // A new memory-manager block holding a range: the used range (offset clamped into
  // the used part, size < 0 meaning all of it), or with `wrapping` the whole-buffer
  // range of CRC32 and the digests. An empty range gives null and length 0.
  void CopyRange(uint8_t** outBlock, int32_t* outLength, int32_t offset, int32_t size,
                 bool wrapping);

  // Reduces a stream position into [0, size) of a wrap buffer, keeping alignPhase in
  // step so alignment stays relative to the bytes streamed through. Other kinds (and
  // size 0) return max(p, 0) clamped to int32.
  int32_t WrapPosition(int64_t p);
  // Streams n bytes into a wrap buffer (size >= 1) from `at` in [0, size),
  // continuing at 0 past the end; every wrap moves the phase on and the used
  // size follows the bytes written. Returns the position after the last byte.
  int32_t StreamWrapped(int64_t at, const uint8_t* bytes, int64_t n);
  // Rounds the position up to the alignment as typed access does (wrapping it back
  // into a wrap buffer).
  void AlignPosition();
  // Raises usedSize to `end` (never beyond size).
  void RaiseUsed(int64_t end) {
    if (end > size) end = size;
    if (end > usedSize) usedSize = int32_t(end);
  }

  uint8_t* block = nullptr;    // allocated block (freed on destruction when owned)
  int32_t blockSize = 0;       // size + alignment
  uint8_t* data = nullptr;     // first content byte (block rounded up to alignment)
  int32_t size = 0;            // content bytes
  int32_t alignment = 1;       // power of two, 1..1024
  int32_t kind = BUFFER_GROW;  // BufferKind
  int32_t position = 0;        // next typed or raw read or write
  int32_t usedSize = 0;        // one past the highest byte ever written
  int32_t alignPhase = 0;      // 0..alignment-1; non-zero only in wrap buffers
  RValue scratch;              // target of ReadString's typed read
  bool ownsData = true;        // the destructor frees the block
  int32_t inFlight = 0;        // pending asynchronous loads targeting this buffer
  // Sounds made from this buffer that play its bytes in place (audio owns the count).
  int32_t soundCount = 0;

  // Gives up an owned block (freed, or handed to the block keeper while sounds use it).
  // `dying` tells the keeper that this buffer is being destroyed.
  void ReleaseBlock(uint8_t* oldBlock, bool dying);
};

// While a buffer's soundCount is above 0, a block it gives up (deletion, resize, growth) goes
// to the keeper, which frees it later (true) or declines (false: freed now). The keeper also
// hears of the buffer's destruction (a null block when the buffer owns none).
void IBuffer_SetBlockKeeper(bool (*keeper)(IBuffer* buffer, uint8_t* block, bool dying));

// The smallest power of two not below `request`, within 1..1024.
int32_t Buffer_AlignmentFor(int32_t request);

// One typed number at the position (buffer_s32, buffer_f64), as saved games and saved state
// write them: false when it does not fit (writes) or is not there (reads). A stored s32 reads
// through the quiet 32-bit conversion.
bool IBuffer_PutS32(IBuffer& buffer, int32_t number);
bool IBuffer_PutF64(IBuffer& buffer, double number);
bool IBuffer_GetS32(IBuffer& buffer, int32_t* number);
bool IBuffer_GetF64(IBuffer& buffer, double* number);

// Copies `count` bytes (< 0: all) from `source` (length `length`, starting at
// srcOffset) into `dest` at destOffset. Source wrapping reduces srcOffset modulo
// the length and continues at 0; otherwise the range is clamped to the source.
// A grow destination with `mayGrow` is enlarged to fit exactly; other destinations
// clip (or wrap with `destWraps`). Raises the destination's used size. Returns the
// destination end offset (reduced into the buffer when it wrapped) or -1.
int32_t IBuffer_CopyMemory(IBuffer* dest, const void* source, int32_t length, int32_t srcOffset,
                           int32_t count, int32_t destOffset, bool mayGrow, bool destWraps,
                           bool srcWraps);
// The same copy rule into a plain memory block (never growing). Returns the end
// offset in the destination or -1 (null or empty blocks, or a non-wrapping
// destination offset at or past its end).
int32_t IBuffer_CopyToMemory(void* dest, int32_t destLength, const void* source, int32_t length,
                             int32_t srcOffset, int32_t count, int32_t destOffset, bool destWraps,
                             bool srcWraps);
