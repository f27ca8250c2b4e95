// The JSON tokener: a state machine with its own 32-level stack that turns UTF-8 text into a
// JsonObject tree or a flat tape. JSON text comes from outside (saved maps, web-service answers), so it
// never recurses and checks every byte against the end of the text.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "data/json.h"
#include "json_pool.h"
#include "json_tape.h"

namespace {

// The high bit of each zero byte of a little-endian word is set (bytes above the first zero
// byte may be flagged falsely).
inline uint64_t ZeroBytes(uint64_t v) {
  return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

// Powers of ten that a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A real written as [-]digits.digits with at most 15 digits in all: the digits as an integer
// and the power of ten to divide by are both exact doubles, so the one division rounds to the
// nearest double, as strtod's reading does. False for any other form.
bool ShortDecimal(const char* p, const char* end, double* out) {
  const bool negative = *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int32_t count = 0;
  const char* first = p;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count)
    digits = digits * 10 + uint64_t(*p - '0');
  if (p == first || p == end || *p != '.') return false;
  const char* fraction = ++p;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count)
    digits = digits * 10 + uint64_t(*p - '0');
  if (p == fraction || p != end || count > 15) return false;
  const double value = double(digits) / kExactTens[p - fraction];
  *out = negative ? -value : value;
  return true;
}

// The array states come first: a state below OBJECT_START is inside an array.
enum FrameState : int32_t {
  ARRAY_START,         // after '['
  ARRAY_AFTER_VALUE,   // after an element
  ARRAY_AFTER_COMMA,   // after ','
  OBJECT_START,        // after '{'
  OBJECT_AFTER_VALUE,  // after a member's value
  OBJECT_AFTER_COMMA,  // after ','
};

// The grammar, apart from what is made of it. The tokener hands the items of the text to its
// sink in text order: scalars (Null, Bool, Int, Double, String), Open and Close of arrays and
// objects, and Key before each member's value. Texts come with `inInput`: true when they are
// the input's own bytes (valid as long as the input), false when decoded into the tokener's
// scratch (valid only during the call). The sink keeps its own stack of open containers; the
// tokener bounds their depth.
template <class Sink>
class Tokener {
 public:
  // The text ends at `end` or at its first NUL byte, whichever comes first.
  Tokener(const char* text, const char* end, Sink& sink)
      : p_(text), end_(text + strnlen(text, size_t(end - text))), sink_(sink) {}
  // A text whose caller has found its end already (no NUL before `end`).
  struct Measured {};
  Tokener(const char* text, const char* end, Sink& sink, Measured)
      : p_(text), end_(end), sink_(sink) {}

  // True when a whole value was read; else *error says why.
  bool Run(JsonError* error);
  // The next byte the tokener would have read.
  const char* Position() const { return p_; }

 private:
  bool AtEnd() const { return p_ >= end_; }
  // Skips white space and comments; false (with error_ set) for a bad or unfinished comment.
  bool SkipSpace() {
    // Most tokens follow a single space or none.
    if (p_ < end_ && *p_ == ' ') ++p_;
    if (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c > ' ' && c != '/') return true;
    }
    return SkipSpaceSlow();
  }
  bool SkipSpaceSlow();
  // Bytes of the UTF-8 character starting at p (lead byte rule, continuation bytes only), kept
  // within the text.
  size_t CharLength(const char* p) const;
  // Reads a value starting at the current character and hands it to the sink. For '[' and
  // '{' it opens a level instead and sets *opened.
  bool ReadValue(bool* opened);
  bool ReadString(char quote, std::string& out);
  // The string at the quote: the input's own bytes when it holds no escape, else decoded into
  // scratch_ (valid until the next read).
  bool ReadText(char quote, const char** bytes, size_t* length);
  // The first byte from q on that is the quote, a backslash or the end of the text.
  const char* SkipPlain(const char* q, char quote) const;
  // The bytes up to the closing quote when none of them is an escape (p_ then past the
  // quote); null (p_ unchanged) otherwise.
  const char* PlainString(char quote, size_t* length);
  bool ReadNumber();
  // The common forms in one pass: [-]digits of at most 18 digits, or [-]digits.digits of at
  // most 15 digits in all, ending where a number's bytes end. Hands the same value to the sink
  // as the general reading would and returns true; false (p_ unchanged) for any other form.
  bool ReadPlainNumber();
  bool ReadLiteral(const char* word, JsonError failure);
  // A value is complete: the enclosing level moves past it, or the text's value is done.
  void Delivered();
  bool Fail(JsonError e) {
    error_ = e;
    return false;
  }

  const char* p_;    // next byte
  const char* end_;  // one past the last byte
  Sink& sink_;       // what the values become
  FrameState states_[JSON_MAX_DEPTH] = {};  // what may come next at each open level
  int32_t depth_ = -1;                      // the innermost open level, -1 at the top
  JsonError error_ = JSON_OK;               // first failure
  bool done_ = false;                       // the top-level value is complete
  std::string scratch_;                     // string and number bytes being collected
};

template <class Sink>
bool Tokener<Sink>::SkipSpaceSlow() {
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

template <class Sink>
size_t Tokener<Sink>::CharLength(const char* p) const {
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

template <class Sink>
const char* Tokener<Sink>::SkipPlain(const char* q, char quote) const {
  // Continuation bytes of UTF-8 are never a quote or an escape, and a walk by characters
  // never steps over a byte that does not continue its sequence: a byte scan stops where the
  // walk would. Eight bytes at a time while eight remain: a byte equal to the quote or the
  // backslash shows as a zero byte after the exclusive-or.
  const uint64_t quotes = 0x0101010101010101ull * static_cast<unsigned char>(quote);
  const uint64_t escapes = 0x0101010101010101ull * static_cast<unsigned char>('\\');
  while (end_ - q >= 8) {
    uint64_t word;
    memcpy(&word, q, 8);
    // The lowest flagged byte is always a true match (borrows only run upwards).
    const uint64_t found = ZeroBytes(word ^ quotes) | ZeroBytes(word ^ escapes);
    if (found != 0) return q + __builtin_ctzll(found) / 8;
    q += 8;
  }
  while (q < end_ && *q != quote && *q != '\\')
    ++q;
  return q;
}

template <class Sink>
const char* Tokener<Sink>::PlainString(char quote, size_t* length) {
  const char* start = p_ + 1;
  const char* q = SkipPlain(start, quote);
  if (q >= end_ || *q != quote) return nullptr;
  *length = size_t(q - start);
  p_ = q + 1;
  return start;
}

template <class Sink>
bool Tokener<Sink>::ReadText(char quote, const char** bytes, size_t* length) {
  if ((*bytes = PlainString(quote, length)) != nullptr) return true;
  if (!ReadString(quote, scratch_)) return false;
  *bytes = scratch_.data();
  *length = scratch_.size();
  return true;
}

template <class Sink>
bool Tokener<Sink>::ReadLiteral(const char* word, JsonError failure) {
  for (const char* w = word; *w != 0; ++w) {
    if (AtEnd()) return Fail(JSON_ERROR_END_OF_TEXT);
    char c = *p_;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != *w) return Fail(failure);
    ++p_;
  }
  return true;
}

template <class Sink>
bool Tokener<Sink>::ReadString(char quote, std::string& out) {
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
      p_ = SkipPlain(p_, quote);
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

template <class Sink>
bool Tokener<Sink>::ReadNumber() {
  if (ReadPlainNumber()) return true;
  const char* start = p_;
  bool isDouble = false;
  const char* q = p_;
  while (q < end_) {
    const char c = *q;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
      ++q;
    } else if (c == '.' || c == 'e' || c == 'E') {
      isDouble = true;
      ++q;
    } else {
      break;
    }
  }
  p_ = q;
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
        if (v >= INT32_MIN && v <= INT32_MAX) {
          sink_.Int(int32_t(v));
        } else {
          sink_.Double(double(v));
        }
        return true;
      }
    }
  } else {
    double d = 0.0;
    if (ShortDecimal(start, p_, &d)) {
      sink_.Double(d);
      return true;
    }
    const std::from_chars_result r = std::from_chars(start, p_, d);
    if (r.ec == std::errc() && r.ptr > start) {
      sink_.Double(d);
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
      if (v >= INT32_MIN && v <= INT32_MAX) {
        sink_.Int(int32_t(v));
      } else {
        sink_.Double(double(v));
      }
      return true;
    }
    // Beyond 64 bits: read it as the double it is rather than the clamped integer.
  }
  const double d = strtod(text, &endp);
  if (endp == text) return Fail(JSON_ERROR_NUMBER);
  sink_.Double(d);
  return true;
}

template <class Sink>
bool Tokener<Sink>::ReadPlainNumber() {
  const char* q = p_;
  const bool negative = *q == '-';
  if (negative) ++q;
  uint64_t digits = 0;
  const char* first = q;
  while (q < end_ && *q >= '0' && *q <= '9' && q - first < 19)
    digits = digits * 10 + uint64_t(*q++ - '0');
  const int32_t whole = int32_t(q - first);
  int32_t fraction = 0;
  if (q < end_ && *q == '.') {
    const char* f = ++q;
    while (q < end_ && *q >= '0' && *q <= '9' && q - first < 17)
      digits = digits * 10 + uint64_t(*q++ - '0');
    fraction = int32_t(q - f);
    if (fraction == 0) return false;
  }
  if (whole == 0) return false;
  // Anything the general reading would take as part of the number goes that way.
  if (q < end_) {
    const char c = *q;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')
      return false;
  }
  if (fraction == 0) {
    if (whole > 18) return false;
    const int64_t v = negative ? -int64_t(digits) : int64_t(digits);
    if (v >= INT32_MIN && v <= INT32_MAX) {
      sink_.Int(int32_t(v));
    } else {
      sink_.Double(double(v));
    }
  } else {
    // Both the digits and the power of ten are exact doubles: one division rounds to the
    // nearest double, as strtod does.
    if (whole + fraction > 15) return false;
    const double value = double(digits) / kExactTens[fraction];
    sink_.Double(negative ? -value : value);
  }
  p_ = q;
  return true;
}

template <class Sink>
bool Tokener<Sink>::ReadValue(bool* opened) {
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
      sink_.String(bytes, length, bytes != scratch_.data());
      return true;
    }
    case 't':
    case 'T':
      if (!ReadLiteral("true", JSON_ERROR_BOOLEAN)) return false;
      sink_.Bool(true);
      return true;
    case 'f':
    case 'F':
      if (!ReadLiteral("false", JSON_ERROR_BOOLEAN)) return false;
      sink_.Bool(false);
      return true;
    case 'n':
    case 'N':
      if (!ReadLiteral("null", JSON_ERROR_NULL)) return false;
      sink_.Null();
      return true;
    case '[':
    case '{': {
      ++p_;
      ++depth_;
      states_[depth_] = c == '[' ? ARRAY_START : OBJECT_START;
      sink_.Open(c == '[');
      *opened = true;
      return true;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber();
      return Fail(JSON_ERROR_UNEXPECTED);
  }
}

template <class Sink>
void Tokener<Sink>::Delivered() {
  if (depth_ < 0) {
    done_ = true;
    return;
  }
  FrameState& state = states_[depth_];
  state = (state == OBJECT_START || state == OBJECT_AFTER_COMMA) ? OBJECT_AFTER_VALUE
                                                                 : ARRAY_AFTER_VALUE;
}

template <class Sink>
bool Tokener<Sink>::Run(JsonError* error) {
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
      bool opened = false;
      if (!ReadValue(&opened)) break;
      if (!opened) Delivered();
      continue;
    }
    FrameState& state = states_[depth_];
    if (!SkipSpace()) break;
    if (AtEnd()) {
      Fail(JSON_ERROR_END_OF_TEXT);
      break;
    }
    char c = *p_;
    const bool isArray = state < OBJECT_START;
    const char close = isArray ? ']' : '}';
    if (state == ARRAY_AFTER_VALUE || state == OBJECT_AFTER_VALUE) {
      if (c == ',') {
        ++p_;
        state = isArray ? ARRAY_AFTER_COMMA : OBJECT_AFTER_COMMA;
        // On at once with what follows the comma, as the next round would be.
        if (!SkipSpace()) break;
        if (AtEnd()) {
          Fail(JSON_ERROR_END_OF_TEXT);
          break;
        }
        c = *p_;
      } else if (c != close) {
        Fail(isArray ? JSON_ERROR_ARRAY : JSON_ERROR_VALUE_SEPARATOR);
        break;
      }
    }
    if (c == close) {  // also right after '[' / '{' and after a trailing ','
      ++p_;
      --depth_;
      sink_.Close();
      Delivered();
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
    // A member name ends at its first NUL, as a C string does (an escaped NUL cuts it; the
    // input's own bytes hold none).
    const bool inInput = name != scratch_.data();
    sink_.Key(name, inInput ? length : strnlen(name, length), inInput);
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
    return false;
  }
  *error = JSON_OK;
  return true;
}

// Makes the items into a JsonObject tree, nodes and names from one pool.
class TreeSink {
 public:
  TreeSink() = default;
  TreeSink(const TreeSink&) = delete;
  TreeSink& operator=(const TreeSink&) = delete;
  ~TreeSink() {
    for (int32_t i = 0; i <= depth_; ++i) {
      JsonBlock_Free(stack_[i].key);
      JsonObject_Put(stack_[i].node);
    }
    JsonObject_Put(result_);
  }

  void Null() { Deliver(nullptr); }
  void Bool(bool value) { Deliver(JsonNode_NewBoolean(&pool_, value)); }
  void Int(int32_t value) { Deliver(JsonNode_NewInt(&pool_, value)); }
  void Double(double value) { Deliver(JsonNode_NewDouble(&pool_, value)); }
  void String(const char* bytes, size_t length, bool) {
    Deliver(JsonNode_NewStringN(&pool_, bytes, length));
  }
  void Open(bool isArray) {
    Level& level = stack_[++depth_];
    level.node = isArray ? JsonNode_NewArray(&pool_) : JsonNode_NewObject(&pool_);
    level.key = nullptr;
    level.isArray = isArray;
  }
  void Key(const char* name, size_t length, bool) {
    stack_[depth_].key = JsonNode_CopyKey(&pool_, name, length);
  }
  void Close() {
    JsonObject* node = stack_[depth_].node;
    stack_[depth_].node = nullptr;
    --depth_;
    Deliver(node);
  }
  // The finished tree (the caller's from now on).
  JsonObject* Take() {
    JsonObject* result = result_;
    result_ = nullptr;
    return result;
  }

 private:
  // One open array or object.
  struct Level {
    JsonObject* node;  // the container being filled (owned until it is complete)
    char* key;         // object: the name of the member whose value is being read (a block)
    bool isArray;
  };

  // Hands a finished value to the enclosing container, or makes it the result.
  void Deliver(JsonObject* value) {
    if (depth_ < 0) {
      result_ = value;
      return;
    }
    Level& level = stack_[depth_];
    if (level.isArray) {
      JsonObject_ArrayAdd(level.node, value);
    } else {
      JsonNode_ObjectAddOwned(level.node, level.key, value);
      level.key = nullptr;
    }
  }

  Level stack_[JSON_MAX_DEPTH] = {};
  int32_t depth_ = -1;
  JsonObject* result_ = nullptr;  // the completed top-level value
  JsonNodePool pool_;             // where this parse's nodes and member names come from
};

// Writes the items as tape tokens; containers get their count and end when they close.
class TapeSink {
 public:
  // `length`: the text's bytes, to reserve tokens for the common density of JSON texts (up
  // to a bound; a larger text grows the tape as it goes).
  TapeSink(JsonTape* tape, size_t length) : tape_(tape) {
    tape_->count = 0;
    tape_->copies.clear();
    tape_->Reserve(std::min(length / 6 + 4, size_t(1) << 20));
  }

  void Null() { Push(JSON_TAPE_NULL, 0).number = 0.0; }
  void Bool(bool value) { Push(JSON_TAPE_BOOLEAN, 0).number = value ? 1.0 : 0.0; }
  void Int(int32_t value) { Push(JSON_TAPE_NUMBER, 0).number = value; }
  void Double(double value) { Push(JSON_TAPE_NUMBER, 0).number = value; }
  void String(const char* bytes, size_t length, bool inInput) {
    ++counts_[depth_ + 1];
    Text(JSON_TAPE_STRING, bytes, length, inInput);
  }
  void Key(const char* name, size_t length, bool inInput) {
    Text(JSON_TAPE_KEY, name, length, inInput);
  }
  void Open(bool isArray) {
    ++counts_[depth_ + 1];
    ++depth_;
    open_[depth_] = tape_->count;
    counts_[depth_ + 1] = 0;
    JsonTapeToken& token = tape_->Push();
    token.kind = isArray ? JSON_TAPE_ARRAY : JSON_TAPE_OBJECT;
  }
  void Close() {
    JsonTapeToken& container = tape_->tokens[open_[depth_]];
    container.length = counts_[depth_ + 1];
    container.end = tape_->count;
    --depth_;
  }

 private:
  // A scalar, counted in its container.
  [[gnu::always_inline]] JsonTapeToken& Push(uint32_t kind, uint32_t length) {
    ++counts_[depth_ + 1];
    JsonTapeToken& token = tape_->Push();
    token.kind = kind;
    token.length = length;
    return token;
  }
  // Texts end at their first NUL byte, as the values made of them do. Plain strings point
  // into the input (which holds no NUL); decoded ones are copied.
  void Text(uint32_t kind, const char* bytes, size_t length, bool inInput) {
    if (!inInput) length = strnlen(bytes, length);
    // Texts of 4 GiB or more cannot be counted in a token; a script string never is one.
    if (length > UINT32_MAX) length = UINT32_MAX;
    JsonTapeToken& token = tape_->Push();
    token.kind = kind;
    token.length = uint32_t(length);
    if (inInput) {
      token.text = bytes;
    } else {
      token.kind |= JSON_TAPE_COPIED;
      token.offset = tape_->copies.size();
      tape_->copies.append(bytes, length);
      tape_->copies.push_back('\0');
    }
  }

  JsonTape* tape_;
  size_t open_[JSON_MAX_DEPTH] = {};        // token index of each open container
  uint32_t counts_[JSON_MAX_DEPTH + 1] = {};  // values so far at each level (0: the top)
  int32_t depth_ = -1;
};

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
  TreeSink sink;
  Tokener<TreeSink> tokener(text, text + length, sink);
  const bool done = tokener.Run(error);
  if (stop != nullptr) *stop = static_cast<size_t>(tokener.Position() - text);
  return done ? sink.Take() : nullptr;
}

void JsonTape::Reserve(size_t n) {
  if (n <= capacity) return;
  std::unique_ptr<JsonTapeToken[]> grown(new JsonTapeToken[n]);
  if (count > 0) memcpy(grown.get(), tokens, count * sizeof(JsonTapeToken));
  block_ = std::move(grown);
  tokens = block_.get();
  capacity = n;
}

bool JsonTape_Parse(const char* text, size_t length, JsonTape* tape, JsonError* error) {
  // The text ends at its first NUL: measured once, for the sink's reserve and the tokener.
  if (text != nullptr) length = strnlen(text, length);
  TapeSink sink(tape, text != nullptr ? length : 0);
  if (text == nullptr) {
    *error = JSON_ERROR_END_OF_TEXT;
    return false;
  }
  Tokener<TapeSink> tokener(text, text + length, sink, Tokener<TapeSink>::Measured{});
  return tokener.Run(error);
}

JsonObject* Json_Parse(const char* text, JsonError* error) {
  return Json_ParseN(text, text != nullptr ? strlen(text) : 0, error);
}
