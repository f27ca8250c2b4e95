// Zip archive extraction into the save area (the zip_unzip built-in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Unpacks every entry of the archive at a full path into destination (a
// save-side folder) through the save-area writer. Returns the number of
// entries, or 0 when the archive cannot be opened. When nameBuffer is given,
// "%s/%s" (destination, entry name) of each of the first nameSlots entries is
// written into its slot, cut to slotSize bytes. Entries with absolute names or
// ".." components, entries past the total size limit and entries that do not
// read back whole are logged and skipped.
int Zip_ExtractAll(const std::string& archivePath, const std::string& destination,
                   int nameSlots = 0, size_t slotSize = 0, char* nameBuffer = nullptr);
// Limit on the bytes one extraction writes (default 1 GiB).
void Zip_SetMaxTotalBytes(uint64_t bytes);
uint64_t Zip_GetMaxTotalBytes();

// zip_unzip: resolves the archive (save area, then game folder) and the
// destination (save side), then Zip_ExtractAll.
int FileBuiltin_ZipUnzip(const char* archive, const char* destination);
