// UTF-16 strings of the object runtime: String objects index text by UTF-16
// code unit while script strings are UTF-8.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// Decodes one UTF-8 code point at *cursor and advances it by the sequence
// length. Continuation bytes are taken as they come, but a sequence never
// reads past the terminating zero: a missing byte counts as 0 and the cursor
// stops on the terminator.
uint32_t Utf8_DecodeStep(const char** cursor);

// Owned by a pointer value with the owned bit (the value's free deletes it).
class C_UTF16String : public OwnedPointer {
 public:
  // Decodes text up to the first code point 0; null reads as empty.
  explicit C_UTF16String(const char* text);
  ~C_UTF16String() override;
  C_UTF16String(const C_UTF16String&) = delete;
  C_UTF16String& operator=(const C_UTF16String&) = delete;

  // First index >= start where needle's units occur, or -1. An empty needle
  // gives min(start, length).
  int32_t IndexOf(const C_UTF16String& needle, int32_t start) const;
  // out = a new string of the UTF-8 form of units [start, start + count),
  // clipped to the string.
  void ToUtf8(RValue& out, int32_t start, int32_t count) const;

  const uint16_t* units() const { return units_; }
  int32_t length() const { return length_; }

 private:
  uint16_t* units_ = nullptr;  // not terminated; null for length 0
  int32_t length_ = 0;         // number of units
};

// The UTF-16 code unit at index of a string value's text, 0 past the end.
uint32_t Utf8_CodeUnitAt(const RValue& value, int32_t index);
