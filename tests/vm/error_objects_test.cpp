// Error objects of the object runtime and their way through try and catch.
#include <gtest/gtest.h>

#include <string>

#include "runtime/function.h"
#include "runtime/gc.h"
#include "runtime/js_object.h"
#include "runtime/js_runtime.h"
#include "runtime/object.h"
#include "runtime/variable_slot.h"
#include "vm/support/vm_fixture.h"

namespace {

void B_ThrowType(RValue&, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("boom"); }
void B_Seven(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(7); }
void B_Nothing(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result.Free(); }
// A struct without members or prototype: it has no primitive value, so no conversion to a
// number takes it.
void B_NoObject(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  result.Free();
  result.kind = VALUE_OBJECT;
  result.obj = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
}

struct Exited {
  int code;
};
[[noreturn]] void ThrowExit(int code) { throw Exited{code}; }

class ErrorObjects : public vmtest::VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Register("throw_type", B_ThrowType, 0);
    Function_Register("seven", B_Seven, 1);
    Function_Register("nothing", B_Nothing, 1);
    Function_Register("no_object", B_NoObject, 0);
    KZObjectBase* global = KZObjectBase_Allocate(0, VALUE_UNSET, OBJECT_STRUCT, false);
    Variable_SetGlobalObject(global);
    GC_AddRoot(global);
    JS_InitPrototypes();
    VM_SetObjectRuntime(true);
  }
  void TearDown() override {
    Error_SetExitHook(nullptr);
    JS_ShutdownRuntime();
    Object_Hooks() = ObjectRuntimeHooks{};
    Function_Hooks() = FunctionHooks{};
    VMFixture::TearDown();
  }

  // Calls a global error constructor and converts the error to text.
  static std::string Text(const char* constructor, const char* message, bool clearName = false) {
    RValue function;
    JS_GetPropertyValue(JS_State().globalObject, function, constructor);
    EXPECT_EQ(function.Kind(), VALUE_OBJECT) << constructor;
    RValue args[1] = {RValue_String(message != nullptr ? message : "")};
    RValue error;
    JS_CallFunction(nullptr, nullptr, error, function.obj, message != nullptr ? 1 : 0, args);
    if (clearName) JS_SetMember(error.obj, "name", RValue_String(""), 0);
    RValue text;
    F_JS_ToString(text, error);
    return RValue_StringOrEmpty(text);
  }

  std::string Eval(const std::string& program) {
    try {
      RValue r = Run(Code(program));
      RValue text;
      F_JS_ToString(text, r);
      return RValue_StringOrEmpty(text);
    } catch (const KZTKLException& e) {
      return std::string("error: ") + e.Message();
    }
  }
};

TEST_F(ErrorObjects, ConvertToNameAndMessage) {
  EXPECT_EQ(Text("Error", nullptr), "Error");
  EXPECT_EQ(Text("RangeError", "m"), "RangeError: m");
  EXPECT_EQ(Text("RangeError", "m", true), "m");
  EXPECT_EQ(Text("URIError", ""), "URIError");
}

TEST_F(ErrorObjects, ThrownErrorsAreCaughtOrReported) {
  EXPECT_EQ(Eval("push.i.e -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ argc=2\npopz.v\n"
                 "call.i throw_type argc=0\npopz.v\npush.e 1\nret.i\n"
                 "catch: ret.v\n"),
            "TypeError: boom");
  EXPECT_EQ(Eval("call.i throw_type argc=0\n"), "error: Unable to find a handler for exception TypeError: boom\n\n");
  Object_Hooks().objectRuntime = false;
  EXPECT_EQ(Eval("call.i throw_type argc=0\n"), "error: boom");
}

// | and ^ in the object runtime's mode name the side whose conversion failed.
TEST_F(ErrorObjects, BitwiseOrAndXorNameTheSideThatFailed) {
  const struct {
    const char* op;
    bool leftFails;
    const char* text;
  } cases[] = {{"or", true, "DoOr - could not convert lhs expr to a number"},
               {"or", false, "DoOr - could not convert rhs expr to a number"},
               {"xor", true, "DoXor - could not convert lhs expr to a number"},
               {"xor", false, "DoXor - could not convert rhs expr to a number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string number = "push.e 1\nconv.i.v\n", none = "call.i no_object argc=0\n";
    const std::string program = (c.leftFails ? none + number : number + none) +
                                std::string(c.op) + ".v.v mode=1\nret.v\n";
    EXPECT_NE(Eval(program).find(std::string("TypeError: ") + c.text), std::string::npos)
        << Eval(program);
  }
}

TEST_F(ErrorObjects, UnhandledExceptionHandlerChoosesTheExitCode) {
  BuiltinRoutine install = JS_FindInternalFunction("exception_unhandled_handler");
  ASSERT_NE(install, nullptr);
  auto installId = [&](const char* name) {
    int32_t id = -1;
    Function_FindByName(name, &id);
    RValue arg = RValue_Real(id), result;
    install(result, nullptr, nullptr, 1, &arg);
  };
  auto exitCode = [&]() {
    Error_SetExitHook(ThrowExit);
    try {
      Error_ReportUnhandledException(RValue_Real(5));
    } catch (const Exited& e) {
      return e.code;
    }
    return -1;
  };
  auto errorOf = [&](RValue arg) -> std::string {
    RValue result;
    try {
      install(result, nullptr, nullptr, 1, &arg);
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  };
  EXPECT_EQ(errorOf(RValue_String("x")), "argument needs to be callable");
  EXPECT_EQ(errorOf(RValue_Real(-1)), "attempting to call invalid function with script index -1");
  // The report suppresses later errors: it comes last.
  installId("seven");
  EXPECT_EQ(exitCode(), 7);
  installId("nothing");
  EXPECT_EQ(exitCode(), 1);

}

}  // namespace
