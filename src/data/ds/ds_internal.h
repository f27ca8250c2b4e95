// Shared internals of the ds containers: release forms, storage helpers, the collector seams
// (proxy creation and detachment, the root stack) and nested destruction.
#pragma once

#include <cstdint>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/value.h"

namespace ds {

inline constexpr const char* kTagTable = "Files\\Function\\Function_Data_Structures";
inline constexpr const char* kTagSupport = "Files\\Support\\Support_Data_Structures";

// Overwrite release: the string or array reference goes, nothing else (done just before a slot
// takes a new value, which overwrites kind and payload).
inline void OverwriteRelease(RValue& v) {
  uint32_t k = v.Kind();
  if (k == VALUE_STRING || k == VALUE_ARRAY) v.FreePayload();
}

// Overwrite release, then a copy of source with its kind word whole (marks included).
inline void StoreCopy(RValue& slot, const RValue& source) {
  if (&slot == &source) return;
  if (source.Kind() == VALUE_ARRAY && source.arr != nullptr && slot.Kind() == VALUE_ARRAY &&
      slot.arr == source.arr) {
    return;  // same array again: the reference it holds is the one it would take
  }
  OverwriteRelease(slot);
  slot.CopyFrom(source);
}

// A copy of v without its marks.
inline void CopyUnmarked(RValue& out, const RValue& v) {
  out = v;
  out.kind &= KIND_MASK;
}

// Storage of n values (zero bytes read as real 0); n <= 0 gives null.
RValue* AllocValues(int64_t n);
// Grows (or keeps) a block to n values; added values read as real 0. Null on failure (the old
// block stays).
RValue* ReallocValues(RValue* block, int64_t n);
void FreeValues(RValue* block);

// The handle a marked value names, when it holds a number (or a text that is one) that fits an
// int32. Never raises.
bool MarkedHandle(const RValue& v, int32_t* handle);

// Destroys the container a marked value names (bit 31: map, else bit 30: list) when it exists,
// is not being cleared, and its stamp is older than its kind's current stamp.
void DestroyMarked(const RValue& v);

// The precision of every comparison.
double Precision();
// RValue_Compare with the ds precision.
int32_t Compare(const RValue& a, const RValue& b);

// ---------------------------------------------------------------------------
// Collector seams

// The container's proxy, created (as a collector root) when it has none.
DS_GCProxy* EnsureProxy(DS_GCProxy*& field, int32_t kind, void* container);
// Detaches the proxy: kind -1, no longer a root; field null.
void DetachProxy(DS_GCProxy*& field);
// Marks the object an array, object or accessor value holds (during a collection).
void MarkValue(const RValue& v);

// Pushes an object (or null) on the collector's root stack for one scope.
class DsRootScope {
 public:
  // Inline: most stores hold no collectable value and push nothing.
  explicit DsRootScope(KZObjectBase* object) : pushed_(object != nullptr) {
    if (pushed_) GCRoots_Push(object);
  }
  ~DsRootScope() {
    if (pushed_) GCRoots_PopOne();
  }
  DsRootScope(const DsRootScope&) = delete;
  DsRootScope& operator=(const DsRootScope&) = delete;

 private:
  bool pushed_;
};

// Creates the proxy when either value needs one, and keeps it on the root stack for the scope.
class StoreScope {
 public:
  StoreScope(DS_GCProxy*& field, int32_t kind, void* container, const RValue* a,
             const RValue* b = nullptr)
      : root_(Proxy(field, kind, container, a, b)) {}

 private:
  static KZObjectBase* Proxy(DS_GCProxy*& field, int32_t kind, void* container, const RValue* a,
                             const RValue* b) {
    bool needs =
        (a != nullptr && DS_NeedsProxy(a->Kind())) || (b != nullptr && DS_NeedsProxy(b->Kind()));
    // Only a store of a collectable value needs its holder named on the root stack.
    return needs ? EnsureProxy(field, kind, container) : nullptr;
  }
  DsRootScope root_;
};

// Sets a flag for one scope (the clear-in-progress guard).
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = previous_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace ds

// ---------------------------------------------------------------------------
// Built-in helpers (shared by the container files)

namespace ds {

// One handle table. Invariant: slots 0 .. count-1 are in range (null = free); count <= capacity;
// count never decreases. Read and written under DsMutex.
struct HandleTable {
  int32_t capacity = 0;    // slots allocated
  void** slots = nullptr;  // container pointers, memory-manager block
  int32_t count = 0;       // slots handed out so far
  // No slot below this one is free, so the search for the lowest free slot starts here (a
  // table of many live containers would otherwise be walked from 0 on every create). Every
  // write of null lowers it through ClearSlot.
  int32_t firstFree = 0;
};

// Empties slot `handle` of `t` (in range) and keeps the table's lowest-free bound.
inline void ClearSlot(HandleTable& t, int32_t handle) {
  t.slots[handle] = nullptr;
  if (handle < t.firstFree) t.firstFree = handle;
}
// The tables, indexed by DsType (slot 0 unused).
extern HandleTable g_tables[DS_TYPE_COUNT];

// HandleArg for every case: the handle converted as Arg_GetInt32 converts it; null after
// raising the bad-handle error.
void* HandleArgFull(int32_t type, const RValue* args, int index);

// The handle argument of a built-in resolved in the table of `type` (a DsType constant); null
// after raising the bad-handle error. Every container built-in starts here, so the usual case,
// a real holding a live handle, is settled inline.
// The usual case of a handle: a real naming a live container of the table, else null (no
// error).
inline void* LiveHandle(int32_t type, const RValue& arg) {
  const HandleTable& t = g_tables[type];
  if (arg.Kind() == VALUE_REAL) {
    // Truncated toward zero, as Arg_GetInt32 truncates: exactly the reals in (-1, count) give a
    // handle below the count; NaN, negatives and every larger real fail the unsigned compare.
    const uint64_t handle = static_cast<uint64_t>(Real_TruncateToInt64(arg.real));
    if (handle < static_cast<uint64_t>(t.count) && t.slots[handle] != nullptr)
      return t.slots[handle];
  }
  return nullptr;
}
inline void* HandleArg(int32_t type, const RValue* args, int index) {
  if (void* container = LiveHandle(type, args[index])) return container;
  return HandleArgFull(type, args, index);
}
// HandleArg of a direct entry's handle: the built-in's errors, named for it (`builtin`) as the
// registry's call would name them.
inline void* HandleOf(int32_t type, const RValue& handle, const char* builtin) {
  if (void* container = LiveHandle(type, handle)) return container;
  RunningFunctionScope named(builtin);
  return HandleArgFull(type, &handle, 0);
}
// Text of a text argument the way read built-ins take it; null when it yields no text.
const char* TextArg(const RValue* args, int index);
// A new string value from a memory-manager text, which is freed.
void SetTextResult(RValue& result, char* text);

// The built-ins that read the same for every container kind C kept in the
// handle table of kType. A stale or foreign handle raises the bad-handle
// error (HandleArg) and leaves the container alone.
template <typename C, int32_t kType>
struct CommonBuiltins {
  static C* Arg(const RValue* args, int index) {
    return static_cast<C*>(HandleArg(kType, args, index));
  }
  static void Destroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    C* c = Arg(args, 0);
    if (c == nullptr) return;
    DsTable_Clear(kType, Arg_GetInt32(args, 0));
    delete c;
  }
  static void Clear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (C* c = Arg(args, 0)) c->Clear();
  }
  static void Copy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    C* destination = Arg(args, 0);
    if (destination == nullptr) return;
    if (C* source = Arg(args, 1)) destination->Copy(source);
  }
  static void Size(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    if (C* c = Arg(args, 0)) RValue_SetReal(result, c->Size());
  }
  static void Empty(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    if (C* c = Arg(args, 0)) RValue_SetReal(result, c->IsEmpty() ? 1 : 0);
  }
  static void Write(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (C* c = Arg(args, 0)) SetTextResult(result, c->WriteText());
  }
  // The optional third argument above 0 reads the legacy text form.
  static void Read(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    C* c = Arg(args, 0);
    if (c == nullptr) return;
    const char* text = TextArg(args, 1);
    bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
    if (text != nullptr) c->ReadText(text, legacy);
  }
};

// The registration lists of each container, in their registration order.
const BuiltinListEntry* StackBuiltins(int32_t* count);
const BuiltinListEntry* QueueBuiltins(int32_t* count);
const BuiltinListEntry* ListBuiltins(int32_t* count);
const BuiltinListEntry* MapBuiltins(int32_t* count);
const BuiltinListEntry* PriorityBuiltins(int32_t* count);
const BuiltinListEntry* GridBuiltins(int32_t* count);
// The guarded and unguarded single-cell grid routines.
BuiltinRoutine GridGetRoutine(bool guarded);
BuiltinRoutine GridSetRoutine(bool guarded);

// Writes a container record: header, then whatever fill adds; returns the hex text.
template <typename Fill>
char* WriteRecord(int32_t header, Fill&& fill);

// Destroys the container in a slot and empties it (lock held by the caller for maps).
void DestroyMapSlot(int32_t handle);
void DestroyListSlot(int32_t handle);

}  // namespace ds

#include "data/ds_stream.h"

template <typename Fill>
char* ds::WriteRecord(int32_t header, Fill&& fill) {
  CStream stream(0);
  stream.WriteInt32(header);
  fill(stream);
  return stream.ToHex();
}
