// The text state, line splitting, aligned drawing and measuring, and the text built-ins.
#include "font/text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/console.h"
#include "draw/draw_state.h"
#include "font/font.h"
#include "font_internal.h"
#include "host/debug_overlay.h"
#include "host/fonts.h"
#include "host/loader.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/link.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

// Text state: persists across events and frames until changed.
struct TextState {
  int32_t font = -1;                        // font index; -1: the default font
  int32_t halign = 0;                       // 0 left, 1 centre, 2 right
  int32_t valign = 0;                       // 0 top, 1 middle, 2 bottom
  std::unique_ptr<GlyphFont> defaultFont;  // made on first need, deleted at shut-down
  GlyphFont* inUse = nullptr;               // resolved by the last text operation
  int32_t debugTexture = -1;                // the debug overlay's font texture, or -1
  const uint8_t* debugTable = nullptr;      // its 105-entry glyph table
};
TextState g_text;

constexpr int32_t kNoWrap = 10000000;

// The script call stack, innermost first, one function per line.
std::string CallStackText() {
  std::string out;
  for (const StackTraceFrame* f = StackTrace_Head(); f != nullptr; f = f->previous) {
    out += f->name != nullptr ? f->name : "?";
    if (f->line >= 0) out += " (line " + std::to_string(f->line) + ")";
    out += "\n";
  }
  return out;
}

int32_t Separation(GlyphFont* font, int32_t separation) {
  return separation < 0 ? font->GetLineHeight() : separation;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

void Text_SetFont(int32_t font) {
  if (Font_Exists(font)) {
    g_text.font = font;
  } else {
    g_text.font = -1;
    Text_EnsureDefaultFont();
  }
}
void Text_SetHAlign(int32_t value) {
  g_text.halign = (value == 1 || value == 2) ? value : 0;
}
void Text_SetVAlign(int32_t value) {
  g_text.valign = (value == 1 || value == 2) ? value : 0;
}
int32_t Text_GetFont() {
  return g_text.font;
}
int32_t Text_GetHAlign() {
  return g_text.halign;
}
int32_t Text_GetVAlign() {
  return g_text.valign;
}

void Text_ResetState() {
  g_text.font = -1;
  g_text.halign = 0;
  g_text.valign = 0;
}

void Text_SetDebugFontSource(int32_t texture, const uint8_t* table) {
  g_text.debugTexture = table != nullptr ? texture : -1;
  g_text.debugTable = table;
}

void Text_EnsureDefaultFont() {
  if (g_text.defaultFont) return;
  auto font = std::make_unique<GlyphFont>();
  if (Loader_Header().majorVersion < 2 && g_text.debugTexture >= 0) {
    font->CreateDebug(g_text.debugTable, 32, 136, g_text.debugTexture);
  } else {
    // Version-2 game data, and older data while the debug overlay has no font texture.
    font->CreateBuiltin(BuiltinFont_Description());
  }
  g_text.defaultFont = std::move(font);
}

GlyphFont* Text_DefaultFont() {
  return g_text.defaultFont.get();
}

GlyphFont* Text_ResolveFont() {
  // Every font the registry holds is one of ours once the makers are installed.
  auto* font = dynamic_cast<GlyphFont*>(Font_Get(g_text.font));
  if (font == nullptr) {
    Text_EnsureDefaultFont();
    font = g_text.defaultFont.get();
  }
  g_text.inUse = font;
  return font;
}

void Text_Shutdown() {
  g_text.defaultFont.reset();
  g_text.inUse = nullptr;
  g_text.debugTexture = -1;
  g_text.debugTable = nullptr;
  Text_ResetState();
  Draw_ResetState();
}

// ---------------------------------------------------------------------------------------------
// Line splitting
// ---------------------------------------------------------------------------------------------

bool Text_IsBreakSpace(uint32_t c) {
  switch (c) {
    case 0: case 10: case 11: case 12: case 13: case 32: case 133: case 5760: case 6158:
    case 8232: case 8233: case 8287: case 12288:
      return true;
    default:
      return (c >= 8192 && c <= 8198) || (c >= 8200 && c <= 8205);
  }
}

void Text_SplitLines(const char* text, int32_t width, TStringList* list) {
  list->Clear();
  if (text == nullptr) return;
  std::vector<uint32_t>& b = list->buffer;
  b = Font_DecodeUtf8(text);
  const size_t n = b.size();
  b.push_back(0);
  const bool wrap = width >= 0;
  const int64_t W = wrap ? width : kNoWrap;
  GlyphFont* font = g_text.inUse;
  std::vector<size_t> starts;
  size_t start = 0, i = 0;
  uint32_t prev = b[0];
  while (start < n) {
    int64_t sum = 0;
    bool scanned = false;
    if (!wrap) {
      while (i < n && b[i] != 13 && b[i] != 10) {
        ++i;
        scanned = true;
      }
    } else {
      while (i < n && b[i] == 32) ++i;
      while (i < n && sum < W && b[i] != 13 && b[i] != 10) {
        sum += font != nullptr ? font->GetGlyphShift(static_cast<int32_t>(b[i])) : 0;
        ++i;
        scanned = true;
      }
    }
    if (scanned) prev = b[i];
    if (!scanned && ((b[i] == 13 && prev == 10) || (b[i] == 10 && prev == 13))) {
      // The second half of a two-character line break.
      ++i;
      start = i;
      continue;
    }
    if (!wrap) {
      prev = b[i];
      b[i] = 0;
      starts.push_back(start);
      start = i = i + 1;
      continue;
    }
    if (sum > W) --i;
    if (i < n && (b[i] == 13 || b[i] == 10)) {
      prev = b[i];
      b[i] = 0;
      starts.push_back(start);
      start = i = i + 1;
      continue;
    }
    if (i == start) {
      // The text goes in as data: it is never a format.
      DebugConsole->Print("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text,
                          static_cast<int32_t>(W), CallStackText().c_str());
      break;
    }
    if (i < n && !Text_IsBreakSpace(b[i])) {
      size_t j = i;
      bool found = false;
      while (j > start + 1) {
        --j;
        if (b[j] == 32) {
          found = true;
          break;
        }
      }
      if (found) {
        i = j;
      } else {
        while (!Text_IsBreakSpace(b[i])) ++i;  // the terminating 0 stops it
      }
    }
    // Trailing break spaces are cut, never going back past start.
    size_t end = i;
    while (end > start && b[end - 1] != 0 && Text_IsBreakSpace(b[end - 1])) --end;
    if (end < i) b[end] = 0;
    b[i] = 0;
    starts.push_back(start);
    start = i = i + 1;
  }
  for (size_t s : starts) list->lines.push_back(b.data() + s);
}

// ---------------------------------------------------------------------------------------------
// Drawing and measuring
// ---------------------------------------------------------------------------------------------

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  DebugTiming_Begin(0xFFFF00, "Text");
  GlyphFont* font = Text_ResolveFont();
  TStringList list;
  Text_SplitLines(text, width, &list);
  const int32_t sep = Separation(font, separation);
  const int32_t count = static_cast<int32_t>(list.lines.size());
  if (g_text.valign == 1) y -= static_cast<float>((sep * count) / 2);
  if (g_text.valign == 2) y -= static_cast<float>(sep * count);
  const uint32_t colour = Draw_GetColour() & 0xFFFFFFu;
  const float alpha = Draw_GetAlpha();
  for (const uint32_t* line : list.lines) {
    if (*line != 0) {
      int32_t xo = 0;
      if (g_text.halign != 0) {
        const int32_t w = font->GetStringWidth(line);
        xo = g_text.halign == 1 ? -(w / 2) : -w;
      }
      font->DrawRun(x + static_cast<float>(xo), y, line, colour, alpha);
    }
    y += static_cast<float>(sep);
  }
  DebugTiming_End();
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width,
                     uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  GlyphFont* font = Text_ResolveFont();
  TStringList list;
  Text_SplitLines(text, width, &list);
  const int32_t sep = Separation(font, separation);
  const int32_t count = static_cast<int32_t>(list.lines.size());
  if (g_text.valign == 1) y -= static_cast<float>((sep * count) / 2);
  if (g_text.valign == 2) y -= static_cast<float>(sep * count);
  for (const uint32_t* line : list.lines) {
    if (*line != 0) {
      int32_t xo = 0;
      if (g_text.halign != 0) {
        const int32_t w = font->GetStringWidth(line);
        xo = g_text.halign == 1 ? -(w / 2) : -w;
      }
      font->DrawRunColour(x + static_cast<float>(xo), y, line, c1, c2, c3, c4, alpha);
    }
    y += static_cast<float>(sep);
  }
}

namespace {

void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t width,
                          float xscale, float yscale, float angle, bool colourForm, uint32_t c1,
                          uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  GlyphFont* font = Text_ResolveFont();
  TStringList list;
  Text_SplitLines(text, width, &list);
  const float sep = static_cast<float>(Separation(font, separation));
  const float r = angle * 3.1415927f / 180.0f, s = std::sin(r), c = std::cos(r);
  const float stepX = s * yscale * sep, stepY = c * yscale * sep;
  const float count = static_cast<float>(list.lines.size());
  if (g_text.valign == 1) {
    x -= count * stepX * 0.5f;
    y -= count * stepY * 0.5f;
  } else if (g_text.valign == 2) {
    x -= count * stepX;
    y -= count * stepY;
  }
  const uint32_t colour = Draw_GetColour() & 0xFFFFFFu;
  const float drawAlpha = Draw_GetAlpha();
  for (const uint32_t* line : list.lines) {
    if (*line != 0) {
      float a = 0.0f;
      if (g_text.halign != 0) {
        const float w = static_cast<float>(font->GetStringWidth(line));
        a = g_text.halign == 1 ? -(w * xscale * 0.5f) : -(w * xscale);
      }
      const float lx = x + a * c, ly = y - a * s;
      if (colourForm) {
        font->DrawRunTransformedColour(lx, ly, line, xscale * font->scaleX, yscale * font->scaleY,
                                       angle, c1, c2, c3, c4, alpha);
      } else {
        font->DrawRunTransformed(lx, ly, line, xscale * font->scaleX, yscale * font->scaleY,
                                 angle, colour, drawAlpha);
      }
    }
    x += stepX;
    y += stepY;
  }
}

}  // namespace

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                          float xscale, float yscale, float angle) {
  DebugTiming_Begin(0xFFFF00, "Text");
  DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle, false, 0, 0, 0, 0,
                       0.0f);
  DebugTiming_End();
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation,
                                int32_t width, float xscale, float yscale, float angle,
                                uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle, true, c1, c2, c3, c4,
                       alpha);
}

int32_t Text_GetWidth(const char* text, int32_t width) {
  GlyphFont* font = Text_ResolveFont();
  TStringList list;
  Text_SplitLines(text, width, &list);
  int32_t w = 0;
  for (const uint32_t* line : list.lines) w = std::max(w, font->GetStringWidth(line));
  return w;
}

int32_t Text_GetHeight(const char* text, int32_t separation, int32_t width) {
  GlyphFont* font = Text_ResolveFont();
  TStringList list;
  Text_SplitLines(text, width, &list);
  if (list.lines.empty()) return 0;
  const int32_t count = static_cast<int32_t>(list.lines.size());
  return font->GetLineHeight() + Separation(font, separation) * (count - 1);
}

// ---------------------------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------------------------

namespace {

using Args = RValue*;

// A draw_text argument of any kind as the runtime prints it, in a block that starts at 1024
// bytes and grows.
struct ValueText {
  TextBlock block;
  explicit ValueText(const RValue& v) {
    block.text = nullptr;
    RValue_ToString(block, v);
  }
  ~ValueText() { TextBlock_Free(block); }
  const char* c_str() const { return block.text != nullptr ? block.text : ""; }
};

uint32_t ColourArg(Args a, int i) {
  return static_cast<uint32_t>(Arg_GetInt32(a, i)) & 0xFFFFFFu;
}

void F_DrawGetFont(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Text_GetFont());
}
void F_DrawSetFont(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Text_SetFont(Arg_GetInt32(a, 0));
}
void F_DrawGetHAlign(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Text_GetHAlign());
}
void F_DrawSetHAlign(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Text_SetHAlign(Arg_GetInt32(a, 0));
}
void F_DrawGetVAlign(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, Text_GetVAlign());
}
void F_DrawSetVAlign(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  Text_SetVAlign(Arg_GetInt32(a, 0));
}

// The string_* rows need a string and work on a copy.
bool StringArg(Args a, std::string* out) {
  if (a[0].Kind() != VALUE_STRING) {
    Error_Runtime("%s argument %d incorrect type (%s) expecting a String (KZGS)",
                  Function_GetRunningName(), 1, RValue_KindName(a[0]));
    return false;
  }
  *out = RValue_StringOrEmpty(a[0]);
  return true;
}
void F_StringWidth(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  std::string s;
  RValue_SetReal(r, StringArg(a, &s) ? Text_GetWidth(s.c_str(), -1) : 0);
}
void F_StringHeight(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  std::string s;
  RValue_SetReal(r, StringArg(a, &s) ? Text_GetHeight(s.c_str(), -1, -1) : 0);
}
void F_StringWidthExt(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  std::string s;
  RValue_SetReal(r, StringArg(a, &s) ? Text_GetWidth(s.c_str(), Arg_GetInt32(a, 2)) : 0);
}
void F_StringHeightExt(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  std::string s;
  RValue_SetReal(r, StringArg(a, &s)
                        ? Text_GetHeight(s.c_str(), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2))
                        : 0);
}

void F_DrawText(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_Draw(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), -1, -1);
}
void F_DrawTextExt(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_Draw(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), Arg_GetInt32(a, 3),
            Arg_GetInt32(a, 4));
}
void F_DrawTextTransformed(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_DrawTransformed(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), -1, -1,
                       Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5));
}
void F_DrawTextExtTransformed(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_DrawTransformed(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), Arg_GetInt32(a, 3),
                       Arg_GetInt32(a, 4), Arg_GetFloat(a, 5), Arg_GetFloat(a, 6),
                       Arg_GetFloat(a, 7));
}
void F_DrawTextColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_DrawColour(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), -1, -1, ColourArg(a, 3),
                  ColourArg(a, 4), ColourArg(a, 5), ColourArg(a, 6), Arg_GetFloat(a, 7));
}
void F_DrawTextExtColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_DrawColour(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), Arg_GetInt32(a, 3),
                  Arg_GetInt32(a, 4), ColourArg(a, 5), ColourArg(a, 6), ColourArg(a, 7),
                  ColourArg(a, 8), Arg_GetFloat(a, 9));
}
void F_DrawTextTransformedColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_DrawTransformedColour(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(), -1, -1,
                             Arg_GetFloat(a, 3), Arg_GetFloat(a, 4), Arg_GetFloat(a, 5),
                             ColourArg(a, 6), ColourArg(a, 7), ColourArg(a, 8), ColourArg(a, 9),
                             Arg_GetFloat(a, 10));
}
void F_DrawTextExtTransformedColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  ValueText t(a[2]);
  Text_DrawTransformedColour(Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), t.c_str(),
                             Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), Arg_GetFloat(a, 5),
                             Arg_GetFloat(a, 6), Arg_GetFloat(a, 7), ColourArg(a, 8),
                             ColourArg(a, 9), ColourArg(a, 10), ColourArg(a, 11),
                             Arg_GetFloat(a, 12));
}

// In the graphics list's order.
constexpr BuiltinListEntry kTextRows[] = {
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

void ReturnTextureId(RValue& r, int32_t texture) {
  r.Free();
  r.kind = VALUE_PTR;
  r.flags = 0;
  r.v64 = texture;
}

}  // namespace

const BuiltinListEntry* Text_BuiltinRows(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kTextRows));
  return kTextRows;
}

void F_FontGetTexture(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, -1.0);
  const CFontTK* font = Font_Get(Arg_GetInt32(a, 0));
  if (font == nullptr) {
    Error_Runtime("trying to get texture from non-existing font");
    return;
  }
  const FontTexture t = font->GetTexture();
  if (t.entry != nullptr) {
    TextureEntry_ToValue(t.entry, &r);
  } else {
    ReturnTextureId(r, t.texture);
  }
}

void F_FontGetUVs(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const CFontTK* font = Font_Get(Arg_GetInt32(a, 0));
  if (font == nullptr) {
    Error_Runtime("trying to get texture from non-existing font");
    return;
  }
  const FontTexture t = font->GetTexture();
  double uv[4] = {0, 0, 1, 1};
  if (t.entry != nullptr) {
    const CTexture* tex = Texture_GetEntry(TextureEntry_Texture(t.entry));
    if (tex != nullptr && tex->width > 0 && tex->height > 0) {
      const double tw = tex->texelWidth > 0.0f ? tex->texelWidth : 1.0 / tex->width;
      const double th = tex->texelHeight > 0.0f ? tex->texelHeight : 1.0 / tex->height;
      using F = CTexturePageEntry;
      const double sx = t.entry->Get(F::kSourceX), sy = t.entry->Get(F::kSourceY);
      uv[0] = sx * tw;
      uv[1] = sy * th;
      uv[2] = (sx + t.entry->Get(F::kTargetWidth)) * tw;
      uv[3] = (sy + t.entry->Get(F::kTargetHeight)) * th;
    }
  }
  RValue_SetNewArray(r, 4);
  if (r.arr == nullptr) return;
  for (int32_t i = 0; i < 4; ++i) RValue_SetReal(*Array_GetElement(r.arr, i), uv[i]);
}
