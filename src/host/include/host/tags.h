// Asset tags: the interned tag texts, the tag list of every asset, the asset type codes and the
// asset lookup by name that the tag and asset built-ins share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/game_image.h"

// Asset type codes (asset_get_type).
enum AssetTypeCode : int32_t {
  ASSET_OBJECT = 0,
  ASSET_SPRITE = 1,
  ASSET_SOUND = 2,
  ASSET_ROOM = 3,
  ASSET_BACKGROUND = 4,
  ASSET_PATH = 5,
  ASSET_SCRIPT = 6,
  ASSET_FONT = 7,
  ASSET_TIMELINE = 8,
  ASSET_SHADER = 10,
  ASSET_SEQUENCE = 11,
  ASSET_ANIMCURVE = 12,
  ASSET_TYPE_COUNT  // one past the last code
};

// (type << 24) | (index & 0xFFFFFF).
constexpr uint32_t Asset_Key(int32_t index, int32_t type) {
  return (static_cast<uint32_t>(type) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu);
}

// A tag list: canonical tag pointers, each at most once, in the order of addition.
struct TagList {
  int32_t count = 0;
  int32_t capacity = 0;
  const char** tags = nullptr;
  bool ownsTags = true;  // false while `tags` lies in the block the loaded lists share
};

// Creates the tables and reads the TAGS chunk. False for another version (logged, tables empty)
// or a malformed chunk (reported with ChunkError).
bool Tags_Load(const ChunkView& chunk);
// The TAGS handler of the chunk walk: false only for a malformed chunk.
bool Tags_LoadChunk(const ChunkView& chunk);
// Empty tables (capacity 128), for a game without a TAGS chunk.
void Tags_Init();
// Frees both tables and every run-time tag text (tests, restart).
void Tags_Shutdown();
int32_t Tags_Intern(const char** texts, int32_t count, bool create);
bool Tags_AddToAsset(int32_t index, int32_t type, const char** texts, int32_t count);
bool Tags_RemoveFromAsset(int32_t index, int32_t type, const char** texts, int32_t count);
bool Tags_AssetHasTags(int32_t index, int32_t type, const char** texts, int32_t count, bool all);
bool Tags_ClearAsset(int32_t index, int32_t type);
const TagList* Tags_GetAssetTagList(int32_t index, int32_t type);
// Names of the assets that carry any of the tags (each once, table slot order).
std::vector<std::string> Tags_GetAssetNames(const char** texts, int32_t count);
// Indices of the assets of a type (-1: any) that carry any of the tags.
std::vector<int32_t> Tags_GetAssetIds(const char** texts, int32_t typeFilter, int32_t count);

// Registers the eight tag built-ins (part of the resource registration list).
void Tags_RegisterBuiltins();

// Looks a name up in the registries in the fixed order; index -1 (type untouched) when absent.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The name of an existing asset of a type, or null.
const char* Asset_GetNameByType(int32_t index, int32_t type);
// Name lookups of the registries the host does not own yet (objects, sprites, sounds, paths,
// time lines, scripts, shaders, sequences, curves): each subsystem installs its pair.
using AssetFindFn = int32_t (*)(const char* name);
using AssetNameFn = const char* (*)(int32_t index);
void Asset_SetRegistry(int32_t type, AssetFindFn find, AssetNameFn name);
