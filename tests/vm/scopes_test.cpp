// Variable scopes on containers, Locals chains, the scope chain, argument and static
// variables; the delete form of pop; the array and static instructions of the 0xFF family.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/function.h"
#include "runtime/js_object.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "runtime/variable_slot.h"
#include "vm/support/vm_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace scopes_test {

namespace {

std::string Describe(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
      return "real " + std::to_string(static_cast<int64_t>(v.real));
    case VALUE_BOOL:
      return v.real != 0 ? "bool true" : "bool false";
    case VALUE_STRING:
      return std::string("string ") + RValue_StringOrEmpty(v);
    case VALUE_ARRAY:
      return "array " + std::to_string(v.arr != nullptr ? v.arr->length : -1);
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_UNSET:
      return "unset";
    default:
      return "kind " + std::to_string(v.Kind());
  }
}

void B_Pointer(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  result.kind = VALUE_PTR;
  result.ptr = &result;  // any address: the interpreter must refuse it
}

// A program and its result (an expected "error: text" is found inside the error).
struct Case {
  std::string program;
  std::string expected;
};

class Scopes : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Register("pointer", B_Pointer, 0);
    RValue_NewStruct(self_);
    // The global object has direct slots, as the loader makes it.
    global_.kind = VALUE_OBJECT;
    global_.obj = KZObjectBase_Allocate(4, VALUE_UNSET, OBJECT_STRUCT, true);
    Variable_SetGlobalObject(global_.obj);
  }
  void TearDown() override {
    Variable_SetGlobalObject(nullptr);
    self_.Free();
    global_.Free();
    VMFixture::TearDown();
  }

  // The block's result (or "error: <text>") run with the struct as self.
  std::string Eval(const std::string& text, int32_t locals = 2,
                   std::vector<RValue>* args = nullptr) {
    VMCode* code = Code(text, 0, locals);
    try {
      RValue r;
      VM_ExecuteCode(code, reinterpret_cast<CInstance*>(self_.obj), nullptr, &r,
                     args != nullptr ? static_cast<int32_t>(args->size()) : 0,
                     args != nullptr ? args->data() : nullptr);
      std::string d = Describe(r);
      r.Free();
      return d;
    } catch (const KZTKLException& e) {
      return std::string("error: ") + e.Message();
    }
  }

  // A result equals `expected`; an expected "error: text" is found inside the error.
  static void Expect(const std::string& got, const std::string& expected,
                     const std::string& program) {
    if (expected.rfind("error: ", 0) == 0 && got.rfind("error: ", 0) == 0)
      EXPECT_NE(got.find(expected.substr(7)), std::string::npos) << program << "\n -> " << got;
    else
      EXPECT_EQ(got, expected) << program;
  }

  RValue self_, global_;
};

TEST_F(Scopes, ReadsAndStoresInEachScope) {
  const int32_t argument1 = Variable_FindBuiltin("argument_relative") + 3;
  ASSERT_GE(argument1, 3);
  const Case cases[] = {
      // -6 and -8 store to self when the id is no declared global; -1 reads it back.
      {"push.i 5\npop.v.i globalorself 100007\npush.v self 100007\nret.v", "real 5"},
      {"push.i 6\npop.v.i localfirst 100007\npush.v self 100007\nret.v", "real 6"},
      // -8 reads the Locals slot first, then self.
      {"push.i 7\npop.v.i self 100001\npush.v localfirst 100001\nret.v", "real 7"},
      {"push.i 7\npop.v.i self 100001\npush.i 8\npop.v.i local 1\npush.v localfirst 100001\nret.v",
       "real 8"},
      // -12 reads and stores the first Locals object holding a set slot; unset fails the store.
      {"push.i 9\npop.v.i local 1\npush.i 10\npop.v.i chain 100001\npush.v chain 100001\nret.v",
       "real 10"},
      {"push.i 10\npop.v.i chain 100001\nexit.e",
       "error: Pop :: Execution Error - Variable set failed"},
      // -11 goes through the global scope chain.
      {"push.i 11\npop.v.i scopechain 100003\npush.v scopechain 100003\nret.v", "real 11"},
      // -9: a struct container on the stack.
      {"push.i 12\npush.i.e -1\nconv.i.v\npop.v.i container 100004\npush.v self 100004\nret.v",
       "real 12"},
      {"push.i 13\npop.v.i self 100004\npush.i.e -1\nconv.i.v\npush.v container 100004\nret.v",
       "real 13"},
      {"push.i 14\npush.v arg 0\npop.v.i container 100004\nexit.e", "error: Variable"},
      // -15: argument0, argument1 ... of the running call.
      {"push.v argvar " + std::to_string(argument1) + "\nret.v", "string second"},
      {"push.s \"new\"\nconv.s.v\npop.v.v argvar " + std::to_string(argument1) +
           "\npush.v arg 1\nret.v",
       "string new"},
      {"push.v argvar " + std::to_string(argument1 + 5) + "\nret.v",
       "error: not set before reading it."},
      // -16: the function's static variables, and the static-initialisation pair.
      {"push.i 15\npop.v.i static 100002\npush.v static 100002\nret.v", "real 15"},
      {"isstaticok\nret.b", "bool false"},
      {"setstatic\nisstaticok\nret.b", "bool true"},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = {RValue_String("first"), RValue_String("second")};
    std::string got = Eval(c.program, 2, &args);
    Expect(got, c.expected, c.program);
    for (RValue& a : args)
      a.Free();
  }
}

TEST_F(Scopes, KeyedContainers) {
  RValue array;
  array.kind = VALUE_ARRAY;
  array.arr = Array_New(1);
  std::vector<RValue> args = {array, RValue_String("name")};
  // Element 3 of an array container grows it; then read back through the same scope.
  EXPECT_EQ(Eval("push.i 21\npush.i 3\nconv.i.v\npush.v arg 0\npop.v.i keyed 0\n"
                 "push.i 3\nconv.i.v\npush.v arg 0\npush.v keyed 0\nret.v",
                 2, &args),
            "real 21");
  EXPECT_EQ(array.arr->length, 4);
  // A struct container takes the key's text as the member name.
  RValue structValue;
  structValue.CopyFrom(self_);
  args.push_back(structValue);
  args.push_back(RValue());  // arg 3: undefined
  EXPECT_EQ(Eval("push.i 22\npush.v arg 1\npush.v arg 2\npop.v.i keyed 0\n"
                 "push.v arg 1\npush.v arg 2\npush.v keyed 0\nret.v",
                 2, &args),
            "real 22");
  // Undefined and unset containers cannot be resolved.
  EXPECT_NE(Eval("push.v arg 1\npush.v arg 3\npush.v keyed 0\nret.v", 2, &args)
                .find("cannot be resolved."),
            std::string::npos);
  EXPECT_NE(Eval("push.i 1\npush.v arg 1\npush.d 4\nconv.d.v\npop.v.i keyed 0\nexit.e", 2, &args)
                .find("cannot be resolved."),
            std::string::npos);
  for (RValue& a : args)
    a.Free();
}

TEST_F(Scopes, DeleteForms) {
  const Case cases[] = {
      // A configurable chain slot is deleted; a plain one (no attribute) is kept.
      {"push.i 1\npop.v.i local 1\npop.v.~ chain 100001\nret.v", "bool false"},
      {"pop.v.~ local 1\nret.v", "bool false"},
      {"pop.v.u chain 100001\npop.v.~ local 1\nret.v", "bool true"},
      {"pop.v.~ arg 0\nret.v", "bool false"},
      {"pop.v.~ self 100001\nret.v", "bool false"},
      {"push.i.e -1\nconv.i.v\npop.v.~ container 100001\nret.v", "bool false"},
      // -12 with an undefined type declares the local: it reads undefined, not unset.
      {"pop.v.u chain 100001\npush.l.v local 1\nret.v", "undefined"},
  };
  for (const Case& c : cases)
    Expect(Eval(c.program), c.expected, c.program);
  VM_SetObjectRuntime(true);
  // An unset container throws before anything is deleted.
  Expect(Eval("push.v localfirst 100001\npop.v.~ container 100001\nret.v"),
         "error: Cannot find variable to delete", "unset container");
}

TEST_F(Scopes, ArrayInstructions) {
  RValue array;
  array.kind = VALUE_ARRAY;
  array.arr = Array_New(0);
  std::vector<RValue> args = {array};
  // a[2][3] = "x", then a[2][3] and a[2] read back.
  EXPECT_EQ(Eval("push.s \"x\"\nconv.s.v\npush.v arg 0\npush.i 2\npushac\npush.i 3\npopaf\n"
                 "push.v arg 0\npush.i 2\npushaf\npush.i 3\npushaf\nret.v",
                 2, &args),
            "string x");
  ASSERT_EQ(array.arr->length, 3);
  EXPECT_EQ(Describe(array.arr->items[2]), "array 4");
  // Two levels of pushac reach a[0][1][2].
  EXPECT_EQ(
      Eval("push.i 7\nconv.i.v\npush.v arg 0\npush.i 0\npushac\npush.i 1\npushac\npush.i 2\npopaf\n"
           "push.v arg 0\npush.i 0\npushaf\npush.i 1\npushaf\npush.i 2\npushaf\nret.v",
           2, &args),
      "real 7");
  // A growing for-write push of local 0's element 1 makes the local an array and gives the
  // element's place, which popaf writes through.
  EXPECT_EQ(Eval("push.i 9\nconv.i.v\npush.i 1\npush.v 0xB0000000 imm=-7\npush.i 2\npopaf\n"
                 "push.l.v local 0\npush.i 1\npushaf\npush.i 2\npushaf\nret.v"),
            "real 9");
  const Case failures[] = {
      {"push.d 1\nconv.d.v\npush.i 0\npushac\nexit.e", "variable is not an array"},
      {"push.v arg 0\npush.i -1\npushac\nexit.e", "Variable Index [-1] out of range [3]"},
      {"push.i 1\nconv.i.v\npush.v arg 0\npush.i 0\npopaf\nexit.e", "Array setup incorrect"},
      {"push.i 1\nconv.i.v\ncall.i pointer argc=0\npush.i 0\npopaf\nexit.e",
       "Array setup incorrect"},
      {"push.v arg 0\npush.i 9\npushaf\nret.v", "Variable Index [9] out of range [3]"},
      {"break imm=-9\nexit.e", "Unhandled break instruction 0000fff7"},
  };
  for (const Case& c : failures) {
    std::string got = Eval(c.program, 2, &args);
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.program << "\n -> " << got;
  }
  for (RValue& a : args)
    a.Free();
}

}  // namespace

}  // namespace scopes_test
