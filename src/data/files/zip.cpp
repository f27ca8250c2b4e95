// Zip archive extraction over libzip, written through the save-area writer.
#include "data/zip.h"

#include <zip.h>

#include <climits>
#include <vector>

#include "data/files.h"
#include "files/files_log.h"

namespace {

constexpr uint64_t kDefaultMaxTotalBytes = 1ull << 30;
constexpr size_t kMaxOutputPath = 1023;  // longest "%s/%s" output path
constexpr size_t kPieceBytes = 64 * 1024;  // what one read of an entry takes at most

uint64_t g_maxTotalBytes = kDefaultMaxTotalBytes;  // bytes one extraction may write

// An entry name must stay inside the destination: not absolute, no "..".
bool SafeEntryName(const char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
  if (name[1] == ':') return false;  // a drive letter
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

}  // namespace

void Zip_SetMaxTotalBytes(uint64_t bytes) {
  g_maxTotalBytes = bytes;
}
uint64_t Zip_GetMaxTotalBytes() {
  return g_maxTotalBytes;
}

int Zip_ExtractAll(const std::string& archivePath, const std::string& destination, int nameSlots,
                   size_t slotSize, char* nameBuffer) {
  int error = 0;
  zip_t* archive =
      archivePath.empty() ? nullptr : zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
  if (!archive) {
    Files_LogDebug("Unable to open %s for decompression\n", archivePath.c_str());
    return 0;
  }
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) count = 0;
  if (count > INT32_MAX) count = INT32_MAX;  // the result is a 32-bit count
  uint64_t written = 0;
  std::vector<char> piece(kPieceBytes);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_uint64_t index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive, index, ZIP_FL_UNCHANGED);
    if (nameBuffer && slotSize > 0 && i < nameSlots)
      snprintf(nameBuffer + static_cast<size_t>(i) * slotSize, slotSize, "%s/%s",
               destination.c_str(), name ? name : "");
    if (!SafeEntryName(name)) {
      Files_LogDebug("UNZIP: Refusing entry with unsafe name %s\n", name ? name : "");
      continue;
    }
    // Entries are read by index: names matched without case could pick another entry.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      Files_LogDebug("UNZIP: Unable to read entry %s\n", name);
      continue;
    }
    if (st.size == 0) continue;  // folders and empty files are not written
    if (st.size > g_maxTotalBytes - written) {
      Files_LogDebug("UNZIP: Entry %s exceeds the extraction size limit\n", name);
      continue;
    }
    std::string out = destination + "/" + name;
    if (out.size() > kMaxOutputPath) {
      Files_LogDebug("UNZIP: Entry name too long %s\n", name);
      continue;
    }
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
      Files_LogDebug("UNZIP: Unable to read entry %s\n", name);
      continue;
    }
    // Streamed in pieces: only bytes the archive really holds take memory or count against
    // the cap, whatever size the entry declares. A short read, an entry longer than it
    // declares, or a failed write leaves no file behind.
    uint64_t got = 0;
    bool readFailed = false;
    bool writtenOk = !destination.empty() &&
                      LoadSave_WriteSaveFileStreamed(out.c_str(), [&](const FileSink& put) {
                        for (;;) {
                          zip_int64_t n = zip_fread(entry, piece.data(), piece.size());
                          if (n < 0 || static_cast<uint64_t>(n) > st.size - got) {
                            readFailed = true;
                            return false;
                          }
                          if (n == 0) break;
                          got += static_cast<uint64_t>(n);
                          if (!put(piece.data(), static_cast<size_t>(n))) return false;
                        }
                        if (got != st.size) {
                          Files_LogDebug("read underflow detected\n");
                          readFailed = true;
                          return false;
                        }
                        return true;
                      });
    zip_fclose(entry);
    if (readFailed) {
      Files_LogDebug("UNZIP: Unable to read entry %s\n", name);
      continue;
    }
    if (!writtenOk) {
      Files_LogDebug("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    written += st.size;
  }
  zip_discard(archive);  // read-only: nothing to write back
  return static_cast<int>(count);
}

int FileBuiltin_ZipUnzip(const char* archive, const char* destination) {
  std::string archivePath;
  if (LoadSave_SaveFileExists(archive))
    LoadSave_ResolveSavePath(archivePath, archive);
  else if (LoadSave_BundleFileExists(archive))
    LoadSave_ResolveBundlePath(archivePath, archive);
  else
    LoadSave_ResolveSavePath(archivePath, archive);
  std::string destinationPath;
  LoadSave_ResolveSavePath(destinationPath, destination);
  return Zip_ExtractAll(archivePath, destinationPath);
}
