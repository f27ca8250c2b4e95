// The string built-ins: code-point positions (1-based, 0 = not found),
// searching, slicing, replacing, case mapping and number formatting.
#include <utf8proc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/builtins_internal.h"
#include "runtime/error.h"
#include "runtime/utf8.h"

namespace {

// Argument i as text; never null.
inline const char* TextArg(RValue* args, int i) {
  const char* text = Arg_GetString(args, i);
  return text != nullptr ? text : "";
}

inline void SetText(RValue& result, const char* text) {
  RValue_SetString(result, text);
}
inline void SetText(RValue& result, const std::string& text) {
  RValue_SetString(result, text.c_str());
}

// Appends the code point at *p (re-encoded) and advances.
inline void AppendCodepoint(std::string& out, const char** p) {
  char bytes[4];
  char* w = bytes;
  Utf8_Encode(&w, Utf8_DecodeNext(p));
  out.append(bytes, static_cast<size_t>(w - bytes));
}

// Whether the n code points of sub (whose first byte is first) start at p.
// Two different ASCII bytes can never decode to the same code point, so most
// candidates are refused on their first byte without decoding.
inline bool MatchAt(const char* p, const char* sub, unsigned char first, int32_t n) {
  if (n == 0) return true;
  unsigned char c = static_cast<unsigned char>(*p);
  if (c != first && c < 0x80 && first < 0x80) return false;
  return Utf8_CompareN(p, sub, n) == 0;
}

// Steps one code point forward (ASCII without decoding).
inline void Step(const char** p) {
  if (static_cast<unsigned char>(**p) < 0x80) {
    if (**p != '\0') ++*p;
  } else {
    Utf8_DecodeNext(p);
  }
}

// Steps back one code point from p (over 10xxxxxx bytes), not before start.
inline const char* StepBack(const char* start, const char* p) {
  if (p <= start) return start;
  --p;
  while (p > start && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
    --p;
  return p;
}

// Keeps the code points that pass `keep`.
template <typename Keep>
void Filter(RValue& result, const char* s, Keep keep) {
  std::string out;
  for (const char* p = s; *p != '\0';) {
    uint32_t cp = Utf8_DecodeNext(&p);
    if (keep(cp)) out.push_back(static_cast<char>(cp));
  }
  SetText(result, out);
}

inline bool IsLetter(uint32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}
inline bool IsDigit(uint32_t cp) {
  return cp >= '0' && cp <= '9';
}

// string_replace / string_replace_all.
void Replace(RValue& result, const char* s, const char* sub, const char* with, bool all) {
  size_t subBytes = strlen(sub);
  if (subBytes == 0) {
    SetText(result, s);
    return;
  }
  std::string out;
  const char* p = s;
  out.reserve(strlen(s));
  while (*p != '\0') {
    if (*p != *sub && static_cast<unsigned char>(*p) < 0x80) {
      out.push_back(*p++);  // an ASCII byte re-encodes as itself
      continue;
    }
    if (strncmp(p, sub, subBytes) == 0) {
      out.append(with);
      p += subBytes;
      if (!all) {
        out.append(p);
        break;
      }
    } else {
      AppendCodepoint(out, &p);
    }
  }
  SetText(result, out);
}

// Case mapping by the simple Unicode mappings (locale-independent, so no
// process-wide state changes while other threads run). A code point that
// maps to itself keeps its original bytes.
template <typename Map>
void MapCase(RValue& result, const char* s, Map map) {
  std::string out;
  out.reserve(strlen(s));
  for (const char* p = s; *p != '\0';) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      out.push_back(static_cast<char>(map(static_cast<unsigned char>(*p++))));
      continue;
    }
    const char* at = p;
    uint32_t cp = Utf8_DecodeNext(&p);
    uint32_t mapped = map(cp);
    if (mapped == cp) {
      out.append(at, static_cast<size_t>(p - at));
    } else {
      char bytes[4];
      char* w = bytes;
      Utf8_Encode(&w, mapped);
      out.append(bytes, static_cast<size_t>(w - bytes));
    }
  }
  SetText(result, out);
}

}  // namespace

ENGINE_BUILTIN(F_String) {
  if (!Builtin_HasArgs(argc, 1)) return;
  // Whole numbers, the commonest argument, are formed on the stack: no text block to grow.
  char digits[24];
  size_t length = 0;
  if (const char* whole = RValue_WholeNumberText(args[0], digits, &length)) {
    result.Free();
    RValue_MakeStringN(result, whole, length);
    return;
  }
  TextBlock block;
  RValue_ToString(block, args[0]);
  RValue text;
  RValue_MakeString(text, block.text != nullptr ? block.text : "");
  TextBlock_Free(block);
  result.Free();
  result = text;
}

ENGINE_BUILTIN(F_StringFormat) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (args[0].Kind() == VALUE_STRING) {
    Result_Copy(result, args[0]);
    return;
  }
  double x = Arg_GetReal(args, 0);
  int32_t total = Arg_GetInt32(args, 1);
  int32_t decimals = Arg_GetInt32(args, 2);
  // Clamped below at 0; capped above so the conversion's work stays bounded
  // (the text is cut at 255 bytes anyway).
  total = total < 0 ? 0 : (total > 1024 ? 1024 : total);
  decimals = decimals < 0 ? 0 : (decimals > 1024 ? 1024 : decimals);
  int width = total + decimals + (decimals >= 1 ? 1 : 0);
  char text[256];
  snprintf(text, sizeof text, "%*.*f", width, decimals, x);
  SetText(result, text);
}

ENGINE_BUILTIN(F_Chr) {
  if (!Builtin_HasArgs(argc, 1)) return;
  int32_t cp = Arg_GetInt32(args, 0);
  char bytes[5] = {0, 0, 0, 0, 0};
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp & 0x7F);
  } else {
    char* w = bytes;
    Utf8_Encode(&w, static_cast<uint32_t>(cp));
  }
  SetText(result, bytes);
}

ENGINE_BUILTIN(F_AnsiChar) {
  if (!Builtin_HasArgs(argc, 1)) return;
  char bytes[2] = {static_cast<char>(Arg_GetInt32(args, 0) & 0xFF), 0};
  SetText(result, bytes);
}

ENGINE_BUILTIN(F_Ord) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetReal(result, Utf8_FirstCodepoint(TextArg(args, 0)));
}

ENGINE_BUILTIN(F_StringLength) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetReal(result, Utf8_Length(TextArg(args, 0)));
}

ENGINE_BUILTIN(F_StringByteLength) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue_SetReal(result, static_cast<double>(strlen(TextArg(args, 0))));
}

ENGINE_BUILTIN(F_StringPos) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* sub = TextArg(args, 0);
  const char* s = TextArg(args, 1);
  RValue_SetReal(result, 0.0);
  if (*sub == '\0') return;
  int32_t n = Utf8_Length(sub);
  unsigned char first = static_cast<unsigned char>(*sub);
  for (int32_t index = 0; *s != '\0'; ++index) {
    if (MatchAt(s, sub, first, n)) {
      RValue_SetReal(result, index + 1);
      return;
    }
    Step(&s);
  }
}

ENGINE_BUILTIN(F_StringPosExt) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* sub = TextArg(args, 0);
  const char* s = TextArg(args, 1);
  int32_t start = Arg_GetInt32(args, 2);
  RValue_SetReal(result, 0.0);
  if (start < 0) return;
  const char* p = Utf8_Advance(s, start);
  if (*p == '\0') return;  // start at or past the end
  int32_t n = Utf8_Length(sub);
  unsigned char first = static_cast<unsigned char>(*sub);
  for (int32_t index = start; *p != '\0'; ++index) {
    if (MatchAt(p, sub, first, n)) {
      RValue_SetReal(result, index + 1);
      return;
    }
    Step(&p);
  }
}

ENGINE_BUILTIN(F_StringLastPos) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* sub = TextArg(args, 0);
  const char* s = TextArg(args, 1);
  RValue_SetReal(result, 0.0);
  if (*s == '\0') return;
  int32_t n = Utf8_Length(sub);
  int32_t position = Utf8_Length(s);
  const char* p = StepBack(s, s + strlen(s));
  for (;; --position) {
    if (Utf8_CompareN(p, sub, n) == 0) {
      RValue_SetReal(result, position);
      return;
    }
    if (p == s) return;
    p = StepBack(s, p);
  }
}

ENGINE_BUILTIN(F_StringLastPosExt) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* sub = TextArg(args, 0);
  const char* s = TextArg(args, 1);
  int32_t start = Arg_GetInt32(args, 2);
  RValue_SetReal(result, 0.0);
  if (*s == '\0') return;
  int32_t n = Utf8_Length(sub);
  int32_t last = Utf8_Length(s) - n;
  int32_t index = start < last ? start : last;
  // A start before the first code point has no candidate.
  if (index < 0) return;
  const char* p = Utf8_Advance(s, index);
  for (int32_t position = index + 1;; --position) {
    if (Utf8_CompareN(p, sub, n) == 0) {
      RValue_SetReal(result, position);
      return;
    }
    if (p == s) return;
    p = StepBack(s, p);
  }
}

ENGINE_BUILTIN(F_StringCopy) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* s = TextArg(args, 0);
  int32_t index = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  if (index < 1) index = 1;
  const char* from = Utf8_Advance(s, index - 1);
  if (count <= 0 || *from == '\0') {
    SetText(result, "");
    return;
  }
  const char* to = Utf8_Advance(from, count);
  SetText(result, std::string(from, static_cast<size_t>(to - from)));
}

ENGINE_BUILTIN(F_StringCharAt) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* s = TextArg(args, 0);
  int32_t index = Arg_GetInt32(args, 1);
  if (index < 1) index = 1;
  const char* at = Utf8_Advance(s, index - 1);
  const char* end = Utf8_Advance(at, 1);
  SetText(result, std::string(at, static_cast<size_t>(end - at)));
}

ENGINE_BUILTIN(F_StringOrdAt) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* s = TextArg(args, 0);
  int32_t index = Arg_GetInt32(args, 1);
  if (index < 1) index = 1;
  const char* at = Utf8_Advance(s, index - 1);
  RValue_SetReal(result, *at == '\0' ? -1.0 : static_cast<double>(Utf8_DecodeNext(&at)));
}

ENGINE_BUILTIN(F_StringByteAt) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* s = TextArg(args, 0);
  int32_t pos = Arg_GetInt32(args, 1);
  int64_t length = static_cast<int64_t>(strlen(s));
  if (length == 0) {  // no byte to read: 0
    RValue_SetReal(result, 0.0);
    return;
  }
  int64_t p = pos < 1 ? 1 : (pos > length ? length : pos);
  RValue_SetReal(result, static_cast<unsigned char>(s[p - 1]));
}

ENGINE_BUILTIN(F_StringSetByteAt) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* s = TextArg(args, 0);
  int32_t pos = Arg_GetInt32(args, 1);
  int32_t b = Arg_GetInt32(args, 2);
  int64_t length = static_cast<int64_t>(strlen(s));
  if (pos < 1 || pos > length) {
    Error_Runtime("string_set_byte_at : index beyond end of string");
    SetText(result, "");
    return;
  }
  std::string copy(s);
  copy[pos - 1] = static_cast<char>(b & 0xFF);
  SetText(result, copy.c_str());  // a zero byte ends the new text there
}

ENGINE_BUILTIN(F_StringDelete) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* s = TextArg(args, 0);
  int32_t index = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  const char* from = index >= 1 ? Utf8_Advance(s, index - 1) : s;
  if (count <= 0 || index < 1 || *from == '\0') {
    SetText(result, s);
    return;
  }
  const char* to = Utf8_Advance(from, count);
  std::string out(s, static_cast<size_t>(from - s));
  out.append(to);
  SetText(result, out);
}

ENGINE_BUILTIN(F_StringInsert) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* sub = TextArg(args, 0);
  const char* s = TextArg(args, 1);
  int32_t index = Arg_GetInt32(args, 2);
  int32_t k = index < 1 ? 0 : index - 1;  // Utf8_Advance stops at the end
  const char* at = Utf8_Advance(s, k);
  std::string out(s, static_cast<size_t>(at - s));
  out.append(sub);
  out.append(at);
  SetText(result, out);
}

ENGINE_BUILTIN(F_StringLower) {
  if (!Builtin_HasArgs(argc, 1)) return;
  MapCase(result, TextArg(args, 0), [](uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return static_cast<uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  });
}

ENGINE_BUILTIN(F_StringUpper) {
  if (!Builtin_HasArgs(argc, 1)) return;
  MapCase(result, TextArg(args, 0), [](uint32_t cp) {
    // Sharp s has no single-letter capital in the simple mappings scripts were
    // written against; it stays as it is.
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    if (cp == 0xDF) return cp;
    return static_cast<uint32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
  });
}

ENGINE_BUILTIN(F_StringRepeat) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* s = TextArg(args, 0);
  int32_t n = Arg_GetInt32(args, 1);
  std::string out;
  size_t bytes = strlen(s);
  if (n > 0 && bytes > 0) {
    uint64_t total = static_cast<uint64_t>(bytes) * static_cast<uint64_t>(n);
    if (total >= static_cast<uint64_t>(INT32_MAX)) {
      Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                    static_cast<unsigned long long>(total) + 1);
      SetText(result, "");
      return;
    }
    out.reserve(total);
    for (int32_t i = 0; i < n; ++i)
      out.append(s, bytes);
  }
  SetText(result, out);
}

ENGINE_BUILTIN(F_StringLetters) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Filter(result, TextArg(args, 0), IsLetter);
}

ENGINE_BUILTIN(F_StringDigits) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Filter(result, TextArg(args, 0), IsDigit);
}

ENGINE_BUILTIN(F_StringLettersDigits) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Filter(result, TextArg(args, 0), [](uint32_t cp) { return IsLetter(cp) || IsDigit(cp); });
}

ENGINE_BUILTIN(F_StringReplace) {
  if (!Builtin_HasArgs(argc, 3)) return;
  Replace(result, TextArg(args, 0), TextArg(args, 1), TextArg(args, 2), false);
}

ENGINE_BUILTIN(F_StringReplaceAll) {
  if (!Builtin_HasArgs(argc, 3)) return;
  Replace(result, TextArg(args, 0), TextArg(args, 1), TextArg(args, 2), true);
}

ENGINE_BUILTIN(F_StringCount) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* sub = TextArg(args, 0);
  const char* s = TextArg(args, 1);
  int32_t n = Utf8_Length(sub);
  unsigned char first = static_cast<unsigned char>(*sub);
  int32_t count = 0;
  // Each candidate code point is tried once, so overlapping matches count.
  for (const char* p = s; *p != '\0'; Step(&p)) {
    if (MatchAt(p, sub, first, n)) ++count;
  }
  RValue_SetReal(result, count);
}

ENGINE_BUILTIN(F_StringHashToNewline) {
  if (!Builtin_HasArgs(argc, 1)) return;
  TextBlock block;
  const char* text;
  if (args[0].Kind() == VALUE_STRING) {
    text = RValue_StringOrEmpty(args[0]);
  } else {
    RValue_ToString(block, args[0]);
    text = block.text != nullptr ? block.text : "";
  }
  std::string out;
  bool escaped = false;
  for (const char* p = text; *p != '\0';) {
    const char* at = p;
    uint32_t cp = Utf8_DecodeNext(&p);
    if (cp == '#' && !escaped) {
      out.append("\r\n");
    } else {
      out.append(at, static_cast<size_t>(p - at));
    }
    escaped = cp == '\\';
  }
  TextBlock_Free(block);
  SetText(result, out);
}
