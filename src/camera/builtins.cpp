// The camera and view built-ins: one registration list, run by the runner's initialisation.
#include "camera/camera.h"
#include "runtime/function.h"

const BuiltinListEntry* Camera_BuiltinList(int32_t* count) {
  *count = 0;
  return nullptr;
}

void Camera_RegisterBuiltIns() {
  int32_t count = 0;
  const BuiltinListEntry* rows = Camera_BuiltinList(&count);
  if (rows != nullptr) Function_RegisterTable(rows, count);
}
