// Bounds-checked access to the game data image and the malformed-chunk report.
#include "host/game_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "host/loader.h"

namespace game_image_detail {

uint64_t g_budget = UINT64_MAX;

}  // namespace game_image_detail

namespace {

using game_image_detail::g_budget;
bool g_budgetActive = false;  // a pass over the chunks is running
bool g_budgetSpent = false;   // the budget ran out in this pass

}  // namespace

bool game_image_detail::SpendSlow(uint64_t units) {
  if (!g_budgetActive) return true;
  if (units > g_budget) {
    g_budget = 0;
    g_budgetSpent = true;
    return false;
  }
  g_budget -= units;
  return true;
}

bool game_image_detail::TextSlow(const GameImage& image, uint32_t offset, const char** out,
                                 size_t* length) {
  *out = nullptr;
  *length = 0;
  if (offset == 0) return true;
  if (offset >= image.size) return false;
  const void* end = memchr(image.data + offset, 0, image.size - offset);
  if (end == nullptr) return false;
  // Scanning a text is work too: many fields naming one long text must not cost more than the
  // file is worth.
  const auto* start = image.data + offset;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
  if (!SpendSlow(uint64_t{n} + 1)) return false;
  *out = reinterpret_cast<const char*>(start);
  *length = n;
  return true;
}

void ChunkCharge_Reset(const GameImage& image) {
  g_budget = uint64_t{image.size} * 4 + 65536;
  g_budgetActive = true;
  g_budgetSpent = false;
}

void ChunkCharge_End() {
  g_budgetActive = false;
  g_budget = UINT64_MAX;
}

bool ChunkCharge_Report(const ChunkView& chunk, uint64_t units) {
  if (!game_image_detail::SpendSlow(units)) return ChunkError(chunk, "records repeat");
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
