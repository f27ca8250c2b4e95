// Lenient UTF-8 routines shared by the string built-ins and other subsystems.
#include "runtime/utf8.h"

#include <cstring>

namespace {

inline int LeadLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xF8) == 0xF0) return 4;
  if (b & 0x20) return 3;
  return 2;
}

}  // namespace

uint32_t Utf8_DecodeNext(const char** p) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(*p);
  unsigned char lead = s[0];
  if (lead == 0) return 0;  // at the terminator: stay there
  int length = LeadLength(lead);
  uint32_t cp;
  switch (length) {
    case 1:
      *p += 1;
      return lead;
    case 4:
      cp = lead & 0x07;
      break;
    case 3:
      cp = lead & 0x0F;
      break;
    default:
      cp = lead & 0x1F;
      break;
  }
  int i = 1;
  for (; i < length; ++i) {
    if (s[i] == 0) break;  // cut short by the terminator
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  *p += i;
  return cp;
}

int Utf8_EncodedLength(uint32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

void Utf8_Encode(char** p, uint32_t cp) {
  unsigned char* o = reinterpret_cast<unsigned char*>(*p);
  if (cp < 0x80) {
    o[0] = static_cast<unsigned char>(cp);
    *p += 1;
  } else if (cp < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *p += 2;
  } else if (cp < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | ((cp >> 12) & 0x0F));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *p += 3;
  } else {
    o[0] = static_cast<unsigned char>(0xF0 | ((cp >> 18) & 0x07));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    *p += 4;
  }
}

const char* Utf8_Advance(const char* p, int32_t n) {
  for (int32_t i = 0; i < n && *p != '\0'; ++i)
    Utf8_DecodeNext(&p);
  return p;
}

int32_t Utf8_Length(const char* text) {
  if (text == nullptr) return 0;
  int32_t count = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    // ASCII runs are the common case: no decoding needed.
    if (*p < 0x80) {
      ++p;
    } else {
      const char* q = reinterpret_cast<const char*>(p);
      Utf8_DecodeNext(&q);
      p = reinterpret_cast<const unsigned char*>(q);
    }
    ++count;
  }
  return count;
}

uint32_t Utf8_FirstCodepoint(const char* text) {
  if (text == nullptr) return 0;
  return Utf8_DecodeNext(&text);
}

int32_t Utf8_CompareN(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    uint32_t ca = Utf8_DecodeNext(&a);
    uint32_t cb = Utf8_DecodeNext(&b);
    if (ca != cb) return static_cast<int32_t>(ca - cb);
    if (ca == 0) return 0;  // both ended together
  }
  return 0;
}

int32_t Utf8_CompareNoCase(const char* a, const char* b) {
  for (;;) {
    uint32_t ca = Utf8_DecodeNext(&a);
    uint32_t cb = Utf8_DecodeNext(&b);
    uint32_t fa = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    uint32_t fb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (fa != fb || ca == 0 || cb == 0) return static_cast<int32_t>(ca - cb);
  }
}

int32_t Utf8_IndexOf(const char* sub, const char* s) {
  if (sub == nullptr || s == nullptr || *sub == '\0' || *s == '\0') return -1;
  int32_t n = Utf8_Length(sub);
  int32_t index = 0;
  for (const char* p = s; *p != '\0'; ++index) {
    if (Utf8_CompareN(p, sub, n) == 0) return index;
    Utf8_DecodeNext(&p);
  }
  return -1;
}

const char* Utf8_Find(const char* s, const char* sub) {
  if (s == nullptr || sub == nullptr) return nullptr;
  int32_t n = Utf8_Length(sub);
  for (const char* p = s; *p != '\0';) {
    if (Utf8_CompareN(p, sub, n) == 0) return p;
    Utf8_DecodeNext(&p);
  }
  return nullptr;
}

const char* Utf8_FindLastOf2(const char* text, char c1, char c2) {
  if (text == nullptr) return nullptr;
  const char* found = nullptr;
  const char* p = text;
  for (;;) {
    const char* at = p;
    uint32_t cp = Utf8_DecodeNext(&p);
    if (cp == static_cast<unsigned char>(c1) || cp == static_cast<unsigned char>(c2)) found = at;
    if (cp == 0) break;
  }
  return found;
}
