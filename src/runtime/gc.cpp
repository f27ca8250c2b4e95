// The collector's hooks for value stores; they do nothing until the collector
// keeps generations and a root stack.
#include "runtime/gc.h"

void GC_WriteBarrier(KZObjectBase* holder, KZObjectBase* target) {}

KZObjectBase* GCRoots_Top() {
  return nullptr;
}
