// Fixture encoders over libpng, giflib and libjpeg.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "image/image_fixture.h"

namespace imagetest {

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void FlushPng(png_structp) {}

int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

Bytes EncodePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, AppendPng, FlushPng);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < spec.rgbPalette.size(); i += 3)
    palette.push_back({spec.rgbPalette[i], spec.rgbPalette[i + 1], spec.rgbPalette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!spec.alphas.empty())
    png_set_tRNS(png, info, spec.alphas.data(), int(spec.alphas.size()), nullptr);
  png_write_info(png, info);
  const size_t rowBytes = spec.rows.size() / size_t(spec.height);
  for (int y = 0; y < spec.height; ++y)
    png_write_row(png, spec.rows.data() + size_t(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeRgbaPng(int width, int height, const Bytes& rgba) {
  return EncodePng({.width = width, .height = height, .colourType = 6, .depth = 8, .rows = rgba});
}

Bytes EncodeGif(const GifSpec& spec) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  int entries = int(spec.rgbColours.size() / 3);
  ColorMapObject* map = GifMakeMapObject(entries, nullptr);
  memcpy(map->Colors, spec.rgbColours.data(), spec.rgbColours.size());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, map->BitsPerPixel, 0, map);
  if (spec.image) {
    if (spec.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = spec.transparent;
      GifByteType ext[4];
      size_t n = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
    }
    EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlace, nullptr);
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int p = 0; p < (spec.interlace ? 4 : 1); ++p) {
      for (int y = spec.interlace ? kStart[p] : 0; y < spec.height; y += spec.interlace ? kStep[p] : 1) {
        EGifPutLine(gif, const_cast<GifPixelType*>(spec.raster.data() + size_t(y) * spec.width),
                    spec.width);
      }
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

Bytes EncodeJpeg(int width, int height, int components, const Bytes& samples) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() +
                                        size_t(cinfo.next_scanline) * size_t(width) * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

}  // namespace imagetest
