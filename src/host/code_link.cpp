// The runtime's side of a load: the CODE, VARI, FUNC and SCPT chunk readers, the name tables
// and global object of pass 2, the slot link after the chunks, script preparation, and the
// runtime state a runner pass starts and ends with.
#include "host/code_link.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/lock.h"
#include "host/loader.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/link.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

namespace {

// The id the object runtime gives the name "arguments".
constexpr int32_t kArgumentsId = 10000000;

// The text at a name offset read from the chunk, or null after reporting why.
const char* NameAt(const ChunkView& chunk, uint32_t nameOffset, const char* what, uint32_t i) {
  const char* name = nullptr;
  if (!Image_Text(*chunk.image, nameOffset, &name) || name == nullptr) {
    ChunkError(chunk, "%s %u: name offset %u is not a text inside the file", what, i, nameOffset);
    return nullptr;
  }
  return name;
}

// The code table {count, count offsets}; every entry's name and instructions must lie inside
// the file. Nothing is kept: the game module's code table is the one that runs.
bool CheckCodeTable(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count))
    return ChunkError(chunk, "%u code entries do not fit the body", count);
  const bool newLayout = Loader_Header().version15;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at, nameOffset, length;
    chunk.Word(1 + uint64_t{i}, &at);
    if (at == 0) continue;
    if (!Image_Contains(image, at, newLayout ? 20 : 8))
      return ChunkError(chunk, "code entry %u at offset %u lies outside the file", i, at);
    Image_U32(image, at, &nameOffset);
    Image_U32(image, uint64_t{at} + 4, &length);
    if (NameAt(chunk, nameOffset, "code entry", i) == nullptr) return false;
    uint64_t code = uint64_t{at} + 8;
    if (newLayout) {
      uint32_t relative;
      Image_U32(image, uint64_t{at} + 12, &relative);
      const int64_t start = int64_t{at} + 12 + static_cast<int32_t>(relative);
      if (start < 0) return ChunkError(chunk, "code entry %u: instructions before the file", i);
      code = static_cast<uint64_t>(start);
    }
    if (!Image_Contains(image, code, length))
      return ChunkError(chunk, "code entry %u: %u bytes of instructions outside the file", i,
                        length);
  }
  return true;
}

bool DefineOrFail(const char* name, int32_t id) {
  if (id < 0) {
    Error_Runtime("Error on load\nUnable to find variable %s\n", name);
    return false;
  }
  return true;
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// Installation and the runtime's lifetime in a pass
// -----------------------------------------------------------------------------------------------

void CodeLink_Install() {
  Loader_SetChunkHandler(LoaderPass::kCodeLoad, "CODE", CodeLink_CodeChunkPass1);
  Loader_SetChunkHandler(LoaderPass::kCodeLoad, "VARI", CodeLink_VariableChunk);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "CODE", CodeLink_CodeChunkPass2);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "FUNC", CodeLink_FunctionChunk);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "SCPT", CodeLink_ScriptChunk);
  Loader_SetSetupStep(CodeLink_Setup);
  Loader_SetLinkStep(CodeLink_Link);
  Loader_SetPrepareStep(PrepareStep::kScripts, CodeLink_PrepareScripts);
}

void CodeLink_Uninstall() {
  for (const char* tag : {"CODE", "VARI"})
    Loader_SetChunkHandler(LoaderPass::kCodeLoad, tag, nullptr);
  for (const char* tag : {"CODE", "FUNC", "SCPT"})
    Loader_SetChunkHandler(LoaderPass::kProcessChunks, tag, nullptr);
  Loader_SetSetupStep(nullptr);
  Loader_SetLinkStep(nullptr);
  Loader_SetPrepareStep(PrepareStep::kScripts, nullptr);
}

void CodeLink_RuntimeInit() {
  GC_Init();
  RefCount_CreateLock();
  Variable_InitBuiltIns();
}

void CodeLink_RuntimeShutdown() {
  Link_Reset();
  Code_Shutdown();
  Variable_AccessShutdown();
  Variable_FreeNameTables();
  Variable_FreeBuiltins();
  // Every collectable object goes, the global object and the root container with them.
  Array_FreeAll();
}

// -----------------------------------------------------------------------------------------------
// Chunk readers
// -----------------------------------------------------------------------------------------------

bool CodeLink_CodeChunkPass1(const ChunkView& chunk) {
  return CheckCodeTable(chunk);
}

bool CodeLink_CodeChunkPass2(const ChunkView& chunk) {
  return CheckCodeTable(chunk);
}

bool CodeLink_VariableChunk(const ChunkView& chunk) {
  if (chunk.length < 32) {
    Variable_InitNameTables(0, 0);
    return true;
  }
  const GameHeader& header = Loader_Header();
  if (!header.version15) {
    // Older layout: {name offset, occurrence count, first occurrence} over the whole body.
    for (uint32_t i = 0; uint64_t{i} * 12 + 12 <= chunk.length; ++i) {
      uint32_t nameOffset;
      chunk.U32At(uint64_t{i} * 12, &nameOffset);
      const char* name = NameAt(chunk, nameOffset, "variable", i);
      if (name == nullptr) return false;
      if (!DefineOrFail(name, Variable_FindOrAddInstanceName(name))) return false;
    }
    return true;
  }
  uint32_t globals, instances, locals;
  chunk.Word(0, &globals);
  chunk.Word(1, &instances);
  chunk.Word(2, &locals);
  if (instances == 0) instances = 2;
  // The counts size the name tables: they are charged like the records they stand for.
  if (globals > INT32_MAX || instances > INT32_MAX ||
      !ChunkCharge(chunk, uint64_t{globals} + instances))
    return ChunkError(chunk, "name table sizes %u and %u are too large", globals, instances);
  Variable_InitNameTables(static_cast<int32_t>(globals), static_cast<int32_t>(instances));
  LoadingConsole->Print("got %d global variables\n", static_cast<int32_t>(globals));
  LoadingConsole->Print("got %d instance variables\n", static_cast<int32_t>(instances));
  LoadingConsole->Print("got %d local variables\n", static_cast<int32_t>(locals));
  if (header.objectRuntime) Variable_DefineName("arguments", SCOPE_SELF, kArgumentsId);
  // Records {name offset, kind, id, occurrence count, first occurrence} while 20 bytes remain.
  uint32_t i = 0;
  for (uint64_t at = 12; chunk.length - at >= 20; at += 20, ++i) {
    uint32_t nameOffset, kindWord, idWord;
    chunk.U32At(at, &nameOffset);
    if (nameOffset == 0) break;
    chunk.U32At(at + 4, &kindWord);
    chunk.U32At(at + 8, &idWord);
    const char* name = NameAt(chunk, nameOffset, "variable", i);
    if (name == nullptr) return false;
    int32_t kind = static_cast<int32_t>(kindWord);
    int32_t id = static_cast<int32_t>(idWord);
    if (id == SCOPE_BUILTIN) kind = SCOPE_BUILTIN;
    if (header.objectRuntime && strcmp(name, "arguments") == 0) {
      kind = SCOPE_SELF;
      id = kArgumentsId;
    }
    if (!DefineOrFail(name, Variable_DefineName(name, kind, id))) return false;
  }
  return true;
}

bool CodeLink_FunctionChunk(const ChunkView& chunk) {
  const bool newLayout = Loader_Header().version15;
  uint32_t count = chunk.length / 12;
  uint64_t first = 0;  // byte offset of the first record in the body
  if (newLayout) {
    if (!chunk.Word(0, &count))
      return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
    if (uint64_t{count} * 12 > chunk.length - 4)
      return ChunkError(chunk, "%u function records do not fit the body", count);
    first = 4;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameOffset;
    chunk.U32At(first + uint64_t{i} * 12, &nameOffset);
    const char* name = NameAt(chunk, nameOffset, "function", i);
    if (name == nullptr) return false;
    int32_t id = -1;
    if (!Function_FindByName(name, &id)) {
      Error_Runtime("Error on load\nUnable to find function %s\n", name);
      return false;
    }
  }
  if (!newLayout) return true;
  const uint64_t table = first + uint64_t{count} * 12;
  if (table + 4 > chunk.length)
    return ChunkError(chunk, "the code-locals table is missing after %u records", count);
  if (!Variable_LoadCodeLocals(chunk.image->data, chunk.image->size,
                               static_cast<uint32_t>(chunk.offset + table)))
    return ChunkError(chunk, "the code-locals table does not fit the file");
  return true;
}

bool CodeLink_ScriptChunk(const ChunkView& chunk) {
  // Bad offsets are the chunk's fault: reported as such, not as a script error.
  ErrorSuppressScope quiet;
  if (!Script_Load(chunk.image->data, chunk.image->size, chunk.At(0), chunk.length))
    return ChunkError(chunk, "the script table does not fit the file");
  return true;
}

// -----------------------------------------------------------------------------------------------
// Steps
// -----------------------------------------------------------------------------------------------

bool CodeLink_Setup() {
  Code_Shutdown();  // the scripts and code blocks of an earlier load
  int32_t globals = 0, names = 0;
  if (const CompiledCodeInfo* link = Link_Get()) {
    Link_DefineVariables();
    globals = static_cast<int32_t>(std::max<intptr_t>(link->globalNameCount, 0));
    names = static_cast<int32_t>(std::max<intptr_t>(link->variableNameCount, 0));
  }
  if (Variable_GetGlobalObject() == nullptr) {
    // Made while new objects are generation 4: only a collection of generation 4 sweeps them,
    // and the global object, in generation 4's remembered set, is what such a collection
    // starts from. The root container hangs off it, so everything entered there lives too.
    KZObjectBase* global = KZObjectBase_Allocate(static_cast<uint32_t>(std::max(globals, names)),
                                                 VALUE_UNSET, OBJECT_STRUCT, false);
    Variable_SetGlobalObject(global);
    GCObjectContainer* container = GC_CreateRootContainer();
    global->AddMemberObject("ObjectContainer", container, 0);
    GCObjectSet_Add(GC_GetGeneration(4), global);
    GC_StartFreeThread();
  }
  Variable_InitGlobalFlags();
  return true;
}

bool CodeLink_Link() {
  return Link_ResolveSlots();
}

bool CodeLink_PrepareScripts() {
  const std::vector<int32_t>& codes = Loader_GlobalInitCodes();
  return Script_Prepare(codes.data(), static_cast<int32_t>(codes.size()));
}
