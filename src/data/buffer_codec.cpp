// Whole-buffer transforms: digests, CRC-32, base64, zlib compression, whole-file save and
// load, and the surface transfers (not available until the rendering layer exists).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "core/memory.h"
#include "data/buffer.h"
#include "data/digest.h"

namespace {

// Decompress output cap: a few bytes of zlib stream can claim gigabytes.
int32_t g_decompressLimit = 256 * 1024 * 1024;

// ---------------------------------------------------------------------------
// File seam: whole-file reads and writes. The file layer (save area first, then the
// bundle; writes to the save area only) replaces these two functions.
// ---------------------------------------------------------------------------

// Writes `length` bytes as the whole file `name`, replacing it. False on any failure.
bool FileSeam_WriteWhole(const char* name, const uint8_t* bytes, int32_t length) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, size_t(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  const bool closed = ::close(fd) == 0;
  return done == length && closed;
}

// Reads the whole regular file `name` into a new memory-manager block (null for an empty
// file). False when it is missing, not a regular file, larger than a buffer can hold, or
// unreadable.
bool FileSeam_ReadWhole(const char* name, uint8_t** outBytes, int32_t* outLength) {
  *outBytes = nullptr;
  *outLength = 0;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > BUFFER_MAX_SIZE) {
    ::close(fd);
    return false;
  }
  const int32_t length = int32_t(info.st_size);
  uint8_t* bytes =
      length > 0
          ? static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, false))
          : nullptr;
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, bytes + done, size_t(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
  if (done != length) {  // the file shrank while it was read
    MemoryManager_Free(bytes);
    return false;
  }
  *outBytes = bytes;
  *outLength = length;
  return true;
}

}  // namespace

int32_t Buffer_SetDecompressLimit(int32_t bytes) {
  const int32_t previous = g_decompressLimit;
  if (bytes >= 1 && bytes <= BUFFER_MAX_SIZE) g_decompressLimit = bytes;
  return previous;
}

int32_t Buffer_GetDecompressLimit() {
  return g_decompressLimit;
}

// ---------------------------------------------------------------------------
// Digests
// ---------------------------------------------------------------------------

template <typename Fn>
void Buffer_Standard::ForEachPiece(int32_t offset, int32_t length, Fn&& fn) {
  if (size <= 0 || data == nullptr) return;
  if (kind != BUFFER_WRAP) {
    const int64_t start = std::clamp<int64_t>(offset, 0, size - 1);
    const int64_t n = std::min<int64_t>(length < 0 ? size : length, size - start);
    if (n > 0) fn(data + start, n);
    return;
  }
  int64_t at = ((int64_t(offset) % size) + size) % size;
  int64_t left = length < 0 ? size : length;
  while (left > 0) {
    const int64_t run = std::min<int64_t>(left, size - at);
    fn(data + at, run);
    left -= run;
    at = 0;
  }
}

void Buffer_Standard::MD5(RValue& out, int32_t offset, int32_t length) {
  MD5Context ctx;
  MD5_Init(&ctx);
  ForEachPiece(offset, length,
               [&](const uint8_t* bytes, int64_t n) { MD5_Update(&ctx, bytes, n); });
  MD5_Final(&ctx);
  char hex[33];
  MD5_ToHex(&ctx, hex);
  RValue_SetString(out, hex);
}

void Buffer_Standard::SHA1(RValue& out, int32_t offset, int32_t length) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  ForEachPiece(offset, length,
               [&](const uint8_t* bytes, int64_t n) { SHA1_Input(&ctx, bytes, n); });
  SHA1_Result(&ctx);
  char hex[41];
  SHA1_ToHex(&ctx, hex);
  RValue_SetString(out, hex);
}

void Buffer_Standard::CRC32(RValue& out, int32_t offset, int32_t length) {
  // The register starts at 0xFFFFFFFF and is never inverted at the end; the pieces of a
  // wrap range continue the same register.
  uint32_t crc = 0xFFFFFFFF;
  ForEachPiece(offset, length,
               [&](const uint8_t* bytes, int64_t n) { crc = Crc32_Continue(crc, bytes, n); });
  RValue_SetReal(out, double(crc));
}

// ---------------------------------------------------------------------------
// Base64
// ---------------------------------------------------------------------------

void Buffer_Standard::Base64Encode(RValue& out, int32_t offset, int32_t length) {
  uint8_t* range = nullptr;
  int32_t n = 0;
  CopyRange(&range, &n, offset, length, false);
  std::vector<char> text(size_t(Base64_EncodedSize(n)));
  Base64_Encode(text.data(), range, n);
  MemoryManager_Free(range);
  RValue_SetString(out, text.data());
}

bool Buffer_Standard::Base64Decode(const char* text, int32_t destOffset, int32_t length) {
  if (text == nullptr) return false;
  const int64_t decoded = Base64_DecodedLength(text);
  if (decoded <= 0 || decoded > BUFFER_MAX_SIZE) return false;
  // Cleared first: an early stop in the text leaves zero bytes after what was decoded.
  uint8_t* bytes =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(decoded), __FILE__, __LINE__, true));
  Base64_Decode(text, decoded, bytes, false);
  CopyFromMemory(bytes, int32_t(decoded), 0, length, destOffset);
  MemoryManager_Free(bytes);
  return true;
}

// ---------------------------------------------------------------------------
// zlib
// ---------------------------------------------------------------------------

uint8_t* Buffer_Standard::Compress(int32_t offset, int32_t length, int32_t* outLength) {
  *outLength = 0;
  uint8_t* range = nullptr;
  int32_t n = 0;
  CopyRange(&range, &n, offset, length, false);
  if (range == nullptr) return nullptr;
  const uLong bound = std::max<uLong>(uLong(n) + uLong(n) / 100 + 12, compressBound(uLong(n)));
  uLongf packedLength = bound;
  uint8_t* packed = static_cast<uint8_t*>(MemoryManager_Alloc(bound, __FILE__, __LINE__, false));
  const int result = compress2(packed, &packedLength, range, uLong(n), Z_DEFAULT_COMPRESSION);
  MemoryManager_Free(range);
  if (result != Z_OK || packedLength > uLongf(BUFFER_MAX_SIZE)) {
    MemoryManager_Free(packed);
    return nullptr;
  }
  *outLength = int32_t(packedLength);
  return packed;
}

uint8_t* Buffer_Standard::Decompress(int32_t* outLength) {
  *outLength = 0;
  if (data == nullptr || usedSize <= 0) return nullptr;
  z_stream stream = {};
  stream.next_in = data;
  stream.avail_in = uInt(usedSize);
  int result = inflateInit(&stream);
  if (result != Z_OK) {
    DebugConsole->Print("inflateInit failed with error:%d\n", result);
    return nullptr;
  }
  const int64_t limit = g_decompressLimit;
  const int64_t step = std::min<int64_t>(std::max<int64_t>(2 * int64_t(usedSize), 8192), limit);
  int64_t capacity = step;
  uint8_t* out =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(capacity), __FILE__, __LINE__, false));
  stream.next_out = out;
  stream.avail_out = uInt(capacity);
  const char* failure = nullptr;
  for (;;) {
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if ((result == Z_OK || result == Z_BUF_ERROR) && stream.avail_out == 0) {
      if (capacity >= limit) {  // more output than any buffer here may take
        result = Z_BUF_ERROR;
        failure = "decompressed size exceeds the limit";
        break;
      }
      const int64_t grown = std::min(capacity + step, limit);
      out = static_cast<uint8_t*>(MemoryManager_Realloc(out, uint64_t(grown), __FILE__, __LINE__));
      stream.next_out = out + capacity;
      stream.avail_out = uInt(grown - capacity);
      capacity = grown;
      continue;
    }
    if (result == Z_OK) continue;  // progress was made; go on
    failure = stream.msg != nullptr ? stream.msg : "";
    break;
  }
  const int64_t produced = int64_t(stream.total_out);
  if (failure != nullptr) {
    DebugConsole->Print("inflate failed with error:%d %s\n", result, failure);
    inflateEnd(&stream);
    MemoryManager_Free(out);
    return nullptr;
  }
  inflateEnd(&stream);
  *outLength = int32_t(produced);
  return out;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool Buffer_Standard::Save(const char* fileName, int32_t offset, int32_t length) {
  if (fileName == nullptr) return false;
  uint8_t* range = nullptr;
  int32_t n = 0;
  CopyRange(&range, &n, offset, length, false);
  const bool ok = FileSeam_WriteWhole(fileName, range, n);
  MemoryManager_Free(range);
  return ok;
}

bool Buffer_Standard::Load(const char* fileName, int32_t srcOffset, int32_t srcSize,
                           int32_t destOffset) {
  if (fileName == nullptr || std::strncmp(fileName, "http://", 7) == 0 ||
      std::strncmp(fileName, "https://", 8) == 0) {
    return false;
  }
  uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (!FileSeam_ReadWhole(fileName, &bytes, &length)) return false;
  CopyFromMemory(bytes, length, srcOffset, srcSize, destOffset);
  MemoryManager_Free(bytes);
  return true;
}

// ---------------------------------------------------------------------------
// Surfaces (seam): no surface exists until the rendering layer provides them.
// ---------------------------------------------------------------------------

void Buffer_Standard::GetSurface(int32_t surface) {
  DebugConsole->Print("surface does not exist %d\n", surface);
}

void Buffer_Standard::SetSurface(int32_t surface, int32_t offset) {
  DebugConsole->Print("surface does not exist %d\n", surface);
}
