// The font library's place in the runner: the registry's makers, the text state's reset and
// shut-down, and the text rows of the graphics list.
#include "draw/draw_state.h"
#include "font/font.h"
#include "font/text.h"
#include "graphics/builtins.h"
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

// The graphics list with the text rows and the font texture rows after its own.
void RegisterGraphicsWithText() {
  Function_Graphics_Register();
  int32_t count = 0;
  const BuiltinListEntry* rows = Text_BuiltinRows(&count);
  Function_RegisterTable(rows, count);
  Function_Register("font_get_uvs", F_FontGetUVs, 2);
  Function_Register("font_get_texture", F_FontGetTexture, 1);
}

}  // namespace

void Font_Install() {
  Font_SetMakers(&kMakers);
  Draw_SetTextResetHook(Text_ResetState);
  Runner_AddShutdownStep(Text_Shutdown);
  InitTKLFunctions_SetList("Graphic..", RegisterGraphicsWithText);
}
