// Fonts on the recording fake: the renderer's native textures, a font made in place with glyphs
// on a 64 x 64 page, and the vertices the batch leaves on the device.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/text.h"
#include "render/fake_fixture.h"
#include "render/graphics.h"
#include "render/native_texture.h"
#include "render/render.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace fonttest {

// A glyph {character, x, y, width, height, shift, offset}.
inline CFontGlyph G(uint16_t c, int16_t x, int16_t y, int16_t w, int16_t h, int16_t shift,
                    int16_t offset = 0) {
  CFontGlyph g;
  g.character = c;
  g.x = x;
  g.y = y;
  g.width = w;
  g.height = h;
  g.shift = shift;
  g.offset = offset;
  return g;
}

// The code points of a text, zero-terminated.
inline std::vector<uint32_t> U32(const std::string& s) {
  std::vector<uint32_t> out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

class FontDrawTest : public rendertest::FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Render_InstallTextureNatives();
    Font_Install();
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    page_ = Texture_CreateFromPixels(64, 64, pixels.data(), pixels.size() * 4);
    ASSERT_GE(page_, 0);
    // The font's entry sits at (16, 8) on the page.
    const int16_t f[] = {16, 8, 32, 32, 0, 0, 32, 32, 32, 32, static_cast<int16_t>(page_)};
    for (int i = 0; i < CTexturePageEntry::kFieldCount; ++i)
      entry_.Set(static_cast<CTexturePageEntry::Field>(i), f[i]);
  }
  void TearDown() override {
    VertexBuilder_Flush();
    Text_Shutdown();
    Font_FreeAll();
    Font_SetMakers(nullptr);
    Sprite_FreeAll();
    Texture_FreeAll();
    Texture_SetNativeOps(nullptr);
    Graphics_ResetForTests();
    FakeTest::TearDown();
  }
  // A font on the entry whose glyphs are given (sorted by character).
  std::unique_ptr<GlyphFont> MakeFont(std::vector<CFontGlyph> glyphs) {
    auto font = std::make_unique<GlyphFont>();
    font->entry = &entry_;
    font->glyphs = std::move(glyphs);
    for (const CFontGlyph& g : font->glyphs)
      font->lineHeight = std::max<int32_t>(font->lineHeight, g.height);
    return font;
  }
  // Lower-case letters, space and digits, each `shift` wide and 8 high.
  std::unique_ptr<GlyphFont> EvenFont(int16_t shift) {
    std::vector<CFontGlyph> glyphs{G(32, 0, 0, 0, 8, shift)};
    for (uint16_t c = '-'; c <= '9'; ++c) glyphs.push_back(G(c, 0, 0, shift, 8, shift));
    for (uint16_t c = 'a'; c <= 'z'; ++c) glyphs.push_back(G(c, 0, 0, shift, 8, shift));
    return MakeFont(std::move(glyphs));
  }
  // Flushes the batch and returns every vertex drawn since the log was cleared.
  std::vector<TexVertex> Drawn(size_t* draws = nullptr) {
    VertexBuilder_Flush();
    std::vector<TexVertex> out;
    uint32_t buffer = 0, offset = 0;
    size_t n = 0;
    for (const gpu::Record& r : fake()->Log()) {
      if (r.op == gpu::Op::kSetVertexBuffer) {
        buffer = r.a;
        offset = r.c;
      } else if (r.op == gpu::Op::kDraw) {
        ++n;
        const auto bytes = fake()->Contents(gpu::Buffer{buffer});
        for (uint32_t i = 0; i < r.a; ++i) {
          TexVertex v;
          memcpy(&v, bytes.data() + offset + (r.b + i) * sizeof(TexVertex), sizeof v);
          out.push_back(v);
        }
      }
    }
    fake()->ClearLog();
    if (draws != nullptr) *draws = n;
    return out;
  }

  int32_t page_ = -1;
  CTexturePageEntry entry_{};
};

}  // namespace fonttest
