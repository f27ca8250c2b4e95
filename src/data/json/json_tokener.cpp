// The JSON tokener: a state machine with its own 32-level stack that turns UTF-8 text into a
// JsonObject tree. JSON text comes from outside (saved maps, web-service answers), so it
// never recurses and checks every byte against the end of the text.
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "data/json.h"
#include "json_pool.h"

namespace {

enum FrameState : int32_t {
  ARRAY_START,         // after '['
  ARRAY_AFTER_VALUE,   // after an element
  ARRAY_AFTER_COMMA,   // after ','
  OBJECT_START,        // after '{'
  OBJECT_AFTER_VALUE,  // after a member's value
  OBJECT_AFTER_COMMA,  // after ','
};

// One open array or object.
struct Frame {
  JsonObject* node;  // the container being filled (owned until it is complete)
  char* key;         // object: the name of the member whose value is being read (a block)
  FrameState state;  // what may come next
};

class Tokener {
 public:
  // The text ends at `end` or at its first NUL byte, whichever comes first.
  Tokener(const char* text, const char* end)
      : p_(text), end_(text + strnlen(text, size_t(end - text))) {}
  ~Tokener() {
    for (int32_t i = 0; i <= depth_; ++i) {
      JsonBlock_Free(stack_[i].key);
      JsonObject_Put(stack_[i].node);
    }
  }

  JsonObject* Run(JsonError* error);
  // The next byte the tokener would have read.
  const char* Position() const { return p_; }

 private:
  bool AtEnd() const { return p_ >= end_; }
  // Skips white space and comments; false (with error_ set) for a bad or unfinished comment.
  bool SkipSpace();
  // Bytes of the UTF-8 character starting at p (lead byte rule, continuation bytes only), kept
  // within the text.
  size_t CharLength(const char* p) const;
  // Reads a value starting at the current character into *out (null for a JSON null). For
  // '[' and '{' it pushes a frame and sets *opened instead.
  bool ReadValue(JsonObject** out, bool* opened);
  bool ReadString(char quote, std::string& out);
  // The string at the quote: the input's own bytes when it holds no escape, else decoded into
  // scratch_ (valid until the next read).
  bool ReadText(char quote, const char** bytes, size_t* length);
  // The bytes up to the closing quote when none of them is an escape (p_ then past the
  // quote); null (p_ unchanged) otherwise.
  const char* PlainString(char quote, size_t* length);
  bool ReadNumber(JsonObject** out);
  bool ReadLiteral(const char* word, JsonError failure);
  // Hands a finished value to the enclosing container, or makes it the result.
  void Deliver(JsonObject* value);
  bool Fail(JsonError e) {
    error_ = e;
    return false;
  }

  const char* p_;    // next byte
  const char* end_;  // one past the last byte
  Frame stack_[JSON_MAX_DEPTH] = {};
  int32_t depth_ = -1;            // level of the innermost open container, -1 at the top
  JsonError error_ = JSON_OK;     // first failure
  JsonObject* result_ = nullptr;  // the completed top-level value
  bool done_ = false;             // the top-level value is complete
  std::string scratch_;           // string and number bytes being collected
  JsonNodePool pool_;             // where this parse's nodes and member names come from
};

bool Tokener::SkipSpace() {
  // Most tokens follow a single space or none.
  if (p_ < end_ && *p_ == ' ') ++p_;
  if (p_ < end_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c > ' ' && c != '/') return true;
  }
  for (;;) {
    if (AtEnd()) return true;
    const char c = *p_;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      ++p_;
      continue;
    }
    if (c != '/') return true;
    if (p_ + 1 >= end_ || p_[1] == 0) return Fail(JSON_ERROR_END_OF_TEXT);
    if (p_[1] == '*') {
      p_ += 2;
      for (;;) {
        if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
        if (*p_ == '*' && p_ + 1 < end_ && p_[1] == '/') {
          p_ += 2;
          break;
        }
        p_ += CharLength(p_);
      }
    } else if (p_[1] == '/') {
      p_ += 2;
      while (!AtEnd() && *p_ != '\n')
        p_ += CharLength(p_);
    } else {
      return Fail(JSON_ERROR_COMMENT);
    }
  }
}

size_t Tokener::CharLength(const char* p) const {
  const unsigned char c = static_cast<unsigned char>(*p);
  size_t n = 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
  }
  // A sequence ends at the first byte that does not continue it (the end of the text, a NUL,
  // a quote or escape the printer wrote after a stray lead byte): an invalid byte reads as
  // itself, one byte, and never swallows what follows.
  for (size_t i = 1; i < n; ++i) {
    if (p + i >= end_ || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}

const char* Tokener::PlainString(char quote, size_t* length) {
  // Continuation bytes of UTF-8 are never a quote or an escape, so a byte scan finds the same
  // closing quote as a walk by whole characters.
  const char* start = p_ + 1;
  const char* q = start;
  while (q < end_ && *q != quote && *q != '\\')
    ++q;
  if (q >= end_ || *q != quote) return nullptr;
  *length = size_t(q - start);
  p_ = q + 1;
  return start;
}

bool Tokener::ReadText(char quote, const char** bytes, size_t* length) {
  if ((*bytes = PlainString(quote, length)) != nullptr) return true;
  if (!ReadString(quote, scratch_)) return false;
  *bytes = scratch_.data();
  *length = scratch_.size();
  return true;
}

bool Tokener::ReadLiteral(const char* word, JsonError failure) {
  for (const char* w = word; *w != 0; ++w) {
    if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
    char c = *p_;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != *w) return Fail(failure);
    ++p_;
  }
  return true;
}

bool Tokener::ReadString(char quote, std::string& out) {
  out.clear();
  ++p_;  // the opening quote
  for (;;) {
    if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
    const char c = *p_;
    if (c == quote) {
      ++p_;
      return true;
    }
    if (c != '\\') {
      // Copy a run of plain characters at once.
      const char* start = p_;
      while (!AtEnd() && *p_ != quote && *p_ != '\\')
        p_ += CharLength(p_);
      out.append(start, size_t(p_ - start));
      continue;
    }
    ++p_;
    if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
    const char e = *p_++;
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
          if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
          const char h = *p_++;
          uint32_t digit;
          if (h >= '0' && h <= '9') {
            digit = uint32_t(h - '0');
          } else if (h >= 'a' && h <= 'f') {
            digit = uint32_t(h - 'a' + 10);
          } else {
            return Fail(JSON_ERROR_STRING);
          }
          value = value * 16 + digit;
        }
        // The 16-bit value alone, as UTF-8 (a surrogate pair stays two sequences).
        if (value < 0x80) {
          out.push_back(char(value));
        } else if (value < 0x800) {
          out.push_back(char(0xC0 | (value >> 6)));
          out.push_back(char(0x80 | (value & 0x3F)));
        } else {
          out.push_back(char(0xE0 | (value >> 12)));
          out.push_back(char(0x80 | ((value >> 6) & 0x3F)));
          out.push_back(char(0x80 | (value & 0x3F)));
        }
        break;
      }
      default:
        return Fail(JSON_ERROR_STRING);
    }
  }
}

bool Tokener::ReadNumber(JsonObject** out) {
  const char* start = p_;
  bool isDouble = false;
  while (!AtEnd()) {
    const char c = *p_;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
      ++p_;
    } else if (c == '.' || c == 'e' || c == 'E') {
      isDouble = true;
      ++p_;
    } else {
      break;
    }
  }
  const size_t length = size_t(p_ - start);
  // Common forms first, with the same results as the C library's conversions below: a '-'
  // and up to 18 digits fit an int64 exactly; from_chars reads a real as strtod does (the
  // nearest double) wherever it succeeds, and anything it refuses (a '+' sign, a result out
  // of range) takes the strtod road.
  if (!isDouble) {
    const char* d = start + (length > 0 && *start == '-' ? 1 : 0);
    const size_t digits = size_t(p_ - d);
    if (digits >= 1 && digits <= 18) {
      int64_t v = 0;
      const char* q = d;
      for (; q < p_ && *q >= '0' && *q <= '9'; ++q)
        v = v * 10 + (*q - '0');
      if (q == p_) {
        if (d != start) v = -v;
        *out = (v >= INT32_MIN && v <= INT32_MAX) ? JsonNode_NewInt(&pool_, int32_t(v))
                                                  : JsonNode_NewDouble(&pool_, double(v));
        return true;
      }
    }
  } else {
    double d = 0.0;
    const std::from_chars_result r = std::from_chars(start, p_, d);
    if (r.ec == std::errc() && r.ptr > start) {
      *out = JsonNode_NewDouble(&pool_, d);
      return true;
    }
  }
  scratch_.assign(start, length);
  const char* text = scratch_.c_str();
  char* endp = nullptr;
  if (!isDouble) {
    errno = 0;
    const long long v = strtoll(text, &endp, 10);
    if (endp == text) return Fail(JSON_ERROR_NUMBER);
    if (errno != ERANGE) {
      *out = (v >= INT32_MIN && v <= INT32_MAX) ? JsonNode_NewInt(&pool_, int32_t(v))
                                                : JsonNode_NewDouble(&pool_, double(v));
      return true;
    }
    // Beyond 64 bits: read it as the double it is rather than the clamped integer.
  }
  const double d = strtod(text, &endp);
  if (endp == text) return Fail(JSON_ERROR_NUMBER);
  *out = JsonNode_NewDouble(&pool_, d);
  return true;
}

bool Tokener::ReadValue(JsonObject** out, bool* opened) {
  *out = nullptr;
  *opened = false;
  if (!SkipSpace()) return false;
  if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
  const char c = *p_;
  switch (c) {
    case '"':
    case '\'': {
      const char* bytes;
      size_t length;
      if (!ReadText(c, &bytes, &length)) return false;
      *out = JsonNode_NewStringN(&pool_, bytes, length);
      return true;
    }
    case 't':
    case 'T':
      if (!ReadLiteral("true", JSON_ERROR_BOOLEAN)) return false;
      *out = JsonNode_NewBoolean(&pool_, true);
      return true;
    case 'f':
    case 'F':
      if (!ReadLiteral("false", JSON_ERROR_BOOLEAN)) return false;
      *out = JsonNode_NewBoolean(&pool_, false);
      return true;
    case 'n':
    case 'N':
      return ReadLiteral("null", JSON_ERROR_NULL);
    case '[':
    case '{': {
      ++p_;
      ++depth_;
      Frame& f = stack_[depth_];
      f.key = nullptr;
      f.state = c == '[' ? ARRAY_START : OBJECT_START;
      f.node = c == '[' ? JsonNode_NewArray(&pool_) : JsonNode_NewObject(&pool_);
      *opened = true;
      return true;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber(out);
      return Fail(JSON_ERROR_UNEXPECTED);
  }
}

void Tokener::Deliver(JsonObject* value) {
  if (depth_ < 0) {
    result_ = value;
    done_ = true;
    return;
  }
  Frame& f = stack_[depth_];
  if (f.state == OBJECT_START || f.state == OBJECT_AFTER_COMMA) {
    JsonNode_ObjectAddOwned(f.node, f.key, value);
    f.key = nullptr;
    f.state = OBJECT_AFTER_VALUE;
  } else {
    JsonObject_ArrayAdd(f.node, value);
    f.state = ARRAY_AFTER_VALUE;
  }
}

JsonObject* Tokener::Run(JsonError* error) {
  // The top-level value.
  bool needValue = true;
  while (!done_) {
    if (needValue) {
      needValue = false;
      // Opening a value one level below a container at the deepest level is refused.
      if (depth_ == JSON_MAX_DEPTH - 1) {
        Fail(JSON_ERROR_DEPTH);
        break;
      }
      JsonObject* value = nullptr;
      bool opened = false;
      if (!ReadValue(&value, &opened)) break;
      if (!opened) Deliver(value);
      continue;
    }
    Frame& f = stack_[depth_];
    if (!SkipSpace()) break;
    if (AtEnd()) {
      Fail(JSON_ERROR_END_OF_TEXT);
      break;
    }
    const char c = *p_;
    const bool isArray =
        f.state == ARRAY_START || f.state == ARRAY_AFTER_VALUE || f.state == ARRAY_AFTER_COMMA;
    const char close = isArray ? ']' : '}';
    if (f.state == ARRAY_AFTER_VALUE || f.state == OBJECT_AFTER_VALUE) {
      if (c == ',') {
        ++p_;
        f.state = isArray ? ARRAY_AFTER_COMMA : OBJECT_AFTER_COMMA;
        continue;
      }
      if (c != close) {
        Fail(isArray ? JSON_ERROR_ARRAY : JSON_ERROR_VALUE_SEPARATOR);
        break;
      }
    }
    if (c == close) {  // also right after '[' / '{' and after a trailing ','
      ++p_;
      JsonObject* node = f.node;
      f.node = nullptr;
      --depth_;
      Deliver(node);
      continue;
    }
    if (isArray) {
      needValue = true;
      continue;
    }
    // An object member: key, ':', then its value.
    if (c != '"' && c != '\'') {
      Fail(JSON_ERROR_KEY_NAME);
      break;
    }
    const char* name;
    size_t length;
    if (!ReadText(c, &name, &length)) break;
    // A member name ends at its first NUL, as a C string does (an escaped NUL cuts it).
    f.key = JsonNode_CopyKey(&pool_, name, strnlen(name, length));
    if (!SkipSpace()) break;
    if (AtEnd()) {
      Fail(JSON_ERROR_END_OF_TEXT);
      break;
    }
    if (*p_ != ':') {
      Fail(JSON_ERROR_KEY_SEPARATOR);
      break;
    }
    ++p_;
    needValue = true;
  }
  if (!done_) {
    if (error_ == JSON_OK) error_ = JSON_ERROR_END_OF_TEXT;
    *error = error_;
    return nullptr;
  }
  *error = JSON_OK;
  return result_;
}

}  // namespace

JsonObject* Json_ParseN(const char* text, size_t length, JsonError* error) {
  return Json_ParseUntil(text, length, error, nullptr);
}

JsonObject* Json_ParseUntil(const char* text, size_t length, JsonError* error, size_t* stop) {
  JsonError ignored;
  if (error == nullptr) error = &ignored;
  if (stop != nullptr) *stop = 0;
  if (text == nullptr) {
    *error = JSON_ERROR_END_OF_TEXT;
    return nullptr;
  }
  Tokener tokener(text, text + length);
  JsonObject* result = tokener.Run(error);
  if (stop != nullptr) *stop = static_cast<size_t>(tokener.Position() - text);
  return result;
}

JsonObject* Json_Parse(const char* text, JsonError* error) {
  return Json_ParseN(text, text != nullptr ? strlen(text) : 0, error);
}
