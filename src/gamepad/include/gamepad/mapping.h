// Controller mapping strings: the record, the parser, the process-wide table newest first, the
// lookup by product GUID and the rendering back to text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int kMappingRoleCount = 21;
enum MappingKind : int32_t { MAPPING_NONE, MAPPING_AXIS, MAPPING_BUTTON, MAPPING_HAT };
enum MappingFlag : int32_t { MAPPING_PLUS = 1, MAPPING_MINUS = 2, MAPPING_INVERT = 4 };
enum MappingPlatform : int32_t {
  MAPPING_WINDOWS = 0,
  MAPPING_MAC = 1,
  MAPPING_ANDROID = 4,
  MAPPING_LINUX = 6
};

struct MappingEntry {
  int32_t kind = MAPPING_NONE;
  int32_t index = -1;  // raw axis, button or hat
  int32_t mask = -1;   // hat bits
  int32_t flags = 0;   // MappingFlag
};

// One controller model's bindings; entries are indexed by role (Mapping_RoleName).
struct GamepadMapping {
  GamepadMapping* next = nullptr;   // next record of the table (table records only)
  std::string guid;                 // the first field, as written
  std::string name;                 // the second field
  int32_t platform = MAPPING_WINDOWS;
  bool inTable = false;             // owned by the table; a pad never frees it
  MappingEntry entries[kMappingRoleCount];
};

// The role key of entry i ("a" .. "back"); null outside 0..20.
const char* Mapping_RoleName(int32_t role);
// Parses one mapping string (any length; nothing is read past `length`); null when it has no
// GUID and name fields.
std::unique_ptr<GamepadMapping> Mapping_Parse(const char* text, size_t length);
std::unique_ptr<GamepadMapping> Mapping_Parse(const std::string& text);
// Parses one binding value into the entry; logs and leaves kind 0 for an unknown letter.
void Mapping_ParseBinding(MappingEntry& entry, const char* value, size_t length);
// Parses mapping lines (comments "#", CR/LF endings) and adds each record at the table's head.
int32_t Mapping_ParseText(const char* text, size_t length);
// Reads the file from the save area, else from the bundle, and parses it; 0 when neither has it.
int32_t Mapping_ParseFile(const char* name);
// Puts a parsed record at the table's head (the table owns it from then on).
void Mapping_AddToTable(std::unique_ptr<GamepadMapping> record);
// The newest table record for the GUID on this platform, or null.
const GamepadMapping* Mapping_Find(const uint8_t guid[16]);
// The record as a mapping string (roles in order, ending with a comma).
std::string Mapping_ToString(const GamepadMapping& record);
// The table's records, newest first, each rendered and followed by "\n".
std::string Mapping_TableText();
// Loads the sources in order: the built-in rows, "gamecontrollerdb.txt", then the environment's
// "SDL_GAMECONTROLLERCONFIG". A later call (the game started again) moves the records it would
// add again to the head instead of adding copies: the built-in rows are parsed once per process.
void Mapping_LoadSources();
// The built-in mapping text (a comment line and 47 rows).
const char* Mapping_BuiltinText();
// Frees every table record (tests and shut-down of a test process); the next Mapping_LoadSources
// parses the built-in rows again.
void Mapping_ClearTable();
// 32 lower-case hex digits of the bytes in memory order.
std::string Mapping_GuidText(const uint8_t guid[16]);
