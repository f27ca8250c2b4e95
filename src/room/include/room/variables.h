// The built-in variables' getters and setters: the provider that fills the registry's table by
// name, the number conversions every setter shares, the argument variables, the working
// directory and the game-wide values registered among the instance variables.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/builtin_vars.h"

// The registry's accessor provider (Variable_SetBuiltinAccessorProvider): the instance variables,
// the argument and directory variables and the game-wide values of this module, then the input
// variables (event_data among them). Other names keep the registry's placeholder.
void Variable_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);

// How a number becomes an integer field. Every rule maps NaN to 0 and saturates at the int32
// range, so no conversion is undefined.
enum class IntRule {
  RoundEven,  // nearest integer, ties to even
  Truncate,   // fraction dropped
  Floor,      // rounded down, then truncated
};
int32_t Variable_NumberToInt32(double number, IntRule rule);
// A setter's number: reals as they are, other kinds through RValue_ToReal (which raises its own
// errors for arrays and undefined values).
double Variable_Number(const RValue* value);

// A directory value: a new string of the text, with '/' appended when the text is empty or
// does not end in '/' or '\'.
void Variable_SetDirectoryValue(RValue* result, const std::string& text);

// The working directory: the game file's path up to and including its last '/' (else its last
// '\'); the empty text when it has neither. The first call after a reset decides; it logs the
// directory between two lines of '#' on the debug console when there is one.
void Variable_InitWorkingDirectory(const std::string& gameFile);
const std::string& Variable_GetWorkingDirectory();
// Forgets the working directory (the end of each runner pass).
void Variable_ResetWorkingDirectory();

// Game-wide values the built-in variables read, fed by their owners (the host installs the
// hooks; tests set the fields). A null hook reads 0 (the program directory: empty).
struct BuiltinVariableSources {
  bool relativeAction = false;  // argument_relative: cleared by the event runner while code runs
  int64_t (*deltaTime)() = nullptr;               // microseconds between the last two steps
  uint32_t (*displayAA)() = nullptr;              // multisample counts the display supports
  std::string (*programDirectory)() = nullptr;  // the executable's folder
};
BuiltinVariableSources& Variable_Sources();
