// The built-in variable registry: records, name map and lookups.
#include "runtime/builtin_vars.h"

#include <cstring>

#include "core/console.h"
#include "core/hashmap.h"
#include "core/memory.h"
#include "runtime/variable_names.h"

namespace {

using NameMap = CHashMap<int32_t, StringKeyPolicy>;

BuiltinVariable g_records[BUILTIN_VARIABLE_MAX];  // the table; index = variable id
int32_t g_count = 0;                              // records in use
NameMap* g_names = nullptr;                       // name (the record's copy) -> index
ShowMessageHook g_showMessage = nullptr;          // the host's message box

char* CopyText(const char* text) {
  size_t n = strlen(text);
  auto* copy =
      static_cast<char*>(MemoryManager_Alloc(n + 1, "Files/Code/Code_Variable", __LINE__, false));
  memcpy(copy, text, n + 1);
  return copy;
}

void ShowMessage(const char* text) {
  if (g_showMessage != nullptr) {
    g_showMessage(text);
  } else if (DebugConsole != nullptr) {
    DebugConsole->Print("%s\n", text);
  }
}

}  // namespace

int32_t g_VariableFirstGlobalBuiltin = 0;  // first global built-in index

void Variable_InitBuiltinTable() {
  Variable_FreeBuiltins();
  g_names = CHashMap_Create<NameMap>(128);
}

void Variable_AddBuiltin(const char* name, BuiltinGetter getter, BuiltinSetter setter) {
  ++g_VariableNamesEpoch;
  if (g_count >= BUILTIN_VARIABLE_MAX) {
    ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (name == nullptr) return;
  if (g_names == nullptr) g_names = CHashMap_Create<NameMap>(128);
  BuiltinVariable& record = g_records[g_count];
  if (record.name != nullptr) MemoryManager_Free(record.name);
  record.name = CopyText(name);
  record.getter = getter;
  record.setter = setter;
  record.canSet = setter != nullptr;
  CHashMap_Insert(g_names, static_cast<const char*>(record.name), g_count);
  ++g_count;
}

int32_t Variable_FindBuiltin(const char* name) {
  if (g_names == nullptr || name == nullptr) return -1;
  int32_t i = CHashMap_Find(g_names, name);
  return i >= 0 ? g_names->entries[i].value : -1;
}

const char* Variable_GetBuiltinName(int32_t index) {
  if (index < 0 || index >= g_count) return "<unknown built-in variable>";
  return g_records[index].name;
}

const BuiltinVariable* Variable_GetBuiltinRecord(int32_t index) {
  if (index < 0 || index >= g_count) return nullptr;
  return &g_records[index];
}

int32_t Variable_BuiltinCount() {
  return g_count;
}

void Variable_MarkFirstGlobalBuiltin() {
  g_VariableFirstGlobalBuiltin = g_count;
}

int32_t Variable_FirstGlobalBuiltin() {
  return g_VariableFirstGlobalBuiltin;
}

void Variable_FreeBuiltins() {
  ++g_VariableNamesEpoch;
  for (BuiltinVariable& record : g_records) {
    MemoryManager_Free(record.name);
    record = BuiltinVariable{};
  }
  g_count = 0;
  g_VariableFirstGlobalBuiltin = 0;
  CHashMap_Delete(g_names);
  g_names = nullptr;
}

void Variable_SetShowMessageHook(ShowMessageHook hook) {
  g_showMessage = hook;
}
