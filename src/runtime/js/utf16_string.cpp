// UTF-16 strings built from UTF-8 text, their conversion back, search, and
// code units read straight from UTF-8.
#include "runtime/js_string.h"

#include <cstring>
#include <vector>

#include "core/memory.h"

namespace {

constexpr const char* kTag = "Files/Object/UTF16String";

// Sequence length from a lead byte; bytes that cannot lead step as the string
// built-ins step them (three bytes when bit 0x20 is set, else two).
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return (lead & 0x20) != 0 ? 3 : 2;
}

char* WriteUtf8(char* out, uint32_t c) {
  if (c <= 0x7F) {
    *out++ = static_cast<char>(c);
  } else if (c <= 0x7FF) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0xFFFF) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

uint32_t Utf8_DecodeStep(const char** cursor) {
  const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char lead = p[0];
  const int n = SequenceLength(lead);
  if (n == 1) {
    if (lead != 0) ++*cursor;
    return lead;
  }
  static constexpr unsigned char kPayload[] = {0, 0, 0x1F, 0x0F, 0x07};
  uint32_t c = lead & kPayload[n];
  int i = 1;
  for (; i < n; ++i) {
    if (p[i] == 0) break;  // a cut sequence: the rest counts as 0
    c = (c << 6) | (p[i] & 0x3F);
  }
  c <<= 6 * (n - i);
  *cursor += i;
  return c;
}

C_UTF16String::C_UTF16String(const char* text) {
  if (text == nullptr) return;
  int32_t count = 0;
  for (const char* p = text;;) {
    uint32_t c = Utf8_DecodeStep(&p);
    if (c == 0) break;
    count += c < 0x10000 ? 1 : 2;
  }
  if (count == 0) return;
  units_ = static_cast<uint16_t*>(
      MemoryManager_Alloc(sizeof(uint16_t) * static_cast<uint64_t>(count), kTag, __LINE__, true));
  length_ = count;
  int32_t i = 0;
  for (const char* p = text;;) {
    uint32_t c = Utf8_DecodeStep(&p);
    if (c == 0) break;
    if (c < 0x10000) {
      units_[i++] = static_cast<uint16_t>(c);
    } else {
      units_[i++] = static_cast<uint16_t>(0xD800 | (((c - 0x10000) >> 10) & 0x3FF));
      units_[i++] = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
    }
  }
}

C_UTF16String::~C_UTF16String() { MemoryManager_Free(units_); }

int32_t C_UTF16String::IndexOf(const C_UTF16String& needle, int32_t start) const {
  if (start < 0) start = 0;
  if (needle.length_ == 0) return start < length_ ? start : length_;
  if (start >= length_) return -1;
  for (int32_t i = start; i + needle.length_ <= length_; ++i) {
    if (memcmp(units_ + i, needle.units_, sizeof(uint16_t) * needle.length_) == 0) return i;
  }
  return -1;
}

void C_UTF16String::ToUtf8(RValue& out, int32_t start, int32_t count) const {
  if (start < 0) start = 0;
  if (start > length_) start = length_;
  if (count < 0) count = 0;
  if (count > length_ - start) count = length_ - start;
  std::vector<char> buffer(static_cast<size_t>(count) * 6 + 1, '\0');
  char* out8 = buffer.data();
  const int32_t end = start + count;
  for (int32_t i = start; i < end; ++i) {
    uint32_t unit = units_[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < end) {
      uint32_t next = units_[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out8 = WriteUtf8(out8, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
      }
      // An unpaired high surrogate is dropped; the next unit is taken alone.
      continue;
    }
    out8 = WriteUtf8(out8, unit);
  }
  RValue_SetString(out, buffer.data());
}

uint32_t Utf8_CodeUnitAt(const RValue& value, int32_t index) {
  const char* text = RValue_GetCString(value);
  if (text == nullptr || index < 0) return 0;
  int32_t position = 0;
  for (const char* p = text;;) {
    uint32_t c = Utf8_DecodeStep(&p);
    if (c == 0) return 0;
    if (c < 0x10000) {
      if (position == index) return c;
      ++position;
    } else {
      if (position == index) return 0xD800 | (((c - 0x10000) >> 10) & 0x3FF);
      if (position + 1 == index) return 0xDC00 | (c & 0x3FF);
      position += 2;
    }
  }
}
