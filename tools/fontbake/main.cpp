// Rasterises the built-in font once: characters 32 to 127 of a monospaced face at size 11 (96
// dpi, antialiased) onto a white page whose alpha is the coverage, written as a PNG and as a C++
// source holding the glyph table and the PNG bytes. Usage: fontbake FACE.ttf OUT.png OUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Glyph {
  int character, x, y, width, height, shift, offset;
};

int RoundUp(FT_Pos v) {
  return static_cast<int>((v + 63) >> 6);
}

bool WritePng(const char* path, int w, int h, const std::vector<uint8_t>& rgba) {
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<uint8_t*>(rgba.data() + size_t(y) * w * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: fontbake FACE.ttf OUT.png OUT.cpp\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) ||
      FT_Set_Char_Size(face, 0, 11 * 64, 96, 96)) {
    fprintf(stderr, "fontbake: cannot open %s\n", argv[1]);
    return 1;
  }
  const int ascender = RoundUp(face->size->metrics.ascender);
  const int lineHeight = RoundUp(face->size->metrics.height);
  const int pageW = 256, pageH = 128;
  std::vector<uint8_t> rgba(size_t(pageW) * pageH * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
  std::vector<Glyph> glyphs;
  int x = 1, y = 1;
  for (int c = 32; c <= 127; ++c) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER)) {
      fprintf(stderr, "fontbake: no glyph for %d\n", c);
      return 1;
    }
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const int w = static_cast<int>(bm.width);
    if (x + w + 1 > pageW) {
      x = 1;
      y += lineHeight + 2;
    }
    if (y + lineHeight + 1 > pageH) {
      fprintf(stderr, "fontbake: the page is full\n");
      return 1;
    }
    // The glyph's rectangle spans the line box: its rows start at the line top.
    const int top = ascender - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int py = y + top + static_cast<int>(r);
      if (py < y || py >= y + lineHeight) continue;
      for (int j = 0; j < w; ++j)
        rgba[(size_t(py) * pageW + x + j) * 4 + 3] = bm.buffer[r * bm.pitch + j];
    }
    glyphs.push_back({c, x, y, w, lineHeight, RoundUp(g->advance.x), g->bitmap_left});
    x += w + 2;
  }
  if (!WritePng(argv[2], pageW, pageH, rgba)) {
    fprintf(stderr, "fontbake: cannot write %s\n", argv[2]);
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  FILE* out = fopen(argv[3], "w");
  if (out == nullptr) return 1;
  fprintf(out,
          "// The built-in font: DejaVu Sans Mono at size 11, characters 32 to 127, rasterised by\n"
          "// tools/fontbake (generated; do not edit).\n"
          "#include \"font/font.h\"\n\nnamespace {\n\nconst BuiltinFontGlyph kGlyphs[] = {\n");
  for (const Glyph& g : glyphs) {
    fprintf(out, "    {%d, %d, %d, %d, %d, %d, %d, 0, 0},\n", g.character, g.x, g.y, g.width,
            g.height, g.shift, g.offset);
  }
  fprintf(out, "};\n\nconst uint8_t kPng[] = {");
  for (size_t i = 0; i < png.size(); ++i)
    fprintf(out, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", png[i]);
  fprintf(out,
          "\n};\n\nconst BuiltinFontDescription kFont = {\n"
          "    \"DejaVu Sans Mono\", 11, false, false, 32u | (3u << 24), 127, 1.0f, 1.0f,\n"
          "    %d, kGlyphs, 0, nullptr, kPng, sizeof kPng};\n\n}  // namespace\n\n"
          "const BuiltinFontDescription& BuiltinFont_Description() {\n  return kFont;\n}\n",
          static_cast<int>(glyphs.size()));
  fclose(out);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
