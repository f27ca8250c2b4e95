// The mapping record parser, the process-wide mapping table and its sources. Mapping strings come
// from files, the environment and scripts: every read stays inside the text it was given.
#include "gamepad/mapping.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <string_view>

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

int32_t Mapping_ParseText(const char* text, size_t length) {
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
      Mapping_AddToTable(std::move(record));
      ++added;
    } else {
      DebugConsole->Print("Unable to parse mapping string - %.*s\n", static_cast<int>(size), line);
    }
  }
  return added;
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
  const char* builtin = Mapping_BuiltinText();
  Mapping_ParseText(builtin, std::strlen(builtin));
  Mapping_ParseFile("gamecontrollerdb.txt");
  if (auto env = Environment_GetVariable("SDL_GAMECONTROLLERCONFIG")) {
    if (auto record = Mapping_Parse(*env)) Mapping_AddToTable(std::move(record));
  }
}

void Mapping_ClearTable() {
  while (g_head != nullptr) {
    GamepadMapping* next = g_head->next;
    delete g_head;
    g_head = next;
  }
}
