// Image codecs: PNG, GIF and JPEG images held in memory decoded to 32-bit RGBA, and RGBA pixels
// written as PNG files into the save area.
//
// Every decoder produces width x height pixels, rows top to bottom, 4 bytes per pixel in the
// order red, green, blue, alpha. Images are outside input: each reader stops at the end of the
// given bytes, a truncated or malformed image gives null, and sizes are bounded before anything
// is allocated (Codec_MaxImageSide, Codec_MaxImagePixels).
#pragma once

#include <cstddef>
#include <cstdint>

// Largest side and pixel count a decoder accepts.
constexpr int32_t Codec_MaxImageSide = 16384;
constexpr int64_t Codec_MaxImagePixels = int64_t{1} << 26;  // 256 MiB of RGBA

// The texture global scale (texture_global_scale; 1 by default): PNG_DecodeImage with downscale
// halves an image while the scale is 2 or more and both sides are 2 or more, halving the scale.
void Codec_SetTextureGlobalScale(int32_t scale);
int32_t Codec_GetTextureGlobalScale();

// Decodes a PNG. On failure the console gets "ReadPNG :: a PNG error occured" (after "Not a PNG"
// for bytes that are not a PNG), width and height are -1 and the result is null. The pixels
// belong to the caller until ReadPNG_Cleanup; decodes are independent of each other.
uint8_t* PNG_DecodeImage(const void* data, size_t size, int32_t* width, int32_t* height,
                         bool downscale);
// Releases the pixels of one PNG_DecodeImage; null is ignored.
void ReadPNG_Cleanup(uint8_t* pixels);
// Reads only the header: the size of the image, or false with width and height -1.
bool PNG_GetImageSize(const void* data, size_t size, int32_t* width, int32_t* height);
// Averages 2 x 2 blocks of the source into the target, stepping in 16.16 fixed point; target and
// source may be the same buffer. Every target side must be at most half its source side.
void PNG_Downsample(int32_t targetWidth, int32_t targetHeight, uint8_t* target,
                    int32_t sourceWidth, int32_t sourceHeight, const uint8_t* source);

// Writes RGBA pixels as a PNG file at a name mapped into the save area, creating missing folders.
// False (silently) when the name is refused or the file cannot be written.
bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);

// Decodes the first image of a GIF, or a JPEG. The result is a memory-manager block the caller
// frees with MemoryManager_Free; null on failure.
uint8_t* GIF_DecodeToRGBA(const void* data, size_t size, int32_t* width, int32_t* height);
uint8_t* JPEG_DecodeToRGBA(const void* data, size_t size, int32_t* width, int32_t* height);
