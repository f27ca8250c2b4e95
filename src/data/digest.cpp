// MD5, SHA-1 and base64: byte-by-byte into 64-byte blocks, never allocating.
#include "data/digest.h"

#include <cstdio>
#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---------------------------------------------------------------------------
// MD5 block function
// ---------------------------------------------------------------------------

// Per-step left rotations, four per round.
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) x 2^32), as published in RFC 1321.
constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Md5Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i / 16) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    const uint32_t rotated = Rotl(a + f + kMd5Sine[i] + x[g], kMd5Shift[i / 16][i % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---------------------------------------------------------------------------
// SHA-1 block function
// ---------------------------------------------------------------------------

void Sha1Block(SHA1Context* ctx) {
  static constexpr uint32_t kRound[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    const uint8_t* p = ctx->block + 4 * t;
    w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
  for (int t = 16; t < 80; ++t)
    w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->hash[0], b = ctx->hash[1], c = ctx->hash[2], d = ctx->hash[3], e = ctx->hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20) {
      f = (b & c) | (~b & d);
    } else if (t < 40 || t >= 60) {
      f = b ^ c ^ d;
    } else {
      f = (b & c) | (b & d) | (c & d);
    }
    const uint32_t temp = Rotl(a, 5) + f + e + w[t] + kRound[t / 20];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  ctx->hash[0] += a;
  ctx->hash[1] += b;
  ctx->hash[2] += c;
  ctx->hash[3] += d;
  ctx->hash[4] += e;
  ctx->blockIndex = 0;
}

// Appends the 0x80 byte, zeros and the 64-bit big-endian length, processing the last block
// or two.
void Sha1Pad(SHA1Context* ctx) {
  ctx->block[ctx->blockIndex++] = 0x80;
  if (ctx->blockIndex > 56) {
    while (ctx->blockIndex < 64)
      ctx->block[ctx->blockIndex++] = 0;
    Sha1Block(ctx);
  }
  while (ctx->blockIndex < 56)
    ctx->block[ctx->blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    ctx->block[56 + i] = uint8_t(ctx->lengthHigh >> (24 - 8 * i));
    ctx->block[60 + i] = uint8_t(ctx->lengthLow >> (24 - 8 * i));
  }
  Sha1Block(ctx);
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a base64 character, or -1 for anything outside the alphabet (the pad
// character and the terminator included).
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// MD5
// ---------------------------------------------------------------------------

void MD5_Init(MD5Context* ctx) {
  ctx->bitCount[0] = ctx->bitCount[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  std::memset(ctx->block, 0, sizeof ctx->block);
  std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5_Update(MD5Context* ctx, const void* bytes, int64_t length) {
  if (length <= 0 || bytes == nullptr) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  uint32_t used = (ctx->bitCount[0] >> 3) & 63;
  const uint64_t bits = uint64_t(length) << 3;
  const uint32_t oldLow = ctx->bitCount[0];
  ctx->bitCount[0] += uint32_t(bits);
  if (ctx->bitCount[0] < oldLow) ++ctx->bitCount[1];
  ctx->bitCount[1] += uint32_t(bits >> 32);
  while (length > 0) {
    const int64_t take = length < int64_t(64 - used) ? length : int64_t(64 - used);
    std::memcpy(ctx->block + used, in, size_t(take));
    used += uint32_t(take);
    in += take;
    length -= take;
    if (used == 64) {
      Md5Block(ctx->state, ctx->block);
      used = 0;
    }
  }
}

void MD5_Final(MD5Context* ctx) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i)
    lengthBytes[i] = uint8_t(ctx->bitCount[i / 4] >> (8 * (i % 4)));
  const uint32_t used = (ctx->bitCount[0] >> 3) & 63;
  const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
  uint8_t padding[64] = {0x80};
  MD5_Update(ctx, padding, padLength);
  MD5_Update(ctx, lengthBytes, 8);
  for (int i = 0; i < 16; ++i)
    ctx->digest[i] = uint8_t(ctx->state[i / 4] >> (8 * (i % 4)));
}

// ---------------------------------------------------------------------------
// SHA-1
// ---------------------------------------------------------------------------

void SHA1_Reset(SHA1Context* ctx) {
  ctx->hash[0] = 0x67452301;
  ctx->hash[1] = 0xEFCDAB89;
  ctx->hash[2] = 0x98BADCFE;
  ctx->hash[3] = 0x10325476;
  ctx->hash[4] = 0xC3D2E1F0;
  ctx->lengthLow = ctx->lengthHigh = 0;
  std::memset(ctx->block, 0, sizeof ctx->block);
  ctx->blockIndex = 0;
  ctx->computed = 0;
  ctx->corrupted = 0;
}

void SHA1_Input(SHA1Context* ctx, const void* bytes, int64_t length) {
  if (length <= 0) return;
  if (ctx->computed || ctx->corrupted || bytes == nullptr) {
    ctx->corrupted = 1;
    return;
  }
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  for (int64_t i = 0; i < length; ++i) {
    ctx->block[ctx->blockIndex++] = in[i];
    ctx->lengthLow += 8;
    if (ctx->lengthLow == 0 && ++ctx->lengthHigh == 0) {
      ctx->corrupted = 1;  // message longer than 2^64 bits
      return;
    }
    if (ctx->blockIndex == 64) Sha1Block(ctx);
  }
}

int SHA1_Result(SHA1Context* ctx) {
  if (ctx->corrupted) return 0;
  if (!ctx->computed) {
    Sha1Pad(ctx);
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->computed = 1;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Text forms
// ---------------------------------------------------------------------------

void MD5_ToHex(const MD5Context* ctx, char* out) {
  for (int i = 0; i < 16; ++i)
    std::snprintf(out + 2 * i, 3, "%02x", ctx->digest[i]);
}

std::string MD5_HexOf(const void* bytes, int64_t length) {
  MD5Context ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, bytes, length);
  MD5_Final(&ctx);
  char hex[33];
  MD5_ToHex(&ctx, hex);
  return hex;
}

void SHA1_ToHex(const SHA1Context* ctx, char* out) {
  for (int i = 0; i < 5; ++i)
    std::snprintf(out + 8 * i, 9, "%08x", ctx->hash[i]);
}

// ---------------------------------------------------------------------------
// Base64
// ---------------------------------------------------------------------------

int64_t Base64_EncodedSize(int64_t length) {
  return length <= 0 ? 1 : (length + 2) / 3 * 4 + 1;
}

void Base64_Encode(char* out, const void* bytes, int64_t length) {
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  int64_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *out++ = kBase64Alphabet[group >> 18];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = kBase64Alphabet[(group >> 6) & 63];
    *out++ = kBase64Alphabet[group & 63];
  }
  const int64_t rest = length > i ? length - i : 0;
  if (rest > 0) {
    const uint32_t group = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
    *out++ = kBase64Alphabet[group >> 18];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = 0;
}

int64_t Base64_DecodedLength(const char* text) {
  const int64_t length = text == nullptr ? 0 : int64_t(std::strlen(text));
  if (length == 0) return -3;  // (a - 4) / 4 x 3 with a = 0: nothing to decode
  const int64_t a = (length + 3) / 4 * 4;
  const int64_t b = a - 4;
  int64_t count = 0;
  // The index never passes `length`, where the terminator stops the count.
  while (length >= a - 3 + count && Base64Value(text[a - 3 + count]) >= 0)
    ++count;
  return count + b / 4 * 3;
}

int64_t Base64_Decode(const char* text, int64_t capacity, uint8_t* out, bool terminate) {
  if (out == nullptr || capacity <= 0) return 0;
  const int64_t room = terminate ? capacity - 1 : capacity;
  int64_t written = 0;
  auto put = [&](uint8_t byte) {
    if (written < room) out[written++] = byte;
  };
  uint32_t group = 0;
  int held = 0;
  for (const char* p = text; p != nullptr && *p != 0; ++p) {
    const int value = Base64Value(*p);
    if (value < 0) break;
    group = group << 6 | uint32_t(value);
    if (++held == 4) {
      put(uint8_t(group >> 16));
      put(uint8_t(group >> 8));
      put(uint8_t(group));
      group = 0;
      held = 0;
    }
  }
  if (held > 1) {
    group <<= 6 * (4 - held);
    put(uint8_t(group >> 16));
    if (held == 3) put(uint8_t(group >> 8));
  }
  if (terminate) out[written] = 0;
  return written;
}
