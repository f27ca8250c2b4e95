// Running assembled programs: loops and calls, the instruction families,
// script exceptions, and malformed code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/builtin_vars.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/function.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "vm/support/vm_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace interpreter_test {

namespace {

using vmtest::VMFixture;

std::vector<std::string> g_recorded;
int g_pumps = 0;
VMCode* g_nestedCode = nullptr;

std::string Describe(const RValue& v) {
  char text[128];
  switch (v.Kind()) {
    case VALUE_REAL:
      if (std::isnan(v.real)) return "real nan";
      if (v.real == 0 && std::signbit(v.real)) return "real -0";
      std::snprintf(text, sizeof text, "real %.17g", v.real);
      return text;
    case VALUE_BOOL: return v.real != 0 ? "bool true" : "bool false";
    case VALUE_STRING: return std::string("string ") + RValue_StringOrEmpty(v);
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    default: return "kind " + std::to_string(v.Kind());
  }
}

void B_Twice(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  result = RValue_Real(argc > 0 ? 2 * RValue_ToReal(args[0]) : 0);
}
void B_Record(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  g_recorded.push_back(argc > 0 ? Describe(args[0]) : "none");
  result.Free();
}
void B_Boom(RValue&, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowValue(RValue_Real(42)); }
void B_Fail(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Error_Runtime("plain failure"); }
// Runs the shared inner block in a frame of its own.
void B_Nested(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
  VM_ExecuteCode(g_nestedCode, self, other, &result, 0, nullptr);
}
bool Extension(int32_t index, int32_t argc, RValue* args, RValue* result) {
  if (index != 0) return false;
  *result = RValue_Real(1000 + (argc > 0 ? RValue_ToReal(args[0]) : 0));
  return true;
}

class Interpreter : public VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    Function_Register("twice", B_Twice, 1);
    Function_Register("record", B_Record, 1);
    Function_Register("boom", B_Boom, 0);
    Function_Register("fail", B_Fail, 0);
    Function_Register("nested", B_Nested, 0);
    g_recorded.clear();
    g_pumps = 0;
    VM_SetExtensionHook(Extension);
  }

  // The result of a block, or "error: <text>". Every block runs in the fast loop and again in
  // the checked loop (a debugger server present): both must answer alike.
  std::string Eval(const std::string& text, int32_t arguments = 0, int32_t locals = 0) {
    VMCode* code = Code(text, arguments, locals);
    const std::vector<std::string> before = g_recorded;
    std::string fast = EvalOnce(code);
    const std::vector<std::string> recorded = g_recorded;
    g_recorded = before;
    VMDebugLink link;
    link.serverExists = [] { return true; };
    VM_SetDebugLink(link);
    std::string checked = EvalOnce(code);
    VM_SetDebugLink({});
    EXPECT_EQ(fast, checked) << text;
    EXPECT_EQ(recorded, g_recorded) << text;
    return fast;
  }

  std::string EvalOnce(VMCode* code) {
    try {
      RValue r = Run(code);
      std::string d = Describe(r);
      r.Free();
      return d;
    } catch (const KZTKLException& e) {
      return std::string("error: ") + e.Message();
    }
  }

  struct Case {
    const char* program;
    const char* expected;
  };
  void Table(const std::vector<Case>& cases, int32_t arguments = 1, int32_t locals = 1) {
    for (const Case& c : cases) EXPECT_EQ(Eval(c.program, arguments, locals), c.expected) << c.program;
  }
};

TEST_F(Interpreter, LoopSumCallsBuiltinAndScript) {
  int32_t inc = AddScript("inc", Code("push.v arg 0\npush.i.e 1\nadd.i.v\nret.v\n", 1));
  char program[1024];
  std::snprintf(program, sizeof program,
                "push.e 0\nconv.i.v\npop.v.v local 0\n"
                "push.e 0\nconv.i.v\npop.v.v local 1\n"
                "loop: push.l.v local 1\npush.i.e 10\nset.i.v kind=1\nbf done\n"
                "push.l.v local 0\npush.l.v local 1\nadd.v.v\npop.v.v local 0\n"
                "push.l.v local 1\ncall.i %d argc=1\npop.v.v local 1\nb loop\n"
                "done: push.l.v local 0\ncall.i twice argc=1\nret.v\n",
                100000 + inc);
  EXPECT_EQ(Eval(program, 0, 2), "real 90");
}

TEST_F(Interpreter, ScriptCallLevels) {
  AddScript("noret", Code("push.i.e 5\npopz.i\n"));                   // 100000
  AddScript("third", Code("push.v arg 2\nret.v\n", 3));               // 100001
  AddScript("count", Code("push.v arg 1\nret.v\n", 1));               // 100002
  AddScript("self_call", Code("call.i 100003 argc=0\nret.v\n"));      // 100003
  Table({
      {"call.i 100000 argc=0\nret.v", "real 0"},
      {"push.e 7\nconv.i.v\ncall.i 100001 argc=1\nret.v", "undefined"},
      // More arguments than declared are all passed.
      {"push.e 8\nconv.i.v\npush.e 7\nconv.i.v\ncall.i 100002 argc=2\nret.v", "real 8"},
      // 499999 takes the script from argument 0.
      {"push.e 8\nconv.i.v\npush.e 9\nconv.i.v\npush.i 100002\nconv.i.v\ncall.i 499999 argc=3\nret.v",
       "real 8"},
      {"push.e 3\nconv.i.v\ncall.i 500000 argc=1\nret.v", "real 1003"},
      // An extension id the hook cannot call gives undefined, no error.
      {"call.i 500001 argc=0\nret.v", "undefined"},
      {"call.i 100050 argc=0\nret.v", "error: call to non-existent script\n"},
      {"call.i 100003 argc=0\nret.v", "error: script calls nested deeper than 4096 levels"},
  });
  // Without an extension library an extension id is an invalid function.
  VM_SetExtensionHook(nullptr);
  const std::string error = Eval("call.i 500000 argc=0\nret.v");
  EXPECT_EQ(error.rfind("error: ", 0), 0u) << error;
  EXPECT_NE(error.find("attempting to call invalid function with script index 500000"),
            std::string::npos)
      << error;
}

TEST_F(Interpreter, CallsThroughValues) {
  int32_t twice = -1;
  ASSERT_TRUE(Function_FindByName("twice", &twice));
  char program[256];
  std::snprintf(program, sizeof program,
                "push.e 21\nconv.i.v\npush.e -1\nconv.i.v\npush.i %d\nconv.i.v\ncall.v argc=1\nret.v", twice);
  EXPECT_EQ(Eval(program), "real 42");
  EXPECT_EQ(Eval("push.e -1\nconv.i.v\npush.e -1\nconv.i.v\ncall.v argc=0\nret.v"),
            "error: attempting to call invalid function with script index -1");
  EXPECT_EQ(Eval("push.e 1\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.v argc=0\nret.v"), "error: Invalid callv target #2");
}

TEST_F(Interpreter, ArgumentsComeBackAsTheCodeLeftThem) {
  VMCode* code = Code("push.s \"changed\"\nconv.s.v\npop.v.v arg 0\npush.v arg 2\nret.v\n", 3);
  RValue args[2] = {RValue_String("first"), RValue_Real(2)};
  RValue r = Run(code, 2, args);
  EXPECT_EQ(Describe(r), "undefined");
  EXPECT_EQ(Describe(args[0]), "string changed");
  EXPECT_EQ(Describe(args[1]), "real 2");
  args[0].Free();
}

TEST_F(Interpreter, CallWithAFullStackGrowsTheBlockAndTheCallerGoesOn) {
  AddScript("inc", Code("push.v arg 0\npush.i.e 1\nadd.i.v\nret.v\n", 1));
  // 2100 values fill more than the first 32 KB block, a call is made, then
  // every value is summed: the caller's items survived the moves.
  EXPECT_EQ(Eval("push.i 0\npop.v.i local 0\n"
                 "fill: push.l.v local 0\npush.i 2100\nset.i.v kind=1\nbf filled\n"
                 "push.l.v local 0\npush.l.v local 0\npush.i.e 1\nadd.i.v\npop.v.v local 0\nb fill\n"
                 "filled: push.e 7\nconv.i.v\ncall.i 100000 argc=1\npopz.v\n"
                 "push.i 0\npop.v.i local 0\npush.e 0\nconv.i.v\n"
                 "sum: push.l.v local 0\npush.i 2100\nset.i.v kind=1\nbf summed\n"
                 "add.v.v\npush.l.v local 0\npush.i.e 1\nadd.i.v\npop.v.v local 0\nb sum\n"
                 "summed: ret.v\n",
                 0, 1),
            "real 2203950");
}

TEST_F(Interpreter, ArithmeticInstructions) {
  Table({
      {"push.d 1.5\npush.s \"2.9\"\nadd.s.d\nret.d", "real 3.5"},
      {"push.s \"a\"\npush.d 1\nadd.d.s\nret.d", "error: DoAdd :: Execution Error"},
      {"push.s \"a\"\npush.d 1\nadd.d.s mode=1\nret.v", "string a1"},
      {"push.i.e 3\npush.s \"ab\"\nmul.s.i\nret.s", "string ababab"},
      {"push.i.e 0\npush.s \"ab\"\nmul.s.i\nret.s", "string "},
      {"push.i.e -2\npush.s \"ab\"\nmul.s.i\nret.s", "string "},
      {"push.d 7.9\npush.d 2.5\nrem.d.d\nret.d", "real 3"},
      {"push.d 7.9\npush.d 0.7\nrem.d.d\nret.d", "error: DoRem :: Divide by zero"},
      {"push.d 7\npush.d 1e-11\nmod.d.d\nret.d", "error: DoMod :: Divide by zero"},
      {"push.i.e 7\npush.i.e 0\nmod.i.i\nret.i", "error: DoMod :: Divide by zero"},
      {"push.i.e 7\npush.i.e 0\ndiv.i.i\nret.i", "error: DoDiv :: Divide by zero"},
      {"push.d 5\npush.d inf\nmod.d.d mode=1\nret.v", "real 5"},
      {"push.d -0\npush.d 3\nmod.d.d mode=1\nret.v", "real -0"},
      {"push.d 5\npush.d 0\nmod.d.d mode=1\nret.v", "real nan"},
      {"push.d -8\npush.d 1\nshr.d.d\nret.d", "real 1.8446744073709552e+19"},
      {"push.d nan\nneg.d mode=1\nret.v", "real nan"},
      {"push.d 0\nneg.d mode=1\nret.v", "real -0"},
      {"push.f 1\npush.f 2\nsub.f.f\nret.d", "error: DoSub:: Execution Error"},
      {"push.v arg 0\npush.d 2\nmul.d.v\nret.v", "error: undefined value"},
      {"push.v arg 0\npush.d 2\nsub.d.v\nret.v", "error: DoSub :2: undefined value"},
      {"push.s \"zz\"\npush.d 2\nsub.d.s\nret.d", "error: unable to convert string \"zz\" to float"},
      {"push.i -2147483648\npush.i -1\ndiv.i.i\nret.i", "real -2147483648"},
      {"push.i -2147483648\npush.i -1\nrem.i.i\nret.i", "real -2147483648"},
      {"push.i -2147483648\npush.i -1\nmod.i.i\nret.i", "real 0"},
      {"push.l -9223372036854775808\npush.l -1\ndiv.l.l\nret.l", "real -9.2233720368547758e+18"},
      {"push.i 2147483647\npush.i.e 1\nadd.i.i\nret.i", "real -2147483648"},
      {"push.i.e 5\npush.i.e 3\nand.i.i\nret.i", "real 1"},
      {"push.b true\npush.b false\nor.b.b\nret.b", "bool true"},
      {"push.i.e -1\npush.i.e 28\nshr.i.i x\nret.i", "real 2147483647"},
      {"push.i.e 6\nnot.i\nret.i", "real -7"},
      // String values give up their text once.
      {"push.s \"2.5\"\nconv.s.v\npush.d 2\nsub.d.v\nret.v", "real 0.5"},
      {"push.s \"4\"\nconv.s.v\nneg.v\nret.v", "real -4"},
      {"push.s \"x\"\nconv.s.v\npush.s \"y\"\nconv.s.v\nadd.v.v\nret.v", "string xy"},
  });
}

TEST_F(Interpreter, ConversionAndComparison) {
  Table({
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d kind=3\nret.b", "bool true"},
      {"push.d 1.000001\npush.d 1\nset.d.d kind=6\nret.b", "bool false"},
      {"push.s \"abc\"\npush.d 5\nset.d.s kind=3\nret.b", "bool false"},
      {"push.s \"abc\"\npush.d 5\nset.d.s kind=4\nret.b", "bool true"},
      {"push.s \"abc\"\npush.d 5\nset.d.s kind=1\nret.b", "error: unable to convert string \"abc\" to float"},
      {"push.d nan\npush.d 1\nset.d.d kind=1\nret.b", "bool false"},
      {"push.d nan\npush.d 1\nset.d.d kind=4\nret.b", "bool false"},
      {"push.d inf\npush.d inf\nset.d.d kind=3\nret.b", "bool true"},
      {"push.v arg 0\npush.v arg 0\nset.v.v kind=3\nret.b", "bool true"},
      {"push.v arg 0\npush.d 0\nset.d.v kind=3\nret.b", "bool false"},
      {"push.v arg 0\npush.d 0\nset.d.v kind=4\nret.b", "bool true"},
      {"push.s \"b\"\npush.s \"a\"\nset.s.s kind=6\nret.b", "bool true"},
      {"push.v arg 0\nconv.v.b\nret.b", "bool false"},
      {"push.v arg 0\nconv.v.d\nret.d", "error: DoConv :1: illegal undefined/null use"},
      {"push.f 2.5\nconv.f.d\nret.d", "real 2.5"},
      {"push.s \"3.5\"\nconv.s.v\nconv.v.d\nret.d", "real 3.5"},
      {"push.d -2.7\nconv.d.i\nret.i", "real -2"},
      {"push.d 0.5\nconv.d.b\nret.b", "bool false"},
      {"push.d 0.51\nconv.d.b\nret.b", "bool true"},
      {"push.i -7\nconv.i.s\nret.s", "string -7"},
      {"push.b true\nconv.b.s\nret.s", "string true"},
      {"push.s \"TRUE\"\nconv.s.b\nret.b", "bool true"},
      {"push.s \"maybe\"\nconv.s.b\nret.b", "error: unable to convert string \"maybe\" to bool"},
  });
}

TEST_F(Interpreter, StackAndVariableInstructions) {
  char pushBuiltin[128];
  std::snprintf(pushBuiltin, sizeof pushBuiltin, "push.b.v %d\nret.v", Variable_BuiltinCount());
  char outOfRange[128];
  std::snprintf(outOfRange, sizeof outOfRange,
                "DoPushBuiltin :: variable index is out of range %d max is %d",
                Variable_BuiltinCount(), Variable_BuiltinCount());
  std::string error = Eval(pushBuiltin);
  EXPECT_NE(error.find(outOfRange), std::string::npos) << error;
  error = Eval("push.l.v local 0\nret.v", 0, 1);
  EXPECT_NE(error.find("not set before reading it."), std::string::npos) << error;
  EXPECT_NE(Eval("push.v self 3\nret.v").find("not set before reading it."), std::string::npos);
  error = Eval("push.e 1\nconv.i.v\npop.v.v 0xA0000000 imm=-3\n");
  EXPECT_NE(error.find("Pop :: Execution Error - Variable references invalid object (-3)."), std::string::npos) << error;
  EXPECT_EQ(Eval("push.i 31999\nchkindex\nret.i"), "real 31999");
  EXPECT_NE(Eval("push.i 32000\nchkindex\nret.i").find("Array index must be < 32000"), std::string::npos);
  EXPECT_EQ(Eval("push.e 1\nret.e"), "undefined");

  VM_SetObjectRuntime(true);
  EXPECT_EQ(Eval("push.v self 3\nret.v"), "unset");
  EXPECT_EQ(Eval("push.v local 0\npopz.v\n", 0, 1), "error: DoPopNull : Could not find variable");
  VM_SetObjectRuntime(false);

  // dup copies the top n + 1 items in order; rotation moves g items below e.
  const std::string drain = "conv.i.v\ncall.i record argc=1\npopz.v\n";
  std::string program = "push.i.e 1\npush.i.e 2\npush.i.e 3\ndup.i imm=2\n";
  for (int i = 0; i < 6; ++i) program += drain;
  Eval(program);
  EXPECT_EQ(g_recorded, (std::vector<std::string>{"real 3", "real 2", "real 1", "real 3", "real 2", "real 1"}));
  g_recorded.clear();
  program = "push.i.e 7\ndup.i imm=0\n" + drain + drain;
  Eval(program);
  EXPECT_EQ(g_recorded, (std::vector<std::string>{"real 7", "real 7"}));
  g_recorded.clear();
  program = "push.i.e 3\npush.i.e 2\npush.i.e 1\ndup.i x imm=0x1001\n" + drain + drain + drain;
  EXPECT_EQ(Eval(program), "undefined");
  EXPECT_EQ(g_recorded, (std::vector<std::string>{"real 2", "real 3", "real 1"}));
}

void CountPump() { ++g_pumps; }

TEST_F(Interpreter, EveryFourThousandNinetySixthBranchPumps) {
  VM_SetPumpHook(CountPump);
  VM_SetBranchCount(4094);
  VMCode* code = Code("b next\nnext: exit.e\n");
  Run(code);
  EXPECT_EQ(g_pumps, 0);  // the 4095th
  Run(code);
  EXPECT_EQ(g_pumps, 1);  // the 4096th
}

TEST_F(Interpreter, ExceptionsReachTheTryTwoFramesOut) {
  g_nestedCode = Code("call.i boom argc=0\npopz.v\npush.e 1\nret.i\n");
  EXPECT_EQ(Eval("push.i.e -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ argc=2\npopz.v\n"
                 "call.i nested argc=0\npopz.v\npush.e 1\nret.i\n"
                 "catch: ret.v\n"),
            "real 42");
  // A runtime error inside a script-call level is caught as well, and the level closes.
  AddScript("fails", Code("push.v arg 0\npopz.v\ncall.i fail argc=0\nret.v\n", 1));
  EXPECT_EQ(Eval("push.i.e -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ argc=2\npopz.v\n"
                 "push.e 3\nconv.i.v\ncall.i 100000 argc=1\nret.v\n"
                 "catch: call.i @@finish_catch@@ argc=0\npopz.v\npush.e 9\nret.i\n"),
            "real 9");
}

TEST_F(Interpreter, FinallyAfterACatchDoesNotRethrow) {
  EXPECT_EQ(Eval("push.i @finally\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ argc=2\npopz.v\n"
                 "call.i boom argc=0\npopz.v\n"
                 "catch: popz.v\ncall.i @@finish_catch@@ argc=0\npopz.v\n"
                 "finally: call.i @@try_unhook@@ argc=0\npopz.v\ncall.i @@finish_finally@@ argc=0\npopz.v\n"
                 "push.e 7\nret.i\n"),
            "real 7");
  EXPECT_EQ(Eval("push.e 5\nconv.i.v\ncall.i @@throw@@ argc=1\n"),
            "error: Unable to find a handler for exception 5\nNO CALLSTACK\n");
}

TEST_F(Interpreter, BadCodeIsARuntimeError) {
  g_nestedCode = Code("call.i nested argc=0\n");
  Table({
      {"popz.i\n", "error: stack underflow: 4 bytes wanted, 0 held"},
      {"push.e 1\nconv.i.v\ndup.v imm=5000\n", "error: stack underflow: 80016 bytes wanted, 16 held"},
      {"push.i.e 4\nconv.i.v\npush.v arg 3\n", "error: argument 3 out of range (1 arguments)"},
      {"push.l.v local 9\n", "error: local variable 9 out of range (1 locals)"},
      {"call.i nested argc=0\n", "error: test_block_0: interpreter frames nested deeper than 128"},
      {"b 0x00000008\n", "error: Bad bytecode in test_block_6 at 0x00000000: b target 8 is not an instruction"},
  });
  // Items are taken only as the kind they were pushed as.
  Table({
      {"push.d 1\npush.d 2\npopz.v\n", "error: stack item is not a value"},
      {"push.s \"a\"\npopz.d\n", "error: stack item is not a number"},
      {"push.e 1\nconv.i.v\nret.s\n", "error: stack item is not a string"},
      {"push.d 1\npush.d 2\ncall.i twice argc=1\n", "error: call argument 0 is not a value"},
  });
}

TEST_F(Interpreter, RandomAndMutatedBlocksNeverCrash) {
  VM_SetInstructionBudget(2000);
  AddScript("inc", Code("push.v arg 0\npush.i.e 1\nadd.i.v\nret.v\n", 1));
  Assembly seed = AssembleOrDie(
      "push.e 0\nconv.i.v\npop.v.v local 0\nloop: push.l.v local 0\npush.i.e 10\nset.i.v kind=1\nbf done\n"
      "push.l.v local 0\ncall.i 100000 argc=1\npop.v.v local 0\nb loop\n"
      "done: push.l.v local 0\npush.d 2.5\nmul.d.v\npush.s \"x\"\nconv.s.v\nadd.v.v mode=1\nret.v\n");
  int32_t record = -1;
  Function_FindByName("record", &record);
  std::mt19937 rng(4096);
  int ran = 0;
  for (int i = 0; i < 100000; ++i) {
    auto code = std::make_unique<VMCode>();
    code->name = "fuzz";
    code->localCount = 2;
    code->argumentCount = 1;
    code->strings = seed.strings;
    if (i % 2 == 0) {
      code->bytes = seed.bytes;
      for (int m = 0; m < 3; ++m) code->bytes[rng() % code->bytes.size()] = static_cast<uint8_t>(rng());
    } else {
      code->bytes.resize((rng() % 16) * 4);
      for (uint8_t& b : code->bytes) b = static_cast<uint8_t>(rng());
    }
    // Built-in calls are limited to one harmless routine.
    for (size_t at = 0; at + 8 <= code->bytes.size(); at += 4) {
      uint32_t word;
      std::memcpy(&word, code->bytes.data() + at, 4);
      if ((word >> 24) == 0xD9 || (word >> 24) == 0x99) {
        word = (word & 0xFFF0FFFFu) | 0x00020000u;
        std::memcpy(code->bytes.data() + at, &word, 4);
        int32_t id = record;
        std::memcpy(code->bytes.data() + at + 4, &id, 4);
      }
    }
    try {
      RValue r;
      VM_ExecuteCode(code.get(), nullptr, nullptr, &r, 0, nullptr);
      r.Free();
      ++ran;
    } catch (const KZTKLException&) {
    }
    VM_ResetExceptions();
  }
  EXPECT_GT(ran, 0);
}

}  // namespace

namespace {

TEST_F(Interpreter, RuntimeRunsBytecodeBlocks) {
  int32_t index = AddScript("add2", Code("push.v arg 0\npush.v arg 1\nadd.v.v\nret.v\n", 2));
  RValue args[2] = {RValue_Real(2), RValue_Real(5)};
  RValue result;
  EXPECT_TRUE(Script_Perform(100000 + index, nullptr, nullptr, 2, &result, args));
  EXPECT_EQ(Describe(result), "real 7");
  CCode block(-1, 0);
  block.bytecode = Code("push.d 4\nret.d\n");
  RValue value;
  Code_Execute(nullptr, nullptr, &block, &value, 0);
  EXPECT_EQ(Describe(value), "real 4");
  block.bytecode = nullptr;
}

TEST_F(Interpreter, ErrorReportsNameTheSourceLine) {
  VMCode* code = Code("push.e 1\npopz.i\ncall.i fail argc=0\n");
  code->source = "x\n #line tkl_Object_obj_p_Step_3 41\nbad();\n";
  code->lines = {{0, 0}, {8, static_cast<int32_t>(code->source.find("bad"))}};
  std::string longMessage;
  try {
    Run(code);
  } catch (const KZTKLException& e) {
    EXPECT_STREQ(e.Message(), "plain failure");
    const RValue* text = e.value.obj->GetSlotAlt(Variable_FindSlotId("longMessage"));
    ASSERT_NE(text, nullptr);
    longMessage = RValue_StringOrEmpty(*text);
  }
  EXPECT_NE(longMessage.find(" at tkl_Object_obj_p_Step_3 (line 40) - bad();"), std::string::npos) << longMessage;
  EXPECT_NE(longMessage.find("action number 3"), std::string::npos) << longMessage;
}

int64_t g_now = 0;
int g_ticks = 0;

TEST_F(Interpreter, DebuggerLinkIsServicedWhileCodeRuns) {
  VMDebugLink link;
  link.serverExists = [] { return true; };
  link.gameRunning = [] { return true; };
  link.nowMicros = [] { return g_now; };
  link.lastServiceMicros = [] { return int64_t{0}; };
  link.tick = [] { ++g_ticks; };
  VM_SetDebugLink(link);
  const char* program =
      "push.i 0\npop.v.i local 0\n"
      "loop: push.l.v local 0\npush.i 10000\nset.i.v kind=1\nbf done\n"
      "push.l.v local 0\npush.i.e 1\nadd.i.v\npop.v.v local 0\nb loop\n"
      "done: push.l.v local 0\nret.v\n";
  g_now = 400000;  // not yet 500 ms since the last service
  g_ticks = 0;
  EXPECT_EQ(Eval(program, 0, 1), "real 10000");
  EXPECT_EQ(g_ticks, 0);
  g_now = 600000;
  VM_SetDebugLink(link);
  EXPECT_EQ(Eval(program, 0, 1), "real 10000");
  // 9 instructions a round, 90008 in all: the 20001st, 40002nd, 60003rd and 80004th tick.
  EXPECT_EQ(g_ticks, 4);
}

}  // namespace

namespace {

// A top-level exit hands back the whole value on top of the stack, as the run loop takes it; with
// nothing there (or only a typed item) the result stays undefined.
TEST_F(Interpreter, TopLevelExitTakesTheValueOnTopOfTheStack) {
  Table({
      {"push.e 5\nconv.i.v\nexit.e\n", "real 5"},
      {"push.s \"left\"\nconv.s.v\nb out\nout: exit.e\n", "string left"},
      {"exit.e\n", "undefined"},
      {"push.e 5\nexit.e\n", "undefined"},
  });
}

int32_t g_readId = -1;

// `return self.<g_readId>` as compiled code.
RValue* CompiledRead(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  compiled::Frame frame("test_compiled_read", self, result);
  *result = compiled::Get(self, g_readId);
  return result;
}

// One script compiled and as bytecode: `return self.never_set` on a struct fails alike, with the
// message alone; with the object runtime on both read it unset; once set both read the value.
TEST_F(Interpreter, ReadingAVariableNeverSetFailsAlikeCompiledAndAsBytecode) {
  g_readId = Variable_FindOrAddSlotId("never_set");
  RValue holder;
  RValue_NewStruct(holder);
  CInstance* self = reinterpret_cast<CInstance*>(holder.obj);
  VMCode* code = Code("push.v self " + std::to_string(g_readId) + "\nret.v\n");
  auto outcome = [&](bool compiledForm) {
    RValue result;
    std::string text;
    try {
      if (compiledForm) CompiledRead(self, self, &result, 0, nullptr);
      else VM_ExecuteCode(code, self, self, &result, 0, nullptr);
      text = Describe(result);
    } catch (const KZTKLException& e) {
      text = std::string("error: ") + e.Message();
    }
    result.Free();
    return text;
  };
  // A struct without a class name shows none as its scope.
  const std::string kUnset = "error: Variable .never_set(" + std::to_string(g_readId) +
                             ", -2147483648) not set before reading it.";
  EXPECT_EQ(outcome(false), kUnset);
  EXPECT_EQ(outcome(true), kUnset);
  VM_SetObjectRuntime(true);
  Object_Hooks().objectRuntime = true;
  EXPECT_EQ(outcome(false), "unset");
  EXPECT_EQ(outcome(true), "unset");
  Object_Hooks().objectRuntime = false;
  VM_SetObjectRuntime(false);
  *holder.obj->GetOrCreateVariable(g_readId) = RValue_Real(5);
  EXPECT_EQ(outcome(false), "real 5");
  EXPECT_EQ(outcome(true), "real 5");
  holder.Free();
}

}  // namespace

}  // namespace interpreter_test
