// The runtime's own MD5, SHA-1 and base64 routines (buffers, secure map files, the md5_*,
// sha1_* and base64_* built-ins, the WebSocket handshake).
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// MD5 (RFC 1321)
// ---------------------------------------------------------------------------

// A running MD5 computation; a plain value the caller keeps on its stack.
struct MD5Context {
  uint32_t bitCount[2];  // message length in bits, low word first
  uint32_t state[4];     // A, B, C, D
  uint8_t block[64];     // input block being collected (bitCount/8 mod 64 bytes are valid)
  uint8_t digest[16];    // filled by MD5_Final
};

// Starts a computation: the RFC 1321 initial words, length 0.
void MD5_Init(MD5Context* ctx);
// Adds `length` bytes (nothing for length <= 0).
void MD5_Update(MD5Context* ctx, const void* bytes, int64_t length);
// Pads and completes the last block; the 16-byte digest is stored in ctx->digest.
void MD5_Final(MD5Context* ctx);

// ---------------------------------------------------------------------------
// SHA-1 (FIPS 180-1, in the reset / input / result structure of RFC 3174)
// ---------------------------------------------------------------------------

// A running SHA-1 computation. Once the result has been taken the context refuses further
// input (it becomes corrupted) until it is reset.
struct SHA1Context {
  uint32_t hash[5];     // intermediate and final hash words
  uint32_t lengthLow;   // message length in bits, low word
  uint32_t lengthHigh;  // message length in bits, high word
  uint8_t block[64];    // input block being collected
  int32_t blockIndex;   // bytes valid in block
  int32_t computed;     // 1 once SHA1_Result has completed the message
  int32_t corrupted;    // 1 after input past a result or a length overflow
};

// Starts a computation: the FIPS 180-1 initial words; length, index and flags 0.
void SHA1_Reset(SHA1Context* ctx);
// Adds `length` bytes; nothing for length <= 0. A computed or corrupted context becomes (or
// stays) corrupted and takes nothing.
void SHA1_Input(SHA1Context* ctx, const void* bytes, int64_t length);
// Completes the message (first call only) and returns 1; 0 for a corrupted context.
int SHA1_Result(SHA1Context* ctx);

// ---------------------------------------------------------------------------
// Text forms
// ---------------------------------------------------------------------------

// Writes the digest as 32 lower-case hexadecimal characters and a 0 byte (out holds 33).
void MD5_ToHex(const MD5Context* ctx, char* out);
// The digest of `length` bytes at once, as its 32 lower-case hexadecimal characters.
std::string MD5_HexOf(const void* bytes, int64_t length);
// Writes the five hash words as 40 lower-case hexadecimal characters and a 0 byte (out
// holds 41), most significant word first.
void SHA1_ToHex(const SHA1Context* ctx, char* out);

// ---------------------------------------------------------------------------
// Base64 (RFC 4648 standard alphabet, '=' padding)
// ---------------------------------------------------------------------------

// Bytes Base64_Encode needs for `length` input bytes, terminator included.
int64_t Base64_EncodedSize(int64_t length);
// Writes 4 x ceil(length / 3) characters and a terminating 0 byte; `out` must hold
// Base64_EncodedSize(length) bytes. Nothing but the terminator for length <= 0.
void Base64_Encode(char* out, const void* bytes, int64_t length);
// The number of bytes `text` decodes to; 0 or less for an empty or null text.
int64_t Base64_DecodedLength(const char* text);
// Decodes `text` into `out`, writing at most `capacity` bytes (capacity - 1 and a 0 byte
// when `terminate` is set). Decoding stops at the end of the text, the first '=' or the
// first character outside the alphabet. Returns the number of decoded bytes written.
int64_t Base64_Decode(const char* text, int64_t capacity, uint8_t* out, bool terminate);
