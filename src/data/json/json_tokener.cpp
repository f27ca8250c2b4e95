// The JSON tokener: a state machine with its own 32-level stack that turns UTF-8 text into a
// JsonObject tree. JSON text comes from outside (saved maps, web-service answers), so it
// never recurses and checks every byte against the end of the text.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/json.h"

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
  char* key;         // object: the name of the member whose value is being read (C heap)
  FrameState state;  // what may come next
};

class Tokener {
 public:
  Tokener(const char* text, const char* end) : p_(text), end_(end) {}
  ~Tokener() {
    for (int32_t i = 0; i <= depth_; ++i) {
      free(stack_[i].key);
      JsonObject_Put(stack_[i].node);
    }
  }

  JsonObject* Run(JsonError* error);
  // The next byte the tokener would have read.
  const char* Position() const { return p_; }

 private:
  bool AtEnd() const { return p_ >= end_ || *p_ == 0; }
  // Skips white space and comments; false (with error_ set) for a bad or unfinished comment.
  bool SkipSpace();
  // Bytes of the UTF-8 character starting at p (lead byte rule, continuation bytes only), kept
  // within the text.
  size_t CharLength(const char* p) const;
  // Reads a value starting at the current character into *out (null for a JSON null). For
  // '[' and '{' it pushes a frame and sets *opened instead.
  bool ReadValue(JsonObject** out, bool* opened);
  bool ReadString(char quote, std::string& out);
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
};

bool Tokener::SkipSpace() {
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
  scratch_.assign(start, size_t(p_ - start));
  const char* text = scratch_.c_str();
  char* endp = nullptr;
  if (!isDouble) {
    errno = 0;
    const long long v = strtoll(text, &endp, 10);
    if (endp == text) return Fail(JSON_ERROR_NUMBER);
    if (errno != ERANGE) {
      *out = (v >= INT32_MIN && v <= INT32_MAX) ? JsonObject_NewInt(int32_t(v))
                                                : JsonObject_NewDouble(double(v));
      return true;
    }
    // Beyond 64 bits: read it as the double it is rather than the clamped integer.
  }
  const double d = strtod(text, &endp);
  if (endp == text) return Fail(JSON_ERROR_NUMBER);
  *out = JsonObject_NewDouble(d);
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
    case '\'':
      if (!ReadString(c, scratch_)) return false;
      *out = JsonObject_NewStringN(scratch_.data(), scratch_.size());
      return true;
    case 't':
    case 'T':
      if (!ReadLiteral("true", JSON_ERROR_BOOLEAN)) return false;
      *out = JsonObject_NewBoolean(true);
      return true;
    case 'f':
    case 'F':
      if (!ReadLiteral("false", JSON_ERROR_BOOLEAN)) return false;
      *out = JsonObject_NewBoolean(false);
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
      f.node = c == '[' ? JsonObject_NewArray() : JsonObject_NewObject();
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
    JsonObject_ObjectAdd(f.node, f.key, value);
    free(f.key);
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
    if (!ReadString(c, scratch_)) break;
    f.key = strdup(scratch_.c_str());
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
