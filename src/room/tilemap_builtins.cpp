// Tile words, tile maps and single-tile elements: the tile_*, tilemap_*, layer_tilemap_*,
// layer_tile_*, draw_tilemap and draw_tile built-ins of the layer registration list.
#include "room/tilemap_builtins.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/console.h"
#include "element_builtins_internal.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"

namespace {

constexpr uint32_t kIndexMask = 0x7FFFF;
constexpr uint32_t kMirror = 0x10000000;
constexpr uint32_t kFlip = 0x20000000;
constexpr uint32_t kRotate = 0x40000000;

TileDrawHooks g_draw;

// The shared argument rules of the layer list: results, counts (rule 2) and layer arguments
// (rule 4: a string names a layer, anything else is its id).
using layerbi::CountIs;
using layerbi::LayerArg;
using layerbi::SetReal;

// The count text of the single-tile rows that put the name in double quotes.
bool CountIsQuoted(int32_t argc, int32_t wanted, const char* name) {
  if (argc == wanted) return true;
  Error_Runtime("\"%s\"() - wrong number of arguments", name);
  return false;
}


template <typename E>
E* ElementArg(const RValue* args, int index, int32_t type, CLayer** layer = nullptr) {
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, index), layer);
  return e != nullptr && e->type == type ? static_cast<E*>(e) : nullptr;
}

CLayerTilemapElement* MapArg(const RValue* args, int index, CLayer** layer = nullptr) {
  return ElementArg<CLayerTilemapElement>(args, index, LAYER_ELEMENT_TILEMAP, layer);
}

CLayerTileElement* TileArg(const RValue* args, int index) {
  return ElementArg<CLayerTileElement>(args, index, LAYER_ELEMENT_TILE);
}

// The calling instance's depth, where things are drawn.
float DepthOf(CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE ? self->depth : 0.0f;
}

// A map's cells: width x height words when that many fit the cap, else none.
bool MakeCells(CLayerTilemapElement* map, int32_t width, int32_t height) {
  const int64_t cells = int64_t{width} * height;
  if (width < 0 || height < 0 || cells > kTilemapMaxCells) return false;
  map->width = cells > 0 ? width : 0;
  map->height = cells > 0 ? height : 0;
  map->cells.assign(static_cast<size_t>(cells), 0);
  return true;
}

uint32_t WordMask(const CLayerTilemapElement* map) {
  return map->mask & Layer_GlobalTileMask() & kIndexMask;
}

// ---------------------------------------------------------------------------
// Tile words

uint32_t WordArg(const RValue* args, int index) {
  return static_cast<uint32_t>(Arg_GetInt32(args, index));
}

void SetWord(RValue& result, uint32_t word) {
  SetReal(result, static_cast<double>(static_cast<int32_t>(word)));
}

void SetFlagBit(RValue& result, int32_t argc, RValue* args, uint32_t bit, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, name)) return;
  const uint32_t word = WordArg(args, 0);
  SetWord(result, Arg_GetFloat(args, 1) > 0.5f ? word | bit : word & ~bit);
}

void GetFlagBit(RValue& result, int32_t argc, RValue* args, uint32_t bit, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  SetReal(result, (WordArg(args, 0) & bit) != 0 ? 1 : 0);
}

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "tile_set_empty")) return;
  SetWord(result, WordArg(args, 0) & 0xFFF80000u);
}
void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "tile_set_index")) return;
  // The index is not masked: one above 0x7FFFF spills into the upper bits.
  SetWord(result, (WordArg(args, 0) & 0xFFF80000u) | WordArg(args, 1));
}
void F_TileSetFlip(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetFlagBit(r, argc, args, kFlip, "tile_set_flip");
}
void F_TileSetMirror(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetFlagBit(r, argc, args, kMirror, "tile_set_mirror");
}
void F_TileSetRotate(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetFlagBit(r, argc, args, kRotate, "tile_set_rotate");
}
void F_TileGetEmpty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "tile_get_empty")) return;
  SetReal(result, (WordArg(args, 0) & kIndexMask) == 0 ? 1 : 0);
}
void F_TileGetIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "tile_get_index")) return;
  SetReal(result, WordArg(args, 0) & kIndexMask);
}
void F_TileGetFlip(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetFlagBit(r, argc, args, kFlip, "tile_get_flip");
}
void F_TileGetMirror(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetFlagBit(r, argc, args, kMirror, "tile_get_mirror");
}
void F_TileGetRotate(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetFlagBit(r, argc, args, kRotate, "tile_get_rotate");
}

// ---------------------------------------------------------------------------
// Tile maps

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 6, "layer_tilemap_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    Error_Runtime("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  auto* map = new CLayerTilemapElement();
  map->tileset = Arg_GetInt32(args, 3);
  map->x = Arg_GetFloat(args, 1);
  map->y = Arg_GetFloat(args, 2);
  const int32_t width = Arg_GetInt32(args, 4), height = Arg_GetInt32(args, 5);
  // Left open: a negative size, or one past the cap, makes no element.
  if (!MakeCells(map, width, height)) {
    delete map;
    Error_Runtime("layer_tilemap_create() - invalid tilemap size %d x %d", width, height);
    return;
  }
  SetReal(result, Layer_AddElement(room, layer, map, room == Room_Current()));
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_tilemap_destroy")) return;
  Layer_RemoveElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs(argc, 2, "layer_tilemap_exists")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    DebugConsole->Print("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  CLayerElement* e = Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1));
  if (e != nullptr && e->type == LAYER_ELEMENT_TILEMAP) SetReal(result, 1);
}

void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_tilemap_get_id")) return;
  CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    DebugConsole->Print("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  CLayerElement* e = layer->named ? Layer_FindElementByName(layer, layer->name.c_str()) : nullptr;
  if (e != nullptr && e->type == LAYER_ELEMENT_TILEMAP) SetReal(result, e->id);
}

void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "tilemap_tileset")) return;
  if (CLayerTilemapElement* map = MapArg(args, 0)) map->tileset = Arg_GetInt32(args, 1);
}
void F_TilemapX(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "tilemap_x")) return;
  if (CLayerTilemapElement* map = MapArg(args, 0)) map->x = Arg_GetFloat(args, 1);
}
void F_TilemapY(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "tilemap_y")) return;
  if (CLayerTilemapElement* map = MapArg(args, 0)) map->y = Arg_GetFloat(args, 1);
}

// The one-argument getters of a map's fields.
template <double (*Read)(const CLayerTilemapElement&)>
void MapGetter(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  if (CLayerTilemapElement* map = MapArg(args, 0)) SetReal(result, Read(*map));
}
double ReadTileset(const CLayerTilemapElement& m) { return m.tileset; }
double ReadX(const CLayerTilemapElement& m) { return m.x; }
double ReadY(const CLayerTilemapElement& m) { return m.y; }
double ReadWidth(const CLayerTilemapElement& m) { return m.width; }
double ReadHeight(const CLayerTilemapElement& m) { return m.height; }

void F_TilemapGetTileset(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MapGetter<ReadTileset>(r, argc, args, "tilemap_get_tileset");
}
void F_TilemapGetX(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MapGetter<ReadX>(r, argc, args, "tilemap_get_x");
}
void F_TilemapGetY(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MapGetter<ReadY>(r, argc, args, "tilemap_get_y");
}
void F_TilemapGetWidth(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MapGetter<ReadWidth>(r, argc, args, "tilemap_get_width");
}
void F_TilemapGetHeight(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  MapGetter<ReadHeight>(r, argc, args, "tilemap_get_height");
}

void TileSize(RValue& result, int32_t argc, RValue* args, bool width, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, name)) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) return;
  TileSetInfo set;
  if (!Layer_GetTileSet(map->tileset, &set)) {
    Error_Runtime("%s() - could not find tileset for this map", name);
    return;
  }
  SetReal(result, width ? set.tileWidth : set.tileHeight);
}
void F_TilemapGetTileWidth(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileSize(r, argc, args, true, "tilemap_get_tile_width");
}
void F_TilemapGetTileHeight(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileSize(r, argc, args, false, "tilemap_get_tile_height");
}

void Resize(RValue& result, int32_t argc, RValue* args, bool width, const char* name) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, name)) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) return;
  const int32_t value = Arg_GetInt32(args, 1);
  if (!map->Resize(width ? value : map->width, width ? map->height : value))
    DebugConsole->Print("%s() - tilemap size too large\n", name);
}
void F_TilemapSetWidth(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Resize(r, argc, args, true, "tilemap_set_width");
}
void F_TilemapSetHeight(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Resize(r, argc, args, false, "tilemap_set_height");
}

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 3, "tilemap_get")) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) {
    DebugConsole->Print("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  if (!map->HasCells()) {
    Error_Runtime("tilemap_get() - tilemap element corrupted");
    return;
  }
  const int32_t cx = Arg_GetInt32(args, 1), cy = Arg_GetInt32(args, 2);
  if (cx < 0 || cx >= map->width || cy < 0 || cy >= map->height) return;
  SetReal(result, map->cells[size_t(cy) * size_t(map->width) + size_t(cx)]);
}

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, false);
  if (argc != 4) {
    Error_Runtime("tilemap_set() - wrong number of arguments\n");
    return;
  }
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) {
    DebugConsole->Print("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (!map->HasCells()) {
    DebugConsole->Print("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const int32_t cx = Arg_GetInt32(args, 2), cy = Arg_GetInt32(args, 3);
  if (cx < 0 || cx >= map->width || cy < 0 || cy >= map->height) return;
  const uint32_t word = WordArg(args, 1);
  TileSetInfo set;
  if (Layer_GetTileSet(map->tileset, &set) &&
      static_cast<int64_t>(word & WordMask(map)) >= set.tileCount) {
    DebugConsole->Print("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  map->cells[size_t(cy) * size_t(map->width) + size_t(cx)] = word;
  RValue_SetBool(result, true);
}

// What the pixel built-ins find under a room point.
enum class PixelQuery { kGet, kSet, kCellX, kCellY };

struct PixelTexts {
  const char* name;
  const char* missing;
  const char* corrupted;
  const char* noTileset;
};

void PixelBuiltin(RValue& result, int32_t argc, RValue* args, PixelQuery query,
                  const PixelTexts& texts) {
  const bool set = query == PixelQuery::kSet;
  if (set)
    RValue_SetBool(result, false);
  else
    SetReal(result, -1);
  if (!CountIs(argc, set ? 4 : 3, texts.name)) return;
  CLayer* layer = nullptr;
  CLayerTilemapElement* map = MapArg(args, 0, &layer);
  if (map == nullptr || layer == nullptr) {
    DebugConsole->Print("%s", texts.missing);
    return;
  }
  if (!map->HasCells()) {
    Error_Runtime("%s", texts.corrupted);
    return;
  }
  TileSetInfo tiles;
  if (!Layer_GetTileSet(map->tileset, &tiles)) {
    Error_Runtime("%s", texts.noTileset);
    return;
  }
  const int first = set ? 2 : 1;
  const float ox = map->x + layer->x, oy = map->y + layer->y;
  const float px = Arg_GetFloat(args, first) - ox;
  const float py = Arg_GetFloat(args, first + 1) - oy;
  // Outside (NaN too): the default, nothing printed.
  if (!(px >= 0) || px >= static_cast<float>(map->width * int64_t{tiles.tileWidth}) ||
      !(py >= 0) || py >= static_cast<float>(map->height * int64_t{tiles.tileHeight}))
    return;
  if (tiles.tileWidth <= 0 || tiles.tileHeight <= 0) return;
  const float rx = 1.0f / static_cast<float>(tiles.tileWidth);
  const float ry = 1.0f / static_cast<float>(tiles.tileHeight);
  int32_t cx = static_cast<int32_t>(static_cast<float>(std::floor(double(rx * px))));
  int32_t cy = static_cast<int32_t>(static_cast<float>(std::floor(double(ry * py))));
  if (query == PixelQuery::kCellX) return SetReal(result, cx);
  if (query == PixelQuery::kCellY) return SetReal(result, cy);
  cx = std::clamp(cx, 0, map->width - 1);
  cy = std::clamp(cy, 0, map->height - 1);
  uint32_t& cell = map->cells[size_t(cy) * size_t(map->width) + size_t(cx)];
  if (!set) return SetReal(result, cell);
  const uint32_t word = WordArg(args, 1);
  if (static_cast<int64_t>(word & WordMask(map)) >= tiles.tileCount) {
    DebugConsole->Print("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  cell = word;
  RValue_SetBool(result, true);
}

void F_TilemapGetAtPixel(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PixelBuiltin(r, argc, args, PixelQuery::kGet,
               {"tilemap_get_at_pixel", "tilemap_get_at_pixel() - couldn't find specified tilemap\n",
                "tilemap_get_at_pixel() - tilemap element corrupted",
                "tilemap_get_at_pixel() - could not find tileset for this map"});
}
void F_TilemapSetAtPixel(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PixelBuiltin(r, argc, args, PixelQuery::kSet,
               {"tilemap_set_at_pixel", "tilemap_set_at_pixel() - couldn't find specified tilemap\n",
                "tilemap_set_at_pixel() - tilemap element corrupted\n",
                "tilemap_set_at_pixel() - could not find tileset for this map\n"});
}
void F_TilemapGetCellXAtPixel(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PixelBuiltin(r, argc, args, PixelQuery::kCellX,
               {"tilemap_get_cell_x_at_pixel",
                "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n",
                "tilemap_get_cell_x_at_pixel() - tilemap element corrupted",
                "tilemap_get_cell_x_at_pixel() - could not find tileset for this map"});
}
void F_TilemapGetCellYAtPixel(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PixelBuiltin(r, argc, args, PixelQuery::kCellY,
               {"tilemap_get_cell_y_at_pixel",
                "tilemap_get_cell_y_at_pixel() - couldn't find specified tilemap\n",
                "tilemap_get_cell_y_at_pixel() - tilemap element corrupted",
                "tilemap_get_cell_y_at_pixel() - could not find tileset for this map"});
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "tilemap_clear")) return;
  CLayer* layer = nullptr;
  CLayerTilemapElement* map = MapArg(args, 0, &layer);
  if (map == nullptr || layer == nullptr) return;
  if (!map->HasCells()) {
    Error_Runtime("tilemap_clear() - tilemap element corrupted");
    return;
  }
  std::fill(map->cells.begin(), map->cells.end(), WordArg(args, 1));
}

void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 3, "draw_tilemap")) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) {
    DebugConsole->Print("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (!map->HasCells()) {
    Error_Runtime("draw_tilemap() - tilemap element corrupted");
    return;
  }
  if (g_draw.drawTilemap != nullptr)
    g_draw.drawTilemap(map, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), DepthOf(self));
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 5, "draw_tile")) return;
  const int32_t tileset = Arg_GetInt32(args, 0);
  TileSetInfo set;
  if (!Layer_GetTileSet(tileset, &set)) {
    DebugConsole->Print("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t word = WordArg(args, 1);
  if (static_cast<int64_t>(word & kIndexMask) >= set.tileCount) {
    DebugConsole->Print("draw_tile() - tile index outside tile set count\n");
    return;
  }
  if (g_draw.drawTile != nullptr)
    g_draw.drawTile(tileset, word, Arg_GetInt32(args, 2), Arg_GetFloat(args, 3),
                    Arg_GetFloat(args, 4), DepthOf(self));
}

void F_SetGlobalMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "tilemap_set_global_mask")) return;
  Layer_GlobalTileMask() = Arg_GetUInt32(args, 0);
}
void F_GetGlobalMask(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, Layer_GlobalTileMask());
}
void F_SetMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 2, "tilemap_set_mask")) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) {
    DebugConsole->Print("tilemap_set_mask() - couldn't find specified tilemap\n");
    return;
  }
  map->mask = Arg_GetUInt32(args, 1);
}
void F_GetMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "tilemap_get_mask")) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) {
    DebugConsole->Print("tilemap_get_mask() - couldn't find specified tilemap\n");
    return;
  }
  SetReal(result, map->mask);
}
void F_GetFrame(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "tilemap_get_frame")) return;
  CLayerTilemapElement* map = MapArg(args, 0);
  if (map == nullptr) {
    DebugConsole->Print("tilemap_get_frame() - couldn't find specified tilemap\n");
    return;
  }
  SetReal(result, map->frame);
}

// ---------------------------------------------------------------------------
// Single tiles

void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (argc != 1 && argc != 2) {
    Error_Runtime("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (argc == 1) {
    if (Layer_FindElementById(room, Arg_GetInt32(args, 0)) != nullptr) SetReal(result, 1);
    return;
  }
  CLayerElement* e = Layer_FindElementInLayer(LayerArg(room, args, 0), Arg_GetInt32(args, 1));
  if (e != nullptr && e->type == LAYER_ELEMENT_TILE) SetReal(result, 1);
}

void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 8, "layer_tile_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArg(room, args, 0);
  if (layer == nullptr) {
    DebugConsole->Print("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  auto* tile = new CLayerTileElement();
  tile->x = Arg_GetFloat(args, 1);
  tile->y = Arg_GetFloat(args, 2);
  tile->sprite = Arg_GetInt32(args, 3);
  tile->left = Arg_GetInt32(args, 4);
  tile->top = Arg_GetInt32(args, 5);
  tile->width = Arg_GetInt32(args, 6);
  tile->height = Arg_GetInt32(args, 7);
  tile->visible = true;
  SetReal(result, Layer_AddElement(room, layer, tile, room == Room_Current()));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_tile_destroy")) return;
  Layer_RemoveElementById(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

void F_LayerTileChange(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIsQuoted(argc, 2, "layer_tile_change")) return;
  if (CLayerTileElement* t = TileArg(args, 0)) t->sprite = Arg_GetInt32(args, 1);
}

// The float setters of a tile.
template <float CLayerTileElement::*Field>
void TileFloatSetter(RValue& result, int32_t argc, RValue* args, const char* name) {
  SetReal(result, -1);
  if (!CountIsQuoted(argc, 2, name)) return;
  if (CLayerTileElement* t = TileArg(args, 0)) t->*Field = Arg_GetFloat(args, 1);
}
void F_LayerTileXScale(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileFloatSetter<&CLayerTileElement::xscale>(r, argc, args, "layer_tile_xscale");
}
void F_LayerTileYScale(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileFloatSetter<&CLayerTileElement::yscale>(r, argc, args, "layer_tile_yscale");
}
void F_LayerTileAlpha(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileFloatSetter<&CLayerTileElement::alpha>(r, argc, args, "layer_tile_alpha");
}
void F_LayerTileX(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileFloatSetter<&CLayerTileElement::x>(r, argc, args, "layer_tile_x");
}
void F_LayerTileY(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileFloatSetter<&CLayerTileElement::y>(r, argc, args, "layer_tile_y");
}

void F_LayerTileBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIsQuoted(argc, 2, "layer_tile_blend")) return;
  CLayerTileElement* t = TileArg(args, 0);
  if (t == nullptr) return;
  // Read as a float and truncated to 64 bits (exact below 2^24); the conversion is written out
  // so that NaN and huge values stay defined.
  const float f = Arg_GetFloat(args, 1);
  int64_t v = 0;
  if (std::isfinite(f) && std::fabs(f) < 9.2e18f) v = static_cast<int64_t>(f);
  t->colour = static_cast<uint32_t>(v);
}

void F_LayerTileVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIsQuoted(argc, 2, "layer_tile_visible")) return;
  if (CLayerTileElement* t = TileArg(args, 0)) t->visible = Arg_GetFloat(args, 1) != 0.0f;
}

void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 5, "layer_tile_region")) return;
  CLayerTileElement* t = TileArg(args, 0);
  if (t == nullptr) return;
  t->left = Arg_GetInt32(args, 1);
  t->top = Arg_GetInt32(args, 2);
  t->width = Arg_GetInt32(args, 3);
  t->height = Arg_GetInt32(args, 4);
}

template <double (*Read)(const CLayerTileElement&)>
void TileGetter(RValue& result, int32_t argc, RValue* args, const char* name, double fallback) {
  SetReal(result, -1);
  if (!CountIsQuoted(argc, 1, name)) return;
  SetReal(result, fallback);
  if (CLayerTileElement* t = TileArg(args, 0)) SetReal(result, Read(*t));
}
double TileSprite(const CLayerTileElement& t) { return t.sprite; }
double TileXScale(const CLayerTileElement& t) { return t.xscale; }
double TileYScale(const CLayerTileElement& t) { return t.yscale; }
double TileBlend(const CLayerTileElement& t) { return t.colour; }
double TileAlpha(const CLayerTileElement& t) { return t.alpha; }
double TileX(const CLayerTileElement& t) { return t.x; }
double TileY(const CLayerTileElement& t) { return t.y; }
double TileVisible(const CLayerTileElement& t) { return t.visible ? 1 : 0; }

void F_LayerTileGetSprite(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileSprite>(r, argc, args, "layer_tile_get_sprite", -1);
}
void F_LayerTileGetXScale(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileXScale>(r, argc, args, "layer_tile_get_xscale", 1);
}
void F_LayerTileGetYScale(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileYScale>(r, argc, args, "layer_tile_get_yscale", 1);
}
void F_LayerTileGetBlend(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileBlend>(r, argc, args, "layer_tile_get_blend", 0);
}
void F_LayerTileGetAlpha(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileAlpha>(r, argc, args, "layer_tile_get_alpha", 0);
}
void F_LayerTileGetX(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileX>(r, argc, args, "layer_tile_get_x", 0);
}
void F_LayerTileGetY(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileY>(r, argc, args, "layer_tile_get_y", 0);
}
void F_LayerTileGetVisible(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TileGetter<TileVisible>(r, argc, args, "layer_tile_get_visible", 0);
}

void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs(argc, 1, "layer_tile_get_region")) return;
  CLayerTileElement* t = TileArg(args, 0);
  if (t == nullptr) return;
  RValue_SetNewArray(result, 4);
  if (result.Kind() != VALUE_ARRAY) return;
  const int32_t values[] = {t->left, t->top, t->width, t->height};
  for (int32_t k = 0; k < 4; ++k)
    RValue_SetReal(*Array_GetElement(result.arr, k), values[k]);
}

// The rows of the layer list that belong to tile maps and tiles, in list order (the rows of
// other layer built-ins sit between them in the whole list).
constexpr BuiltinListEntry kRows[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    // The tile-set rows stand here, with the bodies the graphics library installs.
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 2},
    {"tilemap_set_height", F_TilemapSetHeight, 2},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_SetGlobalMask, 1},
    {"tilemap_get_global_mask", F_GetGlobalMask, 0},
    {"tilemap_set_mask", F_SetMask, 2},
    {"tilemap_get_mask", F_GetMask, 1},
    {"tilemap_get_frame", F_GetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_xscale", F_LayerTileXScale, 2},
    {"layer_tile_yscale", F_LayerTileYScale, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXScale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYScale, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
};

}  // namespace

TileDrawHooks& Tilemap_DrawHooks() {
  return g_draw;
}

TilesetRoutines& Tilemap_TilesetRoutines() {
  static TilesetRoutines routines;
  return routines;
}

const BuiltinListEntry* Tilemap_BuiltinList(int32_t* count) {
  static std::vector<BuiltinListEntry> rows;
  rows.clear();
  const TilesetRoutines& tilesets = Tilemap_TilesetRoutines();
  const BuiltinListEntry tilesetRows[] = {{"tileset_get_texture", tilesets.getTexture, 1},
                                          {"tileset_get_uvs", tilesets.getUVs, 1},
                                          {"tileset_get_name", tilesets.getName, 1}};
  for (const BuiltinListEntry& row : kRows) {
    if (std::strcmp(row.name, "tilemap_get_tileset") == 0) {
      for (const BuiltinListEntry& t : tilesetRows)
        if (t.routine != nullptr) rows.push_back(t);
    }
    rows.push_back(row);
  }
  *count = static_cast<int32_t>(rows.size());
  return rows.data();
}

void Tilemap_RegisterBuiltins() {
  int32_t count = 0;
  const BuiltinListEntry* rows = Tilemap_BuiltinList(&count);
  Function_RegisterTable(rows, count);
}
