// Type tests, conversions, typeof and instanceof, weak references, and the
// method built-ins and the registration of the family through the registry.
#include <cmath>
#include <limits>
#include <string>

#include "runtime/builtin_support.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "support/code_fixture.h"

using namespace test;

namespace {

using TypesTest = BuiltinFixture;

TEST_F(TypesTest, KindTests) {
  RValue reals16 = CallBuiltin("array_create", {Real(16), Real(1)});
  RValue mixed16 = CallBuiltin("array_create", {Real(16), Real(1)});
  mixed16.arr->items[7] = Str("x");
  struct {
    const char* name;
    RValue arg;
    double expected;
  } cases[] = {
      {"is_real", Real(1), 1},
      {"is_real", Int32(1), 0},
      {"is_numeric", Int64(1), 1},
      {"is_numeric", Bool(true), 1},
      {"is_numeric", Str("1"), 0},
      {"is_string", Str(""), 1},
      {"is_array", ArrayOf({}), 1},
      {"is_undefined", Undefined(), 1},
      {"is_int32", Int32(0), 1},
      {"is_int64", Int32(0), 0},
      {"is_ptr", Ptr(nullptr), 1},
      {"is_bool", Bool(false), 1},
      {"is_bool", Real(0), 0},
      {"is_vec3", Kind(VALUE_VEC3), 1},
      {"is_vec4", Kind(VALUE_VEC4), 1},
      {"is_matrix", Kind(VALUE_VEC44), 1},
      {"is_matrix", reals16, 1},
      {"is_matrix", mixed16, 0},
      {"is_matrix", ArrayOf({}), 0},
      {"is_nan", Str("abc"), 0},
      {"is_nan", Real(std::nan("")), 1},
      {"is_nan", Undefined(), 0},
      {"is_infinity", Real(-INFINITY), 1},
      {"is_infinity", Real(1e308), 0},
      {"is_struct", Real(1), 0},
      {"is_method", Real(1), 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                RValue r = CallBuiltin(c.name, {c.arg});
                EXPECT_EQ(r.real, c.expected) << c.name << " of kind " << c.arg.Kind();
              }),
              "")
        << c.name;
  }
}

TEST_F(TypesTest, ConversionsAndNames) {
  RValue r = CallBuiltin("bool", {Real(0.6)});
  EXPECT_EQ(r.Kind(), VALUE_BOOL);
  EXPECT_EQ(r.real, 1);
  r = CallBuiltin("int64", {Str("-12")});
  EXPECT_EQ(r.Kind(), VALUE_INT64);
  EXPECT_EQ(r.v64, -12);
  r = CallBuiltin("real", {Str("2.5")});
  EXPECT_EQ(r.real, 2.5);
  r = CallBuiltin("ptr", {Real(16)});
  EXPECT_EQ(r.Kind(), VALUE_PTR);
  EXPECT_EQ(StrOf(CallBuiltin("typeof", {Real(1)})), "number");
  EXPECT_EQ(StrOf(CallBuiltin("typeof", {Int64(1)})), "int64");
  EXPECT_EQ(StrOf(CallBuiltin("typeof", {Undefined()})), "undefined");
  EXPECT_EQ(CallBuiltin("kzAsm", {Str("nop")}).Kind(), VALUE_UNDEFINED);
}

TEST_F(TypesTest, InstanceofAndWeakReferences) {
  RValue foo;
  RValue_NewStruct(foo);
  foo.obj->className = "tkl_Script_Foo";
  RValue anonymous;
  RValue_NewStruct(anonymous);
  anonymous.obj->className = "___struct___17";
  RValue bare;
  RValue_NewStruct(bare);
  EXPECT_EQ(StrOf(CallBuiltin("instanceof", {foo})), "Foo");
  EXPECT_EQ(StrOf(CallBuiltin("instanceof", {anonymous})), "struct");
  EXPECT_EQ(StrOf(CallBuiltin("instanceof", {bare})), "<unknown>");
  EXPECT_EQ(CallBuiltin("instanceof", {Real(1)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(ErrorOf([&] {
              CallBuiltin("instanceof", {foo, foo});
            }),
            "too many arguments to instanceof");
  EXPECT_EQ(CallBuiltin("is_struct", {foo}).real, 1);

  RValue weak = CallBuiltin("weak_ref_create", {foo});
  ASSERT_EQ(weak.Kind(), VALUE_OBJECT);
  EXPECT_EQ(StrOf(CallBuiltin("instanceof", {weak})), "weakref");
  RValue alive = CallBuiltin("weak_ref_alive", {weak});
  EXPECT_EQ(alive.Kind(), VALUE_BOOL);
  EXPECT_EQ(alive.real, 1);
  EXPECT_EQ(CallBuiltin("weak_ref_alive", {foo}).Kind(), VALUE_UNDEFINED);
  RValue list = ArrayOf({weak, weak});
  EXPECT_EQ(CallBuiltin("weak_ref_any_alive", {list}).real, 1);
  list.arr->items[1] = Real(3);
  EXPECT_EQ(CallBuiltin("weak_ref_any_alive", {list}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallBuiltin("weak_ref_any_alive", {list, Real(0), Real(1)}).real, 1);
  EXPECT_EQ(CallBuiltin("weak_ref_any_alive", {list, Real(5)}).Kind(), VALUE_UNDEFINED);
  static_cast<CWeakRef*>(weak.obj)->SetTarget(nullptr);
  EXPECT_EQ(CallBuiltin("weak_ref_alive", {weak}).real, 0);
  EXPECT_EQ(CallBuiltin("weak_ref_any_alive", {list, Real(-1), Real(2)}).real, 0);
  EXPECT_EQ(ErrorOf([] { CallBuiltin("weak_ref_create", {Real(1)}); }),
            "invalid argument passed to weak_ref_create");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("weak_ref_any_alive", {Real(1)}); }),
            "first argument to weak_ref_any_alive is not an array");
  EXPECT_EQ(ErrorOf([] { CallBuiltin("weak_ref_any_alive", {ArrayOf({})}); }),
            "array passed to weak_ref_any_alive is invalid");
}

// Methods need the scripts and registry of a loaded module.
class MethodTest : public CodeFixture {
 protected:
  void TearDown() override {
    Builtins_Shutdown();
    CodeFixture::TearDown();
  }
  static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, args); }
};

constexpr double kAdd2 = 100004;  // script index 4 of the test module

TEST_F(MethodTest, MethodOfAScript) {
  RValue m = Call("method", {Undefined(), Real(kAdd2)});
  ASSERT_EQ(m.Kind(), VALUE_OBJECT);
  EXPECT_STREQ(m.obj->className, "method");
  EXPECT_EQ(Call("is_method", {m}).real, 1);
  EXPECT_EQ(StrOf(Call("instanceof", {m})), "function");
  EXPECT_EQ(Call("method_get_self", {m}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("method_get_index", {m}).real, kAdd2);
  RValue two = Real(2), three = Real(3);
  RValue* argv[] = {&two, &three};
  RValue result;
  Method_Call(Global(), Global(), result, 2, m, argv);
  EXPECT_EQ(RValue_ToReal(result), 5);
  // Bound to a struct, and explicitly unbound with -16.
  RValue s;
  RValue_NewStruct(s);
  RValue bound = Call("method", {s, Real(kAdd2)});
  RValue self = Call("method_get_self", {bound});
  ASSERT_EQ(self.Kind(), VALUE_OBJECT);
  EXPECT_EQ(self.obj, s.obj);
  EXPECT_EQ(Call("method_get_self", {Call("method", {Real(-16), Real(kAdd2)})}).Kind(),
            VALUE_UNDEFINED);
  EXPECT_EQ(ErrorOf([&] {
              Call("method", {Real(123456), Real(kAdd2)});
            }),
            "Unable to find instance for id 123456");
  // Ids that name nothing leave the result unwritten.
  EXPECT_EQ(Call("method", {Undefined(), Real(-1)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("method", {Undefined(), Real(100099)}).Kind(), VALUE_UNDEFINED);
  // A method of a method's function keeps the script.
  RValue again = Call("method", {Undefined(), m});
  EXPECT_EQ(Call("method_get_index", {again}).real, kAdd2);
}

TEST_F(MethodTest, MethodOfABuiltin) {
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("test_add", &id));
  RValue m = Call("method", {Undefined(), Real(id)});
  ASSERT_EQ(m.Kind(), VALUE_OBJECT);
  EXPECT_STREQ(m.obj->className, "Function");
  EXPECT_EQ(Call("method_get_index", {m}).real, id);
  EXPECT_EQ(Call("method_get_self", {m}).Kind(), VALUE_UNDEFINED);
}

TEST_F(MethodTest, RegistrationTakesConsecutiveIndices) {
  int32_t before = Function_GetCount();
  Function_Math_Register();
  int32_t count = 0;
  const BuiltinListEntry* list = Function_MathList(&count);
  ASSERT_EQ(Function_GetCount(), before + count);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    BuiltinRoutine routine = nullptr;
    int32_t arguments = -9;
    Function_GetInfo(before + i, &name, &routine, &arguments);
    EXPECT_STREQ(name, list[i].name);
    EXPECT_EQ(routine, list[i].routine);
    EXPECT_EQ(arguments, list[i].argumentCount);
  }
  int32_t id = -1;
  ASSERT_TRUE(Function_FindByName("point_direction", &id));
  RValue args[4] = {Real(0), Real(0), Real(0), Real(10)};
  RValue* pointers[] = {&args[0], &args[1], &args[2], &args[3]};
  RValue result;
  Function_CallByIndex(Global(), Global(), result, 4, id, pointers);
  EXPECT_EQ(result.real, 270);
  int32_t vars = Function_GetCount();
  Function_Variable_Register();
  EXPECT_EQ(Function_GetCount(), vars + 16);
}

}  // namespace
