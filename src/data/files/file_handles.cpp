// Buffered file handles and the numbered binary and text file tables.
#include "data/file_handles.h"

#include <locale.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/files.h"
#include "files/files_log.h"

const char* const kFileErrorMaxExceeded = "Cannot open another file (maximum exceeded).";
const char* const kFileErrorCloseUnopened = "Trying to close unopened file.";
const char* const kFileErrorRewriteUnopened = "Trying to rewrite unopened file.";
const char* const kFileErrorNotOpened = "File is not opened.";
const char* const kFileErrorReadingByte = "Error reading byte.";
const char* const kFileErrorTextCloseUnopened =
    "Trying to close text file that has not been opened.";
const char* const kFileErrorNotForReading = "File is not opened for reading.";
const char* const kFileErrorNotForWriting = "File not opened for writing.";

namespace {

// A grow buffer never passes what 32-bit buffer offsets can address.
constexpr int64_t kMaxFileBytes = INT32_MAX - 64;
constexpr int kFileSlots = 32;  // numbers 1..31 usable; 0 is never handed out

struct BinaryFileEntry {
  std::string path;                      // full path the file was opened with
  int32_t mode = 0;                      // 0 read, 1 write, 2 read and write (as passed)
  std::unique_ptr<LoadSaveFile> handle;  // the open handle
  bool open = false;                     // the number is in use
};

struct TextFileEntry {
  std::string path;                      // full path, or "FileFromString"
  std::unique_ptr<LoadSaveFile> handle;  // the open handle
  int state = 0;                         // 0 closed, 1 open for reading, 2 open for writing
};

BinaryFileEntry g_binaryFiles[kFileSlots];  // binary file table, index = file number
TextFileEntry g_textFiles[kFileSlots];      // text file table, independent numbering

void SetError(FileErrorText* error, const char* text) {
  if (error) *error = text;
}

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// Makes room for [start, start + n) in a grow buffer; false past the limit.
bool GrowTo(LoadSaveFile* f, int64_t end) {
  if (end > kMaxFileBytes) return false;
  if (end > static_cast<int64_t>(f->bytes.size())) f->bytes.resize(static_cast<size_t>(end));
  return true;
}

int64_t Size(const LoadSaveFile* f) {
  return static_cast<int64_t>(f->bytes.size());
}

BinaryFileEntry* OpenBinary(int32_t file) {
  if (file < 1 || file >= kFileSlots || !g_binaryFiles[file].open) return nullptr;
  return &g_binaryFiles[file];
}

TextFileEntry* TextForReading(int32_t file, FileErrorText* error) {
  if (file < 1 || file >= kFileSlots || g_textFiles[file].state != 1) {
    SetError(error, kFileErrorNotForReading);
    return nullptr;
  }
  return &g_textFiles[file];
}

TextFileEntry* TextForWriting(int32_t file, FileErrorText* error) {
  if (file < 1 || file >= kFileSlots || g_textFiles[file].state != 2) {
    SetError(error, kFileErrorNotForWriting);
    return nullptr;
  }
  return &g_textFiles[file];
}

// The lowest free number of a table (0 is never handed out), or -1 after
// setting the too-many-files error.
int FreeBinaryNumber(FileErrorText* error) {
  for (int i = 1; i < kFileSlots; ++i)
    if (!g_binaryFiles[i].open) return i;
  SetError(error, kFileErrorMaxExceeded);
  return -1;
}

int FreeTextNumber(FileErrorText* error) {
  for (int i = 1; i < kFileSlots; ++i)
    if (g_textFiles[i].state == 0) return i;
  SetError(error, kFileErrorMaxExceeded);
  return -1;
}

// The save-side path of name, or empty after logging that it cannot be opened. A refused name
// gets no file number: its writes could never reach a file.
std::string SavePathOrLog(const char* name) {
  std::string path;
  LoadSave_ResolveSavePath(path, name);
  if (path.empty()) Files_LogDebug("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
  return path;
}

// Fills text slot `number` and returns the number. A null handle (a write
// target that could not be made) keeps the slot open with nothing behind it.
int StoreText(int number, std::string path, std::unique_ptr<LoadSaveFile> handle, int state) {
  TextFileEntry& entry = g_textFiles[number];
  entry.path = std::move(path);
  entry.handle = std::move(handle);
  entry.state = state;
  return number;
}

// Save side when the save area has the file, else bundle side when the bundle
// has it, else empty (fromSave tells which side was taken).
std::string ReadablePath(const char* name, bool* fromSave) {
  std::string path;
  *fromSave = false;
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_ResolveSavePath(path, name);
    *fromSave = true;
  } else if (LoadSave_BundleFileExists(name)) {
    LoadSave_ResolveBundlePath(path, name);
  }
  return path;
}

}  // namespace

// ---- Handles ----

LoadSaveFile* LoadSave_fopen(const std::string& fullPath, const char* mode) {
  if (!mode) return nullptr;
  bool text = strchr(mode, 't') != nullptr;
  bool read = strchr(mode, 'r') != nullptr;
  bool write = strchr(mode, 'w') != nullptr;
  bool append = strchr(mode, 'a') != nullptr;
  if (append) read = write = true;
  bool writable = write || strchr(mode, '+') != nullptr;

  std::unique_ptr<LoadSaveFile> file;
  if (read) {
    std::string bytes;
    if (LoadSave_ReadBundleFile(fullPath.c_str(), bytes) ||
        LoadSave_ReadSaveFile(fullPath.c_str(), bytes)) {
      if (static_cast<int64_t>(bytes.size()) > kMaxFileBytes) return nullptr;
      file = std::make_unique<LoadSaveFile>();
      file->bytes = std::move(bytes);
      file->usedSize = Size(file.get());
      if (text && file->bytes.size() >= 3 && memcmp(file->bytes.data(), "\xEF\xBB\xBF", 3) == 0)
        file->position = 3;
    }
  }
  if (writable) {
    if (!file) {
      file = std::make_unique<LoadSaveFile>();
    } else if (append) {
      file->position = Size(file.get());
    }
    // The loaded bytes stay part of what is written back (also in "rw").
    file->usedSize = std::min(std::max(file->position, file->usedSize), Size(file.get()));
    file->name = fullPath;
    file->hasName = true;
    file->writeBack = true;
  }
  if (!file) return nullptr;
  file->text = text;
  return file.release();
}

bool LoadSave_fclose(LoadSaveFile* file) {
  if (!file) return false;
  bool ok = true;
  if (file->writeBack && file->hasName) {
    ok = LoadSave_WriteSaveFile(file->name.c_str(), file->bytes.data(),
                                static_cast<size_t>(file->usedSize));
    if (!ok) Files_LogDebug("ERROR!!! :: Failed to write file: %s\n", file->name.c_str());
  }
  delete file;
  return ok;
}

int LoadSave_fgetc(LoadSaveFile* file) {
  if (file->position >= Size(file)) {
    // Saturates: a script may have seeked to the largest position there is.
    if (file->position < INT64_MAX) file->position += 1;
    return 0xFF;
  }
  return static_cast<unsigned char>(file->bytes[static_cast<size_t>(file->position++)]);
}

size_t LoadSave_fread(void* dest, size_t size, size_t count, LoadSaveFile* file) {
  if (!file || !dest || size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  int64_t start = std::max<int64_t>(file->position, 0);
  if (start >= Size(file)) return 0;
  size_t n = std::min<size_t>(size * count, static_cast<size_t>(Size(file) - start));
  memcpy(dest, file->bytes.data() + start, n);
  file->position = start + static_cast<int64_t>(n);
  return n;
}

size_t LoadSave_fwrite(const void* data, size_t size, size_t count, LoadSaveFile* file) {
  if (!file) return 0;
  if (!data || size == 0 || count == 0 || count > SIZE_MAX / size) {
    file->usedSize = std::min(std::max(file->usedSize, file->position), Size(file));
    return 0;
  }
  size_t n = size * count;
  int64_t start = std::max<int64_t>(file->position, 0);
  // Compared before adding: a position near the top of the 64-bit range (file_bin_seek takes
  // any number) must not wrap the end of the write around to a small value.
  if (n > static_cast<size_t>(kMaxFileBytes) || start > kMaxFileBytes - static_cast<int64_t>(n) ||
      !GrowTo(file, start + static_cast<int64_t>(n)))
    return 0;
  memcpy(file->bytes.data() + start, data, n);
  file->position = start + static_cast<int64_t>(n);
  file->usedSize = std::max(file->usedSize, file->position);
  return n;
}

size_t LoadSave_fputs(LoadSaveFile* file, const char* text) {
  if (!file || !text || !text[0]) return 0;
  std::string out;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return LoadSave_fwrite(out.data(), 1, out.size(), file);
}

int LoadSave_ReadReal(LoadSaveFile* file, double* out) {
  *out = 0.0;
  while (file->position < Size(file)) {
    char c = file->bytes[static_cast<size_t>(file->position)];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') break;
    file->position += 1;
  }
  if (file->position >= Size(file)) return 0;
  const char* start = file->bytes.c_str() + file->position;
  char* end = nullptr;
  double value = strtod_l(start, &end, CLocale());
  int used = static_cast<int>(end - start);
  if (used > 0) {
    *out = value;
    file->position += used;
  }
  return used;
}

int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int whence) {
  int64_t o = std::max<int64_t>(offset, 0);
  switch (whence) {
    case 0:
      file->position = o;
      break;
    case 1: {
      int64_t moved = 0;
      if (__builtin_add_overflow(file->position, offset, &moved))
        moved = offset > 0 ? INT64_MAX : 0;
      file->position = std::max<int64_t>(moved, 0);
      break;
    }
    case 2:
      file->position = Size(file) - std::min(Size(file), o);
      break;
    default:
      break;
  }
  return file->position;
}

int64_t LoadSave_ftell(LoadSaveFile* file) {
  return file->position;
}

bool LoadSave_feof(LoadSaveFile* file) {
  return file->position >= Size(file);
}

bool LoadSave_feoln(LoadSaveFile* file) {
  if (LoadSave_feof(file)) return true;
  char c = file->bytes[static_cast<size_t>(file->position)];
  return c == '\r' || c == '\n';
}

// ---- Tables ----

void FileHandles_Init() {
  for (auto& entry : g_binaryFiles)
    entry = BinaryFileEntry{};
  for (auto& entry : g_textFiles)
    entry = TextFileEntry{};
}

void FileHandles_Shutdown() {
  for (auto& entry : g_binaryFiles) {
    if (entry.handle) LoadSave_fclose(entry.handle.release());
    entry = BinaryFileEntry{};
  }
  // Text files still open are dropped unwritten.
  for (auto& entry : g_textFiles)
    entry = TextFileEntry{};
}

int FileBuiltin_BinOpen(const char* name, int32_t mode, FileErrorText* error) {
  int number = FreeBinaryNumber(error);
  if (number < 0) return -1;
  BinaryFileEntry& entry = g_binaryFiles[number];
  if (entry.handle) LoadSave_fclose(entry.handle.release());
  bool fromSave = false;
  std::string path = ReadablePath(name, &fromSave);
  if (path.empty()) {
    LoadSave_ResolveSavePath(path, name);
    fromSave = true;
  }
  entry.path = path;
  const char* modeText = mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
  // Folders are made on the save side only: the game folder is never written.
  if (mode != 0 && fromSave) File_CreateDirectoriesForPath(path);
  LoadSaveFile* handle = path.empty() ? nullptr : LoadSave_fopen(path, modeText);
  if (!handle) {
    Files_LogDebug("Error opening binary file %s\n", name ? name : "");
    entry = BinaryFileEntry{};
    return -1;
  }
  entry.handle.reset(handle);
  entry.mode = mode;
  entry.open = true;
  return number;
}

void FileBuiltin_BinRewrite(int32_t file, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry) {
    SetError(error, kFileErrorRewriteUnopened);
    return;
  }
  if (entry->handle) LoadSave_fclose(entry->handle.release());
  entry->handle.reset(LoadSave_fopen(entry->path, "wb+"));
  if (entry->handle) LoadSave_fseek(entry->handle.get(), 0, 0);
  entry->mode = 1;
}

bool FileBuiltin_BinClose(int32_t file, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry) {
    SetError(error, kFileErrorCloseUnopened);
    return false;
  }
  bool ok = entry->handle ? LoadSave_fclose(entry->handle.release()) : true;
  *entry = BinaryFileEntry{};
  return ok;
}

int64_t FileBuiltin_BinPosition(int32_t file, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry || !entry->handle) {
    SetError(error, kFileErrorNotOpened);
    return 0;
  }
  return LoadSave_ftell(entry->handle.get());
}

int64_t FileBuiltin_BinSize(int32_t file, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry || !entry->handle) {
    SetError(error, kFileErrorNotOpened);
    return 0;
  }
  LoadSaveFile* h = entry->handle.get();
  int64_t was = LoadSave_ftell(h);
  int64_t size = LoadSave_fseek(h, 0, 2);
  LoadSave_fseek(h, was, 0);
  return size;
}

void FileBuiltin_BinSeek(int32_t file, int64_t position, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry || !entry->handle) {
    SetError(error, kFileErrorNotOpened);
    return;
  }
  LoadSave_fseek(entry->handle.get(), std::max<int64_t>(position, 0), 0);
}

int FileBuiltin_BinReadByte(int32_t file, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry || !entry->handle) {
    SetError(error, kFileErrorNotOpened);
    return 0;
  }
  LoadSaveFile* h = entry->handle.get();
  if ((entry->mode != 0 && entry->mode != 2) || h->position >= Size(h)) {
    SetError(error, kFileErrorReadingByte);
    return 0;
  }
  return LoadSave_fgetc(h);
}

void FileBuiltin_BinWriteByte(int32_t file, int32_t value, FileErrorText* error) {
  BinaryFileEntry* entry = OpenBinary(file);
  if (!entry || !entry->handle) {
    SetError(error, kFileErrorNotOpened);
    return;
  }
  if (entry->mode != 1 && entry->mode != 2) return;
  // The low 8 bits of the integer: 300 writes 44.
  uint8_t byte = static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFF);
  LoadSave_fwrite(&byte, 1, 1, entry->handle.get());
}

int FileBuiltin_TextOpenRead(const char* name, FileErrorText* error) {
  int number = FreeTextNumber(error);
  if (number < 0) return -1;
  bool fromSave = false;
  std::string path = ReadablePath(name, &fromSave);
  if (path.empty()) {
    Files_LogDebug("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
    return -1;
  }
  std::unique_ptr<LoadSaveFile> handle(LoadSave_fopen(path, "rt"));
  if (!handle) {
    Files_LogDebug("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return -1;
  }
  return StoreText(number, path, std::move(handle), 1);
}

int FileBuiltin_TextOpenWrite(const char* name, FileErrorText* error) {
  int number = FreeTextNumber(error);
  if (number < 0) return -1;
  std::string path = SavePathOrLog(name);
  if (path.empty()) return -1;
  File_CreateDirectoriesForPath(path);
  std::unique_ptr<LoadSaveFile> handle(LoadSave_fopen(path, "w"));
  return StoreText(number, path, std::move(handle), 2);
}

int FileBuiltin_TextOpenAppend(const char* name, FileErrorText* error) {
  int number = FreeTextNumber(error);
  if (number < 0) return -1;
  std::string path = SavePathOrLog(name);
  if (path.empty()) return -1;
  if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
    // The game's own file is first copied into the save area, then appended to.
    std::string bytes;
    if (LoadSave_ReadBundleFile(name, bytes))
      LoadSave_WriteSaveFile(path.c_str(), bytes.data(), bytes.size());
  }
  File_CreateDirectoriesForPath(path);
  std::unique_ptr<LoadSaveFile> handle(LoadSave_fopen(path, "a+"));
  return StoreText(number, path, std::move(handle), 2);
}

int FileBuiltin_TextOpenFromString(const char* text, FileErrorText* error) {
  int number = FreeTextNumber(error);
  if (number < 0) return -1;
  if (!text) {
    Files_LogDebug("ERROR!!! :: wrong type for filename\n");
    return -1;
  }
  auto handle = std::make_unique<LoadSaveFile>();
  handle->bytes = text;
  handle->usedSize = Size(handle.get());
  handle->text = true;
  return StoreText(number, "FileFromString", std::move(handle), 1);
}

bool FileBuiltin_TextClose(int32_t file, FileErrorText* error) {
  if (file < 1 || file >= kFileSlots) {
    SetError(error, kFileErrorTextCloseUnopened);
    return false;
  }
  TextFileEntry& entry = g_textFiles[file];
  bool ok = true;
  if (entry.state != 0 && entry.handle) ok = LoadSave_fclose(entry.handle.release());
  entry = TextFileEntry{};
  return ok;
}

std::string FileBuiltin_TextReadString(int32_t file, FileErrorText* error) {
  TextFileEntry* entry = TextForReading(file, error);
  std::string out;
  if (!entry || !entry->handle) return out;
  LoadSaveFile* h = entry->handle.get();
  while (!LoadSave_feof(h)) {
    int c = LoadSave_fgetc(h);
    if (c == '\r' || c == '\n') {
      LoadSave_fseek(h, -1, 1);  // the line end stays unread
      break;
    }
    if (c != 0xFF) out.push_back(static_cast<char>(c));
  }
  return out;
}

double FileBuiltin_TextReadReal(int32_t file, FileErrorText* error) {
  TextFileEntry* entry = TextForReading(file, error);
  double value = 0.0;
  if (entry && entry->handle) LoadSave_ReadReal(entry->handle.get(), &value);
  return value;
}

std::string FileBuiltin_TextReadln(int32_t file, FileErrorText* error) {
  TextFileEntry* entry = TextForReading(file, error);
  std::string out;
  if (!entry || !entry->handle) return out;
  LoadSaveFile* h = entry->handle.get();
  while (!LoadSave_feof(h)) {
    int c = LoadSave_fgetc(h);
    out.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return out;
}

bool FileBuiltin_TextEof(int32_t file, FileErrorText* error) {
  TextFileEntry* entry = TextForReading(file, error);
  return entry && entry->handle && LoadSave_feof(entry->handle.get());
}

bool FileBuiltin_TextEoln(int32_t file, FileErrorText* error) {
  TextFileEntry* entry = TextForReading(file, error);
  return entry && entry->handle && LoadSave_feoln(entry->handle.get());
}

void FileBuiltin_TextWriteString(int32_t file, const char* text, FileErrorText* error) {
  TextFileEntry* entry = TextForWriting(file, error);
  if (entry && entry->handle && text) LoadSave_fputs(entry->handle.get(), text);
}

void FileBuiltin_TextWriteReal(int32_t file, double value, FileErrorText* error) {
  TextFileEntry* entry = TextForWriting(file, error);
  if (!entry || !entry->handle) return;
  char text[1024];
  // '.' as decimal point whatever the process locale; only this thread switches.
  locale_t previous = uselocale(CLocale());
  snprintf(text, sizeof text, "%g ", value);
  uselocale(previous);
  LoadSave_fputs(entry->handle.get(), text);
}

void FileBuiltin_TextWriteln(int32_t file, FileErrorText* error) {
  TextFileEntry* entry = TextForWriting(file, error);
  if (entry && entry->handle) LoadSave_fputs(entry->handle.get(), "\n");
}
