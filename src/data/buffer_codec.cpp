// Whole-buffer transforms: digests, CRC-32, base64, zlib compression, whole-file save and
// load, and the surface transfers (not available until the rendering layer exists).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "core/memory.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/digest.h"
#include "data/files.h"

namespace {

// Decompress output cap: a few bytes of zlib stream can claim gigabytes.
int32_t g_decompressLimit = 256 * 1024 * 1024;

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
  if (out == nullptr) {  // the allocator has reported it (errors suppressed)
    inflateEnd(&stream);
    return nullptr;
  }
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
      auto* bigger =
          static_cast<uint8_t*>(MemoryManager_Realloc(out, uint64_t(grown), __FILE__, __LINE__));
      if (bigger == nullptr) {  // reported by the allocator; the old block is still ours
        inflateEnd(&stream);
        MemoryManager_Free(out);
        return nullptr;
      }
      out = bigger;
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
  // Replaced through a temporary file and a rename, so a failed write leaves the old file.
  const bool ok = LoadSave_WriteFileAtomic(fileName, range, size_t(n));
  MemoryManager_Free(range);
  return ok;
}

bool Buffer_Standard::Load(const char* fileName, int32_t srcOffset, int32_t srcSize,
                           int32_t destOffset) {
  if (fileName == nullptr || std::strncmp(fileName, "http://", 7) == 0 ||
      std::strncmp(fileName, "https://", 8) == 0) {
    return false;
  }
  std::string bytes;
  if (!LoadSave_ReadWholeFile(fileName, bytes) || bytes.size() > size_t(BUFFER_MAX_SIZE)) {
    return false;
  }
  CopyFromMemory(bytes.data(), int32_t(bytes.size()), srcOffset, srcSize, destOffset);
  return true;
}

// ---------------------------------------------------------------------------
// Surfaces: pixels move through the rendering layer's hooks; until it installs them no surface
// exists and a transfer does nothing (the built-ins report the missing surface).
// ---------------------------------------------------------------------------

void Buffer_Standard::GetSurface(int32_t surface) {
  const BufferRenderHooks& hooks = Buffer_RenderHooks();
  if (hooks.readSurface == nullptr) return;
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = hooks.readSurface(surface, &width, &height);
  if (width <= 0 || height <= 0) return;
  const size_t row = size_t(width) * 4;
  if (pixels.size() < row * size_t(height) || row > size_t(BUFFER_MAX_SIZE)) return;
  // A row that does not fit a buffer that cannot grow is skipped; the position stays after
  // the last row written.
  for (int32_t y = 0; y < height; ++y) WriteBytes(BUFFER_U8, pixels.data() + row * size_t(y), int32_t(row));
}

void Buffer_Standard::SetSurface(int32_t surface, int32_t offset) {
  const BufferRenderHooks& hooks = Buffer_RenderHooks();
  if (hooks.surfaceSize == nullptr || hooks.writeSurface == nullptr || offset < 0) return;
  int32_t width = 0, height = 0;
  if (!hooks.surfaceSize(surface, &width, &height) || width <= 0 || height <= 0) return;
  const int64_t bytes = int64_t{width} * height * 4;
  if (int64_t{offset} + bytes > size) return;
  hooks.writeSurface(surface, data + offset, size_t(size - offset));
}
