// A parsed JSON text as one flat array of tokens in text order (not part of the public
// header). json_parse reads it instead of a node tree: no per-node blocks, member tables or
// reference counts, and the values are made in the tree conversion's own order from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/json.h"

enum JsonTapeKind : uint32_t {
  JSON_TAPE_NULL = 0,
  JSON_TAPE_BOOLEAN = 1,  // number 1 or 0
  JSON_TAPE_NUMBER = 2,   // ints and doubles alike, as the double they read as
  JSON_TAPE_STRING = 3,
  JSON_TAPE_KEY = 4,     // a member name; the member's value follows it
  JSON_TAPE_ARRAY = 5,   // length elements follow, up to end
  JSON_TAPE_OBJECT = 6,  // length (key, value) members follow, up to end
  JSON_TAPE_KIND_MASK = 0xFF,
  JSON_TAPE_COPIED = 0x100,  // a text decoded into JsonTape::copies (offset), not in the input
};

// Invariants: a container's tokens are the ones in (its index, end); its members are its
// length keys, each directly followed by one value. Texts hold no NUL byte.
struct JsonTapeToken {
  uint32_t kind;    // JsonTapeKind, with JSON_TAPE_COPIED for decoded texts
  uint32_t length;  // text bytes, or a container's elements or members
  union {
    double number;     // NULL, BOOLEAN, NUMBER
    const char* text;  // STRING and KEY in the input
    size_t offset;     // STRING and KEY in copies
    size_t end;        // ARRAY and OBJECT: index one past their last token
  };
};

// Invariant: tokens holds capacity tokens of which the first count are written.
struct JsonTape {
  JsonTape() = default;
  JsonTape(const JsonTape&) = delete;
  JsonTape& operator=(const JsonTape&) = delete;

  JsonTapeToken* tokens = nullptr;  // the block below, or null
  size_t count = 0;
  size_t capacity = 0;
  std::string copies;  // decoded texts, each followed by a NUL

  // A new token at the end (its fields unset).
  [[gnu::always_inline]] JsonTapeToken& Push() {
    if (count == capacity) [[unlikely]]
      Reserve(capacity * 2 + 64);
    return tokens[count++];
  }
  // Room for at least n tokens, keeping the written ones.
  [[gnu::noinline]] void Reserve(size_t n);
  // A text token's bytes (length of them; NUL-terminated only when copied).
  const char* Text(const JsonTapeToken& token) const {
    return (token.kind & JSON_TAPE_COPIED) != 0 ? copies.data() + token.offset : token.text;
  }
  // The index just past the value that starts at i.
  size_t Next(size_t i) const {
    const uint32_t kind = tokens[i].kind & JSON_TAPE_KIND_MASK;
    return kind == JSON_TAPE_ARRAY || kind == JSON_TAPE_OBJECT ? tokens[i].end : i + 1;
  }

 private:
  std::unique_ptr<JsonTapeToken[]> block_;
};

// Parses as Json_ParseN does (the same text accepted, the same failures) into the tape, whose
// texts point into `text`: it must outlive the tape's use. False with *error on failure.
bool JsonTape_Parse(const char* text, size_t length, JsonTape* tape, JsonError* error);
