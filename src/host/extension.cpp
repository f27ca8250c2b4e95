// Extension packages: the EXTN chunk reader and the per-id function tables.
#include "host/extension.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/hash.h"
#include "data/paths.h"
#include "host/frame_services.h"
#include "host/native_calls.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "vm/interpreter.h"

namespace {

struct ExtensionState {
  std::vector<std::unique_ptr<CExtensionPackage>> packages;  // null = none or dropped
  std::vector<ExtensionFunctionEntry> functions;             // per id; size = largest id + 1
  ExtensionDefineFn define = nullptr;  // native-library binding, installed by the call layer
};

ExtensionState g_ext;

// Reads a text field at a file offset: absent (0) gives "", a bad offset false.
bool TextAt(const GameImage& image, uint64_t fieldAt, std::string* out,
            const char** raw = nullptr) {
  uint32_t at;
  const char* text;
  if (!Image_U32(image, fieldAt, &at) || !Image_Text(image, at, &text)) return false;
  *out = text ? text : "";
  if (raw) *raw = text;
  return true;
}

bool RawTextAt(const GameImage& image, uint64_t fieldAt, const char** out) {
  uint32_t at;
  return Image_U32(image, fieldAt, &at) && Image_Text(image, at, out);
}

bool LoadFunction(const GameImage& image, uint32_t at, CExtensionFunction* fn, size_t* textBytes) {
  if (!Image_Contains(image, at, 24)) return false;
  const uint8_t* p = image.data + at;
  size_t nameLength, externalLength;
  if (!Image_TextN(image, Image_LoadU32(p), &fn->name, &nameLength) ||
      !Image_TextN(image, Image_LoadU32(p + 16), &fn->externalName, &externalLength))
    return false;
  *textBytes = nameLength + externalLength;
  if (fn->name == nullptr) fn->name = "";
  if (fn->externalName == nullptr) fn->externalName = "";
  fn->id = static_cast<int32_t>(Image_LoadU32(p + 4));
  fn->kind = static_cast<int32_t>(Image_LoadU32(p + 8));
  fn->returnType = static_cast<int32_t>(Image_LoadU32(p + 12));
  const uint32_t argumentCount = Image_LoadU32(p + 20);
  fn->argumentCount = static_cast<int32_t>(argumentCount);
  if (!Image_Contains(image, uint64_t{at} + 24, uint64_t{argumentCount} * 4)) return false;
  uint16_t strings = 0;
  for (uint32_t i = 0; i < argumentCount && i < 16; ++i)
    strings |= static_cast<uint16_t>(Image_LoadU32(p + 24 + 4 * i) == 1 ? 1u << i : 0u);
  fn->stringArguments = strings;
  return true;
}

bool LoadFile(const GameImage& image, uint32_t at, CExtensionFile* file, const ChunkView& chunk) {
  uint32_t kind, n;
  if (!TextAt(image, at, &file->fileName) ||
      !RawTextAt(image, uint64_t{at} + 4, &file->finalName) ||
      !RawTextAt(image, uint64_t{at} + 8, &file->initName) ||
      !Image_U32(image, uint64_t{at} + 12, &kind) || !Image_U32(image, uint64_t{at} + 16, &n) ||
      !Image_Contains(image, uint64_t{at} + 20, uint64_t{n} * 4)) {
    return ChunkError(chunk, "file record at %u is outside the file", at);
  }
  file->kind = static_cast<int32_t>(kind);
  file->functions.clear();
  // A file's records take at least 24 bytes of the chunk each, so this reserves what a sound
  // chunk needs; records that share one offset grow the block as they are charged for.
  file->functions.reserve(std::min<uint64_t>(n, chunk.length / 24));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t fnAt = 0;
    Image_U32(image, uint64_t{at} + 20 + 4u * uint64_t{i}, &fnAt);
    CExtensionFunction* fn = &file->functions.emplace_back();
    size_t textBytes = 0;
    if (fnAt == 0 || !LoadFunction(image, fnAt, fn, &textBytes)) {
      return ChunkError(chunk, "function record %u of file at %u is outside the file", i, at);
    }
    // Ids index the function table, so they are bounded by what the chunk can hold: each
    // function record takes more than one byte of it.
    if (fn->id > static_cast<int64_t>(chunk.length)) {
      return ChunkError(chunk, "function %s has id %d, beyond the %u bytes of the chunk",
                        fn->name, fn->id, chunk.length);
    }
    if (!ChunkCharge(chunk, 64 + uint64_t{textBytes})) return false;
  }
  return true;
}

}  // namespace

CExtensionPackage::CExtensionPackage() {
  char text[32];
  snprintf(text, sizeof text, "temp%u", Random_IRandom(999));
  name = text;
}

CExtensionFunction* CExtensionPackage::FindFunction(const char* wanted) const {
  if (wanted == nullptr) return nullptr;
  for (const auto& file : files) {
    for (auto& fn : file->functions) {
      if (strcmp(fn.name, wanted) == 0) return &fn;
    }
  }
  return nullptr;
}

bool Extension_Load(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count)) return ChunkError(chunk, "%u packages do not fit the body", count);
  std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
  for (uint32_t p = 0; p < count; ++p) {
    uint32_t at = 0, files = 0;
    chunk.Word(1 + uint64_t{p}, &at);
    if (at == 0) continue;
    if (!ChunkCharge(chunk, 64)) return false;
    auto pkg = std::make_unique<CExtensionPackage>();
    if (!TextAt(image, at, &pkg->name) || !RawTextAt(image, uint64_t{at} + 4, &pkg->secondText) ||
        !RawTextAt(image, uint64_t{at} + 8, &pkg->thirdText) ||
        !Image_U32(image, uint64_t{at} + 12, &files) ||
        !Image_Contains(image, uint64_t{at} + 16, uint64_t{files} * 4)) {
      return ChunkError(chunk, "package %u at %u is outside the file", p, at);
    }
    for (uint32_t f = 0; f < files; ++f) {
      if (!ChunkCharge(chunk, 64)) return false;
      auto file = std::make_unique<CExtensionFile>();
      uint32_t fileAt = 0;
      Image_U32(image, uint64_t{at} + 16 + 4u * uint64_t{f}, &fileAt);
      if (fileAt != 0 && !LoadFile(image, fileAt, file.get(), chunk)) return false;
      pkg->files.push_back(std::move(file));
    }
    packages[p] = std::move(pkg);
  }
  g_ext.packages = std::move(packages);
  return true;
}

bool Extension_Prepare() {
  for (auto& pkg : g_ext.packages) {
    if (pkg && pkg->name == "VantoGames") pkg.reset();
  }
  // Package constants become named constants (the EXTN chunk never fills them).
  int32_t largest = 0;
  for (const auto& pkg : g_ext.packages) {
    if (!pkg) continue;
    for (const auto& file : pkg->files) {
      for (const CExtensionFunction& fn : file->functions)
        largest = fn.id > largest ? fn.id : largest;
    }
  }
  g_ext.functions.assign(static_cast<size_t>(largest) + 1, ExtensionFunctionEntry{});
  const std::string folder = Paths_GetGameDirectory();
  for (const auto& pkg : g_ext.packages) {
    if (!pkg) continue;
    for (const auto& file : pkg->files) {
      for (CExtensionFunction& fn : file->functions) {
        fn.package = pkg.get();
        if (fn.id < 0) continue;  // no slot for a negative id
        ExtensionFunctionEntry& e = g_ext.functions[static_cast<size_t>(fn.id)];
        e.function = &fn;
        bool stringArgs[17] = {};
        for (int i = 0; i < 16; ++i)
          stringArgs[i] = ((fn.stringArguments >> i) & 1u) != 0;
        e.libraryEntry = g_ext.define
                             ? g_ext.define(folder + file->fileName, fn.externalName, fn.kind == 12,
                                            fn.argumentCount, stringArgs, fn.returnType == 1)
                             : -1;
        e.kind = 0;
      }
    }
  }
  return true;
}

int32_t Extension_FindFunctionId(const char* name) {
  for (const auto& pkg : g_ext.packages) {
    if (!pkg) continue;
    if (CExtensionFunction* fn = pkg->FindFunction(name)) return fn->id;
  }
  return -1;
}

int32_t Extension_PackageCount() {
  return static_cast<int32_t>(g_ext.packages.size());
}

CExtensionPackage* Extension_GetPackage(int32_t index) {
  if (index < 0 || index >= Extension_PackageCount()) return nullptr;
  return g_ext.packages[static_cast<size_t>(index)].get();
}

const std::vector<ExtensionFunctionEntry>& Extension_FunctionTable() {
  return g_ext.functions;
}

void Extension_SetDefine(ExtensionDefineFn define) {
  g_ext.define = define;
}

void Extension_Reset() {
  g_ext.packages.clear();
  g_ext.functions.clear();
}

// ---------------------------------------------------------------------------
// Calls and the initialisation and finalisation passes

bool Extension_Call(int32_t id, int32_t argc, RValue* args, RValue* result) {
  if (id < 0 || id >= static_cast<int32_t>(g_ext.functions.size())) return false;
  const ExtensionFunctionEntry& e = g_ext.functions[static_cast<size_t>(id)];
  if (e.kind != 0) return false;
  DLL_Call(e.libraryEntry, argc, args, *result);
  return true;
}

namespace {

bool RunPass(bool init) {
  for (size_t p = 0; p < g_ext.packages.size(); ++p) {
    CExtensionPackage* pkg = g_ext.packages[p].get();
    if (pkg == nullptr) continue;
    for (size_t f = 0; f < pkg->files.size(); ++f) {
      const char* name = init ? pkg->files[f]->initName : pkg->files[f]->finalName;
      if (name == nullptr || name[0] == '\0') continue;
      // A blank instance acts as self and other; it goes whatever the function does.
      struct Temporary {
        CInstance* instance = new CInstance(0, -1, 0, 0);
        ~Temporary() { Room_FreeInstance(instance); }
      } temp;
      RValue result;
      RValue args[16];
      const std::string scriptName = std::string("tkl_Script_") + name;
      const int32_t script = Script_FindByName(scriptName.c_str());
      if (script >= 0) {
        Script_Perform(script, temp.instance, temp.instance, 0, &result, args);
        continue;
      }
      if (CExtensionFunction* fn = pkg->FindFunction(name)) {
        Extension_Call(fn->id, 0, args, &result);
        continue;
      }
      Error_Runtime(init ? "Could not locate initialization function %s"
                         : "Could not locate finalization function %s",
                    name);
      return false;  // errors suppressed: the pass still stops here
    }
  }
  return true;
}

bool CallFromRegistry(int32_t id, int32_t argc, RValue* args, RValue* result) {
  return Extension_Call(id, argc, args, result);
}

}  // namespace

bool Extension_RunInitFunctions() {
  return RunPass(true);
}

bool Extension_RunFinalFunctions() {
  return RunPass(false);
}

void Extension_InstallCalls() {
  Function_Hooks().extensionFind = Extension_FindFunctionId;
  Function_Hooks().extensionCall = CallFromRegistry;
  VM_SetExtensionHook(CallFromRegistry);
  Frame_Services().extensionInit = Extension_RunInitFunctions;
  Frame_Services().extensionFinal = Extension_RunFinalFunctions;
}
