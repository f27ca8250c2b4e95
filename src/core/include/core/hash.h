// Shared small services: CRC-32, MurmurHash3, text equality and trimming, wide-to-narrow
// text copies, and the process-wide pseudo-random generator.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// CRC-32
// ---------------------------------------------------------------------------

// Makes the CRC table ready. The table is built at compile time, so this only keeps the
// start-up sequence explicit; calling it any number of times is harmless.
void Crc32_InitTable();
// CRC of `length` bytes: reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no final
// inversion (the complement of the usual CRC-32). Nothing is read when length <= 0, which
// yields 0xFFFFFFFF. Buffer checksums and packet checks store this value as it is.
uint32_t Crc32_Update(const void* bytes, int64_t length);
// Continues a register returned by Crc32_Update (or by itself) over `length` more bytes, so
// a range read in pieces gives the register of the whole: Crc32_Update(b, n) equals
// Crc32_Continue(0xFFFFFFFF, b, n). Nothing is read when length <= 0 (crc comes back).
uint32_t Crc32_Continue(uint32_t crc, const void* bytes, int64_t length);
// The same over a zero-terminated text (terminator excluded); null gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);

// ---------------------------------------------------------------------------
// MurmurHash3 (x86, 32-bit) and texts
// ---------------------------------------------------------------------------

// MurmurHash3 x86 32-bit of `length` bytes with `seed`.
uint32_t Hash_Murmur3(const void* bytes, size_t length, uint32_t seed);
// MurmurHash3 with seed 0 over the text's bytes, terminator excluded; null hashes like "".
uint32_t Hash_Murmur3String(const char* text);

// True when both texts are byte for byte equal; two nulls are equal, null and a text are not.
bool Text_Equal(const char* a, const char* b);

// Holds the result of Text_Trim: one memory-manager text owned by the holder (or null).
struct TextTrimHolder {
  char* text = nullptr;  // last trimmed copy; freed by the next trim or by Text_TrimRelease
};
// Frees the holder's previous text, stores a new copy of `text` without leading and trailing
// blanks and returns it. Every byte that is not 33..127 counts as a blank (control bytes, the
// space and all bytes from 0x80 up). A null or all-blank text gives an empty text.
const char* Text_Trim(TextTrimHolder* holder, const char* text);
// Frees the holder's text and empties it.
void Text_TrimRelease(TextTrimHolder* holder);

// A new memory-manager text holding the low byte of each UTF-16 unit of `wide` up to its
// terminator; null for a null input. The caller frees it with MemoryManager_Free.
char* Text_NarrowFromWide(const char16_t* wide);

// ---------------------------------------------------------------------------
// Process-wide random generator (WELL512)
// ---------------------------------------------------------------------------

// Number of state words of the generator.
inline constexpr int kRandomStateWords = 16;

// Puts the generator in its process-start state: seeded with 0, remembered seed 0.
void Random_Init();
// Same as Random_Init; named for the shutdown side and for tests that start clean.
void Random_Reset();
// Re-seeds the generator and remembers the seed (random_set_seed, randomize).
void Random_Seed(uint32_t seed);
// The seed given last (0 at process start).
uint32_t Random_GetSeed();
// State word `i` (0..15) and the current index, for diagnostics and tests; 0 out of range.
uint32_t Random_StateWord(int i);
int Random_StateIndex();
// The next 32-bit word of the generator.
uint32_t Random_NextWell512();
// The next word modulo |n| as unsigned numbers, so a value in 0..|n|-1. The callers never pass
// 0; should one do so the result is 0 and no word is drawn (instead of a division fault).
uint32_t Random_IRandom(int32_t n);
// The next word x 2^-32 x `x`: a value in [0, x) for positive x.
double Random_Real(double x);
