// Runtime errors: the composed report of compiled code, the exception struct,
// the unhandled-exception report, the error window text and the name tables.
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "runtime/compiled.h"
#include "support/code_fixture.h"

namespace {

using test::ErrorOf;

using test::CodeFixture;
using test::ExitCalled;
using namespace testgame;

const char* ObjectNames(int32_t index) {
  return index == 5 ? "obj_test" : nullptr;
}

[[noreturn]] void ThrowExit(int code) {
  throw ExitCalled{code};
}

class CodeErrorTest : public CodeFixture {
 protected:
  void SetUp() override {
    CodeFixture::SetUp();
    Runtime_Services().objectGetName = ObjectNames;
    Error_SetExitHook(ThrowExit);
  }

  // The exception a Step event of obj_test raises in its first action.
  KZTKLException StepEventError() {
    RunningEvent& event = Event_Current();
    event.type = 3;
    event.number = 0;
    event.action = 0;
    event.object = 5;
    CCode* code = Code_GetByIndex(Code_Add(CODE_tkl_Object_obj_test_Step_0, 0));
    RValue result;
    try {
      Code_Execute(Global(), Global(), code, &result, 0);
    } catch (const KZTKLException& e) {
      return e;
    }
    ADD_FAILURE() << "no exception";
    return KZTKLException();
  }

  static const RValue* Member(const KZTKLException& e, const char* name) {
    return e.value.obj->GetSlotAlt(Variable_FindSlotId(name));
  }

  static std::vector<std::string> Stack(const KZTKLException& e) {
    std::vector<std::string> lines;
    const RValue* stack = Member(e, "stacktrace");
    if (stack == nullptr || stack->Kind() != VALUE_ARRAY) return lines;
    for (int32_t i = 0; i < stack->arr->length; ++i)
      lines.push_back(RValue_StringOrEmpty(stack->arr->items[i]));
    return lines;
  }

  // The exit code of the unhandled report of `value`, with its stdout.
  int Unhandled(const RValue& value, std::string* out) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = -1000;
    try {
      Error_ReportUnhandledException(value);
    } catch (const ExitCalled& exit) {
      code = exit.code;
    }
    std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (out != nullptr) *out = printed;
    return code;
  }
};

const char* const kArgumentError =
    "test_fail argument 1 incorrect type (string) expecting a Number (KZGR)";

TEST_F(CodeErrorTest, StepEventErrorComposesTheEventReport) {
  KZTKLException e = StepEventError();
  ASSERT_EQ(e.value.Kind(), VALUE_OBJECT);
  EXPECT_STREQ(e.value.obj->className, "KZTKLException");
  EXPECT_STREQ(e.value.obj->prototype->className, "[[KZTKLException]]");
  EXPECT_STREQ(e.Message(), kArgumentError);
  EXPECT_EQ(std::string(e.MemberText("longMessage")),
            std::string("ERROR in\naction number 1\nof  Step Event0\nfor object obj_test:\n\n\n") +
                kArgumentError);
  EXPECT_STREQ(e.MemberText("script"), "unknown");
  EXPECT_EQ(Member(e, "line")->real, 0);
  EXPECT_EQ(Stack(e), (std::vector<std::string>{"tkl_Script_fail (line 2)",
                                                "tkl_Object_obj_test_Step_0 (line 3)"}));
  // The exception's prototype gives structs their text.
  const RValue* toString = e.value.obj->prototype->GetSlotAlt(Variable_FindSlotId("toString"));
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(toString->obj->type, OBJECT_METHOD);
}

TEST_F(CodeErrorTest, ReportFormsByRunningEvent) {
  static const char* room = "rm_test";
  Runtime_Services().currentRoomName = [] { return room; };
  Runtime_Services().timeLineGetName = [](int32_t i) -> const char* {
    return i == 2 ? "tl_intro" : nullptr;
  };
  struct Case {
    int32_t type, number, action, object;
    const char* shader;
    bool fragment;
    const char* report;
  } cases[] = {
      {-2, 0, 0, -1, nullptr, false,
       "FATAL ERROR in Room Creation Code for room rm_test\n\n\nboom\n"},
      {-1, 0, 0, -1, "sh_glow", false,
       "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {-1, 0, 0, -1, "sh_glow", true,
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {100000, 30, 1, 2, nullptr, false,
       "ERROR in\naction number 2\nat time step30\nof time line tl_intro:\n\n\nboom"},
      {7, 62, 0, 5, nullptr, false,
       "ERROR in\naction number 1\nof Async Event: HTTP\nfor object obj_test:\n\n\nboom"},
      {0, 0, 0, 9, nullptr, false,
       "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom"},
  };
  for (const Case& c : cases) {
    Event_Current() = RunningEvent{c.type, c.number, c.action, c.object, nullptr};
    Shader_CompileState() = ShaderCompileState{c.shader, c.fragment};
    try {
      Error_Runtime("boom");
      ADD_FAILURE() << "no exception";
    } catch (const KZTKLException& e) {
      EXPECT_STREQ(e.MemberText("longMessage"), c.report) << c.type;
      EXPECT_TRUE(Stack(e).empty());
    }
  }
}

TEST_F(CodeErrorTest, AnInterpreterFrameAddsWhereAndNamesTheScript) {
  static ErrorFrameInfo frame;
  frame = ErrorFrameInfo{};
  frame.name = "tkl_Object_obj_test_Step_2";
  frame.file = "tkl_Object_obj_test_Step_2";
  frame.line = 12;
  frame.sourceLine = "x = y;";
  frame.hasDebugInfo = true;
  Error_SetFrameQuery([](ErrorFrameInfo* info) {
    *info = frame;
    return true;
  });
  Event_Current() = RunningEvent{3, 0, 0, 5, nullptr};
  try {
    Error_Runtime("boom");
    ADD_FAILURE() << "no exception";
  } catch (const KZTKLException& e) {
    // The action number comes from the digits ending the file name.
    EXPECT_STREQ(e.MemberText("longMessage"),
                 "ERROR in\naction number 2\nof  Step Event0\nfor object obj_test:\n\n\nboom\n"
                 " at tkl_Object_obj_test_Step_2 (line 12) - x = y;\n");
    EXPECT_STREQ(e.MemberText("script"), "tkl_Object_obj_test_Step_2");
    EXPECT_EQ(Member(e, "line")->real, 12);
  }
  frame.hasDebugInfo = false;
  try {
    Error_Runtime("boom");
  } catch (const KZTKLException& e) {
    EXPECT_STREQ(e.MemberText("longMessage"),
                 "ERROR in\naction number 1\nof  Step Event0\nfor object obj_test:\n\n\nboom\n"
                 "at tkl_Object_obj_test_Step_2\n");
    EXPECT_EQ(Member(e, "line")->real, 0);
  }
}

TEST_F(CodeErrorTest, MessagesAreDataCutAndSuppressible) {
  EXPECT_EQ(ErrorOf([] { Error_RuntimeText("100%s%n%d"); }), "100%s%n%d");
  std::string longText(3000, 'x');
  EXPECT_EQ(ErrorOf([&] { Error_Runtime("%s", longText.c_str()); }).size(), 1023u);

  testing::internal::CaptureStdout();
  {
    ErrorSuppressScope quiet;
    Error_ClearOccurred();
    Error_Runtime("quiet %d", 1);
    Error_RuntimeText("quiet");
    EXPECT_TRUE(Error_Occurred());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(Error_WasShown());
}

TEST_F(CodeErrorTest, UncaughtExceptionPrintsBannerReportAndStackThenExitsWith1) {
  KZTKLException e = StepEventError();
  std::string printed;
  EXPECT_EQ(Unhandled(e.value, &printed), 1);
  std::string banner(92, '#');
  std::string report = banner + "\n" + e.MemberText("longMessage") + banner + "\n" +
                       "tkl_Script_fail (line 2)\n" + "tkl_Object_obj_test_Step_0 (line 3)\n";
  EXPECT_EQ(printed, "ERROR!!! :: " + report + "\n");
  EXPECT_EQ(Error_LastText(), report);
  EXPECT_TRUE(Error_WasShown());
  EXPECT_TRUE(Error_IsFatal());
  EXPECT_EQ(Run_PendingRoom(), ROOM_PENDING_STOP);
}

TEST_F(CodeErrorTest, OtherThrownValuesReportTheirText) {
  std::string printed;
  EXPECT_EQ(Unhandled(compiled::Real(42), &printed), 1);
  EXPECT_EQ(printed, "ERROR!!! :: 42\n\n");
}

RValue* HandlerReturning7(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                          RValue** args) {
  result->kind = VALUE_REAL;
  result->real = argc == 1 && args[0]->Kind() == VALUE_OBJECT ? 7 : -1;
  return result;
}

RValue* HandlerReturningNothing(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                RValue** args) {
  return result;
}

TEST_F(CodeErrorTest, UnhandledHandlerDecidesTheExitCodeAndNothingIsShown) {
  KZTKLException e = StepEventError();
  RValue handler;
  RValue_MakeMethod(handler, HandlerReturning7, nullptr);
  Error_SetUnhandledHandler(handler);
  std::string printed;
  EXPECT_EQ(Unhandled(e.value, &printed), 7);
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(Error_WasShown());
  EXPECT_TRUE(Error_IsSuppressed());

  Error_SetSuppressed(false);
  RValue_MakeMethod(handler, HandlerReturningNothing, nullptr);
  Error_SetUnhandledHandler(handler);
  EXPECT_EQ(Unhandled(e.value, nullptr), 1);
}

using CodeErrorDeathTest = CodeErrorTest;

TEST_F(CodeErrorDeathTest, UncaughtExceptionEndsTheProcessWithCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Error_SetExitHook(nullptr);
  EXPECT_EXIT(Error_ReportUnhandledException(compiled::String("bye")), testing::ExitedWithCode(1),
              "");
}

TEST_F(CodeErrorTest, WindowTextAndWhereItGoes) {
  char* text = Error_FormatDialogText("a\r\nb\n\nc\td");
  EXPECT_STREQ(text, "\r\n___________________________________________\r\na\r\nb\r\nc       d");
  MemoryManager_Free(text);

  static std::string shown;
  static int cleared = 0, quit = 0;
  shown.clear();
  Runtime_Services().errorWindow = [](const char* t) { shown = t; };
  Runtime_Services().ioClear = [] { ++cleared; };
  Runtime_Services().windowPostQuit = [] { ++quit; };
  g_RunnerSettings.headless = false;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Error_Show("first");
  Error_Show("second");  // a fatal error was shown: nothing more
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "ERROR!!! :: first\n");
  EXPECT_NE(err.find("first"), std::string::npos);
  EXPECT_EQ(shown, "\r\n___________________________________________\r\nfirst");
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(quit, 1);
  EXPECT_STREQ(Error_LastText(), "first");

  // "-noerrors": no window, the text still goes to stderr.
  Error_Shutdown();
  shown.clear();
  Error_SetWindowEnabled(false);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Error_Show("third");
  testing::internal::GetCapturedStdout();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("third"), std::string::npos);
  EXPECT_EQ(shown, "");
}

TEST_F(CodeErrorTest, NameTables) {
  struct Case {
    int32_t code;
    const char* name;
  } keys[] = {{0, "<no key>"}, {13, "<Enter>"},    {48, "0-key"},     {65, "A-key"},
              {90, "Z-key"},   {97, "Keypad-1"},   {106, "Keypad *"}, {112, "F1"},
              {123, "F12"},    {200, "<unknown>"}, {-1, "<unknown>"}};
  for (const Case& c : keys)
    EXPECT_STREQ(Error_KeyName(c.code), c.name) << c.code;

  struct EventCase {
    int32_t type, number;
    const char* name;
  } events[] = {
      {0, 0, "Create Event"},
      {2, 3, "Alarm Event for alarm 3"},
      {3, 0, " Step Event0"},
      {4, 5, " Step Eventobj_test"},
      {5, 32, "Keyboard Event for <Space> Key"},
      {6, 60, "Mouse Event for Mouse Wheel Up"},
      {6, 22, "Mouse Event for Joystick 1 Button 2"},
      {7, 12, "Other Event: User Defined 2"},
      {7, 59, "Other Event: <unknown>"},
      {7, 62, "Async Event: HTTP"},
      {7, 64, "Async Event: <unknown>"},
      {9, 112, "Key Press Event for F1 Key"},
      {10, 65, "Key Release Event for A-key Key"},
      {12, 0, "<Unknown Event>"},
      {14, 0, "PreCreate Event"},
  };
  for (const EventCase& c : events)
    EXPECT_STREQ(Error_EventName(c.type, c.number), c.name) << c.type << "/" << c.number;
  EXPECT_STREQ(Error_OtherEventName(47), "Outside View 7");
  EXPECT_STREQ(Error_MouseEventName(58), "Glob Middle Released");
}

TEST_F(CodeErrorTest, LongObjectNamesAreBoundedInTheSharedBuffer) {
  static std::string huge(5000, 'o');
  Runtime_Services().objectGetName = [](int32_t) { return huge.c_str(); };
  const char* name = Error_EventName(4, 1);
  EXPECT_EQ(strlen(name), 511u);
  EXPECT_EQ(std::string(name, 11), " Step Event");
}

}  // namespace
