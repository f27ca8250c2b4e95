// The runtime's JSON reader. Every read stops at the text's terminating zero; nodes are linked
// into the tree before their value is parsed, so disposing the root after a failure frees all.
#include <cmath>
#include <cstring>

#include "skeleton/base.h"
#include "skeleton/json.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/json";

const char* g_error = nullptr;  // where the last parse failed

// Allocation failures fail the parse (the only module that tests them).
Json* NewNode() {
  return static_cast<Json*>(Spine_Calloc(1, sizeof(Json), kSource, __LINE__));
}

bool IsWhite(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

const char* Skip(const char* p) {
  while (IsWhite(*p))
    ++p;
  return p;
}

int32_t SaturateInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to four hexadecimal digits at p (only those present before the end of the text).
uint32_t ReadHex4(const char* p) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexDigit(p[i]);
    if (d < 0) break;
    value = value * 16 + uint32_t(d);
  }
  return value;
}

bool FourHex(const char* p) {
  for (int i = 0; i < 4; ++i) {
    if (HexDigit(p[i]) < 0) return false;
  }
  return true;
}

// Moves past up to n characters, stopping at the end of the text.
const char* Advance(const char* p, int n) {
  for (int i = 0; i < n && *p != '\0'; ++i)
    ++p;
  return p;
}

size_t PutUtf8(uint32_t code, char* out) {
  unsigned char bytes[4];
  size_t n;
  if (code < 0x80) {
    bytes[0] = static_cast<unsigned char>(code);
    n = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    n = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    n = 3;
  } else {
    bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    n = 4;
  }
  if (out != nullptr) memcpy(out, bytes, n);
  return n;
}

// Decodes the string body after its opening quote: writes into out (when given) and returns
// the number of bytes; *end is the position after the closing quote (or the end of the text).
// The sizing pass and the copying pass are this one function, so the copy can never outgrow
// the block it was measured for.
size_t DecodeString(const char* p, char* out, const char** end) {
  size_t n = 0;
  auto put = [&](char c) {
    if (out != nullptr) out[n] = c;
    ++n;
  };
  while (*p != '\0' && *p != '"') {
    if (*p != '\\') {
      put(*p++);
      continue;
    }
    ++p;  // the backslash
    const char c = *p;
    if (c == '\0') break;
    ++p;
    switch (c) {
      case 'b': put('\b'); break;
      case 'f': put('\f'); break;
      case 'n': put('\n'); break;
      case 'r': put('\r'); break;
      case 't': put('\t'); break;
      case 'u': {
        uint32_t unit = ReadHex4(p);
        p = Advance(p, 4);
        if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) break;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (!(p[0] == '\\' && p[1] == 'u' && FourHex(p + 2))) break;
          const uint32_t second = ReadHex4(p + 2);
          p += 6;
          if (second < 0xDC00 || second > 0xDFFF) break;
          unit = 0x10000 + (((unit & 0x3FF) << 10) | (second & 0x3FF));
        }
        n += PutUtf8(unit, out != nullptr ? out + n : nullptr);
        break;
      }
      default: put(c); break;
    }
  }
  if (*p == '"') ++p;
  *end = p;
  return n;
}

const char* ParseValue(Json* item, const char* p, int32_t depth);

const char* ParseString(Json* item, const char* p) {
  if (*p != '"') {
    g_error = p;
    return nullptr;
  }
  ++p;
  const char* end = nullptr;
  const size_t length = DecodeString(p, nullptr, &end);
  char* text = static_cast<char*>(Spine_Malloc(length + 1, kSource, __LINE__));
  if (text == nullptr) return nullptr;
  DecodeString(p, text, &end);
  text[length] = '\0';
  item->type = Json_String;
  item->valueString = text;
  return end;
}

const char* ParseNumber(Json* item, const char* p) {
  const char* start = p;
  double value = 0;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  while (*p >= '0' && *p <= '9')
    value = value * 10.0 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    double fraction = 0;
    int32_t digits = 0;
    while (*p >= '0' && *p <= '9') {
      fraction = fraction * 10.0 + (*p++ - '0');
      ++digits;
    }
    const float scale = static_cast<float>(pow(10.0, digits));
    value += fraction / scale;
  }
  if (negative) value = -value;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negativeExponent = false;
    if (*p == '-') {
      negativeExponent = true;
      ++p;
    } else if (*p == '+') {
      ++p;
    }
    double exponent = 0;
    while (*p >= '0' && *p <= '9')
      exponent = exponent * 10.0 + (*p++ - '0');
    const float power = static_cast<float>(pow(10.0, exponent));
    if (negativeExponent) value /= power;
    else value *= power;
  }
  if (p == start) {
    g_error = p;
    return nullptr;
  }
  item->type = Json_Number;
  item->valueFloat = static_cast<float>(value);
  item->valueInt = SaturateInt(value);
  return p;
}

const char* ParseArray(Json* item, const char* p, int32_t depth) {
  item->type = Json_Array;
  p = Skip(p + 1);
  if (*p == ']') return p + 1;
  Json* child = NewNode();
  if (child == nullptr) return nullptr;
  item->child = child;
  p = ParseValue(child, Skip(p), depth);
  if (p == nullptr) return nullptr;
  p = Skip(p);
  item->size = 1;
  while (*p == ',') {
    Json* next = NewNode();
    if (next == nullptr) return nullptr;
    child->next = next;
    child = next;
    p = ParseValue(child, Skip(p + 1), depth);
    if (p == nullptr) return nullptr;
    p = Skip(p);
    ++item->size;
  }
  if (*p == ']') return p + 1;
  g_error = p;
  return nullptr;
}

// One member: key string, colon, value. Returns the position after the value.
const char* ParseMember(Json* child, const char* p, int32_t depth) {
  p = ParseString(child, Skip(p));
  if (p == nullptr) return nullptr;
  p = Skip(p);
  child->name = child->valueString;
  child->valueString = nullptr;
  if (*p != ':') {
    g_error = p;
    return nullptr;
  }
  p = ParseValue(child, Skip(p + 1), depth);
  if (p == nullptr) return nullptr;
  return Skip(p);
}

const char* ParseObject(Json* item, const char* p, int32_t depth) {
  item->type = Json_Object;
  p = Skip(p + 1);
  if (*p == '}') return p + 1;
  Json* child = NewNode();
  if (child == nullptr) return nullptr;
  item->child = child;
  p = ParseMember(child, p, depth);
  if (p == nullptr) return nullptr;
  item->size = 1;
  while (*p == ',') {
    Json* next = NewNode();
    if (next == nullptr) return nullptr;
    child->next = next;
    child = next;
    p = ParseMember(child, p + 1, depth);
    if (p == nullptr) return nullptr;
    ++item->size;
  }
  if (*p == '}') return p + 1;
  g_error = p;
  return nullptr;
}

const char* ParseValue(Json* item, const char* p, int32_t depth) {
  switch (*p) {
    case '"': return ParseString(item, p);
    case '[':
    case '{':
      if (depth >= kJsonMaxDepth) {
        g_error = p;
        return nullptr;
      }
      return *p == '[' ? ParseArray(item, p, depth + 1) : ParseObject(item, p, depth + 1);
    case 'n':
      if (strncmp(p + 1, "ull", 3) == 0) {
        item->type = Json_NULL;
        return p + 4;
      }
      break;
    case 'f':
      if (strncmp(p + 1, "alse", 4) == 0) {
        item->type = Json_False;
        return p + 5;
      }
      break;
    case 't':
      if (strncmp(p + 1, "rue", 3) == 0) {
        item->type = Json_True;
        item->valueInt = 1;
        return p + 4;
      }
      break;
    default:
      if (*p == '-' || (*p >= '0' && *p <= '9')) return ParseNumber(item, p);
      break;
  }
  g_error = p;
  return nullptr;
}

bool NamesEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

Json* Json_Create(const char* text) {
  g_error = nullptr;
  if (text == nullptr) return nullptr;
  Json* root = NewNode();
  if (root == nullptr) return nullptr;
  if (ParseValue(root, Skip(text), 0) == nullptr) {
    Json_Dispose(root);
    return nullptr;
  }
  return root;
}

void Json_Dispose(Json* node) {
  // Siblings iteratively; only children recurse, so the depth stays bounded by the nesting.
  while (node != nullptr) {
    Json* next = node->next;
    if (node->child != nullptr) Json_Dispose(node->child);
    Spine_Free(node->valueString);
    Spine_Free(node->name);
    Spine_Free(node);
    node = next;
  }
}

const char* Json_GetError() {
  return g_error;
}

Json* Json_GetItem(Json* object, const char* name) {
  if (object == nullptr) return nullptr;
  for (Json* c = object->child; c != nullptr; c = c->next) {
    if (NamesEqual(c->name, name)) return c;
  }
  return nullptr;
}

const char* Json_GetString(Json* object, const char* name, const char* def) {
  Json* item = Json_GetItem(object, name);
  return item != nullptr ? item->valueString : def;
}

float Json_GetFloat(Json* object, const char* name, float def) {
  Json* item = Json_GetItem(object, name);
  return item != nullptr ? item->valueFloat : def;
}

int32_t Json_GetInt(Json* object, const char* name, int32_t def) {
  Json* item = Json_GetItem(object, name);
  return item != nullptr ? item->valueInt : def;
}

}  // namespace skel
