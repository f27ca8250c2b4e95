// The file layer: name resolution into the game folder (read only) and the
// save area (every write), allowed-path lists, whole-file reads and writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// The two lists of extra allowed locations.
enum AllowedPathList : int {
  ALLOWED_READ_PATHS = 0,   // consulted by the bundle resolver (open dialogs)
  ALLOWED_WRITE_PATHS = 1,  // consulted by the save resolver (save dialogs, workshop folders)
  ALLOWED_PATH_LIST_COUNT
};

// Clears both allowed-path lists and the unrestricted option.
void Files_Init();
void Files_Shutdown();

// The game option that lets both resolvers accept absolute paths anywhere.
void LoadSave_SetUnrestrictedFilePaths(bool on);
bool LoadSave_GetUnrestrictedFilePaths();

// Absolute, normalised form of a name ('\' taken as '/', "." and ".." folded,
// relative names taken against the working directory); empty for an empty name.
std::string LoadSave_FullPath(const char* name);

// Bundle-side full path of the name into out (empty when refused); 0, or -1
// for an absent or empty name.
int LoadSave_ResolveBundlePath(std::string& out, const char* name);
// Save-side full path of the name into out (empty when refused, with the
// console line "Error! not allowing file operation with filename '%s'."); 0,
// or -1 for an absent or empty name. Never yields a path in the game folder.
int LoadSave_ResolveSavePath(std::string& out, const char* name);

// Whether the resolved file opens for reading.
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_FileOpens(const std::string& fullPath);

// Whole-file reads; out receives the bytes (std::string keeps a 0 after them).
bool LoadSave_ReadBundleFile(const char* name, std::string& out);
bool LoadSave_ReadSaveFile(const char* name, std::string& out);
bool LoadSave_ReadWholeFile(const std::string& fullPath, std::string& out);

// Resolves on the save side, creates the folders and replaces the file by the
// bytes (written to a temporary file, then renamed over it). False on failure.
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);
// Resolves on the save side and deletes that file.
bool LoadSave_DeleteSaveFile(const char* name);
// fopen of a full path.
FILE* LoadSave_OpenFileUTF8(const std::string& fullPath, const char* mode);
// Creates every missing folder of a file path (cut at its last '\', or last
// '/' when it has no '\'); a bare name does nothing.
void File_CreateDirectoriesForPath(const std::string& path);
// Replaces the file at a full path with the bytes through a temporary file in
// the same folder and a rename; false (file untouched) on any failure.
bool LoadSave_WriteFileAtomic(const std::string& fullPath, const void* data, size_t size);
// The same for bytes made piece by piece: `produce` hands each piece to `put` (false when the
// write failed) and returns whether the whole content was made. On false from either nothing
// replaces the file and the temporary file is removed.
using FileSink = std::function<bool(const void* data, size_t size)>;
bool LoadSave_WriteFileAtomicStreamed(const std::string& fullPath,
                                      const std::function<bool(const FileSink& put)>& produce);
// LoadSave_WriteSaveFile for streamed content.
bool LoadSave_WriteSaveFileStreamed(const char* name,
                                    const std::function<bool(const FileSink& put)>& produce);

// Adds a location to a list. A prefix entry covers the folder and everything
// inside it (whole path components); an exact entry covers just the path.
void LoadSave_AddAllowedPath(AllowedPathList list, const char* path, bool prefix);
// True when a prefix entry covers the path.
bool LoadSave_IsPathAllowed(AllowedPathList list, const char* path);
// True when any entry covers the path.
bool LoadSave_PathInList(AllowedPathList list, const char* path);
// Platform hook after options.ini is read; nothing here.
void LoadSave_AfterOptionsLoaded();
