// The built-in variables' accessor tables inside the rooms library.
#pragma once

#include <span>

#include "runtime/builtin_vars.h"

// One name's getter and setter (null for a read-only variable).
struct VariableAccessor {
  const char* name;
  BuiltinGetter getter;
  BuiltinSetter setter;
};

// Fills getter and setter from the entry of that name; false (both untouched) when absent.
bool VariableAccessor_Find(std::span<const VariableAccessor> table, const char* name,
                           BuiltinGetter* getter, BuiltinSetter* setter);
// The instance variables' entries.
bool InstanceVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
