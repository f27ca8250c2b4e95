// The collector's hooks that value stores call: the write barrier and the
// root stack's top (the holder of values being copied into a container).
#pragma once

struct KZObjectBase;

// Records that holder now refers to target (either may be null).
void GC_WriteBarrier(KZObjectBase* holder, KZObjectBase* target);
// The object on top of the collector's root stack, or null when it is empty.
KZObjectBase* GCRoots_Top();
