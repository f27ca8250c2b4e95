// What every call-shape export of the test library returns: a fold of its shape code and its
// arguments, so a test can tell each argument arrived in its place and with its type. Shared by
// the library and the tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace shapes {

inline double Value(double v) { return v; }
// A string argument counts by its number; a null pointer as -1.
inline double Value(const char* s) { return s != nullptr ? strtod(s, nullptr) : -1.0; }

template <typename... A>
double Fold(int code, A... args) {
  double h = code;
  ((h = h * 7 + Value(args)), ...);
  return h;
}

inline std::string Text(double folded) {
  char text[64];
  snprintf(text, sizeof text, "%.17g", folded);
  return text;
}

}  // namespace shapes
