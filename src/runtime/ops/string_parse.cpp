// The number parsers of value comparison and arithmetic on string operands.
#include <locale.h>

#include <cstdlib>

#include "runtime/compare.h"
#include "runtime/error.h"

namespace {

// The classic locale, made once, so a script's numbers never parse by the
// process locale.
locale_t ClassicLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

double String_ToReal(const char* text, bool report, bool* failed) {
  *failed = false;
  const char* source = text != nullptr ? text : "";
  char* end = nullptr;
  double number = strtod_l(source, &end, ClassicLocale());
  if (end == source) {
    *failed = true;
    if (report) Error_Runtime("unable to convert string \"%s\" to float", source);
  }
  return number;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed) {
  *failed = false;
  const char* source = text != nullptr ? text : "";
  char* end = nullptr;
  int64_t number = strtoll_l(source, &end, 10, ClassicLocale());
  if (end == source) {
    *failed = true;
    if (report) Error_Runtime("unable to convert string \"%s\" to int64", source);
  }
  return number;
}

bool String_ToBool(const char* text, bool report, bool* failed) {
  *failed = false;
  const char* source = text != nullptr ? text : "";
  bool result = false;
  if (!String_ParseBool(source, &result)) {
    *failed = true;
    if (report) Error_Runtime("unable to convert string \"%s\" to bool", source);
  }
  return result;
}
