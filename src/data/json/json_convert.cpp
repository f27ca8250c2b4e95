// Conversions between JSON trees and script values or ds maps and lists (with the shared visit
// stamps as the recursion guard), the json_* built-ins and the HTTP request header text.
#include "data/json_convert.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "json_tape.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"

namespace {

// Releases a tree on every exit path (built-ins may unwind through a runtime error).
struct JsonRelease {
  void operator()(JsonObject* node) const { JsonObject_Put(node); }
};
using JsonPtr = std::unique_ptr<JsonObject, JsonRelease>;

constexpr const char* kI64Prefix = "@i64@";
constexpr const char* kI64Suffix = "$i64$";
constexpr uint32_t kMemberAttributes =
    PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE;

// Containers being converted, outermost first; its depth bounds the nesting too.
ValueChain g_chain;  // maps, lists, arrays and structs on the way down

// Enters one container for a scope: the chain, the depth bound and the closing stamp.
class ConvertScope {
 public:
  // `step` takes the kind's new stamp when the container is done.
  ConvertScope(const void* container, void (*step)()) : entered_(g_chain, container), step_(step) {}
  ~ConvertScope() { step_(); }
  ConvertScope(const ConvertScope&) = delete;
  ConvertScope& operator=(const ConvertScope&) = delete;

 private:
  ValueChain::Scope entered_;
  void (*step_)();
};

bool TooDeep() {
  return g_chain.Depth() >= size_t(JSON_CONVERT_MAX_DEPTH);
}

// The handle a marked value names (numbers that fit an int32).
bool MarkedHandle(const RValue& v, int32_t* handle) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (!(v.real > -2147483649.0 && v.real < 2147483648.0)) return false;
      *handle = int32_t(v.real);
      return true;
    case VALUE_INT32:
      *handle = v.v32;
      return true;
    case VALUE_INT64:
      if (v.v64 < INT32_MIN || v.v64 > INT32_MAX) return false;
      *handle = int32_t(v.v64);
      return true;
    default:
      return false;
  }
}

JsonObject* FromInt64(int64_t q) {
  if (q >= -2147483647 && q <= 2147483646) return JsonObject_NewInt(int32_t(q));
  // A double keeps the value when it converts back unchanged; 2^63 itself does not fit.
  const double d = double(q);
  if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == q) {
    return JsonObject_NewDouble(d);
  }
  if (d == -9223372036854775808.0 && q == INT64_MIN) return JsonObject_NewDouble(d);
  char text[48];
  snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(q));
  return JsonObject_NewString(text);
}

bool IsMethodValue(const RValue& v) {
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr && KZObjectBase_IsMethod(v.obj);
}

// Text of a map key that is not a string: its text form.
std::string KeyText(const RValue& key) {
  if (key.Kind() == VALUE_STRING) return RValue_StringOrEmpty(key);
  TextBlock block;
  RValue_ToString(block, key);
  std::string text = block.text != nullptr ? block.text : "";
  TextBlock_Free(block);
  return text;
}

// A string value from a text of n bytes (no NUL among them), or the int64 that an
// "@i64@<hex>$i64$" text carries.
void TextToValue(RValue& out, const char* s, size_t n) {
  if (n > 10 && s[0] == '@' && memcmp(s, kI64Prefix, 5) == 0 &&
      memcmp(s + n - 5, kI64Suffix, 5) == 0) {
    // The '$' ends the digits, so the read stays inside the text.
    char* end = nullptr;
    const unsigned long long bits = strtoull(s + 5, &end, 16);
    if (end != s + 5) {
      out.kind = VALUE_INT64;
      out.v64 = int64_t(bits);
      return;
    }
  }
  RValue_MakeStringN(out, s, n);
}

// Scalar JSON -> value shared by json_parse and the ds fillers.
void ScalarToValue(RValue& out, const JsonObject* node) {
  out.Free();
  switch (JsonObject_GetType(node)) {
    case JSON_TYPE_BOOLEAN:
      out.kind = VALUE_REAL;
      out.real = node->boolean ? 1.0 : 0.0;
      break;
    case JSON_TYPE_DOUBLE:
      out.kind = VALUE_REAL;
      out.real = node->real;
      break;
    case JSON_TYPE_INT:
      out.kind = VALUE_REAL;
      out.real = node->integer;
      break;
    case JSON_TYPE_STRING:
      TextToValue(out, node->string, strlen(node->string));
      break;
    default:
      break;  // undefined
  }
}

std::string Format(const char* format, const char* text) {
  const int n = snprintf(nullptr, 0, format, text);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  snprintf(out.data(), out.size() + 1, format, text);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values -> JSON

JsonObject* Json_FromDsMap(CDS_Map* map) {
  if (map == nullptr || g_chain.Contains(map) || TooDeep()) return nullptr;
  DsMutex_Lock lock;
  if (!ValueVisit_EnterStructMark(map->destroyStamp)) return nullptr;
  ConvertScope scope(map, ValueVisit_StepStruct);
  JsonPtr object(JsonObject_NewObject());
  map->ForEach([&](const MapEntry& e) {
    JsonObject_ObjectAdd(object.get(), KeyText(e.key).c_str(), Json_FromValue(e.value));
  });
  return object.release();
}

JsonObject* Json_FromDsList(CDS_List* list) {
  if (list == nullptr || g_chain.Contains(list) || TooDeep()) return nullptr;
  if (!ValueVisit_EnterArrayMark(list->destroyStamp)) return nullptr;
  ConvertScope scope(list, ValueVisit_StepArray);
  JsonPtr array(JsonObject_NewArray());
  // The count is read again for every entry: nothing here changes the list, but it is cheap.
  for (int32_t i = 0; i < list->count; ++i)
    JsonObject_ArrayAdd(array.get(), Json_FromValue(list->entries[i]));
  return array.release();
}

JsonObject* Struct_ToJsonObject(KZObjectBase* object) {
  if (object == nullptr || g_chain.Contains(object) || TooDeep()) return nullptr;
  if (!ValueVisit_EnterStruct(object)) return nullptr;
  ConvertScope scope(object, ValueVisit_StepStruct);
  JsonPtr json(JsonObject_NewObject());
  if (object->variables != nullptr) {
    int32_t position = 0;
    int32_t id = 0;
    while (auto* entry = CHashMap_NextEntry(object->variables, &position, &id)) {
      const RValue* cell = entry->value;
      // Ids below the variable base are the object runtime's internal slots.
      if (cell == nullptr || cell->Kind() == VALUE_UNSET || IsMethodValue(*cell) ||
          id < VARIABLE_SLOT_BASE)
        continue;
      // Names in double brackets are the object runtime's hidden members.
      const char* name = Variable_GetName(nullptr, SCOPE_SELF, id);
      if (name != nullptr && strncmp(name, "[[", 2) == 0) continue;
      JsonObject_ObjectAdd(json.get(), name, Json_FromValue(*cell));
    }
  }
  return json.release();
}

namespace {

// An object runtime "Array" as a JSON array of its elements; holes become null.
JsonObject* ArrayObjectToJson(KZObjectBase* object, KZObjectBase* store) {
  if (g_chain.Contains(object) || TooDeep()) return nullptr;
  if (!ValueVisit_EnterStruct(object)) return nullptr;
  ConvertScope scope(object, ValueVisit_StepStruct);
  JsonPtr json(JsonObject_NewArray());
  // The count is read each time: a getter cannot run here, but the store is not ours.
  for (uint32_t i = 0; i < store->slotCount; ++i)
    JsonObject_ArrayAdd(json.get(), Json_FromValue(store->slots[i]));
  return json.release();
}

}  // namespace

JsonObject* Json_FromValue(const RValue& value) {
  if ((value.kind & (DS_MARK_MAP | DS_MARK_LIST)) != 0) {
    int32_t handle = -1;
    if (!MarkedHandle(value, &handle)) return nullptr;
    if ((value.kind & DS_MARK_MAP) != 0) return Json_FromDsMap(DsMap_Get(handle));
    return Json_FromDsList(DsList_Find(handle));
  }
  switch (value.Kind()) {
    case VALUE_REAL:
      return JsonObject_NewDouble(value.real);
    case VALUE_STRING:
      return JsonObject_NewString(RValue_GetCString(value));
    case VALUE_ARRAY: {
      RefDynamicArrayOfRValue* array = value.arr;
      if (array == nullptr || g_chain.Contains(array) || TooDeep()) return nullptr;
      if (!ValueVisit_EnterArray(array)) return nullptr;
      ConvertScope scope(array, ValueVisit_StepArray);
      JsonPtr json(JsonObject_NewArray());
      for (int32_t i = 0; i < array->length; ++i)
        JsonObject_ArrayAdd(json.get(), Json_FromValue(array->items[i]));
      return json.release();
    }
    case VALUE_PTR: {
      char text[32];
      snprintf(text, sizeof text, "%p", value.ptr);
      return JsonObject_NewString(text);
    }
    case VALUE_UNDEFINED:
      return JsonObject_NewNull();
    case VALUE_OBJECT:
      if (value.obj == nullptr || KZObjectBase_IsMethod(value.obj)) return nullptr;
      if (KZObjectBase* store = JS_ArrayElementStore(value.obj))
        return ArrayObjectToJson(value.obj, store);
      return Struct_ToJsonObject(value.obj);
    case VALUE_INT32:
      return JsonObject_NewInt(value.v32);
    case VALUE_INT64:
      return FromInt64(value.v64);
    case VALUE_BOOL:
      return JsonObject_NewBoolean(value.real != 0.0);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Values -> JSON text

namespace {

// JsonPrintBuffer_Append, with the usual case (room left) inline: the walk appends a few bytes
// at a time, most of them of a length known here.
inline void Text(JsonPrintBuffer* b, const char* text, int32_t length) {
  if (length > 0 && b->capacity - b->used > length) {
    memcpy(b->bytes + b->used, text, size_t(length));
    b->used += length;
    b->bytes[b->used] = 0;
    return;
  }
  JsonPrintBuffer_Append(b, text, length);
}

void Quoted(JsonPrintBuffer* b, const char* text) {
  Text(b, "\"", 1);
  JsonPrintBuffer_AppendEscaped(b, text);
  Text(b, "\"", 1);
}

// A tree the walk could not write itself (a ds map's keys may repeat as texts), printed.
void PrintTree(JsonPrintBuffer* b, JsonObject* tree) {
  JsonPtr owned(tree);
  JsonObject_PrintTo(b, owned.get());
}

void WriteInt64(JsonPrintBuffer* b, int64_t q) {
  char text[JSON_NUMBER_TEXT_MAX + 2];
  if (q >= -2147483647 && q <= 2147483646) {
    Text(b, text, Json_FormatInt(q, text));
    return;
  }
  const double d = double(q);
  if ((d > -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == q) ||
      (d == -9223372036854775808.0 && q == INT64_MIN)) {
    JsonPrintBuffer_AppendDouble(b, d);
    return;
  }
  snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(q));
  Quoted(b, text);
}

void WriteArrayItems(JsonPrintBuffer* b, const RValue* items, int64_t count);

// A struct's members as Struct_ToJsonObject adds them. The tree's object keeps each name once
// (a name added again moves to the end with its new value): a struct whose members' names
// repeat (ids the registry cannot name) is written again through the tree.
void WriteStruct(JsonPrintBuffer* b, KZObjectBase* object) {
  if (g_chain.Contains(object) || TooDeep() || !ValueVisit_EnterStruct(object)) {
    Text(b, "null", 4);
    return;
  }
  const int32_t start = b->used;
  struct Written {
    const char* name;
    size_t length;
  };
  Written small[16];
  std::vector<Written> more;
  int32_t count = 0;
  bool repeated = false;
  {
    ConvertScope scope(object, ValueVisit_StepStruct);
    Text(b, "{", 1);
    if (object->variables != nullptr) {
      int32_t position = 0;
      int32_t id = 0;
      while (auto* entry = CHashMap_NextEntry(object->variables, &position, &id)) {
        const RValue* cell = entry->value;
        if (cell == nullptr || cell->Kind() == VALUE_UNSET || IsMethodValue(*cell) ||
            id < VARIABLE_SLOT_BASE)
          continue;
        const char* name = Variable_GetName(nullptr, SCOPE_SELF, id);
        if (name != nullptr && strncmp(name, "[[", 2) == 0) continue;
        const char* key = name != nullptr ? name : "";
        const size_t length = strlen(key);
        for (int32_t k = 0; k < count && !repeated; ++k) {
          const Written& w = k < 16 ? small[k] : more[size_t(k - 16)];
          repeated = w.length == length && memcmp(w.name, key, length) == 0;
        }
        if (repeated) break;
        if (count < 16) {
          small[count] = {key, length};
        } else {
          more.push_back({key, length});
        }
        Text(b, count == 0 ? " \"" : ", \"", count == 0 ? 2 : 3);
        JsonPrintBuffer_AppendEscaped(b, key);
        Text(b, "\": ", 3);
        Json_WriteValue(b, *cell);
        ++count;
      }
    }
    if (!repeated) Text(b, " }", 2);
  }
  if (!repeated) return;
  // The struct left the chain and its visit is over, as after a finished conversion: the tree
  // walks it again from the start with the same outcomes.
  b->used = start;
  if (b->bytes != nullptr) b->bytes[start] = 0;
  PrintTree(b, Struct_ToJsonObject(object));
}

void WriteArrayObject(JsonPrintBuffer* b, KZObjectBase* object, KZObjectBase* store) {
  if (g_chain.Contains(object) || TooDeep() || !ValueVisit_EnterStruct(object)) {
    Text(b, "null", 4);
    return;
  }
  ConvertScope scope(object, ValueVisit_StepStruct);
  WriteArrayItems(b, store->slots, store->slots != nullptr ? store->slotCount : 0);
}

// The loads an array of structs needs, started ahead of its writing. A parsed document's structs,
// their member tables and their cells lie all over the heap, so the walk waits on memory more
// than it works; loads started together overlap instead of following one another. Each stage
// reads only what an earlier one fetched: a struct's header three items ahead, its member
// table two ahead, the member cells one ahead.
KZObjectBase* ObjectOf(const RValue* items, int64_t i, int64_t count) {
  return i < count && items[i].Kind() == VALUE_OBJECT ? items[i].obj : nullptr;
}

void PrefetchAhead(const RValue* items, int64_t i, int64_t count) {
  if (KZObjectBase* o = ObjectOf(items, i + 3, count)) {
    __builtin_prefetch(o);
    __builtin_prefetch(reinterpret_cast<const char*>(o) + 64);
  }
  if (KZObjectBase* o = ObjectOf(items, i + 2, count)) {
    if (const VariableMap* map = o->variables) {
      const char* entries = reinterpret_cast<const char*>(map->entries);
      const size_t bytes = sizeof(VariableMap::Entry) * size_t(map->capacity);
      for (size_t at = 0; at < bytes && at < 512; at += 64)
        __builtin_prefetch(entries + at);
    }
  }
  if (KZObjectBase* o = ObjectOf(items, i + 1, count)) {
    if (const VariableMap* map = o->variables) {
      for (int32_t k = 0; k < map->capacity && k < 32; ++k) {
        if (map->entries[k].hash > 0) __builtin_prefetch(map->entries[k].value);
      }
    }
  }
}

void WriteArrayItems(JsonPrintBuffer* b, const RValue* items, int64_t count) {
  Text(b, "[", 1);
  for (int64_t i = 0; i < count; ++i) {
    PrefetchAhead(items, i, count);
    Text(b, i == 0 ? " " : ", ", i == 0 ? 1 : 2);
    Json_WriteValue(b, items[i]);
  }
  Text(b, " ]", 2);
}

}  // namespace

void Json_WriteValue(JsonPrintBuffer* b, const RValue& value) {
  if ((value.kind & (DS_MARK_MAP | DS_MARK_LIST)) != 0) {
    PrintTree(b, Json_FromValue(value));
    return;
  }
  switch (value.Kind()) {
    case VALUE_REAL:
      JsonPrintBuffer_AppendDouble(b, value.real);
      return;
    case VALUE_STRING:
      Quoted(b, RValue_GetCString(value));
      return;
    case VALUE_ARRAY: {
      RefDynamicArrayOfRValue* array = value.arr;
      if (array == nullptr || g_chain.Contains(array) || TooDeep() ||
          !ValueVisit_EnterArray(array)) {
        Text(b, "null", 4);
        return;
      }
      ConvertScope scope(array, ValueVisit_StepArray);
      WriteArrayItems(b, array->items, array->length);
      return;
    }
    case VALUE_PTR: {
      char text[32];
      snprintf(text, sizeof text, "%p", value.ptr);
      Quoted(b, text);
      return;
    }
    case VALUE_OBJECT:
      if (value.obj == nullptr || KZObjectBase_IsMethod(value.obj)) break;
      if (KZObjectBase* store = JS_ArrayElementStore(value.obj)) {
        WriteArrayObject(b, value.obj, store);
      } else {
        WriteStruct(b, value.obj);
      }
      return;
    case VALUE_INT32: {
      char text[JSON_NUMBER_TEXT_MAX];
      Text(b, text, Json_FormatInt(value.v32, text));
      return;
    }
    case VALUE_INT64:
      WriteInt64(b, value.v64);
      return;
    case VALUE_BOOL:
      if (value.real != 0.0) {
        Text(b, "true", 4);
      } else {
        Text(b, "false", 5);
      }
      return;
    default:
      break;  // undefined: null; other kinds convert to no node, printed null as well
  }
  Text(b, "null", 4);
}

// ---------------------------------------------------------------------------
// JSON -> ds maps and lists

void Json_FillDsMap(const JsonObject* object, CDS_Map* map) {
  if (map == nullptr) return;
  for (const JsonLinkEntry* e = JsonObject_ObjectFirst(object); e != nullptr; e = e->next) {
    const JsonType type = JsonObject_GetType(e->value);
    if (type == JSON_TYPE_NULL) continue;
    RValue key;
    RValue_MakeString(key, e->key);
    RValue v;
    if (type == JSON_TYPE_OBJECT) {
      v.kind = VALUE_REAL | DS_MARK_MAP;
      v.real = Json_ToNewDsMap(e->value);
    } else if (type == JSON_TYPE_ARRAY) {
      v.kind = VALUE_REAL | DS_MARK_LIST;
      v.real = Json_ToNewDsList(e->value);
    } else {
      ScalarToValue(v, e->value);
    }
    map->Add(key, v);
  }
}

void Json_FillDsList(const JsonObject* array, CDS_List* list) {
  if (list == nullptr) return;
  const int32_t n = JsonObject_ArrayLength(array);
  for (int32_t i = 0; i < n; ++i) {
    const JsonObject* item = JsonObject_ArrayGet(array, i);
    RValue v;
    switch (JsonObject_GetType(item)) {
      case JSON_TYPE_NULL:
        break;  // undefined
      case JSON_TYPE_OBJECT:
        v.kind = VALUE_REAL | DS_MARK_MAP;
        v.real = Json_ToNewDsMap(item);
        break;
      case JSON_TYPE_ARRAY:
        v.kind = VALUE_REAL | DS_MARK_LIST;
        v.real = Json_ToNewDsList(item);
        break;
      default:
        ScalarToValue(v, item);
        break;
    }
    list->Add(v);
  }
}

int32_t Json_ToNewDsMap(const JsonObject* object) {
  if (JsonObject_GetType(object) != JSON_TYPE_OBJECT) return -1;
  DsMutex_Lock lock;
  auto map = std::make_unique<CDS_Map>();
  Json_FillDsMap(object, map.get());
  // The slot is taken once the map is full, so nested maps get the lower numbers.
  const int32_t handle = DsMap_AllocSlot();
  DsTable_Store(DS_TYPE_MAP, handle, map.release());
  return handle;
}

int32_t Json_ToNewDsList(const JsonObject* array) {
  if (JsonObject_GetType(array) != JSON_TYPE_ARRAY) return -1;
  auto list = std::make_unique<CDS_List>();
  Json_FillDsList(array, list.get());
  const int32_t handle = DsList_AllocSlot();
  DsTable_Store(DS_TYPE_LIST, handle, list.release());
  return handle;
}

bool Json_DsMapToText(int32_t map, std::string& text) {
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return false;
  JsonPtr tree(Json_FromDsMap(m));
  text = JsonObject_ToText(tree.get());
  return true;
}

// ---------------------------------------------------------------------------
// JSON -> script values

namespace {

// The member names met during one conversion and their variable ids. The records of a JSON
// array repeat the same few names, and a hit here skips hashing the name into the name table.
// Per conversion, because the name table (and so the ids) may be rebuilt between games.
class MemberIds {
 public:
  int32_t Find(const char* name) { return Find(name, strlen(name)); }
  // The first n bytes of name (no NUL among them; a terminator after them is not needed).
  int32_t Find(const char* name, size_t n) {
    if (n >= kKeyBytes) return Add(name, n);
    Entry& e = entries_[Slot(name, n)];
    if (e.length == n && SameKey(e.key, name, n)) return e.id;
    const int32_t id = Add(name, n);
    if (id >= 0) {
      memcpy(e.key, name, n);
      e.length = n;
      e.id = id;
    }
    return id;
  }

 private:
  static constexpr size_t kKeyBytes = 24;  // longer names are not kept
  static constexpr size_t kEntries = 64;
  struct Entry {
    char key[kKeyBytes];
    size_t length = SIZE_MAX;  // none yet
    int32_t id = -1;
  };
  // The first n bytes (n < kKeyBytes) of a and b are equal. Reads stay within those n bytes
  // (overlapping loads from either end) and make no call: most names are short.
  static bool SameKey(const char* a, const char* b, size_t n) {
    auto load8 = [](const char* p) {
      uint64_t v;
      memcpy(&v, p, 8);
      return v;
    };
    auto load4 = [](const char* p) {
      uint32_t v;
      memcpy(&v, p, 4);
      return v;
    };
    if (n >= 8) {
      if (load8(a) != load8(b) || load8(a + n - 8) != load8(b + n - 8)) return false;
      return n <= 16 || load8(a + 8) == load8(b + 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  static size_t Slot(const char* name, size_t n) {
    if (n == 0) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(name);
    return (n * 31u + u[0] * 7u + u[n - 1]) & (kEntries - 1);
  }
  int32_t Add(const char* name, size_t n) {
    if (name[n] == '\0') return Variable_FindOrAddSlotId(name);
    terminated_.assign(name, n);
    return Variable_FindOrAddSlotId(terminated_.c_str());
  }
  Entry entries_[kEntries];
  std::string terminated_;  // a name from the middle of a text, with its terminator
};

void ToValue(RValue& out, const JsonObject* node, MemberIds& ids) {
  switch (JsonObject_GetType(node)) {
    case JSON_TYPE_OBJECT: {
      JS_InitOrdinaryObject(out);
      KZObjectBase* object = out.obj;
      for (const JsonLinkEntry* e = JsonObject_ObjectFirst(node); e != nullptr; e = e->next) {
        if (JsonObject_GetType(e->value) == JSON_TYPE_NULL) continue;
        RValue member;
        ToValue(member, e->value, ids);
        if (object->IsExtensible())
          object->AddMemberValueById(ids.Find(e->key), member, kMemberAttributes);
      }
      break;
    }
    case JSON_TYPE_ARRAY: {
      const int32_t n = JsonObject_ArrayLength(node);
      RValue_SetNewArray(out, n);
      if (out.Kind() != VALUE_ARRAY || out.arr == nullptr) return;
      RefDynamicArrayOfRValue* array = out.arr;
      for (int32_t i = n - 1; i >= 0; --i) {
        RValue item;
        ToValue(item, JsonObject_ArrayGet(node, i), ids);
        GC_StoreValue(array, &array->items[i], item);
      }
      break;
    }
    default:
      ScalarToValue(out, node);
      break;
  }
}

// What the tape's readers share: the value starts of a container, and the tree's rule for
// repeated member names.
class TapeWalker {
 protected:
  explicit TapeWalker(const JsonTape& tape) : tape_(tape) {}

  // Pushes the start of each of the container's values (objects: their keys) on starts_.
  void Collect(size_t i) {
    const JsonTapeToken& token = tape_.tokens[i];
    const bool object = (token.kind & JSON_TAPE_KIND_MASK) == JSON_TAPE_OBJECT;
    size_t at = i + 1;
    for (uint32_t k = 0; k < token.length; ++k) {
      starts_.push_back(at);
      at = tape_.Next(object ? at + 1 : at);
    }
  }

  bool SameName(size_t a, size_t b) const {
    const JsonTapeToken& x = tape_.tokens[a];
    const JsonTapeToken& y = tape_.tokens[b];
    if (x.length != y.length) return false;
    if (x.length == 0) return true;
    const char* u = tape_.Text(x);
    const char* v = tape_.Text(y);
    // Most names that differ do so in their first or last byte.
    return u[0] == v[0] && u[x.length - 1] == v[x.length - 1] && memcmp(u, v, x.length) == 0;
  }

  // A member whose name comes again later in the object is replaced by that later one, which
  // takes the last place: its key is struck out (kNone) here.
  void StrikeRepeatedNames(size_t base, size_t n) {
    if (n < 2) return;
    if (n <= 16) {
      // Length and three of the bytes, to tell most names apart without reading them again.
      uint64_t sign[16];
      for (size_t m = 0; m < n; ++m) {
        const JsonTapeToken& key = tape_.tokens[starts_[base + m]];
        const auto* u = reinterpret_cast<const unsigned char*>(tape_.Text(key));
        const size_t l = key.length;
        sign[m] = l == 0 ? 0
                         : uint64_t(l) | uint64_t(u[0]) << 32 | uint64_t(u[l / 2]) << 40 |
                               uint64_t(u[l - 1]) << 48;
      }
      for (size_t m = 0; m + 1 < n; ++m) {
        for (size_t later = m + 1; later < n; ++later) {
          if (sign[m] == sign[later] && SameName(starts_[base + m], starts_[base + later])) {
            starts_[base + m] = kNone;
            break;
          }
        }
      }
      return;
    }
    seen_.clear();
    for (size_t m = n; m-- > 0;) {
      const JsonTapeToken& key = tape_.tokens[starts_[base + m]];
      if (!seen_.emplace(tape_.Text(key), key.length).second) starts_[base + m] = kNone;
    }
  }

  // A boolean or number as a real, a text as a string, anything else left as it is (a fresh
  // value reads undefined): the scalar mapping both readers share.
  [[gnu::always_inline]] void ScalarInto(RValue& out, const JsonTapeToken& token) const {
    switch (token.kind & JSON_TAPE_KIND_MASK) {
      case JSON_TAPE_BOOLEAN:
      case JSON_TAPE_NUMBER:
        out.kind = VALUE_REAL;
        out.real = token.number;
        break;
      case JSON_TAPE_STRING:
        TextToValue(out, tape_.Text(token), token.length);
        break;
      default:
        break;
    }
  }

  static constexpr size_t kNone = SIZE_MAX;
  const JsonTape& tape_;
  std::vector<size_t> starts_;  // value starts of the containers being read, outermost first
  std::unordered_set<std::string_view> seen_;  // names met in a large object
};

// Makes script values of a parsed tape in the order the tree conversion makes them: an
// object before its members, a member's value before its name's id, array elements from the
// last to the first. So objects, arrays and new variable names are made in the same order.
class TapeToValue : TapeWalker {
 public:
  explicit TapeToValue(const JsonTape& tape) : TapeWalker(tape) {}

  void Convert(RValue& out, size_t i) {
    const JsonTapeToken& token = tape_.tokens[i];
    switch (token.kind & JSON_TAPE_KIND_MASK) {
      case JSON_TAPE_OBJECT:
        Clear(out);
        Object(out, i);
        break;
      case JSON_TAPE_ARRAY:
        Clear(out);
        Array(out, i);
        break;
      default:
        Scalar(out, token);
        break;
    }
  }

 private:
  // Targets are fresh values and cells: the release is called only for the kinds that may
  // hold a payload (as RValue::Free tells them).
  static void Clear(RValue& out) {
    if (out.Kind() - 1u < 4u) {
      out.Free();
    } else {
      out.v64 = 0;
      out.flags = 0;
      out.kind = VALUE_UNDEFINED;
    }
  }

  // A null, boolean, number or text: nothing collectable, no name.
  [[gnu::always_inline]] void Scalar(RValue& out, const JsonTapeToken& token) {
    Clear(out);
    ScalarInto(out, token);
  }

  void Object(RValue& out, size_t i) {
    JS_InitOrdinaryObject(out);
    KZObjectBase* object = out.obj;
    const size_t base = starts_.size();
    const size_t n = tape_.tokens[i].length;
    Collect(i);
    StrikeRepeatedNames(base, n);
    for (size_t m = 0; m < n; ++m) {
      const size_t key = starts_[base + m];
      if (key == kNone) continue;
      const uint32_t kind = tape_.tokens[key + 1].kind & JSON_TAPE_KIND_MASK;
      if (kind == JSON_TAPE_NULL) continue;
      const JsonTapeToken& name = tape_.tokens[key];
      if (kind != JSON_TAPE_ARRAY && kind != JSON_TAPE_OBJECT) {
        // A number or a text makes no object and no name, so its name's id may come first,
        // and it is made in its cell: nothing collectable is stored, so there is no barrier.
        if (!object->IsExtensible()) continue;
        RValue* cell = object->GetSlot(ids_.Find(tape_.Text(name), name.length));
        Scalar(*cell, tape_.tokens[key + 1]);
        cell->flags = kMemberAttributes;
        continue;
      }
      RValue member;
      Convert(member, key + 1);
      if (object->IsExtensible()) {
        object->AddMemberValueById(ids_.Find(tape_.Text(name), name.length), member,
                                   kMemberAttributes);
      }
    }
    starts_.resize(base);
  }

  void Array(RValue& out, size_t i) {
    const int32_t n = int32_t(tape_.tokens[i].length);
    RValue_SetNewArray(out, n);
    if (out.Kind() != VALUE_ARRAY || out.arr == nullptr) return;
    RefDynamicArrayOfRValue* array = out.arr;
    const size_t base = starts_.size();
    Collect(i);
    for (int32_t e = n - 1; e >= 0; --e) {
      const size_t start = starts_[base + size_t(e)];
      const uint32_t kind = tape_.tokens[start].kind & JSON_TAPE_KIND_MASK;
      if (kind != JSON_TAPE_ARRAY && kind != JSON_TAPE_OBJECT) {
        Scalar(array->items[e], tape_.tokens[start]);  // nothing collectable: made in place
        continue;
      }
      // A large text's tape no longer sits in the processor's cache when it is read, and the
      // elements are read from the last backwards: the next containers' tokens and texts are
      // fetched while this one is made.
      if (e >= 1) PrefetchTexts(starts_[base + size_t(e) - 1]);
      if (e >= 2) PrefetchTokens(starts_[base + size_t(e) - 2]);
      RValue item;
      Convert(item, start);
      GC_StoreValue(array, &array->items[e], item);
    }
    starts_.resize(base);
  }

  static constexpr size_t kPrefetchLines = 8;  // at most this many lines of a value's tokens
  static constexpr size_t kLine = 64;

  // The tokens of the value starting at i.
  void PrefetchTokens(size_t i) const {
    const char* first = reinterpret_cast<const char*>(&tape_.tokens[i]);
    const char* end = reinterpret_cast<const char*>(tape_.tokens + tape_.count);
    for (size_t k = 0; k < kPrefetchLines && first + k * kLine < end; ++k)
      __builtin_prefetch(first + k * kLine);
  }
  // The input bytes of the container starting at i, from its first text on (its tokens were
  // fetched an element earlier).
  void PrefetchTexts(size_t i) const {
    const JsonTapeToken& token = tape_.tokens[i];
    const uint32_t kind = token.kind & JSON_TAPE_KIND_MASK;
    if ((kind != JSON_TAPE_ARRAY && kind != JSON_TAPE_OBJECT) || token.length == 0) return;
    const JsonTapeToken& next = tape_.tokens[i + 1];
    const uint32_t nextKind = next.kind & JSON_TAPE_KIND_MASK;
    if ((nextKind != JSON_TAPE_KEY && nextKind != JSON_TAPE_STRING) ||
        (next.kind & JSON_TAPE_COPIED) != 0) {
      return;
    }
    // Prefetches never fault, so lines past the text's end are harmless.
    for (size_t k = 0; k < kPrefetchLines / 2; ++k)
      __builtin_prefetch(next.text + k * kLine);
  }

  MemberIds ids_;
};

// Fills ds maps and lists from a parsed tape as Json_FillDsMap and Json_FillDsList do from a
// tree: members in the tree's order, null members skipped, null elements undefined, nested
// containers made (and numbered) before the one holding them.
class TapeToDs : TapeWalker {
 public:
  explicit TapeToDs(const JsonTape& tape) : TapeWalker(tape) {}

  // As Json_ToNewDsMap of the object at i.
  int32_t NewMap(size_t i) {
    DsMutex_Lock lock;
    auto map = std::make_unique<CDS_Map>();
    FillMap(i, map.get());
    const int32_t handle = DsMap_AllocSlot();
    DsTable_Store(DS_TYPE_MAP, handle, map.release());
    return handle;
  }

  // As Json_FillDsMap of the object at i.
  void FillMap(size_t i, CDS_Map* map) {
    if (map == nullptr) return;
    const size_t base = starts_.size();
    const size_t n = tape_.tokens[i].length;
    Collect(i);
    StrikeRepeatedNames(base, n);
    for (size_t m = 0; m < n; ++m) {
      const size_t key = starts_[base + m];
      if (key == kNone) continue;
      const JsonTapeToken& value = tape_.tokens[key + 1];
      const uint32_t kind = value.kind & JSON_TAPE_KIND_MASK;
      if (kind == JSON_TAPE_NULL) continue;
      RValue name;
      RValue_MakeStringN(name, tape_.Text(tape_.tokens[key]), tape_.tokens[key].length);
      RValue v;
      Element(v, key + 1);
      map->Add(name, v);
    }
    starts_.resize(base);
  }

 private:
  // A map or list marked as such, or a scalar by the scalar mapping (null: undefined).
  void Element(RValue& v, size_t i) {
    const JsonTapeToken& token = tape_.tokens[i];
    switch (token.kind & JSON_TAPE_KIND_MASK) {
      case JSON_TAPE_OBJECT:
        v.kind = VALUE_REAL | DS_MARK_MAP;
        v.real = NewMap(i);
        break;
      case JSON_TAPE_ARRAY:
        v.kind = VALUE_REAL | DS_MARK_LIST;
        v.real = NewList(i);
        break;
      default:
        ScalarInto(v, token);  // null: undefined
        break;
    }
  }

  // As Json_ToNewDsList of the array at i.
  int32_t NewList(size_t i) {
    auto list = std::make_unique<CDS_List>();
    const size_t base = starts_.size();
    const size_t n = tape_.tokens[i].length;
    Collect(i);
    for (size_t e = 0; e < n; ++e) {
      RValue v;
      Element(v, starts_[base + e]);
      list->Add(v);
    }
    starts_.resize(base);
    const int32_t handle = DsList_AllocSlot();
    DsTable_Store(DS_TYPE_LIST, handle, list.release());
    return handle;
  }
};

// Parses text to a tape whose top value is an object; false otherwise.
bool ParseObject(const char* text, JsonTape* tape) {
  JsonError error = JSON_OK;
  return JsonTape_Parse(text, strlen(text), tape, &error) &&
         (tape->tokens[0].kind & JSON_TAPE_KIND_MASK) == JSON_TAPE_OBJECT;
}

}  // namespace

int32_t Json_TextToDsMap(const char* text, int32_t map) {
  JsonTape tape;
  if (text == nullptr || !ParseObject(text, &tape)) return -1;
  DsMutex_Lock lock;
  TapeToDs filler(tape);
  if (map < 0) return filler.NewMap(0);
  filler.FillMap(0, DsMap_Get(map));
  return -1;
}

void Json_ToValue(RValue& out, const JsonObject* node) {
  MemberIds ids;
  ToValue(out, node, ids);
}

// ---------------------------------------------------------------------------
// HTTP request headers

std::string Http_BuildRequestHeaders(int32_t map, int64_t* bodyLength) {
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  std::string out;
  if (m == nullptr) return out;
  auto isLength = [&](const MapEntry& e) {
    return bodyLength != nullptr && e.key.Kind() == VALUE_STRING &&
           strcmp(RValue_StringOrEmpty(e.key), "Content-Length") == 0;
  };
  size_t size = 1;
  m->ForEach([&](const MapEntry& e) {
    const std::string key = KeyText(e.key);
    const std::string value = KeyText(e.value);
    if (isLength(e)) {
      // Only a plain non-negative number counts: "-5" or "12abc" would read past the body.
      const bool digits = !value.empty() && value.size() <= 18 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      const long long given = digits ? strtoll(value.c_str(), nullptr, 10) : -1;
      if (given >= 0 && (*bodyLength < 0 || *bodyLength > given)) *bodyLength = given;
    }
    size += key.size() + value.size() + 4;
  });
  out.reserve(size);
  m->ForEach([&](const MapEntry& e) {
    out += KeyText(e.key);
    out += ": ";
    if (isLength(e)) {
      out += std::to_string(*bodyLength);
    } else {
      out += KeyText(e.value);
    }
    out += "\r\n";
  });
  return out;
}

bool Http_RequestHeadersValid(int32_t map, std::string* badName) {
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return true;
  bool valid = true;
  m->ForEach([&](const MapEntry& e) {
    if (!valid) return;
    const std::string key = KeyText(e.key);
    const std::string value = KeyText(e.value);
    if (key.empty() || key.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      valid = false;
      *badName = key;
    }
  });
  return valid;
}

// ---------------------------------------------------------------------------
// Built-ins

namespace {

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetString(result, "");
  const int32_t map = Arg_GetInt32(args, 0);
  std::string text;
  if (Json_DsMapToText(map, text)) RValue_SetString(result, text.c_str());
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  if (argc < 1) return;
  std::string text;
  if (args[0].Kind() != VALUE_STRING) {
    // json_decode never raises: a value without a number reads as 0.
    double real = 0.0;
    {
      ErrorSuppressScope quiet;
      real = RValue_ToReal(args[0]);
    }
    char number[400];
    snprintf(number, sizeof number, "{ \"default\" : \"%.2f\" }", real);
    text = number;
  } else {
    text = RValue_StringOrEmpty(args[0]);
  }
  if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    text.erase(0, 3);
  }
  size_t first = 0;
  while (first < text.size() && IsSpace(text[first]))
    ++first;
  size_t last = text.size();
  while (last > first && IsSpace(text[last - 1]))
    --last;
  const char head = first < last ? text[first] : 0;
  const char tail = first < last ? text[last - 1] : 0;
  if (!(head == '{' && tail == '}')) {
    text = (head == '[' && tail == ']') ? Format("{ \"default\" : %s }", text.c_str())
                                        : Format("{ \"default\" : \"%s\" }", text.c_str());
  }
  JsonTape tape;
  JsonError error = JSON_OK;
  if (!JsonTape_Parse(text.c_str(), text.size(), &tape, &error)) {
    text = Format("{ \"default\" : \"%s\" }", text.c_str());
    if (!JsonTape_Parse(text.c_str(), text.size(), &tape, &error)) return;
  }
  if ((tape.tokens[0].kind & JSON_TAPE_KIND_MASK) != JSON_TAPE_OBJECT) return;
  RValue_SetReal(result, TapeToDs(tape).NewMap(0));
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    Error_Runtime("json_stringify expects a parameter");
    return;
  }
  DsMutex_Lock lock;
  JsonTextBuffer text;
  Json_WriteValue(&text.buffer, args[0]);
  RValue_SetString(result, text.Text());
}

void F_JsonParse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  result.Free();
  if (argc < 1 || args[0].Kind() != VALUE_STRING) {
    Error_Runtime("json_parse : expects a string argument");
    return;
  }
  // The text is parsed to a flat tape and the values are made from it: the same values as
  // through a tree, without building and freeing one. The argument's text outlives both.
  const char* text = RValue_StringOrEmpty(args[0]);
  JsonTape tape;
  JsonError error = JSON_OK;
  if (!JsonTape_Parse(text, strlen(text), &tape, &error) ||
      (tape.tokens[0].kind & JSON_TAPE_KIND_MASK) == JSON_TAPE_NULL) {
    Error_Runtime("JSON parse error");
    return;
  }
  TapeToValue(tape).Convert(result, 0);
}

const BuiltinListEntry kJsonBuiltins[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"json_stringify", F_JsonStringify, 1},
    {"json_parse", F_JsonParse, 1},
};

}  // namespace

const BuiltinListEntry* Function_JsonList(int32_t* count) {
  *count = int32_t(sizeof kJsonBuiltins / sizeof kJsonBuiltins[0]);
  return kJsonBuiltins;
}

void Function_Json_Register() {
  Function_RegisterTable(kJsonBuiltins);
}

BuiltinRoutine Json_FindRoutine(const char* name) {
  return Function_FindInTable(kJsonBuiltins, name);
}
