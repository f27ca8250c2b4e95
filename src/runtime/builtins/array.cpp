// The array built-ins: creation, length, element get and set (1D and 2D),
// equality, copy, resize, push, pop, insert, delete, sort and the owner stamp.
#include "runtime/array.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "builtins/builtins_internal.h"
#include "core/memory.h"
#include "runtime/compare.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/math.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"

namespace {

// Sets the current owner stamp for a scope (so an array is not copied while
// it is written through its own stamp) and restores it on every exit.
class OwnerStampScope {
 public:
  explicit OwnerStampScope(uint64_t stamp) : previous_(Array_GetOwnerStamp()) {
    Array_SetOwnerStamp(stamp);
  }
  ~OwnerStampScope() { Array_SetOwnerStamp(previous_); }
  OwnerStampScope(const OwnerStampScope&) = delete;
  OwnerStampScope& operator=(const OwnerStampScope&) = delete;

 private:
  uint64_t previous_;
};

inline bool IsArray(const RValue& v) {
  return v.Kind() == VALUE_ARRAY;
}
inline bool HasArray(const RValue& v) {
  return v.Kind() == VALUE_ARRAY && v.arr != nullptr;
}

// True when p is the address of an element of a live array. Element
// references are pointer values, which scripts can also make from numbers, so
// one is followed only after this check.
bool IsElementAddress(const void* p) {
  const ObjectTable& table = GC_GetObjectTable();
  uintptr_t address = reinterpret_cast<uintptr_t>(p);
  for (int32_t i = 0; i < table.capacity; ++i) {
    KZObjectBase* object = table.slots[i];
    if (object == nullptr || object->type != OBJECT_ARRAY) continue;
    auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
    if (array->items == nullptr) continue;
    uintptr_t first = reinterpret_cast<uintptr_t>(array->items);
    uintptr_t end = first + sizeof(RValue) * static_cast<size_t>(array->length);
    if (address >= first && address < end && (address - first) % sizeof(RValue) == 0) return true;
  }
  return false;
}

// The value an argument designates: an element reference is followed to its
// slot; anything else is the argument itself.
RValue* Designated(RValue& arg) {
  if (arg.Kind() == VALUE_PTR && arg.ptr != nullptr && IsElementAddress(arg.ptr)) {
    return static_cast<RValue*>(arg.ptr);
  }
  return &arg;
}

// Stores a copy of value at index, growing the array (new entries real 0).
// The array itself is not copied first. False (nothing stored) for a negative
// index or an immutable or unallocatable array.
bool Store(RefDynamicArrayOfRValue* array, int32_t index, const RValue& value) {
  if (index < 0) return false;
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    Error_Runtime("Unable to write to immutable array");
    return false;
  }
  // value may live in this array's block, which growing can move.
  RValue copy(value);
  if (index >= array->length && !Array_Resize(array, static_cast<int64_t>(index) + 1)) return false;
  GC_StoreValue(array, &array->items[index], copy);
  return true;
}

// Releases elements [from, length) and lowers the length; the block stays.
void Truncate(RefDynamicArrayOfRValue* array, int32_t from) {
  for (int32_t i = array->length - 1; i >= from; --i)
    array->items[i].Free();
  if (from < array->length) array->length = from;
}

// A new empty array value in slot (old payload released), passing the barrier.
void MakeEmptyArray(RefDynamicArrayOfRValue* holder, RValue* slot) {
  RValue_SetNewArray(*slot, 0);
  if (slot->arr != nullptr) GC_WriteBarrier(holder, slot->arr);
}

bool CheckResizable(RefDynamicArrayOfRValue* array) {
  if (array->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    Error_Runtime("Unable to resize an immutable array");
    return false;
  }
  return true;
}

// Element-wise equality: 0 when equal. Pairs being compared further up are
// taken as equal, so arrays that contain themselves end; nesting deeper than
// the limit is an error rather than a stack overflow.
constexpr int kMaxEqualsDepth = 4096;
struct EqualsFrame {
  const RefDynamicArrayOfRValue* a;
  const RefDynamicArrayOfRValue* b;
};

int32_t CompareArrays(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b,
                      std::vector<EqualsFrame>& stack) {
  for (const EqualsFrame& f : stack)
    if (f.a == a && f.b == b) return 0;
  if (static_cast<int>(stack.size()) >= kMaxEqualsDepth) {
    Error_Runtime("array_equals :: arrays are nested too deeply");
    return 1;
  }
  // An array value without an array object counts as empty.
  const int32_t lengthA = a != nullptr ? a->length : 0;
  const int32_t lengthB = b != nullptr ? b->length : 0;
  int64_t diff = static_cast<int64_t>(lengthB) - lengthA;
  if (diff != 0) return diff > 0 ? 1 : -1;
  if (lengthA == 0) return 0;
  stack.push_back({a, b});
  int32_t result = 0;
  double epsilon = Math_GetEpsilon();
  for (int32_t i = 0; i < a->length && result == 0; ++i) {
    const RValue& ea = a->items[i];
    const RValue& eb = b->items[i];
    if (ea.kind == VALUE_ARRAY && eb.kind == VALUE_ARRAY) {
      result = CompareArrays(ea.arr, eb.arr, stack);
    } else {
      result = RValue_Compare(&eb, &ea, epsilon, false);
    }
  }
  stack.pop_back();
  return result;
}

// The shared body of the 2D set forms. `lower` and `upper` are the two
// spellings the messages use.
void Set2D(RValue& result, RValue& arg, int32_t i, int32_t j, const RValue& value,
           const char* lower, const char* upper, bool pre, bool post) {
  RValue* target = Designated(arg);
  if (!HasArray(*target)) {
    Error_Runtime("%s :: argument 0 is not an array", lower);
    return;
  }
  RefDynamicArrayOfRValue* array = target->arr;
  RValue* rowSlot = nullptr;
  {
    OwnerStampScope stamp(array->owner);
    if (i < 0) {
      Error_Runtime("%s :: variable Index [%d] out of range [%d]", lower, i, array->length);
      return;
    }
    bool rowReady =
        i < array->length && HasArray(array->items[i]) &&
        (array->items[i].arr->refCount == 1 || array->items[i].arr->owner == array->owner);
    if (!rowReady && (array->arrayFlags & ARRAY_FLAG_IMMUTABLE)) {
      Error_Runtime("Unable to write to immutable array");
      return;
    }
    if (i >= array->length && !Array_Resize(array, static_cast<int64_t>(i) + 1)) return;
    rowSlot = &array->items[i];
    if (rowSlot->Kind() != VALUE_ARRAY || rowSlot->arr == nullptr) {
      MakeEmptyArray(array, rowSlot);
    } else if (rowSlot->arr->refCount != 1 && rowSlot->arr->owner != array->owner) {
      // A row shared with other code is copied before it is written.
      RefDynamicArrayOfRValue* copy = Array_CopyWithOwner(rowSlot->arr, array->owner);
      if (copy != nullptr) {
        rowSlot->arr = copy;
        GC_WriteBarrier(array, copy);
      }
    }
  }
  if (rowSlot->Kind() != VALUE_ARRAY || rowSlot->arr == nullptr) {
    Error_Runtime("%s :: first referenced entry is not an array", upper);
    return;
  }
  RefDynamicArrayOfRValue* row = rowSlot->arr;
  if (j < 0 || (post && j >= row->length)) {
    Error_Runtime("%s :: variable Index [%d] out of range [%d]", lower, j, row->length);
    return;
  }
  if (post) Result_Copy(result, row->items[j]);
  RValue copy(value);
  Store(row, j, copy);
  if (pre) Result_Copy(result, copy);
}

// Shared body of array_set and array_set_pre.
void Set1D(RValue& result, int32_t argc, RValue* args, const char* name, bool pre) {
  if (argc < 1) {  // no argument 0 to look at
    Error_Runtime("%s :: argument 0 is not an array", name);
    return;
  }
  RValue* target = Designated(args[0]);
  if (argc != 3 || !HasArray(*target)) {
    if (IsArray(*target)) {
      Error_Runtime("%s :: takes 3 arguments", name);
    } else {
      Error_Runtime("%s :: argument 0 is not an array", name);
    }
    return;
  }
  int32_t i = Arg_GetInt32(args, 1);
  RefDynamicArrayOfRValue* array = target->arr;
  if (i < 0) {
    Error_Runtime("%s :: variable Index [%d] out of range [%d]", name, i, array->length);
    return;
  }
  Store(array, i, args[2]);
  if (pre) Result_Copy(result, args[2]);
}

// Comparison of two elements for array_sort: negative when a goes first.
struct SortOrder {
  const RValue* method = nullptr;  // a callable comparator, or null
  bool ascending = true;           // default order when there is no comparator
};

// What the position comparator reads: the order and the array being sorted.
struct SortContext {
  SortOrder order;
  const RefDynamicArrayOfRValue* array;
  int32_t length;  // the length when the sort began
};

int32_t SortCompare(const SortOrder& order, const RValue& a, const RValue& b) {
  if (order.method == nullptr) {
    int32_t r = RValue_Compare(&a, &b, Math_GetEpsilon(), false);
    return order.ascending ? r : -r;
  }
  // The comparator gets copies, so whatever it does to the array cannot
  // invalidate what it was given.
  RValue first(a);
  RValue second(b);
  RValue* argv[] = {&first, &second};
  RValue out;
  KZObjectBase* fn = order.method->obj;
  Method_Call(reinterpret_cast<CInstance*>(fn), reinterpret_cast<CInstance*>(fn), out, 2,
              *order.method, argv);
  return RValue_ToInt32(out);
}

int32_t SortComparePositions(int32_t a, int32_t b, void* context) {
  const auto* c = static_cast<const SortContext*>(context);
  return SortCompare(c->order, c->array->items[a], c->array->items[b]);
}

// A comparator may resize the array; the sort stops before it reads past the end.
bool SortArrayUnchanged(void* context) {
  const auto* c = static_cast<const SortContext*>(context);
  if (c->array->length == c->length) return true;
  Error_Runtime("array_sort :: array changed while sorting");
  return false;
}

}  // namespace

ENGINE_BUILTIN(F_ArrayCreate) {
  int32_t n = argc > 0 ? Arg_GetInt32(args, 0) : 0;
  if (n < 0) n = 0;
  RValue_SetNewArray(result, n);
  if (result.Kind() != VALUE_ARRAY || result.arr == nullptr || argc < 2) return;
  RefDynamicArrayOfRValue* array = result.arr;
  for (int32_t i = 0; i < n; ++i)
    GC_StoreValue(array, &array->items[i], args[1]);
}

ENGINE_BUILTIN(F_ArrayLength) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const RValue& a = args[0];
  RValue_SetReal(result, HasArray(a) ? a.arr->length : 0);
}

ENGINE_BUILTIN(F_ArrayHeight2D) {
  // The count is tested first: a call without arguments has no args[0].
  RValue_SetReal(result, (argc == 1 && HasArray(args[0])) ? args[0].arr->length : 0);
}

ENGINE_BUILTIN(F_ArrayLength2D) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const RValue& a = args[0];
  int32_t row = Arg_GetInt32(args, 1);
  double length = 0;
  if (HasArray(a) && row >= 0 && row < a.arr->length) {
    const RValue& entry = a.arr->items[row];
    if (HasArray(entry)) length = entry.arr->length;
  }
  RValue_SetReal(result, length);
}

ENGINE_BUILTIN(F_ArrayGet) {
  if (argc < 2) {
    Error_Runtime("array_get :: takes 2 arguments");
    return;
  }
  RValue* target = Designated(args[0]);
  if (!IsArray(*target)) {
    Error_Runtime("array_get :: argument 0 is not an array %d(%08x)",
                  static_cast<int>(target->kind), target->kind);
    return;
  }
  if (target->arr == nullptr) {
    Error_Runtime("array_get :: takes 2 arguments");
    return;
  }
  RefDynamicArrayOfRValue* array = target->arr;
  int32_t i = Arg_GetInt32(args, 1);
  bool forWrite = argc > 2 ? Arg_GetBool(args, 2) : false;
  if (i < 0 || i >= array->length) {
    Error_Runtime("array_get :: Index [%d] out of range [%d]", i, array->length);
    return;
  }
  RValue* element = &array->items[i];
  if (!forWrite) {
    Result_Copy(result, *element);
    return;
  }
  if (element->Kind() != VALUE_ARRAY || element->arr == nullptr) MakeEmptyArray(array, element);
  result.Free();
  result.kind = VALUE_PTR;
  result.ptr = element;
}

ENGINE_BUILTIN(F_ArraySet) {
  Set1D(result, argc, args, "array_set", false);
}

ENGINE_BUILTIN(F_ArraySetPre) {
  Set1D(result, argc, args, "array_set_pre", true);
}

ENGINE_BUILTIN(F_ArraySetPost) {
  if (!Builtin_HasArgs(argc, 3)) return;
  RValue* target = Designated(args[0]);
  int32_t i = Arg_GetInt32(args, 1);
  if (!HasArray(*target)) {
    Error_Runtime("trying to index a variable which is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = target->arr;
  if (i < 0 || i >= array->length) {
    Error_Runtime("array_set_post :: variable Index [%d] out of range [%d]", i, array->length);
    return;
  }
  Result_Copy(result, array->items[i]);
  Store(array, i, args[2]);
}

ENGINE_BUILTIN(F_ArrayGet2D) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RValue* target = Designated(args[0]);
  if (!IsArray(*target) || target->arr == nullptr) {
    Error_Runtime("array_get_2D :: argument 0 is not an array");
    return;
  }
  if (argc != 3) {
    Error_Runtime("array_get_2D :: takes 3 arguments");
    return;
  }
  int32_t i = Arg_GetInt32(args, 1);
  int32_t j = Arg_GetInt32(args, 2);
  RefDynamicArrayOfRValue* array = target->arr;
  RValue row;
  {
    OwnerStampScope stamp(array->owner);
    if (i < 0 || i >= array->length) {
      Error_Runtime("array_get_2d :: variable Index [%d] out of range [%d]", i, array->length);
      return;
    }
    row = array->items[i];
  }
  if (!HasArray(row)) {
    Error_Runtime("array_get_2D :: first referenced entry is not an array");
    return;
  }
  if (j < 0 || j >= row.arr->length) {
    Error_Runtime("array_get_2d :: variable Index [%d] out of range [%d]", j, row.arr->length);
    return;
  }
  Result_Copy(result, row.arr->items[j]);
}

ENGINE_BUILTIN(F_ArraySet2D) {
  if (argc != 4) {
    Error_Runtime("array_set_2d :: takes 4 arguments");
    return;
  }
  int32_t i = Arg_GetInt32(args, 1);
  int32_t j = Arg_GetInt32(args, 2);
  Set2D(result, args[0], i, j, args[3], "array_set_2d", "array_set_2D", false, false);
}

ENGINE_BUILTIN(F_ArraySet2DPre) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (argc != 4) {
    if (HasArray(*Designated(args[0]))) {
      Error_Runtime("array_set_2d_pre :: takes 4 arguments");
    } else {
      Error_Runtime("array_set_2d_pre :: argument 0 is not an array");
    }
    return;
  }
  int32_t i = Arg_GetInt32(args, 1);
  int32_t j = Arg_GetInt32(args, 2);
  Set2D(result, args[0], i, j, args[3], "array_set_2d_pre", "array_set_2D_pre", true, false);
}

ENGINE_BUILTIN(F_ArraySet2DPost) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (argc != 4) {
    if (HasArray(*Designated(args[0]))) {
      Error_Runtime("array_set_2d_post :: takes 4 arguments");
    } else {
      Error_Runtime("array_set_2d_post :: argument 0 is not an array");
    }
    return;
  }
  int32_t i = Arg_GetInt32(args, 1);
  int32_t j = Arg_GetInt32(args, 2);
  Set2D(result, args[0], i, j, args[3], "array_set_2d_post", "array_set_2D_post", false, true);
}

ENGINE_BUILTIN(F_ArrayEquals) {
  if (argc != 2) {
    Error_Runtime("array_equals :: takes 2 arguments");
    return;
  }
  if (!IsArray(args[0])) {
    Error_Runtime("array_equals :: argument 0 is not an array");
    return;
  }
  if (!IsArray(args[1])) {
    Error_Runtime("array_equals :: argument 1 is not an array");
    return;
  }
  std::vector<EqualsFrame> stack;
  RValue_SetBool(result, CompareArrays(args[0].arr, args[1].arr, stack) == 0);
}

ENGINE_BUILTIN(F_ArrayCopy) {
  if (argc != 5) {
    Error_Runtime("array_copy :: takes 5 arguments");
    return;
  }
  if (!HasArray(args[0])) {
    Error_Runtime("array_copy :: argument 0 is not an array");
    return;
  }
  if (!HasArray(args[2])) {
    Error_Runtime("array_copy :: argument 2 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* dest = args[0].arr;
  RefDynamicArrayOfRValue* src = args[2].arr;
  int64_t di = Arg_GetInt32(args, 1);
  int64_t si = Arg_GetInt32(args, 3);
  int64_t n = Arg_GetInt32(args, 4);
  // Only k with si + k inside src copy anything; the range is cut to those.
  int64_t high = std::min<int64_t>(n - 1, src->length - 1 - si);
  int64_t low = std::max<int64_t>(0, -si);
  for (int64_t k = high; k >= low; --k) {
    int64_t to = di + k;
    if (to < 0 || to > INT32_MAX - 1) continue;  // stores nothing, as a negative index does
    RValue element(src->items[si + k]);          // the block may move when dest grows
    if (!Store(dest, static_cast<int32_t>(to), element) &&
        (dest->arrayFlags & ARRAY_FLAG_IMMUTABLE)) {
      return;
    }
  }
}

ENGINE_BUILTIN(F_ArrayResize) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (!HasArray(args[0])) {
    Error_Runtime("array_resize :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  if (!CheckResizable(array)) return;
  int32_t n = Arg_GetInt32(args, 1);
  if (n < 0) {
    Error_Runtime("array_resize :: size cannot be negative");
    return;
  }
  if (n < array->length) {
    Truncate(array, n);
  } else {
    Array_Resize(array, n);
  }
}

ENGINE_BUILTIN(F_ArrayPush) {
  if (argc < 1 || !HasArray(args[0])) {
    Error_Runtime("array_push :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  OwnerStampScope stamp(array->owner);
  int32_t base = array->length;
  // The last value first, so the array grows once.
  for (int32_t k = argc - 2; k >= 0; --k)
    Store(array, base + k, args[k + 1]);
}

ENGINE_BUILTIN(F_ArrayPop) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (!HasArray(args[0])) {
    Error_Runtime("array_pop :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  if (array->length == 0) {
    result.Free();
    return;
  }
  Result_Copy(result, array->items[array->length - 1]);
  Truncate(array, array->length - 1);
}

ENGINE_BUILTIN(F_ArrayInsert) {
  int32_t index = argc > 1 ? Arg_GetInt32(args, 1) : 0;
  if (index < 0) {
    Error_Runtime("array_insert :: base index cannot be negative");
    return;
  }
  if (argc < 1 || !HasArray(args[0])) {
    Error_Runtime("array_insert :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  if (!CheckResizable(array)) return;
  int32_t m = argc > 2 ? argc - 2 : 0;
  if (m == 0) return;
  int32_t oldLength = array->length;
  int64_t newLength =
      index > oldLength ? static_cast<int64_t>(index) + m : static_cast<int64_t>(oldLength) + m;
  if (!Array_Resize(array, newLength)) return;
  if (index < oldLength) {
    // Raw moves: ownership of strings, arrays and owned pointers moves with
    // the bytes; the vacated slots are then overwritten without release.
    memmove(static_cast<void*>(&array->items[index + m]), &array->items[index],
            sizeof(RValue) * static_cast<size_t>(oldLength - index));
    for (int32_t k = 0; k < m; ++k) {
      RValue* slot = &array->items[index + k];
      slot->v64 = 0;
      slot->flags = 0;
      slot->kind = VALUE_REAL;
    }
  }
  OwnerStampScope stamp(array->owner);
  for (int32_t k = m - 1; k >= 0; --k)
    Store(array, index + k, args[k + 2]);
}

ENGINE_BUILTIN(F_ArrayDelete) {
  if (!Builtin_HasArgs(argc, 3)) return;
  int32_t index = Arg_GetInt32(args, 1);
  if (index < 0) {
    Error_Runtime("array_delete :: base index cannot be negative");
    return;
  }
  if (!HasArray(args[0])) {
    Error_Runtime("array_delete :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  if (!CheckResizable(array)) return;
  if (index > array->length) {
    Error_Runtime("array_delete :: index is not within the array bounds");
    return;
  }
  int32_t count = Arg_GetInt32(args, 2);
  if (count < 0) {
    Error_Runtime("array_delete :: count cannot be negative");
    return;
  }
  if (count > array->length - index) count = array->length - index;
  if (count == 0) return;
  for (int32_t k = 0; k < count; ++k)
    array->items[index + k].Free();
  int32_t tail = array->length - index - count;
  memmove(static_cast<void*>(&array->items[index]), &array->items[index + count],
          sizeof(RValue) * static_cast<size_t>(tail));
  array->length -= count;
  GC_ArrayItemsMoved(array, index);
}

ENGINE_BUILTIN(F_ArraySort) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (!HasArray(args[0])) {
    Error_Runtime("array_sort :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* array = args[0].arr;
  SortOrder order;
  const RValue& how = args[1];
  if (how.Kind() == VALUE_OBJECT && how.obj != nullptr && KZObjectBase_IsMethod(how.obj)) {
    order.method = &how;
  } else {
    order.ascending = RValue_ToBool(how);
  }
  if (!CheckResizable(array)) return;
  int32_t n = array->length;
  if (n < 2) return;
  std::vector<int32_t> index(n);
  for (int32_t i = 0; i < n; ++i)
    index[i] = i;
  SortContext context{order, array, n};
  // Merge sort of a permutation: any comparator, consistent or not, keeps
  // every access in bounds, and a comparator that throws leaves the array untouched.
  Sort_StablePositions(index.data(), n, SortComparePositions, &context, SortArrayUnchanged);
  if (array->length != n) return;  // the comparator changed the array: left as it is
  // Whole 16-byte values move; no reference count changes.
  std::vector<RValue> sorted(n);
  for (int32_t i = 0; i < n; ++i)
    memcpy(static_cast<void*>(&sorted[i]), &array->items[index[i]], sizeof(RValue));
  memcpy(static_cast<void*>(array->items), sorted.data(), sizeof(RValue) * static_cast<size_t>(n));
  GC_ArrayItemsMoved(array, 0);
  for (RValue& v : sorted) {  // the raw copies own nothing
    v.kind = VALUE_UNDEFINED;
    v.v64 = 0;
  }
}

ENGINE_BUILTIN(F_ArraySetOwner) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Array_SetOwnerStamp(static_cast<uint64_t>(Arg_GetInt64(args, 0)));
}
