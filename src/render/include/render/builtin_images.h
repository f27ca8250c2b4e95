// The program's own table of built-in images: 15 white 64 x 64 "RAW " images whose alpha holds
// the artwork (entry 0 plain opaque white, 1-14 the particle shapes).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kBuiltinImageCount = 15;
constexpr int kBuiltinImageSide = 64;

// Each entry's alpha plane as hex text, row by row (generated).
extern const char* const kBuiltinImageAlpha[kBuiltinImageCount];

// The table in the layout the texture pages read (a count, then size and offset pairs, then the
// blocks); made on the first call and kept for the process.
const uint8_t* BuiltinImages_Table(size_t* bytes);
