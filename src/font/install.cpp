// The font library's place in the runner: the registry's makers, the text state's reset and
// shut-down, the text rows of the graphics list, the direct calls of compiled code and the debug
// overlay's text.
#include <vector>

#include "draw/draw_state.h"
#include "font/font.h"
#include "font/text.h"
#include "graphics/builtins.h"
#include "host/debug_overlay.h"
#include "host/runner.h"
#include "input/hooks.h"
#include "runtime/compiled.h"
#include "runtime/utf8.h"

namespace {

std::unique_ptr<CFontTK> MakeFileFont(const char* file, float size, bool bold, bool italic,
                                      int32_t first, int32_t last, bool antialias) {
  auto font = std::make_unique<GlyphFont>();
  font->CreateFromFile(file, size, bold, italic, first, last, antialias);
  return font;
}

std::unique_ptr<CFontTK> MakeSpriteFont(int32_t sprite, const char* characters,
                                        bool proportional, int32_t separation) {
  auto font = std::make_unique<GlyphFont>();
  font->CreateFromSprite(sprite, characters, proportional, separation);
  return font;
}

const FontMakers kMakers = {InPlaceMakerOf<GlyphFont, CFontTK>(), MakeFileFont, MakeSpriteFont,
                            FontLibrary_Start, FontLibrary_Stop};

// The debug overlay's text: the default font in the colour word's colour and alpha.
float OverlayText(float x, float y, uint32_t colour, const char* text) {
  Text_EnsureDefaultFont();
  GlyphFont* font = Text_DefaultFont();
  if (font == nullptr || text == nullptr) return 0.0f;
  std::vector<uint32_t> codes;
  for (const char* p = text; *p != 0;) codes.push_back(Utf8_DecodeNext(&p));
  codes.push_back(0);
  font->DrawRun(x, y, codes.data(), colour & 0xFFFFFFu, static_cast<float>(colour >> 24) / 255.0f);
  return static_cast<float>(font->GetStringWidth(codes.data()));
}

// Also keeps the overlay's line height: the font's '@' height + 2 (the font is made on first use,
// once a display exists).
float OverlayTextWidth(const char* text) {
  Text_EnsureDefaultFont();
  GlyphFont* font = Text_DefaultFont();
  if (font == nullptr || text == nullptr) return 0.0f;
  if (const CFontGlyph* at = font->FindGlyph('@'))
    DebugOverlay_DrawKit().lineHeight = at->height + 2.0f;
  std::vector<uint32_t> codes;
  for (const char* p = text; *p != 0;) codes.push_back(Utf8_DecodeNext(&p));
  codes.push_back(0);
  return static_cast<float>(font->GetStringWidth(codes.data()));
}

}  // namespace

void Font_Install() {
  Font_SetMakers(&kMakers);
  Draw_SetTextResetHook(Text_ResetState);
  Runner_AddShutdownStep(Text_Shutdown);
  // The text rows and the font texture rows sit at their places in the graphics list.
  int32_t count = 0;
  const BuiltinListEntry* rows = Text_BuiltinRows(&count);
  for (int32_t i = 0; i < count; ++i) Function_Graphics_SetExternal(rows[i].name, rows[i].routine);
  Function_Graphics_SetExternal("font_get_uvs", F_FontGetUVs);
  Function_Graphics_SetExternal("font_get_texture", F_FontGetTexture);
  // Compiled game code sets the font and the alignment directly.
  Compiled_DirectCalls().setFont = Text_SetFont;
  Compiled_DirectCalls().setHAlign = Text_SetHAlign;
  DebugOverlayDrawKit& kit = DebugOverlay_DrawKit();
  kit.text = OverlayText;
  kit.textWidth = OverlayTextWidth;
  // draw_highscore's rows: the current font, colour and alignment, as draw_text draws.
  InputHooks& input = Input_Hooks();
  input.drawText = [](float x, float y, const char* text) { Text_Draw(x, y, text, -1, -1); };
  input.textWidth = [](const char* text) { return static_cast<float>(Text_GetWidth(text, -1)); };
}
