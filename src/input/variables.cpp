// The keyboard and mouse built-in variables: numbers as reals, keyboard_lastchar and
// keyboard_string as UTF-8 text; and event_data, which the gesture delivery sets.
#include "input/variables.h"

#include "data/ds.h"
#include "input/input.h"
#include "runtime/utf8.h"
#include "runtime/value.h"

namespace {

bool GetKey(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, IO_GetKey());
  return true;
}
bool SetKey(CInstance*, int32_t, RValue* in) {
  const int32_t v = RValue_ToInt32(*in);
  if (v >= 0) IO_SetKey(static_cast<uint32_t>(v));
  return true;
}
bool GetLastKey(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, IO_GetLastKey());
  return true;
}
bool SetLastKey(CInstance*, int32_t, RValue* in) {
  IO_SetLastKey(RValue_ToInt32(*in));
  return true;
}
bool GetLastChar(CInstance*, int32_t, RValue* out) {
  const int32_t c = IO_GetLastChar();
  char text[8] = {};
  if (c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
    char* p = text;
    Utf8_Encode(&p, static_cast<uint32_t>(c));
  }
  RValue_SetString(*out, text);
  return true;
}
// Only a string sets it (from its first byte; an empty one sets 0); any other value changes
// nothing.
bool SetLastChar(CInstance*, int32_t, RValue* in) {
  if (in->Kind() != VALUE_STRING) return true;
  const char* text = RValue_StringOrEmpty(*in);
  IO_SetLastChar(static_cast<int8_t>(text[0]));
  return true;
}
bool GetString(CInstance*, int32_t, RValue* out) {
  RValue_SetString(*out, IO_GetKeyboardString());
  return true;
}
bool SetString(CInstance*, int32_t, RValue* in) {
  IO_SetKeyboardString(in->Kind() == VALUE_STRING ? RValue_StringOrEmpty(*in) : nullptr);
  return true;
}
bool GetButton(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, IO_GetMouseButton(0));
  return true;
}
bool SetButton(CInstance*, int32_t, RValue* in) {
  IO_SetMouseButton(RValue_ToInt32(*in), 0);
  return true;
}
bool GetLastButton(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, IO_GetMouseLastButton(0));
  return true;
}
bool SetLastButton(CInstance*, int32_t, RValue* in) {
  IO_SetMouseLastButton(RValue_ToInt32(*in), 0);
  return true;
}

// event_data: the map of the data-carrying event being performed, -1 outside; read-only.
bool GetEventData(CInstance*, int32_t, RValue* out) {
  RValue_SetReal(*out, DS_EventDataHandle());
  return true;
}
bool SetReadOnly(CInstance*, int32_t, RValue*) {
  return false;
}

constexpr BuiltinAccessor kAccessors[] = {
    {"keyboard_key", GetKey, SetKey},
    {"keyboard_lastkey", GetLastKey, SetLastKey},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", GetString, SetString},
    {"mouse_button", GetButton, SetButton},
    {"mouse_lastbutton", GetLastButton, SetLastButton},
    {"event_data", GetEventData, SetReadOnly},
};

}  // namespace

void IO_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  Variable_FindAccessor(kAccessors, name, getter, setter);
}
