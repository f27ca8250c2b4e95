// The runtime's side of a load: the CODE, VARI, FUNC and SCPT chunk readers, the name tables
// and global object of pass 2, the slot link after the chunks, script preparation, and the
// runtime state a runner pass starts and ends with.
#include "host/code_link.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/lock.h"
#include "host/loader.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/builtins.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_runtime.h"
#include "runtime/link.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "vm/interpreter.h"

namespace {

// -----------------------------------------------------------------------------------------------
// Bytecode mode: a game module without a code table runs the code chunk's entries as bytecode.
// The name chains of VARI and FUNC are patched into a private copy of the file (the loaded image
// stays as read); the blocks take their instructions from that copy once every chunk is in.
// -----------------------------------------------------------------------------------------------

struct BytecodeEntry {
  uint32_t start = 0;  // file offset of the instructions
  uint32_t length = 0;
  uint32_t codeOffset = 0;  // non-zero: shares another entry's instructions from this offset
  std::unique_ptr<VMCode> block;
};

struct BytecodeLoad {
  bool active = false;
  std::vector<uint8_t> image;                              // the file, patched
  std::vector<BytecodeEntry> entries;                      // by code index (empty: no entry)
  std::vector<std::pair<uint64_t, uint64_t>> code;         // merged [start, end) of instructions
  std::vector<std::string> strings;                        // the game's string table
  ChunkView chunk;                                         // the CODE chunk, for reports
};
BytecodeLoad g_bytecode;
// The debugger link's start-up wait, run before the global initialisation code (null: none).
void (*g_debuggerWait)() = nullptr;
// The name table sizes of the data file's VARI chunk: without a game module they size the
// global object.
int32_t g_fileGlobals = 0;
int32_t g_fileInstances = 0;

bool BytecodeMode() {
  const CompiledCodeInfo* link = Link_Get();
  return link == nullptr || link->codeTable == nullptr;
}

void BindBytecode(CCode* code) {
  if (!g_bytecode.active || code->index >= static_cast<int32_t>(g_bytecode.entries.size())) return;
  BytecodeEntry& entry = g_bytecode.entries[static_cast<size_t>(code->index)];
  if (entry.block == nullptr) return;
  code->bytecode = entry.block.get();
  code->name = entry.block->name.c_str();
  code->locals = entry.block->localCount;
  code->arguments = entry.block->argumentCount;
  code->argumentFlags = (code->argumentFlags & 0x80000000u) | entry.block->flags;
  code->codeOffset = static_cast<int32_t>(entry.codeOffset);
}

void ResetBytecode() {
  Code_SetBytecodeSource(nullptr);
  g_bytecode = BytecodeLoad{};
}

// Whether [at, at + 4) lies inside the instructions of one code entry.
bool InCode(uint64_t at) {
  const auto& ranges = g_bytecode.code;
  auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(at, UINT64_MAX));
  if (it == ranges.begin()) return false;
  --it;
  return at >= it->first && at + 4 <= it->second;
}

// Walks an occurrence chain of `count` places from `first`: the word `wordDelta` bytes after
// each place takes `value` in the bits of `valueMask`, and its old low `distanceBits` bits
// (signed) give the distance to the next place. Every word must lie in code, once.
bool PatchChain(const ChunkView& chunk, const char* name, uint32_t count, uint32_t first,
                uint32_t wordDelta, int distanceBits, uint32_t value, uint32_t valueMask) {
  if (count == 0) return true;
  if (count > g_bytecode.image.size() / 4)
    return ChunkError(chunk, "%u occurrences of %s cannot fit the file", count, name);
  std::unordered_set<uint64_t> seen;
  int64_t at = first;
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t word = at + wordDelta;
    if (at < 0 || !InCode(static_cast<uint64_t>(word)))
      return ChunkError(chunk, "occurrence %u of %s at offset %lld lies outside the code", k, name,
                        static_cast<long long>(at));
    if (!seen.insert(static_cast<uint64_t>(word)).second)
      return ChunkError(chunk, "the occurrence chain of %s loops at offset %lld", name,
                        static_cast<long long>(at));
    uint8_t* p = g_bytecode.image.data() + word;
    uint32_t old;
    std::memcpy(&old, p, 4);
    const uint32_t patched = (old & ~valueMask) | (value & valueMask);
    std::memcpy(p, &patched, 4);
    int64_t distance = static_cast<int32_t>(old);
    if (distanceBits < 32) {
      const uint32_t low = old & ((uint32_t{1} << distanceBits) - 1);
      distance = static_cast<int32_t>(low << (32 - distanceBits)) >> (32 - distanceBits);
    }
    at += distance;
  }
  return true;
}

// Pass 1: each entry of the code chunk becomes a block (its instructions filled in at the link
// step); the older numbering is translated in the copy.
bool LoadBytecodeEntries(const ChunkView& chunk, uint32_t count, bool newLayout) {
  ResetBytecode();
  const GameImage& image = *chunk.image;
  if (!ChunkCharge(chunk, image.size)) return ChunkError(chunk, "no room to copy the code");
  g_bytecode.image.assign(image.data, image.data + image.size);
  g_bytecode.entries.resize(count);
  g_bytecode.chunk = chunk;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0, nameOffset = 0, length = 0;
    chunk.Word(1 + uint64_t{i}, &at);
    if (at == 0) continue;
    Image_U32(image, at, &nameOffset);
    Image_U32(image, uint64_t{at} + 4, &length);
    if (length == 0) continue;  // no instructions: the block runs nothing
    BytecodeEntry& entry = g_bytecode.entries[i];
    auto block = std::make_unique<VMCode>();
    const char* name = nullptr;
    Image_Text(image, nameOffset, &name);
    block->name = name != nullptr ? name : "";
    block->sharedStrings = &g_bytecode.strings;
    entry.length = length;
    entry.start = at + 8;
    if (newLayout) {
      uint32_t word = 0, relative = 0;
      Image_U32(image, uint64_t{at} + 8, &word);
      Image_U32(image, uint64_t{at} + 12, &relative);
      Image_U32(image, uint64_t{at} + 16, &entry.codeOffset);
      block->localCount = static_cast<int32_t>(word & 0xFFFF);
      block->argumentCount = static_cast<int32_t>((word >> 16) & 0x1FFF);
      block->flags = word >> 29;
      entry.start = static_cast<uint32_t>(int64_t{at} + 12 + static_cast<int32_t>(relative));
      if (entry.codeOffset > length || entry.codeOffset % 4 != 0)
        return ChunkError(chunk, "code entry %u: code offset %u outside its %u bytes", i,
                          entry.codeOffset, length);
    } else {
      std::string error;
      if (!VM_TranslateOldNumbering(g_bytecode.image.data() + entry.start, length, &error))
        return ChunkError(chunk, "code entry %u: %s", i, error.c_str());
    }
    g_bytecode.code.emplace_back(entry.start, uint64_t{entry.start} + length);
    entry.block = std::move(block);
  }
  // Entries that share instructions overlap: keep the union, sorted, for the chain checks.
  auto& ranges = g_bytecode.code;
  std::sort(ranges.begin(), ranges.end());
  size_t kept = 0;
  for (const auto& r : ranges) {
    if (kept > 0 && r.first <= ranges[kept - 1].second)
      ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
    else
      ranges[kept++] = r;
  }
  ranges.resize(kept);
  g_bytecode.active = true;
  Code_SetBytecodeSource(BindBytecode);
  return true;
}

// After every chunk: the blocks take their patched instructions and are checked; a block that
// fails the check fails the load.
bool FinishBytecode() {
  if (!g_bytecode.active) return true;
  g_bytecode.strings.clear();
  const uint32_t strings = Loader_StringCount();
  g_bytecode.strings.reserve(strings);
  for (uint32_t i = 0; i < strings; ++i) {
    const char* text = Loader_GetString(i);
    g_bytecode.strings.emplace_back(text != nullptr ? text : "");
  }
  const ChunkView& chunk = g_bytecode.chunk;
  for (size_t i = 0; i < g_bytecode.entries.size(); ++i) {
    BytecodeEntry& entry = g_bytecode.entries[i];
    if (entry.block == nullptr) continue;
    VMCode& block = *entry.block;
    const uint8_t* from = g_bytecode.image.data() + entry.start;
    // A shared entry holds the whole body and starts at its offset: its code may branch to
    // instructions before that offset.
    block.bytes.assign(from, from + entry.length);
    block.start = entry.codeOffset;
    block.origin = entry.start;
    if (!VM_Resolve(block))
      return ChunkError(chunk, "code entry %zu: %s", i, block.error.c_str());
  }
  // The copy is no longer needed: the blocks hold their instructions.
  std::vector<uint8_t>().swap(g_bytecode.image);
  g_bytecode.code.clear();
  return true;
}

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
// the file.
bool CheckCodeTable(const ChunkView& chunk) {
  const GameImage& image = *chunk.image;
  uint32_t count;
  if (!chunk.Word(0, &count))
    return ChunkError(chunk, "body of %u bytes is too short", chunk.length);
  if (!chunk.HasWords(1, count))
    return ChunkError(chunk, "%u code entries do not fit the body", count);
  const bool newLayout = Loader_Header().version15;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0, nameOffset = 0, length = 0;
    chunk.Word(1 + uint64_t{i}, &at);
    if (at == 0) continue;
    if (!Image_Contains(image, at, newLayout ? 20 : 8))
      return ChunkError(chunk, "code entry %u at offset %u lies outside the file", i, at);
    Image_U32(image, at, &nameOffset);
    Image_U32(image, uint64_t{at} + 4, &length);
    if (NameAt(chunk, nameOffset, "code entry", i) == nullptr) return false;
    uint64_t code = uint64_t{at} + 8;
    if (newLayout) {
      uint32_t relative = 0;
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

// The occurrence chain of a variable record whose {count, first} words lie at `field` of the
// body: the word after each place keeps its top 5 bits and takes the id in the low 27.
bool PatchVariable(const ChunkView& chunk, uint64_t field, const char* name, int32_t id,
                   int distanceBits) {
  if (!g_bytecode.active) return true;
  uint32_t count, place;
  if (!chunk.U32At(field, &count) || !chunk.U32At(field + 4, &place))
    return ChunkError(chunk, "variable %s: occurrence words outside the body", name);
  return PatchChain(chunk, name, count, place, 4, distanceBits, static_cast<uint32_t>(id),
                    0x07FFFFFFu);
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
  ResetBytecode();
  g_fileGlobals = g_fileInstances = 0;
  Variable_AccessShutdown();
  Variable_FreeNameTables();
  Variable_FreeBuiltins();
  // Every collectable object goes, the global object and the root container with them.
  Array_FreeAll();
  // The object runtime's prototypes went with them: its mode, set from the header at the load,
  // ends here, or whatever runs before the next load would still hand out instance references.
  JS_ShutdownRuntime();
  VM_SetObjectRuntime(false);
  // Module pointers into the objects just freed: the next game of the process (a restart, or
  // the game "-exit" names) makes its own.
  Builtins_Shutdown();
}

// -----------------------------------------------------------------------------------------------
// Chunk readers
// -----------------------------------------------------------------------------------------------

bool CodeLink_CodeChunkPass1(const ChunkView& chunk) {
  ResetBytecode();
  if (!CheckCodeTable(chunk)) return false;
  if (!BytecodeMode()) return true;
  uint32_t count = 0;
  chunk.Word(0, &count);
  return LoadBytecodeEntries(chunk, count, Loader_Header().version15);
}

bool CodeLink_CodeChunkPass2(const ChunkView& chunk) {
  return CheckCodeTable(chunk);
}

bool CodeLink_VariableChunk(const ChunkView& chunk) {
  g_fileGlobals = g_fileInstances = 0;
  if (chunk.length < 32) {
    Variable_InitNameTables(0, 0);
    return true;
  }
  const GameHeader& header = Loader_Header();
  if (!header.version15) {
    // Older layout: {name offset, occurrence count, first occurrence} over the whole body.
    for (uint32_t i = 0; uint64_t{i} * 12 + 12 <= chunk.length; ++i) {
      uint32_t nameOffset = 0;
      chunk.U32At(uint64_t{i} * 12, &nameOffset);
      const char* name = NameAt(chunk, nameOffset, "variable", i);
      if (name == nullptr) return false;
      const int32_t id = Variable_FindOrAddInstanceName(name);
      if (!DefineOrFail(name, id)) return false;
      if (!PatchVariable(chunk, uint64_t{i} * 12 + 4, name, id, 29)) return false;
    }
    return true;
  }
  uint32_t globals = 0, instances = 0, locals = 0;
  chunk.Word(0, &globals);
  chunk.Word(1, &instances);
  chunk.Word(2, &locals);
  if (instances == 0) instances = 2;
  // The counts size the name tables: they are charged like the records they stand for.
  if (globals > INT32_MAX || instances > INT32_MAX ||
      !ChunkCharge(chunk, uint64_t{globals} + instances))
    return ChunkError(chunk, "name table sizes %u and %u are too large", globals, instances);
  Variable_InitNameTables(static_cast<int32_t>(globals), static_cast<int32_t>(instances));
  g_fileGlobals = static_cast<int32_t>(globals);
  g_fileInstances = static_cast<int32_t>(instances);
  LoadingConsole->Print("got %d global variables\n", static_cast<int32_t>(globals));
  LoadingConsole->Print("got %d instance variables\n", static_cast<int32_t>(instances));
  LoadingConsole->Print("got %d local variables\n", static_cast<int32_t>(locals));
  if (header.objectRuntime) Variable_DefineNameIdOnly("arguments", kArgumentsId);
  // Records {name offset, kind, id, occurrence count, first occurrence} while 20 bytes remain.
  uint32_t i = 0;
  for (uint64_t at = 12; chunk.length - at >= 20; at += 20, ++i) {
    uint32_t nameOffset = 0, kindWord = 0, idWord = 0;
    chunk.U32At(at, &nameOffset);
    if (nameOffset == 0) break;
    chunk.U32At(at + 4, &kindWord);
    chunk.U32At(at + 8, &idWord);
    const char* name = NameAt(chunk, nameOffset, "variable", i);
    if (name == nullptr) return false;
    int32_t kind = static_cast<int32_t>(kindWord);
    int32_t id = static_cast<int32_t>(idWord);
    if (id == SCOPE_BUILTIN) kind = SCOPE_BUILTIN;
    const bool arguments = header.objectRuntime && strcmp(name, "arguments") == 0;
    const int32_t defined = arguments ? Variable_DefineNameIdOnly(name, kArgumentsId)
                                      : Variable_DefineName(name, kind, id);
    if (!DefineOrFail(name, defined)) return false;
    if (!PatchVariable(chunk, at + 12, name, defined, 28)) return false;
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
    uint32_t nameOffset = 0;
    chunk.U32At(first + uint64_t{i} * 12, &nameOffset);
    const char* name = NameAt(chunk, nameOffset, "function", i);
    if (name == nullptr) return false;
    int32_t id = -1;
    if (!Function_FindByName(name, &id)) {
      Error_Runtime("Error on load\nUnable to find function %s\n", name);
      return false;
    }
    if (g_bytecode.active) {
      // The whole word takes the function index: at the place itself, or after it (older).
      uint32_t count = 0, place = 0;
      chunk.U32At(first + uint64_t{i} * 12 + 4, &count);
      chunk.U32At(first + uint64_t{i} * 12 + 8, &place);
      if (!PatchChain(chunk, name, count, place, newLayout ? 0 : 4, 32,
                      static_cast<uint32_t>(id), 0xFFFFFFFFu))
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
  } else {
    globals = g_fileGlobals;
    names = g_fileInstances;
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
  if (!FinishBytecode()) return false;
  return Link_ResolveSlots();
}

VMCode* CodeLink_Bytecode(int32_t codeIndex) {
  if (!g_bytecode.active || codeIndex < 0 ||
      codeIndex >= static_cast<int32_t>(g_bytecode.entries.size()))
    return nullptr;
  VMCode* block = g_bytecode.entries[static_cast<size_t>(codeIndex)].block.get();
  return block != nullptr && block->valid ? block : nullptr;
}

void CodeLink_SetDebuggerWait(void (*wait)()) { g_debuggerWait = wait; }

bool CodeLink_PrepareScripts() {
  if (g_debuggerWait != nullptr) g_debuggerWait();
  const std::vector<int32_t>& codes = Loader_GlobalInitCodes();
  if (!Script_Prepare(codes.data(), static_cast<int32_t>(codes.size()))) return false;
  if (Loader_Header().objectRuntime) Script_RunTopLevel();
  return true;
}
