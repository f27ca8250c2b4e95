// Calls of script function objects, from the call instruction and from native code (`new`):
// bound arguments first, padding to "length", the Arguments object in Locals slot 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "vm/support/vm_fixture.h"

namespace {

std::vector<std::string> g_seen;
KZObjectBase* g_self = nullptr;

std::string Describe(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
      return std::to_string(static_cast<int64_t>(v.real));
    case VALUE_UNDEFINED:
      return "undefined";
    case VALUE_OBJECT: {
      // An Arguments object: its "length" and the number of its elements.
      RValue length;
      JS_GetPropertyValue(v.obj, length, "length");
      RValue* store = v.obj->FindVariable(1);
      std::string text =
          "arguments length " + std::to_string(static_cast<int64_t>(RValue_ToReal(length))) +
          " elements " +
          std::to_string(store != nullptr && store->Kind() == VALUE_OBJECT ? store->obj->slotCount
                                                                           : 0);
      length.Free();
      return text;
    }
    default:
      return "kind " + std::to_string(v.Kind());
  }
}

void B_Seen(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  g_seen.push_back(argc > 0 ? Describe(args[0]) : "none");
  g_self = reinterpret_cast<KZObjectBase*>(self);
  result.Free();
}

class FunctionCalls : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Register("seen", B_Seen, 1);
    g_seen.clear();
    g_self = nullptr;
    VM_SetObjectRuntime(true);
  }
  void TearDown() override {
    function_.Free();
    VMFixture::TearDown();
  }

  // A function object over a script whose block is `body`, with "length" = length.
  KZObjectBase* Function(const std::string& body, int32_t length, uint32_t flags, int32_t locals) {
    VMCode* code = Code(body, 0, locals);
    code->flags = flags;
    int32_t index = AddScript("fn", code);
    RValue_NewScriptRef(function_);
    auto* ref = static_cast<CScriptRef*>(function_.obj);
    ref->script = Script_GetByIndex(index);
    JS_SetMember(ref, "length", RValue_Real(length), PROPERTY_CONFIGURABLE);
    return ref;
  }

  RValue function_;
};

TEST_F(FunctionCalls, ThreeArgumentFunctionCalledWithOne) {
  // The body sees three arguments and an Arguments object of length 1 with three elements.
  Function(
      "push.v arg 0\ncall.i seen argc=1\npopz.v\npush.v arg 2\ncall.i seen argc=1\npopz.v\n"
      "push.l.v local 0\ncall.i seen argc=1\npopz.v\nexit.e\n",
      3, /*uses arguments*/ 1, 1);
  std::vector<RValue> args = {function_};
  RValue r;
  VM_ExecuteCode(
      Code("push.i 5\nconv.i.v\npush.i.e -1\nconv.i.v\npush.v arg 0\ncall.v argc=1\nret.v\n"),
      nullptr, nullptr, &r, 1, args.data());
  EXPECT_EQ(g_seen, (std::vector<std::string>{"5", "undefined", "arguments length 1 elements 3"}));
  // `new` (from native code) runs the same call and takes slot 0 as the prototype.
  g_seen.clear();
  RValue proto;
  RValue_NewStruct(proto);
  *function_.obj->GetOrCreateVariable(0) = proto;
  RValue made;
  RValue one = RValue_Real(1);
  JS_ScriptFunction_Construct(made, function_.obj, nullptr, 1, &one);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"1", "undefined", "arguments length 1 elements 3"}));
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  EXPECT_EQ(made.obj->prototype, proto.obj);
  EXPECT_EQ(g_self, made.obj);
  made.Free();
  proto.Free();
  args[0].Free();
}

TEST_F(FunctionCalls, BoundSelfAndArgumentsComeFirst) {
  Function(
      "push.v arg 0\ncall.i seen argc=1\npopz.v\npush.v arg 1\ncall.i seen argc=1\npopz.v\n"
      "push.v arg 2\ncall.i seen argc=1\npopz.v\nexit.e\n",
      0, 0, 0);
  auto* ref = static_cast<CScriptRef*>(function_.obj);
  RValue bound;
  RValue_NewStruct(bound);
  ref->boundSelf = bound;
  RValue boundArgs;
  JS_NewArrayObject(boundArgs, 2);
  JS_Array_SetElement(JS_ArrayElementStore(boundArgs.obj), 0, RValue_Real(10));
  JS_Array_SetElement(JS_ArrayElementStore(boundArgs.obj), 1, RValue_Real(20));
  JS_SetMember(ref, "[[BoundArgs]]", boundArgs, 0);
  std::vector<RValue> args = {function_};
  RValue r;
  VM_ExecuteCode(
      Code("push.i 5\nconv.i.v\npush.i.e -1\nconv.i.v\npush.v arg 0\ncall.v argc=1\nret.v\n"),
      nullptr, nullptr, &r, 1, args.data());
  EXPECT_EQ(g_seen, (std::vector<std::string>{"10", "20", "5"}));
  EXPECT_EQ(g_self, bound.obj);
  boundArgs.Free();
  bound.Free();
  args[0].Free();
}

TEST_F(FunctionCalls, TheSelfItemSelectsTheCallsSelf) {
  Function("push.e 1\nconv.i.v\ncall.i seen argc=1\npopz.v\nexit.e\n", 0, 0, 0);
  RValue other;
  RValue_NewStruct(other);
  std::vector<RValue> args = {function_};
  VMCode* viaOther = Code("push.i.e -2\nconv.i.v\npush.v arg 0\ncall.v argc=0\nret.v\n");
  RValue r;
  VM_ExecuteCode(viaOther, nullptr, reinterpret_cast<CInstance*>(other.obj), &r, 1, args.data());
  EXPECT_EQ(g_self, other.obj);
  VMCode* none = Code("push.i 55\nconv.i.v\npush.v arg 0\ncall.v argc=0\nret.v\n");
  try {
    VM_ExecuteCode(none, nullptr, nullptr, &r, 1, args.data());
    ADD_FAILURE() << "no instance 55";
  } catch (const KZTKLException& e) {
    EXPECT_NE(std::string(e.Message()).find("Unable to get object for index 55"), std::string::npos);
  }
  other.Free();
  args[0].Free();
}

}  // namespace

namespace {

TEST_F(FunctionCalls, BlocksSharingABodyStartAtTheirOffset) {
  const char* body =
      "b end\n"                             // 0: the script's own code skips its function
      "back: push.e 21\nconv.i.v\nret.v\n"  // 4
      "inner: b back\n"                     // 16: the function branches before its start
      "end: push.e 1\nconv.i.v\nret.v\n";   // 20
  VMCode* outer = Code(body);
  outer->origin = 1;
  VMCode* inner = Code(body);
  inner->origin = 1;
  inner->start = 16;
  RValue r = Run(inner);
  EXPECT_EQ(Describe(r), "21");
  r = Run(outer);
  EXPECT_EQ(Describe(r), "1");
  VMCode* bad = Code(body);
  bad->start = 6;
  EXPECT_NE(ErrorOf(bad).find("the start is not an instruction"), std::string::npos);
  // The container of a function is the last script that starts the same body at offset 0.
  AddScript("other", Code(body));
  int32_t container = AddScript("outer", outer);
  AddScript("inner", inner);
  EXPECT_EQ(Script_FindContainer("inner"), Script_GetByIndex(container));
  EXPECT_EQ(Script_FindContainer("outer"), Script_GetByIndex(container));
  EXPECT_EQ(Script_FindContainer("missing"), nullptr);
  // The name rules name a function's locals from its container's table.
  ASSERT_NE(Variable_NameContext().findScriptContainer, nullptr);
  EXPECT_STREQ(Variable_NameContext().findScriptContainer("inner"), "outer");
}

}  // namespace
