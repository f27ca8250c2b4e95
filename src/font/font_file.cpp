// Fonts from font files: the FreeType library, the glyph table of a face, and the glyph page
// whose cells receive glyph images when a glyph is first drawn or measured.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/console.h"
#include "data/files.h"
#include "font/font.h"
#include "font_internal.h"
#include "host/run_state.h"
#include "render/native_texture.h"
#include "render/vertex_builder.h"
#include "runtime/utf8.h"
#include "texture/texture.h"

namespace {

FT_Library g_library = nullptr;  // started by the font registry, one per process

constexpr uint32_t kClearPixel = 0x00FFFFFFu;  // white, fully transparent

// (v + 63) >> 6 of a 26.6 value, kept within 32 bits.
int32_t RoundUp(FT_Pos v) {
  const int64_t r = (static_cast<int64_t>(v) + 63) >> 6;
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}
int16_t ToInt16(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// The page's pixel buffer when the page is one of this renderer's textures with a CPU copy.
CNativeTexture* PageTexture(int32_t textureId) {
  // Only the renderer's native textures carry the pixel buffer written here.
  if (Texture_NativeOps().free != &NativeTexture_Free) return nullptr;
  CNativeTexture* t = Texture_GetNativeTexture(textureId);
  if (t == nullptr || t->pixels.empty()) return nullptr;
  return t;
}

}  // namespace

std::vector<uint32_t> Font_DecodeUtf8(const char* text) {
  std::vector<uint32_t> out;
  if (text == nullptr) return out;
  while (*text != 0) out.push_back(Utf8_DecodeNext(&text));
  return out;
}

int32_t FontTruncate(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
  return static_cast<int32_t>(v);
}

void FontFile_CloseFace(FT_FaceRec_** face) {
  if (*face != nullptr && g_library != nullptr) FT_Done_Face(*face);
  *face = nullptr;
}

int32_t Texture_BytesPerPixel(int32_t format) {
  switch (format) {
    case 6: case 7: case 8: case 10: return 4;
    case 9: case 11: return 2;
    default: return 1;
  }
}

int32_t GlyphPage_Side(int32_t configured, int32_t maxAdvance, int32_t height, int32_t m) {
  int64_t P = configured;
  const int64_t cw = int64_t{maxAdvance} + 4, ch = int64_t{height} + 4;
  if (cw > 0 && ch > 0) {
    while (P > 1 && P * P / (cw * ch) > 4 * int64_t{m}) P /= 2;
  }
  // A side of 0 or less makes no page; the largest texture side bounds the rest.
  return static_cast<int32_t>(std::clamp<int64_t>(P, 0, 16384));
}

bool FontLibrary_Start(int32_t* error) {
  if (g_library != nullptr) return true;
  const FT_Error e = FT_Init_FreeType(&g_library);
  if (e != 0) {
    g_library = nullptr;
    if (error != nullptr) *error = e;
    return false;
  }
  return true;
}

void FontLibrary_Stop() {
  if (g_library != nullptr) FT_Done_FreeType(g_library);
  g_library = nullptr;
}

bool FontLibrary_Running() {
  return g_library != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

void GlyphFont::CreateFromFile(const char* file, float fontSize, bool isBold, bool isItalic,
                               int32_t firstChar, int32_t lastChar, bool antialiasOn) {
  quadMargin = 0.5f;
  Reset();
  name = file != nullptr ? file : "";
  face = name.c_str();
  bold = isBold;
  italic = isItalic;
  size = fontSize;
  charset = 0;
  first = std::max(firstChar, 0);
  last = std::min(lastChar, 255);
  antialias = antialiasOn ? 3 : 0;
  OpenFreeTypeFont(antialiasOn);
}

void GlyphFont::OpenFreeTypeFont(bool) {
  std::string bytes;
  if (LoadSave_SaveFileExists(name.c_str())) {
    LoadSave_ReadSaveFile(name.c_str(), bytes);
  } else if (LoadSave_BundleFileExists(name.c_str())) {
    LoadSave_ReadBundleFile(name.c_str(), bytes);
  } else {
    DebugConsole->Print("FreeType :: unable to find font file %s\n", name.c_str());
    SetLoaded(false);
    return;
  }
  fontFileData.assign(bytes.begin(), bytes.end());
  fontFileSize = static_cast<int32_t>(std::min<size_t>(fontFileData.size(), INT32_MAX));
  if (g_library == nullptr) {
    // The registry starts the library with the game; a font made before that cannot open.
    DebugConsole->Print("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", 0, 0,
                        name.c_str());
    SetLoaded(false);
    return;
  }
  FT_Face f = nullptr;
  FT_Error e = FT_New_Memory_Face(g_library, fontFileData.data(),
                                  static_cast<FT_Long>(fontFileData.size()), 0, &f);
  if (e != 0) {
    DebugConsole->Print("FreeType :: error = %08x(%d) :: Unable to open font file %s\n",
                        static_cast<unsigned>(e), e, name.c_str());
    SetLoaded(false);
    return;
  }
  face_ = f;
  // Height in 26.6 units; sizes that cannot be expressed fail as FreeType's own refusal would.
  const double height = static_cast<double>(size) * 64.0;
  e = (height >= 1.0 && height < 2147483647.0)
          ? FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(height), 96, 96)
          : static_cast<FT_Error>(FT_Err_Invalid_Pixel_Size);
  if (e != 0) {
    DebugConsole->Print("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n",
                        static_cast<unsigned>(e), e);
    SetLoaded(false);
    return;
  }
  e = FT_Select_Charmap(f, FT_ENCODING_UNICODE);
  if (e != 0) {
    DebugConsole->Print(
        "FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
        static_cast<unsigned>(e), e);
    SetLoaded(false);
    return;
  }
  const FT_Size_Metrics& metrics = f->size->metrics;
  int32_t m = 1;
  glyphs.clear();
  {
    CFontGlyph space;
    space.character = 32;
    if (FT_Load_Glyph(f, FT_Get_Char_Index(f, 32), FT_LOAD_DEFAULT) == 0) {
      space.shift = ToInt16(RoundUp(f->glyph->metrics.horiAdvance));
    }
    glyphs.push_back(space);
  }
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(f, &index); index != 0; c = FT_Get_Next_Char(f, c, &index)) {
    ++m;
    if (c >= 0x10000) continue;
    CFontGlyph g;
    g.character = static_cast<uint16_t>(c);
    g.x = g.y = -1;
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& gm = f->glyph->metrics;
      g.width = ToInt16(RoundUp(gm.width));
      g.height = ToInt16(RoundUp(gm.height + metrics.ascender - gm.horiBearingY));
      g.shift = ToInt16(RoundUp(gm.horiAdvance));
      g.offset = ToInt16(RoundUp(gm.horiBearingX));
    }
    glyphs.push_back(g);
  }
  // The explicit space sorts first among equal codes, so it is the one the lookup finds when
  // the face maps 32 too; the face's own space then stays unused.
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const CFontGlyph& a, const CFontGlyph& b) { return a.character < b.character; });
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                           [](const CFontGlyph& a, const CFontGlyph& b) {
                             return a.character == b.character;
                           }),
               glyphs.end());
  lineHeight = RoundUp(metrics.height);
  const int32_t page = GlyphPage_Side(Run_State().fontTexturePageSize, RoundUp(metrics.max_advance),
                                      RoundUp(metrics.height), m);
  glyphPage.Init(page, page, f, m);
  slotTable.assign(glyphs.size(), nullptr);
  textureId = glyphPage.textureId;
  ownsTexture_ = textureId >= 0;
  quadMargin = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The glyph page
// ---------------------------------------------------------------------------------------------

void CFontGlyphPage::Init(int32_t width, int32_t height, FT_FaceRec_* f, int32_t glyphCount) {
  Clear();
  face = f;
  gapX = gapY = 2;
  pageWidth = width;
  pageHeight = height;
  cellWidth = RoundUp(f->size->metrics.max_advance);
  cellHeight = RoundUp(f->size->metrics.height);
  const int64_t rows = (int64_t{width} - 4) / (int64_t{cellHeight} + 2);
  const int64_t columns = (int64_t{width} - 4) / (int64_t{cellWidth} + 2);
  const int64_t capacity = cellWidth + 2 > 0 && cellHeight + 2 > 0 ? std::max<int64_t>(rows, 0) * std::max<int64_t>(columns, 0) : 0;
  slotCount = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(glyphCount, capacity), 1));
  textureId = width > 0 && height > 0 ? Texture_CreateEmpty(width, height, false, false, 0) : -1;
  if (CNativeTexture* t = PageTexture(textureId)) {
    uint32_t* px = reinterpret_cast<uint32_t*>(t->pixels.data());
    std::fill(px, px + size_t(t->width) * size_t(t->height), kClearPixel);
  }
  int32_t x = 2, y = 2;
  CFontGlyphSlot* previous = nullptr;
  for (int32_t i = 0; i < slotCount; ++i) {
    auto slot = std::make_unique<CFontGlyphSlot>();
    slot->x = x;
    slot->y = y;
    slot->previous = previous;
    if (previous != nullptr) previous->next = slot.get();
    previous = slot.get();
    if (head == nullptr) head = slot.get();
    tail = slot.get();
    slots_.push_back(std::move(slot));
    x += cellWidth + 2;
    if (width - cellWidth < x) {
      x = 2;
      y += cellHeight + 2;
    }
  }
}

void CFontGlyphPage::Clear() {
  for (auto& s : slots_) {
    if (s->glyph != nullptr) s->glyph->x = s->glyph->y = -1;
  }
  slots_.clear();
  head = tail = nullptr;
  slotCount = 0;
}

CFontGlyphSlot* CFontGlyphPage::Load(CFontGlyph* glyph, int32_t frame, bool antialiasOn) {
  CFontGlyphSlot* slot = tail;
  if (slot == nullptr) return nullptr;
  if (slot != head) {
    // Unlink the tail and make it the head.
    tail = slot->previous;
    tail->next = nullptr;
    slot->previous = nullptr;
    slot->next = head;
    head->previous = slot;
    head = slot;
  }
  if (slot->glyph != nullptr) {
    // Quads already queued this frame still show the old image: draw them first.
    if (slot->lastUse == frame) VertexBuilder_Flush();
    slot->glyph->x = slot->glyph->y = -1;
  }
  slot->glyph = glyph;
  glyph->x = ToInt16(slot->x);
  glyph->y = ToInt16(slot->y);

  CNativeTexture* t = PageTexture(textureId);
  if (t == nullptr || face == nullptr) return slot;
  // Every write stays inside the cell and inside the allocated page.
  const int64_t right = std::min<int64_t>(int64_t{slot->x} + cellWidth, t->width);
  const int64_t bottom = std::min<int64_t>(int64_t{slot->y} + cellHeight, t->height);
  const size_t pitch = static_cast<size_t>(t->width) * Texture_BytesPerPixel(t->format);
  uint8_t* base = t->pixels.data();
  for (int64_t py = slot->y; py < bottom; ++py) {
    uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(py) * pitch);
    for (int64_t px = slot->x; px < right; ++px) row[px] = kClearPixel;
  }
  FT_Face f = face;
  const FT_UInt index = FT_Get_Char_Index(f, glyph->character);
  if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(f->glyph, antialiasOn ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
    const FT_Bitmap& bm = f->glyph->bitmap;
    const bool grey = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
    // Other pixel modes and bottom-up bitmaps leave the cell empty.
    if ((grey || mono) && bm.pitch >= 0 && bm.buffer != nullptr) {
      const int64_t r0 = std::max<int64_t>(
          0, RoundUp(f->size->metrics.ascender - f->glyph->metrics.horiBearingY));
      for (int64_t i = 0; i < static_cast<int64_t>(bm.rows); ++i) {
        const int64_t py = slot->y + r0 + i;
        if (py >= bottom) break;
        const uint8_t* src = bm.buffer + static_cast<size_t>(i) * static_cast<size_t>(bm.pitch);
        uint32_t* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(py) * pitch);
        for (int64_t j = 0; j < static_cast<int64_t>(bm.width); ++j) {
          const int64_t px = slot->x + j;
          if (px >= right) break;
          uint32_t a;
          if (grey) {
            a = src[j];
          } else {
            a = (src[j >> 3] & (0x80 >> (j & 7))) ? 255u : 0u;
          }
          row[px] = kClearPixel | (a << 24);
        }
      }
    }
  }
  NativeTexture_UpdateRect(t, slot->x, slot->y, cellWidth, cellHeight);
  return slot;
}
