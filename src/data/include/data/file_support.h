// Folder and file-name helpers under the file built-ins: create, test and
// delete folders, split file names, the temporary and current directory.
#pragma once

#include <string>

// True when the path names an existing folder.
bool Directory_Exists(const std::string& path);
// Creates the folder and every missing parent; strips one trailing separator
// from the caller's text. False for an empty path or a path without separator.
bool Directory_Create(std::string& path);
// Deletes a folder tree; nothing for an empty path.
void Directory_Destroy(const std::string& path);
// Deletes everything under the folder and the folder itself. A symbolic link
// inside is removed as a link and never followed; a link given as the folder
// itself is refused. True when the folder is gone.
bool Directory_DeleteTree(const std::string& path);
// Creates exactly one folder (its parent must exist).
bool Support_CreateOneDirectory(const std::string& path);
// Removes one trailing '\' or '/' from a text of two or more characters.
std::string& FilePath_StripTrailingBackslash(std::string& path);
// Drive part ("D:") of a path, empty when none.
std::string Filename_Drive(const std::string& path);
// From the last '.' to the end, empty without a '.'.
std::string Filename_Ext(const std::string& path);
// The text after the last '\' or '/', the whole text without one.
std::string Filename_Name(const std::string& path);
// True for an existing entry that is neither a folder nor a device.
bool Support_FileExists(const std::string& path);
// Reads $TMPDIR (default "/tmp") into the kept temporary directory; returns it.
std::string Support_InitTempDirectory();
// The kept temporary directory (empty before Support_InitTempDirectory).
std::string Support_GetTempDirectory();
// The process's working directory, empty when it cannot be read.
std::string Support_GetCurrentDirectory();
// True for "." and "..".
bool Support_IsDotEntry(const char* name);
