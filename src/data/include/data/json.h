// The JSON object library: reference-counted JsonObject trees (null, boolean, double, int,
// object, array, string), the tokener that turns UTF-8 text into a tree, and the printer.
// It allocates from the C heap, never from the runtime's memory manager.
#pragma once

#include <cstddef>
#include <cstdint>

enum JsonType : int32_t {
  JSON_TYPE_NULL = 0,
  JSON_TYPE_BOOLEAN = 1,
  JSON_TYPE_DOUBLE = 2,
  JSON_TYPE_INT = 3,
  JSON_TYPE_OBJECT = 4,
  JSON_TYPE_ARRAY = 5,
  JSON_TYPE_STRING = 6,
  JSON_TYPE_COUNT
};

// Parse results: 0 success (the node may be absent for a JSON null), else the failure.
enum JsonError : int32_t {
  JSON_OK = 0,
  JSON_ERROR_DEPTH = 2,
  JSON_ERROR_END_OF_TEXT = 3,
  JSON_ERROR_UNEXPECTED = 4,
  JSON_ERROR_NULL = 5,
  JSON_ERROR_BOOLEAN = 6,
  JSON_ERROR_NUMBER = 7,
  JSON_ERROR_ARRAY = 8,
  JSON_ERROR_KEY_NAME = 9,
  JSON_ERROR_KEY_SEPARATOR = 10,
  JSON_ERROR_VALUE_SEPARATOR = 11,
  JSON_ERROR_STRING = 12,
  JSON_ERROR_COMMENT = 13,
  JSON_ERROR_COUNT
};

// Arrays and objects nest at most this deep in parsed text (levels 0..31).
inline constexpr int32_t JSON_MAX_DEPTH = 32;

// Growable text. Invariant: bytes[used] == 0 and used < capacity once allocated.
struct JsonPrintBuffer {
  char* bytes = nullptr;  // C-heap block of `capacity` bytes
  int32_t capacity = 0;   // bytes allocated (32 at first)
  int32_t used = 0;       // text length before the terminator
};

struct JsonObject;

// Growable pointer list of an array node. Invariant: length <= capacity; slots at or beyond
// length are null.
struct JsonArrayList {
  JsonObject** items = nullptr;  // capacity slots (absent nodes are null)
  int32_t length = 0;            // items in use
  int32_t capacity = 0;          // slots allocated (32 at first, doubling)
};

// One slot of an object table; key == JSON_KEY_EMPTY or JSON_KEY_DELETED marks a free slot.
struct JsonLinkEntry {
  char* key;            // owned copy of the member name, or a marker
  JsonObject* value;    // owned reference (null for a JSON null)
  JsonLinkEntry* next;  // next member in insertion order
  JsonLinkEntry* prev;  // previous member in insertion order
};

// The member table of an object node: open addressing with linear probing plus an
// insertion-ordered list through the entries. Invariants: count live entries are linked from
// head to tail in insertion order; count <= 0.66 x size after every insert's rebuild.
struct JsonLinkHash {
  int32_t size = 0;        // slots (16 for a new object)
  int32_t count = 0;       // live entries
  int32_t collisions = 0;  // statistics only
  int32_t resizes = 0;
  int32_t lookups = 0;
  int32_t inserts = 0;
  int32_t deletes = 0;
  JsonLinkEntry* head = nullptr;   // first member in insertion order
  JsonLinkEntry* tail = nullptr;   // last member in insertion order
  JsonLinkEntry* slots = nullptr;  // `size` entries
};

// A JSON value. Invariant: refCount >= 1 while reachable; the payload matches `type`.
struct JsonObject {
  JsonType type;                 // the kind of value
  int32_t refCount;              // 1 at creation
  JsonPrintBuffer* printBuffer;  // made by the first ToText, reused afterwards
  union {
    int32_t boolean;       // 0 or 1
    double real;           // JSON_TYPE_DOUBLE
    int32_t integer;       // JSON_TYPE_INT
    JsonLinkHash* object;  // JSON_TYPE_OBJECT
    JsonArrayList* array;  // JSON_TYPE_ARRAY
    char* string;          // JSON_TYPE_STRING: owned, NUL-terminated
  };
};

// ---------------------------------------------------------------------------
// Nodes (reference count 1; null only when the C heap is exhausted)

JsonObject* JsonObject_NewNull();
JsonObject* JsonObject_NewBoolean(bool value);
JsonObject* JsonObject_NewDouble(double value);
JsonObject* JsonObject_NewInt(int32_t value);
// Copies the text (null reads as "").
JsonObject* JsonObject_NewString(const char* text);
// Copies `length` bytes and terminates them.
JsonObject* JsonObject_NewStringN(const char* text, size_t length);
JsonObject* JsonObject_NewObject();
JsonObject* JsonObject_NewArray();

// Adds a reference (null ignored) and returns the node.
JsonObject* JsonObject_Get(JsonObject* node);
// Drops a reference (null ignored); the last one frees the node and its children.
void JsonObject_Put(JsonObject* node);

// The node's type; an absent node is JSON_TYPE_NULL.
JsonType JsonObject_GetType(const JsonObject* node);
bool JsonObject_GetBoolean(const JsonObject* node);
double JsonObject_GetDouble(const JsonObject* node);
int32_t JsonObject_GetInt(const JsonObject* node);
// A string node's bytes; any other node's JSON text (owned by the node).
const char* JsonObject_GetString(JsonObject* node);

// Replaces a member of that key (releasing its value), then appends key and value at the end
// of the order. Takes over the caller's reference to value.
void JsonObject_ObjectAdd(JsonObject* object, const char* key, JsonObject* value);
// The member's value (no reference added) or null; *found tells a JSON null from absence.
JsonObject* JsonObject_ObjectGet(const JsonObject* object, const char* key, bool* found = nullptr);
// Removes a member; false when absent.
bool JsonObject_ObjectDelete(JsonObject* object, const char* key);
// The first member in insertion order (follow ->next), or null.
const JsonLinkEntry* JsonObject_ObjectFirst(const JsonObject* object);
int32_t JsonObject_ObjectLength(const JsonObject* object);

// Appends (takes over the reference; null stores a JSON null).
void JsonObject_ArrayAdd(JsonObject* array, JsonObject* value);
int32_t JsonObject_ArrayLength(const JsonObject* array);
// The item (no reference added); null at or beyond the length.
JsonObject* JsonObject_ArrayGet(const JsonObject* array, int32_t index);

// Prints the node into its own print buffer and returns the text (valid until the node is
// printed again or freed). An absent node gives "null".
const char* JsonObject_ToText(JsonObject* node);
// Appends the node's text to a caller's buffer.
void JsonObject_PrintTo(JsonPrintBuffer* buffer, const JsonObject* node);

// ---------------------------------------------------------------------------
// Number texts

// Room a number text needs, its terminating NUL not included and not written.
constexpr int32_t JSON_NUMBER_TEXT_MAX = 128;
// A real as the printer writes it: exactly the text of "%.32g"; returns its length.
int32_t Json_FormatDouble(double d, char* out);
// A whole number in decimal; returns its length.
int32_t Json_FormatInt(int64_t v, char* out);

// ---------------------------------------------------------------------------
// Print buffers

void JsonPrintBuffer_Init(JsonPrintBuffer* buffer);
void JsonPrintBuffer_Reset(JsonPrintBuffer* buffer);
void JsonPrintBuffer_Free(JsonPrintBuffer* buffer);
void JsonPrintBuffer_Append(JsonPrintBuffer* buffer, const char* bytes, int32_t length);
// The printer's pieces: a text's escaped bytes up to its first NUL (no quotes), and a real as
// the printer writes a double node ("%.32g", with ".0" when that has no point).
void JsonPrintBuffer_AppendEscaped(JsonPrintBuffer* buffer, const char* text);
void JsonPrintBuffer_AppendDouble(JsonPrintBuffer* buffer, double d);

// ---------------------------------------------------------------------------
// Parsing

// Parses UTF-8 text up to its first NUL byte. Returns the tree (null for a JSON null) with
// *error = JSON_OK, or null with the failure in *error. Nesting is bounded (JSON_MAX_DEPTH)
// and the tokener keeps its own stack, so no text can exhaust the machine stack.
JsonObject* Json_Parse(const char* text, JsonError* error);
// The same over at most `length` bytes (an earlier NUL still ends the text).
JsonObject* Json_ParseN(const char* text, size_t length, JsonError* error);
// As Json_ParseN; *stop becomes the byte offset where the tokener stopped (just past the
// value when it succeeded, so the caller can tell trailing text).
JsonObject* Json_ParseUntil(const char* text, size_t length, JsonError* error, size_t* stop);
