// The File registration list: the file-number, file, folder, file-name, zip and CSV built-in
// wrappers, and the whole list in order with the ini, http and JSON rows in their places.
// The order is part of the contract with the game's code: append nothing in the middle.
#include <cstring>
#include <optional>
#include <vector>

#include "builtins/builtin_args.h"
#include "core/console.h"
#include "data/builtins.h"
#include "data/csv.h"
#include "data/ds.h"
#include "data/file_builtins.h"
#include "data/file_handles.h"
#include "data/file_support.h"
#include "data/json_convert.h"
#include "data/zip.h"

using namespace data_builtins;

namespace {

constexpr const char* kCsvErrorNotAFilename = "load_csv - parameter should be a filename";

// ---------------------------------------------------------------------------
// File numbers: binary files

DATA_BUILTIN(F_FileBinOpen) {
  if (!HasArgs(argc, 2)) return;
  SetReal(result, -1.0);
  const char* name = OptionalStringArg(args, 0);
  const int32_t mode = Arg_GetInt32(args, 1);
  FileErrorText error = nullptr;
  const int file = FileBuiltin_BinOpen(name, mode, &error);
  if (RaiseIf(error)) return;
  SetReal(result, file);
}

DATA_BUILTIN(F_FileBinRewrite) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  FileBuiltin_BinRewrite(Arg_GetInt32(args, 0), &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_FileBinClose) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  FileBuiltin_BinClose(Arg_GetInt32(args, 0), &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_FileBinPosition) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const int64_t position = FileBuiltin_BinPosition(Arg_GetInt32(args, 0), &error);
  if (RaiseIf(error)) return;
  SetReal(result, static_cast<double>(position));
}

DATA_BUILTIN(F_FileBinSize) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const int64_t size = FileBuiltin_BinSize(Arg_GetInt32(args, 0), &error);
  if (RaiseIf(error)) return;
  SetReal(result, static_cast<double>(size));
}

DATA_BUILTIN(F_FileBinSeek) {
  if (!HasArgs(argc, 2)) return;
  const int32_t file = Arg_GetInt32(args, 0);
  const int64_t position = Arg_GetInt64(args, 1);
  FileErrorText error = nullptr;
  FileBuiltin_BinSeek(file, position, &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_FileBinReadByte) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const int byte = FileBuiltin_BinReadByte(Arg_GetInt32(args, 0), &error);
  // A failed read gives 0; an unopened number leaves the result alone.
  if (error == nullptr || error == kFileErrorReadingByte) SetReal(result, byte);
  RaiseIf(error);
}

DATA_BUILTIN(F_FileBinWriteByte) {
  if (!HasArgs(argc, 2)) return;
  const int32_t file = Arg_GetInt32(args, 0);
  const int32_t value = Arg_GetInt32(args, 1);
  FileErrorText error = nullptr;
  FileBuiltin_BinWriteByte(file, value, &error);
  RaiseIf(error);
}

// ---------------------------------------------------------------------------
// File numbers: text files

// The four opens: the number, or -1 (also when the table is full).
template <int (*Open)(const char*, FileErrorText*)>
DATA_BUILTIN(F_FileTextOpen) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, -1.0);
  const char* name = OptionalStringArg(args, 0);
  FileErrorText error = nullptr;
  const int file = Open(name, &error);
  if (RaiseIf(error)) return;
  SetReal(result, file);
}

// Only a string is taken: a number's text form would silently become the file's contents.
DATA_BUILTIN(F_FileTextOpenFromString) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, -1.0);
  const char* text = nullptr;
  if (args[0].Kind() == VALUE_STRING) {
    text = RValue_StringOrEmpty(args[0]);
  } else {
    Error_Runtime("%s argument %d incorrect type (%s) expecting a String (KZGS)",
                  Function_GetRunningName(), 1, RValue_KindName(args[0]));
  }
  FileErrorText error = nullptr;
  const int file = FileBuiltin_TextOpenFromString(text, &error);
  if (RaiseIf(error)) return;
  SetReal(result, file);
}

DATA_BUILTIN(F_FileTextClose) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  FileBuiltin_TextClose(Arg_GetInt32(args, 0), &error);
  RaiseIf(error);
}

template <std::string (*Read)(int32_t, FileErrorText*)>
DATA_BUILTIN(F_FileTextReadText) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const std::string text = Read(Arg_GetInt32(args, 0), &error);
  if (RaiseIf(error)) return;
  SetString(result, text);
}

DATA_BUILTIN(F_FileTextReadReal) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const double value = FileBuiltin_TextReadReal(Arg_GetInt32(args, 0), &error);
  if (RaiseIf(error)) return;
  SetReal(result, value);
}

template <bool (*Test)(int32_t, FileErrorText*)>
DATA_BUILTIN(F_FileTextTest) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const bool on = Test(Arg_GetInt32(args, 0), &error);
  if (RaiseIf(error)) return;
  SetReal(result, on ? 1.0 : 0.0);
}

DATA_BUILTIN(F_FileTextWriteString) {
  if (!HasArgs(argc, 2)) return;
  const int32_t file = Arg_GetInt32(args, 0);
  const char* text = OptionalStringArg(args, 1);
  FileErrorText error = nullptr;
  FileBuiltin_TextWriteString(file, text, &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_FileTextWriteReal) {
  if (!HasArgs(argc, 2)) return;
  const int32_t file = Arg_GetInt32(args, 0);
  const double value = Arg_GetReal(args, 1);
  FileErrorText error = nullptr;
  FileBuiltin_TextWriteReal(file, value, &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_FileTextWriteln) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  FileBuiltin_TextWriteln(Arg_GetInt32(args, 0), &error);
  RaiseIf(error);
}

// ---------------------------------------------------------------------------
// Files and folders

template <bool (*Test)(const char*)>
DATA_BUILTIN(F_NameTest) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, Test(OptionalStringArg(args, 0)) ? 1.0 : 0.0);
}

DATA_BUILTIN(F_FileRename) {
  if (!HasArgs(argc, 2)) return;
  const char* from = OptionalStringArg(args, 0);
  const char* to = OptionalStringArg(args, 1);
  // An old name that is not in the save area leaves the result as it was.
  if (std::optional<bool> renamed = FileBuiltin_FileRename(from, to))
    SetReal(result, *renamed ? 1.0 : 0.0);
}

DATA_BUILTIN(F_FileCopy) {
  if (!HasArgs(argc, 2)) return;
  const char* from = OptionalStringArg(args, 0);
  const char* to = OptionalStringArg(args, 1);
  SetReal(result, FileBuiltin_FileCopy(from, to));
}

DATA_BUILTIN(F_DirectoryDestroy) {
  if (!HasArgs(argc, 1)) return;
  FileBuiltin_DirectoryDestroy(OptionalStringArg(args, 0));
}

DATA_BUILTIN(F_FileFindFirst) {
  if (!HasArgs(argc, 2)) return;
  const char* pattern = OptionalStringArg(args, 0);
  const uint32_t mask = Arg_GetUInt32(args, 1);
  SetString(result, FileBuiltin_FindFirst(pattern, mask));
}

DATA_BUILTIN(F_FileFindNext) {
  SetString(result, FileBuiltin_FindNext());
}

DATA_BUILTIN(F_FileFindClose) {
  FileBuiltin_FindClose();
}

// The second argument is accepted and ignored.
DATA_BUILTIN(F_FileAttributes) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, FileBuiltin_FileAttributes(OptionalStringArg(args, 0)));
}

// ---------------------------------------------------------------------------
// File names

template <std::string (*Part)(const std::string&)>
DATA_BUILTIN(F_FilenamePart) {
  if (!HasArgs(argc, 1)) return;
  const char* name = OptionalStringArg(args, 0);
  SetString(result, name ? Part(name) : std::string());
}

template <std::string (*Folder)(const char*, FileErrorText*)>
DATA_BUILTIN(F_FilenameFolder) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  SetString(result, Folder(OptionalStringArg(args, 0), &error));
  RaiseIf(error);
}

DATA_BUILTIN(F_FilenameChangeExt) {
  if (!HasArgs(argc, 2)) return;
  const char* name = OptionalStringArg(args, 0);
  const char* extension = OptionalStringArg(args, 1);
  SetString(result, FileBuiltin_FilenameChangeExt(name, extension));
}

DATA_BUILTIN(F_EnvironmentGetVariable) {
  if (!HasArgs(argc, 1)) return;
  SetString(result, FileBuiltin_EnvironmentGetVariable(OptionalStringArg(args, 0)));
}

// ---------------------------------------------------------------------------
// Zip and CSV

DATA_BUILTIN(F_ZipUnzip) {
  if (!HasArgs(argc, 2)) return;
  const char* archive = OptionalStringArg(args, 0);
  const char* destination = OptionalStringArg(args, 1);
  SetReal(result, FileBuiltin_ZipUnzip(archive, destination));
}

// A new grid of the parsed fields as strings; a cell the file did not supply stays the real 0.
// -1 when the grid cannot be made at that size.
// A file is outside input: a wide first line and many short lines would otherwise ask for a
// grid of billions of cells.
constexpr int64_t kCsvMaxCells = int64_t{1} << 24;

int32_t Csv_MakeGrid(const CsvGrid& csv) {
  if (csv.width <= 0 || csv.height <= 0) return -1;
  if (static_cast<int64_t>(csv.width) * csv.height > kCsvMaxCells) {
    DebugConsole->Print("load_csv: table of %d x %d cells is too large\n", csv.width, csv.height);
    return -1;
  }
  const int32_t handle = DsGrid_Create(csv.width, csv.height);
  CDS_Grid* grid = handle >= 0 ? DsGrid_Find(handle) : nullptr;
  if (grid == nullptr) return -1;
  if (grid->width != csv.width || grid->height != csv.height) {
    DsTable_Clear(DS_TYPE_GRID, handle);
    delete grid;
    return -1;
  }
  for (int32_t y = 0; y < csv.height; ++y) {
    const auto& row = csv.cells[static_cast<size_t>(y)];
    for (int32_t x = 0; x < csv.width && static_cast<size_t>(x) < row.size(); ++x) {
      if (!row[static_cast<size_t>(x)]) continue;
      RValue cell;
      RValue_MakeString(cell, row[static_cast<size_t>(x)]->c_str());
      DsGrid_SetCell(grid, x, y, cell);
    }
  }
  return handle;
}

DATA_BUILTIN(F_LoadCsv) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, -1.0);
  const char* name = args[0].Kind() == VALUE_STRING ? RValue_GetCString(args[0]) : nullptr;
  if (name == nullptr) {
    Error_RuntimeText(kCsvErrorNotAFilename);
    return;
  }
  std::optional<CsvGrid> csv = Csv_LoadToGrid(name);
  if (csv) SetReal(result, Csv_MakeGrid(*csv));
}

// ---------------------------------------------------------------------------
// The list

// A row of the list; a row with no routine is owned elsewhere and takes the routine
// installed with Function_File_SetExternal.
struct FileRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argumentCount;
};

const FileRow kFileRowsHead[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpen<FileBuiltin_TextOpenRead>, 1},
    {"file_text_open_write", F_FileTextOpen<FileBuiltin_TextOpenWrite>, 1},
    {"file_text_open_append", F_FileTextOpen<FileBuiltin_TextOpenAppend>, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadText<FileBuiltin_TextReadString>, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadText<FileBuiltin_TextReadln>, 1},
    {"file_text_eof", F_FileTextTest<FileBuiltin_TextEof>, 1},
    {"file_text_eoln", F_FileTextTest<FileBuiltin_TextEoln>, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_exists", F_NameTest<FileBuiltin_FileExists>, 1},
    {"file_delete", F_NameTest<FileBuiltin_FileDelete>, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_NameTest<FileBuiltin_DirectoryExists>, 1},
    {"directory_create", F_NameTest<FileBuiltin_DirectoryCreate>, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenamePart<Filename_Name>, 1},
    {"filename_path", F_FilenameFolder<FileBuiltin_FilenamePath>, 1},
    {"filename_dir", F_FilenameFolder<FileBuiltin_FilenameDir>, 1},
    {"filename_drive", F_FilenamePart<Filename_Drive>, 1},
    {"filename_ext", F_FilenamePart<Filename_Ext>, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", nullptr, 0},
    {"parameter_string", nullptr, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

const FileRow kHttpRows[] = {
    {"http_post_string", nullptr, 2},
    {"http_get", nullptr, 1},
    {"http_get_file", nullptr, 2},
    {"http_request", nullptr, 4},
    {"http_get_request_crossorigin", nullptr, 0},
    {"http_set_request_crossorigin", nullptr, 1},
};

const FileRow kFileRowsTail[] = {
    {"zip_unzip", F_ZipUnzip, 2},
    {"load_csv", F_LoadCsv, 1},
};

// Routines of the rows owned elsewhere, by name.
struct External {
  const char* name;
  BuiltinRoutine routine;
};
External g_externals[] = {
    {"parameter_count", nullptr},
    {"parameter_string", nullptr},
    {"http_post_string", nullptr},
    {"http_get", nullptr},
    {"http_get_file", nullptr},
    {"http_request", nullptr},
    {"http_get_request_crossorigin", nullptr},
    {"http_set_request_crossorigin", nullptr},
};

std::vector<BuiltinListEntry> g_list;  // the list as last built by Function_FileList

BuiltinRoutine ExternalRoutine(const char* name) {
  for (const External& e : g_externals)
    if (std::strcmp(e.name, name) == 0) return e.routine;
  return nullptr;
}

template <size_t N>
void AppendRows(std::vector<BuiltinListEntry>& out, const FileRow (&rows)[N]) {
  for (const FileRow& row : rows) {
    BuiltinRoutine routine = row.routine ? row.routine : ExternalRoutine(row.name);
    if (routine) out.push_back({row.name, routine, row.argumentCount});
  }
}

void AppendList(std::vector<BuiltinListEntry>& out, const BuiltinListEntry* list, int32_t count) {
  out.insert(out.end(), list, list + count);
}

}  // namespace

const BuiltinListEntry* Function_FileList(int32_t* count) {
  g_list.clear();
  AppendRows(g_list, kFileRowsHead);
  int32_t n = 0;
  const BuiltinListEntry* ini = IniList(&n);
  AppendList(g_list, ini, n);
  AppendRows(g_list, kHttpRows);
  const BuiltinListEntry* json = Function_JsonList(&n);
  AppendList(g_list, json, n);
  AppendRows(g_list, kFileRowsTail);
  *count = static_cast<int32_t>(g_list.size());
  return g_list.data();
}

void Function_File_Register() {
  FileHandles_Init();
  int32_t count = 0;
  const BuiltinListEntry* list = Function_FileList(&count);
  Function_RegisterTable(list, count);
}

bool Function_File_SetExternal(const char* name, BuiltinRoutine routine) {
  if (name == nullptr) return false;
  for (External& e : g_externals) {
    if (std::strcmp(e.name, name) == 0) {
      e.routine = routine;
      return true;
    }
  }
  return false;
}

BuiltinRoutine DataBuiltins_FindRoutine(const char* name) {
  if (name == nullptr) return nullptr;
  for (const FileRow& row : kFileRowsHead)
    if (row.routine && std::strcmp(row.name, name) == 0) return row.routine;
  for (const FileRow& row : kFileRowsTail)
    if (row.routine && std::strcmp(row.name, name) == 0) return row.routine;
  int32_t n = 0;
  for (auto listOf : {IniList, Function_JsonList, Function_DateList, Function_ClockList}) {
    const BuiltinListEntry* list = listOf(&n);
    if (BuiltinRoutine routine = Function_FindInTable(list, n, name)) return routine;
  }
  return nullptr;
}
