// The array built-ins: creation, element access (1D and 2D) with their error
// texts, equality (nested and self-containing), copy, insert and delete with
// reference counts, resize, push and pop, sort orders and the owner stamp.
#include <string>

#include "runtime/builtin_support.h"
#include "runtime/js_object.h"
#include "runtime/object.h"

using namespace test;

namespace {

using ArrayTest = BuiltinFixture;

std::string Texts(const RValue& array) {
  return TextOf(array);
}

TEST_F(ArrayTest, CreateAndLengths) {
  RValue a = CallBuiltin("array_create", {Real(3)});
  EXPECT_EQ(Texts(a), "[ 0,0,0 ]");
  EXPECT_EQ(CallBuiltin("array_length", {a}).real, 3);
  EXPECT_EQ(CallBuiltin("array_length", {Real(1)}).real, 0);
  RValue e = CallBuiltin("array_create", {Real(0), Real(5)});
  EXPECT_EQ(CallBuiltin("array_length_1d", {e}).real, 0);
  RValue filled = CallBuiltin("array_create", {Real(2), Str("x")});
  EXPECT_EQ(Texts(filled), "[ \"x\",\"x\" ]");
  RValue grid = ArrayOf({ArrayOf({Real(1), Real(2)}), Real(3)});
  EXPECT_EQ(CallBuiltin("array_length_2d", {grid, Real(0)}).real, 2);
  EXPECT_EQ(CallBuiltin("array_length_2d", {grid, Real(1)}).real, 0);
  EXPECT_EQ(CallBuiltin("array_length_2d", {grid, Real(9)}).real, 0);
  EXPECT_EQ(CallBuiltin("array_height_2d", {grid}).real, 2);
  EXPECT_EQ(CallBuiltin("array_height_2d", {grid, Real(0)}).real, 0);
}

TEST_F(ArrayTest, GetAndSet) {
  RValue a = ArrayOf({Real(1), Real(2)});
  EXPECT_EQ(CallBuiltin("array_get", {a, Real(1)}).real, 2);
  CallBuiltin("array_set", {a, Real(10), Str("x")});
  EXPECT_EQ(a.arr->length, 11);
  EXPECT_EQ(a.arr->items[5].Kind(), VALUE_REAL);
  EXPECT_EQ(a.arr->items[5].real, 0);
  EXPECT_EQ(StrOf(CallBuiltin("array_set_pre", {a, Real(0), Str("p")})), "p");
  RValue old = CallBuiltin("array_set_post", {a, Real(0), Real(7)});
  EXPECT_EQ(StrOf(old), "p");
  EXPECT_EQ(a.arr->items[0].real, 7);
  struct {
    std::function<void()> call;
    const char* error;
  } errors[] = {
      {[&] {
         CallBuiltin("array_get", {a, Real(11)});
       },
       "array_get :: Index [11] out of range [11]"},
      {[&] {
         CallBuiltin("array_get", {Real(3), Real(0)});
       },
       "array_get :: argument 0 is not an array 0(00000000)"},
      {[&] {
         CallBuiltin("array_set", {a, Real(-1), Real(0)});
       },
       "array_set :: variable Index [-1] out of range [11]"},
      {[&] {
         CallBuiltin("array_set", {a, Real(0)});
       },
       "array_set :: takes 3 arguments"},
      {[&] {
         CallBuiltin("array_set_pre", {Real(1), Real(0), Real(0)});
       },
       "array_set_pre :: argument 0 is not an array"},
      {[&] {
         CallBuiltin("array_set_post", {ArrayOf({Real(1), Real(2)}), Real(5), Real(0)});
       },
       "array_set_post :: variable Index [5] out of range [2]"},
      {[&] {
         CallBuiltin("array_set_post", {Real(1), Real(0), Real(0)});
       },
       "trying to index a variable which is not an array"},
  };
  for (auto& e : errors)
    EXPECT_EQ(ErrorOf(e.call), e.error);
}

TEST_F(ArrayTest, ElementReferences) {
  RValue a = ArrayOf({Real(1), Real(2)});
  RValue ref = CallBuiltin("array_get", {a, Real(1), Bool(true)});
  ASSERT_EQ(ref.Kind(), VALUE_PTR);
  // The element became an empty array; writes through the reference reach it.
  CallBuiltin("array_set", {ref, Real(0), Real(9)});
  ASSERT_EQ(a.arr->items[1].Kind(), VALUE_ARRAY);
  EXPECT_EQ(a.arr->items[1].arr->items[0].real, 9);
  // A pointer made from a number is not an element reference.
  RValue forged = CallBuiltin("ptr", {Real(4096)});
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_get", {forged, Real(0)});
            }),
            "array_get :: argument 0 is not an array 3(00000003)");
}

TEST_F(ArrayTest, TwoDimensional) {
  RValue a = ArrayOf({Real(0)});
  CallBuiltin("array_set_2D", {a, Real(2), Real(1), Real(5)});
  ASSERT_EQ(a.arr->length, 3);
  ASSERT_EQ(a.arr->items[2].Kind(), VALUE_ARRAY);
  EXPECT_EQ(Texts(a.arr->items[2]), "[ 0,5 ]");
  EXPECT_EQ(CallBuiltin("array_get_2D", {a, Real(2), Real(1)}).real, 5);
  EXPECT_EQ(CallBuiltin("array_set_2D_pre", {a, Real(2), Real(0), Real(4)}).real, 4);
  EXPECT_EQ(CallBuiltin("array_set_2D_post", {a, Real(2), Real(0), Real(3)}).real, 4);
  EXPECT_EQ(a.arr->items[2].arr->items[0].real, 3);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_get_2D", {a, Real(2)});
            }),
            "array_get_2D :: takes 3 arguments");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_set_2D", {Real(1), Real(0), Real(0)});
            }),
            "array_set_2d :: takes 4 arguments");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_set_2D", {Real(1), Real(0), Real(0), Real(0)});
            }),
            "array_set_2d :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_get_2D", {a, Real(5), Real(0)});
            }),
            "array_get_2d :: variable Index [5] out of range [3]");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_get_2D", {a, Real(0), Real(0)});
            }),
            "array_get_2D :: first referenced entry is not an array");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_set_2D_post", {a, Real(2), Real(7), Real(0)});
            }),
            "array_set_2d_post :: variable Index [7] out of range [2]");
}

TEST_F(ArrayTest, Equality) {
  auto equals = [](const RValue& a, const RValue& b) {
    RValue r = CallBuiltin("array_equals", {a, b});
    EXPECT_EQ(r.Kind(), VALUE_BOOL);
    return r.real == 1;
  };
  EXPECT_TRUE(equals(ArrayOf({Real(1), ArrayOf({Real(2), Real(3)})}),
                     ArrayOf({Real(1.000001), ArrayOf({Real(2), Real(3)})})));
  EXPECT_FALSE(equals(ArrayOf({Real(1)}), ArrayOf({Real(1), Real(2)})));
  EXPECT_FALSE(equals(ArrayOf({Undefined()}), ArrayOf({Real(0)})));
  EXPECT_TRUE(equals(ArrayOf({Str("a")}), ArrayOf({Str("a")})));
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("array_equals", {Real(1), ArrayOf({})});
            }),
            "array_equals :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("array_equals", {ArrayOf({}), Real(1)});
            }),
            "array_equals :: argument 1 is not an array");
  // Arrays that contain themselves compare and print without running away.
  RValue a = ArrayOf({Real(1), Real(0)});
  RValue b = ArrayOf({Real(1), Real(0)});
  a.arr->items[1] = a;
  b.arr->items[1] = b;
  EXPECT_TRUE(equals(a, b));
  b.arr->items[0].real = 2;
  EXPECT_FALSE(equals(a, b));
  EXPECT_FALSE(Texts(a).empty());
  // An array value without an array object counts as empty, also nested.
  RValue none = Kind(VALUE_ARRAY);
  EXPECT_TRUE(equals(none, none));
  EXPECT_TRUE(equals(none, ArrayOf({})));
  EXPECT_FALSE(equals(none, ArrayOf({Real(1)})));
  EXPECT_TRUE(equals(ArrayOf({none}), ArrayOf({ArrayOf({})})));
}

// The largest index would need one entry more than an array can hold: the
// growth is refused with the allocator's text and nothing is written.
TEST_F(ArrayTest, LargestIndexIsRefusedNotWrapped) {
  const char* refused = "Memory allocation failed: Attempting to allocate 34359738368 bytes\n";
  RValue a = ArrayOf({Real(1), ArrayOf({Real(2)})});
  const double last = INT32_MAX;
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("array_set", {a, Real(last), Real(9)}); }), refused);
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("array_set_pre", {a, Real(last), Real(9)}); }), refused);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_set_2D", {a, Real(last), Real(0), Real(9)});
            }),
            refused);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_set_2D", {a, Real(1), Real(last), Real(9)});
            }),
            refused);
  EXPECT_EQ(ErrorOf([&] { CallBuiltin("array_insert", {a, Real(last), Real(9)}); }), refused);
  EXPECT_EQ(Texts(a), "[ 1,[ 2 ] ]");
}

// Calls that pass fewer values than the routine looks at get its error or
// its empty result; nothing behind the call's values is read.
TEST_F(ArrayTest, CallsWithoutArguments) {
  EXPECT_EQ(CallBuiltin("array_height_2d").real, 0);
  EXPECT_EQ(ErrorOf([] { CallBuiltin("array_set"); }), "array_set :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("array_set_pre"); }),
            "array_set_pre :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("array_push"); }), "array_push :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("array_insert"); }),
            "array_insert :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("array_get"); }), "array_get :: takes 2 arguments");
}

TEST_F(ArrayTest, CopyInsertDeleteKeepReferences) {
  RValue s = Str("s");
  RValue t = Str("t");
  RValue a = ArrayOf({s, t});
  EXPECT_EQ(s.str->refcount, 2);
  CallBuiltin("array_insert", {a, Real(1), Str("x")});
  EXPECT_EQ(Texts(a), "[ \"s\",\"x\",\"t\" ]");
  EXPECT_EQ(s.str->refcount, 2);
  EXPECT_EQ(t.str->refcount, 2);
  CallBuiltin("array_insert", {a, Real(5), Str("y"), Str("z")});
  EXPECT_EQ(Texts(a), "[ \"s\",\"x\",\"t\",0,0,\"y\",\"z\" ]");
  CallBuiltin("array_delete", {a, Real(2), Real(99)});
  EXPECT_EQ(Texts(a), "[ \"s\",\"x\" ]");
  EXPECT_EQ(t.str->refcount, 1);
  CallBuiltin("array_delete", {a, Real(2), Real(1)});  // at the end: nothing
  EXPECT_EQ(a.arr->length, 2);
  CallBuiltin("array_delete", {a, Real(0), Real(1)});
  EXPECT_EQ(s.str->refcount, 1);
  EXPECT_EQ(Texts(a), "[ \"x\" ]");
  struct {
    std::function<void()> call;
    const char* error;
  } errors[] = {
      {[&] {
         CallBuiltin("array_delete", {a, Real(4), Real(1)});
       },
       "array_delete :: index is not within the array bounds"},
      {[&] {
         CallBuiltin("array_delete", {a, Real(-1), Real(1)});
       },
       "array_delete :: base index cannot be negative"},
      {[&] {
         CallBuiltin("array_delete", {a, Real(0), Real(-2)});
       },
       "array_delete :: count cannot be negative"},
      {[&] {
         CallBuiltin("array_insert", {a, Real(-1), Real(1)});
       },
       "array_insert :: base index cannot be negative"},
      {[&] {
         CallBuiltin("array_insert", {Real(0), Real(0), Real(1)});
       },
       "array_insert :: argument 0 is not an array"},
      {[&] {
         CallBuiltin("array_resize", {a, Real(-1)});
       },
       "array_resize :: size cannot be negative"},
      {[&] {
         CallBuiltin("array_copy", {a, Real(0), a, Real(0)});
       },
       "array_copy :: takes 5 arguments"},
      {[&] {
         CallBuiltin("array_copy", {a, Real(0), Real(0), Real(0), Real(1)});
       },
       "array_copy :: argument 2 is not an array"},
      {[&] { CallBuiltin("array_pop", {Real(0)}); }, "array_pop :: argument 0 is not an array"},
  };
  for (auto& e : errors)
    EXPECT_EQ(ErrorOf(e.call), e.error);
  // Overlapping copy towards higher positions keeps its source values.
  RValue c = ArrayOf({Real(1), Real(2), Real(3)});
  CallBuiltin("array_copy", {c, Real(1), c, Real(0), Real(3)});
  EXPECT_EQ(Texts(c), "[ 1,1,2,3 ]");
  RValue d = ArrayOf({});
  CallBuiltin("array_copy", {d, Real(0), c, Real(2), Real(1000000000)});
  EXPECT_EQ(Texts(d), "[ 2,3 ]");
}

TEST_F(ArrayTest, ResizePushPop) {
  RValue a = ArrayOf({Str("a"), Str("b"), Str("c")});
  CallBuiltin("array_resize", {a, Real(1)});
  EXPECT_EQ(Texts(a), "[ \"a\" ]");
  CallBuiltin("array_resize", {a, Real(3)});
  EXPECT_EQ(Texts(a), "[ \"a\",0,0 ]");
  CallBuiltin("array_push", {a, Real(1), Str("z")});
  EXPECT_EQ(Texts(a), "[ \"a\",0,0,1,\"z\" ]");
  EXPECT_EQ(StrOf(CallBuiltin("array_pop", {a})), "z");
  EXPECT_EQ(a.arr->length, 4);
  RValue empty = ArrayOf({});
  EXPECT_EQ(CallBuiltin("array_pop", {empty}).Kind(), VALUE_UNDEFINED);
  a.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_resize", {a, Real(1)});
            }),
            "Unable to resize an immutable array");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_sort", {a, Bool(true)});
            }),
            "Unable to resize an immutable array");
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_set", {a, Real(0), Real(1)});
            }),
            "Unable to write to immutable array");
  CallBuiltin("array_pop", {a});  // pop makes no immutability test
  EXPECT_EQ(a.arr->length, 3);
}

// A compiled comparator: a - b.
RValue* Difference(CInstance*, CInstance*, RValue* result, int32_t, RValue** args) {
  result->Free();
  result->kind = VALUE_REAL;
  result->real = RValue_ToReal(*args[0]) - RValue_ToReal(*args[1]);
  return result;
}

RValue* g_shrinking = nullptr;  // the array the shrinking comparator pops from
RValue* PopsWhileComparing(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
  CallBuiltin("array_pop", {*g_shrinking});
  result->Free();
  result->kind = VALUE_REAL;
  result->real = -1;
  return result;
}

TEST_F(ArrayTest, Sort) {
  RValue a = ArrayOf({Real(3), Real(1), Real(2), Str("b"), Str("a")});
  CallBuiltin("array_sort", {a, Bool(true)});
  EXPECT_EQ(Texts(a), "[ 1,2,3,\"a\",\"b\" ]");
  CallBuiltin("array_sort", {a, Bool(false)});
  EXPECT_EQ(Texts(a), "[ \"b\",\"a\",3,2,1 ]");
  RValue n = ArrayOf({Real(5), Real(-1), Real(3), Real(3.5), Real(0)});
  RValue copy = ArrayOf({Real(5), Real(-1), Real(3), Real(3.5), Real(0)});
  RValue method;
  RValue_MakeMethod(method, Difference, nullptr);
  CallBuiltin("array_sort", {copy, method});
  CallBuiltin("array_sort", {n, Bool(true)});
  EXPECT_EQ(Texts(copy), Texts(n));
  EXPECT_EQ(Texts(n), "[ -1,0,3,3.50,5 ]");
  EXPECT_EQ(ErrorOf([] {
              CallBuiltin("array_sort", {Real(1), Bool(true)});
            }),
            "array_sort :: argument 0 is not an array");
  // A comparator that shrinks the array stops the sort before it reads past the end.
  RValue shrinking = ArrayOf({Real(1), Real(2), Real(3), Real(4)});
  g_shrinking = &shrinking;
  RValue_MakeMethod(method, PopsWhileComparing, nullptr);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("array_sort", {shrinking, method});
            }),
            "array_sort :: array changed while sorting");
  EXPECT_EQ(Texts(shrinking), "[ 1,2,3 ]");
}

TEST_F(ArrayTest, OwnerStamp) {
  CallBuiltin("@@array_set_owner@@", {Int64(INT64_C(0x123456789))});
  EXPECT_EQ(Array_GetOwnerStamp(), UINT64_C(0x123456789));
  // push writes under the array's own stamp and restores the current one.
  RValue a = ArrayOf({});
  a.arr->owner = 5;
  CallBuiltin("array_push", {a, Real(1)});
  EXPECT_EQ(Array_GetOwnerStamp(), UINT64_C(0x123456789));
}

}  // namespace
