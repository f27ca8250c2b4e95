// Typed values of the saved camera section, as saved games write them. A saved game is outside
// input: a value that is not there, or not a number, fails the read without a read past the end.
#pragma once

#include <cstdint>

#include "runtime/ibuffer.h"
#include "runtime/value.h"

namespace camerasave {

struct Writer {
  IBuffer& b;
  bool ok = true;
  void Put(int type, double v) {
    RValue value = RValue_Real(v);
    ok = ok && b.WriteTyped(type, value) == 0;
  }
  void S32(int32_t v) { Put(BUFFER_S32, v); }
  void F32(float v) { Put(BUFFER_F32, v); }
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
  float F32() { return static_cast<float>(Get(BUFFER_F32)); }
  int64_t Left() const { return int64_t{b.size} - b.position; }
};

// Bytes of one saved camera record: id, six matrices, nine floats, target, three scripts and
// two flags, four bytes each.
constexpr int64_t kRecordBytes = (1 + 6 * 16 + 9 + 1 + 3 + 2) * 4;

}  // namespace camerasave
