// The modal dialog built-ins through the headless responder: answers, safe defaults, the '#'
// rule, the input clear, and the file dialogs' allowed-path entries.
#include "input/dialogs.h"

#include <map>
#include <string>
#include <vector>

#include "data/async_events.h"
#include "data/ds.h"
#include "data/files.h"
#include "input_fixture.h"
#include "platform/dialog.h"
#include "runtime/services.h"
#include "runtime/value_support.h"
#include "support/capture_console.h"
#include "support/ds_call.h"
#include "support/temp_dir.h"

namespace {

using inputtest::InputTest;

class DialogTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    DialogHost_SetBackend(DialogBackend::Responder);
    DialogResponder_Reset();
    saved_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = saved_;
    DialogResponder_Reset();
    InputTest::TearDown();
  }
  static RValue S(const char* s) {
    RValue v;
    RValue_SetString(v, s);
    return v;
  }
  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
};

TEST_F(DialogTest, PromptsAnswerFromTheQueueOrTheSafeDefault) {
  DialogResponder_Queue(true, "typed");
  RValue r = Call("get_string", {S("Name"), S("me")});
  EXPECT_STREQ(RValue_StringOrEmpty(r), "typed");
  EXPECT_EQ(DialogResponder_Seen().back().prompt, "Name");
  EXPECT_EQ(DialogResponder_Seen().back().defaultText, "me");
  EXPECT_STREQ(RValue_StringOrEmpty(Call("get_string", {S("Name"), S("me")})), "");

  DialogResponder_Queue(true, "12.5abc");
  EXPECT_EQ(Real("get_integer", {S("n"), R(20)}), 12.5);
  DialogResponder_Queue(true, "abc");
  EXPECT_EQ(Real("get_integer", {S("n"), R(20)}), 0);
  EXPECT_EQ(DialogResponder_Seen().back().defaultText, "20");
  // Cancel leaves the result as the caller prepared it.
  RValue prepared = R(7);
  RValue args[2] = {S("n"), R(20)};
  F_GetInteger(prepared, nullptr, nullptr, 2, args);
  EXPECT_EQ(RValue_ToReal(prepared), 7);
}

TEST_F(DialogTest, QuestionAnswersAndLogs) {
  EXPECT_EQ(Real("show_question", {S("Quit?")}), 0);
  EXPECT_TRUE(console_.Text().ends_with("\nFinished dialog - IDCANCEL\n")) << console_.Text();
  DialogResponder_Queue(true);
  EXPECT_EQ(Real("show_question", {S("Quit?")}), 1);
  EXPECT_TRUE(console_.Text().ends_with("\nFinished dialog - IDOK\n")) << console_.Text();
  EXPECT_NE(console_.Text().find("Quit?"), std::string::npos);  // the responder's request line
}

TEST_F(DialogTest, KeysHeldDuringAModalDialogAreReleased) {
  IO_OnKeyDown('K', false);
  IO_Update();
  ASSERT_TRUE(IO_KeyHeld('K'));
  Call("show_message", {S("hi")});
  EXPECT_FALSE(IO_KeyHeld('K'));
}

// While a debugger is connected its service thread runs around each modal prompt (not the file
// dialogs); the message and the question tell it a modal dialog is up, unless quiet.
std::vector<std::string> g_debugCalls;

TEST_F(DialogTest, DebuggerThreadRunsAroundModalPrompts) {
  g_debugCalls.clear();
  Input_Hooks().debugStartThread = [] { g_debugCalls.push_back("start"); };
  Input_Hooks().debugStopThread = [] { g_debugCalls.push_back("stop"); };
  Input_Hooks().debugOutput = [](const char* text, int32_t kind) {
    g_debugCalls.push_back(std::string(text) + " " + std::to_string(kind));
  };
  Call("show_message", {S("not connected")});
  EXPECT_EQ(g_debugCalls, (std::vector<std::string>{"Show modal dialog 1"}));
  g_debugCalls.clear();
  Runtime_Services().debugIsConnected = [] { return true; };
  Call("show_message", {S("m")});
  Call("show_question", {S("q")});
  Call("get_string", {S("s"), S("")});
  Call("get_integer", {S("i"), R(1)});
  Call("get_open_filename", {S(""), S("")});
  EXPECT_EQ(g_debugCalls,
            (std::vector<std::string>{"Show modal dialog 1", "start", "stop", "Show modal dialog 1",
                                      "start", "stop", "start", "stop", "start", "stop"}));
  Function_FreeAll();
  Function_Interaction_Register({true, true});  // quiet: no message
  g_debugCalls.clear();
  Call("show_message", {S("m")});
  EXPECT_EQ(g_debugCalls, (std::vector<std::string>{"start", "stop"}));
  Runtime_Services().debugIsConnected = nullptr;
  Input_Hooks() = InputHooks{};
}

TEST(DialogHashRule, AppliesToVersionOneDataOnly) {
  DialogHost_SetBackend(DialogBackend::Responder);
  for (bool version2 : {false, true}) {
    DialogResponder_Reset();
    Function_FreeAll();
    Function_Interaction_Register({version2, false, "Caption"});
    inputtest::CallBuiltin("show_message", {[] {
                             RValue v;
                             RValue_SetString(v, "a#b\\#c");
                             return v;
                           }()});
    ASSERT_EQ(DialogResponder_Seen().size(), 1u);
    EXPECT_EQ(DialogResponder_Seen()[0].prompt, version2 ? "a#b\\#c" : "a\nb#c");
    EXPECT_EQ(DialogResponder_Seen()[0].title, "Caption");
  }
  DialogResponder_Reset();
  Function_FreeAll();
}

TEST_F(DialogTest, ChosenFilesJoinTheAllowedLists) {
  Files_Init();
  test::TempDir outside;
  const std::string path = outside.file("chosen.txt");
  test::WriteFile(path, "data");
  EXPECT_FALSE(LoadSave_PathInList(ALLOWED_READ_PATHS, path.c_str()));
  DialogResponder_Queue(true, path);
  RValue r = Call("get_open_filename", {S("Text|*.txt"), S("")});
  EXPECT_EQ(std::string(RValue_StringOrEmpty(r)), path);
  std::string bytes;
  EXPECT_TRUE(LoadSave_ReadBundleFile(path.c_str(), bytes));
  EXPECT_EQ(bytes, "data");

  const std::string save = outside.file("out.sav");
  DialogResponder_Queue(true, save);
  Call("get_save_filename_ext", {S("Save|*.sav"), S("out"), S(outside.str().c_str()), S("T")});
  EXPECT_EQ(DialogResponder_Seen().back().folder, outside.str());
  EXPECT_TRUE(LoadSave_WriteSaveFile(save.c_str(), "x", 1));
  EXPECT_EQ(test::ReadFile(save), "x");
  EXPECT_FALSE(LoadSave_PathInList(ALLOWED_WRITE_PATHS, outside.file("other").c_str()));

  EXPECT_STREQ(RValue_StringOrEmpty(Call("get_open_filename", {S(""), S("")})), "");  // Cancel
  Files_Shutdown();
}

}  // namespace

namespace {

using test::DsCall;
using test::TextOf;

using DialogMap = std::map<std::string, std::string>;
std::vector<DialogMap> g_delivered;

void RecordDialogEvent(int32_t kind) {
  if (kind != 63) return;
  DialogMap out;
  const RValue h = RValue_Real(DS_AsyncLoadHandle());
  for (RValue key = DsCall("ds_map_find_first", {h}); key.Kind() == VALUE_STRING;
       key = DsCall("ds_map_find_next", {h, key}))
    out[RValue_StringOrEmpty(key)] = TextOf(DsCall("ds_map_find_value", {h, key}));
  g_delivered.push_back(std::move(out));
}

class AsyncDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_delivered.clear();
    AsyncEvent_Hooks().performEvent = RecordDialogEvent;
  }
  void TearDown() override {
    Dialogs_Shutdown();
    AsyncEvent_Shutdown();
    AsyncEvent_Hooks() = AsyncEventHooks{};
    DialogTest::TearDown();
  }
};

TEST_F(AsyncDialogTest, OneDialogAtATimeInCreationOrder) {
  const double first = Real("show_message_async", {S("one")});
  const double second = Real("show_message_async", {S("two")});
  ASSERT_EQ(DialogResponder_Seen().size(), 1u);
  EXPECT_EQ(DialogResponder_Seen()[0].prompt, "one");
  EXPECT_TRUE(g_delivered.empty());  // never answered inside the call that showed it
  Run_ProcessAsyncEvents();
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0], (DialogMap{{"id", TextOf(R(first))}, {"status", "1"}}));
  ASSERT_EQ(DialogResponder_Seen().size(), 2u);
  Run_ProcessAsyncEvents();
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[1]["id"], TextOf(R(second)));
}

TEST_F(AsyncDialogTest, AnswerMaps) {
  DialogResponder_Queue(true, "12.5x");
  const double id = Real("get_string_async", {S("Name"), S("me")});
  Run_ProcessAsyncEvents();
  DialogResponder_Queue(true);
  Real("show_question_async", {S("Sure?")});
  Run_ProcessAsyncEvents();
  Real("get_integer_async", {S("n"), R(1)});  // nothing queued: Cancel
  Run_ProcessAsyncEvents();
  ASSERT_EQ(g_delivered.size(), 3u);
  EXPECT_EQ(
      g_delivered[0],
      (DialogMap{{"id", TextOf(R(id))}, {"result", "12.5x"}, {"value", "12.50"}, {"status", "1"}}));
  EXPECT_EQ(g_delivered[1]["result"], "1");
  EXPECT_EQ(g_delivered[1]["value"], "1");
  EXPECT_EQ(g_delivered[2]["result"], "");
  EXPECT_EQ(g_delivered[2]["status"], "0");
}

TEST_F(AsyncDialogTest, LoginStatusAndNoPasswordOnTheConsole) {
  DialogResponder_Queue(true, "me", "");
  Real("get_login_async", {S("me"), S("")});
  Run_ProcessAsyncEvents();
  DialogResponder_Queue(true, "", "s3cret");
  Real("get_login_async", {S("me"), S("default-secret")});
  Run_ProcessAsyncEvents();
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[0]["username"], "me");
  EXPECT_EQ(g_delivered[0]["password"], "");
  EXPECT_EQ(g_delivered[0]["status"], "3");
  EXPECT_EQ(g_delivered[1]["status"], "0");
  EXPECT_EQ(g_delivered[1]["password"], "s3cret");
  EXPECT_EQ(DialogResponder_Seen()[1].title, "Login");
  EXPECT_EQ(console_.Text().find("secret"), std::string::npos) << console_.Text();
}

}  // namespace
