// Clean object-model state shared by the runtime benchmarks.
#pragma once

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/array.h"
#include "runtime/gc.h"
#include "runtime/variable_names.h"

namespace benchsupport {

// Memory, reference-count lock, no live objects, empty name tables.
inline void CleanStart() {
  MemoryManager_Init();
  RefCount_CreateLock();
  GC_FreeAllObjects();
  Variable_InitNameTables(0, 0);
}

inline void CleanEnd() {
  Array_FreeAll();
  Variable_FreeNameTables();
}

}  // namespace benchsupport
