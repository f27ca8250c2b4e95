// draw_text of a 1,000-glyph text into the recording fake, with a game-data style font (glyphs
// on a texture-page entry) and with a FreeType font after warm-up (every glyph already in its
// page), against a plain loop writing the same 6,000 vertices.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/paths.h"
#include "draw/draw_state.h"
#include "font/font.h"
#include "font/text.h"
#include "gpu/fake_device.h"
#include "host/fonts.h"
#include "render/display.h"
#include "render/gpu_state.h"
#include "render/render.h"
#include "render/state_manager.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "texture/texture.h"
#include "support/fake_display.h"

namespace {

constexpr int kGlyphs = 1000;

// 1,000 characters of the lower-case alphabet, one line.
std::string Text() {
  std::string s;
  for (int i = 0; i < kGlyphs; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

struct FakeDisplay {
  FakeDisplay() {
    bench::StartFakeDisplay();
    Font_Install();
  }
  ~FakeDisplay() {
    Text_Shutdown();
    Font_FreeAll();
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Display_ResetForTests();
  }
};

void DrawFrames(benchmark::State& state, int32_t font) {
  const std::string text = Text();
  Text_SetFont(font);
  auto* fake = static_cast<gpu::FakeDevice*>(Display_Device());
  Display_BeginFrame();
  Text_Draw(0, 0, text.c_str(), -1, -1);  // warm-up: glyph pages filled
  Display_EndFrame();
  for (auto _ : state) {
    Display_BeginFrame();
    Text_Draw(0, 0, text.c_str(), -1, -1);
    Display_EndFrame();
    fake->ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void BM_DrawTextGameDataFont(benchmark::State& state) {
  FakeDisplay display;
  const std::vector<uint32_t> pixels(256 * 64, 0xFFFFFFFFu);
  const int32_t page = Texture_CreateFromPixels(256, 64, pixels.data(), pixels.size() * 4);
  CTexturePageEntry entry{};
  const int16_t f[] = {0, 0, 256, 64, 0, 0, 256, 64, 256, 64, static_cast<int16_t>(page)};
  for (int i = 0; i < CTexturePageEntry::kFieldCount; ++i)
    entry.Set(static_cast<CTexturePageEntry::Field>(i), f[i]);
  auto font = std::make_unique<GlyphFont>();
  font->entry = &entry;
  for (int c = 'a'; c <= 'z'; ++c) {
    CFontGlyph g;
    g.character = static_cast<uint16_t>(c);
    g.x = static_cast<int16_t>((c - 'a') * 9 + 1);
    g.y = 1;
    g.width = 7;
    g.height = 12;
    g.shift = 8;
    font->glyphs.push_back(g);
  }
  font->lineHeight = 12;
  DrawFrames(state, Font_AddBuilt(std::move(font)));
}
BENCHMARK(BM_DrawTextGameDataFont)->Unit(benchmark::kMicrosecond);

void BM_DrawTextFreeTypeFont(benchmark::State& state) {
  FakeDisplay display;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarnwick_font_bench";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             dir / "DejaVuSans.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  Paths_SetGameDirectory(dir.string());
  Font_InitFreeType();
  const int32_t font = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
  if (font < 0) {
    state.SkipWithError("DejaVu Sans did not open");
    return;
  }
  DrawFrames(state, font);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DrawTextFreeTypeFont)->Unit(benchmark::kMicrosecond);

// The same glyph quads' vertices written by a loop that knows the font: one quad per glyph with
// the one-pixel border, the 8-pixel advance and one colour word.
void BM_DrawTextPlainLoop(benchmark::State& state) {
  std::vector<TexVertex> out(static_cast<size_t>(kGlyphs) * 6);
  const std::string text = Text();
  const float tw = 1.0f / 256, th = 1.0f / 64;
  for (auto _ : state) {
    TexVertex* v = out.data();
    float x = 0;
    for (int i = 0; i < kGlyphs; ++i, v += 6) {
      const int g = text[static_cast<size_t>(i)] - 'a';
      const float uL = (g * 9) * tw, vT = 0, uR = (g * 9 + 9) * tw, vB = 14 * th;
      const float L = x - 1, R = L + 9, T = -1, B = T + 14;
      const TexVertex tl{uL, vT, 0xFFFFFFFFu, L, T, 0}, tr{uR, vT, 0xFFFFFFFFu, R, T, 0};
      const TexVertex br{uR, vB, 0xFFFFFFFFu, R, B, 0}, bl{uL, vB, 0xFFFFFFFFu, L, B, 0};
      v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
      x += 8;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_DrawTextPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
