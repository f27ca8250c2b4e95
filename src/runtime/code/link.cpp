// The compiled-code link: the game module's record, the stack-trace list head
// and the load steps that fill the name slots.
#include "runtime/link.h"

#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/variable_access.h"
#include "runtime/variable_names.h"

StackTraceFrame* g_StackTraceHead = nullptr;
const RValue g_UndefinedValue;

namespace {

CompiledCodeInfo g_info{};                             // the installed record
bool g_linked = false;                                 // a record is installed
StackTraceFrame** g_headLocation = &g_StackTraceHead;  // the head the runtime walks

}  // namespace

StackTraceFrame* StackTrace_Head() {
  return *g_headLocation;
}

StackTraceFrame** StackTrace_HeadLocation() {
  return g_headLocation;
}

bool Link_Install(const CompiledCodeInfo& info) {
  Link_Reset();
  if (info.codeCount < 0 || info.codeCount > INT32_MAX || info.globalNameCount < 0 ||
      info.variableNameCount < 0 || (info.codeCount > 0 && info.codeTable == nullptr) ||
      info.variableSlots == nullptr || info.functionSlots == nullptr)
    return false;
  // The slot lists must hold at least the names the counts ask to create.
  intptr_t slots = 0;
  for (; info.variableSlots[slots] != nullptr; ++slots)
    if (info.variableSlots[slots]->name == nullptr) return false;
  if (info.variableNameCount > slots || info.globalNameCount > slots) return false;
  for (NameSlot** slot = info.functionSlots; *slot != nullptr; ++slot)
    if ((*slot)->name == nullptr) return false;
  for (intptr_t i = 0; i < info.codeCount; ++i)
    if (info.codeTable[i].name == nullptr) return false;
  g_info = info;
  g_linked = true;
  if (info.stackTraceHead != nullptr) g_headLocation = info.stackTraceHead;
  return true;
}

bool Link_InstallFrom(LinkProvider provider) {
  if (provider == nullptr) return false;
  CompiledCodeInfo info{};
  provider(&info);
  return Link_Install(info);
}

const CompiledCodeInfo* Link_Get() {
  return g_linked ? &g_info : nullptr;
}

const CodeTableEntry* Link_GetEntry(int32_t index) {
  if (!g_linked || index < 0 || index >= g_info.codeCount) return nullptr;
  return &g_info.codeTable[index];
}

int32_t Link_GetCodeCount() {
  return g_linked ? static_cast<int32_t>(g_info.codeCount) : 0;
}

void Link_DefineVariables() {
  if (!g_linked) return;
  int32_t globals = g_info.globalNameCount > 0 ? static_cast<int32_t>(g_info.globalNameCount) : 0;
  int32_t names = g_info.variableNameCount > 0 ? static_cast<int32_t>(g_info.variableNameCount) : 0;
  Variable_InitNameTables(globals, names);
  // Registering in list order makes slot i's id 100000 + i, the constant the
  // compiled code was built with.
  for (int32_t i = 0; i < names; ++i)
    Variable_DefineName(g_info.variableSlots[i]->name, SCOPE_SELF, i);
  for (int32_t i = 0; i < globals; ++i)
    Variable_AddGlobalName(g_info.variableSlots[i]->name);
  for (NameSlot** slot = g_info.variableSlots; *slot != nullptr; ++slot)
    if ((*slot)->id == -1) (*slot)->id = Variable_FindBuiltin((*slot)->name);
  Variable_SetGlobalCount(globals);
}

bool Link_ResolveSlots() {
  if (!g_linked) return true;
  bool ok = true;
  for (NameSlot** slot = g_info.variableSlots; *slot != nullptr; ++slot)
    (*slot)->id = Variable_FindOrAddInstanceName((*slot)->name);
  for (NameSlot** slot = g_info.functionSlots; *slot != nullptr; ++slot) {
    int32_t id = -1;
    Function_FindByName((*slot)->name, &id);
    (*slot)->id = id;
  }
  for (intptr_t i = 0; i < g_info.codeCount; ++i) {
    const CodeTableEntry& entry = g_info.codeTable[i];
    if (entry.slot == nullptr) continue;
    int32_t id = -1;
    Function_FindByName(entry.name, &id);
    if (id > 0) entry.slot->id = id;
  }
  for (NameSlot** slot = g_info.functionSlots; *slot != nullptr; ++slot) {
    if ((*slot)->id < 0) {
      ok = false;
      Error_Runtime("Error on load\nUnable to find function %s\n",
                    (*slot)->name != nullptr ? (*slot)->name : "");
      break;
    }
  }
  return ok;
}

void Link_Reset() {
  g_info = CompiledCodeInfo{};
  g_linked = false;
  g_headLocation = &g_StackTraceHead;
}
