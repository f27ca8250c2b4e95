// The mapping record parser, the process-wide mapping table and its sources. Mapping strings come
// from files, the environment and scripts: every read stays inside the text it was given.
#include "gamepad/mapping.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "data/files.h"
#include "data/text_helpers.h"

namespace {

constexpr const char* kRoles[kMappingRoleCount] = {
    "a",         "b",          "x",        "y",     "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide",   "start",    "leftstick", "rightstick", "dpup",         "dpdown",
    "dpleft",    "dpright",    "leftx",    "lefty", "rightx",       "righty",        "back"};

// The table, newest first. Records are owned by the table and freed only by Mapping_ClearTable.
GamepadMapping* g_head = nullptr;
// The built-in text's records in the order the text lists them, parsed by the first registration
// of the process; they stay in the table and each later registration moves them back to its head.
std::vector<GamepadMapping*> g_builtinRecords;
// The records that "gamecontrollerdb.txt" and the environment gave earlier registrations.
std::vector<GamepadMapping*> g_sourceRecords;

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Leading decimal digits of text[at..length) (none gives 0), saturating at INT32_MAX.
int32_t ReadNumber(const char* text, size_t length, size_t at) {
  int64_t n = 0;
  for (size_t i = at; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

int32_t PlatformOf(std::string_view value) {
  if (EqualNoCase(value, "mac os x")) return MAPPING_MAC;
  if (EqualNoCase(value, "linux")) return MAPPING_LINUX;
  if (EqualNoCase(value, "android")) return MAPPING_ANDROID;
  return MAPPING_WINDOWS;
}

}  // namespace

const char* Mapping_RoleName(int32_t role) {
  return role >= 0 && role < kMappingRoleCount ? kRoles[role] : nullptr;
}

void Mapping_ParseBinding(MappingEntry& entry, const char* value, size_t length) {
  size_t p = 0;
  if (length > 0 && value[0] == '+') {
    entry.flags |= MAPPING_PLUS;
    p = 1;
  } else if (length > 0 && value[0] == '-') {
    entry.flags |= MAPPING_MINUS;
    p = 1;
  }
  const char letter = p < length ? value[p] : '\0';
  switch (letter) {
    case 'a':
      entry.kind = MAPPING_AXIS;
      entry.index = ReadNumber(value, length, p + 1);
      // Only a one-digit index is followed by the inversion mark here: "a12~" is not inverted.
      if (p + 2 < length && value[p + 2] == '~') entry.flags |= MAPPING_INVERT;
      break;
    case 'b':
      entry.kind = MAPPING_BUTTON;
      entry.index = ReadNumber(value, length, p + 1);
      break;
    case 'h':
      entry.kind = MAPPING_HAT;
      entry.index = ReadNumber(value, length, p + 1);
      entry.mask = ReadNumber(value, length, p + 3);
      break;
    default:
      DebugConsole->Print("Unable to parse gamepad mapping value - %.*s",
                          static_cast<int>(length), value);
      break;
  }
}

std::unique_ptr<GamepadMapping> Mapping_Parse(const char* text, size_t length) {
  const std::string_view all(text, length);
  const size_t c1 = all.find(',');
  if (c1 == std::string_view::npos) return nullptr;
  const size_t c2 = all.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return nullptr;
  auto record = std::make_unique<GamepadMapping>();
  record->guid.assign(all.substr(0, c1));
  record->name.assign(all.substr(c1 + 1, c2 - c1 - 1));
  size_t at = c2 + 1;
  while (at <= all.size()) {
    size_t end = all.find(',', at);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view field = all.substr(at, end - at);
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos) break;  // also the empty field after a trailing comma
    const std::string_view key = field.substr(0, colon);
    const std::string_view value = field.substr(colon + 1);
    if (EqualNoCase(key, "platform")) {
      record->platform = PlatformOf(value);
    } else if (!value.empty()) {
      for (int32_t r = 0; r < kMappingRoleCount; ++r) {
        if (EqualNoCase(key, kRoles[r])) {
          Mapping_ParseBinding(record->entries[r], value.data(), value.size());
          break;
        }
      }
    }
    at = end + 1;
  }
  return record;
}

std::unique_ptr<GamepadMapping> Mapping_Parse(const std::string& text) {
  return Mapping_Parse(text.data(), text.size());
}

void Mapping_AddToTable(std::unique_ptr<GamepadMapping> record) {
  GamepadMapping* r = record.release();
  r->inTable = true;
  r->next = g_head;
  g_head = r;
}

namespace {

// Splits mapping lines (comments "#", CR/LF endings), hands each parsed record to `add` and logs
// each line that does not parse; the number of records handed over.
template <typename Add>
int32_t ParseLines(const char* text, size_t length, Add add) {
  int32_t added = 0;
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    const char* line = text + at;
    const size_t size = end - at;
    while (end < length && (text[end] == '\r' || text[end] == '\n')) ++end;
    at = end;
    if (size == 0 || line[0] == '#') continue;
    if (auto record = Mapping_Parse(line, size)) {
      add(std::move(record));
      ++added;
    } else {
      DebugConsole->Print("Unable to parse mapping string - %.*s\n", static_cast<int>(size), line);
    }
  }
  return added;
}

bool SameMapping(const GamepadMapping& a, const GamepadMapping& b) {
  if (a.platform != b.platform || a.guid != b.guid || a.name != b.name) return false;
  for (int32_t r = 0; r < kMappingRoleCount; ++r) {
    const MappingEntry& x = a.entries[r];
    const MappingEntry& y = b.entries[r];
    if (x.kind != y.kind || x.index != y.index || x.mask != y.mask || x.flags != y.flags)
      return false;
  }
  return true;
}

// Takes the record out of the table without freeing it; false when it is not there.
bool Unlink(GamepadMapping* record) {
  for (GamepadMapping** link = &g_head; *link != nullptr; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      record->next = nullptr;
      return true;
    }
  }
  return false;
}

void PushFront(GamepadMapping* record) {
  record->next = g_head;
  g_head = record;
}

// A source record read again by a later registration. Putting a fresh copy at the head would
// leave the older, identical record behind it, where no lookup can reach it, and the table would
// grow with every start-up; moving the identical record to the head answers every lookup the same
// way, keeps the records that pads point at alive and adds nothing. Only records that the file and
// the environment gave earlier registrations are reused, so the first registration builds the
// table exactly as the sources list it.
void AddSourceRecord(std::unique_ptr<GamepadMapping> record,
                     std::vector<GamepadMapping*>& unused) {
  for (auto it = unused.begin(); it != unused.end(); ++it) {
    if (SameMapping(**it, *record)) {
      GamepadMapping* r = *it;
      unused.erase(it);
      Unlink(r);
      PushFront(r);
      return;
    }
  }
  g_sourceRecords.push_back(record.get());
  Mapping_AddToTable(std::move(record));
}

}  // namespace

int32_t Mapping_ParseText(const char* text, size_t length) {
  return ParseLines(text, length,
                    [](std::unique_ptr<GamepadMapping> r) { Mapping_AddToTable(std::move(r)); });
}

int32_t Mapping_ParseFile(const char* name) {
  if (name == nullptr) return 0;
  std::string text;
  if (!LoadSave_ReadSaveFile(name, text) && !LoadSave_ReadBundleFile(name, text)) return 0;
  return Mapping_ParseText(text.data(), text.size());
}

std::string Mapping_GuidText(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[guid[i] >> 4];
    out[2 * i + 1] = kHex[guid[i] & 15];
  }
  return out;
}

const GamepadMapping* Mapping_Find(const uint8_t guid[16]) {
  const std::string text = Mapping_GuidText(guid);
  for (const GamepadMapping* r = g_head; r != nullptr; r = r->next)
    if (r->platform == MAPPING_WINDOWS && EqualNoCase(r->guid, text)) return r;
  return nullptr;
}

std::string Mapping_ToString(const GamepadMapping& record) {
  std::string out = record.guid + "," + record.name + ",platform:";
  switch (record.platform) {
    case MAPPING_MAC: out += "Mac OS X"; break;
    case MAPPING_ANDROID: out += "android"; break;
    case MAPPING_LINUX: out += "linux"; break;
    default: out += "Windows"; break;
  }
  out += ',';
  for (int32_t r = 0; r < kMappingRoleCount; ++r) {
    const MappingEntry& e = record.entries[r];
    if (e.kind == MAPPING_NONE) continue;
    out += kRoles[r];
    out += ':';
    if (e.kind == MAPPING_AXIS) {
      out += 'a' + std::to_string(e.index);
    } else if (e.kind == MAPPING_BUTTON) {
      out += 'b' + std::to_string(e.index);
    } else {
      out += 'h' + std::to_string(e.index) + '.' + std::to_string(e.mask);
    }
    out += ',';
  }
  return out;
}

std::string Mapping_TableText() {
  std::string out;
  for (const GamepadMapping* r = g_head; r != nullptr; r = r->next) {
    out += Mapping_ToString(*r);
    out += '\n';
  }
  return out;
}

void Mapping_LoadSources() {
  if (g_builtinRecords.empty()) {
    const char* builtin = Mapping_BuiltinText();
    ParseLines(builtin, std::strlen(builtin), [](std::unique_ptr<GamepadMapping> r) {
      g_builtinRecords.push_back(r.get());
      Mapping_AddToTable(std::move(r));
    });
  } else {
    // The text never changes, so its records from the first registration serve again: taken out
    // wherever later additions left them and put back at the head in the order of the text, as
    // freshly parsed copies would stand.
    for (GamepadMapping* r : g_builtinRecords) {
      Unlink(r);
      PushFront(r);
    }
  }
  std::vector<GamepadMapping*> unused = g_sourceRecords;
  std::string text;
  if (LoadSave_ReadSaveFile("gamecontrollerdb.txt", text) ||
      LoadSave_ReadBundleFile("gamecontrollerdb.txt", text)) {
    ParseLines(text.data(), text.size(), [&unused](std::unique_ptr<GamepadMapping> r) {
      AddSourceRecord(std::move(r), unused);
    });
  }
  if (auto env = Environment_GetVariable("SDL_GAMECONTROLLERCONFIG")) {
    if (auto record = Mapping_Parse(*env)) AddSourceRecord(std::move(record), unused);
  }
}

void Mapping_ClearTable() {
  g_builtinRecords.clear();
  g_sourceRecords.clear();
  while (g_head != nullptr) {
    GamepadMapping* next = g_head->next;
    delete g_head;
    g_head = next;
  }
}
