// The game data file's layout facts that both its writer (tools/builder) and its reader
// (src/host) depend on, written down once so the two cannot drift apart.
#pragma once

#include <cstdint>

// Offset, inside the header chunk, of the room order's count for a header of this version; an
// older header ends with the room order right there (it has no fields after it).
constexpr uint32_t GameData_RoomOrderOffset(uint8_t version) {
  if (version <= 7) return 36;
  if (version <= 9) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

// The first key of the running key that scrambles a skeleton sprite record's JSON and atlas
// texts: each stored byte is the plain byte plus the key (mod 256), and the key then becomes
// key * (key + 1) mod 256.
constexpr uint8_t kSkeletonTextSeed = 42;
