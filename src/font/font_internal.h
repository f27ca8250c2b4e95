// Helpers the font files share inside the font library.
#pragma once

#include <cstdint>
#include <vector>

struct FT_FaceRec_;

// The code points of a UTF-8 text (null gives none).
std::vector<uint32_t> Font_DecodeUtf8(const char* text);
// Truncation toward zero, written out for values outside the 32-bit range (NaN gives 0).
int32_t FontTruncate(double value);
// Closes a face and clears the pointer (nothing for null).
void FontFile_CloseFace(FT_FaceRec_** face);
// 4 for format codes 6, 7, 8 and 10; 2 for 9 and 11; 1 otherwise.
int32_t Texture_BytesPerPixel(int32_t format);
