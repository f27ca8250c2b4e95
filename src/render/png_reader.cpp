// PNG decoding over libpng, bounded by the stream's size.
#include "png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (count > r->size - r->at) png_error(png, "read past the end of the stream");
  memcpy(out, r->data + r->at, count);
  r->at += count;
}
void Quiet(png_structp, png_const_charp) {}

// Runs `body` with libpng set up to read the stream; false on any libpng error.
template <class Body>
bool WithPng(const uint8_t* data, size_t size, Body body) {
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  Reader reader{data, size, 0};
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, ReadBytes);
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_read_info(png, info);
    ok = body(png, info);
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  return ok;
}

}  // namespace

bool PNG_ReadSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  return WithPng(data, size, [&](png_structp png, png_infop info) {
    *width = static_cast<int32_t>(png_get_image_width(png, info));
    *height = static_cast<int32_t>(png_get_image_height(png, info));
    return true;
  });
}

bool PNG_DecodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels,
                     int32_t* width, int32_t* height) {
  // Everything that owns memory lives outside the part libpng may jump out of.
  std::vector<uint8_t> out;
  std::vector<png_bytep> rows;
  const bool ok = WithPng(data, size, [&](png_structp png, png_infop info) {
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{w} * 4) return false;
    out.resize(size_t{w} * h * 4);
    rows.resize(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = out.data() + size_t{y} * w * 4;
    png_read_image(png, rows.data());
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
  });
  if (!ok) out.clear();
  *pixels = std::move(out);
  return ok;
}
