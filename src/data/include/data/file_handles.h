// Buffered file handles (whole file in memory, written back at close) and the
// numbered binary and text file tables behind the file_bin_* and file_text_*
// built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One open file. Invariants: 0 <= usedSize <= bytes.size(); position >= 0 and
// may lie past the end; bytes (a std::string) always keeps a 0 after its data,
// so text parsing stops at the end.
struct LoadSaveFile {
  std::string bytes;       // the file's bytes; bytes.size() is the buffer size
  int64_t position = 0;    // file position
  int64_t usedSize = 0;    // one past the highest byte held for write-back
  bool text = false;       // the mode text held 't'
  bool hasName = false;    // written back to name at close
  std::string name;        // full path written back at close
  bool writeBack = false;  // opened writable
};

// Opens a full path with a mode text ("rb", "rt", "w", "wb", "a+", "rw", "wb+").
// Null when nothing could be read and the mode is not writable.
LoadSaveFile* LoadSave_fopen(const std::string& fullPath, const char* mode);
// Writes back a writable handle (into the save area, replacing the file whole)
// and frees it. False, with a console line, when the write-back failed.
bool LoadSave_fclose(LoadSaveFile* file);
// The byte at the position (advancing), or 0xFF at or past the end (the
// position still moves on by one).
int LoadSave_fgetc(LoadSaveFile* file);
size_t LoadSave_fread(void* dest, size_t size, size_t count, LoadSaveFile* file);
size_t LoadSave_fwrite(const void* data, size_t size, size_t count, LoadSaveFile* file);
// Writes text with every lone line feed as carriage return + line feed.
size_t LoadSave_fputs(LoadSaveFile* file, const char* text);
// Skips white space, parses a number ('.' decimal point) into *out (0 when
// none) and returns the characters used.
int LoadSave_ReadReal(LoadSaveFile* file, double* out);
// whence 0 start, 1 current, 2 end; returns the new position.
int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int whence);
int64_t LoadSave_ftell(LoadSaveFile* file);
bool LoadSave_feof(LoadSaveFile* file);
// True at the end or on a carriage return or line feed.
bool LoadSave_feoln(LoadSaveFile* file);

// ---- Numbered file tables (script built-in bodies) ----
// Each body reports the runtime error its built-in raises through *error
// (left null when there is none); the registered wrapper raises it.
using FileErrorText = const char*;

extern const char* const kFileErrorMaxExceeded;    // "Cannot open another file (maximum exceeded)."
extern const char* const kFileErrorCloseUnopened;  // "Trying to close unopened file."
extern const char* const kFileErrorRewriteUnopened;  // "Trying to rewrite unopened file."
extern const char* const kFileErrorNotOpened;        // "File is not opened."
extern const char* const kFileErrorReadingByte;      // "Error reading byte."
extern const char* const
    kFileErrorTextCloseUnopened;  // "Trying to close text file that has not been opened."
extern const char* const kFileErrorNotForReading;  // "File is not opened for reading."
extern const char* const kFileErrorNotForWriting;  // "File not opened for writing."

// Clears both tables (registration of the file built-ins).
void FileHandles_Init();
// Closes every open binary file (written back) and drops open text files.
void FileHandles_Shutdown();

int FileBuiltin_BinOpen(const char* name, int32_t mode, FileErrorText* error = nullptr);
void FileBuiltin_BinRewrite(int32_t file, FileErrorText* error = nullptr);
// False when the write-back failed (the entry is freed all the same).
bool FileBuiltin_BinClose(int32_t file, FileErrorText* error = nullptr);
int64_t FileBuiltin_BinPosition(int32_t file, FileErrorText* error = nullptr);
int64_t FileBuiltin_BinSize(int32_t file, FileErrorText* error = nullptr);
void FileBuiltin_BinSeek(int32_t file, int64_t position, FileErrorText* error = nullptr);
int FileBuiltin_BinReadByte(int32_t file, FileErrorText* error = nullptr);
void FileBuiltin_BinWriteByte(int32_t file, int32_t value, FileErrorText* error = nullptr);

int FileBuiltin_TextOpenRead(const char* name, FileErrorText* error = nullptr);
int FileBuiltin_TextOpenWrite(const char* name, FileErrorText* error = nullptr);
int FileBuiltin_TextOpenAppend(const char* name, FileErrorText* error = nullptr);
// text null stands for a non-string argument: console line and -1.
int FileBuiltin_TextOpenFromString(const char* text, FileErrorText* error = nullptr);
// False when a write-state file could not be written back.
bool FileBuiltin_TextClose(int32_t file, FileErrorText* error = nullptr);
std::string FileBuiltin_TextReadString(int32_t file, FileErrorText* error = nullptr);
double FileBuiltin_TextReadReal(int32_t file, FileErrorText* error = nullptr);
std::string FileBuiltin_TextReadln(int32_t file, FileErrorText* error = nullptr);
bool FileBuiltin_TextEof(int32_t file, FileErrorText* error = nullptr);
bool FileBuiltin_TextEoln(int32_t file, FileErrorText* error = nullptr);
void FileBuiltin_TextWriteString(int32_t file, const char* text, FileErrorText* error = nullptr);
void FileBuiltin_TextWriteReal(int32_t file, double value, FileErrorText* error = nullptr);
void FileBuiltin_TextWriteln(int32_t file, FileErrorText* error = nullptr);
