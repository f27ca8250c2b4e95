// The ini_* built-in wrappers over the current ini file, and their rows of the File list.
#include "builtins/builtin_args.h"
#include "data/ini.h"

namespace data_builtins {
namespace {

DATA_BUILTIN(F_IniOpenFromString) {
  if (!HasArgs(argc, 1)) return;
  Ini_OpenFromString(OptionalStringArg(args, 0));
}

DATA_BUILTIN(F_IniOpen) {
  if (!HasArgs(argc, 1)) return;
  Ini_Open(OptionalStringArg(args, 0));
}

DATA_BUILTIN(F_IniClose) {
  SetString(result, Ini_Close());
}

DATA_BUILTIN(F_IniReadString) {
  if (!HasArgs(argc, 3)) return;
  const char* section = OptionalStringArg(args, 0);
  const char* key = OptionalStringArg(args, 1);
  // The default's text form: integral reals without decimals, others with two.
  const char* fallback = OptionalStringArg(args, 2);
  FileErrorText error = nullptr;
  const std::string text = Ini_ReadString(section, key, fallback ? fallback : "", &error);
  if (RaiseIf(error)) return;
  SetString(result, text);
}

DATA_BUILTIN(F_IniReadReal) {
  if (!HasArgs(argc, 3)) return;
  const char* section = OptionalStringArg(args, 0);
  const char* key = OptionalStringArg(args, 1);
  const double fallback = Arg_GetReal(args, 2);
  FileErrorText error = nullptr;
  // Without an ini the default is the result, also when the error does not end the game.
  SetReal(result, Ini_ReadReal(section, key, fallback, &error));
  RaiseIf(error);
}

DATA_BUILTIN(F_IniWriteString) {
  if (!HasArgs(argc, 3)) return;
  const char* section = OptionalStringArg(args, 0);
  const char* key = OptionalStringArg(args, 1);
  const char* value = OptionalStringArg(args, 2);
  FileErrorText error = nullptr;
  Ini_WriteString(section, key, value, &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_IniWriteReal) {
  if (!HasArgs(argc, 3)) return;
  const char* section = OptionalStringArg(args, 0);
  const char* key = OptionalStringArg(args, 1);
  const double value = Arg_GetReal(args, 2);
  FileErrorText error = nullptr;
  Ini_WriteReal(section, key, value, &error);
  RaiseIf(error);
}

DATA_BUILTIN(F_IniKeyExists) {
  if (!HasArgs(argc, 2)) return;
  const char* section = OptionalStringArg(args, 0);
  const char* key = OptionalStringArg(args, 1);
  FileErrorText error = nullptr;
  const bool found = Ini_KeyExists(section, key, &error);
  if (RaiseIf(error)) return;
  SetReal(result, found ? 1.0 : 0.0);
}

DATA_BUILTIN(F_IniSectionExists) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const bool found = Ini_SectionExists(OptionalStringArg(args, 0), &error);
  if (RaiseIf(error)) return;
  SetReal(result, found ? 1.0 : 0.0);
}

DATA_BUILTIN(F_IniKeyDelete) {
  if (!HasArgs(argc, 2)) return;
  const char* section = OptionalStringArg(args, 0);
  const char* key = OptionalStringArg(args, 1);
  FileErrorText error = nullptr;
  const bool deleted = Ini_KeyDelete(section, key, &error);
  if (RaiseIf(error)) return;
  SetReal(result, deleted ? 1.0 : 0.0);
}

DATA_BUILTIN(F_IniSectionDelete) {
  if (!HasArgs(argc, 1)) return;
  FileErrorText error = nullptr;
  const bool deleted = Ini_SectionDelete(OptionalStringArg(args, 0), &error);
  if (RaiseIf(error)) return;
  SetReal(result, deleted ? 1.0 : 0.0);
}

const BuiltinListEntry kIniList[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

}  // namespace

const BuiltinListEntry* IniList(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kIniList / sizeof kIniList[0]);
  return kIniList;
}

}  // namespace data_builtins
