// PNG streams in memory, read only within their given size (until the image codecs own this).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The width and height a PNG stream declares; false when it is not a readable PNG.
bool PNG_ReadSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// Decodes to 32-bit RGBA pixels, rows from the top; false (and no pixels) on any error.
bool PNG_DecodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels,
                     int32_t* width, int32_t* height);
