// Node storage shared by the tokener and the node library (not part of the public header).
//
// Every node block and member name carries an 8-byte prefix naming the chunk it came from:
// null for a block of its own on the C heap, else a pool chunk. A parse takes its nodes from
// a pool of large chunks instead of one heap block per node; a chunk counts its live blocks
// and goes back to the heap when the last one is freed, so any node of a parsed tree may
// outlive the tree (and the parse) for as long as its references say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/json.h"

struct JsonPoolChunk {
  int64_t live;  // blocks not yet freed, plus one while the pool still carves from the chunk
  size_t bytes;  // the chunk's size, this header included
};

class JsonNodePool {
 public:
  JsonNodePool() = default;
  JsonNodePool(const JsonNodePool&) = delete;
  JsonNodePool& operator=(const JsonNodePool&) = delete;
  // Gives up the current chunk: it is freed with its last block.
  ~JsonNodePool();

  // A block of `bytes` after its prefix (8-byte aligned), or null when the heap is exhausted.
  void* Alloc(size_t bytes) {
    const size_t need = (bytes + sizeof(JsonPoolChunk*) + 7) & ~size_t(7);
    if (size_t(end_ - next_) < need) return AllocSlow(bytes);
    auto** prefix = reinterpret_cast<JsonPoolChunk**>(next_);
    next_ += need;
    *prefix = chunk_;
    ++chunk_->live;
    return prefix + 1;
  }

 private:
  void* AllocSlow(size_t bytes);

  JsonPoolChunk* chunk_ = nullptr;  // the chunk being carved
  char* next_ = nullptr;            // its first free byte
  char* end_ = nullptr;             // one past its last byte
  size_t nextSize_ = 8192;          // bytes of the next chunk (doubling up to a bound)
};

// Blocks with their prefix: from the pool, or (pool null) a heap block of their own.
void* JsonBlock_Alloc(JsonNodePool* pool, size_t bytes);
void JsonBlock_Free(void* block);

// Nodes as the public constructors make them, from a pool when one is given.
JsonObject* JsonNode_NewDouble(JsonNodePool* pool, double value);
JsonObject* JsonNode_NewInt(JsonNodePool* pool, int32_t value);
JsonObject* JsonNode_NewBoolean(JsonNodePool* pool, bool value);
JsonObject* JsonNode_NewStringN(JsonNodePool* pool, const char* text, size_t length);
JsonObject* JsonNode_NewObject(JsonNodePool* pool);
JsonObject* JsonNode_NewArray(JsonNodePool* pool);

// A member name's copy (terminated), to hand to JsonNode_ObjectAddOwned or JsonBlock_Free.
char* JsonNode_CopyKey(JsonNodePool* pool, const char* text, size_t length);
// As JsonObject_ObjectAdd, taking over a key made by JsonNode_CopyKey.
void JsonNode_ObjectAddOwned(JsonObject* object, char* key, JsonObject* value);
