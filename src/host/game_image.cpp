// Bounds-checked access to the game data image and the malformed-chunk report.
#include "host/game_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "host/loader.h"

namespace {

uint64_t g_budget = 0;        // units the loaders of this pass may still spend
bool g_budgetActive = false;  // a pass over the chunks is running
bool g_budgetSpent = false;   // the budget ran out in this pass

bool Spend(uint64_t units) {
  if (!g_budgetActive) return true;
  if (units > g_budget) {
    g_budget = 0;
    g_budgetSpent = true;
    return false;
  }
  g_budget -= units;
  return true;
}

}  // namespace

bool Image_Text(const GameImage& image, uint32_t offset, const char** out) {
  *out = nullptr;
  if (offset == 0) return true;
  if (offset >= image.size) return false;
  const void* end = memchr(image.data + offset, 0, image.size - offset);
  if (end == nullptr) return false;
  // Scanning a text is work too: many fields naming one long text must not cost more than the
  // file is worth.
  const auto* start = image.data + offset;
  if (!Spend(static_cast<uint64_t>(static_cast<const uint8_t*>(end) - start) + 1)) return false;
  *out = reinterpret_cast<const char*>(start);
  return true;
}

void ChunkCharge_Reset(const GameImage& image) {
  g_budget = uint64_t{image.size} * 4 + 65536;
  g_budgetActive = true;
  g_budgetSpent = false;
}

void ChunkCharge_End() {
  g_budgetActive = false;
}

bool ChunkCharge(const ChunkView& chunk, uint64_t units) {
  if (!Spend(units)) return ChunkError(chunk, "records repeat");
  return true;
}

bool ChunkError(const ChunkView& chunk, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_budgetSpent) {
    DebugConsole->Print("Bad chunk %s: records repeat beyond what the file holds (absurd counts)\n",
                        chunk.tag);
  } else {
    DebugConsole->Print("Bad chunk %s: %s\n", chunk.tag, text);
  }
  Loader_MarkFailed();
  return false;
}
