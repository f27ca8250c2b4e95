// Fonts: the glyph table of a font and the texture its glyphs are cut from, for fonts of the
// game data (FONT records), of sprites, of font files rendered on demand into a glyph page, and
// the two built-in fonts; glyph lookup, measuring, and the drawing of one line of 32-bit
// characters (a glyph run). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/texture_page_entry.h"
#include "host/fonts.h"

// One glyph. The first eight fields are the 16-byte record of the file layout (game-data glyphs
// are copied out of it once at load, being read without alignment); the kerning pairs
// (kerningCount x {int16 other character, int16 amount}) stay where they are: in the game data,
// or in the font for the fonts it builds. Drawing and measuring never read them.
struct CFontGlyph {
  uint16_t character = 0;
  int16_t x = 0;       // rectangle relative to the entry (or page); -1, -1: a file font's glyph
  int16_t y = 0;       // that holds no cell
  int16_t width = 0;   // sprite fonts: the frame index
  int16_t height = 0;
  int16_t shift = 0;   // horizontal advance
  int16_t offset = 0;  // horizontal drawing offset
  int16_t kerningCount = 0;
  const uint8_t* kerning = nullptr;
};

// A cell of a glyph page. Invariant: glyph, when set, has x and y equal to the cell's.
struct CFontGlyphSlot {
  CFontGlyphSlot* next = nullptr;      // toward the tail
  CFontGlyphSlot* previous = nullptr;  // toward the head
  CFontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;  // the cell's top-left pixel on the page
  int32_t lastUse = -1;  // batch frame number of the last draw or measure
};

struct FT_FaceRec_;

// The square page texture of a file font, divided into equal cells; cells are reused in the
// order they were filled (the tail is the oldest). Every write into the page is clipped to the
// cell and to the page.
class CFontGlyphPage {
 public:
  ~CFontGlyphPage() { Clear(); }
  // Lays out the cells and makes the blank page texture (white, transparent). The ascender is
  // the size's, in 26.6 units (the line top to the baseline).
  void Init(int32_t pageWidth, int32_t pageHeight, FT_FaceRec_* face, int32_t glyphCount);
  // Places a glyph in the oldest cell (flushing the batch first when the cell's glyph was drawn
  // this frame) and renders it there.
  CFontGlyphSlot* Load(CFontGlyph* glyph, int32_t frame, bool antialias);
  // Frees every slot (the texture goes with the font).
  void Clear();
  // True when Clear would change nothing.
  bool Cleared() const {
    return slots_.empty() && head == nullptr && tail == nullptr && slotCount == 0;
  }

  CFontGlyphSlot* head = nullptr;  // placed most recently
  CFontGlyphSlot* tail = nullptr;  // placed longest ago: the next one reused
  int32_t textureId = -1;
  int32_t slotCount = 0;
  FT_FaceRec_* face = nullptr;  // the font's open face (not owned)
  int32_t cellWidth = 0, cellHeight = 0;
  int32_t pageWidth = 0, pageHeight = 0;
  int32_t gapX = 2, gapY = 2;

 private:
  std::vector<std::unique_ptr<CFontGlyphSlot>> slots_;
};

// The built-in font's embedded description (tools/fontbake writes it).
struct BuiltinFontGlyph {
  uint16_t character;
  int16_t x, y, width, height, shift, offset;
  int16_t kerningCount;
  int32_t kerningFirst;  // index of its first pair in the pair table
};
struct BuiltinFontDescription {
  const char* face;
  int32_t size;
  bool bold, italic;
  uint32_t firstWord;  // first character, charset, antialias + 1 (as in a FONT record)
  int32_t last;
  float scaleX, scaleY;
  int32_t glyphCount;
  const BuiltinFontGlyph* glyphs;
  int32_t kerningPairCount;
  const int16_t* kerningPairs;  // {other, amount} pairs
  const uint8_t* png;
  uint32_t pngSize;
};
const BuiltinFontDescription& BuiltinFont_Description();

// The full font. Invariant: glyphs are sorted by character ascending (the lookup halves the
// table); a file font has one slot entry per glyph.
class GlyphFont : public CFontTK {
 public:
  GlyphFont();
  ~GlyphFont() override;
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  // Frees what the font owns and restores the defaults.
  void Reset();
  bool LoadFromGameData(uint32_t recordOffset, const ChunkView& chunk,
                        int32_t dataVersion) override;
  void CreateFromSprite(int32_t sprite, const char* characters, bool proportional,
                        int32_t separation);
  void CreateFromFile(const char* file, float size, bool bold, bool italic, int32_t first,
                      int32_t last, bool antialias);
  // Each glyph's rectangle is a 4-byte {x, y, width, height} entry of the table.
  void CreateDebug(const uint8_t* table, int32_t first, int32_t last, int32_t texture);
  void CreateBuiltin(const BuiltinFontDescription& description);

  // The glyph of a character, else the glyph of 9647, else null. File fonts render the glyph
  // into the page when it holds no cell.
  CFontGlyph* FindGlyph(int32_t character);
  int32_t GetGlyphShift(int32_t character);
  int32_t GetLineHeight() const;
  int32_t GetStringWidth(const uint32_t* text);

  void DrawRun(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
  void DrawRunColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
  void DrawRunTransformed(float x, float y, const uint32_t* text, float xscale, float yscale,
                          float angle, uint32_t colour, float alpha);
  void DrawRunTransformedColour(float x, float y, const uint32_t* text, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha);

  void FreeTexture() override;
  FontTexture GetTexture() const override;

  std::string name;  // face name of a font made at run time (`face` points at it); a game-data
                     // font's face points into the game data
  const CTexturePageEntry* entry = nullptr;  // in the game data, or ownedEntry
  std::vector<CFontGlyph> glyphs;
  std::vector<uint8_t> fontFileData;       // file fonts: the bytes the face reads
  CFontGlyphPage glyphPage;                // file fonts
  std::vector<CFontGlyphSlot*> slotTable;  // file fonts: one per glyph; marks a file font
  int32_t fontFileSize = 0;
  int32_t ascenderOffset = 0;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t sprite = -1;
  int32_t pageWidth = 0, pageHeight = 0;
  int32_t lineHeight = 0;
  int32_t textureId = -1;  // what a font without entry draws from; owned when ownsTexture
  float scaleX = 1.0f, scaleY = 1.0f;
  float quadMargin = 0.0f;

 private:
  void OpenFreeTypeFont(bool antialias);
  // The texture's native texture and texel size; false when it draws nothing.
  bool Texture(struct CNativeTexture** native, float* tw, float* th) const;
  void ComputeLineHeight();
  // What Reset frees: the face, the file's bytes, the glyph page, owned entry and texture.
  bool HoldsResources() const;
  void ReleaseResources();

  std::unique_ptr<CTexturePageEntry> ownedEntry_;
  std::vector<uint8_t> ownedKerning_;
  FT_FaceRec_* face_ = nullptr;
  bool ownsTexture_ = false;
};

// The page side of a file font: the configured side halved while the page holds more than four
// cells (maximum advance + 4 by height + 4) per character of the face (m: its map size + 1).
int32_t GlyphPage_Side(int32_t configured, int32_t maxAdvance, int32_t height, int32_t m);

// The FreeType library (the registry starts and stops it) and the makers of the registry.
bool FontLibrary_Start(int32_t* error);
void FontLibrary_Stop();
bool FontLibrary_Running();

// Installs the makers, the text-state reset and shut-down, and the text built-ins (runner
// start-up).
void Font_Install();
