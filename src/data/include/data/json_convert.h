// Conversions between JSON trees and script values or ds maps and lists, the json_* built-ins
// and the HTTP request header text built from a ds_map.
#pragma once

#include <cstdint>
#include <string>

#include "data/json.h"
#include "runtime/builtins.h"
#include "runtime/value.h"

class CDS_Map;
class CDS_List;
struct KZObjectBase;

// Containers nested deeper than this convert to null (script values can nest without
// bound; the walkers recurse).
inline constexpr int32_t JSON_CONVERT_MAX_DEPTH = 1024;

// Script value -> new tree (caller releases). An undefined value gives a null node; a
// container met again while it is being converted gives null.
JsonObject* Json_FromValue(const RValue& value);
// Map entries in the map's iteration order; keys that are not strings by their text form.
JsonObject* Json_FromDsMap(CDS_Map* map);
JsonObject* Json_FromDsList(CDS_List* list);
// Every set variable of a struct except methods, under its name.
JsonObject* Struct_ToJsonObject(KZObjectBase* object);

// The map's JSON text into `text`; false (text untouched) when the number names no map.
bool Json_DsMapToText(int32_t map, std::string& text);
// Parses text into a new map (map < 0: its number is returned) or into the existing map
// (map >= 0: -1 is returned); -1 when the text does not parse to an object.
int32_t Json_TextToDsMap(const char* text, int32_t map);
// New ds_map / ds_list filled from an object / array; returns its number (-1 for a node of
// another type).
int32_t Json_ToNewDsMap(const JsonObject* object);
int32_t Json_ToNewDsList(const JsonObject* array);
void Json_FillDsMap(const JsonObject* object, CDS_Map* map);
void Json_FillDsList(const JsonObject* array, CDS_List* list);
// Tree -> script value (structs, arrays, reals, strings, int64 from "@i64@...$i64$").
void Json_ToValue(RValue& out, const JsonObject* node);
// Appends the text that printing Json_FromValue(value) gives, written straight from the value
// without the tree (the same walk, guards and member order).
void Json_WriteValue(JsonPrintBuffer* buffer, const RValue& value);
// A print buffer for a scope (freed however the scope ends, a runtime error's unwinding too).
struct JsonTextBuffer {
  JsonPrintBuffer buffer;
  JsonTextBuffer() { JsonPrintBuffer_Init(&buffer); }
  ~JsonTextBuffer() { JsonPrintBuffer_Free(&buffer); }
  JsonTextBuffer(const JsonTextBuffer&) = delete;
  JsonTextBuffer& operator=(const JsonTextBuffer&) = delete;
  const char* Text() const { return buffer.bytes != nullptr ? buffer.bytes : ""; }
};

// The request header lines "key: value\r\n" of a ds_map (empty for no map). When bodyLength
// is given, a "Content-Length" entry that is a non-negative integer smaller than *bodyLength
// (or any such entry when *bodyLength < 0) lowers it; the entry's line carries *bodyLength.
std::string Http_BuildRequestHeaders(int32_t map, int64_t* bodyLength);
// False, with the offending name, when an entry's name or value holds a carriage return or a
// line feed, or its name is empty or holds ':' (header lines a peer would read otherwise).
bool Http_RequestHeadersValid(int32_t map, std::string* badName);

// json_encode, json_decode, json_stringify, json_parse.
const BuiltinListEntry* Function_JsonList(int32_t* count);
void Function_Json_Register();
BuiltinRoutine Json_FindRoutine(const char* name);
