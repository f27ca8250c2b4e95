// KZObjectBase: the collectable object that object values (kind 6) and arrays point to, with
// its variables (direct slots and a lazily made id -> cell map), prototype, weak references and
// collector header; pooled allocation and immediate release; the method, weak-reference and
// root-container subclasses; the value-cell pool.
#pragma once

#include <cstdint>

#include "core/hashmap.h"
#include "runtime/function.h"
#include "runtime/value.h"

// Object type codes (stored in KZObjectBase::type); pools are indexed by them.
enum ObjectType : int32_t {
  OBJECT_STRUCT = 0,
  OBJECT_INSTANCE = 1,
  OBJECT_ACCESSOR = 2,
  OBJECT_METHOD = 3,
  OBJECT_PROPERTY = 4,
  OBJECT_ARRAY = 5,
  OBJECT_WEAKREF = 6,
  OBJECT_CONTAINER = 7,
  OBJECT_SEQUENCE = 8,  // 8..18: the sequence object classes
  OBJECT_TYPE_COUNT = 20
};

// KZObjectBase::flags bits.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 0x1;   // new members may be added
constexpr uint32_t OBJECT_FLAG_DISPOSED = 0x2;     // "dispose" already called
constexpr uint32_t OBJECT_FLAG_CONSTRUCTOR = 0x4;  // a method that `new` accepts
constexpr uint32_t OBJECT_FLAG_CLASS_SET = 0x8;    // class text given once
constexpr uint32_t OBJECT_FLAG_QUEUED = 0x10;      // on the collector's mark list

// Property attribute bits kept in a stored value's flags word.
constexpr uint32_t PROPERTY_ENUMERABLE = 0x1;
constexpr uint32_t PROPERTY_CONFIGURABLE = 0x2;
constexpr uint32_t PROPERTY_WRITABLE = 0x4;

struct CWeakRef;
struct GCDeferralRecord;

// Variable map: variable id -> value cell from the RValuePool.
using VariableMap = CHashMap<RValue*, IntKeyPolicy>;

// Members of KZObjectBase that few objects use, in a block of their own.
struct KZObjectExtras {
  void* regexCode = nullptr;       // compiled pattern of a RegExp object
  void* regexExtra = nullptr;      // its study data
  void* getOwnProperty = nullptr;  // object-runtime property hooks (null in a bare object)
  void* deleteProperty = nullptr;
  void* defineOwnProperty = nullptr;
  CWeakRef** weakRefs = nullptr;  // weak references whose target is this object
  uint32_t weakRefCount = 0;      // entries in weakRefs
};

// Invariants: an object in the object table has tableSlot >= 0 and slots[tableSlot] == this;
// extras->weakRefs lists exactly the weak references whose target is this object; a variable cell
// belongs to one map at a time; slots (when present) holds slotCapacity cells of which
// slotCount are in use.
struct KZObjectBase {
  // An object of the given type that takes no object-table slot (embedded objects, tests).
  explicit KZObjectBase(int32_t objectType = OBJECT_STRUCT);
  // The base of every collectable class: slotCount = slotCapacity = variableCount; no table
  // slot (the subclass constructor or KZObjectBase_Allocate takes one).
  KZObjectBase(int32_t variableCount, uint32_t defaultKind);
  // Releases the variables and direct slots, frees the weak-reference array.
  virtual ~KZObjectBase();
  KZObjectBase(const KZObjectBase&) = delete;
  KZObjectBase& operator=(const KZObjectBase&) = delete;

  // Own map, then the prototype's own map (one level), else a new own cell.
  virtual RValue* FindOrCreateVariable(int32_t id);
  // As FindOrCreateVariable, but a prototype's value is copied into a new own cell, so a
  // write never changes the prototype.
  virtual RValue* FindOrCreateVariableCopyProto(int32_t id);
  // Marks the object for the running collection and queues its children; true when it
  // marked it now.
  virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
  // Marks the object alone; true when it was not yet marked.
  virtual bool MarkSelf(uint32_t* bitmap, int32_t bitCount);
  // MarkSelf on the prototype and every object held by an object or accessor variable.
  virtual bool VisitChildren(uint32_t* bitmap, int32_t bitCount);
  // Frees on the main thread: weak references cleared, then the variables.
  virtual void Free(bool keepSmallMap);
  // Frees on the collector's thread, handing strings and arrays to the deferral record.
  virtual void FreeOnGCThread(bool keepSmallMap, GCDeferralRecord* deferral);
  // Nulls the target of every weak reference to this object and empties the list.
  virtual void ClearWeakRefs();

  // Value-layer hooks that the object runtime fills in: calls the object's own "toString"
  // with the object as self when callable (false when none); ECMAScript ToNumber of the
  // object (0 ok, 1 not possible, 2 a script exception is unwinding).
  virtual bool CallToString(RValue& result);
  virtual int ToNumber(RValue& out);

  // Own map only; a missing id gets a new cell.
  RValue* GetOrCreateVariable(int32_t id);
  // Own map only, no creation; null when missing.
  RValue* FindVariable(int32_t id);
  // Direct slot id when the object has a direct array and id < slotCount, else
  // GetOrCreateVariable.
  RValue* GetSlot(int32_t id);
  // Direct slot id when the object has a direct array and id < slotCount, else FindVariable.
  RValue* GetSlotAlt(int32_t id);
  // Null when the name has no id; else the variable's cell (created when missing).
  RValue* FindVariableByName(const char* name);
  // As FindVariableByName, giving a new name an id first.
  RValue* GetVariableByName(const char* name);
  // True when the own map holds the name's id with a value that is not unset.
  bool HasVariable(const char* name);
  bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }
  void EnsureVariableMap();
  // Gives an object without a map a copy of every entry of the source's map.
  void CopyVariablesFrom(KZObjectBase* source);

  static KZObjectBase* GetPrototype(KZObjectBase* object) { return object->prototype; }
  // A plain store: no barrier, no other effect.
  static void SetPrototype(KZObjectBase* object, KZObjectBase* proto) { object->prototype = proto; }
  // Nothing for null or when the class text was given once already.
  static void SetClassNameOnce(KZObjectBase* object, const char* text);

  // Member adders for runtime-built structs; nothing when the object is not extensible. The
  // attribute word goes into the stored value's flags word.
  void AddMemberString(const char* name, const char* text, uint32_t attributes);
  void AddMemberValue(const char* name, const RValue& value, uint32_t attributes);
  // AddMemberValue with the name's id (from Variable_FindOrAddSlotId) already known.
  void AddMemberValueById(int32_t id, const RValue& value, uint32_t attributes);
  void AddMemberInt(const char* name, int64_t value, uint32_t attributes);
  void AddMemberReal(const char* name, double value, uint32_t attributes);
  void AddMemberObject(const char* name, KZObjectBase* object, uint32_t attributes);
  void AddMemberPointer(const char* name, void* pointer, uint32_t attributes);
  void AddMemberBool(const char* name, bool value, uint32_t attributes);
  // A native property object (this object as its store unless noStore) stored as an object.
  void AddPropertyMember(const char* name, bool noStore, CompiledFunction getter,
                         CompiledFunction setter, uint32_t attributes);

  // Appends to weakRefs. RemoveWeakRef moves the last entry into the removed one's place.
  void AddWeakRef(CWeakRef* ref);
  void RemoveWeakRef(CWeakRef* ref);

  // The out-of-line members, made (zeroed) on first use.
  KZObjectExtras& Extras();
  // Weak references whose target is this object.
  uint32_t WeakRefCount() const { return extras != nullptr ? extras->weakRefCount : 0; }
  // The object runtime's property hooks (null when none).
  void* GetOwnPropertyHook() const { return extras != nullptr ? extras->getOwnProperty : nullptr; }
  void* DeletePropertyHook() const { return extras != nullptr ? extras->deleteProperty : nullptr; }
  void* DefineOwnPropertyHook() const {
    return extras != nullptr ? extras->defineOwnProperty : nullptr;
  }
  // A RegExp object's compiled pattern and study data (null when none).
  void* RegexCode() const { return extras != nullptr ? extras->regexCode : nullptr; }
  void* RegexExtra() const { return extras != nullptr ? extras->regexExtra : nullptr; }

  KZObjectBase* poolNext = nullptr;    // link while waiting in a per-type pool
  KZObjectBase* outerScope = nullptr;  // enclosing scope ("Locals", global scope), or null
  KZObjectBase* prototype = nullptr;   // prototype object, or null
  const char* className = nullptr;     // class text shown by the object runtime; not owned
  // Members few objects use (pattern data, property hooks, weak references), made on first
  // use so the header of every struct stays within one cache line and a half.
  KZObjectExtras* extras = nullptr;
  uint32_t slotCount = 0;                   // direct slots in use, or the variable-count hint
  uint32_t flags = OBJECT_FLAG_EXTENSIBLE;  // OBJECT_FLAG_*
  uint32_t slotCapacity = 0;                // cells allocated in slots
  uint32_t printStamp = 0;                  // last visit mark of the text-form walkers
  uint32_t markStamp = 0;                   // collection counter of the last marking
  uint32_t createdAt = 0;                   // collection counter at creation
  int32_t tableSlot = -1;                   // index in the object table, -1 when none
  uint32_t defaultKind = VALUE_UNSET;       // kind of a newly created variable cell
  int16_t generation = 0;                   // 0..4
  int16_t type;                             // ObjectType
  bool poolable = false;  // made by KZObjectBase_Allocate: may wait in its type's pool
  // A KZStructObject: its map header and first entry array live inside the object.
  bool embeddedMap = false;
  // Last, next to each other and to an embedded map, so a member read touches as few cache
  // lines of the object as it can.
  RValue* slots = nullptr;           // direct slot array (element stores only), or null
  VariableMap* variables = nullptr;  // id -> cell map, made on first use (capacity 8)

 protected:
  // Frees every cell of the map and the map itself (the embedded one only gives back an entry
  // array that grew out of the object); variables becomes null.
  void ReleaseVariables();
};

// A variable map whose header and first entry array (capacity 8) sit inside the object that
// owns it, so a small struct's member lookup reads no other block: the object, its entries in
// the following cache lines, then the cell. A sixth member moves the entries to the memory
// manager exactly as a grow would; the slot order is the one a separate map would have.
struct EmbeddedVariableMap {
  static constexpr int32_t kCapacity = 8;
  VariableMap map;
  VariableMap::Entry entries[kCapacity];
};

// The plain struct (type 0) that KZObjectBase_Allocate makes: a KZObjectBase with its variable
// map embedded. Every other object keeps a separate map.
struct KZStructObject final : KZObjectBase {
  KZStructObject(int32_t variableCount, uint32_t defaultKind);
  ~KZStructObject() override;
  // Cache-line-aligned slots carved from large blocks, so the embedded map's lines are the
  // same for every struct and no per-object heap header sits between them.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);
  EmbeddedVariableMap ownMap;
};
// One 256-byte slot of the struct storage: four cache lines, the map's entries in the last two.
static_assert(sizeof(KZStructObject) == 256, "a plain struct fills one 256-byte slot");

// True when the object is a method or function object (type 3).
bool KZObjectBase_IsMethod(const KZObjectBase* object);

// A plain object of the given type (pooled types 0, 2, 4 are reused), with an object-table
// slot, the generation of new objects and flags = extensible. withSlots gives it a direct
// array of `count` cells.
KZObjectBase* KZObjectBase_Allocate(uint32_t count, uint32_t defaultKind, int32_t type,
                                    bool withSlots);
// Frees an object at once, outside a collection: its table slot is released, a plain struct's
// callable "dispose" is called first, then its variables are freed; pooled types return to
// their pool, others are deleted.
void KZObjectBase_Release(KZObjectBase* object, bool keepSmallMap);
// Releases an object's variables (direct slots, then the map). With a deferral record, the
// strings and arrays they hold are handed to it instead of being released (the freeing thread
// touches no string count).
void KZObjectBase_FreeVariables(KZObjectBase* object, bool keepSmallMap,
                                GCDeferralRecord* deferral);
// The pre-free step of every free path (weak references cleared).
void KZObjectBase_CallPreFree(KZObjectBase* object);
// Deletes every object waiting in the per-type pools (game restart, tests).
void KZObjectBase_DrainPools();
// Test switch: with pooling off, freed objects of pooled types are deleted (so a checked build
// sees any later use). On by default.
void KZObjectBase_SetPoolingEnabled(bool on);

// ---------------------------------------------------------------------------
// Value cells of variable maps

// A cell (returned cells first, then the pool's free list; a page is added when empty). Its
// contents are left as they were; the caller sets kind and payload.
RValue* RValuePool_Take();
// Adds one page of 65,535 cells.
void RValuePool_AddPage();
// Free cells of the pool's pages times 16.
uint64_t RValuePool_FreeBytes();
// Cells handed out and not yet returned.
int64_t RValuePool_InUse();
// Pushes a freed cell on the deferral record's cell list, or on the returned-cell list.
void GCFreeList_Push(RValue* cell, GCDeferralRecord* deferral);
// Gives every page back (only when no cell is in use: tests and restarts).
void RValuePool_Reset();

// ---------------------------------------------------------------------------
// Methods, weak references, the root container

// A method or function object (type 3).
struct CScriptRef : KZObjectBase {
  CScriptRef(int32_t variableCount = 0, uint32_t defaultKind = VALUE_UNSET);
  ~CScriptRef() override;

  void* script = nullptr;                      // CScript of an interpreted function, or null
  BuiltinRoutine nativeRoutine = nullptr;      // a native built-in, or null
  CompiledFunction compiledRoutine = nullptr;  // a compiled script function, or null
  RValue scope;                                // outer scope object (kind 6) or unset
  RValue boundSelf;                            // bound self (kind 6) or unset
  KZObjectBase* staticObject = nullptr;        // the script's static struct
  void* hasInstanceRoutine = nullptr;          // object runtime's has-instance operation
  void* constructRoutine = nullptr;            // construct operation, null when none
  uint32_t reserved = 0;
};

bool GC_IsCondemned(const KZObjectBase* object);  // runtime/gc.h

// A weak reference (type 6): script-visible member "ref" reads the target, or a pointer value
// of 0 once the target is gone. Not a root for its target.
struct CWeakRef : KZObjectBase {
  CWeakRef();
  ~CWeakRef() override;
  // Leaves the old target's list when retargeted; the caller adds it to the new target's.
  void SetTarget(KZObjectBase* object);
  // The target as scripts see it: null once it is freed, or once a collection's sweep is
  // about to free it (the collector's marks are final then, GC_IsCondemned).
  KZObjectBase* Live() const { return target != nullptr && !GC_IsCondemned(target) ? target : nullptr; }

  KZObjectBase* target = nullptr;  // null once the target is freed
};
// Makes a weak reference to object (added to its list); null object gives a reference to none.
CWeakRef* WeakRef_New(KZObjectBase* object);

// The collector's root container (type 7): every object in its map is kept alive.
struct GCObjectContainer : KZObjectBase {
  GCObjectContainer();
  ~GCObjectContainer() override;
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCDeferralRecord* deferral) override;

  CHashMap<KZObjectBase*, PtrKeyPolicy<KZObjectBase>>* objects = nullptr;  // object -> object
};
// Creates the root container (when none exists) and returns it.
GCObjectContainer* GC_CreateRootContainer();
GCObjectContainer* GC_GetRootContainer();
// Enters an object in the root container (with the write barrier); nothing before it exists.
void GC_AddRoot(KZObjectBase* object);
// Takes an object out of the root container (an instance's physics object goes first).
void GC_RemoveRoot(KZObjectBase* object);

// ---------------------------------------------------------------------------
// Seams of the object runtime and the rooms subsystem; each is null until its owner installs it.
struct ObjectRuntimeHooks {
  // Header flag bit 15: the object runtime is on ("dispose" is only looked for then).
  bool objectRuntime = false;
  // [[Get]] of "dispose" on an object; fills method (unset when none or not callable).
  void (*getDispose)(KZObjectBase* object, RValue* method) = nullptr;
  // Calls a method value with the object as self and no arguments (result discarded).
  void (*callMethod)(KZObjectBase* self, const RValue& method) = nullptr;
  // Object_AttachObjectPrototype: makes a new object a plain "Object" (default: class text
  // "Object" only).
  void (*attachObjectPrototype)(KZObjectBase* object) = nullptr;
  // Frees a compiled pattern or its study data (the regular-expression library's free).
  void (*regexFree)(void* data) = nullptr;
  // Deletes an instance's physics object (GC_RemoveRoot of an instance).
  void (*deleteInstancePhysics)(KZObjectBase* instance) = nullptr;
  // GC_Shutdown: clears the object runtime's pointers to the Object and Function prototypes
  // and the global scope object, and its cached variable id of "length".
  void (*collectorShutdown)() = nullptr;
};
ObjectRuntimeHooks& Object_Hooks();

// ECMAScript ToNumber of a value: out becomes a real (or an int64 for a large hexadecimal
// text, or any hexadecimal text when keepInteger). Status 0 ok, 1 not possible, 2 a script
// exception is unwinding. NaN has the bits 0x7FFFFFFFFFFFFFFF.
int F_JS_ToNumber(RValue& out, const RValue& value, bool keepInteger = false);
// The NaN that ToNumber produces.
double JS_NaN();
