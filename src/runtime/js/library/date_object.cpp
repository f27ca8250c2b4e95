// Date objects: construction, now, UTC, parse and toISOString over UTC time
// values (milliseconds since 1970). Every other member is the unimplemented
// stub; there is no local time.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "js/library/library_internal.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/js_string.h"
#include "runtime/object.h"

using namespace js;

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMaxTime = 8.64e15;

double DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
         std::floor((y - 1601) / 400);
}

double DaysInYear(double y) {
  if (std::fmod(y, 4) != 0 || (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0)) return 365;
  return 366;
}

double TimeFromYear(double y) { return kMsPerDay * DayFromYear(std::floor(y)); }

// The largest whole year whose start is not after t (t within the time range).
double YearFromTime(double t) {
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  while (TimeFromYear(y) > t) --y;
  while (TimeFromYear(y + 1) <= t) ++y;
  return y;
}

double DayWithinYear(double t) { return std::floor(t / kMsPerDay) - DayFromYear(YearFromTime(t)); }

bool InLeapYear(double t) { return DaysInYear(YearFromTime(t)) == 366; }

int MonthFromTime(double t) {
  const double d = DayWithinYear(t);
  const int l = InLeapYear(t) ? 1 : 0;
  static const int kEnds[] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  for (int m = 0; m < 12; ++m)
    if (d < kEnds[m] + (m >= 1 ? l : 0)) return m;
  return 11;
}

double DateFromTime(double t) {
  const double d = DayWithinYear(t);
  const int m = MonthFromTime(t);
  const int l = InLeapYear(t) ? 1 : 0;
  if (m == 0) return d + 1;
  if (m == 1) return d - 30;
  static const int kBefore[] = {58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
  return d - kBefore[m - 2] - l;
}

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

double MakeTime(double h, double min, double s, double ms) {
  if (!Finite({h, min, s, ms})) return JS_NaN();
  return std::floor(h) * 3600000.0 + std::floor(min) * 60000.0 + std::floor(s) * 1000.0 +
         std::floor(ms);
}

double MakeDay(double year, double month, double date) {
  if (!Finite({year, month, date})) return JS_NaN();
  const double m = std::floor(month);
  const double ym = std::floor(year) + std::floor(m / 12);
  double mn = std::fmod(m, 12);
  if (mn < 0) mn += 12;
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  double days = kBefore[static_cast<int>(mn)];
  if (mn >= 2 && DaysInYear(ym) == 366) days += 1;
  return std::floor((TimeFromYear(ym) + kMsPerDay * days) / kMsPerDay) + std::floor(date) - 1;
}

double MakeDate(double day, double time) {
  if (!Finite({day, time})) return JS_NaN();
  return day * kMsPerDay + time;
}

double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > kMaxTime) return JS_NaN();
  return std::floor(t);
}

double Now() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

double RealArgument(int32_t argc, RValue* args, int32_t i, double fallback) {
  return i < argc ? Arg_GetReal(args, i) : fallback;
}

// The seven components of new Date and Date.UTC; a year 0..99 means 19xx.
void Components(int32_t argc, RValue* args, double year, double* day, double* time) {
  double y = RealArgument(argc, args, 0, year);
  if (!std::isnan(y) && y >= 0 && y <= 99) y += 1900;
  *day = MakeDay(y, RealArgument(argc, args, 1, 0), RealArgument(argc, args, 2, 1));
  *time = MakeTime(RealArgument(argc, args, 3, 0), RealArgument(argc, args, 4, 0),
                   RealArgument(argc, args, 5, 0), RealArgument(argc, args, 6, 0));
}

// Reads `count` ASCII digits as a number; false (nothing consumed) otherwise.
bool Digits(const char** cursor, int count, double* out) {
  const char* p = *cursor;
  double value = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t c = Utf8_DecodeStep(&p);
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *cursor = p;
  *out = value;
  return true;
}

bool Literal(const char** cursor, char c) {
  const char* p = *cursor;
  if (Utf8_DecodeStep(&p) != static_cast<uint32_t>(c)) return false;
  *cursor = p;
  return true;
}

double ParseTime(const char* text) {
  double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  double offsetHours = 0, offsetMinutes = 0, sign = 1;
  const char* p = text;
  // Each step reads one more part; the first that does not match ends the text.
  [&] {
    if (!Digits(&p, 4, &year) || !Literal(&p, '-') || !Digits(&p, 2, &month) || !Literal(&p, '-'))
      return;
    if (!Digits(&p, 2, &day) || !Literal(&p, 'T') || !Digits(&p, 2, &hours) ||
        !Literal(&p, ':') || !Digits(&p, 2, &minutes))
      return;
    if (!Literal(&p, ':') || !Digits(&p, 2, &seconds) || !Literal(&p, ':') ||
        !Digits(&p, 3, &ms))
      return;
    if (Literal(&p, '+'))
      sign = 1;
    else if (Literal(&p, '-'))
      sign = -1;
    else
      return;
    if (!Digits(&p, 2, &offsetHours)) return;
    if (Literal(&p, ':') && !Digits(&p, 2, &offsetMinutes)) offsetMinutes = 0;
  }();
  const double day0 = MakeDay(year, month - 1, day);
  const double time = MakeTime(hours, minutes, seconds, ms);
  if (!Finite({day0, time})) return JS_NaN();
  return day0 * kMsPerDay + time + sign * MakeTime(offsetHours, offsetMinutes, 0, 0);
}

void DateNow(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, Now());
}

void DateUtc(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double day, time;
  Components(argc, args, 0, &day, &time);
  RValue_SetReal(result, TimeClip(MakeDate(day, time)));
}

void DateParse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A missing argument reads as the empty text (0).
  RValue_SetReal(result, ParseTime(argc > 0 ? Arg_GetString(args, 0) : ""));
}

void DateToIsoString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  RValue value;
  if (!PrimitiveValue(self, value)) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  const double t = RValue_ToReal(value);
  // NaN, the infinities and times past the range have no calendar text.
  if (!std::isfinite(t) || std::fabs(t) > kMaxTime) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  const int ms = static_cast<int>(std::fmod(t, 1000));
  const int seconds = static_cast<int>(std::fmod(std::floor(t / 1000), 60));
  const int minutes = static_cast<int>(std::fmod(std::floor(t / 60000), 60));
  const int hours = static_cast<int>(std::fmod(std::floor(t / 3600000), 24));
  char text[1024];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
           static_cast<int>(YearFromTime(t)), MonthFromTime(t) + 1,
           static_cast<int>(DateFromTime(t)), hours, minutes, seconds, ms);
  RValue_SetString(result, text);
}

bool NewDate(RValue& result, int32_t argc, RValue* args) {
  double time;
  if (argc == 0) {
    time = Now();
  } else if (argc == 1) {
    time = args[0].Kind() == VALUE_STRING ? ParseTime(RValue_StringOrEmpty(args[0]))
                                          : Arg_GetReal(args, 0);
  } else {
    double day, clock;
    Components(argc, args, JS_NaN(), &day, &clock);
    time = TimeClip(MakeDate(day, clock));
  }
  KZObjectBase* date = NewWrapperObject(result, JS_State().datePrototype, "Date");
  GCRootScope keep(date);
  JS_SetMember(date, "[[PrimitiveValue]]", RValue_Real(time), kLibraryHidden);
  return true;
}

void ConstructDate(RValue& result, KZObjectBase*, KZObjectBase*, int32_t argc, RValue* args) {
  NewDate(result, argc, args);
}

void DateAsFunction(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue date;
  NewDate(date, argc, args);
  F_JS_ToString(result, date);
}

}  // namespace

void JS_InitDatePrototype() {
  KZObjectBase* prototype = NewLibraryPrototype("Date");
  static const char* const kStubsBefore[] = {
      "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString",
      "toLocaleTimeString", "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth",
      "getUTCMonth", "getDate", "getUTCDate", "getDay", "getUTCDay", "getHours", "getUTCHours",
      "getMinutes", "getUTCMinutes", "getSeconds", "getUTCSeconds", "getMilliseconds",
      "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
      "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
      "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth",
      "setFullYear", "setUTCFullYear", "toUTCString"};
  for (const char* name : kStubsBefore)
    AddLibraryFunction(prototype, name, JS_Unimplemented, 0, kLibraryMember);
  AddLibraryFunction(prototype, "toISOString", DateToIsoString, 0, kLibraryMember);
  AddLibraryFunction(prototype, "toJSON", JS_Unimplemented, 0, kLibraryMember);
  KZObjectBase* constructor =
      NewLibraryConstructor(DateAsFunction, ConstructDate, prototype, "Date", kLibraryHidden);
  JS_SetMember(constructor, "length", RValue_Real(7), kLibraryHidden);
  AddLibraryFunction(constructor, "now", DateNow, 0, kLibraryHidden);
  AddLibraryFunction(constructor, "UTC", DateUtc, 7, kLibraryHidden);
  AddLibraryFunction(constructor, "parse", DateParse, 0, kLibraryHidden);
  JS_State().datePrototype = prototype;
}
