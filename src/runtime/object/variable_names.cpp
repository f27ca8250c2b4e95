// The variable-name registry: variable-name list and name -> id map, global-name list,
// instance-name list and per-code-block local tables.
#include "runtime/variable_names.h"

#include <cstring>

#include "core/console.h"
#include "core/hashmap.h"
#include "core/memory.h"
#include "image_texts.h"
#include "runtime/builtin_vars.h"

namespace {

constexpr const char* kTag = "Files/Code/Code_Variable";
// Largest list position the data file may name (a bound on outside input).
constexpr int32_t kMaxListIndex = 1 << 24;

using NameMap = CHashMap<int32_t, StringKeyPolicy>;

// A growable list of owned texts (null = empty entry). Invariant: length <= capacity.
struct TextList {
  char** items = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
  // No empty entry lies below it: entries are only ever filled (the list is emptied whole), so
  // the search for the first empty one resumes here instead of walking every name again.
  int32_t firstEmpty = 0;
};

// One code block's locals; the texts are g_localTexts' (records may share them).
struct LocalTable {
  const char* codeName = nullptr;  // the code block's name (may be null)
  int32_t count = 0;               // locals
  const char** names = nullptr;    // count texts (entries may be null)
};

VariableNameContext g_context;   // what the rules read of the game and running code
TextList g_slotNames;            // variable-name list, index = id - 100000
TextList g_globalNames;          // the data file's global variables in order
TextList g_instanceNames;        // older data's instance-name list
NameMap* g_map = nullptr;        // name -> id; the keys are the map's own copies
// Name -> first list position, keyed by the lists' own texts: lookups stay constant-time on
// data with hundreds of thousands of names.
NameMap* g_globalIndex = nullptr;
NameMap* g_instanceIndex = nullptr;
LocalTable* g_locals = nullptr;  // code-block local tables
int32_t g_localCount = 0;        // entries of g_locals
ImageTextPool g_localTexts;      // the local tables' texts

char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  auto* copy = static_cast<char*>(MemoryManager_Alloc(n + 1, kTag, __LINE__, false));
  memcpy(copy, text, n + 1);
  return copy;
}

bool SameText(const char* a, const char* b) {
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

void FreeList(TextList& list) {
  for (int32_t i = 0; i < list.length; ++i)
    MemoryManager_Free(list.items[i]);
  MemoryManager_Free(list.items);
  list = TextList{};
}

// Makes the list at least `length` long (new entries empty).
void EnsureLength(TextList& list, int32_t length) {
  if (length > list.capacity) {
    int32_t cap = list.capacity < 8 ? 8 : list.capacity;
    while (cap < length)
      cap *= 2;
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&list.items),
                             sizeof(char*) * static_cast<uint64_t>(cap), kTag, __LINE__);
    memset(static_cast<void*>(list.items + list.capacity), 0,
           sizeof(char*) * static_cast<size_t>(cap - list.capacity));
    list.capacity = cap;
  }
  if (length > list.length) list.length = length;
}

void StoreAt(TextList& list, int32_t index, const char* name) {
  EnsureLength(list, index + 1);
  MemoryManager_Free(list.items[index]);
  list.items[index] = CopyText(name);
}

void FreeMap() {
  ++g_VariableNamesEpoch;
  if (g_map == nullptr) return;
  int32_t position = 0;
  const char* key = nullptr;
  while (CHashMap_NextEntry(g_map, &position, &key) != nullptr)
    MemoryManager_Free(const_cast<char*>(key));
  CHashMap_Delete(g_map);
  g_map = nullptr;
}

NameMap* Map() {
  if (g_map == nullptr) g_map = CHashMap_Create<NameMap>(128);
  return g_map;
}

int32_t MapFind(const char* name) {
  if (g_map == nullptr || name == nullptr) return -1;
  int32_t i = CHashMap_Find(g_map, name);
  return i >= 0 ? g_map->entries[i].value : -1;
}

void MapSet(const char* name, int32_t id) {
  NameMap* map = Map();
  int32_t i = CHashMap_Find(map, name);
  if (i >= 0) {
    if (map->entries[i].value != id) ++g_VariableNamesEpoch;  // a name moves to another id
    map->entries[i].value = id;
    return;
  }
  CHashMap_Insert(map, static_cast<const char*>(CopyText(name)), id);
}

void FreeLocals() {
  for (int32_t i = 0; i < g_localCount; ++i)
    MemoryManager_Free(g_locals[i].names);
  MemoryManager_Free(g_locals);
  g_locals = nullptr;
  g_localCount = 0;
  g_localTexts.Clear();
}

// A list with its position index: appends a name and indexes its first position.
void AppendIndexed(TextList& list, NameMap*& index, const char* name) {
  int32_t position = list.length;
  StoreAt(list, position, name);
  if (index == nullptr) index = CHashMap_Create<NameMap>(128);
  const char* key = list.items[position];
  if (key != nullptr && CHashMap_Find(index, key) < 0) CHashMap_Insert(index, key, position);
}

int32_t IndexFind(NameMap* index, const char* name) {
  if (index == nullptr || name == nullptr) return -1;
  int32_t i = CHashMap_Find(index, name);
  return i >= 0 ? index->entries[i].value : -1;
}

void FreeIndexedList(TextList& list, NameMap*& index) {
  if (index != nullptr) CHashMap_Delete(index);
  index = nullptr;
  FreeList(list);
}

const char* LocalName(const char* codeName, int32_t e) {
  for (int32_t i = 0; i < g_localCount; ++i) {
    const LocalTable& t = g_locals[i];
    if (SameText(t.codeName, codeName) && t.count > e && t.names[e] != nullptr) return t.names[e];
  }
  return nullptr;
}

// Reads a u32 at offset; false when it does not fit in the image.
bool ReadU32(const uint8_t* image, size_t size, uint64_t offset, uint32_t* out) {
  if (offset > size || size - offset < 4) return false;
  memcpy(out, image + offset, 4);
  return true;
}

}  // namespace

uint32_t g_VariableNamesEpoch = 1;

VariableNameContext& Variable_NameContext() {
  return g_context;
}

void Variable_InitNameTables(int32_t globalCount, int32_t slotCount) {
  FreeIndexedList(g_globalNames, g_globalIndex);
  FreeList(g_slotNames);
  if (globalCount > 0 && globalCount <= kMaxListIndex) EnsureLength(g_globalNames, globalCount);
  if (slotCount > 0 && slotCount <= kMaxListIndex) EnsureLength(g_slotNames, slotCount);
  g_globalNames.length = 0;  // filled in order by Variable_AddGlobalName
  FreeMap();
  Map();
}

void Variable_AddGlobalName(const char* name) {
  AppendIndexed(g_globalNames, g_globalIndex, name);
}

int32_t Variable_DefineName(const char* name, int32_t scope, int32_t index) {
  if (name == nullptr || index < 0 || index >= kMaxListIndex) return -1;
  if (scope == SCOPE_BUILTIN) {
    int32_t global = Variable_FindGlobalIndex(name);
    if (global >= 0) return global;
    int32_t id = MapFind(name);
    if (id >= 0) return id;
    int32_t builtin = Variable_FindBuiltin(name);
    if (builtin >= 0) return builtin;
    StoreAt(g_slotNames, index, name);
    MapSet(name, VARIABLE_UNDECLARED_BASE + index);
    return VARIABLE_UNDECLARED_BASE + index;
  }
  if (scope == SCOPE_GLOBAL || scope == SCOPE_SELF || scope == SCOPE_STATIC) {
    StoreAt(g_slotNames, index, name);
    MapSet(name, VARIABLE_SLOT_BASE + index);
  }
  return VARIABLE_SLOT_BASE + index;
}

int32_t Variable_DefineNameIdOnly(const char* name, int32_t index) {
  if (name == nullptr || index < 0 || index > INT32_MAX - VARIABLE_SLOT_BASE) return -1;
  MapSet(name, VARIABLE_SLOT_BASE + index);
  return VARIABLE_SLOT_BASE + index;
}

int32_t Variable_SlotListLength() {
  return g_slotNames.length;
}

int32_t Variable_FindOrAddSlotId(const char* name) {
  if (name == nullptr) return -1;
  int32_t id = MapFind(name);
  if (id >= 0) return id;
  int32_t position = g_slotNames.firstEmpty;
  while (position < g_slotNames.length && g_slotNames.items[position] != nullptr)
    ++position;
  g_slotNames.firstEmpty = position;
  StoreAt(g_slotNames, position, name);
  MapSet(name, VARIABLE_SLOT_BASE + position);
  return VARIABLE_SLOT_BASE + position;
}

int32_t Variable_FindSlotId(const char* name) {
  return MapFind(name);
}

int32_t Variable_FindGlobalIndex(const char* name) {
  return IndexFind(g_globalIndex, name);
}

int32_t Variable_FindOrAddInstanceName(const char* name) {
  if (name == nullptr) return -1;
  int32_t builtin = Variable_FindBuiltin(name);
  if (builtin >= 0) return builtin;
  int32_t known = IndexFind(g_instanceIndex, name);
  if (known >= 0) return VARIABLE_SLOT_BASE + known;
  int32_t position = g_instanceNames.length;
  AppendIndexed(g_instanceNames, g_instanceIndex, name);
  return VARIABLE_SLOT_BASE + position;
}

bool Variable_LoadCodeLocals(const uint8_t* image, size_t imageSize, uint32_t tableOffset) {
  uint32_t count = 0;
  auto fail = [] {
    if (DebugConsole != nullptr) DebugConsole->Print("Code locals table does not fit the data\n");
    return false;
  };
  if (image == nullptr || !ReadU32(image, imageSize, tableOffset, &count)) return fail();
  // First pass: every record must fit before anything is kept.
  uint64_t at = static_cast<uint64_t>(tableOffset) + 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t locals = 0;
    uint32_t nameOffset = 0;
    if (!ReadU32(image, imageSize, at, &locals) || !ReadU32(image, imageSize, at + 4, &nameOffset))
      return fail();
    at += 8;
    if (static_cast<uint64_t>(locals) * 4 > imageSize - (at > imageSize ? imageSize : at))
      return fail();
    at += static_cast<uint64_t>(locals) * 4;
  }
  FreeLocals();
  if (count == 0) return true;
  g_localTexts.Begin(image, imageSize);
  g_locals = static_cast<LocalTable*>(
      MemoryManager_Alloc(sizeof(LocalTable) * static_cast<uint64_t>(count), kTag, __LINE__, true));
  at = static_cast<uint64_t>(tableOffset) + 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t locals = 0;
    uint32_t nameOffset = 0;
    ReadU32(image, imageSize, at, &locals);
    ReadU32(image, imageSize, at + 4, &nameOffset);
    at += 8;
    LocalTable& t = g_locals[g_localCount++];
    t.codeName = g_localTexts.At(nameOffset);
    t.count = static_cast<int32_t>(locals);
    if (locals > 0) {
      t.names = static_cast<const char**>(
          MemoryManager_Alloc(sizeof(char*) * static_cast<uint64_t>(locals), kTag, __LINE__, true));
    }
    for (uint32_t j = 0; j < locals; ++j) {
      uint32_t offset = 0;
      ReadU32(image, imageSize, at, &offset);
      at += 4;
      t.names[j] = g_localTexts.At(offset);
    }
    if (g_localTexts.Spent()) {
      FreeLocals();
      if (DebugConsole != nullptr)
        DebugConsole->Print("Code locals table: names repeat beyond what the data holds\n");
      return false;
    }
  }
  return true;
}

const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
  constexpr const char* kUnknown = "<unknown variable>";
  if (id < VARIABLE_SLOT_BASE) return Variable_GetBuiltinName(id);
  if (g_context.bytecodeVersion < 15) {
    int32_t e = id - VARIABLE_SLOT_BASE;
    if (e < g_instanceNames.length && g_instanceNames.items[e] != nullptr)
      return g_instanceNames.items[e];
    return kUnknown;
  }
  int32_t e = id - VARIABLE_SLOT_BASE;
  if (scope == SCOPE_LOCAL || scope == -12) {
    if (const char* name = LocalName(codeName, e)) return name;
    if (g_context.objectRuntime && g_context.findScriptContainer != nullptr &&
        codeName != nullptr) {
      const char* script = g_context.findScriptContainer(codeName);
      if (script != nullptr) {
        static constexpr char kPrefix[] = "tkl_Script_";
        size_t n = strlen(script);
        char* full =
            static_cast<char*>(MemoryManager_Alloc(sizeof kPrefix + n, kTag, __LINE__, false));
        memcpy(full, kPrefix, sizeof kPrefix - 1);
        memcpy(full + sizeof kPrefix - 1, script, n + 1);
        const char* name = LocalName(full, e);
        MemoryManager_Free(full);
        if (name != nullptr) return name;
      }
    }
    return kUnknown;
  }
  if (scope == SCOPE_GLOBAL || scope == SCOPE_BUILTIN || scope == SCOPE_ARGUMENT ||
      scope == SCOPE_SELF || scope == -11 || scope > VARIABLE_SLOT_BASE) {
    if (e < g_slotNames.length && g_slotNames.items[e] != nullptr) return g_slotNames.items[e];
    // Names beyond the list (undeclared built-in-scope names) are found by their id in the map,
    // the last entry first.
    if (g_map != nullptr) {
      for (int32_t i = g_map->capacity - 1; i >= 0; --i) {
        const auto& entry = g_map->entries[i];
        if (entry.hash > 0 && entry.value == id) return entry.key;
      }
    }
  }
  return kUnknown;
}

int32_t Variable_FindIdByName(const char* name, int32_t kind) {
  if (name == nullptr) return -1;
  int32_t builtin = Variable_FindBuiltin(name);
  if (builtin >= 0) return builtin;
  if (kind == 0 || kind == 1 || kind == 4) {
    int32_t id = MapFind(name);
    if (id >= 0) return id;
  }
  if ((kind == 2 || kind == 4) && g_context.scriptRunning != nullptr && g_context.scriptRunning() &&
      g_context.findStringIndex != nullptr) {
    int32_t position = g_context.findStringIndex(name);
    if (position >= 0) return VARIABLE_SLOT_BASE + position;
  }
  return -1;
}

void Variable_AfterTablesLoaded() {}

void Variable_FreeNameTables() {
  FreeList(g_slotNames);
  FreeIndexedList(g_globalNames, g_globalIndex);
  FreeIndexedList(g_instanceNames, g_instanceIndex);
  FreeMap();
  FreeLocals();
  g_context = VariableNameContext{};
}
