// Text layout and drawing: the text state (font, alignments, the default font), the splitting
// of UTF-8 text into lines at line breaks and, with a width, at spaces, alignment and line
// separation, and the text built-ins. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/function.h"

class GlyphFont;

// The line list of one text operation: the decoded text with each line zero-terminated in
// place, and where each line starts.
struct TStringList {
  std::vector<uint32_t> buffer;
  std::vector<const uint32_t*> lines;
  void Clear() {
    buffer.clear();
    lines.clear();
  }
};

// The index when Font_Exists, else -1 (and the default font is made).
void Text_SetFont(int32_t font);
// 1 and 2 are stored; any other value stores 0.
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
int32_t Text_GetFont();
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();

// A separation below 0 means the font's line height; a width below 0 means no wrapping.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width,
                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                          float xscale, float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation,
                                int32_t width, float xscale, float yscale, float angle,
                                uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
int32_t Text_GetWidth(const char* text, int32_t width);
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t width);
// Splits with the font in use (resolve it first with Text_ResolveFont).
void Text_SplitLines(const char* text, int32_t width, TStringList* list);
bool Text_IsBreakSpace(uint32_t c);
// The current font when it exists, else the default font; becomes the font in use.
GlyphFont* Text_ResolveFont();
void Text_EnsureDefaultFont();
GlyphFont* Text_DefaultFont();
// The default font goes, the debug font texture is forgotten, text and draw state reset.
void Text_Shutdown();
// The text part of the draw state's reset: font -1, alignments 0.
void Text_ResetState();

// Where the debug font comes from: the debug overlay's 256 x 128 font texture (a texture id)
// and its glyph table (105 entries {x, y, width, height} for characters 32 to 136). Without
// one (id -1), the default font of older game data is the built-in font too.
void Text_SetDebugFontSource(int32_t texture, const uint8_t* table);

// The text rows of the graphics list (draw_get_font .. draw_text_ext_transformed_colour) and
// the font rows of its texture family (font_get_uvs, font_get_texture).
const BuiltinListEntry* Text_BuiltinRows(int32_t* count);
void F_FontGetTexture(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args);
void F_FontGetUVs(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
