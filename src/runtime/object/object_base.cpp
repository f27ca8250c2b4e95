// KZObjectBase: variable lookup and creation, member adders, weak-reference lists, marking,
// the free steps, pooled allocation and immediate release; the method, weak-reference and
// root-container subclasses.
#include <cstring>
#include <mutex>
#include <new>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include "core/memory.h"
#include "object/gc_internal.h"
#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"

namespace {

constexpr const char* kTag = "Files/Code/Code_Object";
constexpr int32_t kMapCapacity = 8;  // a variable map's size at creation
static_assert(EmbeddedVariableMap::kCapacity == kMapCapacity);

ObjectRuntimeHooks g_hooks;                // seams of the object runtime and rooms
GCObjectContainer* g_container = nullptr;  // the root container, once made

VariableMap* NewVariableMap() {
  return CHashMap_Create<VariableMap>(kMapCapacity);
}

EmbeddedVariableMap& OwnMap(KZObjectBase* object) {
  return static_cast<KZStructObject*>(object)->ownMap;
}

// True when the map's entries are the ones inside the object (never handed to the memory
// manager).
bool EntriesInObject(KZObjectBase* object) {
  return object->embeddedMap && object->variables == &OwnMap(object).map &&
         object->variables->entries == OwnMap(object).entries;
}

// The map's entries and header go back to their owners; variables becomes null. An embedded
// header stays in the object (it is made fresh by the next EnsureVariableMap).
void DropMapStorage(KZObjectBase* object) {
  VariableMap* map = object->variables;
  if (map == nullptr) return;
  object->variables = nullptr;
  if (object->embeddedMap && map == &OwnMap(object).map) {
    if (map->entries != OwnMap(object).entries) MemoryManager_Free(map->entries);
    map->entries = nullptr;
    map->count = 0;
    return;
  }
  CHashMap_Delete(map);
}

// A grow of a map whose entries are inside the object: the same rebuild as CHashMap_Grow
// (so the same slot order) into a doubled entry array from the memory manager, leaving the
// object's own entries unfreed.
void GrowOutOfObject(VariableMap* map) {
  VariableMap::Entry* old = map->entries;
  const int32_t oldCapacity = map->capacity;
  map->capacity = oldCapacity * 2;
  chashmap_detail::AllocEntries(map);
  for (int32_t i = 0; i < oldCapacity; ++i) {
    if (old[i].hash > 0) chashmap_detail::InsertUnique(map, old[i]);
  }
}

// A new cell of the object's map under id, reading as the object's default kind.
RValue* NewCell(KZObjectBase* object, int32_t id) {
  RValue* cell = RValuePool_Take();
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = object->defaultKind;
  VariableMap* map = object->variables;
  if (map->count > map->growThreshold && EntriesInObject(object)) GrowOutOfObject(map);
  CHashMap_Insert(map, id, cell);
  return cell;
}

RValue* FindInMap(VariableMap* map, int32_t id) {
  if (map == nullptr) return nullptr;
  int32_t i = CHashMap_Find(map, id);
  return i >= 0 ? map->entries[i].value : nullptr;
}

// The cell a member adder writes: direct slot or own map; null when not extensible.
RValue* MemberCell(KZObjectBase* object, const char* name) {
  if (!object->IsExtensible()) return nullptr;
  int32_t id = Variable_FindOrAddSlotId(name);
  return object->GetSlot(id);
}

void FreeRegex(KZObjectBase* object) {
  KZObjectExtras* extras = object->extras;
  if (extras == nullptr) return;
  if (extras->regexCode != nullptr && g_hooks.regexFree != nullptr)
    g_hooks.regexFree(extras->regexCode);
  if (extras->regexExtra != nullptr && g_hooks.regexFree != nullptr)
    g_hooks.regexFree(extras->regexExtra);
  extras->regexCode = nullptr;
  extras->regexExtra = nullptr;
}

// Releases a direct slot's value on the freeing thread: strings released and arrays counted
// down later on the main thread (string counts belong to it), owned pointers deleted.
void ReleaseDirectSlotDeferred(RValue* cell, GCDeferralRecord* deferral) {
  const uint32_t k = cell->Kind();
  if (k == VALUE_ARRAY || k == VALUE_STRING) {
    if (k == VALUE_ARRAY && cell->arr != nullptr) GCDeferral_AddDecRef(deferral, cell->arr);
    if (k == VALUE_STRING && cell->str != nullptr) GCDeferral_AddStringRelease(deferral, cell->str);
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNDEFINED;
    return;
  }
  cell->Free();
}

// Storage of plain structs: 256-byte slots carved in order from blocks, and the slots of
// deleted structs on a free list. Blocks are never given back (pooled structs keep theirs for
// the process's life too). The first blocks are small; once a game makes structs by the
// thousand, blocks are 2 MiB, aligned and offered to the kernel as huge pages, so filling them
// costs one page fault instead of 512. A slot out of use is poisoned for the address checker.
// Every slot starts 48 bytes past a cache-line boundary: the map's entries then start 48 bytes
// into a line (they sit at object offset 128), so the `slots` and `variables` words, the map
// header and the first entry share one line and the next four entries fill the following one.
// A member read then touches two lines when its struct's members lie in slots 0 to 4.
class StructSlots {
 public:
  static constexpr std::size_t kSlot = sizeof(KZStructObject);
  static constexpr std::size_t kLineOffset = 48;
  static constexpr std::size_t kSmallBlock = 256 * 1024;
  static constexpr std::size_t kLargeBlock = 2 * 1024 * 1024;
  static constexpr int kSmallBlocks = 4;

  void* Take() {
    std::lock_guard<std::mutex> guard(lock_);
    void* slot = free_;
    if (slot != nullptr) {
      ASAN_UNPOISON_MEMORY_REGION(slot, kSlot);
      free_ = *static_cast<void**>(slot);
      return slot;
    }
    if (next_ == end_) {
      // The block's first word links it to the previous block, so every block stays reachable.
      const bool large = blockCount_ >= kSmallBlocks;
      const std::size_t bytes = large ? kLargeBlock : kSmallBlock;
      char* block = static_cast<char*>(
          ::operator new(bytes, std::align_val_t{large ? kLargeBlock : std::size_t{64}}));
      // Advice only: without huge pages the block is filled a page at a time as before.
      if (large) madvise(block, bytes, MADV_HUGEPAGE);
      ++blockCount_;
      *reinterpret_cast<char**>(block) = blocks_;
      blocks_ = block;
      next_ = block + kLineOffset;
      end_ = next_ + ((bytes - kLineOffset) / kSlot) * kSlot;
      ASAN_POISON_MEMORY_REGION(next_, static_cast<std::size_t>(end_ - next_));
    }
    slot = next_;
    next_ += kSlot;
    ASAN_UNPOISON_MEMORY_REGION(slot, kSlot);
    return slot;
  }
  void Give(void* slot) {
    std::lock_guard<std::mutex> guard(lock_);
    *static_cast<void**>(slot) = free_;
    free_ = slot;
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(slot) + sizeof(void*), kSlot - sizeof(void*));
  }

 private:
  std::mutex lock_;
  void* free_ = nullptr;     // deleted structs' slots, linked through their first word
  char* next_ = nullptr;     // the newest block's next uncarved slot
  char* end_ = nullptr;      // the end of its last whole slot
  char* blocks_ = nullptr;   // the newest block (each links the one before)
  int blockCount_ = 0;       // blocks made
};

// Made once and never destroyed: structs may be deleted by static destructors at exit.
StructSlots& Slots() {
  static StructSlots* slots = new StructSlots;
  return *slots;
}

}  // namespace

void* KZStructObject::operator new(std::size_t size) {
  (void)size;  // always sizeof(KZStructObject): the class is final
  return Slots().Take();
}

void KZStructObject::operator delete(void* p) {
  if (p != nullptr) Slots().Give(p);
}

ObjectRuntimeHooks& Object_Hooks() {
  return g_hooks;
}

// ---------------------------------------------------------------------------
// Construction

KZObjectBase::KZObjectBase(int32_t objectType) : type(objectType) {
  createdAt = GC_State().collectionCounter;
}

KZObjectBase::KZObjectBase(int32_t variableCount, uint32_t kind)
    : slotCount(static_cast<uint32_t>(variableCount)),
      slotCapacity(static_cast<uint32_t>(variableCount)),
      defaultKind(kind),
      type(OBJECT_STRUCT) {
  createdAt = GC_State().collectionCounter;
}

void KZObjectBase::ReleaseVariables() {
  if (variables == nullptr) return;
  int32_t position = 0;
  while (auto* e = CHashMap_NextEntry(variables, &position, static_cast<int32_t*>(nullptr))) {
    e->value->Free();
    GCFreeList_Push(e->value, nullptr);
  }
  DropMapStorage(this);
}

KZObjectBase::~KZObjectBase() {
  ReleaseVariables();
  if (slots != nullptr) {
    for (uint32_t i = 0; i < slotCount; ++i)
      slots[i].Free();
    MemoryManager_Free(slots);
    slots = nullptr;
  }
  prototype = nullptr;
  slotCount = 0;
  FreeRegex(this);
  if (extras != nullptr) {
    MemoryManager_Free(extras->weakRefs);
    extras->~KZObjectExtras();
    MemoryManager_Free(extras);
    extras = nullptr;
  }
}

KZObjectExtras& KZObjectBase::Extras() {
  if (extras == nullptr) {
    void* block = MemoryManager_Alloc(sizeof(KZObjectExtras), kTag, __LINE__, true);
    extras = new (block) KZObjectExtras;
  }
  return *extras;
}

// ---------------------------------------------------------------------------
// Variables

KZStructObject::KZStructObject(int32_t variableCount, uint32_t kind)
    : KZObjectBase(variableCount, kind) {
  embeddedMap = true;
}

KZStructObject::~KZStructObject() {
  // The embedded map ends with this part of the object, before the base's destructor runs.
  ReleaseVariables();
}

namespace {

// Out of line on purpose: only a struct object has an embedded map, but inlined into a path that
// starts from a smaller object type (a script reference), GCC cannot see that and reports this
// clear as an overflow of the smaller object.
[[gnu::noinline]] void ClearEmbeddedEntries(EmbeddedVariableMap& own) {
  std::memset(static_cast<void*>(own.entries), 0, sizeof(own.entries));
}

}  // namespace

void KZObjectBase::EnsureVariableMap() {
  if (variables != nullptr) return;
  if (!embeddedMap) {
    variables = NewVariableMap();
    return;
  }
  EmbeddedVariableMap& own = OwnMap(this);
  own.map.capacity = EmbeddedVariableMap::kCapacity;
  own.map.mask = EmbeddedVariableMap::kCapacity - 1;
  own.map.growThreshold = static_cast<int32_t>(static_cast<float>(own.map.capacity) * 0.6f);
  own.map.count = 0;
  ClearEmbeddedEntries(own);
  own.map.entries = own.entries;
  variables = &own.map;
}

RValue* KZObjectBase::FindOrCreateVariable(int32_t id) {
  EnsureVariableMap();
  if (RValue* own = FindInMap(variables, id)) return own;
  if (prototype != nullptr) {
    if (RValue* inherited = FindInMap(prototype->variables, id)) return inherited;
  }
  return NewCell(this, id);
}

RValue* KZObjectBase::FindOrCreateVariableCopyProto(int32_t id) {
  EnsureVariableMap();
  if (RValue* own = FindInMap(variables, id)) return own;
  RValue* inherited = prototype != nullptr ? FindInMap(prototype->variables, id) : nullptr;
  RValue* cell = NewCell(this, id);
  if (inherited != nullptr) {
    // The copy's barrier names this object as holder.
    GCRootScope root(this);
    cell->CopyFrom(*inherited);
  }
  return cell;
}

RValue* KZObjectBase::GetOrCreateVariable(int32_t id) {
  EnsureVariableMap();
  if (RValue* own = FindInMap(variables, id)) return own;
  return NewCell(this, id);
}

RValue* KZObjectBase::FindVariable(int32_t id) {
  EnsureVariableMap();
  return FindInMap(variables, id);
}

RValue* KZObjectBase::GetSlot(int32_t id) {
  // Only ids inside the direct array are direct slots; scripts can reach an element store by
  // any variable id (variable_struct_get), and those ids live in the map.
  if (slots != nullptr && id >= 0 && static_cast<uint32_t>(id) < slotCount) return &slots[id];
  return GetOrCreateVariable(id);
}

RValue* KZObjectBase::GetSlotAlt(int32_t id) {
  if (slots != nullptr && id >= 0 && static_cast<uint32_t>(id) < slotCount) return &slots[id];
  return FindVariable(id);
}

RValue* KZObjectBase::FindVariableByName(const char* name) {
  int32_t id = Variable_FindSlotId(name);
  if (id < 0) return nullptr;
  return GetSlot(id);
}

RValue* KZObjectBase::GetVariableByName(const char* name) {
  return GetSlot(Variable_FindOrAddSlotId(name));
}

bool KZObjectBase::HasVariable(const char* name) {
  if (variables == nullptr) return false;
  int32_t id = Variable_FindSlotId(name);
  if (id < 0) return false;
  RValue* cell = FindInMap(variables, id);
  return cell != nullptr && cell->Kind() != VALUE_UNSET;
}

void KZObjectBase::CopyVariablesFrom(KZObjectBase* source) {
  if (variables != nullptr || source == nullptr || source->variables == nullptr) return;
  EnsureVariableMap();
  GCRootScope root(this);
  int32_t position = 0;
  int32_t id = 0;
  while (auto* e = CHashMap_NextEntry(source->variables, &position, &id)) {
    RValue* cell = NewCell(this, id);
    cell->CopyFrom(*e->value);
  }
}

void KZObjectBase::SetClassNameOnce(KZObjectBase* object, const char* text) {
  if (object == nullptr || (object->flags & OBJECT_FLAG_CLASS_SET) != 0) return;
  object->className = text;
  object->flags |= OBJECT_FLAG_CLASS_SET;
}

// ---------------------------------------------------------------------------
// Member adders

void KZObjectBase::AddMemberString(const char* name, const char* text, uint32_t attributes) {
  RValue* cell = MemberCell(this, name);
  if (cell == nullptr) return;
  RValue_SetString(*cell, text);
  cell->flags = attributes;
}

void KZObjectBase::AddMemberValue(const char* name, const RValue& value, uint32_t attributes) {
  if (!IsExtensible()) return;
  AddMemberValueById(Variable_FindOrAddSlotId(name), value, attributes);
}

void KZObjectBase::AddMemberValueById(int32_t id, const RValue& value, uint32_t attributes) {
  if (!IsExtensible()) return;
  RValue* cell = GetSlot(id);
  GC_StoreValue(this, cell, value);
  cell->flags = attributes;
}

void KZObjectBase::AddMemberInt(const char* name, int64_t value, uint32_t attributes) {
  AddMemberReal(name, static_cast<double>(value), attributes);
}

void KZObjectBase::AddMemberReal(const char* name, double value, uint32_t attributes) {
  RValue* cell = MemberCell(this, name);
  if (cell == nullptr) return;
  cell->Free();
  cell->kind = VALUE_REAL;
  cell->real = value;
  cell->flags = attributes;
}

void KZObjectBase::AddMemberObject(const char* name, KZObjectBase* object, uint32_t attributes) {
  RValue* cell = MemberCell(this, name);
  if (cell == nullptr) return;
  cell->Free();
  cell->kind = VALUE_OBJECT;
  cell->obj = object;
  cell->flags = attributes;
  GC_WriteBarrier(this, object);
}

void KZObjectBase::AddMemberPointer(const char* name, void* pointer, uint32_t attributes) {
  RValue* cell = MemberCell(this, name);
  if (cell == nullptr) return;
  cell->Free();
  cell->kind = VALUE_PTR;
  cell->ptr = pointer;
  cell->flags = attributes;
}

void KZObjectBase::AddMemberBool(const char* name, bool value, uint32_t attributes) {
  RValue* cell = MemberCell(this, name);
  if (cell == nullptr) return;
  cell->Free();
  cell->kind = VALUE_BOOL;
  cell->real = value ? 1.0 : 0.0;
  cell->flags = attributes;
}

void KZObjectBase::AddPropertyMember(const char* name, bool noStore, CompiledFunction getter,
                                     CompiledFunction setter, uint32_t attributes) {
  if (!IsExtensible()) return;
  int32_t id = Variable_FindBuiltin(name);
  if (id < 0) id = Variable_FindOrAddSlotId(name);
  KZObjectBase* property = Property_NewObject(noStore ? nullptr : this, getter, setter);
  RValue* cell = GetSlot(id);
  cell->Free();
  cell->kind = VALUE_OBJECT;
  cell->obj = property;
  cell->flags = attributes;
  GC_WriteBarrier(this, property);
}

// ---------------------------------------------------------------------------
// Weak references

void KZObjectBase::AddWeakRef(CWeakRef* ref) {
  KZObjectExtras& x = Extras();
  MemoryManager_ReallocPtr(reinterpret_cast<void**>(&x.weakRefs),
                           sizeof(CWeakRef*) * (static_cast<uint64_t>(x.weakRefCount) + 1), kTag,
                           __LINE__);
  x.weakRefs[x.weakRefCount++] = ref;
  // The list refers to the reference: an older target keeps a younger reference alive through
  // the remembered sets.
  GC_WriteBarrier(this, ref);
}

void KZObjectBase::RemoveWeakRef(CWeakRef* ref) {
  if (extras == nullptr) return;
  KZObjectExtras& x = *extras;
  for (uint32_t i = 0; i < x.weakRefCount; ++i) {
    if (x.weakRefs[i] == ref) {
      x.weakRefs[i] = x.weakRefs[x.weakRefCount - 1];
      --x.weakRefCount;
      return;
    }
  }
}

void KZObjectBase::ClearWeakRefs() {
  if (extras == nullptr) return;
  KZObjectExtras& x = *extras;
  for (uint32_t i = 0; i < x.weakRefCount; ++i)
    x.weakRefs[i]->target = nullptr;
  MemoryManager_Free(x.weakRefs);
  x.weakRefs = nullptr;
  x.weakRefCount = 0;
}

// ---------------------------------------------------------------------------
// Marking

bool KZObjectBase::MarkSelf(uint32_t* bitmap, int32_t bitCount) {
  GCState& gc = GC_State();
  if (markStamp >= gc.collectionCounter) return false;
  markStamp = gc.collectionCounter;
  if (tableSlot >= 0 && tableSlot < bitCount) bitmap[tableSlot >> 5] |= 1u << (tableSlot & 31);
  return true;
}

bool KZObjectBase::VisitChildren(uint32_t* bitmap, int32_t bitCount) {
  if (prototype != nullptr) prototype->MarkSelf(bitmap, bitCount);
  auto visit = [&](const RValue& v) {
    uint32_t k = v.Kind();
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v.obj != nullptr)
      v.obj->MarkSelf(bitmap, bitCount);
  };
  if (variables != nullptr) {
    int32_t position = 0;
    while (auto* e = CHashMap_NextEntry(variables, &position, static_cast<int32_t*>(nullptr)))
      visit(*e->value);
  }
  if (slots != nullptr) {
    for (uint32_t i = 0; i < slotCount; ++i)
      visit(slots[i]);
  }
  return true;
}

bool KZObjectBase::Mark(uint32_t* bitmap, int32_t bitCount) {
  GCState& gc = GC_State();
  if (!gc.forceMark && generation > gc.markGeneration) return false;
  gc.forceMark = false;
  if (markStamp >= gc.collectionCounter) return false;
  markStamp = gc.collectionCounter;
  ++gc.markedCount;
  flags &= ~OBJECT_FLAG_DISPOSED;
  if (type == OBJECT_METHOD) {
    if (auto* method = dynamic_cast<CScriptRef*>(this)) {
      GC_MarkValue(method->scope);
      GC_MarkValue(method->boundSelf);
      if (method->staticObject != nullptr) GC_MarkObject(method->staticObject, false);
    }
  }
  if (tableSlot >= 0 && tableSlot < bitCount) bitmap[tableSlot >> 5] |= 1u << (tableSlot & 31);
  if (prototype != nullptr) GC_MarkObject(prototype, false);
  if (variables != nullptr) {
    int32_t position = 0;
    while (auto* e = CHashMap_NextEntry(variables, &position, static_cast<int32_t*>(nullptr)))
      GC_MarkValue(*e->value);
  }
  if (slots != nullptr) {
    for (uint32_t i = 0; i < slotCount; ++i)
      GC_MarkValue(slots[i]);
  }
  if (extras != nullptr) {
    for (uint32_t i = 0; i < extras->weakRefCount; ++i)
      GC_MarkObject(extras->weakRefs[i], false);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Freeing

void KZObjectBase_FreeVariables(KZObjectBase* object, bool keepSmallMap,
                                GCDeferralRecord* deferral) {
  if (object->slots != nullptr) {
    for (uint32_t i = 0; i < object->slotCount; ++i) {
      if (deferral != nullptr) {
        ReleaseDirectSlotDeferred(&object->slots[i], deferral);
      } else {
        object->slots[i].Free();
      }
    }
    MemoryManager_Free(object->slots);
    object->slots = nullptr;
    object->slotCapacity = 0;
    object->slotCount = 0;
  }
  if (VariableMap* map = object->variables) {
    int32_t position = 0;
    for (;;) {
      auto* e = keepSmallMap
                    ? CHashMap_TakeNextEntry(map, &position, static_cast<int32_t*>(nullptr))
                    : CHashMap_NextEntry(map, &position, static_cast<int32_t*>(nullptr));
      if (e == nullptr) break;
      RValue* cell = e->value;
      uint32_t k = cell->Kind();
      if (deferral != nullptr && (k == VALUE_STRING || k == VALUE_ARRAY)) {
        GCDeferral_AddRelease(deferral, cell, 1);
      } else {
        cell->Free();
        GCFreeList_Push(cell, deferral);
      }
    }
    if (!keepSmallMap || map->capacity > kMapCapacity) DropMapStorage(object);
  }
  FreeRegex(object);
  object->prototype = nullptr;
}

void KZObjectBase::Free(bool keepSmallMap) {
  ClearWeakRefs();
  KZObjectBase_FreeVariables(this, keepSmallMap, nullptr);
}

void KZObjectBase::FreeOnGCThread(bool keepSmallMap, GCDeferralRecord* deferral) {
  KZObjectBase_FreeVariables(this, keepSmallMap, deferral);
}

void KZObjectBase_CallPreFree(KZObjectBase* object) {
  object->ClearWeakRefs();
}

// ---------------------------------------------------------------------------
// Allocation and release

KZObjectBase* KZObjectBase_Allocate(uint32_t count, uint32_t kind, int32_t type, bool withSlots) {
  KZObjectBase* object = nullptr;
  if (type >= 0 && type < OBJECT_TYPE_COUNT && ObjectPool_Head(type) != nullptr) {
    object = ObjectPool_Head(type);
    ObjectPool_Head(type) = object->poolNext;
    if (object->slotCapacity < count) {
      object->slotCapacity = count;
      if (withSlots && object->slots != nullptr) {
        MemoryManager_ReallocPtr(reinterpret_cast<void**>(&object->slots),
                                 sizeof(RValue) * static_cast<uint64_t>(count), kTag, __LINE__);
      }
    }
    object->slotCount = count;
    object->defaultKind = kind;
    object->type = type;
    object->poolNext = nullptr;
    object->prototype = nullptr;
    // A reused object starts without the property callbacks of its last life.
    object->className = nullptr;
    if (object->extras != nullptr) {
      object->extras->getOwnProperty = nullptr;
      object->extras->deleteProperty = nullptr;
      object->extras->defineOwnProperty = nullptr;
    }
    object->outerScope = nullptr;
    if (kind != VALUE_UNDEFINED && object->slots != nullptr) {
      for (uint32_t i = 0; i < count; ++i)
        object->slots[i].kind = kind;
    }
  } else {
    // Plain structs carry their small variable map inside; other types keep a separate one.
    object = type == OBJECT_STRUCT ? new KZStructObject(static_cast<int32_t>(count), kind)
                                   : new KZObjectBase(static_cast<int32_t>(count), kind);
    object->type = type;
    object->poolable = true;
  }
  if (withSlots && object->slots == nullptr && count > 0) {
    // Cleared so every cell starts as real 0 with no flags before its kind is set.
    object->slots = static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * static_cast<uint64_t>(count), kTag, __LINE__, true));
    object->slotCapacity = count;
    if (kind != VALUE_UNDEFINED) {
      for (uint32_t i = 0; i < object->slotCount; ++i)
        object->slots[i].kind = kind;
    } else {
      for (uint32_t i = 0; i < object->slotCount; ++i)
        object->slots[i].kind = VALUE_UNDEFINED;
    }
  }
  object->flags = OBJECT_FLAG_EXTENSIBLE;
  object->markStamp = 0;
  GC_RegisterNewObject(object);
  return object;
}

void KZObjectBase_Release(KZObjectBase* object, bool keepSmallMap) {
  if (object == nullptr) return;
  if (object->type == OBJECT_METHOD) {
    if (object->tableSlot >= 0) {
      GC_ForgetObject(object);
      ObjectTable_ReleaseSlot(object->tableSlot);
      object->tableSlot = -1;
    }
    object->ClearWeakRefs();
    delete object;
    return;
  }
  if (object->tableSlot >= 0) {
    GC_ForgetObject(object);
    ObjectTable_ReleaseSlot(object->tableSlot);
    object->tableSlot = -1;
    object->generation = 0;
  }
  if (object->type == OBJECT_STRUCT && object->slots == nullptr && g_hooks.getDispose != nullptr &&
      g_hooks.callMethod != nullptr) {
    RValue method;
    RValue_SetUnset(method);
    g_hooks.getDispose(object, &method);
    if (method.Kind() == VALUE_OBJECT && method.obj != nullptr) g_hooks.callMethod(object, method);
  }
  object->className = nullptr;
  object->prototype = nullptr;
  object->flags = OBJECT_FLAG_EXTENSIBLE;
  object->Free(keepSmallMap);
  if (ObjectType_IsPooled(object->type) && object->poolable) {
    ObjectPool_Push(object);
  } else {
    delete object;
  }
}

// ---------------------------------------------------------------------------
// CScriptRef

CScriptRef::CScriptRef(int32_t variableCount, uint32_t kind) : KZObjectBase(variableCount, kind) {
  type = OBJECT_METHOD;
  RValue_SetUnset(scope);
  RValue_SetUnset(boundSelf);
  GC_RegisterNewObject(this);
}

CScriptRef::~CScriptRef() = default;

// ---------------------------------------------------------------------------
// CWeakRef

namespace {

// The "ref" getter: the target as an object, or a pointer value of 0 once it is gone.
RValue* WeakRefGetRef(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                      RValue** args) {
  (void)other;
  if (argc >= 1 && args != nullptr && args[0] != nullptr && args[0]->Kind() == VALUE_INT64 &&
      args[0]->v64 != static_cast<int64_t>(ARRAY_INDEX_NONE)) {
    Error_Runtime("trying to index a property which is not an array");
    return result;
  }
  auto* ref = reinterpret_cast<CWeakRef*>(self);
  result->Free();
  if (ref != nullptr && ref->Live() != nullptr) {
    result->kind = VALUE_OBJECT;
    result->obj = ref->target;
  } else {
    result->kind = VALUE_PTR;
    result->ptr = nullptr;
  }
  return result;
}

}  // namespace

CWeakRef::CWeakRef() : KZObjectBase(0, VALUE_UNSET) {
  type = OBJECT_WEAKREF;
  GC_RegisterNewObject(this);
  if (g_hooks.attachObjectPrototype != nullptr) {
    g_hooks.attachObjectPrototype(this);
  } else {
    className = "Object";
  }
  className = "WeakRef";
  AddPropertyMember("ref", false, WeakRefGetRef, nullptr, 0);
}

CWeakRef::~CWeakRef() {
  if (target != nullptr) target->RemoveWeakRef(this);
  target = nullptr;
}

void CWeakRef::SetTarget(KZObjectBase* object) {
  if (target != nullptr && target != object) target->RemoveWeakRef(this);
  target = object;
}

CWeakRef* WeakRef_New(KZObjectBase* object) {
  auto* ref = new CWeakRef;
  if (object != nullptr) {
    ref->SetTarget(object);
    object->AddWeakRef(ref);
  }
  return ref;
}

// ---------------------------------------------------------------------------
// Root container

GCObjectContainer::GCObjectContainer() : KZObjectBase(0, VALUE_UNSET) {
  type = OBJECT_CONTAINER;
  objects = CHashMap_Create<CHashMap<KZObjectBase*, PtrKeyPolicy<KZObjectBase>>>(8);
  className = "ObjectContainer";
  GC_RegisterNewObject(this);
}

GCObjectContainer::~GCObjectContainer() {
  CHashMap_Delete(objects);
  objects = nullptr;
  if (g_container == this) g_container = nullptr;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  int32_t position = 0;
  while (auto* e = CHashMap_NextEntry(objects, &position, static_cast<KZObjectBase**>(nullptr)))
    GC_MarkObject(e->value, false);
  return true;
}

void GCObjectContainer::Free(bool keepSmallMap) {
  KZObjectBase::Free(keepSmallMap);
}

void GCObjectContainer::FreeOnGCThread(bool keepSmallMap, GCDeferralRecord* deferral) {
  KZObjectBase::FreeOnGCThread(keepSmallMap, deferral);
}

GCObjectContainer* GC_CreateRootContainer() {
  if (g_container == nullptr) g_container = new GCObjectContainer;
  return g_container;
}

GCObjectContainer* GC_GetRootContainer() {
  return g_container;
}

void GC_ForgetRootContainer() {
  g_container = nullptr;
}

void GC_AddRoot(KZObjectBase* object) {
  if (g_container == nullptr || object == nullptr) return;
  CHashMap_Insert(g_container->objects, object, object);
  GC_WriteBarrier(g_container, object);
}

void GC_RemoveRoot(KZObjectBase* object) {
  if (object == nullptr) return;
  if (object->type == OBJECT_INSTANCE && g_hooks.deleteInstancePhysics != nullptr)
    g_hooks.deleteInstancePhysics(object);
  if (g_container == nullptr) return;
  int32_t i = CHashMap_Find(g_container->objects, object);
  if (i < 0) return;
  CHashMap_RemoveAt(g_container->objects, i);
  if (static_cast<int64_t>(g_container->objects->count) * 4 < g_container->objects->capacity)
    CHashMap_Shrink(g_container->objects);
}
