// The language table of the LANG chunk: entry identifiers and one record of texts per language.
#pragma once

#include <cstdint>
#include <vector>

#include "host/game_image.h"

struct LanguageRecord {
  const char* name = nullptr;      // language name (points into the image)
  const char* region = nullptr;    // region (points into the image)
  std::vector<const char*> texts;  // one per entry, in entry order
};

// Reads the LANG chunk. False for a malformed chunk (the table is then empty).
bool Language_Load(const ChunkView& chunk);
int32_t Language_Count();
int32_t Language_EntryCount();
int32_t Language_Current();
const char* Language_EntryId(int32_t entry);
const LanguageRecord* Language_Get(int32_t language);
// Empties the table (start of a test, restart).
void Language_Reset();
