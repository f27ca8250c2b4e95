// The built-in variables' accessor tables inside the rooms library.
#pragma once

#include "runtime/builtin_vars.h"

// The instance variables' entries.
bool InstanceVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter);
