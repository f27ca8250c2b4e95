// The high-score table: its insertion rule and its file "hiscore.dat" in the save area.
#include "host/highscore.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "data/files.h"
#include "input/hooks.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";
constexpr uint32_t kMagic = 0x43534948;  // "HISC"
constexpr uint32_t kMaxNameLength = 256;  // longer names stop loading at their place
constexpr char kNobody[] = "<nobody>";

struct Entry {
  bool named = true;                 // false: a place without a name
  std::string name = kNobody;        // the name's bytes when named
  int32_t score = 0;
};

struct HighscoreTable {
  Entry places[kHighscorePlaces];  // best first
  bool dirty = false;              // changed since loaded or saved
};

HighscoreTable g_table;

uint32_t ReadU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return v;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads the places from the file's bytes; every read stays within them. A name length above
// 256, or a name or score that would run past the end, stops loading at that place, which
// keeps what it held.
void LoadFrom(const std::string& bytes) {
  if (bytes.size() < 8 || ReadU32(bytes, 0) != kMagic) return;
  if (ReadU32(bytes, 4) > bytes.size()) return;
  size_t at = 8;
  for (Entry& e : g_table.places) {
    if (bytes.size() - at < 4) break;
    const uint32_t length = ReadU32(bytes, at);
    if (length > kMaxNameLength) break;
    const size_t padded = (size_t{length} + 3) & ~size_t{3};
    if (bytes.size() - at - 4 < padded + 4) break;
    e.named = length != 0;
    e.name = bytes.substr(at + 4, length);
    at += 4 + padded;
    e.score = static_cast<int32_t>(ReadU32(bytes, at));
    at += 4;
  }
}

void InstallHooks() {
  InputHooks& h = Input_Hooks();
  h.highscoreAdd = Highscore_Add;
  h.highscoreClear = Highscore_Clear;
  h.highscoreName = Highscore_GetName;
  h.highscoreValue = Highscore_GetValue;
}

}  // namespace

void Highscore_Clear() {
  for (Entry& e : g_table.places)
    e = Entry{};
}

void Highscore_Init() {
  InstallHooks();
  std::string bytes;
  if (LoadSave_ReadSaveFile(kFileName, bytes)) LoadFrom(bytes);
  g_table.dirty = false;
}

void Highscore_Save() {
  if (!g_table.dirty) return;
  std::string out;
  PutU32(out, kMagic);
  PutU32(out, 0);
  for (const Entry& e : g_table.places) {
    // A place without a name keeps its score (a zero there would lose it).
    const std::string& name = e.named ? e.name : std::string();
    PutU32(out, static_cast<uint32_t>(name.size()));
    out += name;
    out.append((4 - name.size() % 4) % 4, static_cast<char>(0xF0));
    PutU32(out, static_cast<uint32_t>(e.score));
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i)
    out[4 + i] = static_cast<char>(total >> (8 * i));
  if (!LoadSave_WriteSaveFile(kFileName, out.data(), out.size())) {
    DebugConsole->Print("ERROR!!! :: Failed to write file: %s\n", kFileName);
    return;
  }
  g_table.dirty = false;
}

void Highscore_Add(const char* name, int32_t score) {
  for (int32_t p = 0; p < kHighscorePlaces; ++p) {
    if (g_table.places[p].score >= score) continue;
    for (int32_t q = kHighscorePlaces - 1; q > p; --q)
      g_table.places[q] = g_table.places[q - 1];
    Entry& e = g_table.places[p];
    e.named = name != nullptr && name[0] != '\0';
    e.name = name != nullptr ? name : "";
    e.score = score;
    g_table.dirty = true;
    return;
  }
}

const char* Highscore_GetName(int32_t place) {
  if (place < 1 || place > kHighscorePlaces) return "";
  const Entry& e = g_table.places[place - 1];
  return e.named ? e.name.c_str() : "";
}

int32_t Highscore_GetValue(int32_t place) {
  if (place < 1 || place > kHighscorePlaces) return 0;
  return g_table.places[place - 1].score;
}

bool Highscore_IsDirty() {
  return g_table.dirty;
}

void Highscore_Reset() {
  g_table = HighscoreTable{};
}
