// Lenient UTF-8 stepping, decoding and encoding, and the code-point searches
// the string built-ins share with files, host, rooms, drawing and input.
// Lead byte b: below 0x80 one byte; (b & 0xF8) == 0xF0 four; bit 0x20 set
// three; otherwise two. Continuation bytes are not validated, but nothing is
// ever read past the terminating zero. Pure functions: safe from any thread.
#pragma once

#include <cstdint>

// The code point at *p; *p advances past it (never past the terminator).
uint32_t Utf8_DecodeNext(const char** p);
// Writes cp as 1 to 4 bytes at *p and advances it; no terminator, no range check.
void Utf8_Encode(char** p, uint32_t cp);
// Bytes Utf8_Encode writes for cp.
int Utf8_EncodedLength(uint32_t cp);
// Number of code points; 0 for null.
int32_t Utf8_Length(const char* text);
// The first code point; 0 for null or "".
uint32_t Utf8_FirstCodepoint(const char* text);
// 0 when the first n code points are equal (or both end together before n);
// else a's differing code point minus b's, an ended text counting as 0.
int32_t Utf8_CompareN(const char* a, const char* b, int32_t n);
// Code-point comparison with ASCII letters folded; the result is the unfolded
// difference at the first mismatch (0 when both end together).
int32_t Utf8_CompareNoCase(const char* a, const char* b);
// 0-based code-point index of the first occurrence of sub in s; -1 when none
// or when either text is empty.
int32_t Utf8_IndexOf(const char* sub, const char* s);
// Where sub first occurs in s, or null.
const char* Utf8_Find(const char* s, const char* sub);
// The last code point equal to c1 or c2 (searching back from the terminator,
// which counts as code point 0), or null.
const char* Utf8_FindLastOf2(const char* text, char c1, char c2);
// Advances over n code points, stopping at the terminator.
const char* Utf8_Advance(const char* p, int32_t n);
