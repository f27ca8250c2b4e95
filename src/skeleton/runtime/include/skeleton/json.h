// The runtime's own JSON reader: a zero-terminated text into a tree of Json nodes, with
// case-insensitive member lookups and defaults. The skeleton reader is its only user.
#pragma once

#include <cstdint>

namespace skel {

enum JsonType : int32_t {
  Json_False = 0,
  Json_True = 1,
  Json_NULL = 2,
  Json_Number = 3,
  Json_String = 4,
  Json_Array = 5,
  Json_Object = 6,
};

// A node owns its texts, its children and, through next, the siblings after it. Fields a kind
// does not set stay 0 or null (nodes are allocated zeroed).
struct Json {
  Json* next;          // next sibling, or null
  Json* child;         // first child of an array or object
  int32_t type;        // JsonType
  int32_t size;        // children of an array or object
  char* valueString;   // a string node's text
  int32_t valueInt;    // the number truncated toward zero (saturated to 32 bits); 1 for true
  float valueFloat;    // the number in single precision
  char* name;          // member name inside an object
};

// Arrays and objects nest at most this deep; the opening character one level deeper fails the
// parse (an explicit stack is not needed: recursion stays this shallow).
constexpr int32_t kJsonMaxDepth = 256;

// The root of the tree, or null (null text, a parse failure, or an allocation the hooks could
// not give). Text after the first complete value is ignored.
Json* Json_Create(const char* text);
// Frees node, its texts and children, then every later sibling.
void Json_Dispose(Json* node);
// Where the last parse failed (a pointer into its text), null after a success or when the
// failure was an allocation.
const char* Json_GetError();
// The first child whose name equals name, ignoring ASCII case; an unnamed child matches only a
// null name.
Json* Json_GetItem(Json* object, const char* name);
// The item's text (null when it is not a string), or def without the item.
const char* Json_GetString(Json* object, const char* name, const char* def);
// The item's float (0 when it is not a number), or def without the item.
float Json_GetFloat(Json* object, const char* name, float def);
// The item's int (1 for true, 0 for anything that is neither a number nor true), or def.
int32_t Json_GetInt(Json* object, const char* name, int32_t def);

}  // namespace skel
