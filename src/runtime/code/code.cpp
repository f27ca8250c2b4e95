// Code blocks, the global code table and list, and running a block.
#include "runtime/code.h"

#include "code/code_internal.h"
#include "core/memory.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/profile_hook.h"

namespace {

constexpr const char* kTag = "Files/Code/Code_Main";

CCode* g_listHead = nullptr;  // every live block with index >= 0, newest first
int32_t g_listCount = 0;      // blocks in that list
CCode** g_table = nullptr;    // the global code table (slots the loaders store)
int32_t g_tableCount = 0;     // slots in use
int32_t g_tableCapacity = 0;  // slots allocated
bool g_runEnabled = true;     // "-oldexec" clears it
CodeBytecodeRunner g_bytecodeRunner = nullptr;  // the interpreter, once installed
CodeFunctionRunner g_functionRunner = nullptr;  // its call of script function objects
CodeBytecodeSource g_bytecodeSource = nullptr;  // the loaded code chunk, in bytecode mode
bool g_chunkPresent = false;  // the game file has a code chunk

}  // namespace

CCode::CCode(int32_t givenIndex, int32_t flag) {
  index = givenIndex & 0x7FFFFFFF;
  argumentFlags = static_cast<uint32_t>(givenIndex) & 0x80000000u;
  kind = flag == 1 ? 2 : 1;
  flagByte = 1;
  // A game module with a code table binds the block to its entry; without one the loaded code
  // chunk supplies bytecode; else the block has no code.
  compiledEntry = Link_GetEntry(index);
  if (compiledEntry != nullptr && compiledEntry->name != nullptr) name = compiledEntry->name;
  if (compiledEntry == nullptr && g_bytecodeSource != nullptr) g_bytecodeSource(this);
  if (givenIndex >= 0) {
    next = g_listHead;
    g_listHead = this;
    ++g_listCount;
  }
}

CCode::~CCode() {
  if (unlinked) return;
  for (CCode** link = &g_listHead; *link != nullptr; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      --g_listCount;
      break;
    }
  }
}

int32_t Code_Add(int32_t index, int32_t flag) {
  if (g_tableCount + 1 > g_tableCapacity) {
    int32_t capacity = g_tableCapacity == 0 ? (Link_GetCodeCount() > 0 ? Link_GetCodeCount() : 1)
                                            : (g_tableCapacity * 3 + 1) / 2;
    if (capacity < g_tableCount + 1) capacity = g_tableCount + 1;
    void* block = g_table;
    if (MemoryManager_ReallocPtr(&block, MemoryManager_MulSize(capacity, sizeof(CCode*)), kTag,
                                 __LINE__) == nullptr)
      return -1;
    g_table = static_cast<CCode**>(block);
    g_tableCapacity = capacity;
  }
  CCode* code = nullptr;
  if (index != -1) code = new CCode(index, flag);
  g_table[g_tableCount] = code;
  return g_tableCount++;
}

CCode* Code_GetByIndex(int32_t slot) {
  if (slot < 0 || slot >= g_tableCount) return nullptr;
  return g_table[slot];
}

CCode* Code_ListHead() {
  return g_listHead;
}

int32_t Code_ListCount() {
  return g_listCount;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result,
                  int32_t argument) {
  if (!g_runEnabled) return true;
  Error_ClearOccurred();
  if (code == nullptr) return true;
  if (code->kind == 1 || code->kind == 2) {
    ScriptArgumentsScope noArguments(nullptr, 0);
    ProfileSampleGuard sample(1, code->index);
    if (code->compiledEntry != nullptr && code->compiledEntry->function != nullptr) {
      RValue scratch;
      RValue* out = result != nullptr ? result : &scratch;
      code->compiledEntry->function(self, other, out, 0, nullptr);
    } else if (code->bytecode != nullptr && g_bytecodeRunner != nullptr) {
      g_bytecodeRunner(code, self, other, result, 0, nullptr);
    }
  } else if (code->kind == 3 && result != nullptr) {
    *result = code->constant;
  }
  return true;
}

bool Code_ExecuteOrFail(CInstance* self, CInstance* other, CCode* code, RValue* result,
                        int32_t argument) {
  return Code_Execute(self, other, code, result, argument);
}

bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result,
                         int32_t argument) {
  return Code_Execute(self, other, code, result, argument);
}

void Code_SetBytecodeRunner(CodeBytecodeRunner runner) { g_bytecodeRunner = runner; }
CodeBytecodeRunner Code_GetBytecodeRunner() { return g_bytecodeRunner; }
void Code_SetFunctionRunner(CodeFunctionRunner runner) { g_functionRunner = runner; }
CodeFunctionRunner Code_GetFunctionRunner() { return g_functionRunner; }
void Code_SetBytecodeSource(CodeBytecodeSource source) { g_bytecodeSource = source; }
CodeBytecodeSource Code_GetBytecodeSource() { return g_bytecodeSource; }

void Code_SetRunEnabled(bool on) {
  g_runEnabled = on;
}

void Code_SetChunkPresent(bool present) {
  g_chunkPresent = present;
}

void Code_FreeAll() {
  for (int32_t i = 0; i < g_tableCount; ++i)
    delete g_table[i];
  MemoryManager_Free(g_table);
  g_table = nullptr;
  g_tableCount = 0;
  g_tableCapacity = 0;
}

void Code_ResetBlocks() {
  Code_FreeAll();
  g_runEnabled = true;
  g_chunkPresent = false;
}
