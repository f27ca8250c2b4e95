// The GIF reader over giflib: the first image of a file, bounded by the logical screen.
#include <gif_lib.h>

#include <cstring>

#include "core/console.h"
#include "core/memory.h"
#include "image/codecs.h"

namespace {

constexpr const char* kTag = "Graphics_API\\JPEG_Main";

struct GifSource {
  const uint8_t* data;  // the whole GIF
  size_t size;          // its bytes
  size_t cursor;        // next byte handed to giflib
};

// Hands giflib at most what is left; a short count is a truncated file to giflib.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  size_t n = size_t(length);
  if (n > src->size - src->cursor) n = src->size - src->cursor;
  memcpy(out, src->data + src->cursor, n);
  src->cursor += n;
  return int(n);
}

// Skips the compressed raster of an image after the first.
bool SkipRaster(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Reads the first image's indices into its rectangle of `raster` (screen-sized), clipping rows
// and columns outside the screen; interlaced images are put back in row order.
bool ReadFirstRaster(GifFileType* gif, uint8_t* raster, bool* covered, int32_t screenW,
                     int32_t screenH) {
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0 || d.Width > Codec_MaxImageSide ||
      d.Height > Codec_MaxImageSide) {
    return false;
  }
  auto* line = static_cast<GifPixelType*>(
      MemoryManager_Alloc(uint64_t(d.Width), kTag, __LINE__, false));
  if (line == nullptr) return false;
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  bool ok = true;
  for (int p = 0; p < passes && ok; ++p) {
    const int start = d.Interlace ? kStart[p] : 0;
    const int step = d.Interlace ? kStep[p] : 1;
    for (int row = start; row < d.Height; row += step) {
      if (DGifGetLine(gif, line, d.Width) == GIF_ERROR) {
        ok = false;
        break;
      }
      const int64_t y = int64_t{d.Top} + row;
      if (y < 0 || y >= screenH) continue;
      for (int col = 0; col < d.Width; ++col) {
        const int64_t x = int64_t{d.Left} + col;
        if (x < 0 || x >= screenW) continue;
        const size_t at = size_t(y) * size_t(screenW) + size_t(x);
        raster[at] = line[col];
        covered[at] = true;
      }
    }
  }
  MemoryManager_Free(line);
  return ok;
}

}  // namespace

uint8_t* GIF_DecodeToRGBA(const void* data, size_t size, int32_t* width, int32_t* height) {
  GifSource src{static_cast<const uint8_t*>(data), data != nullptr ? size : 0, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, ReadFromMemory, &error);
  if (gif == nullptr) {
    const char* why = GifErrorString(error);
    DebugConsole->Print("GIF_DecodeToRGBA :: %s\n", why != nullptr ? why : "not a GIF");
    return nullptr;
  }

  const int32_t w = gif->SWidth;
  const int32_t h = gif->SHeight;
  uint8_t* raster = nullptr;   // first image's indices over the screen
  bool* covered = nullptr;     // which screen pixels the first image covers
  bool ok = w > 0 && h > 0 && w <= Codec_MaxImageSide && h <= Codec_MaxImageSide &&
            int64_t{w} * h <= Codec_MaxImagePixels;
  bool haveImage = false;
  int transparent = -1;
  // The colour table, copied: an image's own map is freed with the next image descriptor.
  GifColorType table[256];
  int tableSize = 0;
  auto takeTable = [&](const ColorMapObject* map) {
    if (map == nullptr || map->Colors == nullptr) return;
    tableSize = map->ColorCount < 0 ? 0 : (map->ColorCount > 256 ? 256 : map->ColorCount);
    memcpy(table, map->Colors, sizeof(GifColorType) * size_t(tableSize));
  };
  takeTable(gif->SColorMap);
  if (ok) {
    raster = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(w) * h, kTag, __LINE__, true));
    covered = static_cast<bool*>(MemoryManager_Alloc(uint64_t(w) * h, kTag, __LINE__, true));
    ok = raster != nullptr && covered != nullptr;
  }
  // Every record is read, as a whole-file read would; only the first image is kept.
  for (bool done = !ok; !done;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      ok = false;
      break;
    }
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
          ok = false;
        } else if (!haveImage) {
          haveImage = true;
          if (gif->SColorMap == nullptr) takeTable(gif->Image.ColorMap);
          ok = ReadFirstRaster(gif, raster, covered, w, h);
        } else {
          ok = SkipRaster(gif);
        }
        break;
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
          ok = false;
          break;
        }
        // The graphic control block before the first image names its transparent index.
        if (!haveImage && code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] == 4 &&
            (ext[1] & 1) != 0) {
          transparent = ext[4];
        }
        while (ok && ext != nullptr) {
          if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) ok = false;
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
        done = true;
        break;
      default:
        break;
    }
    if (!ok) done = true;
  }

  uint8_t* pixels = nullptr;
  if (ok && haveImage) {
    pixels = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(w) * h * 4, kTag, __LINE__, true));
  }
  if (pixels != nullptr) {
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i) {
      const int index = raster[i];
      // Outside the first image or past the table: transparent black.
      if (!covered[i] || index >= tableSize) continue;
      const GifColorType& c = table[index];
      uint8_t* out = pixels + i * 4;
      out[0] = c.Red;
      out[1] = c.Green;
      out[2] = c.Blue;
      out[3] = index == transparent ? 0 : 255;
    }
  }
  if (pixels == nullptr) {
    const char* why = gif->Error != 0 ? GifErrorString(gif->Error) : nullptr;
    DebugConsole->Print("GIF_DecodeToRGBA :: %s\n",
                        why != nullptr ? why : (ok ? "no image" : "image size out of range"));
  }
  MemoryManager_Free(raster);
  MemoryManager_Free(covered);
  DGifCloseFile(gif, &error);
  if (pixels != nullptr) {
    *width = w;
    *height = h;
  }
  return pixels;
}
