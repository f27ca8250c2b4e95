// A 2048 x 2048 PNG texture page from Texture_CreateFromFileData to its first bind (the GPU copy
// made from the decoded page by the native textures installed; the recording set decodes it
// as the renderer does), against libpng's simplified read API decoding the same bytes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <vector>

#include "texture/texture.h"

namespace {

const std::vector<uint8_t>& Page() {
  static const std::vector<uint8_t> bytes = [] {
    constexpr uint32_t kSide = 2048;
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t alpha = ((x >> 5) + (y >> 5)) % 7 == 0 ? 0u : 0xFFu;
        pixels[size_t(y) * kSide + x] = (alpha << 24) | (((x * y) >> 6 & 0xFF) << 16) |
                                        ((y & 0xFF) << 8) | (x & 0xFF);
      }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return bytes;
}

void BM_TexturePage_CreateToFirstBind(benchmark::State& state) {
  const auto& page = Page();
  for (auto _ : state) {
    const int32_t id = Texture_CreateFromFileData(page.data(), page.size(), false);
    const bool bound = Texture_NativeOps().ensureGPU(Texture_GetNativeTexture(id));
    benchmark::DoNotOptimize(bound);
    Texture_Free(id);
  }
  Texture_FreeAll();
}
BENCHMARK(BM_TexturePage_CreateToFirstBind)->Unit(benchmark::kMillisecond);

void BM_LibPng_DecodePage(benchmark::State& state) {
  const auto& page = Page();
  std::vector<uint8_t> pixels(size_t(2048) * 2048 * 4);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, page.data(), page.size());
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibPng_DecodePage)->Unit(benchmark::kMillisecond);

}  // namespace
