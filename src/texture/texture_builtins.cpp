// Texture residency as scripts see it: making and dropping textures' GPU copies by id or by
// texture group, the groups' contents, and the texture debug log of those changes.
#include <cstdint>
#include <vector>

#include "core/console.h"
#include "host/resource_builtins.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

int32_t g_debugLevel = 0;

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

// One line per flush or unpack: textures of a group from level 1, the others from level 2.
void LogChange(const char* what, int32_t id, const CTexture& texture) {
  if (g_debugLevel == 0 || id == -1) return;
  const TextureGroup* group = TextureGroup_FindByTexture(id);
  if (group != nullptr) {
    OutputConsole->Print("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                         group->name != nullptr ? group->name : "", id, texture.width,
                         texture.height);
  } else if (g_debugLevel >= 2) {
    OutputConsole->Print("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                         id, texture.width, texture.height);
  }
}

// A number names one texture; a text names a texture group, whose textures each get `apply`.
// False (with the miss logged under `who`) for a name that matches no group.
template <typename Apply>
bool ForTextures(const RValue& arg, const char* who, Apply apply) {
  if (arg.Kind() != VALUE_STRING) {
    apply(RValue_ToInt32(arg));
    return true;
  }
  const char* name = RValue_StringOrEmpty(arg);
  const TextureGroup* group = TextureGroup_FindByName(name);
  if (group == nullptr) {
    DebugConsole->Print("%s(): Texture group %s not found\n", who, name);
    return false;
  }
  for (int32_t id : group->textures) apply(id);
  return true;
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  ForTextures(args[0], "texture_prefetch", Texture_Prefetch);
  SetReal(result, -1);
}
void F_TextureFlush(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  ForTextures(args[0], "texture_flush", Texture_Flush);
  SetReal(result, -1);
}

// A number: that texture's GPU copy exists. A text: every texture of the group exists and has one.
void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  if (args[0].Kind() != VALUE_STRING) {
    SetReal(result, Texture_IsReady(RValue_ToInt32(args[0])) ? 1 : 0);
    return;
  }
  const char* name = RValue_StringOrEmpty(args[0]);
  const TextureGroup* group = TextureGroup_FindByName(name);
  if (group == nullptr) {
    DebugConsole->Print("texture_is_ready(): Texture group %s not found\n", name);
    return;
  }
  for (int32_t id : group->textures)
    if (!Texture_IsReady(id)) return;
  SetReal(result, 1);
}

// The group's index list by kind, as a new array of reals; empty for an unknown name.
template <std::vector<int32_t> TextureGroup::*List>
void F_TextureGroupList(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    Error_Runtime("%s() - needs the name of the texture group", Function_GetRunningName());
    SetReal(result, -1);
    return;
  }
  const TextureGroup* group = TextureGroup_FindByName(RValue_StringOrEmpty(args[0]));
  const int32_t count = group != nullptr ? static_cast<int32_t>((group->*List).size()) : 0;
  RValue array;
  RValue_SetNewArray(array, count);
  for (int32_t i = 0; i < count; ++i)
    RValue_SetReal(*Array_GetElement(array.arr, i), (group->*List)[static_cast<size_t>(i)]);
  result = array;
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  g_debugLevel = Arg_GetInt32(args, 0);
  SetReal(result, -1);
}

constexpr BuiltinListEntry kTextureRows[] = {
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texturegroup_get_textures", F_TextureGroupList<&TextureGroup::textures>, 1},
    {"texturegroup_get_sprites", F_TextureGroupList<&TextureGroup::sprites>, 1},
    {"texturegroup_get_fonts", F_TextureGroupList<&TextureGroup::fonts>, 1},
    {"texturegroup_get_tilesets", F_TextureGroupList<&TextureGroup::tilesets>, 1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
};

void RegisterRows() {
  Function_RegisterTable(kTextureRows);
}

}  // namespace

void Texture_SetDebugLevel(int32_t level) {
  g_debugLevel = level;
}
int32_t Texture_GetDebugLevel() {
  return g_debugLevel;
}

void Texture_Prefetch(int32_t id) {
  CTexture* texture = Texture_GetEntry(id);
  if (texture == nullptr || texture->native == nullptr) return;
  if (Texture_NativeOps().ensureGPU(texture->native)) LogChange("unpacked", id, *texture);
}

bool Texture_IsReady(int32_t id) {
  const CTexture* texture = Texture_GetEntry(id);
  return texture != nullptr && texture->native != nullptr &&
         Texture_NativeOps().hasGPUCopy(texture->native);
}

void Texture_Flush(int32_t id) {
  CTexture* texture = Texture_GetEntry(id);
  if (texture == nullptr || texture->native == nullptr) return;
  Texture_NativeOps().releaseGPU(texture->native);
  LogChange("flushed", id, *texture);
}

void Texture_InstallBuiltins() {
  ResourceBuiltins_SetTextureRows(RegisterRows);
  // The sprite residency rows make and drop their frames' textures here.
  ResourceSpriteHooks& hooks = ResourceBuiltins_SpriteHooks();
  hooks.prefetchTexture = Texture_Prefetch;
  hooks.flushTexture = Texture_Flush;
}
