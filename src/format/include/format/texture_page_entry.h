// The texture-page entry record of the game data ("TPAG"): 11 little-endian int16 fields. The
// texture table, sprites and backgrounds read it in place inside the game data, at any byte
// offset, so it is a byte array with no alignment of its own.
#pragma once

#include <cstdint>
#include <cstring>

// A rectangle of a texture page, read in place in the game data or built at run time.
struct CTexturePageEntry {
  enum Field : int {
    kSourceX, kSourceY, kSourceWidth, kSourceHeight,  // rectangle on the page
    kTargetX, kTargetY, kTargetWidth, kTargetHeight,  // where it sits inside the frame
    kFrameWidth, kFrameHeight,                        // untrimmed frame
    kTexture,                                         // page index, then the texture id
    kFieldCount
  };
  uint8_t bytes[2 * kFieldCount];

  int16_t Get(Field f) const {
    int16_t v;
    memcpy(&v, bytes + 2 * f, 2);
    return v;
  }
  void Set(Field f, int16_t v) { memcpy(bytes + 2 * f, &v, 2); }
};
static_assert(sizeof(CTexturePageEntry) == 22 && alignof(CTexturePageEntry) == 1);
