// String objects: the wrapper with one index member per UTF-16 code unit, the
// String constructor with fromCharCode, and the prototype's text members.
// Positions count UTF-16 code units of the UTF-8 text.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <utf8proc.h>

#include "js/library/library_internal.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/js_string.h"
#include "runtime/object.h"
#include "runtime/utf8.h"
#include "runtime/variable_names.h"

using namespace js;

namespace {

constexpr const char* kUtf16Name = "[[PrimitiveValue_UTF16]]";

// The UTF-16 view a String object owns, read in place (a copy of the member
// would own it too).
const C_UTF16String* Utf16Of(KZObjectBase* object) {
  const int32_t id = Variable_FindSlotId(kUtf16Name);
  const RValue* cell = id >= 0 ? object->FindVariable(id) : nullptr;
  if (cell == nullptr || cell->Kind() != VALUE_PTR || cell->ptr == nullptr) return nullptr;
  return static_cast<const C_UTF16String*>(static_cast<OwnedPointer*>(cell->ptr));
}

void AppendUtf8(std::string& out, uint32_t code) {
  char bytes[4];
  char* p = bytes;
  Utf8_Encode(&p, code);
  out.append(bytes, static_cast<size_t>(p - bytes));
}

// One UTF-16 unit as text: the empty text for 0, a lone surrogate on its own.
void UnitText(RValue& result, uint32_t unit) {
  std::string text;
  if (unit != 0) AppendUtf8(text, unit);
  RValue_SetString(result, text.c_str());
}

const RValue& ArgumentOr(int32_t argc, RValue* args, int32_t i, const RValue& fallback) {
  return i < argc ? args[i] : fallback;
}

bool IsGiven(int32_t argc, RValue* args, int32_t i) {
  return i < argc && args[i].Kind() != VALUE_UNDEFINED;
}

// S: ToString of this as an object value.
bool ThisText(CInstance* self, RValue& text) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return false;
  RValue value;
  SetObject(value, object);
  return F_JS_ToString(text, value) == 0;
}

bool ArgumentText(int32_t argc, RValue* args, int32_t i, RValue& text) {
  RValue undefined;
  return F_JS_ToString(text, ArgumentOr(argc, args, i, undefined)) == 0;
}

void StringGetOwnProperty(KZObjectBase* object, RValue& out, const char* name) {
  JS_GetOwnPropertyDefault(object, out, name);
  if (out.Kind() != VALUE_UNSET && out.Kind() != VALUE_UNDEFINED) return;
  // An index: the text of |ToInteger(name)| must give the name back.
  RValue nameValue;
  RValue_SetString(nameValue, name);
  RValue integer;
  out.Free();
  RValue_SetUnset(out);
  if (F_JS_ToInteger(integer, nameValue) != 0) return;
  RValue magnitude = RValue_Real(std::fabs(RValue_ToReal(integer)));
  RValue text;
  if (F_JS_ToString(text, magnitude) != 0 || strcmp(RValue_StringOrEmpty(text), name) != 0)
    return;
  const double n = RValue_ToReal(integer);
  const C_UTF16String* units = Utf16Of(object);
  if (units != nullptr && n < units->length()) {
    UnitText(out, units->units()[static_cast<int32_t>(n)]);
    out.flags = PROPERTY_ENUMERABLE;
  } else {
    out.kind = VALUE_UNDEFINED;
  }
}

void StringToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = SelfObject(self);
  RValue value;
  if (object == nullptr || !ClassIs(object, "String") || !PrimitiveValue(self, value)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  F_JS_ToString(result, value);
}

void StringAsFunction(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args) {
  JS_String_constructor(result, self, other, argc, args);
}

void ConstructString(RValue& result, KZObjectBase*, KZObjectBase*, int32_t argc, RValue* args) {
  RValue text;
  if (argc > 0) {
    const int status = F_JS_ToString(text, args[0]);
    if (status == 2) return;
    if (status != 0) {
      JS_ThrowTypeError("Could not convert argument to a string in new String");
      return;
    }
  } else {
    RValue_SetString(text, "");
  }
  JS_NewStringObject(result, text);
}

void CharAt(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args, bool code) {
  RValue text;
  if (!ThisText(self, text)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue undefined;
  const int32_t position = IntegerOf(ArgumentOr(argc, args, 0, undefined));
  const uint32_t unit = position < 0 ? 0 : Utf8_CodeUnitAt(text, position);
  if (code)
    RValue_SetReal(result, unit);
  else
    UnitText(result, unit);
}

void StringCharAt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  CharAt(result, self, other, argc, args, false);
}

void StringCharCodeAt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args) {
  CharAt(result, self, other, argc, args, true);
}

void StringConcat(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  if (!ThisText(self, text)) return;
  std::string out = RValue_StringOrEmpty(text);
  for (int32_t i = 0; i < argc; ++i) {
    RValue piece;
    if (F_JS_ToString(piece, args[i]) != 0) return;
    out += RValue_StringOrEmpty(piece);
  }
  RValue_SetString(result, out.c_str());
}

void StringIndexOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text, search;
  if (!ThisText(self, text) || !ArgumentText(argc, args, 0, search)) return;
  const C_UTF16String u(RValue_StringOrEmpty(text));
  const C_UTF16String v(RValue_StringOrEmpty(search));
  int32_t start = argc > 1 ? IntegerOf(args[1]) : 0;
  start = start < 0 ? 0 : start > u.length() ? u.length() : start;
  if (v.length() == 0) {
    RValue_SetReal(result, start);
    return;
  }
  RValue_SetReal(result, start >= u.length() ? -1 : u.IndexOf(v, start));
}

void StringLastIndexOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text, search;
  if (!ThisText(self, text) || !ArgumentText(argc, args, 0, search)) return;
  const C_UTF16String u(RValue_StringOrEmpty(text));
  const C_UTF16String v(RValue_StringOrEmpty(search));
  int64_t start = argc > 1 ? IntegerOf(args[1]) : u.length();
  start = std::min<int64_t>(start, int64_t{u.length()} - v.length());
  int32_t found = -1;
  for (int64_t k = start; k >= 0 && found < 0; --k) {
    if (v.length() == 0 ||
        memcmp(u.units() + k, v.units(), sizeof(uint16_t) * static_cast<size_t>(v.length())) == 0)
      found = static_cast<int32_t>(k);
  }
  RValue_SetReal(result, found);
}

void StringLocaleCompare(RValue& result, CInstance* self, CInstance*, int32_t argc,
                         RValue* args) {
  RValue text, that;
  if (!ThisText(self, text) || !ArgumentText(argc, args, 0, that)) return;
  const int c = strcmp(RValue_StringOrEmpty(text), RValue_StringOrEmpty(that));  // unsigned bytes
  RValue_SetReal(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

// The two positions of slice or substring; negative ones counted from the end
// (slice) or clamped to 0 (substring).
void Range(int32_t argc, RValue* args, int32_t length, bool fromEnd, int32_t* start,
           int32_t* end) {
  RValue undefined;
  auto place = [&](int32_t v) {
    if (v < 0) return fromEnd ? std::max(length + v, 0) : 0;
    return std::min(v, length);
  };
  *start = place(IntegerOf(ArgumentOr(argc, args, 0, undefined)));
  *end = IsGiven(argc, args, 1) ? place(IntegerOf(args[1])) : length;
}

void StringSlice(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  if (!ThisText(self, text)) return;
  const C_UTF16String u(RValue_StringOrEmpty(text));
  int32_t start, end;
  Range(argc, args, u.length(), true, &start, &end);
  u.ToUtf8(result, start, end > start ? end - start : 0);
}

void StringSubstring(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  if (!ThisText(self, text)) return;
  const C_UTF16String u(RValue_StringOrEmpty(text));
  int32_t start, end;
  Range(argc, args, u.length(), false, &start, &end);
  if (start > end) std::swap(start, end);
  u.ToUtf8(result, start, end - start);
}

void MapCase(RValue& result, CInstance* self, bool lower) {
  RValue text;
  if (!ThisText(self, text)) return;
  const char* p = RValue_StringOrEmpty(text);
  std::string out;
  out.reserve(strlen(p));
  while (*p != '\0') {
    uint32_t code = Utf8_DecodeStep(&p);
    if (code <= 0x10FFFF) {
      const auto mapped = lower ? utf8proc_tolower(static_cast<utf8proc_int32_t>(code))
                                : utf8proc_toupper(static_cast<utf8proc_int32_t>(code));
      code = static_cast<uint32_t>(mapped);
    }
    AppendUtf8(out, code);
  }
  RValue_SetString(result, out.c_str());
}

void StringToLowerCase(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  MapCase(result, self, true);
}

void StringToUpperCase(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  MapCase(result, self, false);
}

// The white space trim drops (U+000B and U+FEFF are kept).
bool IsTrimSpace(uint32_t code) {
  switch (code) {
    case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

void StringTrim(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  RValue text;
  if (!ThisText(self, text)) return;
  const char* p = RValue_StringOrEmpty(text);
  std::string out;
  size_t keep = 0;
  while (*p != '\0') {
    const uint32_t code = Utf8_DecodeStep(&p);
    if (out.empty() && IsTrimSpace(code)) continue;
    AppendUtf8(out, code);
    if (!IsTrimSpace(code)) keep = out.size();
  }
  out.resize(keep);
  RValue_SetString(result, out.c_str());
}

// ToUint16 of an argument; 0, NaN and the infinities give 0.
uint32_t CodeUnitArgument(const RValue& value) {
  RValue number;
  if (F_JS_ToNumber(number, value) != 0) return 0;
  return JS_DoubleToUint32Bits(RValue_ToReal(number)) & 0xFFFF;
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void JS_String_fromCharCode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string out;
  out.reserve(static_cast<size_t>(argc) * 4);
  for (int32_t i = 0; i < argc; ++i) {
    uint32_t c = CodeUnitArgument(args[i]);
    // A high surrogate takes the next unit: a low one completes the pair,
    // another high one starts again, anything else replaces it.
    while (IsHighSurrogate(c) && i + 1 < argc) {
      const uint32_t d = CodeUnitArgument(args[++i]);
      if (IsLowSurrogate(d)) {
        c = ((c - 0xD7C0) << 10) | (d - 0xDC00);
        break;
      }
      c = d;
    }
    if (c == 0) break;  // the text ends at its first zero
    AppendUtf8(out, c);
  }
  RValue_SetString(result, out.c_str());
}

bool JS_NewStringObject(RValue& out, const RValue& text) {
  KZObjectBase* prototype = JS_State().stringPrototype;
  if (prototype == nullptr) return false;
  RValue kept;
  kept.CopyFrom(text);
  KZObjectBase* wrapper = NewWrapperObject(out, prototype, "String");
  GCRootScope keep(wrapper);
  wrapper->Extras().getOwnProperty = reinterpret_cast<void*>(&StringGetOwnProperty);
  JS_SetMember(wrapper, "[[PrimitiveValue]]", kept, kLibraryHidden);
  auto* units = new C_UTF16String(RValue_StringOrEmpty(kept));
  const int32_t length = units->length();
  RValue pointer;
  pointer.kind = VALUE_PTR;
  pointer.ptr = static_cast<OwnedPointer*>(units);
  JS_SetMember(wrapper, kUtf16Name, pointer, VALUE_FLAG_OWNED);
  char name[16];
  for (int32_t i = 0; i < length; ++i) {
    snprintf(name, sizeof name, "%d", i);
    JS_SetMember(wrapper, name, RValue(), PROPERTY_ENUMERABLE | kLibraryMember);
  }
  JS_SetMember(wrapper, "length", RValue_Real(length), kLibraryHidden);
  return true;
}

void JS_InitStringPrototype() {
  KZObjectBase* prototype = NewLibraryPrototype("[[String]]");
  JS_SetMember(prototype, "[[PrimitiveValue]]", RValue_String(""), kLibraryHidden);
  const struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t length;
  } members[] = {
      {"toString", StringToString, 0},       {"valueOf", StringToString, 0},
      {"charAt", StringCharAt, 1},           {"charCodeAt", StringCharCodeAt, 1},
      {"concat", StringConcat, 1},           {"indexOf", StringIndexOf, 1},
      {"lastIndexOf", StringLastIndexOf, 1}, {"localeCompare", StringLocaleCompare, 1},
      {"slice", StringSlice, 2},             {"substring", StringSubstring, 2},
      {"toLowerCase", StringToLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
      {"toUpperCase", StringToUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
      {"trim", StringTrim, 0},
  };
  for (const auto& m : members)
    AddLibraryFunction(prototype, m.name, m.routine, m.length, kLibraryMember);
  KZObjectBase* constructor = NewLibraryConstructor(StringAsFunction, ConstructString, prototype,
                                                    "String", kLibraryHidden);
  JS_SetMember(constructor, "length", RValue_Real(1), kLibraryHidden);
  JS_FunctionPrototypeSlot(constructor)->flags = kLibraryHidden;
  AddLibraryFunction(constructor, "fromCharCode", JS_String_fromCharCode, 1, kLibraryHidden);
  JS_State().stringPrototype = prototype;
}
