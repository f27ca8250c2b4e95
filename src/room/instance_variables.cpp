// The instance built-in variables: position and motion, identity, alarms, flags, depth and
// layer, sprite and image state, bounding box, path and time-line state.
#include "room/instance.h"
#include "room/variables.h"
#include "variables_internal.h"

bool InstanceVariables_Find(const char*, BuiltinGetter*, BuiltinSetter*) {
  return false;
}
