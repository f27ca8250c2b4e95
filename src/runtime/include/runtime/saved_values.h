// Typed values of saved games, in the byte buffer the game's save functions use. A saved game
// is outside input: a value that is not there, or not of its kind, fails the read (ok turns
// false, later reads give zero) without a read past the end, and counts are bounded by the
// bytes left.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/ibuffer.h"
#include "runtime/value.h"

namespace savestate {

struct Writer {
  IBuffer& b;
  bool ok = true;
  void Put(int type, double v) {
    RValue value = RValue_Real(v);
    ok = ok && b.WriteTyped(type, value) == 0;
  }
  void S32(int32_t v) { Put(BUFFER_S32, v); }
  void U32(uint32_t v) { Put(BUFFER_U32, v); }
  void F32(float v) { Put(BUFFER_F32, v); }
  void Bool(bool v) { S32(v ? 1 : 0); }
  void Text(const char* text) {
    RValue value = RValue_String(text != nullptr ? text : "");
    ok = ok && b.WriteTyped(BUFFER_STRING, value) == 0;
  }
};

struct Reader {
  IBuffer& b;
  bool ok = true;
  double Get(int type) {
    RValue value;
    if (!ok || b.ReadTyped(type, value) != 0 || value.Kind() == VALUE_STRING) {
      ok = false;
      return 0;
    }
    return RValue_ToReal(value);
  }
  int32_t S32() { return static_cast<int32_t>(Get(BUFFER_S32)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(BUFFER_U32)); }
  float F32() { return static_cast<float>(Get(BUFFER_F32)); }
  bool Bool() { return S32() != 0; }
  std::string Text() {
    RValue value;
    if (!ok || b.ReadTyped(BUFFER_STRING, value) != 0 || value.Kind() != VALUE_STRING) {
      ok = false;
      return {};
    }
    return RValue_StringOrEmpty(value);
  }
  int64_t Left() const { return int64_t{b.size} - b.position; }
  // A count that the bytes left can hold, each item at least `bytes` long; else a failure.
  int32_t Count(int64_t bytes) {
    const int32_t n = S32();
    if (!ok || n < 0 || n > Left() / bytes) ok = false;
    return ok ? n : 0;
  }
};

}  // namespace savestate
