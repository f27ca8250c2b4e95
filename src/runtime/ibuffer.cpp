// The buffer base: construction over owned or wrapped memory, raw reads and writes,
// the range copies shared by every buffer kind, and the string helpers the runtime
// uses for saved games and debugger packets.
#include "runtime/ibuffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "runtime/error.h"

namespace {

// The first multiple of `alignment` at or above `address`.
uint8_t* AlignUp(uint8_t* address, int32_t alignment) {
  const uintptr_t a = uintptr_t(alignment);
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(address) + a - 1) & ~(a - 1));
}

// A destination resolved for one copy: its bytes, size and the buffer whose used size the
// copy raises (null for plain memory).
struct CopyTarget {
  uint8_t* bytes;
  int32_t size;
  IBuffer* buffer;
};

// Copies n bytes piece by piece: each piece is the longest run that reaches neither end of a
// wrapping side; the wrapped side continues at 0. `a` and `d` are already inside their
// blocks (non-wrapping sides have had n clipped). Returns the end offset in the destination.
int32_t CopyPieces(const CopyTarget& to, int64_t d, const uint8_t* source, int64_t length,
                   int64_t a, int64_t n, bool destWraps, bool srcWraps) {
  bool wrapped = false;
  // A wrapping destination keeps only the last to.size bytes of a longer copy. When source
  // and destination do not overlap, the earlier bytes are skipped (same result, bounded
  // work: a script may ask for billions of bytes into a small wrap buffer).
  const uint8_t* destEnd = to.bytes + to.size;
  if (destWraps && n > to.size && (source + length <= to.bytes || source >= destEnd)) {
    const int64_t skip = n - to.size;
    if (to.buffer != nullptr) to.buffer->RaiseUsed(to.size);
    d = (d + skip) % to.size;
    a = srcWraps ? (a + skip) % length : a + skip;
    n = to.size;
    wrapped = true;
  }
  while (n > 0) {
    if (destWraps && d >= to.size) {
      d = 0;
      wrapped = true;
    }
    if (srcWraps && a >= length) {
      a = 0;
      wrapped = true;
    }
    int64_t run = n;
    if (destWraps) run = std::min(run, int64_t(to.size) - d);
    if (srcWraps) run = std::min(run, length - a);
    std::memmove(to.bytes + d, source + a, size_t(run));
    d += run;
    a += run;
    n -= run;
    if (to.buffer != nullptr) to.buffer->RaiseUsed(d);
  }
  if (wrapped && to.size > 0) d %= to.size;
  return int32_t(d);
}

// Step common to both copies: resolves the source start and count. Returns false when there
// is nothing to copy from.
bool ResolveSource(const void* source, int32_t length, int32_t srcOffset, int32_t count,
                   bool srcWraps, int64_t* a, int64_t* n) {
  if (source == nullptr || length < 1) return false;
  *n = count < 0 ? length : count;
  if (srcWraps) {
    *a = ((int64_t(srcOffset) % length) + length) % length;
  } else {
    *a = std::clamp<int64_t>(srcOffset, 0, length - 1);
    *n = std::min<int64_t>(*n, length - *a);
  }
  return true;
}

}  // namespace

int32_t Buffer_AlignmentFor(int32_t request) {
  int32_t alignment = 1;
  while (alignment < request && alignment < 1024)
    alignment <<= 1;
  return alignment;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

IBuffer::IBuffer(int32_t size_, int32_t kind_, int32_t alignment_) {
  if (size_ < 0 || size_ > BUFFER_MAX_SIZE) size_ = 0;
  alignment = Buffer_AlignmentFor(alignment_);
  kind = kind_;
  blockSize = size_ + alignment;
  block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(blockSize), __FILE__, __LINE__, true));
  ownsData = true;
  if (block == nullptr) {  // reported by the allocator (errors suppressed): an empty buffer
    blockSize = 0;
    return;
  }
  data = AlignUp(block, alignment);
  size = size_;
}

namespace {
bool (*g_blockKeeper)(IBuffer*, uint8_t*, bool) = nullptr;
}  // namespace

void IBuffer_SetBlockKeeper(bool (*keeper)(IBuffer*, uint8_t*, bool)) {
  g_blockKeeper = keeper;
}

void IBuffer::ReleaseBlock(uint8_t* oldBlock, bool dying) {
  if (soundCount > 0 && g_blockKeeper && g_blockKeeper(this, oldBlock, dying)) return;
  if (oldBlock != nullptr) MemoryManager_Free(oldBlock);
}

IBuffer::~IBuffer() {
  ReleaseBlock(ownsData ? block : nullptr, true);
  block = nullptr;
  data = nullptr;
  size = 0;
  usedSize = 0;
}

void IBuffer::InitWrapped(void* bytes, int32_t size_, int32_t kind_, int32_t alignment_,
                          bool owns) {
  if (ownsData && block != nullptr && block != bytes) ReleaseBlock(block, false);
  block = static_cast<uint8_t*>(bytes);
  data = block;
  size = size_ < 0 ? 0 : size_;
  blockSize = size;
  kind = kind_;
  alignment = Buffer_AlignmentFor(alignment_);
  position = 0;
  usedSize = 0;
  alignPhase = 0;
  ownsData = owns;
}

// ---------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------

int32_t IBuffer::WrapPosition(int64_t p) {
  if (kind != BUFFER_WRAP || size <= 0) return int32_t(std::clamp<int64_t>(p, 0, INT32_MAX));
  const int64_t a = alignment;
  const int64_t sizeMod = size % a;
  if (p >= size) {
    const int64_t wraps = p / size;
    p -= wraps * size;
    alignPhase = int32_t((alignPhase + (wraps % a) * sizeMod) % a);
  } else if (p < 0) {
    const int64_t wraps = (-p + size - 1) / size;
    p += wraps * size;
    alignPhase = int32_t((alignPhase + (wraps % a) * ((a - sizeMod) % a)) % a);
  }
  return int32_t(p);
}

void IBuffer::AlignPosition() {
  const int64_t a = alignment;
  const int64_t p = std::max<int32_t>(position, 0);
  const int64_t aligned = (p + alignPhase + a - 1) / a * a - alignPhase;
  position = WrapPosition(aligned);
}

// ---------------------------------------------------------------------------
// Raw reads and writes
// ---------------------------------------------------------------------------

int32_t IBuffer::Write(const void* bytes, int32_t itemSize, int32_t count) {
  int64_t n = int64_t(itemSize) * count;
  if (n <= 0 || bytes == nullptr) {
    RaiseUsed(position);
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  if (kind == BUFFER_WRAP && size >= 1) {
    position = StreamWrapped(WrapPosition(position), in, n);
    return int32_t(n);
  }
  const int64_t start = std::max<int32_t>(position, 0);
  if (kind == BUFFER_GROW) {
    if (start >= BUFFER_MAX_SIZE) return 0;
    n = std::min<int64_t>(n, BUFFER_MAX_SIZE - start);
    if (start + n > size) Resize(int32_t(start + n));
    if (start + n > size) return 0;  // the resize was refused
  } else {
    if (size == 0 || start >= size) return 0;
    n = std::min<int64_t>(n, size - start);
  }
  std::memcpy(data + start, in, size_t(n));
  position = int32_t(start + n);
  RaiseUsed(position);
  return int32_t(n);
}

int32_t IBuffer::StreamWrapped(int64_t at, const uint8_t* bytes, int64_t n) {
  while (n > 0) {
    const int64_t run = std::min<int64_t>(n, size - at);
    std::memcpy(data + at, bytes, size_t(run));
    bytes += run;
    n -= run;
    at += run;
    RaiseUsed(at);
    if (at == size && n > 0) at = WrapPosition(at);
  }
  return WrapPosition(at);
}

int32_t IBuffer::Read(void* bytes, int32_t itemSize, int32_t count) {
  int64_t n = int64_t(itemSize) * count;
  if (n <= 0 || bytes == nullptr) return 0;
  uint8_t* out = static_cast<uint8_t*>(bytes);
  if (kind == BUFFER_WRAP && size >= 1) {
    int64_t at = WrapPosition(position);
    const int64_t total = n;
    while (n > 0) {
      if (at == size) at = WrapPosition(at);
      const int64_t run = std::min<int64_t>(n, size - at);
      std::memcpy(out, data + at, size_t(run));
      out += run;
      n -= run;
      at += run;
    }
    position = WrapPosition(at);
    return int32_t(total);
  }
  const int64_t start = std::max<int32_t>(position, 0);
  if (start >= size) return 0;
  n = std::min<int64_t>(n, size - start);
  std::memcpy(out, data + start, size_t(n));
  position = int32_t(start + n);
  return int32_t(n);
}

// ---------------------------------------------------------------------------
// Range copies
// ---------------------------------------------------------------------------

int32_t IBuffer_CopyMemory(IBuffer* dest, const void* source, int32_t length, int32_t srcOffset,
                           int32_t count, int32_t destOffset, bool mayGrow, bool destWraps,
                           bool srcWraps) {
  int64_t a = 0;
  int64_t n = 0;
  if (dest == nullptr || !ResolveSource(source, length, srcOffset, count, srcWraps, &a, &n)) {
    return -1;
  }
  const uint8_t* from = static_cast<const uint8_t*>(source);
  int64_t d = std::max<int32_t>(destOffset, 0);
  uint8_t* heldCopy = nullptr;  // the source when it lives in the block a resize frees
  if (mayGrow && dest->kind == BUFFER_GROW) {
    destWraps = false;
    if (d + n > BUFFER_MAX_SIZE) return -1;
    if (d + n > dest->size) {
      const uint8_t* blockEnd = dest->block + dest->blockSize;
      if (dest->block != nullptr && from < blockEnd && from + length > dest->block) {
        heldCopy =
            static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, false));
        std::memcpy(heldCopy, from, size_t(length));
        from = heldCopy;
      }
      dest->Resize(int32_t(d + n));
      if (d + n > dest->size) {  // the resize was refused
        MemoryManager_Free(heldCopy);
        return -1;
      }
    }
  } else {
    if (dest->size < 1) return -1;
    if (!destWraps) {
      if (d >= dest->size) return -1;
      n = std::min<int64_t>(n, dest->size - d);
    } else {
      d = ((int64_t(destOffset) % dest->size) + dest->size) % dest->size;
    }
  }
  const int32_t end =
      CopyPieces({dest->data, dest->size, dest}, d, from, length, a, n, destWraps, srcWraps);
  MemoryManager_Free(heldCopy);
  return end;
}

int32_t IBuffer_CopyToMemory(void* dest, int32_t destLength, const void* source, int32_t length,
                             int32_t srcOffset, int32_t count, int32_t destOffset, bool destWraps,
                             bool srcWraps) {
  int64_t a = 0;
  int64_t n = 0;
  if (dest == nullptr || destLength < 1 ||
      !ResolveSource(source, length, srcOffset, count, srcWraps, &a, &n)) {
    return -1;
  }
  int64_t d = std::max<int32_t>(destOffset, 0);
  if (!destWraps) {
    if (d >= destLength) return -1;
    n = std::min<int64_t>(n, destLength - d);
  } else {
    d = ((int64_t(destOffset) % destLength) + destLength) % destLength;
  }
  return CopyPieces({static_cast<uint8_t*>(dest), destLength, nullptr}, d,
                    static_cast<const uint8_t*>(source), length, a, n, destWraps, srcWraps);
}

int32_t IBuffer::CopyFromMemory(const void* bytes, int32_t length, int32_t srcOffset, int32_t count,
                                int32_t destOffset) {
  return IBuffer_CopyMemory(this, bytes, length, srcOffset, count, destOffset,
                            kind == BUFFER_GROW || size == 0, kind == BUFFER_WRAP, false);
}

void IBuffer::CopyRange(uint8_t** outBlock, int32_t* outLength, int32_t offset, int32_t size_,
                        bool wrapping) {
  *outBlock = nullptr;
  *outLength = 0;
  int64_t start = 0;
  int64_t n = 0;
  if (wrapping && kind == BUFFER_WRAP) {
    if (size <= 0) return;
    start = ((int64_t(offset) % size) + size) % size;
    n = size_ < 0 ? size : size_;
  } else {
    const int32_t limit = wrapping ? size : usedSize;
    if (limit <= 0) return;
    start = std::clamp<int64_t>(offset, 0, limit - 1);
    n = std::min<int64_t>(size_ < 0 ? limit : size_, limit - start);
  }
  if (n <= 0) return;
  uint8_t* out = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(n), __FILE__, __LINE__, false));
  if (out == nullptr) return;  // reported by the allocator: the empty range
  int64_t done = 0;
  while (done < n) {
    const int64_t run = std::min<int64_t>(n - done, size - start);
    std::memcpy(out + done, data + start, size_t(run));
    done += run;
    start = 0;
  }
  *outBlock = out;
  *outLength = int32_t(n);
}

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

int IBuffer::WriteString(const char* text) {
  RValue value;
  RValue_SetString(value, text != nullptr ? text : "");
  return WriteTyped(BUFFER_STRING, value);
}

char* IBuffer::ReadString() {
  char* copy = nullptr;
  if (ReadTyped(BUFFER_STRING, scratch) == 0) {
    const char* text = RValue_GetCString(scratch);
    if (text != nullptr) {
      const size_t length = std::strlen(text);
      copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
      if (copy != nullptr) std::memcpy(copy, text, length + 1);
    }
  }
  scratch.Free();
  return copy;
}

// ---------------------------------------------------------------------------
// Typed numbers

bool IBuffer_PutS32(IBuffer& buffer, int32_t number) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = number;
  return buffer.WriteTyped(BUFFER_S32, v) == 0;
}

bool IBuffer_PutF64(IBuffer& buffer, double number) {
  RValue v;
  v.kind = VALUE_REAL;
  v.real = number;
  return buffer.WriteTyped(BUFFER_F64, v) == 0;
}

bool IBuffer_GetS32(IBuffer& buffer, int32_t* number) {
  RValue v;
  if (buffer.ReadTyped(BUFFER_S32, v) != 0) return false;
  ErrorSuppressScope quiet;
  *number = RValue_ToInt32(v);
  return true;
}

bool IBuffer_GetF64(IBuffer& buffer, double* number) {
  RValue v;
  if (buffer.ReadTyped(BUFFER_F64, v) != 0) return false;
  *number = RValue_ToReal(v);
  return true;
}
