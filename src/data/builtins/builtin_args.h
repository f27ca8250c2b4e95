// Result setters and argument checks shared by the data library's built-in wrappers.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/builtins.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace data_builtins {

// Declares a built-in routine with the registry's signature.
#define DATA_BUILTIN(fn)                                                     \
  void fn([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, \
          [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc,  \
          [[maybe_unused]] RValue* args)

inline void SetReal(RValue& result, double d) {
  RValue_SetReal(result, d);
}

inline void SetString(RValue& result, const std::string& text) {
  RValue_SetString(result, text.c_str());
}

// The registry does not enforce argument counts: a routine reads no argument
// past argc. False, after "<name> :: takes N arguments", when too few were passed.
inline bool HasArgs(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  Error_Runtime("%s :: takes %d arguments", Function_GetRunningName(), n);
  return false;
}

// A text argument that may be absent: a string value's text (null for a string
// without text), otherwise the argument getter's conversion or type error.
inline const char* OptionalStringArg(const RValue* args, int index) {
  if (args[index].Kind() == VALUE_STRING) return RValue_GetCString(args[index]);
  return Arg_GetString(args, index);
}

// Raises the error text a body reported, if any. Returns true when there was one.
inline bool RaiseIf(const char* error) {
  if (error == nullptr) return false;
  Error_RuntimeText(error);
  return true;
}

// The ini_* rows of the File list, in registration order.
const BuiltinListEntry* IniList(int32_t* count);

}  // namespace data_builtins
