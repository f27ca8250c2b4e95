// The font object: construction from FONT records, sprites, the debug table and the built-in
// description; glyph lookup; measuring; and the four glyph-run drawers.
#include "font/font.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "draw/draw_state.h"
#include "font_internal.h"
#include "host/game_image.h"
#include "render/graphics.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

namespace {

constexpr int32_t kMissingGlyph = 9647;  // drawn in place of a character the font lacks

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t ReadI16(const uint8_t* p) {
  return static_cast<int16_t>(ReadU16(p));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

GlyphFont::GlyphFont() {
  Reset();
}

GlyphFont::~GlyphFont() {
  Reset();
  glyphPage.Clear();
}

void GlyphFont::Reset() {
  // A font that holds nothing (each font a load makes, when it is made and when its record is
  // read) only takes the settings below.
  if (HoldsResources()) ReleaseResources();
  face = nullptr;
  glyphPage.face = nullptr;
  entry = nullptr;
  fontFileSize = 0;
  size = 12.0f;
  ascenderOffset = 0;
  first = 32;
  last = 128;
  sprite = -1;
  pageWidth = pageHeight = 0;
  lineHeight = 0;
  textureId = -1;
  scaleX = scaleY = 1.0f;
  quadMargin = 0.0f;
  bold = italic = false;
  SetLoaded(true);
}

bool GlyphFont::HoldsResources() const {
  return !name.empty() || fontFileData.capacity() != 0 || face_ != nullptr ||
         !glyphPage.Cleared() || !glyphs.empty() || !slotTable.empty() || ownedEntry_ ||
         !ownedKerning_.empty() || ownsTexture_;
}

void GlyphFont::ReleaseResources() {
  name.clear();
  fontFileData.clear();
  fontFileData.shrink_to_fit();
  FontFile_CloseFace(&face_);
  glyphPage.Clear();
  glyphs.clear();
  slotTable.clear();
  if (ownedEntry_) TextureEntry_Forget(ownedEntry_.get());
  ownedEntry_.reset();
  ownedKerning_.clear();
  FreeTexture();
}

void GlyphFont::FreeTexture() {
  if (textureId >= 0 && ownsTexture_) Texture_Free(textureId);
  if (ownsTexture_) textureId = -1;
  ownsTexture_ = false;
}

void GlyphFont::ComputeLineHeight() {
  lineHeight = 0;
  for (const CFontGlyph& g : glyphs) lineHeight = std::max<int32_t>(lineHeight, g.height);
}

bool GlyphFont::LoadFromGameData(uint32_t at, const ChunkView& chunk, int32_t dataVersion) {
  Reset();
  const GameImage& image = *chunk.image;
  const bool hasAscender = dataVersion >= 17;
  const uint64_t fixed = hasAscender ? 48 : 44;  // bytes before the glyph offsets
  const uint64_t chunkEnd = uint64_t{chunk.offset} + chunk.length;
  if (at < chunk.offset || uint64_t{at} + fixed > chunkEnd) {
    loadError = "a record that does not fit the chunk";
    return false;
  }
  if (!CFontTK::LoadFromGameData(at, chunk, dataVersion)) {
    loadError = "a face name outside the file";
    return false;
  }
  SetLoaded(true);
  // The fixed words lie inside the chunk (checked above): one copy instead of a checked read
  // per field.
  static_assert(std::endian::native == std::endian::little, "words are copied as stored");
  uint32_t fixedWords[12] = {};
  std::memcpy(fixedWords, image.data + at, 44);
  if (hasAscender) std::memcpy(fixedWords + 11, image.data + at + 44, 4);
  auto word = [&](uint32_t rel) { return fixedWords[rel / 4]; };
  // The face stays where the record's text is: the loader keeps the game data as long as the
  // fonts read from it.
  if (face == nullptr) face = "";
  const uint32_t firstWord = word(20);
  if ((firstWord >> 16) & 0xFF) charset = static_cast<int32_t>((firstWord >> 16) & 0xFF);
  if (firstWord > 0xFFFFFFu) antialias = static_cast<int32_t>(firstWord >> 24) - 1;
  const uint32_t entryAt = word(28);
  if (entryAt != 0) {
    if (!Image_Contains(image, entryAt, sizeof(CTexturePageEntry))) {
      loadError = "a texture entry outside the file";
      return false;
    }
    entry = reinterpret_cast<const CTexturePageEntry*>(image.data + entryAt);
    pageWidth = entry->Get(CTexturePageEntry::kSourceWidth);
    pageHeight = entry->Get(CTexturePageEntry::kSourceHeight);
  }
  uint32_t bits = word(32);
  memcpy(&scaleX, &bits, 4);
  bits = word(36);
  memcpy(&scaleY, &bits, 4);
  ascenderOffset = hasAscender ? static_cast<int32_t>(word(40)) : 0;
  const uint32_t count = word(hasAscender ? 44 : 40);
  const uint64_t table = uint64_t{at} + fixed;
  if (count > (chunkEnd - table) / 4) {
    loadError = "a glyph count that does not fit the chunk";
    return false;
  }
  if (!ChunkCharge(chunk, uint64_t{count} * (4 + sizeof(CFontGlyph)))) {
    loadError = "more glyphs than the load allows";
    return false;
  }
  glyphs.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t g = 0;
    Image_U32(image, table + 4u * i, &g);
    if (g == 0 || !Image_Contains(image, g, 16)) {
      loadError = "a glyph outside the file";
      return false;
    }
    const uint8_t* p = image.data + g;
    CFontGlyph& out = glyphs[i];
    out.character = ReadU16(p);
    out.x = ReadI16(p + 2);
    out.y = ReadI16(p + 4);
    out.width = ReadI16(p + 6);
    out.height = ReadI16(p + 8);
    out.shift = ReadI16(p + 10);
    out.offset = ReadI16(p + 12);
    out.kerningCount = ReadI16(p + 14);
    if (out.kerningCount < 0 || !Image_Contains(image, uint64_t{g} + 16, 4u * uint64_t(out.kerningCount))) {
      loadError = "kerning pairs outside the file";
      return false;
    }
    out.kerning = p + 16;
    if (i > 0 && out.character <= glyphs[i - 1].character) {
      loadError = "glyph characters that do not ascend";
      return false;
    }
  }
  ComputeLineHeight();
  return true;
}

void GlyphFont::CreateFromSprite(int32_t spriteIndex, const char* characters, bool proportional,
                                 int32_t separation) {
  quadMargin = 0.5f;
  Reset();
  CSprite* s = Sprite_Get(spriteIndex);
  if (s == nullptr || s->frameCount <= 0) {
    SetLoaded(false);
    return;
  }
  sprite = spriteIndex;
  const std::vector<uint32_t> codes = Font_DecodeUtf8(characters);
  size_t k = std::min(static_cast<size_t>(s->frameCount), codes.size());
  const bool hasSpace = std::find(codes.begin(), codes.end(), 32u) != codes.end();
  std::vector<uint32_t> chars(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(k));
  if (!hasSpace) {
    chars.push_back(32);
    ++k;
  }
  glyphs.resize(k);
  int32_t widest = 0;
  for (size_t j = 0; j < k; ++j) {
    int32_t left = 0, right = s->width;
    const int32_t frame = static_cast<int32_t>(j);
    if (frame < s->frameCount && proportional) {
      const CTexturePageEntry* e =
          j < s->frameEntries.size() ? s->frameEntries[j] : nullptr;
      if (e != nullptr && s->kind == SPRITE_KIND_BITMAP) {
        left = e->Get(CTexturePageEntry::kTargetX);
        right = left + e->Get(CTexturePageEntry::kTargetWidth);
      } else {
        const SpriteRect r = s->GetFrameRect(frame);
        left = r.left;
        right = r.right;
      }
    }
    CFontGlyph& g = glyphs[j];
    g.character = static_cast<uint16_t>(chars[j]);
    g.width = static_cast<int16_t>(frame);
    g.height = static_cast<int16_t>(std::clamp(s->height, 0, 32767));
    g.shift = static_cast<int16_t>(std::clamp(separation + right - left, -32768, 32767));
    g.offset = static_cast<int16_t>(std::clamp(-left, -32768, 32767));
    if (g.character != 32) widest = std::max<int32_t>(widest, g.shift);
  }
  if (!hasSpace) glyphs[k - 1].shift = static_cast<int16_t>(widest);
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const CFontGlyph& a, const CFontGlyph& b) { return a.character < b.character; });
  ComputeLineHeight();
  first = glyphs.front().character;
  last = first + static_cast<int32_t>(glyphs.size());
}

void GlyphFont::CreateDebug(const uint8_t* table, int32_t firstChar, int32_t lastChar,
                            int32_t texture) {
  name = "debug";
  face = name.c_str();
  size = 10.0f;
  antialias = 3;
  quadMargin = 0.5f;
  scaleX = scaleY = 1.0f;
  ownedEntry_ = std::make_unique<CTexturePageEntry>();
  const int16_t fields[] = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(texture)};
  for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
    ownedEntry_->Set(static_cast<CTexturePageEntry::Field>(f), fields[f]);
  TextureEntry_Register(ownedEntry_.get());
  entry = ownedEntry_.get();
  pageWidth = 256;
  pageHeight = 128;
  first = firstChar;
  last = lastChar;
  glyphs.clear();
  for (int32_t c = firstChar; c <= lastChar && table != nullptr; ++c) {
    const uint8_t* r = table + 4 * (c - firstChar);
    CFontGlyph g;
    g.character = static_cast<uint16_t>(c);
    g.x = r[0];
    g.y = r[1];
    g.width = r[2];
    g.height = r[3];
    g.shift = r[2];
    glyphs.push_back(g);
  }
  ComputeLineHeight();
}

void GlyphFont::CreateBuiltin(const BuiltinFontDescription& d) {
  Reset();
  const int32_t texture = Texture_CreateFromEncoded(d.png, d.pngSize);
  if (texture < 0) {
    SetLoaded(false);
    return;
  }
  textureId = texture;
  ownsTexture_ = true;
  const CTexture* t = Texture_GetEntry(texture);
  ownedEntry_ = std::make_unique<CTexturePageEntry>();
  const int16_t w = static_cast<int16_t>(t->width), h = static_cast<int16_t>(t->height);
  const int16_t fields[] = {0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture)};
  for (int f = 0; f < CTexturePageEntry::kFieldCount; ++f)
    ownedEntry_->Set(static_cast<CTexturePageEntry::Field>(f), fields[f]);
  TextureEntry_Register(ownedEntry_.get());
  entry = ownedEntry_.get();
  pageWidth = w;
  pageHeight = h;
  name = d.face;
  face = name.c_str();
  size = static_cast<float>(d.size);
  bold = d.bold;
  italic = d.italic;
  first = static_cast<int32_t>(d.firstWord & 0xFFFF);
  if ((d.firstWord >> 16) & 0xFF) charset = static_cast<int32_t>((d.firstWord >> 16) & 0xFF);
  if (d.firstWord > 0xFFFFFFu) antialias = static_cast<int32_t>(d.firstWord >> 24) - 1;
  last = d.last;
  scaleX = d.scaleX;
  scaleY = d.scaleY;
  ownedKerning_.resize(static_cast<size_t>(d.kerningPairCount) * 4);
  for (int32_t i = 0; i < d.kerningPairCount * 2; ++i) {
    const uint16_t v = static_cast<uint16_t>(d.kerningPairs[i]);
    ownedKerning_[2 * i] = static_cast<uint8_t>(v);
    ownedKerning_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  glyphs.resize(static_cast<size_t>(d.glyphCount));
  for (int32_t i = 0; i < d.glyphCount; ++i) {
    const BuiltinFontGlyph& s = d.glyphs[i];
    glyphs[i] = {s.character, s.x, s.y, s.width, s.height, s.shift, s.offset, s.kerningCount,
                 s.kerningCount > 0 ? ownedKerning_.data() + 4 * s.kerningFirst : nullptr};
  }
  ComputeLineHeight();
}

// ---------------------------------------------------------------------------------------------
// Lookup and measuring
// ---------------------------------------------------------------------------------------------

namespace {

int32_t Search(const std::vector<CFontGlyph>& glyphs, int32_t character) {
  int32_t low = 0, high = static_cast<int32_t>(glyphs.size()) - 1;
  while (low <= high) {
    const int32_t probe = low + (high - low) / 2;
    const int32_t c = glyphs[static_cast<size_t>(probe)].character;
    if (c == character) return probe;
    if (c < character) {
      low = probe + 1;
    } else {
      high = probe - 1;
    }
  }
  return -1;
}

}  // namespace

CFontGlyph* GlyphFont::FindGlyph(int32_t character) {
  int32_t i = Search(glyphs, character);
  if (i < 0) i = Search(glyphs, kMissingGlyph);
  if (i < 0) return nullptr;
  CFontGlyph* g = &glyphs[static_cast<size_t>(i)];
  if (!slotTable.empty()) {
    const int32_t frame = static_cast<int32_t>(VertexBuilder_Frame());
    if (g->x == -1 && g->y == -1) {
      slotTable[static_cast<size_t>(i)] = glyphPage.Load(g, frame, antialias != 0);
    }
    CFontGlyphSlot* slot = slotTable[static_cast<size_t>(i)];
    if (slot != nullptr && slot->glyph == g) slot->lastUse = frame;
  }
  return g;
}

int32_t GlyphFont::GetGlyphShift(int32_t character) {
  const CFontGlyph* g = FindGlyph(character);
  return g != nullptr ? g->shift : 0;
}

int32_t GlyphFont::GetLineHeight() const {
  return static_cast<int32_t>(static_cast<float>(lineHeight) * scaleY);
}

int32_t GlyphFont::GetStringWidth(const uint32_t* text) {
  if (text == nullptr) return 0;
  int32_t w = 0;
  for (; *text != 0; ++text) {
    const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
    const float shift = g != nullptr ? static_cast<float>(g->shift) : 0.0f;
    w = FontTruncate(static_cast<float>(w) + shift * scaleX);
  }
  return w;
}

FontTexture GlyphFont::GetTexture() const {
  if (entry != nullptr) return {entry, -1};
  return {nullptr, textureId};
}

bool GlyphFont::Texture(CNativeTexture** native, float* tw, float* th) const {
  const int32_t id = entry != nullptr ? TextureEntry_Texture(entry) : textureId;
  const CTexture* t = Texture_GetEntry(id);
  if (t == nullptr || t->native == nullptr) return false;
  *native = t->native;
  *tw = t->texelWidth;
  *th = t->texelHeight;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

namespace {

// One glyph quad: corners TL, TR, BR, BL; triangles (TL, TR, BR) and (BR, BL, TL).
bool EmitQuad(CNativeTexture* native, const float (&cx)[4], const float (&cy)[4], float uL,
              float vT, float uR, float vB, const uint32_t* colours) {
  auto* v = static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, native, kVertexTexColourPos, 6));
  if (v == nullptr) return false;
  const float z = Graphics_GetDrawDepth();
  const float us[4] = {uL, uR, uR, uL}, vs[4] = {vT, vT, vB, vB};
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int c = kOrder[i];
    v[i] = {us[c], vs[c], colours[c], cx[c], cy[c], z};
  }
  return true;
}

}  // namespace

void GlyphFont::DrawRun(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
  if (text == nullptr) return;
  const float sx = scaleX, sy = scaleY;
  y -= static_cast<float>(ascenderOffset) * sy;
  if (sprite >= 0) {
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return;
    for (; *text != 0; ++text) {
      const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
      if (g == nullptr) continue;
      if (*text != 32) s->Draw(g->width, x + g->offset * sx, y, sx, sy, 0.0f, colour, alpha);
      x += g->shift * sx;
    }
    return;
  }
  const uint32_t* corners = Draw_GetVertexColours(colour & 0xFFFFFFu, alpha);
  const uint32_t colours[4] = {corners[0], corners[1], corners[2], corners[3]};
  const float p = quadMargin;
  for (; *text != 0; ++text) {
    const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
    if (g == nullptr) continue;
    // Looking the glyph up may have placed it in the page; the texture is read after it.
    CNativeTexture* native;
    float tw, th;
    if (Texture(&native, &tw, &th)) {
      const float left = x + g->offset * sx - 1.0f;
      const float L = left - p, R = left + p + (g->width + 2) * sx;
      const float T = y - 1.0f - p, B = y - 1.0f + p + (g->height + 2) * sy;
      float uL, vT, uR, vB;
      if (entry != nullptr) {
        const float ex = entry->Get(CTexturePageEntry::kSourceX);
        const float ey = entry->Get(CTexturePageEntry::kSourceY);
        uL = (ex + g->x - 1.0f - p) * tw;
        vT = (ey + g->y - 1.0f - p) * th;
        uR = (ex + g->x - 1.0f + g->width + 2.0f + p) * tw;
        vB = (ey + g->y - 1.0f + g->height + 2.0f + p) * th;
      } else {
        uL = (g->x - 1.0f) * tw;
        vT = (g->y - 1.0f) * th;
        uR = (g->x - 1.0f + g->width + 2.0f) * tw;
        vB = (g->y - 1.0f + g->height + 2.0f) * th;
      }
      const float cx[4] = {L, R, R, L}, cy[4] = {T, T, B, B};
      if (!EmitQuad(native, cx, cy, uL, vT, uR, vB, colours)) return;
    }
    x += g->shift * sx;
  }
}

void GlyphFont::DrawRunColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2,
                              uint32_t c3, uint32_t c4, float alpha) {
  if (text == nullptr) return;
  const float sx = scaleX, sy = scaleY;
  y -= static_cast<float>(ascenderOffset) * sy;
  const float total = static_cast<float>(GetStringWidth(text));
  // An empty-width run has no gradient: every glyph takes the left colours.
  auto frac = [total](float v) { return total != 0.0f ? v / total : 0.0f; };
  CSprite* s = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
  if (sprite >= 0 && s == nullptr) return;
  float sum = 0.0f;
  for (; *text != 0; ++text) {
    const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
    if (g == nullptr) continue;
    const float step = g->shift * sx;
    const uint32_t tl = Colour_Lerp(c1, c2, frac(sum)), tr = Colour_Lerp(c1, c2, frac(sum + step));
    const uint32_t br = Colour_Lerp(c4, c3, frac(sum + step)), bl = Colour_Lerp(c4, c3, frac(sum));
    if (s != nullptr) {
      if (*text != 32) {
        s->DrawGeneral(g->width, 0, 0, static_cast<float>(s->width), static_cast<float>(s->height),
                       x + g->offset * sx, y, sx, sy, 0.0f, tl, tr, br, bl, alpha);
      }
    } else if (entry != nullptr) {
      TexturePageEntry_DrawGeneral(entry, g->x - 1.0f, g->y - 1.0f, g->width + 2.0f,
                                   g->height + 2.0f, x + g->offset - 1.0f, y - 1.0f, sx, sy, 0.0f,
                                   tl, tr, br, bl, alpha);
    } else if (textureId >= 0) {
      Texture_DrawGeneral(textureId, g->x - 1.0f, g->y - 1.0f, g->width + 2.0f, g->height + 2.0f,
                          x + g->offset - 1.0f, y - 1.0f, 1.0f, 1.0f, 0.0f, tl, tr, br, bl, alpha);
    }
    sum += step;
    x += step;
  }
}

void GlyphFont::DrawRunTransformed(float x, float y, const uint32_t* text, float sx, float sy,
                                   float angle, uint32_t colour, float alpha) {
  if (text == nullptr) return;
  const bool rotated = std::fabs(angle) >= 0.001f;
  const float r = angle * 0.017453292f, s = std::sin(r), c = std::cos(r);
  if (rotated) {
    x -= s * sy * static_cast<float>(ascenderOffset);
    y -= c * sy * static_cast<float>(ascenderOffset);
  } else {
    y -= static_cast<float>(ascenderOffset) * sy;
  }
  if (sprite >= 0) {
    CSprite* spr = Sprite_Get(sprite);
    if (spr == nullptr) return;
    for (; *text != 0; ++text) {
      const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
      if (g == nullptr) continue;
      if (!rotated) {
        if (*text != 32) spr->Draw(g->width, x + g->offset * sx, y, sx, sy, angle, colour, alpha);
        x += g->shift * sx;
      } else {
        if (*text != 32) {
          spr->Draw(g->width, x + g->offset * sx * c, y - g->offset * sx * s, sx, sy, angle,
                    colour, alpha);
        }
        x += g->shift * sx * c;
        y -= g->shift * sx * s;
      }
    }
    return;
  }
  const uint32_t* corners = Draw_GetVertexColours(colour & 0xFFFFFFu, alpha);
  const uint32_t colours[4] = {corners[0], corners[1], corners[2], corners[3]};
  const float p = quadMargin;
  for (; *text != 0; ++text) {
    const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
    if (g == nullptr) continue;
    CNativeTexture* native;
    float tw, th;
    if (Texture(&native, &tw, &th)) {
      float cx[4], cy[4];
      if (!rotated) {
        const float L = x + (g->offset - 1) * sx - p, R = x + (g->offset - 1) * sx + (g->width + 2) * sx + p;
        const float T = y - sy - p, B = y - sy + (g->height + 2) * sy + p;
        const float ax[4] = {L, R, R, L}, ay[4] = {T, T, B, B};
        std::copy(ax, ax + 4, cx);
        std::copy(ay, ay + 4, cy);
      } else {
        const float X0 = x + g->offset * sx * c - 1.0f, Y0 = y - g->offset * sx * s + 1.0f;
        const float ww = (g->width + 2) * sx, hh = (g->height + 2) * sy;
        const float ax[4] = {X0 - p, X0 + ww * c - p, X0 + ww * c + hh * s + p, X0 + hh * s + p};
        const float ay[4] = {Y0 - p, Y0 - ww * s - p, Y0 - ww * s + hh * c + p, Y0 + hh * c + p};
        std::copy(ax, ax + 4, cx);
        std::copy(ay, ay + 4, cy);
      }
      float uL, vT, uR, vB;
      if (entry != nullptr) {
        const float ex = entry->Get(CTexturePageEntry::kSourceX);
        const float ey = entry->Get(CTexturePageEntry::kSourceY);
        uL = (ex + g->x - 1.0f - p) * tw;
        vT = (ey + g->y - 1.0f - p) * th;
        uR = (ex + g->x - 1.0f + g->width + 2.0f + p) * tw;
        vB = (ey + g->y - 1.0f + g->height + 2.0f + p) * th;
      } else {
        uL = (g->x - 1.0f) * tw;
        vT = (g->y - 1.0f) * th;
        uR = (g->x - 1.0f + g->width + 2.0f) * tw;
        vB = (g->y - 1.0f + g->height + 2.0f) * th;
      }
      if (!EmitQuad(native, cx, cy, uL, vT, uR, vB, colours)) return;
    }
    if (!rotated) {
      x += g->shift * sx;
    } else {
      x += g->shift * sx * c;
      y -= g->shift * sx * s;
    }
  }
}

void GlyphFont::DrawRunTransformedColour(float x, float y, const uint32_t* text, float sx,
                                         float sy, float angle, uint32_t c1, uint32_t c2,
                                         uint32_t c3, uint32_t c4, float alpha) {
  if (text == nullptr) return;
  const float r = angle * 0.017453292f, s = std::sin(r), c = std::cos(r);
  x -= s * sy * static_cast<float>(ascenderOffset);
  y -= c * sy * static_cast<float>(ascenderOffset);
  const float total = static_cast<float>(GetStringWidth(text));
  auto frac = [total](float v) { return total != 0.0f ? v / total : 0.0f; };
  CSprite* spr = sprite >= 0 ? Sprite_Get(sprite) : nullptr;
  if (sprite >= 0 && spr == nullptr) return;
  float sum = 0.0f;
  for (; *text != 0; ++text) {
    const CFontGlyph* g = FindGlyph(static_cast<int32_t>(*text));
    if (g == nullptr) continue;
    const float step = g->shift * scaleX;
    const uint32_t tl = Colour_Lerp(c1, c2, frac(sum)), tr = Colour_Lerp(c1, c2, frac(sum + step));
    const uint32_t br = Colour_Lerp(c4, c3, frac(sum + step)), bl = Colour_Lerp(c4, c3, frac(sum));
    if (spr != nullptr) {
      if (*text != 32) {
        spr->DrawGeneral(g->width, 0, 0, static_cast<float>(spr->width),
                         static_cast<float>(spr->height), x + g->offset * c * sx,
                         y - g->offset * s * sx, sx, sy, angle, tl, tr, br, bl, alpha);
      }
    } else {
      const float f = g->offset - 1.0f;
      if (entry != nullptr) {
        TexturePageEntry_DrawGeneral(entry, g->x - 1.0f, g->y - 1.0f, g->width + 2.0f,
                                     g->height + 2.0f, x + f * c * sx, y - f * s * sx, sx, sy, r,
                                     tl, tr, br, bl, alpha);
      } else if (textureId >= 0) {
        Texture_DrawGeneral(textureId, g->x - 1.0f, g->y - 1.0f, g->width + 2.0f,
                            g->height + 2.0f, x + f * c * sx, y - f * s * sx, sx, sy, r, tl, tr,
                            br, bl, alpha);
      }
    }
    sum += step;
    x += g->shift * c * sx;
    y -= g->shift * s * sx;
  }
}
