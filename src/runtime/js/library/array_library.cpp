// The Array prototype and constructor members. Store members work on the
// element slots directly; generic members go through named properties and so
// work on any object.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "js/library/library_internal.h"
#include "runtime/gc.h"
#include "runtime/js_library.h"
#include "runtime/object.h"

using namespace js;

namespace {

// The "%u" name of an index.
struct IndexName {
  explicit IndexName(uint64_t index) { snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(index)); }
  char text[32];
};

RValue SelfValue(KZObjectBase* self) {
  RValue value;
  SetObject(value, self);
  return value;
}

// uint32 of the object's "length" (read with getters).
uint32_t LengthOf(KZObjectBase* object) {
  RValue length;
  JS_GetPropertyValue(object, length, "length");
  RValue number;
  if (F_JS_ToUint32(number, length) != 0) return 0;
  return static_cast<uint32_t>(RValue_ToReal(number));
}

void PutLength(KZObjectBase* object, double length) {
  JS_PutProperty(object, RValue_Real(length), "length", false);
}

// Element i read with getters; false when absent.
bool ReadIndex(KZObjectBase* object, uint64_t i, RValue& out) {
  IndexName name(i);
  RValue present;
  JS_GetProperty(object, present, name.text);
  if (IsUnset(present)) return false;
  JS_GetPropertyValue(object, out, name.text);
  return true;
}

void PutIndex(KZObjectBase* object, uint64_t i, const RValue& value) {
  JS_PutProperty(object, value, IndexName(i).text, false);
}

void DeleteIndex(KZObjectBase* object, uint64_t i) {
  RValue deleted;
  JS_DeleteProperty(object, deleted, IndexName(i).text, true);
}

// Moves element `from` to `to`, deleting the target when the source is absent.
void MoveIndex(KZObjectBase* object, uint64_t from, uint64_t to) {
  RValue value;
  if (ReadIndex(object, from, value))
    PutIndex(object, to, value);
  else
    DeleteIndex(object, to);
}

KZObjectBase* StoreOf(CInstance* self) { return JS_ArrayElementStore(SelfObject(self)); }

KZObjectBase* NewArray(RValue& result, uint32_t capacity) {
  JS_NewArrayObject(result, capacity);
  return JS_ArrayElementStore(result.obj);
}

// Slot i of a store, or null when a callback has moved it outside the capacity.
RValue* SlotAt(KZObjectBase* store, uint32_t i) {
  return store != nullptr && i < store->slotCapacity && store->slots != nullptr ? &store->slots[i]
                                                                                : nullptr;
}

bool IsHole(const RValue* slot) { return slot == nullptr || IsUnset(*slot); }

RValue StoreValue(KZObjectBase* store) {
  RValue value;
  SetObject(value, store);
  return value;
}

// ---------------------------------------------------------------------------
// Generic members

void ArrayToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = SelfObject(self);
  RValue join;
  if (object != nullptr) JS_GetPropertyValue(object, join, "join");
  if (object != nullptr && JS_IsCallable(join)) {
    CallValue(join, object, result, 0, nullptr);
    return;
  }
  RValue fallback;
  if (KZObjectBase* objectPrototype = JS_State().objectPrototype)
    JS_GetPropertyValue(objectPrototype, fallback, "toString");
  if (JS_IsCallable(fallback)) CallValue(fallback, object, result, 0, nullptr);
}

// join and toLocaleString: elements with a separator; a missing element
// appends nothing and no separator precedes the next one.
void JoinElements(RValue& result, KZObjectBase* object, const std::string& separator,
                  bool locale) {
  if (object == nullptr) return;
  const uint32_t length = LengthOf(object);
  std::string text;
  bool previousMissing = false;
  for (uint32_t i = 0; i < length; ++i) {
    if (i != 0 && !previousMissing) text += separator;
    RValue element;
    previousMissing = !ReadIndex(object, i, element);
    if (previousMissing || element.Kind() == VALUE_UNDEFINED || element.Kind() == VALUE_NULL)
      continue;
    RValue piece;
    if (locale) {
      RValue wrapped;
      if (F_JS_ToObject(wrapped, element) != 0) {
        JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
        return;
      }
      RValue method;
      JS_GetPropertyValue(wrapped.obj, method, "toLocaleString");
      if (!JS_IsCallable(method)) continue;
      RValue called;
      if (!CallValue(method, wrapped.obj, called, 0, nullptr)) return;
      if (F_JS_ToString(piece, called) != 0) continue;
    } else if (F_JS_ToString(piece, element) != 0) {
      JS_ThrowTypeError("Array.join : toString on element caused exception");
      return;
    }
    text += RValue_StringOrEmpty(piece);
  }
  RValue_SetString(result, text.c_str());
}

void ArrayJoin(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  std::string separator = ",";
  if (argc > 0) {
    RValue text;
    if (F_JS_ToString(text, args[0]) != 0) {
      JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
    separator = RValue_StringOrEmpty(text);
  }
  JoinElements(result, SelfObject(self), separator, false);
}

void ArrayToLocaleString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  JoinElements(result, SelfObject(self), ",", true);
}

void ArrayPop(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return;
  const uint32_t length = LengthOf(object);
  result.Free();
  result.kind = VALUE_UNDEFINED;
  if (length == 0) return;
  JS_GetPropertyValue(object, result, IndexName(length - 1).text);
  DeleteIndex(object, length - 1);
  PutLength(object, length - 1);
}

void ArrayPush(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return;
  KZObjectBase* store = JS_ArrayElementStore(object);
  if (store != nullptr && argc == 1) {
    JS_Array_SetElement(store, store->slotCount, args[0]);
    RValue_SetReal(result, store->slotCount);
    return;
  }
  const uint64_t length = LengthOf(object);
  for (int32_t k = 0; k < argc; ++k) PutIndex(object, length + static_cast<uint64_t>(k), args[k]);
  PutLength(object, static_cast<double>(length + static_cast<uint64_t>(argc)));
  RValue_SetReal(result, static_cast<double>(length + static_cast<uint64_t>(argc)));
}

void ArrayReverse(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return;
  const uint32_t length = LengthOf(object);
  for (uint32_t i = 0; i < length / 2; ++i) {
    const uint32_t j = length - 1 - i;
    RValue lower, upper;
    const bool hasLower = ReadIndex(object, i, lower);
    const bool hasUpper = ReadIndex(object, j, upper);
    if (hasLower) PutIndex(object, j, lower);
    if (hasUpper) PutIndex(object, i, upper);
    if (hasLower && !hasUpper) DeleteIndex(object, i);
    if (hasUpper && !hasLower) DeleteIndex(object, j);
  }
  result = SelfValue(object);
}

void ArrayShift(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return;
  const uint32_t length = LengthOf(object);
  result.Free();
  result.kind = VALUE_UNDEFINED;
  if (length == 0) {
    PutLength(object, 0);
    return;
  }
  JS_GetPropertyValue(object, result, "0");
  for (uint32_t k = 1; k < length; ++k) MoveIndex(object, k, k - 1);
  DeleteIndex(object, length - 1);
  PutLength(object, length - 1);
}

// A bound of slice or splice: negative counts from the end, both clamped.
uint32_t Bound(int32_t v, uint32_t length) {
  if (v < 0) return v + static_cast<int64_t>(length) < 0 ? 0 : static_cast<uint32_t>(length + v);
  return static_cast<uint32_t>(v) < length ? static_cast<uint32_t>(v) : length;
}

void ArraySlice(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return;
  const uint32_t length = LengthOf(object);
  const uint32_t start = argc > 0 ? Bound(IntegerOf(args[0]), length) : 0;
  const uint32_t end = argc > 1 ? Bound(IntegerOf(args[1]), length) : length;
  KZObjectBase* store = NewArray(result, end > start ? end - start : 0);
  GCRootScope keep(result.obj);
  for (uint32_t k = start, n = 0; k < end; ++k, ++n) {
    RValue value;
    if (ReadIndex(object, k, value)) JS_Array_SetElement(store, n, value);
  }
  if (end > start && store->slotCount < end - start) store->slotCount = end - start;
}

void ArraySplice(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* object = SelfObject(self);
  if (object == nullptr) return;
  RValue undefined;
  const uint32_t length = LengthOf(object);
  const uint32_t start = Bound(IntegerOf(argc > 0 ? args[0] : undefined), length);
  // A missing count deletes nothing.
  int64_t count = argc > 1 ? IntegerOf(args[1]) : 0;
  count = std::min<int64_t>(std::max<int64_t>(count, 0), length - start);
  const uint32_t deleteCount = static_cast<uint32_t>(count);
  const uint32_t m = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
  KZObjectBase* removed = NewArray(result, deleteCount);
  GCRootScope keep(result.obj);
  for (uint32_t k = 0; k < deleteCount; ++k) {
    RValue value;
    if (ReadIndex(object, start + k, value)) JS_Array_SetElement(removed, k, value);
  }
  if (removed->slotCount < deleteCount) removed->slotCount = deleteCount;
  if (m < deleteCount) {
    for (uint32_t k = start; k < length - deleteCount; ++k) MoveIndex(object, k + deleteCount, k + m);
    for (uint64_t k = length; k-- > uint64_t{length} - deleteCount + m;) DeleteIndex(object, k);
  } else if (m > deleteCount) {
    for (int64_t k = int64_t{length} - deleteCount - 1; k >= start; --k)
      MoveIndex(object, static_cast<uint64_t>(k) + deleteCount, static_cast<uint64_t>(k) + m);
  }
  for (uint32_t j = 0; j < m; ++j) PutIndex(object, uint64_t{start} + j, args[2 + j]);
  PutLength(object, static_cast<double>(uint64_t{length} - deleteCount + m));
}

// ---------------------------------------------------------------------------
// Store members

void ArrayConcat(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue out;
  KZObjectBase* target = NewArray(out, 0);
  GCRootScope keep(out.obj);
  uint32_t k = 0;
  auto add = [&](const RValue& source) {
    KZObjectBase* store =
        source.Kind() == VALUE_OBJECT ? JS_ArrayElementStore(source.obj) : nullptr;
    if (store != nullptr) {
      for (uint32_t i = 0; i < store->slotCapacity && store->slots != nullptr; ++i)
        if (!IsUnset(store->slots[i])) JS_Array_SetElement(target, k++, store->slots[i]);
      return true;
    }
    RValue text;
    if (F_JS_ToString(text, source) != 0) {
      JS_ThrowTypeError("Array.concat : toString on element caused exception");
      return false;
    }
    JS_Array_SetElement(target, k++, text);
    return true;
  };
  if (!add(SelfValue(SelfObject(self)))) return;
  for (int32_t i = 0; i < argc; ++i)
    if (!add(args[i])) return;
  result = out;
}

void ArrayUnshift(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KZObjectBase* store = StoreOf(self);
  if (store == nullptr) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  const uint32_t n = store->slotCount;
  if (argc > 0) {
    // Writing the last new index first grows the store once; then the old
    // elements move up and the arguments fill the front.
    const uint64_t total = uint64_t{n} + static_cast<uint64_t>(argc);
    if (total > JS_MAX_ARRAY_LENGTH) {
      JS_ThrowRangeError("NoMessage");
      return;
    }
    JS_Array_SetElement(store, static_cast<uint32_t>(total - 1), RValue());
    for (uint32_t i = n; i-- > 0;) {
      RValue moved;
      moved.CopyFrom(store->slots[i]);
      GC_StoreValue(store, &store->slots[i + static_cast<uint32_t>(argc)], moved);
      store->slots[i + static_cast<uint32_t>(argc)].flags = moved.flags;
    }
    for (int32_t i = 0; i < argc; ++i) JS_Array_SetElement(store, static_cast<uint32_t>(i), args[i]);
  }
  RValue_SetReal(result, store->slotCount);
}

void ArrayIndexOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  KZObjectBase* store = StoreOf(self);
  if (store == nullptr) return;
  RValue undefined;
  const RValue& search = argc > 0 ? args[0] : undefined;
  const int32_t from = argc > 1 ? IntegerOf(args[1]) : 0;
  if (from < 0) return;  // compared unsigned: nothing lies that far
  for (uint32_t i = static_cast<uint32_t>(from); i < store->slotCount; ++i) {
    if (JS_StrictEquals(store->slots[i], search)) {
      RValue_SetReal(result, i);
      return;
    }
  }
}

void ArrayLastIndexOf(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1);
  KZObjectBase* store = StoreOf(self);
  if (store == nullptr) return;
  RValue undefined;
  const RValue& search = argc > 0 ? args[0] : undefined;
  int64_t from = argc > 1 ? IntegerOf(args[1]) : int64_t{store->slotCount} - 1;
  from = std::min<int64_t>(from, int64_t{store->slotCount} - 1);
  for (int64_t i = from; i >= 0; --i) {
    if (JS_StrictEquals(store->slots[i], search)) {
      RValue_SetReal(result, static_cast<double>(i));
      return;
    }
  }
}

enum class Iteration { kEvery, kSome, kForEach, kMap, kFilter };

void Iterate(RValue& result, CInstance* self, int32_t argc, RValue* args, Iteration kind,
             const char* message) {
  if (argc < 1 || !JS_IsCallable(args[0])) {
    JS_ThrowTypeError(message);
    return;
  }
  KZObjectBase* store = StoreOf(self);
  KZObjectBase* thisArg = argc > 1 && args[1].Kind() == VALUE_OBJECT ? args[1].obj : nullptr;
  RValue out;
  KZObjectBase* target = nullptr;
  if (kind == Iteration::kMap || kind == Iteration::kFilter) target = NewArray(out, 0);
  GCRootScope keepOut(out.obj != nullptr ? out.obj : store);
  const uint32_t length = store != nullptr ? store->slotCount : 0;
  for (uint32_t i = 0; i < length; ++i) {
    RValue* slot = SlotAt(store, i);
    if (IsHole(slot)) {
      if (kind == Iteration::kMap) {
        RValue hole;
        RValue_SetUnset(hole);
        JS_Array_SetElement(target, i, hole);
      }
      continue;
    }
    RValue call[3];
    call[0].CopyFrom(*slot);
    RValue_SetReal(call[1], i);
    call[2] = StoreValue(store);
    RValue answer;
    if (JS_CallFunction(thisArg, thisArg, answer, args[0].obj, 3, call) != 0) return;
    const bool truthy = JS_ToBoolean(answer);
    if (kind == Iteration::kEvery && !truthy) {
      RValue_SetBool(result, false);
      return;
    }
    if (kind == Iteration::kSome && truthy) {
      RValue_SetBool(result, true);
      return;
    }
    if (kind == Iteration::kMap) JS_Array_SetElement(target, i, answer);
    if (kind == Iteration::kFilter && truthy)
      JS_Array_SetElement(target, target->slotCount, call[0]);
  }
  switch (kind) {
    case Iteration::kEvery:
      RValue_SetBool(result, true);
      break;
    case Iteration::kSome:
      RValue_SetBool(result, false);
      break;
    case Iteration::kForEach:
      result.Free();
      result.kind = VALUE_UNDEFINED;
      break;
    default:
      result = out;
      break;
  }
}

void ArrayEvery(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Iteration::kEvery,
          "Could not call comparison function from Array.prototype.every");
}
void ArraySome(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Iteration::kSome,
          "Could not call comparison function from Array.prototype.some");
}
void ArrayForEach(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Iteration::kForEach,
          "Could not call comparison function from Array.prototype.forEach");
}
void ArrayMap(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Iteration::kMap,
          "Could not call comparison function from Array.prototype.map");
}
void ArrayFilter(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Iterate(result, self, argc, args, Iteration::kFilter,
          "Could not call comparison function from Array.prototype.filter");
}

void Reduce(RValue& result, CInstance* self, int32_t argc, RValue* args, bool right) {
  if (argc < 1 || !JS_IsCallable(args[0])) {
    JS_ThrowTypeError(right ? "Could not call comparison function from Array.prototype.reduceRight"
                            : "Could not call comparison function from Array.prototype.reduce");
    return;
  }
  KZObjectBase* store = StoreOf(self);
  const int64_t length = store != nullptr ? store->slotCount : 0;
  RValue accumulator;
  RValue_SetUnset(accumulator);
  int64_t i = right ? length - 1 : 0;
  if (argc > 1) {
    accumulator = args[1];
  } else {
    if (RValue* first = SlotAt(store, static_cast<uint32_t>(right ? (length > 0 ? length - 1 : 0) : 0)))
      accumulator = *first;
    i += right ? -1 : 1;
  }
  for (; right ? i >= 0 : i < length; i += right ? -1 : 1) {
    RValue* slot = SlotAt(store, static_cast<uint32_t>(i));
    if (IsHole(slot)) continue;
    RValue call[4];
    call[0] = accumulator;
    call[1].CopyFrom(*slot);
    RValue_SetReal(call[2], static_cast<double>(i));
    call[3] = StoreValue(store);
    RValue answer;
    if (JS_CallFunction(nullptr, nullptr, answer, args[0].obj, 4, call) != 0) return;
    accumulator = answer;
  }
  result = accumulator;
}

void ArrayReduce(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Reduce(result, self, argc, args, false);
}
void ArrayReduceRight(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  Reduce(result, self, argc, args, true);
}

// The sort's comparison; it stops the sort when a comparefn has changed the
// store under it (the slots being sorted may have moved).
struct SortContext {
  KZObjectBase* store;
  RValue* slots;
  uint32_t count;
  const RValue* comparator;  // null: the default order
  bool storeChanged = false;
};

int SortCompare(void* context, const RValue* a, const RValue* b) {
  auto* sort = static_cast<SortContext*>(context);
  if (sort->comparator == nullptr) return JS_SortCompareDefault(a, b);
  const int c = JS_SortCompareWith(sort->comparator, a, b);
  if (sort->store->slots != sort->slots || sort->store->slotCount != sort->count) {
    sort->storeChanged = true;
    return -4;
  }
  return c;
}

// The default order over primitive elements only: their texts cannot change
// while the sort runs and converting them calls no script, so each element is
// converted once instead of at every comparison. The same quicksort over the
// same comparison results gives the same order; the slots are then moved to it
// as whole 16-byte values. False when some element is not such a primitive.
bool SortPrimitivesByText(KZObjectBase* store) {
  const uint32_t n = store->slotCount;
  for (uint32_t i = 0; i < n; ++i) {
    switch (store->slots[i].Kind()) {
      case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_STRING:
      case VALUE_BOOL: case VALUE_NULL: case VALUE_UNDEFINED:
        break;
      default:
        return false;
    }
  }
  struct Key {
    const char* text;  // null for undefined, which sorts after everything
    uint32_t slot;
  };
  std::vector<RValue> texts(n);
  std::vector<Key> keys(n);
  for (uint32_t i = 0; i < n; ++i) {
    keys[i].slot = i;
    keys[i].text = nullptr;
    if (store->slots[i].Kind() == VALUE_UNDEFINED) continue;
    if (F_JS_ToString(texts[i], store->slots[i]) != 0) return false;
    keys[i].text = RValue_StringOrEmpty(texts[i]);
  }
  JS_QuickSort(
      0, static_cast<int32_t>(n - 1),
      [&](int32_t a, int32_t b) {
        if (keys[a].text == nullptr) return 1;
        if (keys[b].text == nullptr) return -1;
        const int c = strcmp(keys[a].text, keys[b].text);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
      },
      [&](int32_t a, int32_t b) { std::swap(keys[a], keys[b]); });
  std::vector<unsigned char> moved(sizeof(RValue) * n);
  memcpy(moved.data(), store->slots, moved.size());
  for (uint32_t i = 0; i < n; ++i)
    memcpy(static_cast<void*>(&store->slots[i]), moved.data() + sizeof(RValue) * keys[i].slot,
           sizeof(RValue));
  return true;
}

void ArraySort(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc > 0 && !JS_IsCallable(args[0])) {
    JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
    return;
  }
  KZObjectBase* object = SelfObject(self);
  KZObjectBase* store = StoreOf(self);
  if (store != nullptr && store->slotCount > 1 && !(argc == 0 && SortPrimitivesByText(store))) {
    SortContext context{store, store->slots, store->slotCount, argc > 0 ? &args[0] : nullptr};
    const int status = JS_QuickSortValues(store->slots, 0, static_cast<int32_t>(store->slotCount - 1),
                                          &context, SortCompare);
    if (context.storeChanged) {
      JS_ThrowTypeError("Array.prototype.sort : the comparison function changed the array");
      return;
    }
    if (status == -5) {
      JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
      return;
    }
    if (status == -4) return;
  }
  result = SelfValue(object);
}

void ArrayIsArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetBool(result, argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr &&
                             ClassIs(args[0].obj, "Array"));
}

void ConstructArray(RValue& result, KZObjectBase*, KZObjectBase* other, int32_t argc,
                    RValue* args) {
  JS_Array_constructor(result, nullptr, reinterpret_cast<CInstance*>(other), argc, args);
}

}  // namespace

void JS_InitArrayPrototype() {
  KZObjectBase* prototype = NewLibraryPrototype("[[Array]]");
  const struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t length;
  } members[] = {
      {"toString", ArrayToString, 0},   {"toLocaleString", ArrayToLocaleString, 0},
      {"concat", ArrayConcat, 1},       {"join", ArrayJoin, 0},
      {"pop", ArrayPop, 0},             {"push", ArrayPush, 1},
      {"reverse", ArrayReverse, 0},     {"shift", ArrayShift, 0},
      {"slice", ArraySlice, 2},         {"sort", ArraySort, 1},
      {"splice", ArraySplice, 2},       {"unshift", ArrayUnshift, 1},
      {"indexOf", ArrayIndexOf, 1},     {"lastIndexOf", ArrayLastIndexOf, 1},
      {"every", ArrayEvery, 1},         {"some", ArraySome, 1},
      {"forEach", ArrayForEach, 1},     {"map", ArrayMap, 1},
      {"filter", ArrayFilter, 1},       {"reduce", ArrayReduce, 1},
      {"reduceRight", ArrayReduceRight, 1},
  };
  for (const auto& m : members)
    AddLibraryFunction(prototype, m.name, m.routine, m.length, kLibraryMember);
  KZObjectBase* constructor = NewLibraryConstructor(JS_Array_constructor, ConstructArray,
                                                    prototype, "Array", kLibraryHidden);
  JS_FunctionPrototypeSlot(constructor)->flags = kLibraryHidden;
  AddLibraryFunction(constructor, "isArray", ArrayIsArray, 0, kLibraryHidden);
  JS_State().arrayPrototype = prototype;
}
