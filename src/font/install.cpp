// The font library's place in the runner: the registry's makers, the text state's reset and
// shut-down, and the text rows of the graphics list.
#include "draw/draw_state.h"
#include "font/font.h"
#include "font/text.h"
#include "host/runner.h"

namespace {

std::unique_ptr<CFontTK> MakeGameDataFont() {
  return std::make_unique<GlyphFont>();
}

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

const FontMakers kMakers = {MakeGameDataFont, MakeFileFont, MakeSpriteFont, FontLibrary_Start,
                            FontLibrary_Stop};

}  // namespace

void Font_Install() {
  Font_SetMakers(&kMakers);
  Draw_SetTextResetHook(Text_ResetState);
  Runner_AddShutdownStep(Text_Shutdown);
}
