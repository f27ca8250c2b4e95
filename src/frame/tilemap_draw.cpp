// Tile maps and single tiles: culled to the view bounds and written straight into the batch
// from the tile set's page, or drawn tile by tile from a trimmed page.
#include <algorithm>
#include <cstdint>

#include "frame/frame_render.h"
#include "frame_internal.h"
#include "graphics/background.h"
#include "render/graphics.h"
#include "render/texture_draw.h"
#include "render/vertex_builder.h"
#include "room/layers.h"
#include "room/tilemap_builtins.h"
#include "texture/texture.h"

namespace {

constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kMirror = 1u << 28, kFlip = 1u << 29, kRotate = 1u << 30;
constexpr int32_t kTilesPerRun = VertexBuilder_MaxVerts() / 6;  // 2730

// Where a tile set's tiles lie on their texture, in uv units.
struct TileUVs {
  enum Path { kNone, kBatched, kTileByTile } path = kNone;
  CNativeTexture* native = nullptr;
  float originU = 0, originV = 0;  // the first tile's top-left
  float tileU = 0, tileV = 0;      // one tile's size
  float strideU = 0, strideV = 0;  // from one column (row) to the next
  float s = 1, t = 1;              // scale of the page against the frame (tile-by-tile)
};

TileUVs GetTileSetUVs(const CBackground& bg) {
  TileUVs r;
  const TextureRef ref = bg.GetTexture();
  const float tw = static_cast<float>(bg.tileWidth), th = static_cast<float>(bg.tileHeight);
  const float bx = static_cast<float>(bg.borderX), by = static_cast<float>(bg.borderY);
  if (ref.entry == nullptr) {
    CTexture* tex = Texture_GetEntry(ref.texture);
    if (tex == nullptr || tex->native == nullptr) return r;
    // Texel steps of the texture as allocated, so a page rounded up keeps its tiles in place.
    const float du = tex->texelWidth, dv = tex->texelHeight;
    r.path = TileUVs::kBatched;
    r.native = tex->native;
    r.tileU = tw * du;
    r.tileV = th * dv;
    r.originU = bx * du;
    r.originV = by * dv;
    r.strideU = (2 * bx + tw) * du;
    r.strideV = (2 * by + th) * dv;
    return r;
  }
  const CTexturePageEntry* e = ref.entry;
  CTexture* tex = Texture_GetEntry(e->Get(CTexturePageEntry::kTexture));
  if (tex == nullptr || tex->native == nullptr) return r;
  const int16_t frameW = e->Get(CTexturePageEntry::kFrameWidth);
  const int16_t frameH = e->Get(CTexturePageEntry::kFrameHeight);
  if (frameW <= 0 || frameH <= 0) return r;
  r.s = static_cast<float>(e->Get(CTexturePageEntry::kSourceWidth)) / frameW;
  r.t = static_cast<float>(e->Get(CTexturePageEntry::kSourceHeight)) / frameH;
  const bool trimmed = e->Get(CTexturePageEntry::kTargetX) != 0 ||
                       e->Get(CTexturePageEntry::kTargetY) != 0 ||
                       e->Get(CTexturePageEntry::kTargetWidth) != frameW ||
                       e->Get(CTexturePageEntry::kTargetHeight) != frameH;
  r.native = tex->native;
  if (trimmed) {
    // A trimmed frame is smaller than the frame by design, not scaled: the page scale is the
    // source against the trimmed size (the frame size would shrink every tile's rectangle).
    const int16_t tw = e->Get(CTexturePageEntry::kTargetWidth);
    const int16_t th = e->Get(CTexturePageEntry::kTargetHeight);
    r.s = tw > 0 ? static_cast<float>(e->Get(CTexturePageEntry::kSourceWidth)) / tw : 1.0f;
    r.t = th > 0 ? static_cast<float>(e->Get(CTexturePageEntry::kSourceHeight)) / th : 1.0f;
    r.path = TileUVs::kTileByTile;
    return r;
  }
  const float du = tex->texelWidth, dv = tex->texelHeight;
  r.path = TileUVs::kBatched;
  r.originU = e->Get(CTexturePageEntry::kSourceX) * du + bx * du * r.s;
  r.originV = e->Get(CTexturePageEntry::kSourceY) * dv + by * dv * r.t;
  r.tileU = tw * du * r.s;
  r.tileV = th * dv * r.t;
  r.strideU = (2 * bx + tw) * du * r.s;
  r.strideV = (2 * by + th) * dv * r.t;
  return r;
}

// The tile set's tile for a masked tile index at an animation frame; 0 draws nothing. Indices
// outside the set's table and sets without columns give 0 rather than reading past the table.
int32_t TileOf(const CBackground& bg, uint32_t index, int32_t frame) {
  if (index == 0 || bg.columns <= 0 || bg.framesPerTile <= 0) return 0;
  const int32_t f = ((frame % bg.framesPerTile) + bg.framesPerTile) % bg.framesPerTile;
  const int32_t t = bg.GetTileFrame(static_cast<int32_t>(index), f);
  return t > 0 ? t : 0;
}

// Six vertices of one tile: (TL, TR, BL) and (BL, TR, BR), with the word's flips on the uvs.
void WriteTile(TexVertex* v, const TileUVs& uv, int32_t tile, int32_t columns, uint32_t word,
               float x, float y, float w, float h, float z) {
  const float u0 = static_cast<float>(tile % columns) * uv.strideU + uv.originU;
  const float v0 = static_cast<float>(tile / columns) * uv.strideV + uv.originV;
  const float u1 = u0 + uv.tileU, v1 = v0 + uv.tileV;
  // Corner uvs: TL, TR, BL, BR.
  float cu[4] = {u0, u1, u0, u1}, cv[4] = {v0, v0, v1, v1};
  if (word & kMirror) {
    std::swap(cu[0], cu[1]);
    std::swap(cu[2], cu[3]);
  }
  if (word & kFlip) {
    std::swap(cv[0], cv[2]);
    std::swap(cv[1], cv[3]);
  }
  if (word & kRotate) {
    // TL <- BL, TR <- TL, BR <- TR, BL <- BR.
    const float ou[4] = {cu[0], cu[1], cu[2], cu[3]}, ov[4] = {cv[0], cv[1], cv[2], cv[3]};
    cu[0] = ou[2], cv[0] = ov[2];
    cu[1] = ou[0], cv[1] = ov[0];
    cu[3] = ou[1], cv[3] = ov[1];
    cu[2] = ou[3], cv[2] = ov[3];
  }
  constexpr uint32_t kWhite = 0xFFFFFFFFu;
  Render_EmitQuad(v,
                  {{cu[0], cv[0], kWhite, x, y, z},
                   {cu[1], cv[1], kWhite, x + w, y, z},
                   {cu[3], cv[3], kWhite, x + w, y + h, z},
                   {cu[2], cv[2], kWhite, x, y + h, z}},
                  kQuadTrianglesTile);
}

// One tile drawn from a trimmed page through the background's general drawing.
void DrawTileByTile(const CBackground& bg, const TileUVs& uv, int32_t tile, uint32_t word, float x,
                    float y) {
  const float tw = static_cast<float>(bg.tileWidth), th = static_cast<float>(bg.tileHeight);
  const float bx = static_cast<float>(bg.borderX), by = static_cast<float>(bg.borderY);
  const float left = static_cast<float>(tile % bg.columns) * (tw + 2 * bx) * uv.s + bx * uv.s;
  const float top = static_cast<float>(tile / bg.columns) * (th + 2 * by) * uv.t + by * uv.t;
  const float m = (word & kMirror) ? -1.0f : 1.0f, f = (word & kFlip) ? -1.0f : 1.0f;
  float px, py, angle = 0.0f;
  if (word & kRotate) {
    px = x + th * (1 + f) / 2;
    py = y + tw * (1 - m) / 2;
    angle = -90.0f;
  } else {
    px = x + tw * (1 - m) / 2;
    py = y + th * (1 - f) / 2;
  }
  bg.DrawTile(left, top, tw * uv.s, th * uv.t, px, py, m / uv.s, f / uv.t, angle, 0xFFFFFFFFu,
              0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f);
}

}  // namespace

void FrameRender_DrawTilemap(const ViewBounds& bounds, const CLayer* layer,
                             const CLayerTilemapElement* map, float x, float y, float depth) {
  if (map == nullptr) return;
  const CBackground* bg = Background_GetTileSet(map->tileset);
  if (bg == nullptr || bg->tileWidth <= 0 || bg->tileHeight <= 0 || bg->columns <= 0) return;
  if (layer != nullptr) {
    x = map->x + layer->x;
    y = map->y + layer->y;
    depth = Graphics_GetDrawDepth();
  }
  const TileUVs uv = GetTileSetUVs(*bg);
  if (uv.path == TileUVs::kNone) return;
  const int64_t expected = int64_t{map->width} * map->height;
  if (map->width <= 0 || map->height <= 0 || static_cast<int64_t>(map->cells.size()) < expected)
    return;
  const uint32_t mask = map->mask & Layer_GlobalTileMask();
  const int32_t frame = static_cast<int32_t>(map->frame);
  const int32_t tw = bg->tileWidth, th = bg->tileHeight;
  if (uv.path == TileUVs::kTileByTile) {
    for (int32_t row = 0; row < map->height; ++row)
      for (int32_t col = 0; col < map->width; ++col) {
        const uint32_t word = map->cells[size_t(row) * size_t(map->width) + size_t(col)] & mask;
        const int32_t t = TileOf(*bg, word & kTileIndexMask, frame);
        if (t == 0) continue;
        DrawTileByTile(*bg, uv, t, word, x + static_cast<float>(col * tw),
                       y + static_cast<float>(row * th));
      }
    return;
  }
  const int64_t ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
  const int64_t firstCol = std::max<int64_t>(0, (bounds.left - ix) / tw);
  const int64_t endCol = std::min<int64_t>(map->width, (bounds.right - ix + tw) / tw);
  const int64_t firstRow = std::max<int64_t>(0, (bounds.top - iy) / th);
  const int64_t endRow = std::min<int64_t>(map->height, (bounds.bottom - iy + th) / th);
  if (endCol <= firstCol || endRow <= firstRow) return;
  const int64_t rangeCols = endCol - firstCol;
  int64_t cellsLeft = rangeCols * (endRow - firstRow);
  TexVertex* v = nullptr;
  int32_t slots = 0;  // tiles reserved and not yet written
  for (int64_t row = firstRow; row < endRow; ++row) {
    for (int64_t col = firstCol; col < endCol; ++col, --cellsLeft) {
      const uint32_t word = map->cells[size_t(row) * size_t(map->width) + size_t(col)] & mask;
      const int32_t t = TileOf(*bg, word & kTileIndexMask, frame);
      if (t == 0) continue;
      if (slots == 0) {
        slots = static_cast<int32_t>(std::min<int64_t>(cellsLeft, kTilesPerRun));
        v = static_cast<TexVertex*>(
            VertexBuilder_AllocVerts(kPrTriangleList, uv.native, kVertexTexColourPos, slots * 6));
      }
      WriteTile(v, uv, t, bg->columns, word, static_cast<float>(x + col * tw),
                static_cast<float>(y + row * th), static_cast<float>(tw), static_cast<float>(th),
                depth);
      v += 6;
      --slots;
    }
  }
  if (slots > 0) VertexBuilder_Unreserve(slots * 6);
}

void FrameRender_DrawTile(const ViewBounds&, int32_t tileset, uint32_t word, int32_t frame, float x,
                          float y, float depth) {
  const CBackground* bg = Background_GetTileSet(tileset);
  if (bg == nullptr || bg->tileWidth <= 0 || bg->tileHeight <= 0 || bg->columns <= 0) return;
  const TileUVs uv = GetTileSetUVs(*bg);
  if (uv.path == TileUVs::kNone) return;
  word &= Layer_GlobalTileMask();
  const int32_t t = TileOf(*bg, word & kTileIndexMask, frame);
  if (t == 0) return;
  if (uv.path == TileUVs::kTileByTile) {
    DrawTileByTile(*bg, uv, t, word, x, y);
    return;
  }
  auto* v = static_cast<TexVertex*>(
      VertexBuilder_AllocVerts(kPrTriangleList, uv.native, kVertexTexColourPos, 6));
  WriteTile(v, uv, t, bg->columns, word, x, y, static_cast<float>(bg->tileWidth),
            static_cast<float>(bg->tileHeight), depth);
}

void FrameRenderInternal_InstallTileHooks() {
  TileDrawHooks& h = Tilemap_DrawHooks();
  h.drawTilemap = [](const CLayerTilemapElement* map, float x, float y, float depth) {
    FrameRender_DrawTilemap(FrameRender_CurrentBounds(), nullptr, map, x, y, depth);
  };
  h.drawTile = [](int32_t tileset, uint32_t word, int32_t frame, float x, float y, float depth) {
    FrameRender_DrawTile(FrameRender_CurrentBounds(), tileset, word, frame, x, y, depth);
  };
}
