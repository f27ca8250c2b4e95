// The Number prototype and constructor: wrapper objects and the conversions
// to text in other radices and in printf's fixed, exponential and general forms.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "js/library/library_internal.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/js_number.h"
#include "runtime/object.h"

using namespace js;

namespace {

bool IsNumber(CInstance* self) {
  KZObjectBase* object = SelfObject(self);
  return object != nullptr && ClassIs(object, "Number");
}

// v of a Number object; the TypeError "NoMessage" when self holds none.
bool SelfNumber(CInstance* self, double* out) {
  RValue value;
  if (!PrimitiveValue(self, value)) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  *out = RValue_ToReal(value);
  return true;
}

void ShortestText(RValue& result, double v) {
  RValue number = RValue_Real(v);
  F_JS_ToString(result, number);
}

// printf of one double with a precision, into a buffer as long as the text needs.
void PrintInto(RValue& result, const char* format, int precision, double v) {
  const int length = snprintf(nullptr, 0, format, precision, v);
  if (length < 0) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  snprintf(text.data(), text.size(), format, precision, v);
  text.resize(static_cast<size_t>(length));
  RValue_SetString(result, text.c_str());
}

// ToInteger of an argument as an int, clamped so a range test stays valid.
bool IntegerArgument(const RValue& argument, int* out) {
  RValue integer;
  if (F_JS_ToInteger(integer, argument) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  const double d = RValue_ToReal(integer);
  *out = d < -1000.0 ? -1000 : d > 1000.0 ? 1000 : static_cast<int>(d);
  return true;
}

bool IsUndefinedArgument(int32_t argc, RValue* args) {
  return argc < 1 || args[0].Kind() == VALUE_UNDEFINED;
}

void NumberToString(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (!IsNumber(self)) {
    JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    return;
  }
  double v;
  if (!SelfNumber(self, &v)) return;
  int32_t radix = 10;
  if (argc == 1 && args[0].Kind() != VALUE_UNDEFINED) {
    RValue integer;
    if (F_JS_ToInteger(integer, args[0]) != 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    radix = static_cast<int32_t>(JS_DoubleToUint32Bits(RValue_ToReal(integer)));
  }
  if (radix == 10) {
    ShortestText(result, v);
    return;
  }
  if (radix < 2 || radix > 36) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  if (std::isnan(v)) {
    RValue_SetString(result, "NaN");
    return;
  }
  if (std::isinf(v)) {
    ShortestText(result, v);
    return;
  }
  std::string text;
  if (v < 0) text.push_back('-');
  const double magnitude = std::fabs(v);
  const double whole = std::floor(magnitude);
  std::string digits;
  Number_FormatIntegerDigits(whole, digits, radix);
  text += digits;
  const double fraction = magnitude - whole;
  if (fraction != 0) {
    Number_FormatFractionDigits(fraction, digits, radix);
    text.push_back('.');
    text += digits;
  }
  RValue_SetString(result, text.c_str());
}

void NumberToLocaleString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  double v;
  if (!IsNumber(self)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (SelfNumber(self, &v)) ShortestText(result, v);
}

void NumberValueOf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  double v;
  if (!IsNumber(self)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (SelfNumber(self, &v)) RValue_SetReal(result, v);
}

void NumberToFixed(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  int digits = 0;
  if (argc >= 1 && !IntegerArgument(args[0], &digits)) return;
  if (digits < 0 || digits > 20) {
    JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    return;
  }
  double v;
  if (!SelfNumber(self, &v)) return;
  if (std::isnan(v)) {
    RValue_SetString(result, "NaN");
  } else if (v >= 1e21) {
    ShortestText(result, v);
  } else {
    PrintInto(result, "%.*f", digits, v);
  }
}

void NumberToExponential(RValue& result, CInstance* self, CInstance*, int32_t argc,
                         RValue* args) {
  int digits = 5;
  if (!IsUndefinedArgument(argc, args) && !IntegerArgument(args[0], &digits)) return;
  if (digits < 0 || digits > 20) {
    JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    return;
  }
  double v;
  if (!SelfNumber(self, &v)) return;
  if (std::isnan(v))
    RValue_SetString(result, "NaN");
  else
    PrintInto(result, "%.*e", digits, v);
}

void NumberToPrecision(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  double v;
  if (IsUndefinedArgument(argc, args)) {
    if (!SelfNumber(self, &v)) return;
    if (std::isnan(v))
      RValue_SetString(result, "NaN");
    else
      ShortestText(result, v);
    return;
  }
  int precision = 0;
  if (!IntegerArgument(args[0], &precision)) return;
  if (precision < 1 || precision > 20) {
    JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    return;
  }
  if (!SelfNumber(self, &v)) return;
  if (std::isnan(v)) {
    RValue_SetString(result, "NaN");
    return;
  }
  PrintInto(result, "%.*g", precision, v);
  const std::string text = RValue_StringOrEmpty(result);
  const int length = static_cast<int>(text.size());
  if (precision > length && text.find('.') == std::string::npos)
    PrintInto(result, "%.*f", precision - length, v);
}

void NumberConstructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    RValue_SetReal(result, 0);
    return;
  }
  RValue number;
  if (F_JS_ToNumber(number, args[0]) != 0) {
    JS_ThrowTypeError("Could not convert to a number");
    return;
  }
  // The conversion's own kind: a hexadecimal text past 32 bits stays an int64.
  result.Free();
  result.CopyFrom(number);
}

void ConstructNumber(RValue& result, KZObjectBase*, KZObjectBase*, int32_t argc, RValue* args) {
  double v = 0;
  RValue number;
  if (argc >= 1 && F_JS_ToNumber(number, args[0]) == 0) v = RValue_ToReal(number);
  JS_NewNumberObject(result, v);
}

double FromBits(uint64_t bits) {
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

bool JS_NewNumberObject(RValue& out, double value) {
  KZObjectBase* prototype = JS_State().numberPrototype;
  if (prototype == nullptr) return false;
  KZObjectBase* wrapper = NewWrapperObject(out, prototype, "Number");
  JS_SetMember(wrapper, "[[PrimitiveValue]]", RValue_Real(value), kLibraryHidden);
  return true;
}

void JS_InitNumberPrototype() {
  KZObjectBase* prototype = NewLibraryPrototype("Number");
  const struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t length;
  } members[] = {{"toString", NumberToString, 0},           {"toLocaleString", NumberToLocaleString, 0},
                 {"valueOf", NumberValueOf, 0},             {"toFixed", NumberToFixed, 1},
                 {"toExponential", NumberToExponential, 1}, {"toPrecision", NumberToPrecision, 1}};
  for (const auto& m : members)
    AddLibraryFunction(prototype, m.name, m.routine, m.length, kLibraryMember);
  JS_SetMember(prototype, "[[PrimitiveValue]]", RValue_Real(0), kLibraryHidden);
  KZObjectBase* constructor =
      NewLibraryConstructor(NumberConstructor, ConstructNumber, prototype, "Number", kLibraryHidden);
  const struct {
    const char* name;
    uint64_t bits;
  } constants[] = {{"length", 0},
                   {"MAX_VALUE", UINT64_C(0x7FEFFFFFFFFFFFFF)},
                   {"MIN_VALUE", UINT64_C(0x0000000000000001)},
                   {"NaN", UINT64_C(0x7FFFFFFFFFFFFFFF)},
                   {"NEGATIVE_INFINITY", UINT64_C(0xFFF0000000000000)},
                   {"POSITIVE_INFINITY", UINT64_C(0x7FF0000000000000)}};
  for (const auto& c : constants)
    JS_SetMember(constructor, c.name, RValue_Real(FromBits(c.bits)), kLibraryHidden);
  if (KZObjectBase* objectPrototype = JS_State().objectPrototype) {
    constructor->prototype = objectPrototype;
    GC_WriteBarrier(constructor, objectPrototype);
  }
  JS_State().numberPrototype = prototype;
}

void JS_InstallObjectLibrary() {
  JS_SetPrototypeStep(JSPrototypeKind::kArray, JS_InitArrayPrototype);
  JS_SetPrototypeStep(JSPrototypeKind::kString, JS_InitStringPrototype);
  JS_SetPrototypeStep(JSPrototypeKind::kMath, JS_InitMathObject);
  JS_SetPrototypeStep(JSPrototypeKind::kBoolean, JS_InitBooleanPrototype);
  JS_SetPrototypeStep(JSPrototypeKind::kNumber, JS_InitNumberPrototype);
  JS_SetPrototypeStep(JSPrototypeKind::kDate, JS_InitDatePrototype);
  JS_SetPrototypeStep(JSPrototypeKind::kRegExp, JS_InitRegExpPrototype);
}
