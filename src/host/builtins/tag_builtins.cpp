// The asset tag built-ins: asset_add_tags and its family, tag_get_assets, tag_get_asset_ids.
#include <string>
#include <vector>

#include "core/console.h"
#include "host/tags.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

void SetReal(RValue& result, double v) {
  result.Free();
  result.kind = VALUE_REAL;
  result.real = v;
}

// The tag argument: a string, or an array whose string elements are taken in order. False
// (with its console line) for anything else; the built-in then keeps its default result.
bool GetStringList(const RValue* args, int position, const char* builtin,
                   std::vector<const char*>* out) {
  const RValue& a = args[position];
  if (a.Kind() == VALUE_STRING) {
    out->push_back(RValue_StringOrEmpty(a));
    return true;
  }
  if (a.Kind() == VALUE_ARRAY) {
    if (a.arr == nullptr || (a.arr->length > 0 && a.arr->items == nullptr)) {
      DebugConsole->Print("%s: array parameter %d invalid\n", builtin, position + 1);
      return false;
    }
    for (int32_t i = 0; i < a.arr->length; ++i) {
      const RValue& e = a.arr->items[i];
      if (e.Kind() == VALUE_STRING) out->push_back(RValue_StringOrEmpty(e));
    }
    return true;
  }
  DebugConsole->Print("%s: parameter %d should be string or array of strings\n", builtin,
                      position + 1);
  return false;
}

// The asset argument (position 0): a name, or an index with the type at `typeAt`. False when
// an index comes without its type argument.
bool ResolveAsset(const RValue* args, int32_t argc, int typeAt, int32_t* index, int32_t* type) {
  if (args[0].Kind() == VALUE_STRING) {
    *type = -1;
    *index = Asset_FindByName(RValue_StringOrEmpty(args[0]), type);
    if (*index < 0) *type = -1;
    return true;
  }
  if (argc <= typeAt) return false;
  *index = Arg_GetInt32(args, 0);
  *type = Arg_GetInt32(args, typeAt);
  return true;
}

// The shared steps of the tag-carrying asset built-ins.
template <typename Op>
void TaggedAssetBuiltin(RValue& result, int32_t argc, RValue* args, const char* errorName,
                        const char* listName, Op op) {
  SetReal(result, 0);
  if (argc != 2 && argc != 3) {
    Error_Runtime("%s() - wrong number of arguments", errorName);
    return;
  }
  int32_t index, type;
  if (!ResolveAsset(args, argc, 2, &index, &type)) {
    Error_Runtime("%s() - asset type argument is required", errorName);
    return;
  }
  std::vector<const char*> tags;
  if (!GetStringList(args, 1, listName, &tags)) return;
  SetReal(result, op(index, type, tags.data(), static_cast<int32_t>(tags.size())) ? 1 : 0);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TaggedAssetBuiltin(result, argc, args, "asset_add_tags", "asset_add_tags", Tags_AddToAsset);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TaggedAssetBuiltin(result, argc, args, "asset_remove_tags", "asset_remove_tags",
                     Tags_RemoveFromAsset);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TaggedAssetBuiltin(result, argc, args, "asset_has_tag", "asset_has_tag",
                     [](int32_t i, int32_t t, const char** tags, int32_t n) {
                       return Tags_AssetHasTags(i, t, tags, n, true);
                     });
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  TaggedAssetBuiltin(result, argc, args, "asset_has_any_tag", "asset_has_tag",
                     [](int32_t i, int32_t t, const char** tags, int32_t n) {
                       return Tags_AssetHasTags(i, t, tags, n, false);
                     });
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (argc != 1 && argc != 2) {
    Error_Runtime("asset_clear_tags() - wrong number of arguments");
    return;
  }
  int32_t index, type;
  if (!ResolveAsset(args, argc, 1, &index, &type)) {
    Error_Runtime("asset_clear_tags() - asset type argument is required");
    return;
  }
  SetReal(result, Tags_ClearAsset(index, type) ? 1 : 0);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetNewArray(result, 0);
  if (argc != 1 && argc != 2) {
    Error_Runtime("asset_get_tags() - wrong number of arguments");
    return;
  }
  int32_t index, type;
  if (!ResolveAsset(args, argc, 1, &index, &type)) {
    Error_Runtime("asset_get_tags() - asset type argument is required");
    return;
  }
  const TagList* list = Tags_GetAssetTagList(index, type);
  if (list == nullptr || list->count == 0) return;
  RValue_SetNewArray(result, list->count);
  for (int32_t i = 0; i < list->count && result.arr != nullptr; ++i)
    RValue_SetString(*Array_GetElement(result.arr, i), list->tags[i]);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetNewArray(result, 0);
  if (argc != 1) {
    Error_Runtime("tag_get_assets() - wrong number of arguments");
    return;
  }
  std::vector<const char*> tags;
  if (!GetStringList(args, 0, "tag_get_assets", &tags)) return;
  std::vector<std::string> names =
      Tags_GetAssetNames(tags.data(), static_cast<int32_t>(tags.size()));
  if (names.empty()) return;
  RValue_SetNewArray(result, static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size() && result.arr != nullptr; ++i)
    RValue_SetString(*Array_GetElement(result.arr, static_cast<int32_t>(i)), names[i].c_str());
}

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetNewArray(result, 0);
  if (argc != 2) {
    Error_Runtime("tag_get_asset_ids() - wrong number of arguments");
    return;
  }
  std::vector<const char*> tags;
  if (!GetStringList(args, 0, "tag_get_asset_ids", &tags)) return;
  std::vector<int32_t> ids =
      Tags_GetAssetIds(tags.data(), Arg_GetInt32(args, 1), static_cast<int32_t>(tags.size()));
  if (ids.empty()) return;
  RValue_SetNewArray(result, static_cast<int32_t>(ids.size()));
  for (size_t i = 0; i < ids.size() && result.arr != nullptr; ++i)
    SetReal(*Array_GetElement(result.arr, static_cast<int32_t>(i)), ids[i]);
}

}  // namespace

void Tags_RegisterBuiltins() {
  Function_Register("asset_add_tags", F_AssetAddTags, 2);
  Function_Register("asset_remove_tags", F_AssetRemoveTags, 2);
  Function_Register("asset_has_tags", F_AssetHasTags, 2);
  Function_Register("asset_has_any_tag", F_AssetHasAnyTag, 2);
  Function_Register("asset_clear_tags", F_AssetClearTags, 1);
  Function_Register("asset_get_tags", F_AssetGetTags, 1);
  Function_Register("tag_get_assets", F_TagGetAssets, 1);
  Function_Register("tag_get_asset_ids", F_TagGetAssetIds, 2);
}
