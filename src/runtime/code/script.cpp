// The script table: loading, lookups by name and id, performing a script and
// preparing scripts at start.
#include <algorithm>
#include <cstring>
#include <string>

#include "code/code_internal.h"
#include "image_texts.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/name_index.h"
#include "runtime/code.h"
#include "runtime/error.h"

namespace {

constexpr const char* kTag = "Files/Script/Script_Main";
constexpr const char* kScriptPrefix = "tkl_Script_";
constexpr size_t kScriptPrefixLength = 11;

CScript** g_scripts = nullptr;  // slot i holds script index i; null for an absent script
const char** g_names = nullptr;  // parallel names, owned by g_texts (records may share one)
int32_t g_count = 0;             // slots of both arrays
NameIndex g_index;               // the named slots that hold a script
ImageTextPool g_texts;           // the names' copies

// Resizes both arrays to `count` slots; new slots are null.
bool Resize(int32_t count) {
  // Emptying the table clears the index whole; slots dropped one by one leave it one by one.
  for (int32_t i = count; i < g_count; ++i) {
    if (count > 0 && g_scripts[i] != nullptr && g_names[i] != nullptr) g_index.Remove(g_names[i], i);
    delete g_scripts[i];
  }
  if (count == 0) {
    g_index.Clear();
    g_texts.Clear();
    MemoryManager_Free(g_scripts);
    MemoryManager_Free(g_names);
    g_scripts = nullptr;
    g_names = nullptr;
    g_count = 0;
    return true;
  }
  void* scripts = g_scripts;
  void* names = g_names;
  if (MemoryManager_ReallocPtr(&scripts, MemoryManager_MulSize(count, sizeof(CScript*)), kTag,
                               __LINE__) == nullptr)
    return false;
  g_scripts = static_cast<CScript**>(scripts);
  if (MemoryManager_ReallocPtr(&names, MemoryManager_MulSize(count, sizeof(char*)), kTag,
                               __LINE__) == nullptr)
    return false;
  g_names = static_cast<const char**>(names);
  for (int32_t i = g_count; i < count; ++i) {
    g_scripts[i] = nullptr;
    g_names[i] = nullptr;
  }
  g_count = count;
  return true;
}

void Empty() {
  Resize(0);
}

bool ReadU32(const uint8_t* data, size_t size, size_t offset, uint32_t* out) {
  if (offset > size || size - offset < 4) return false;
  *out = static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
         static_cast<uint32_t>(data[offset + 2]) << 16 |
         static_cast<uint32_t>(data[offset + 3]) << 24;
  return true;
}

int32_t IndexOfId(int32_t id) {
  return id >= FUNCTION_SCRIPT_BASE ? id - FUNCTION_SCRIPT_BASE : id;
}

}  // namespace

bool CScript::LinkCode() {
  compiledEntry = Link_GetEntry(codeIndex & 0x7FFFFFFF);
  if (compiledEntry != nullptr && compiledEntry->function != nullptr) return true;
  if (Code_GetBytecodeSource() == nullptr) return false;
  if (code == nullptr) code = new CCode(codeIndex, 0);
  return true;
}

void Script_Init() {
  if (g_scripts == nullptr) return;
  if (OutputConsole != nullptr)
    OutputConsole->Print("Script_Init called with Script_Main_number %d\n", g_count);
  Empty();
}

void Script_Free() {
  if (OutputConsole != nullptr) OutputConsole->Print("Script_Free called\n");
  Empty();
}

void Script_ResetTable() {
  Empty();
}

bool Script_Load(const uint8_t* image, size_t imageSize, const uint8_t* chunk, size_t chunkSize) {
  uint32_t count = 0;
  if (image == nullptr || chunk == nullptr || !ReadU32(chunk, chunkSize, 0, &count) ||
      count > (chunkSize - 4) / 4 || count > INT32_MAX / 2) {
    Error_Runtime("Script_Load: the script chunk is damaged (count %u)", count);
    return false;
  }
  Empty();
  if (!Resize(static_cast<int32_t>(count))) return false;
  g_index.Reserve(count);
  g_texts.Begin(image, imageSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    ReadU32(chunk, chunkSize, 4 + 4 * static_cast<size_t>(i), &offset);
    if (offset == 0) continue;
    uint32_t nameOffset = 0;
    uint32_t codeIndex = 0;
    const char* name = nullptr;
    if (!ReadU32(image, imageSize, offset, &nameOffset) ||
        !ReadU32(image, imageSize, static_cast<size_t>(offset) + 4, &codeIndex) ||
        (name = g_texts.At(nameOffset)) == nullptr) {
      const bool spent = g_texts.Spent();
      Empty();
      if (spent) {
        Error_Runtime("Script_Load: script names repeat beyond what the game data holds");
      } else {
        Error_Runtime("Script_Load: script %u lies outside the game data", i);
      }
      return false;
    }
    CScript* script = new CScript;
    script->codeIndex = static_cast<int32_t>(codeIndex);
    g_names[i] = name;
    script->name = g_names[i];
    g_scripts[i] = script;
    g_index.Add(name, static_cast<int32_t>(i));
  }
  return true;
}

int32_t Script_Add(const char* name, int32_t codeIndex) {
  int32_t index = g_count;
  if (name == nullptr || !Resize(g_count + 1)) return -1;
  CScript* script = new CScript;
  script->codeIndex = codeIndex;
  g_names[index] = g_texts.Copy(name);
  script->name = g_names[index];
  g_scripts[index] = script;
  if (g_names[index] != nullptr) g_index.Add(g_names[index], index);
  return index;
}

CScript* Script_GetByIndex(int32_t index) {
  if (index < 0 || index >= g_count) return nullptr;
  return g_scripts[index];
}

int32_t Script_GetCount() {
  return g_count;
}

bool Script_Exists(int32_t id) {
  return Script_GetByIndex(IndexOfId(id)) != nullptr;
}

int32_t Script_FindByName(const char* name) {
  return name != nullptr ? g_index.Last(name) : -1;
}

int32_t Script_FindByFullName(const char* name) {
  if (name == nullptr) return -1;
  // The prefixed name as a 1024-byte buffer would hold it; the last slot bearing either form.
  std::string full = std::string(kScriptPrefix) + name;
  if (full.size() > 1023) full.resize(1023);
  const int32_t i = std::max(g_index.Last(full), g_index.Last(name));
  return i >= 0 ? FUNCTION_SCRIPT_BASE + i : -1;
}

const char* Script_GetName(int32_t id) {
  const char* name = Script_GetNameByIndex(IndexOfId(id));
  if (strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0) return name + kScriptPrefixLength;
  return name;
}

const char* Script_GetNameByIndex(int32_t index) {
  if (index < 0 || index >= g_count || g_scripts[index] == nullptr || g_names[index] == nullptr)
    return "<undefined>";
  return g_names[index];
}

CScript* Script_FindByCompiledFunction(CompiledFunction function) {
  for (int32_t i = 0; i < g_count; ++i) {
    CScript* s = g_scripts[i];
    if (s != nullptr && s->compiledEntry != nullptr && s->compiledEntry->function == function)
      return s;
  }
  return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex) {
  for (int32_t i = 0; i < g_count; ++i) {
    CScript* s = g_scripts[i];
    if (s != nullptr && s->code != nullptr && s->code->index == codeIndex) return s;
  }
  return nullptr;
}

namespace {
ScriptArguments g_runningArguments;  // main thread only, as every script call
}  // namespace

const ScriptArguments& Script_RunningArguments() {
  return g_runningArguments;
}

ScriptArgumentsScope::ScriptArgumentsScope(RValue* values, int32_t count)
    : saved_(g_runningArguments) {
  g_runningArguments.values = count > 0 ? values : nullptr;
  g_runningArguments.count = values != nullptr && count > 0 ? count : 0;
}

ScriptArgumentsScope::~ScriptArgumentsScope() {
  g_runningArguments = saved_;
}

bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                    RValue* args) {
  CScript* script = Script_GetByIndex(IndexOfId(id));
  if (script == nullptr) return false;
  if (script->compiledEntry == nullptr || script->compiledEntry->function == nullptr) {
    // The interpreter moves the arguments into its own frame and keeps them there: the vector
    // stays empty, so nothing reaches those values behind its back.
    ScriptArgumentsScope noArguments(nullptr, 0);
    CodeBytecodeRunner runner = Code_GetBytecodeRunner();
    if (script->code != nullptr && script->code->bytecode != nullptr && runner != nullptr)
      runner(script->code, self, other, result, argc < 0 ? 0 : argc, args);
    return true;
  }
  if (argc < 0) argc = 0;
  ScriptArgumentsScope arguments(args, argc);
  constexpr int32_t kStack = 16;
  RValue* stackPointers[kStack];
  RValue** pointers = stackPointers;
  if (argc > kStack)
    pointers = static_cast<RValue**>(
        MemoryManager_Alloc(MemoryManager_MulSize(argc, sizeof(RValue*)), kTag, __LINE__, false));
  if (pointers == nullptr) return false;
  struct Guard {
    RValue** block;
    RValue** local;
    ~Guard() {
      if (block != local) MemoryManager_Free(block);
    }
  } guard{pointers, stackPointers};
  for (int32_t i = 0; i < argc; ++i)
    pointers[i] = &args[i];
  RValue scratch;
  script->compiledEntry->function(self, other, result != nullptr ? result : &scratch, argc,
                                  pointers);
  return true;
}
