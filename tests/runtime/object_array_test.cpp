// Variable slots and array elements: copy-on-write by owner stamp, growth, nested element
// writes, out-of-range reads and their failure record, immutable arrays, native properties.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "runtime/builtins.h"
#include "runtime/compiled.h"
#include "runtime/object_fixture.h"

using namespace test;

namespace {

using ArraySlotTest = ObjectFixture;

constexpr uint64_t kSelfA = 0xA0;
constexpr uint64_t kSelfB = 0xB0;

enum class WritePath { kWriteSlot, kElementForWrite, kCompiledStore, kReadForWrite };

struct CowCase {
  const char* name;
  bool heldTwice;   // a second variable holds the same array
  uint64_t writer;  // current owner while writing
  WritePath path;   // which element writer
  bool expectCopy;  // the written variable ends up with a new array
};

// Writes 9 into element 1 of *slot through the chosen path.
void WriteElement(RValue* slot, WritePath path) {
  RValue nine;
  nine.kind = VALUE_REAL;
  nine.real = 9;
  switch (path) {
    case WritePath::kWriteSlot:
      Variable_WriteSlot(slot, &nine, nullptr, 1);
      break;
    case WritePath::kElementForWrite:
      *Array_GetElementForWrite(slot, 1) = nine;
      break;
    case WritePath::kCompiledStore:
      compiled::SetElement(*slot, 1, nine);
      break;
    case WritePath::kReadForWrite: {
      // The for-write read hands back the element (which it turns into an array); the
      // caller then stores through it.
      RValue element;
      ASSERT_TRUE(Variable_ReadSlot(&element, slot, nullptr, 1, true, true));
      *static_cast<RValue*>(element.ptr) = nine;
      break;
    }
  }
}

TEST_F(ArraySlotTest, CopyOnWriteFollowsOwnerStampAndCount) {
  const CowCase cases[] = {
      {"shared, other self, slot write", true, kSelfB, WritePath::kWriteSlot, true},
      {"shared, same self, slot write", true, kSelfA, WritePath::kWriteSlot, false},
      {"single, other self, slot write", false, kSelfB, WritePath::kWriteSlot, false},
      {"shared, other self, element for write", true, kSelfB, WritePath::kElementForWrite, true},
      {"shared, same self, element for write", true, kSelfA, WritePath::kElementForWrite, false},
      {"single, other self, element for write", false, kSelfB, WritePath::kElementForWrite, false},
      {"shared, other self, compiled store", true, kSelfB, WritePath::kCompiledStore, true},
      {"shared, same self, compiled store", true, kSelfA, WritePath::kCompiledStore, false},
      {"single, other self, compiled store", false, kSelfB, WritePath::kCompiledStore, false},
      // The for-write read behind nested writes copies on a differing stamp alone.
      {"single, other self, read for write", false, kSelfB, WritePath::kReadForWrite, true},
      {"shared, same self, read for write", true, kSelfA, WritePath::kReadForWrite, false},
  };
  for (const CowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Array_SetOwnerStamp(kSelfA);
    RValue a = NewArrayValue(3);
    for (int i = 0; i < 3; ++i)
      a.arr->items[i] = Real(i + 1);
    a.arr->owner = kSelfA;
    RValue b;
    if (c.heldTwice) b = a;
    RefDynamicArrayOfRValue* original = a.arr;

    Array_SetOwnerStamp(c.writer);
    WriteElement(&a, c.path);
    EXPECT_EQ(a.arr != original, c.expectCopy);
    ASSERT_EQ(a.arr->length, 3);
    EXPECT_EQ(a.arr->items[1].real, 9.0);
    EXPECT_EQ(a.arr->items[2].real, 3.0);
    if (c.expectCopy) {
      EXPECT_EQ(a.arr->owner, c.writer);
      EXPECT_EQ(a.arr->refCount, 1);
      EXPECT_EQ(original->items[1].real, 2.0);  // the other holder sees the old elements
      EXPECT_EQ(original->refCount, c.heldTwice ? 1 : 0);
    }
    if (c.heldTwice) {
      EXPECT_EQ(b.arr->items[1].real, c.expectCopy ? 2.0 : 9.0);
    }
  }
}

TEST_F(ArraySlotTest, NestedWriteOnEmptySlotBuildsArrays) {
  // a[2][1] = 7 on an empty slot, as compiled code does it: the for-write read of a[2]
  // (growing), then the element write into the element it returns.
  Array_SetOwnerStamp(kSelfA);
  RValue slot;
  RValue element;
  ASSERT_TRUE(Variable_ReadSlot(&element, &slot, nullptr, 2, true, true));
  ASSERT_EQ(element.Kind(), VALUE_PTR);
  auto* inner = static_cast<RValue*>(element.ptr);
  RValue seven = Real(7);
  Variable_WriteSlot(inner, &seven, nullptr, 1);

  ASSERT_EQ(slot.Kind(), VALUE_ARRAY);
  RefDynamicArrayOfRValue* outer = slot.arr;
  ASSERT_EQ(outer->length, 3);
  EXPECT_EQ(outer->items[0].Kind(), VALUE_REAL);
  EXPECT_EQ(outer->items[0].real, 0.0);
  EXPECT_EQ(outer->items[1].real, 0.0);
  ASSERT_EQ(outer->items[2].Kind(), VALUE_ARRAY);
  RefDynamicArrayOfRValue* nested = outer->items[2].arr;
  ASSERT_EQ(nested->length, 2);
  EXPECT_EQ(nested->items[0].Kind(), VALUE_REAL);
  EXPECT_EQ(nested->items[0].real, 0.0);
  EXPECT_EQ(nested->items[1].real, 7.0);
  EXPECT_EQ(Variable_LastContainingArray(), outer);
}

TEST_F(ArraySlotTest, ElementReadPastEndFillsFailureRecord) {
  RValue slot = NewArrayValue(3);
  RValue out = Real(5);
  EXPECT_FALSE(Variable_ReadSlot(&out, &slot, nullptr, 3, false, false));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, 0.0);
  const ArrayIndexFailure& f = Variable_IndexFailure();
  EXPECT_TRUE(f.pending);
  EXPECT_EQ(f.index, 3);
  EXPECT_EQ(f.second, 0);
  EXPECT_EQ(f.length, 3);
  EXPECT_EQ(f.last, -1);
  EXPECT_EQ(slot.arr->length, 3);  // nothing created

  Variable_IndexFailure() = ArrayIndexFailure{};
  EXPECT_FALSE(Variable_ReadSlot(&out, &slot, nullptr, -1, true, true));
  EXPECT_EQ(Variable_IndexFailure().index, -1);

  // A non-array slot read by element is an error; a whole read copies.
  RValue number = Real(4);
  EXPECT_EQ(ErrorOf([&] { Variable_ReadSlot(&out, &number, nullptr, 0, false, false); }),
            "trying to index a variable which is not an array");
  EXPECT_TRUE(Variable_ReadSlot(&out, &number, nullptr, ARRAY_INDEX_NONE, false, false));
  EXPECT_EQ(out.real, 4.0);
}

TEST_F(ArraySlotTest, WritesGrowConvertAndRefuse) {
  Array_SetOwnerStamp(kSelfA);
  // Element 5 of an empty array: length 6, the rest read 0.
  RValue slot = NewArrayValue(0);
  RValue v = Real(1);
  Variable_WriteSlot(&slot, &v, nullptr, 5);
  ASSERT_EQ(slot.arr->length, 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(slot.arr->items[i].Kind(), VALUE_REAL);
    EXPECT_EQ(slot.arr->items[i].real, 0.0);
  }
  // A string slot written by element becomes a one-element array; the string is released.
  RValue text;
  RValue_SetString(text, "gone");
  RValue keep = text;
  Variable_WriteSlot(&text, &v, nullptr, 0);
  ASSERT_EQ(text.Kind(), VALUE_ARRAY);
  EXPECT_EQ(text.arr->length, 1);
  EXPECT_EQ(keep.str->refcount, 1);
  // A negative index stores nothing.
  Variable_WriteSlot(&slot, &v, nullptr, -2);
  EXPECT_EQ(slot.arr->length, 6);
  EXPECT_EQ(Variable_IndexFailure().index, -2);
  EXPECT_EQ(Array_GetElementForWrite(&slot, -1), nullptr);
  // Immutable arrays refuse, and still take the write when errors are suppressed.
  slot.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(ErrorOf([&] { Variable_WriteSlot(&slot, &v, nullptr, 0); }),
            "Unable to write to immutable array");
  {
    ErrorSuppressScope quiet;
    Variable_WriteSlot(&slot, &v, nullptr, 0);
  }
  EXPECT_EQ(slot.arr->items[0].real, 1.0);
}

TEST_F(ArraySlotTest, SpareRoomFromGrowthByIndexIsInvisible) {
  // The text form of 0, 1, ... n-1 made at its final size: what every grown array must match.
  auto exactText = [](int32_t n) {
    RValue exact = NewArrayValue(n);
    for (int32_t i = 0; i < n; ++i)
      exact.arr->items[i] = Real(i);
    return TextOf(exact);
  };
  const struct {
    const char* name;
    std::function<void(RValue*, int32_t)> store;
  } paths[] = {
      {"slot write",
       [](RValue* s, int32_t i) {
         RValue v = Real(i);
         Variable_WriteSlot(s, &v, nullptr, i);
       }},
      {"element for write", [](RValue* s, int32_t i) { *Array_GetElementForWrite(s, i) = Real(i); }},
      {"compiled store", [](RValue* s, int32_t i) { compiled::SetElement(*s, i, Real(i)); }},
      {"read for write",
       [](RValue* s, int32_t i) {
         RValue element;
         ASSERT_TRUE(Variable_ReadSlot(&element, s, nullptr, i, true, true));
         *static_cast<RValue*>(element.ptr) = Real(i);
       }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    Array_SetOwnerStamp(kSelfA);
    RValue a;
    for (int32_t i = 0; i < 100; ++i)
      path.store(&a, i);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    RefDynamicArrayOfRValue* grown = a.arr;
    EXPECT_EQ(grown->length, 100);
    EXPECT_GE(grown->capacity, grown->length);
    EXPECT_EQ(TextOf(a), exactText(100));

    // Shrunk, then grown again into its own spare room: the new elements read 0, not what
    // the room held before.
    RValue_SetString(grown->items[60], "old");
    {
      std::vector<RValue> args = {a, Real(50)};
      RValue ignored;
      RunBuiltin(ignored, Builtin_FindRoutine, "array_resize", args);
    }
    ASSERT_EQ(grown->length, 50);
    path.store(&a, 69);
    ASSERT_EQ(a.arr, grown);
    ASSERT_EQ(grown->length, 70);
    for (int32_t i = 50; i < 69; ++i) {
      ASSERT_EQ(grown->items[i].Kind(), VALUE_REAL) << i;
      ASSERT_EQ(grown->items[i].real, 0.0) << i;
    }

    // A copy under another owner holds exactly the length, and the original is untouched.
    RValue held = a;
    Array_SetOwnerStamp(kSelfB);
    *Array_GetElementForWrite(&a, 3) = Real(-3);
    ASSERT_NE(a.arr, grown);
    EXPECT_EQ(a.arr->length, 70);
    EXPECT_EQ(a.arr->capacity, 70);
    EXPECT_EQ(grown->items[3].real, 3.0);
    EXPECT_EQ(held.arr->length, 70);
  }
}

TEST_F(ArraySlotTest, ElementIndexAtIntMaxIsRefusedNotWrapped) {
  // index + 1 does not fit 32 bits: every writer must refuse, never address items[INT32_MAX].
  const char* const kRefusal =
      "Memory allocation failed: Attempting to allocate 34359738368 bytes\n";
  const int32_t kLast = INT32_MAX;
  RValue v = Real(1);
  const struct {
    const char* name;
    std::function<void(RValue*)> write;
  } writers[] = {{"slot write", [&](RValue* s) { Variable_WriteSlot(s, &v, nullptr, kLast); }},
                 {"set value", [&](RValue* s) { Array_SetValue(s, &v, nullptr, kLast); }},
                 {"element for write",
                  [&](RValue* s) { EXPECT_EQ(Array_GetElementForWrite(s, kLast), nullptr); }},
                 {"read for write", [&](RValue* s) {
                    RValue out;
                    EXPECT_FALSE(Variable_ReadSlot(&out, s, nullptr, kLast, true, true));
                  }}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    RValue slot = NewArrayValue(2);
    EXPECT_EQ(ErrorOf([&] { w.write(&slot); }), kRefusal);
    {
      ErrorSuppressScope quiet;
      w.write(&slot);
    }
    EXPECT_EQ(slot.arr->length, 2);
  }
}

TEST_F(ArraySlotTest, ElementOfSameArrayStaysValidAcrossGrowth) {
  RValue slot = NewArrayValue(1);
  RValue_SetString(slot.arr->items[0], "self");
  Array_SetValue(&slot, &slot.arr->items[0], nullptr, 4000);
  EXPECT_STREQ(RValue_GetCString(slot.arr->items[4000]), "self");
}

TEST_F(ArraySlotTest, ElementForReadBoundsAndUnset) {
  RValue slot = NewArrayValue(2);
  EXPECT_EQ(Array_GetElementForRead(&slot, 1), &slot.arr->items[1]);
  EXPECT_EQ(Array_GetElementForRead(&slot, 2), nullptr);
  RValue number = Real(1);
  EXPECT_EQ(Array_GetElementForRead(&number, 0), nullptr);
  RValue unset;
  RValue_SetUnset(unset);
  EXPECT_EQ(ErrorOf([&] { Array_GetElementForRead(&unset, 0); }), "ARRAY argument is unset");
}

// A native property over a plain double.
double g_stored = 0;
RValue* GetStored(CInstance*, CInstance*, RValue* result, int32_t, RValue** args) {
  result->kind = VALUE_REAL;
  result->real = g_stored + static_cast<double>(args[0]->v64 == ARRAY_INDEX_NONE ? 0 : 1000);
  return result;
}
RValue* SetStored(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
  EXPECT_EQ(argc, 1);
  g_stored = args[0]->real + static_cast<double>(args[1]->v64 == ARRAY_INDEX_NONE ? 0 : 1000);
  return result;
}

TEST_F(ArraySlotTest, PropertyObjectsRunTheirRoutines) {
  KZObjectBase* store = NewStruct();
  KZObjectBase* property = Property_NewObject(store, GetStored, SetStored);
  EXPECT_EQ(property->type, OBJECT_PROPERTY);
  EXPECT_STREQ(property->className, "Property");
  RValue slot = ObjectValue(property);
  RValue v = Real(5);
  Variable_WriteSlot(&slot, &v, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(g_stored, 5.0);
  RValue out;
  EXPECT_TRUE(Variable_ReadSlot(&out, &slot, nullptr, ARRAY_INDEX_NONE, false, false));
  EXPECT_EQ(out.real, 5.0);
  EXPECT_TRUE(Variable_ReadSlot(&out, &slot, nullptr, 3, false, false));
  EXPECT_EQ(out.real, 1005.0);
  // An element write hands the index to the setter and leaves the accessor in its slot (the
  // slot may be a prototype's, shared by every object of a class).
  Variable_WriteSlot(&slot, &v, nullptr, 3);
  EXPECT_EQ(g_stored, 1005.0);
  EXPECT_EQ(slot.obj, property);

  KZObjectBase* readOnly = Property_NewObject(nullptr, GetStored, nullptr);
  RValue ro = ObjectValue(readOnly);
  EXPECT_EQ(ErrorOf([&] { Property_Set(&ro, &v, store, ARRAY_INDEX_NONE); }),
            "Unable to set property");
  EXPECT_EQ(ErrorOf([&] { Property_Get(&out, &ro, nullptr, ARRAY_INDEX_NONE); }),
            "Dynamically bound property called with NULL self");
}

}  // namespace
