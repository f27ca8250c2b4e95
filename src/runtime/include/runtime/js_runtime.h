// The object runtime: property operations with attributes and prototype
// chains, the ECMAScript conversions and comparisons, function-object calls,
// and the small value helpers its built-ins share.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/value.h"

// ---------------------------------------------------------------------------
// Per-object property callbacks (stored in KZObjectBase's hook fields)

// Writes the own property's value (a copy the caller owns) or leaves out unset.
using JSGetOwnPropertyRoutine = void (*)(KZObjectBase* object, RValue& out, const char* name);
// out becomes bool true when the property is gone (or never was), false when kept.
using JSDeletePropertyRoutine = void (*)(KZObjectBase* object, RValue& out, const char* name,
                                         bool strict);
// 1 done, 0 refused, 2 refused while throwFlag was set (the caller raises the TypeError).
using JSDefineOwnPropertyRoutine = int (*)(KZObjectBase* object, const char* name,
                                           const RValue& descriptor, bool throwFlag);

// Gives an object the three default callbacks.
void JS_SetDefaultCallbacks(KZObjectBase* object);

// The deepest prototype chain a walk follows before it reports a runtime
// error (a chain may loop back on itself).
constexpr int JS_MAX_PROTOTYPE_DEPTH = 10000;

// ---------------------------------------------------------------------------
// Property operations. Reads never register a name: a name that was never
// registered cannot be present. Outs are copies the caller owns.

void JS_GetOwnPropertyDefault(KZObjectBase* object, RValue& out, const char* name);
void JS_GetOwnProperty(KZObjectBase* object, RValue& out, const char* name);
// [[Get]]: out = the first answer along the prototype chain; returns its kind.
uint32_t JS_GetProperty(KZObjectBase* object, RValue& out, const char* name);
// [[Get]] with an accessor's getter called (undefined without a getter).
void JS_GetPropertyValue(KZObjectBase* object, RValue& out, const char* name);
bool JS_CanPut(KZObjectBase* object, const char* name);
// [[Put]]: 1 done, 0 refused, 2 refused with a TypeError raised.
int JS_PutProperty(KZObjectBase* object, const RValue& value, const char* name, bool throwFlag);
int JS_DefineOwnProperty(KZObjectBase* object, const char* name, const RValue& descriptor,
                         bool throwFlag);
int JS_DefineProperty(KZObjectBase* object, const char* name, const RValue& descriptor,
                      bool throwFlag);
void JS_DeleteProperty(KZObjectBase* object, RValue& out, const char* name, bool strict);
// Writes a property directly with the given attribute bits (runtime-made members).
void JS_SetMember(KZObjectBase* object, const char* name, const RValue& value,
                  uint32_t attributes);
void JS_FromPropertyDescriptor(RValue& out, const RValue& property);
// 0 success, 1 failure.
int JS_ToPropertyDescriptor(RValue& out, const RValue& object);
bool JS_IsDataDescriptor(const RValue& value);
void JS_CallGetter(KZObjectBase* object, RValue& out, const RValue& accessor);
void JS_CallSetter(KZObjectBase* object, const RValue& value, const RValue& accessor);
// A new accessor object (type 2, two slots: getter, setter), default kind unset.
KZObjectBase* JS_NewAccessorObject();

// ---------------------------------------------------------------------------
// Property iterator (for-in, Object.keys)

class JS_PropertyIterator {
 public:
  // filter: attribute bits a member must carry (1 enumerable only, 0 all).
  JS_PropertyIterator(KZObjectBase* object, uint32_t filter, bool walkPrototypes = false,
                      bool includeInternal = false, KZObjectBase* outermost = nullptr);
  ~JS_PropertyIterator();
  JS_PropertyIterator(const JS_PropertyIterator&) = delete;
  JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;
  // out becomes the next name as a string value; false when the walk is over.
  bool Next(RValue& out);

 private:
  bool NextOwn(RValue& name, RValue& value);

  KZObjectBase* object_;
  int state_ = 0;          // 0 map members, 1 elements, 2 finished
  int32_t position_ = 0;   // map position or element number
  uint32_t filter_;
  bool walkPrototypes_;
  bool includeInternal_;
  KZObjectBase* outermost_;
  JS_PropertyIterator* child_ = nullptr;
  int depth_ = 0;  // prototype levels above the first iterator
  int32_t pin_ = -1;  // keeps object_ alive while the walk is open
};
// Forgets the pinned objects (the collector freed them all).
void JS_PropertyIteratorShutdown();

// ---------------------------------------------------------------------------
// Conversions and comparisons. Statuses: 0 success, 1 not possible, 2 a
// script exception is unwinding.

int F_JS_ToPrimitive(RValue& out, const RValue& value, int hint);
int JS_Object_DefaultValue(KZObjectBase* object, RValue& out, int hint);
int F_JS_ToString(RValue& out, const RValue& value);
bool JS_ToBoolean(const RValue& value);
int F_JS_ToObject(RValue& out, const RValue& value);
int F_JS_ToInteger(RValue& out, const RValue& value);
int F_JS_ToInt32(RValue& out, const RValue& value);
int F_JS_ToUint32(RValue& out, const RValue& value);
// The low 32 bits of trunc(value) (modulo 2^32); NaN and infinities give 0.
// The one place where the runtime turns a double into a 32-bit integer.
uint32_t JS_DoubleToUint32Bits(double value);
bool JS_IsCallable(const RValue& value);
bool JS_IsPrimitive(const RValue& value);
int JS_AbstractEquals(RValue& out, const RValue& x, const RValue& y);
bool JS_StrictEquals(const RValue& x, const RValue& y);
int JS_RelationalCompare(RValue& out, const RValue& x, const RValue& y, bool leftFirst);
int JS_SortCompareDefault(const RValue* a, const RValue* b);
int JS_SortCompareWith(const RValue* comparator, const RValue* a, const RValue* b);

// Global functions of the object runtime (built-in signature).
void JS_Global_isNaN(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Global_isFinite(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args);
void JS_Global_parseInt(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args);
void JS_Global_parseFloat(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);

// ---------------------------------------------------------------------------
// Errors. Each throw makes an error object of its kind and throws it as
// "@@throw@@" does; without the error prototypes (the object runtime off) the
// message is raised as a runtime error, as a TypeError always is then.

void JS_ThrowTypeError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
// The seven error constructors and prototypes (a start-up step of the object
// runtime) and their forgetting when the collector frees everything.
void JS_InitErrorPrototypes();
void JS_ForgetErrorPrototypes();
// Error.prototype.toString: name, ": " and message, or whichever is not empty.
void JS_Error_toString(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                       RValue* args);
// The built-in of every member registered without an implementation.
void JS_Unimplemented(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                      RValue* args);

// ---------------------------------------------------------------------------
// Function objects and calls

// 0, or 2 when a script exception is unwinding.
int JS_CallFunction(KZObjectBase* self, KZObjectBase* other, RValue& result,
                    KZObjectBase* function, int32_t argc, RValue* args);
// 1 when value is no function object (nothing called), else JS_CallFunction's status.
int JS_CallIfMethod(KZObjectBase* self, RValue& result, const RValue& function, int32_t argc,
                    RValue* args);
// 0 no, 1 yes, 2 the function's slot 0 holds no object.
int JS_HasInstance(KZObjectBase* function, const RValue& value);
// Construct operations (result, function, other, argc, args).
using JSConstructRoutine = void (*)(RValue& result, KZObjectBase* function, KZObjectBase* other,
                                    int32_t argc, RValue* args);
using JSHasInstanceRoutine = int (*)(KZObjectBase* function, const RValue& value);
void JS_ScriptFunction_Construct(RValue& result, KZObjectBase* function, KZObjectBase* other,
                                 int32_t argc, RValue* args);
// The construct routine that makes a new ordinary object.
void JS_ConstructOrdinary(RValue& result, KZObjectBase* function, KZObjectBase* other,
                          int32_t argc, RValue* args);

// Slot 0 of a function object (its prototype object) lives in a direct slot.
RValue* JS_FunctionPrototypeSlot(KZObjectBase* function);

// ---------------------------------------------------------------------------
// Value helpers

// The quicksort of Array sort over items first..last, named by index: the
// middle element is the pivot, the recursion runs on an explicit stack in the
// classic order (left part, then right part), so the comparisons and the order
// reached are those of the recursive form; an already sorted or adversarial
// input cannot exhaust the call stack. `compare(i, j)` gives <0, 0 or >0, or
// -4 / -5 to stop the sort (returned); `swap(i, j)` exchanges two items.
template <class Compare, class SwapItems>
int JS_QuickSort(int32_t first, int32_t last, Compare&& compare, SwapItems&& swap) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  ranges.emplace_back(first, last);
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    if (lo >= hi) continue;
    swap(lo + (hi - lo) / 2, lo);
    int32_t i = lo;
    for (int32_t j = lo + 1; j <= hi; ++j) {
      const int c = compare(j, lo);
      if (c == -4 || c == -5) return c;
      if (c < 0) swap(++i, j);
    }
    swap(lo, i);
    ranges.emplace_back(i + 1, hi);
    ranges.emplace_back(lo, i - 1);
  }
  return 0;
}

// Sorts values[first..last] in place; returns 0 or the abort result (-4, -5)
// of a comparison.
using JSSortCompare = int (*)(void* context, const RValue* a, const RValue* b);
int JS_QuickSortValues(RValue* values, int32_t first, int32_t last, void* context,
                       JSSortCompare compare);
bool JS_IsGlobalBuiltinName(const char* text);
bool Double_IsNonFinite(double value);
bool Double_SignIsPositive(double value);
bool JS_SameValue(const RValue& x, const RValue& y);

// ---------------------------------------------------------------------------
// The runtime's global objects (null until start-up builds them)

struct JSRuntimeState {
  KZObjectBase* objectPrototype = nullptr;    // "[[Object]]", end of every chain
  KZObjectBase* functionPrototype = nullptr;  // "[[Function]]"
  KZObjectBase* arrayPrototype = nullptr;     // filled by the Array object builder
  KZObjectBase* arrayLengthAccessor = nullptr;  // shared "length" of Array objects (a root)
  KZObjectBase* booleanPrototype = nullptr;   // filled by the Boolean object builder
  KZObjectBase* numberPrototype = nullptr;    // filled by the Number object builder
  KZObjectBase* stringPrototype = nullptr;    // filled by the String object builder
  KZObjectBase* datePrototype = nullptr;      // filled by the Date object builder
  KZObjectBase* regexpPrototype = nullptr;    // filled by the RegExp object builder
  KZObjectBase* globalObject = nullptr;       // the game's global-variable object
  KZObjectBase* globalScope = nullptr;        // the interpreter's global scope object
  KZObjectBase* tkObject = nullptr;           // the `tk` object
};
JSRuntimeState& JS_State();

// `new Boolean(v)`: an ordinary object of class "Boolean" holding
// "[[PrimitiveValue]]" (false without arguments).
void JS_Boolean_construct(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);

// ---------------------------------------------------------------------------
// "Array" objects

// The largest element count an "Array" object takes; a bigger length or index
// is a runtime error rather than an allocation that cannot succeed.
constexpr uint32_t JS_MAX_ARRAY_LENGTH = 1u << 28;
void JS_NewArrayObject(RValue& result, uint32_t capacity);
void JS_Array_GetLength(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args);
void JS_Array_SetLength(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                        RValue* args);
void JS_Array_SetElement(KZObjectBase* store, uint32_t index, const RValue& value);
// The element store of an "Array" object, or null for any other object.
KZObjectBase* JS_ArrayElementStore(KZObjectBase* object);
bool JS_Array_GetProperty(const RValue& object, const RValue& name, RValue& out);
void JS_Array_PutProperty(const RValue& object, const RValue& name, const RValue& value);
void JS_Array_constructor(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                          RValue* args);

// ---------------------------------------------------------------------------
// Object-building routines

// A new accessor object whose slots hold native function objects for the
// getter and the setter (either may be null).
KZObjectBase* JS_NewNativeAccessor(BuiltinRoutine getter, BuiltinRoutine setter);
// A function object whose "[[Call_Cpp_Builtin]]" holds a built-in variable's
// getter or setter pointer.
KZObjectBase* JS_NewCppBuiltinWrapper(void* function, int32_t length);
KZObjectBase* JS_NewCppBuiltinAccessor(void* getter, void* setter);

// ---------------------------------------------------------------------------
// Internal built-ins and start-up

// Registers the 32 internal built-ins, in order, at the end of the last list.
void JS_InitInternalFunctions();
// The routine of an internal built-in by name, or null (tests, tools).
BuiltinRoutine JS_FindInternalFunction(const char* name);
// result = a new function object for script id (100000 + index).
void JS_ScriptRef_New(RValue& result, int32_t id);
// Ends every open for-in walk (shut-down, tests).
void JS_ForInShutdown();

// Constructors called as functions (built-in signature) or with `new`.
void JS_Object_constructor(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);
void JS_Object_construct(RValue& result, KZObjectBase* function, KZObjectBase* other,
                         int32_t argc, RValue* args);
void JS_Boolean_constructor(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                            RValue* args);
void JS_String_constructor(RValue& result, CInstance* self, CInstance* other, int32_t argc,
                           RValue* args);

// The prototype builders of later parts of the runtime, in start-up order;
// each owner installs its step.
enum class JSPrototypeKind : int32_t {
  kArray,
  kString,
  kMath,
  kBoolean,
  kError,
  kNumber,
  kDate,
  kRegExp,
  kJson,
  kCount
};
using JSPrototypeStep = void (*)();
void JS_SetPrototypeStep(JSPrototypeKind kind, JSPrototypeStep step);
// Adds the runtime's members to the game's global object and makes `tk`.
void JS_InitGlobalObject();
// Builds the prototypes once per load when the header enables the object
// runtime: Function, the global object, Object, then the later steps.
void JS_InitPrototypes();
// Installs the runtime's hooks into the value layer, the collector and the
// method calls; JS_ShutdownRuntime takes them out and forgets the objects.
void JS_InstallHooks();
void JS_ShutdownRuntime();
// The hooks every start has, runtime on or off: plain objects get the shared
// "[[Object]]" prototype, method values for callable ids.
void JS_InstallBaseHooks();
// Class text "Object", the default callbacks, and the Object prototype (the
// shared "[[Object]]" prototype while the runtime is off).
void Object_AttachObjectPrototype(KZObjectBase* object);
// The shared "[[Instance]]" prototype of instances under the object runtime (made on first
// use; forgotten with the runtime's objects).
KZObjectBase* JS_InstancePrototype();

// The asset registries the "resource" object reads, in this order; a kind
// without functions is skipped.
enum class JSResourceKindId : int32_t {
  kObjects,
  kSprites,
  kSounds,
  kBackgrounds,
  kPaths,
  kFonts,
  kTimeLines,
  kScripts,
  kRooms,
  kShaders,
  kCount
};
struct JSResourceKind {
  int32_t (*count)() = nullptr;            // entries of the kind
  bool (*exists)(int32_t index) = nullptr;  // whether index holds an asset
  const char* (*name)(int32_t index) = nullptr;  // the asset's name
};
void JS_SetResourceKind(JSResourceKindId id, const JSResourceKind& kind);
// Builds the global object's "resource" member: one real per asset name.
void JS_NewResourceObject();

// ---------------------------------------------------------------------------
// Arguments objects of script functions

// out = an "Arguments" object: "length" = argc, max(declared length, argc)
// elements (the passed values, the rest undefined), "callee" unless left out.
void JS_NewArgumentsObject(RValue& out, KZObjectBase* function, int32_t argc, RValue* args,
                           bool leaveOutCallee);
// Digits-only names (the empty name reads as 0) inside the element count are
// elements; everything else is an ordinary member.
void JS_Arguments_GetOwnProperty(KZObjectBase* object, RValue& out, const char* name);
void JS_Arguments_Put(KZObjectBase* object, const RValue& value, const char* name);
