// PNG_DecodeImage of a 2048 x 2048 texture page against libpng's simplified read API on the
// same bytes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "image/codecs.h"

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void FlushPng(png_structp) {}

// A page with sprite-like content: gradients, flat areas and transparent gaps.
const std::vector<uint8_t>& Page() {
  static std::vector<uint8_t> bytes = [] {
    constexpr int kSide = 2048;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
        const bool gap = ((x / 64) + (y / 64)) % 5 == 0;
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = uint8_t((x ^ y) & 0xF0);
        p[3] = gap ? 0 : 255;
      }
    }
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y)
      png_write_row(png, &rgba[size_t(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return bytes;
}

void BM_PNG_DecodeImage(benchmark::State& state) {
  const auto& page = Page();
  for (auto _ : state) {
    int32_t w, h;
    uint8_t* pixels = PNG_DecodeImage(page.data(), page.size(), &w, &h, false);
    benchmark::DoNotOptimize(pixels);
    ReadPNG_Cleanup(pixels);
  }
}
BENCHMARK(BM_PNG_DecodeImage)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedRead(benchmark::State& state) {
  const auto& page = Page();
  std::vector<uint8_t> pixels(size_t(2048) * 2048 * 4);
  for (auto _ : state) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, page.data(), page.size());
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);

}  // namespace
