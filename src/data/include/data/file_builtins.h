// Bodies of the file built-ins that are not about file numbers: existence,
// delete, rename, copy, folders, searching, attributes and file-name parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/file_handles.h"

extern const char* const kFileErrorNullFilenameDir;   // "null string passed to filename_dir"
extern const char* const kFileErrorNullFilenamePath;  // "null string passed to filename_path"

// Attribute bits as searches report them (masked with 0x37).
enum FileAttribute : uint32_t {
  FILE_ATTR_READONLY = 1,
  FILE_ATTR_HIDDEN = 2,  // names beginning with '.'
  FILE_ATTR_SYSTEM = 4,  // never reported here
  FILE_ATTR_DIRECTORY = 16,
  FILE_ATTR_ARCHIVE = 32,  // every entry that is not a folder
};

// Clears the search state.
void FileBuiltins_Init();
void FileBuiltins_Shutdown();

// file_exists: the bundle-side or the save-side file opens for reading.
bool FileBuiltin_FileExists(const char* name);
// file_delete: true when the save-area file existed and was deleted.
bool FileBuiltin_FileDelete(const char* name);
// file_rename: nothing when the old name is not in the save area; else success.
std::optional<bool> FileBuiltin_FileRename(const char* oldName, const char* newName);
// file_copy: 0 on success, -1 on failure (with its console line).
int FileBuiltin_FileCopy(const char* source, const char* destination);
bool FileBuiltin_DirectoryExists(const char* name);
bool FileBuiltin_DirectoryCreate(const char* name);
void FileBuiltin_DirectoryDestroy(const char* name);
// file_find_first: names matching the pattern in the save area, then in the
// game folder (each name once); the first one, or the empty text.
std::string FileBuiltin_FindFirst(const char* pattern, uint32_t attributeMask);
std::string FileBuiltin_FindNext();
void FileBuiltin_FindClose();
// file_attributes: bits of the save-side file, else the bundle-side one, else 0.
uint32_t FileBuiltin_FileAttributes(const char* name);
std::string FileBuiltin_FilenamePath(const char* name, FileErrorText* error = nullptr);
std::string FileBuiltin_FilenameDir(const char* name, FileErrorText* error = nullptr);
std::string FileBuiltin_FilenameChangeExt(const char* name, const char* extension);

// The command-line parameters recorded at start-up (set by the host).
void FileBuiltin_SetParameters(const std::vector<std::string>& parameters);
// parameter_count and parameter_string (the empty text outside 0..count-1).
int32_t FileBuiltin_ParameterCount();
std::string FileBuiltin_ParameterString(int32_t index);
// environment_get_variable: the value, or the empty text when it is not set.
std::string FileBuiltin_EnvironmentGetVariable(const char* name);
