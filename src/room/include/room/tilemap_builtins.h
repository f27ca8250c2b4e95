// The tile-map and tile rows of the layer registration list: tile words, tile maps, single
// tiles, and the two drawing built-ins, which hand their work to the frame drawing's hooks.
#pragma once

#include <cstdint>

#include "room/layers.h"
#include "runtime/function.h"

// What draw_tilemap and draw_tile hand to the frame drawing (each may stay null: nothing is
// drawn). Depth is the calling instance's.
struct TileDrawHooks {
  void (*drawTilemap)(const CLayerTilemapElement* map, float x, float y, float depth) = nullptr;
  void (*drawTile)(int32_t tileset, uint32_t word, int32_t frame, float x, float y,
                   float depth) = nullptr;
};
TileDrawHooks& Tilemap_DrawHooks();

// The tile-set rows' bodies (tileset_get_texture, tileset_get_uvs, tileset_get_name) belong to
// the graphics library, which sits above the rooms: it installs them before the registration
// lists run. A row without a body is left out of the list.
struct TilesetRoutines {
  BuiltinRoutine getTexture = nullptr;
  BuiltinRoutine getUVs = nullptr;
  BuiltinRoutine getName = nullptr;
};
TilesetRoutines& Tilemap_TilesetRoutines();

// The rows in registration order, and their registration (after the clock rows of "Vanto..").
const BuiltinListEntry* Tilemap_BuiltinList(int32_t* count);
void Tilemap_RegisterBuiltins();
