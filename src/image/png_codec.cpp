// The PNG reader and writer over libpng, with bounded memory readers.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory.h"
#include "data/files.h"
#include "image/codecs.h"

namespace {

constexpr const char* kTag = "Graphics_API\\PNG_Main";

int32_t g_textureGlobalScale = 1;  // texture_global_scale: halvings PNG_DecodeImage may do

// One decode. Each call of PNG_DecodeImage has its own, so decodes never see each other's image;
// the libpng structures are gone once the pixels are handed out.
struct PngReadState {
  const uint8_t* data = nullptr;  // the whole PNG
  size_t size = 0;                // its bytes
  size_t cursor = 0;              // next byte the reader hands libpng
  int32_t width = 0;              // image width
  int32_t height = 0;             // image height
  png_structp png = nullptr;      // libpng read structure
  png_infop info = nullptr;       // info structure
  png_infop endInfo = nullptr;    // end-info structure
  uint8_t* pixels = nullptr;      // rowbytes x height bytes (memory manager)
  png_bytep* rows = nullptr;      // one pointer per row into pixels (memory manager)
};

// libpng asks for exact counts; a request beyond the data is a truncated image.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (length > s->size - s->cursor) png_error(png, "image data ends early");
  memcpy(out, s->data + s->cursor, length);
  s->cursor += length;
}

// libpng's texts stay out of the console; the reader's own two messages say what happened.
[[noreturn]] void SilentError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void SilentWarning(png_structp, png_const_charp) {}

void DestroyRead(PngReadState* s) {
  if (s->png != nullptr) png_destroy_read_struct(&s->png, &s->info, &s->endInfo);
  s->png = nullptr;
  s->info = nullptr;
  s->endInfo = nullptr;
  MemoryManager_Free(s->rows);
  s->rows = nullptr;
}

// Reads the header and sets the transformations that give 8-bit RGBA. The caller has set the
// jump point.
bool ReadHeader(PngReadState* s) {
  png_set_read_fn(s->png, s, ReadFromMemory);
  png_set_sig_bytes(s->png, 8);
  s->cursor = 8;
  png_read_info(s->png, s->info);
  png_uint_32 w = 0;
  png_uint_32 h = 0;
  int depth = 0;
  int colour = 0;
  png_get_IHDR(s->png, s->info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
  if (w == 0 || h == 0 || w > Codec_MaxImageSide || h > Codec_MaxImageSide ||
      int64_t{w} * h > Codec_MaxImagePixels) {
    return false;
  }
  const bool paletteAlpha =
      colour == PNG_COLOR_TYPE_PALETTE && png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_strip_16(s->png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s->png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(s->png);
  if ((colour == PNG_COLOR_TYPE_PALETTE && !paletteAlpha) || colour == PNG_COLOR_TYPE_GRAY ||
      colour == PNG_COLOR_TYPE_RGB) {
    png_set_add_alpha(s->png, 255, PNG_FILLER_AFTER);
  }
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s->png);
  png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  s->width = static_cast<int32_t>(w);
  s->height = static_cast<int32_t>(h);
  // Every caller reads 4 bytes per pixel.
  return png_get_rowbytes(s->png, s->info) == size_t{w} * 4;
}

// Header, and the pixels when `pixels` is set. False (messages printed) on any failure.
bool ReadPNG(PngReadState* s, bool pixels) {
  if (s->size < 8 || png_sig_cmp(s->data, 0, 8) != 0) {
    DebugConsole->Print("Not a PNG");
    DebugConsole->Print("ReadPNG :: a PNG error occured");
    return false;
  }
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
  if (s->png != nullptr) s->info = png_create_info_struct(s->png);
  if (s->info != nullptr) s->endInfo = png_create_info_struct(s->png);
  bool ok = s->endInfo != nullptr;
  if (ok) {
    if (setjmp(png_jmpbuf(s->png)) != 0) {
      ok = false;
    } else if (!ReadHeader(s)) {
      ok = false;
    } else if (pixels) {
      const size_t rowBytes = size_t(s->width) * 4;
      s->pixels = static_cast<uint8_t*>(
          MemoryManager_Alloc(uint64_t{rowBytes} * uint64_t(s->height), kTag, __LINE__, false));
      s->rows = static_cast<png_bytep*>(MemoryManager_Alloc(
          uint64_t(s->height) * sizeof(png_bytep), kTag, __LINE__, false));
      if (s->pixels == nullptr || s->rows == nullptr) {
        ok = false;
      } else {
        for (int32_t i = 0; i < s->height; ++i)
          s->rows[i] = s->pixels + size_t(i) * rowBytes;
        png_read_image(s->png, s->rows);
      }
    }
  }
  DestroyRead(s);
  if (!ok) {
    MemoryManager_Free(s->pixels);
    s->pixels = nullptr;
    DebugConsole->Print("ReadPNG :: a PNG error occured");
  }
  return ok;
}

// The encoded file collects here before one write into the save area.
struct PngWriteState {
  std::string bytes;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngWriteState*>(png_get_io_ptr(png))->bytes.append(
      reinterpret_cast<const char*>(data), length);
}
void FlushNothing(png_structp) {}

}  // namespace

void Codec_SetTextureGlobalScale(int32_t scale) {
  g_textureGlobalScale = scale;
}

int32_t Codec_GetTextureGlobalScale() {
  return g_textureGlobalScale;
}

uint8_t* PNG_DecodeImage(const void* data, size_t size, int32_t* width, int32_t* height,
                         bool downscale) {
  PngReadState s;
  s.data = static_cast<const uint8_t*>(data);
  s.size = data != nullptr ? size : 0;
  if (!ReadPNG(&s, true)) {
    *width = -1;
    *height = -1;
    return nullptr;
  }
  int32_t w = s.width;
  int32_t h = s.height;
  if (downscale) {
    for (int32_t scale = g_textureGlobalScale; scale >= 2 && w >= 2 && h >= 2; scale /= 2) {
      PNG_Downsample(w / 2, h / 2, s.pixels, w, h, s.pixels);
      w /= 2;
      h /= 2;
    }
  }
  *width = w;
  *height = h;
  return s.pixels;
}

void ReadPNG_Cleanup(uint8_t* pixels) {
  MemoryManager_Free(pixels);
}

bool PNG_GetImageSize(const void* data, size_t size, int32_t* width, int32_t* height) {
  PngReadState s;
  s.data = static_cast<const uint8_t*>(data);
  s.size = data != nullptr ? size : 0;
  if (!ReadPNG(&s, false)) {
    *width = -1;
    *height = -1;
    return false;
  }
  *width = s.width;
  *height = s.height;
  return true;
}

void PNG_Downsample(int32_t targetWidth, int32_t targetHeight, uint8_t* target,
                    int32_t sourceWidth, int32_t sourceHeight, const uint8_t* source) {
  if (targetWidth <= 0 || targetHeight <= 0) return;
  const int64_t xStep = int64_t{sourceWidth} * 65536 / targetWidth;
  const int64_t yStep = int64_t{sourceHeight} * 65536 / targetHeight;
  const size_t pitch = size_t(sourceWidth) * 4;
  uint8_t* out = target;
  // Each read lies at or after the pixel being written, so the pass works in place.
  for (int32_t ty = 0; ty < targetHeight; ++ty) {
    const size_t sy = size_t((ty * yStep) >> 16);
    for (int32_t tx = 0; tx < targetWidth; ++tx) {
      const size_t sx = size_t((tx * xStep) >> 16);
      const uint8_t* a = source + sy * pitch + sx * 4;
      const uint8_t* b = a + pitch;
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4]) / 4);
      out += 4;
    }
  }
}

bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height) {
  std::string path;
  if (LoadSave_ResolveSavePath(path, fileName) != 0 || path.empty()) return false;
  if (pixels == nullptr || width <= 0 || height <= 0 || width > Codec_MaxImageSide ||
      height > Codec_MaxImageSide) {
    return false;
  }
  File_CreateDirectoriesForPath(path);

  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
  if (png == nullptr) {
    DebugConsole->Print("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    DebugConsole->Print("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  PngWriteState out;
  auto* rows = static_cast<png_bytep*>(
      MemoryManager_Alloc(uint64_t(height) * sizeof(png_bytep), kTag, __LINE__, false));
  // The stage a libpng error interrupts picks the message; `stage` lives in memory so it
  // survives the jump.
  volatile int stage = 0;
  static constexpr const char* kStageError[] = {
      "[write_png_file] Error during init_io\n",
      "[write_png_file] Error during writing header\n",
      "[write_png_file] Error during writing bytes",
      "[write_png_file] Error during end of write",
  };
  volatile bool ok = rows != nullptr;  // read after a jump
  if (ok && setjmp(png_jmpbuf(png)) != 0) {
    DebugConsole->Print("%s", kStageError[stage]);
    ok = false;
  } else if (ok) {
    png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
    stage = 1;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = 2;
    for (int32_t i = 0; i < height; ++i)
      rows[i] = const_cast<png_bytep>(pixels + size_t(i) * size_t(width) * 4);
    png_write_image(png, rows);
    stage = 3;
    png_write_end(png, nullptr);
  }
  MemoryManager_Free(rows);
  png_destroy_write_struct(&png, &info);
  // One replace of the whole file: a failed write leaves no half image behind.
  return ok && LoadSave_WriteFileAtomic(path, out.bytes.data(), out.bytes.size());
}
