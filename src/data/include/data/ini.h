// Ini files: sections of key = value lines held in memory, looked up, changed
// and written back whole into the save area; plus the one current ini file of
// the ini_* built-ins.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "data/file_handles.h"

struct IniKey {
  std::string key;    // name, compared byte for byte
  std::string value;  // value text, never escaped
};

// Keys are kept newest first: a later key of the same name hides an earlier one.
struct IniSection {
  std::string name;
  std::deque<IniKey> keys;  // newest first
};

class IniFile {
 public:
  // A nameless ini with no sections.
  IniFile() = default;
  // Copies the name, reads and parses the file (save area first, then the
  // game folder); a missing file gives an ini with no sections.
  explicit IniFile(const char* fileName);

  // Forgets the name and every section.
  void Clear();
  // Copies the text and parses it (an absent text counts as empty).
  void LoadFromText(const char* text);
  // Reads the named file when no text is held and parses it; false without one.
  bool Load();

  IniSection* FindSection(const char* section);
  IniKey* FindKey(const char* section, const char* key);
  std::string ReadString(const char* section, const char* key, const std::string& fallback);
  // The value as atol reads it (clamped to 32 bits), or the fallback.
  int32_t ReadInt(const char* section, const char* key, int32_t fallback);
  // Stores a value (or runs the "SYSTEM_COMMAND" flush); false for an absent
  // section or key. Marks the ini dirty.
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The whole text as written; when dirty and named, the file in the save area
  // is replaced by it. A failed write keeps the ini dirty and sets *writeFailed.
  std::string WriteText(bool* writeFailed = nullptr);

  bool dirty() const { return dirty_; }
  bool hasName() const { return hasName_; }
  const std::deque<IniSection>& sections() const { return sections_; }

 private:
  void Parse();
  void SkipBlanks();
  bool ParseEntry(IniKey* out);
  bool ParseSectionHeader();

  bool hasName_ = false;             // false for an ini made from a text: never written
  std::string fileName_;             // the name given at open
  std::deque<IniSection> sections_;  // newest first
  std::string text_;                 // the text while it is parsed
  bool hasText_ = false;             // text_ holds a text to parse
  size_t pos_ = 0;                   // parse position in text_
  int32_t lineCounter_ = 0;          // line feeds passed by SkipBlanks
  bool dirty_ = false;               // changed since read or last written
};

extern const char* const kIniErrorRead;    // "Trying to read from undefined INI file"
extern const char* const kIniErrorWrite;   // "Trying to write to undefined INI file"
extern const char* const kIniErrorChange;  // "Trying to change undefined INI file"

// Forget the current ini (without writing it).
void Ini_Init();
void Ini_Shutdown();
// ini_open: writes back and replaces the current ini; an absent or empty name does nothing.
void Ini_Open(const char* name);
// ini_open_from_string: a nameless current ini parsed from the text.
void Ini_OpenFromString(const char* text);
// ini_close: the text of the current ini (written when dirty and named), or "".
std::string Ini_Close();
// True while an ini is current.
bool Ini_IsOpen();
std::string Ini_ReadString(const char* section, const char* key, const std::string& fallback,
                           FileErrorText* error = nullptr);
double Ini_ReadReal(const char* section, const char* key, double fallback,
                    FileErrorText* error = nullptr);
void Ini_WriteString(const char* section, const char* key, const char* value,
                     FileErrorText* error = nullptr);
// Stores the value formatted with "%f" (0.5 -> "0.500000").
void Ini_WriteReal(const char* section, const char* key, double value,
                   FileErrorText* error = nullptr);
bool Ini_KeyExists(const char* section, const char* key, FileErrorText* error = nullptr);
bool Ini_SectionExists(const char* section, FileErrorText* error = nullptr);
bool Ini_KeyDelete(const char* section, const char* key, FileErrorText* error = nullptr);
bool Ini_SectionDelete(const char* section, FileErrorText* error = nullptr);
