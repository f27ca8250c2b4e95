// Ini files: parser, lookups, changes, writer and the current ini of the built-ins.
#include "data/ini.h"

#include <locale.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/files.h"
#include "files/files_log.h"

const char* const kIniErrorRead = "Trying to read from undefined INI file";
const char* const kIniErrorWrite = "Trying to write to undefined INI file";
const char* const kIniErrorChange = "Trying to change undefined INI file";

namespace {

std::unique_ptr<IniFile> g_currentIni;  // the ini of the ini_* built-ins, null when none

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';';
}

}  // namespace

// ---- Parser ----

IniFile::IniFile(const char* fileName) {
  if (fileName) {
    fileName_ = fileName;
    hasName_ = true;
  }
  Load();
}

void IniFile::Clear() {
  hasName_ = false;
  fileName_.clear();
  sections_.clear();
  text_.clear();
  hasText_ = false;
  dirty_ = false;
}

void IniFile::LoadFromText(const char* text) {
  text_ = text ? text : "";
  hasText_ = true;
  Load();
}

bool IniFile::Load() {
  if (!hasText_) {
    if (!hasName_) return false;
    const char* name = fileName_.c_str();
    bool found = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, text_)
                                               : LoadSave_ReadBundleFile(name, text_);
    if (!found) return false;
    hasText_ = true;
  }
  Parse();
  text_.clear();
  text_.shrink_to_fit();
  hasText_ = false;
  return true;
}

void IniFile::SkipBlanks() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) {
    char c = text_[pos_];
    if (c == '#' || c == ';') {
      // A comment runs to its line end; the line end is passed below.
      while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n')
        ++pos_;
      continue;
    }
    if (c == '\n') ++lineCounter_;
    ++pos_;
  }
}

bool IniFile::ParseSectionHeader() {
  size_t open = text_.find('[', pos_);
  if (open == std::string::npos) return false;
  size_t close = text_.find(']', open + 1);
  if (close == std::string::npos) return false;
  sections_.push_front(IniSection{text_.substr(open + 1, close - open - 1), {}});
  pos_ = close + 1;
  return true;
}

bool IniFile::ParseEntry(IniKey* out) {
  SkipBlanks();
  if (pos_ >= text_.size() || text_[pos_] == '[') return false;
  size_t start = pos_;
  size_t equals = text_.find('=', pos_);
  if (equals == std::string::npos) {
    pos_ = text_.size();
    return false;
  }
  size_t keyEnd = equals;
  while (keyEnd > start && IsBlank(text_[keyEnd - 1]))
    --keyEnd;
  std::string key = text_.substr(start, keyEnd - start);
  pos_ = equals + 1;
  int32_t line = lineCounter_;
  SkipBlanks();
  // Nothing but blanks or a comment after the '=': the key is not stored.
  if (lineCounter_ != line) return false;
  std::string value;
  if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
    char quote = text_[pos_++];
    size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != quote && text_[pos_] != '\r' &&
           text_[pos_] != '\n')
      ++pos_;
    value = text_.substr(begin, pos_ - begin);
    // After the closing quote the rest of the line is ignored.
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n')
      ++pos_;
  } else {
    size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n' &&
           text_[pos_] != ';' && text_[pos_] != '#')
      ++pos_;
    size_t end = pos_;
    while (end > begin && (text_[end - 1] == ' ' || text_[end - 1] == '\t'))
      --end;
    value = text_.substr(begin, end - begin);
  }
  out->key = std::move(key);
  out->value = std::move(value);
  return true;
}

void IniFile::Parse() {
  pos_ = 0;
  lineCounter_ = 0;
  if (text_.size() > 2 && memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  SkipBlanks();
  // Key lines before the first section header are ignored.
  if (!ParseSectionHeader()) return;
  while (pos_ < text_.size()) {
    IniKey entry;
    if (ParseEntry(&entry)) {
      auto& keys = sections_.front().keys;
      keys.push_front(std::move(entry));
    } else if (pos_ < text_.size() && text_[pos_] == '[') {
      if (!ParseSectionHeader()) return;
    }
  }
}

// ---- Lookups and changes ----

IniSection* IniFile::FindSection(const char* section) {
  if (!section) return nullptr;
  for (IniSection& s : sections_)
    if (s.name == section) return &s;
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  for (IniKey& k : s->keys)
    if (k.key == key) return &k;
  return nullptr;
}

std::string IniFile::ReadString(const char* section, const char* key, const std::string& fallback) {
  IniKey* k = FindKey(section, key);
  return k ? k->value : fallback;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t fallback) {
  IniKey* k = FindKey(section, key);
  if (!k) return fallback;
  long long v = strtoll(k->value.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  dirty_ = true;
  if (section && strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key && value && strcmp(key, "INI_FILE_FLUSH") == 0 && strcmp(value, "NOW") == 0)
      WriteText();
    return true;
  }
  if (!section || !key) return false;
  IniKey* k = FindKey(section, key);
  if (!k) {
    IniSection* s = FindSection(section);
    if (!s) {
      sections_.push_front(IniSection{section, {}});
      s = &sections_.front();
    }
    s->keys.push_front(IniKey{key, {}});
    k = &s->keys.front();
  }
  k->value = value ? value : "";
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return false;
  for (auto it = s->keys.begin(); it != s->keys.end(); ++it) {
    if (it->key == key) {
      s->keys.erase(it);
      dirty_ = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (!section) return false;
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == section) {
      sections_.erase(it);
      dirty_ = true;
      return true;
    }
  }
  return false;
}

std::string IniFile::WriteText(bool* writeFailed) {
  if (writeFailed) *writeFailed = false;
  size_t size = 0;
  for (const IniSection& s : sections_) {
    size += s.name.size() + 4;
    for (const IniKey& k : s.keys)
      size += k.key.size() + k.value.size() + 5;
  }
  std::string out;
  out.reserve(size);
  for (const IniSection& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const IniKey& k : s.keys) {
      out += k.key;
      out += "=\"";
      out += k.value;
      out += "\"\r\n";
    }
  }
  if (dirty_ && hasName_) {
    // The save-area writer makes the folders it needs and replaces the file whole. No folder is
    // made for the name as passed: taken against the working directory, that could be the game
    // folder, which is never written.
    if (LoadSave_WriteSaveFile(fileName_.c_str(), out.data(), out.size())) {
      dirty_ = false;
    } else {
      Files_LogDebug("ERROR!!! :: Failed to write file: %s\n", fileName_.c_str());
      if (writeFailed) *writeFailed = true;
    }
  }
  return out;
}

// ---- The current ini of the built-ins ----

namespace {

IniFile* Current(FileErrorText* error, const char* text) {
  if (!g_currentIni && error) *error = text;
  return g_currentIni.get();
}

void ReplaceCurrent(std::unique_ptr<IniFile> next) {
  if (g_currentIni) g_currentIni->WriteText();
  g_currentIni = std::move(next);
}

}  // namespace

void Ini_Init() {
  g_currentIni.reset();
}
void Ini_Shutdown() {
  g_currentIni.reset();
}

void Ini_Open(const char* name) {
  if (!name || !name[0]) return;
  if (g_currentIni) g_currentIni->WriteText();
  g_currentIni.reset();
  g_currentIni = std::make_unique<IniFile>(name);
}

void Ini_OpenFromString(const char* text) {
  auto ini = std::make_unique<IniFile>();
  ReplaceCurrent(nullptr);
  ini->LoadFromText(text);
  g_currentIni = std::move(ini);
}

std::string Ini_Close() {
  if (!g_currentIni) return std::string();
  std::string text = g_currentIni->WriteText();
  g_currentIni.reset();
  return text;
}

bool Ini_IsOpen() {
  return g_currentIni != nullptr;
}

std::string Ini_ReadString(const char* section, const char* key, const std::string& fallback,
                           FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorRead);
  return ini ? ini->ReadString(section, key, fallback) : fallback;
}

double Ini_ReadReal(const char* section, const char* key, double fallback, FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorRead);
  IniKey* k = ini ? ini->FindKey(section, key) : nullptr;
  if (!k) return fallback;
  return strtod_l(k->value.c_str(), nullptr, CLocale());
}

void Ini_WriteString(const char* section, const char* key, const char* value,
                     FileErrorText* error) {
  if (IniFile* ini = Current(error, kIniErrorWrite)) ini->WriteString(section, key, value);
}

void Ini_WriteReal(const char* section, const char* key, double value, FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorWrite);
  if (!ini) return;
  char text[256];
  locale_t previous = uselocale(CLocale());
  snprintf(text, sizeof text, "%f", value);
  uselocale(previous);
  ini->WriteString(section, key, text);
}

bool Ini_KeyExists(const char* section, const char* key, FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorRead);
  return ini && ini->FindKey(section, key) != nullptr;
}

bool Ini_SectionExists(const char* section, FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorRead);
  return ini && ini->FindSection(section) != nullptr;
}

bool Ini_KeyDelete(const char* section, const char* key, FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorChange);
  return ini && ini->DeleteKey(section, key);
}

bool Ini_SectionDelete(const char* section, FileErrorText* error) {
  IniFile* ini = Current(error, kIniErrorChange);
  return ini && ini->DeleteSection(section);
}
