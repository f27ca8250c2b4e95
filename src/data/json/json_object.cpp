// JSON nodes, their reference counts, the insertion-ordered member tables, the array lists,
// the print buffers and the printer.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "data/json.h"
#include "json_pool.h"

namespace {

char* const kKeyEmpty = reinterpret_cast<char*>(intptr_t(-1));    // slot never used
char* const kKeyDeleted = reinterpret_cast<char*>(intptr_t(-2));  // slot freed by a delete

bool IsFree(const JsonLinkEntry& e) {
  return e.key == kKeyEmpty || e.key == kKeyDeleted;
}

// The heap is exhausted: the table is the one structure the library cannot do without.
[[noreturn]] void TableAllocFailed() {
  fputs("lh_table_new: calloc failed\n", stdout);
  fflush(stdout);
  exit(1);
}

// The home slot of a hash: sizes are 16 doubled, so the remainder is a mask.
uint32_t HomeSlot(const JsonLinkHash* t, uint32_t hash) {
  return hash & uint32_t(t->size - 1);
}

uint32_t KeyHash(const char* key) {
  uint32_t h = 0;
  for (const char* p = key; *p != 0; ++p) {
    h = h * 129u + 0x9e370001u + uint32_t(int32_t(static_cast<signed char>(*p)));
  }
  return h;
}

// Only the key tells a free slot: its other fields are written when the slot is taken.
void ClearSlots(JsonLinkEntry* slots, int32_t size) {
  for (int32_t i = 0; i < size; ++i)
    slots[i].key = kKeyEmpty;
}

JsonLinkEntry* NewSlots(int32_t size) {
  auto* slots = static_cast<JsonLinkEntry*>(malloc(size_t(size) * sizeof(JsonLinkEntry)));
  if (slots == nullptr) TableAllocFailed();
  ClearSlots(slots, size);
  return slots;
}

// A node's fixed parts share its block: an object node is followed by its table and the
// table's first 16 slots, an array node by its list and the list's first 32 items, a string
// node by its bytes. Only storage that outgrows the first allocation is a block of its own.
constexpr int32_t kFirstSlots = 16;
constexpr int32_t kFirstItems = 32;

struct ObjectBlock {
  JsonObject node;
  JsonLinkHash table;
  JsonLinkEntry slots[kFirstSlots];
};

struct ArrayBlock {
  JsonObject node;
  JsonArrayList list;
  JsonObject* items[kFirstItems];
};

JsonLinkEntry* FirstSlots(JsonLinkHash* t) {
  return reinterpret_cast<ObjectBlock*>(reinterpret_cast<char*>(t) - offsetof(ObjectBlock, table))
      ->slots;
}

JsonObject** FirstItems(JsonArrayList* a) {
  return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(a) - offsetof(ArrayBlock, list))
      ->items;
}

// Places an entry in the first free slot of its probe path and links it at the tail.
void Table_Place(JsonLinkHash* t, char* key, uint32_t hash, JsonObject* value) {
  uint32_t n = HomeSlot(t, hash);
  while (!IsFree(t->slots[n])) {
    ++t->collisions;
    if (++n == uint32_t(t->size)) n = 0;
  }
  JsonLinkEntry* e = &t->slots[n];
  e->key = key;
  e->value = value;
  e->next = nullptr;
  e->prev = t->tail;
  if (t->tail != nullptr) {
    t->tail->next = e;
  } else {
    t->head = e;
  }
  t->tail = e;
  ++t->count;
}

void Table_Grow(JsonLinkHash* t) {
  JsonLinkEntry* old = t->slots;
  JsonLinkEntry* first = t->head;
  t->size *= 2;
  t->slots = NewSlots(t->size);
  t->head = t->tail = nullptr;
  t->count = 0;
  ++t->resizes;
  // Re-inserted in insertion order, so the order survives the rebuild.
  for (JsonLinkEntry* e = first; e != nullptr; e = e->next)
    Table_Place(t, e->key, KeyHash(e->key), e->value);
  if (old != FirstSlots(t)) free(old);
}

JsonLinkEntry* Table_Find(const JsonLinkHash* t, const char* key, uint32_t hash) {
  const_cast<JsonLinkHash*>(t)->lookups++;
  uint32_t n = HomeSlot(t, hash);
  // At most one pass over the table: deleted slots never stop a probe, so a table full of
  // them must not make the lookup spin.
  for (int32_t i = 0; i < t->size; ++i) {
    JsonLinkEntry* e = &t->slots[n];
    if (e->key == kKeyEmpty) return nullptr;
    if (e->key != kKeyDeleted && strcmp(e->key, key) == 0) return e;
    if (++n == uint32_t(t->size)) n = 0;
  }
  return nullptr;
}

void Table_Remove(JsonLinkHash* t, JsonLinkEntry* e) {
  if (e->prev != nullptr) e->prev->next = e->next;
  if (e->next != nullptr) e->next->prev = e->prev;
  if (t->head == e) t->head = e->next;
  if (t->tail == e) t->tail = e->prev;
  char* key = e->key;
  JsonObject* value = e->value;
  e->key = kKeyDeleted;
  e->value = nullptr;
  e->next = e->prev = nullptr;
  --t->count;
  ++t->deletes;
  JsonBlock_Free(key);
  JsonObject_Put(value);
}

void Table_Free(JsonLinkHash* t) {
  // The walk below hops between slots in hash order: ask for all of the slots' lines at once
  // rather than waiting for each in turn.
  if (t->count > 1) {
    const char* first = reinterpret_cast<const char*>(t->slots);
    const char* last = reinterpret_cast<const char*>(t->slots + (t->size < 64 ? t->size : 64));
    for (const char* line = first; line < last; line += 64)
      __builtin_prefetch(line);
  }
  for (JsonLinkEntry* e = t->head; e != nullptr;) {
    JsonLinkEntry* next = e->next;
    JsonBlock_Free(e->key);
    JsonObject_Put(e->value);
    e = next;
  }
  if (t->slots != FirstSlots(t)) free(t->slots);
}

JsonObject* NewNode(JsonNodePool* pool, JsonType type) {
  auto* node = static_cast<JsonObject*>(JsonBlock_Alloc(pool, sizeof(JsonObject)));
  if (node == nullptr) return nullptr;
  node->type = type;
  node->refCount = 1;
  node->printBuffer = nullptr;
  node->real = 0.0;
  return node;
}

void FreeNode(JsonObject* node) {
  switch (node->type) {
    case JSON_TYPE_OBJECT:
      Table_Free(node->object);
      break;
    case JSON_TYPE_ARRAY:
      for (int32_t i = 0; i < node->array->length; ++i)
        JsonObject_Put(node->array->items[i]);
      if (node->array->items != FirstItems(node->array)) free(node->array->items);
      break;
    default:
      break;
  }
  if (node->printBuffer != nullptr) {
    JsonPrintBuffer_Free(node->printBuffer);
    free(node->printBuffer);
  }
  JsonBlock_Free(node);
}

// ---------------------------------------------------------------------------
// Printing

void AppendText(JsonPrintBuffer* b, const char* text) {
  JsonPrintBuffer_Append(b, text, int32_t(strlen(text)));
}

}  // namespace

// Escapes up to the first NUL byte; UTF-8 sequences pass through unchanged.
void JsonPrintBuffer_AppendEscaped(JsonPrintBuffer* b, const char* s) {
  static const char kHex[] = "0123456789abcdef";
  const char* run = s;
  const char* p = s;
  for (; *p != 0; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const char* escape = nullptr;
    char unicode[7];
    switch (c) {
      case '\b':
        escape = "\\b";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '/':
        escape = "\\/";
        break;
      default:
        if (c < 0x20) {
          unicode[0] = '\\';
          unicode[1] = 'u';
          unicode[2] = '0';
          unicode[3] = '0';
          unicode[4] = kHex[c >> 4];
          unicode[5] = kHex[c & 15];
          unicode[6] = 0;
          escape = unicode;
        }
        break;
    }
    if (escape == nullptr) continue;
    if (p > run) JsonPrintBuffer_Append(b, run, int32_t(p - run));
    AppendText(b, escape);
    run = p + 1;
  }
  if (p > run) JsonPrintBuffer_Append(b, run, int32_t(p - run));
}

void JsonPrintBuffer_AppendDouble(JsonPrintBuffer* b, double d) {
  char text[JSON_NUMBER_TEXT_MAX + 2];
  int32_t n = Json_FormatDouble(d, text);
  if (memchr(text, '.', size_t(n)) == nullptr) {
    text[n++] = '.';
    text[n++] = '0';
  }
  JsonPrintBuffer_Append(b, text, n);
}

namespace {

void Print(JsonPrintBuffer* b, const JsonObject* node) {
  if (node == nullptr) {
    JsonPrintBuffer_Append(b, "null", 4);
    return;
  }
  switch (node->type) {
    case JSON_TYPE_NULL:
      JsonPrintBuffer_Append(b, "null", 4);
      break;
    case JSON_TYPE_BOOLEAN:
      if (node->boolean) {
        JsonPrintBuffer_Append(b, "true", 4);
      } else {
        JsonPrintBuffer_Append(b, "false", 5);
      }
      break;
    case JSON_TYPE_INT: {
      char text[JSON_NUMBER_TEXT_MAX];
      JsonPrintBuffer_Append(b, text, Json_FormatInt(node->integer, text));
      break;
    }
    case JSON_TYPE_DOUBLE:
      JsonPrintBuffer_AppendDouble(b, node->real);
      break;
    case JSON_TYPE_STRING:
      JsonPrintBuffer_Append(b, "\"", 1);
      JsonPrintBuffer_AppendEscaped(b, node->string);
      JsonPrintBuffer_Append(b, "\"", 1);
      break;
    case JSON_TYPE_ARRAY: {
      JsonPrintBuffer_Append(b, "[", 1);
      const JsonArrayList* a = node->array;
      for (int32_t i = 0; i < a->length; ++i) {
        if (i == 0) {
          JsonPrintBuffer_Append(b, " ", 1);
        } else {
          JsonPrintBuffer_Append(b, ", ", 2);
        }
        Print(b, a->items[i]);
      }
      JsonPrintBuffer_Append(b, " ]", 2);
      break;
    }
    case JSON_TYPE_OBJECT: {
      JsonPrintBuffer_Append(b, "{", 1);
      bool first = true;
      for (const JsonLinkEntry* e = node->object->head; e != nullptr; e = e->next) {
        if (!first) JsonPrintBuffer_Append(b, ",", 1);
        first = false;
        JsonPrintBuffer_Append(b, " \"", 2);
        JsonPrintBuffer_AppendEscaped(b, e->key);
        JsonPrintBuffer_Append(b, "\": ", 3);
        Print(b, e->value);
      }
      JsonPrintBuffer_Append(b, " }", 2);
      break;
    }
    default:
      JsonPrintBuffer_Append(b, "null", 4);
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Print buffers

void JsonPrintBuffer_Init(JsonPrintBuffer* buffer) {
  buffer->bytes = static_cast<char*>(malloc(32));
  buffer->capacity = buffer->bytes != nullptr ? 32 : 0;
  buffer->used = 0;
  if (buffer->bytes != nullptr) buffer->bytes[0] = 0;
}

void JsonPrintBuffer_Reset(JsonPrintBuffer* buffer) {
  buffer->used = 0;
  if (buffer->bytes != nullptr) buffer->bytes[0] = 0;
}

void JsonPrintBuffer_Free(JsonPrintBuffer* buffer) {
  free(buffer->bytes);
  buffer->bytes = nullptr;
  buffer->capacity = 0;
  buffer->used = 0;
}

void JsonPrintBuffer_Append(JsonPrintBuffer* buffer, const char* bytes, int32_t length) {
  if (length <= 0) return;
  if (buffer->capacity - buffer->used <= length) {
    int64_t wanted = int64_t(buffer->used) + length + 8;
    int64_t doubled = int64_t(buffer->capacity) * 2;
    int64_t capacity = doubled > wanted ? doubled : wanted;
    if (capacity > INT32_MAX) {
      if (wanted > INT32_MAX) return;  // the text cannot grow past 2 GiB; the rest is dropped
      capacity = INT32_MAX;
    }
    char* grown = static_cast<char*>(realloc(buffer->bytes, size_t(capacity)));
    if (grown == nullptr) return;
    buffer->bytes = grown;
    buffer->capacity = int32_t(capacity);
  }
  memcpy(buffer->bytes + buffer->used, bytes, size_t(length));
  buffer->used += length;
  buffer->bytes[buffer->used] = 0;
}

// ---------------------------------------------------------------------------
// Blocks and pools

namespace {

// Chunks grow from 8 KiB to this size; a block over a quarter of a chunk gets its own.
constexpr size_t kMaxChunkBytes = size_t(256) << 10;
// Free chunks of the largest size kept for the next parse (8 MiB), so that parsing large
// texts one after another does not hand the memory back to the system and fault it in again.
constexpr int32_t kSpareChunks = 32;

std::mutex g_spareLock;  // the freeing thread may be any thread that drops a tree
JsonPoolChunk* g_spare[kSpareChunks];
int32_t g_spareCount = 0;

JsonPoolChunk* TakeChunk(size_t bytes) {
  if (bytes == kMaxChunkBytes) {
    std::lock_guard<std::mutex> hold(g_spareLock);
    if (g_spareCount > 0) return g_spare[--g_spareCount];
  }
  auto* chunk = static_cast<JsonPoolChunk*>(malloc(bytes));
  if (chunk != nullptr) chunk->bytes = bytes;
  return chunk;
}

void ReleaseChunk(JsonPoolChunk* chunk) {
  if (chunk->bytes == kMaxChunkBytes) {
    std::lock_guard<std::mutex> hold(g_spareLock);
    if (g_spareCount < kSpareChunks) {
      g_spare[g_spareCount++] = chunk;
      return;
    }
  }
  free(chunk);
}

}  // namespace

JsonNodePool::~JsonNodePool() {
  if (chunk_ != nullptr && --chunk_->live == 0) ReleaseChunk(chunk_);
}

void* JsonNodePool::AllocSlow(size_t bytes) {
  if (bytes > nextSize_ / 4) return JsonBlock_Alloc(nullptr, bytes);
  JsonPoolChunk* chunk = TakeChunk(nextSize_);
  if (chunk == nullptr) return JsonBlock_Alloc(nullptr, bytes);
  chunk->live = 1;  // the pool's own hold
  if (chunk_ != nullptr && --chunk_->live == 0) ReleaseChunk(chunk_);
  chunk_ = chunk;
  next_ = reinterpret_cast<char*>(chunk + 1);
  end_ = reinterpret_cast<char*>(chunk) + nextSize_;
  if (nextSize_ < kMaxChunkBytes) nextSize_ *= 2;
  return Alloc(bytes);
}

void* JsonBlock_Alloc(JsonNodePool* pool, size_t bytes) {
  if (pool != nullptr) return pool->Alloc(bytes);
  if (bytes > SIZE_MAX - sizeof(JsonPoolChunk*)) return nullptr;
  auto** prefix = static_cast<JsonPoolChunk**>(malloc(sizeof(JsonPoolChunk*) + bytes));
  if (prefix == nullptr) return nullptr;
  *prefix = nullptr;
  return prefix + 1;
}

void JsonBlock_Free(void* block) {
  if (block == nullptr) return;
  auto** prefix = static_cast<JsonPoolChunk**>(block) - 1;
  JsonPoolChunk* chunk = *prefix;
  if (chunk == nullptr) {
    free(prefix);
  } else if (--chunk->live == 0) {
    ReleaseChunk(chunk);
  }
}

// ---------------------------------------------------------------------------
// Nodes

JsonObject* JsonNode_NewBoolean(JsonNodePool* pool, bool value) {
  JsonObject* node = NewNode(pool, JSON_TYPE_BOOLEAN);
  if (node != nullptr) node->boolean = value ? 1 : 0;
  return node;
}

JsonObject* JsonNode_NewDouble(JsonNodePool* pool, double value) {
  JsonObject* node = NewNode(pool, JSON_TYPE_DOUBLE);
  if (node != nullptr) node->real = value;
  return node;
}

JsonObject* JsonNode_NewInt(JsonNodePool* pool, int32_t value) {
  JsonObject* node = NewNode(pool, JSON_TYPE_INT);
  if (node != nullptr) node->integer = value;
  return node;
}

JsonObject* JsonNode_NewStringN(JsonNodePool* pool, const char* text, size_t length) {
  if (length > size_t(INT32_MAX)) return nullptr;
  auto* node = static_cast<JsonObject*>(JsonBlock_Alloc(pool, sizeof(JsonObject) + length + 1));
  if (node == nullptr) return nullptr;
  node->type = JSON_TYPE_STRING;
  node->refCount = 1;
  node->printBuffer = nullptr;
  node->string = reinterpret_cast<char*>(node + 1);
  if (length > 0) memcpy(node->string, text, length);
  node->string[length] = 0;
  return node;
}

JsonObject* JsonNode_NewObject(JsonNodePool* pool) {
  auto* block = static_cast<ObjectBlock*>(JsonBlock_Alloc(pool, sizeof(ObjectBlock)));
  if (block == nullptr) TableAllocFailed();
  JsonObject* node = &block->node;
  node->type = JSON_TYPE_OBJECT;
  node->refCount = 1;
  node->printBuffer = nullptr;
  block->table = JsonLinkHash();
  block->table.size = kFirstSlots;
  block->table.slots = block->slots;
  ClearSlots(block->slots, kFirstSlots);
  node->object = &block->table;
  return node;
}

JsonObject* JsonNode_NewArray(JsonNodePool* pool) {
  auto* block = static_cast<ArrayBlock*>(JsonBlock_Alloc(pool, sizeof(ArrayBlock)));
  if (block == nullptr) return nullptr;
  JsonObject* node = &block->node;
  node->type = JSON_TYPE_ARRAY;
  node->refCount = 1;
  node->printBuffer = nullptr;
  memset(block->items, 0, sizeof block->items);
  block->list.items = block->items;
  block->list.length = 0;
  block->list.capacity = kFirstItems;
  node->array = &block->list;
  return node;
}

char* JsonNode_CopyKey(JsonNodePool* pool, const char* text, size_t length) {
  if (length >= SIZE_MAX - sizeof(JsonPoolChunk*)) return nullptr;
  auto* key = static_cast<char*>(JsonBlock_Alloc(pool, length + 1));
  if (key == nullptr) return nullptr;
  if (length > 0) memcpy(key, text, length);
  key[length] = 0;
  return key;
}

void JsonNode_ObjectAddOwned(JsonObject* object, char* key, JsonObject* value) {
  if (object == nullptr || object->type != JSON_TYPE_OBJECT || key == nullptr) {
    JsonBlock_Free(key);
    JsonObject_Put(value);
    return;
  }
  JsonLinkHash* t = object->object;
  const uint32_t hash = KeyHash(key);
  if (JsonLinkEntry* old = Table_Find(t, key, hash)) Table_Remove(t, old);
  if (double(t->count) > 0.66 * double(t->size)) Table_Grow(t);
  ++t->inserts;
  Table_Place(t, key, hash, value);
}

JsonObject* JsonObject_NewNull() {
  return NewNode(nullptr, JSON_TYPE_NULL);
}

JsonObject* JsonObject_NewBoolean(bool value) {
  return JsonNode_NewBoolean(nullptr, value);
}

JsonObject* JsonObject_NewDouble(double value) {
  return JsonNode_NewDouble(nullptr, value);
}

JsonObject* JsonObject_NewInt(int32_t value) {
  return JsonNode_NewInt(nullptr, value);
}

JsonObject* JsonObject_NewString(const char* text) {
  if (text == nullptr) text = "";
  return JsonObject_NewStringN(text, strlen(text));
}

JsonObject* JsonObject_NewStringN(const char* text, size_t length) {
  return JsonNode_NewStringN(nullptr, text, length);
}

JsonObject* JsonObject_NewObject() {
  return JsonNode_NewObject(nullptr);
}

JsonObject* JsonObject_NewArray() {
  return JsonNode_NewArray(nullptr);
}

JsonObject* JsonObject_Get(JsonObject* node) {
  if (node != nullptr) ++node->refCount;
  return node;
}

void JsonObject_Put(JsonObject* node) {
  if (node == nullptr) return;
  if (--node->refCount > 0) return;
  FreeNode(node);
}

JsonType JsonObject_GetType(const JsonObject* node) {
  return node != nullptr ? node->type : JSON_TYPE_NULL;
}

bool JsonObject_GetBoolean(const JsonObject* node) {
  if (node == nullptr) return false;
  switch (node->type) {
    case JSON_TYPE_BOOLEAN:
      return node->boolean != 0;
    case JSON_TYPE_DOUBLE:
      return node->real != 0.0;
    case JSON_TYPE_INT:
      return node->integer != 0;
    case JSON_TYPE_STRING:
      return node->string[0] != 0;
    default:
      return false;
  }
}

double JsonObject_GetDouble(const JsonObject* node) {
  if (node == nullptr) return 0.0;
  switch (node->type) {
    case JSON_TYPE_BOOLEAN:
      return node->boolean;
    case JSON_TYPE_DOUBLE:
      return node->real;
    case JSON_TYPE_INT:
      return node->integer;
    case JSON_TYPE_STRING: {
      double d = 0.0;
      return sscanf(node->string, "%lg", &d) == 1 ? d : 0.0;
    }
    default:
      return 0.0;
  }
}

int32_t JsonObject_GetInt(const JsonObject* node) {
  if (node == nullptr) return 0;
  switch (node->type) {
    case JSON_TYPE_BOOLEAN:
      return node->boolean;
    case JSON_TYPE_INT:
      return node->integer;
    case JSON_TYPE_DOUBLE: {
      // Truncation, with values outside the int32 range held at its ends (NaN gives 0).
      const double d = node->real;
      if (std::isnan(d)) return 0;
      if (d >= 2147483647.0) return INT32_MAX;
      if (d <= -2147483648.0) return INT32_MIN;
      return int32_t(d);
    }
    case JSON_TYPE_STRING: {
      char* end = nullptr;
      long long v = strtoll(node->string, &end, 10);
      if (end == node->string) return 0;
      if (v > INT32_MAX) return INT32_MAX;
      if (v < INT32_MIN) return INT32_MIN;
      return int32_t(v);
    }
    default:
      return 0;
  }
}

const char* JsonObject_GetString(JsonObject* node) {
  if (node != nullptr && node->type == JSON_TYPE_STRING) return node->string;
  return JsonObject_ToText(node);
}

void JsonObject_ObjectAdd(JsonObject* object, const char* key, JsonObject* value) {
  if (object == nullptr || object->type != JSON_TYPE_OBJECT || key == nullptr) {
    JsonObject_Put(value);
    return;
  }
  // Copied first: the key may be the very member name the removal of its old entry frees.
  char* copy = JsonNode_CopyKey(nullptr, key, strlen(key));
  if (copy == nullptr) {
    JsonObject_Put(value);
    return;
  }
  JsonNode_ObjectAddOwned(object, copy, value);
}

JsonObject* JsonObject_ObjectGet(const JsonObject* object, const char* key, bool* found) {
  if (found != nullptr) *found = false;
  if (object == nullptr || object->type != JSON_TYPE_OBJECT || key == nullptr) return nullptr;
  JsonLinkEntry* e = Table_Find(object->object, key, KeyHash(key));
  if (e == nullptr) return nullptr;
  if (found != nullptr) *found = true;
  return e->value;
}

bool JsonObject_ObjectDelete(JsonObject* object, const char* key) {
  if (object == nullptr || object->type != JSON_TYPE_OBJECT || key == nullptr) return false;
  JsonLinkEntry* e = Table_Find(object->object, key, KeyHash(key));
  if (e == nullptr) return false;
  Table_Remove(object->object, e);
  return true;
}

const JsonLinkEntry* JsonObject_ObjectFirst(const JsonObject* object) {
  if (object == nullptr || object->type != JSON_TYPE_OBJECT) return nullptr;
  return object->object->head;
}

int32_t JsonObject_ObjectLength(const JsonObject* object) {
  if (object == nullptr || object->type != JSON_TYPE_OBJECT) return 0;
  return object->object->count;
}

void JsonObject_ArrayAdd(JsonObject* array, JsonObject* value) {
  if (array == nullptr || array->type != JSON_TYPE_ARRAY) {
    JsonObject_Put(value);
    return;
  }
  JsonArrayList* a = array->array;
  if (a->length >= a->capacity) {
    if (a->capacity > INT32_MAX / 2) {
      JsonObject_Put(value);
      return;
    }
    const int32_t capacity = a->capacity * 2;
    const bool first = a->items == FirstItems(a);
    auto* items = static_cast<JsonObject**>(
        realloc(first ? nullptr : a->items, size_t(capacity) * sizeof(JsonObject*)));
    if (items == nullptr) {
      JsonObject_Put(value);
      return;
    }
    if (first) memcpy(items, a->items, size_t(a->capacity) * sizeof(JsonObject*));
    memset(items + a->capacity, 0, size_t(capacity - a->capacity) * sizeof(JsonObject*));
    a->items = items;
    a->capacity = capacity;
  }
  a->items[a->length++] = value;
}

int32_t JsonObject_ArrayLength(const JsonObject* array) {
  if (array == nullptr || array->type != JSON_TYPE_ARRAY) return 0;
  return array->array->length;
}

JsonObject* JsonObject_ArrayGet(const JsonObject* array, int32_t index) {
  if (array == nullptr || array->type != JSON_TYPE_ARRAY) return nullptr;
  if (index < 0 || index >= array->array->length) return nullptr;
  return array->array->items[index];
}

const char* JsonObject_ToText(JsonObject* node) {
  if (node == nullptr) return "null";
  if (node->printBuffer == nullptr) {
    node->printBuffer = static_cast<JsonPrintBuffer*>(calloc(1, sizeof(JsonPrintBuffer)));
    if (node->printBuffer == nullptr) return "null";
    JsonPrintBuffer_Init(node->printBuffer);
  } else {
    JsonPrintBuffer_Reset(node->printBuffer);
  }
  Print(node->printBuffer, node);
  return node->printBuffer->bytes != nullptr ? node->printBuffer->bytes : "";
}

void JsonObject_PrintTo(JsonPrintBuffer* buffer, const JsonObject* node) {
  Print(buffer, node);
}
