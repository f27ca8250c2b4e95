// Event dispatch: filters, the recursion guard, the running-event markers, event_inherited,
// script exceptions leaving an event, show_debug_message, and event records read from game data.
#include <string>

#include "builder/builder.h"
#include "core/console.h"
#include "core/settings.h"
#include "event_fixture.h"
#include "host_fixture.h"
#include "runtime/code.h"
#include "support/temp_dir.h"

namespace hosttest {
namespace {

using testgame::EventRecord;

constexpr int32_t kUser0 = 10;  // Other 10: the first user event

TEST_F(EventTest, SelfPerformingEventRuns32LevelsAndRefusesThe33rd) {
  const int32_t obj = Object("obj_a", {{EVENT_OTHER, kUser0}});
  CInstance* a = Make(obj);
  testgame::Events().action = [](CInstance* self, CInstance*) {
    PerformEvent(self, self, self->objectIndex, EVENT_OTHER, kUser0);
  };
  {
    // Suppressed: the refused call raises nothing, the 32 levels unwind normally.
    ErrorSuppressScope suppress;
    Event_Perform(a, a, EVENT_OTHER, kUser0);
    EXPECT_TRUE(Error_Occurred());
  }
  EXPECT_EQ(Log().size(), 32u);
  EXPECT_EQ(Event_Depth(), 0);

  Log().clear();
  try {
    Event_Perform(a, a, EVENT_OTHER, kUser0);
    FAIL() << "the recursion error must end the game";
  } catch (const test::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(Log().size(), 32u);
  EXPECT_NE(std::string(Error_LastText())
                .find("PerformEvent recursion depth failure - check for infinite loops, check "
                      "objects for parenting"),
            std::string::npos);
  EXPECT_EQ(Event_Depth(), 0);
  EXPECT_EQ(Event_Current().type, 0);
}

TEST_F(EventTest, PendingRoomChangeFiltersEvents) {
  struct Case {
    bool persistentInstance, persistentRoom;
    int32_t type, subtype;
    bool runs;
  } cases[] = {
      {false, false, EVENT_STEP, 0, false},     {false, false, EVENT_DESTROY, 0, true},
      {false, false, EVENT_ALARM, 0, false},    {false, false, EVENT_OTHER, kUser0, false},
      {true, false, EVENT_ALARM, 0, true},      {true, false, EVENT_OTHER, kUser0, true},
      {true, false, EVENT_STEP, 0, false},      {true, false, EVENT_DRAW, 0, false},
      {false, true, EVENT_CREATE, 0, true},     {false, true, EVENT_PRECREATE, 0, true},
      {false, true, EVENT_KEYBOARD, 65, false},
  };
  const int32_t obj = Object("obj_a", {{EVENT_STEP, 0},
                                       {EVENT_DESTROY, 0},
                                       {EVENT_ALARM, 0},
                                       {EVENT_OTHER, kUser0},
                                       {EVENT_DRAW, 0},
                                       {EVENT_CREATE, 0},
                                       {EVENT_PRECREATE, 0},
                                       {EVENT_KEYBOARD, 65}});
  CInstance* a = Make(obj);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " instance " << c.persistentInstance
                                    << " room " << c.persistentRoom);
    a->instanceFlags = c.persistentInstance ? INSTANCE_FLAG_PERSISTENT : 0;
    room_->persistent = c.persistentRoom;
    Log().clear();
    Run_SetPendingRoom(3);
    Event_Perform(a, a, c.type, c.subtype);
    EXPECT_EQ(Log().size(), c.runs ? 1u : 0u);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Event_Perform(a, a, c.type, c.subtype);  // without a pending change, everything runs
    EXPECT_EQ(Log().size(), c.runs ? 2u : 1u);
  }
}

TEST_F(EventTest, CleanUpWaitsForTheErrorPendingFlagAndNoRoomRunsNothing) {
  const int32_t obj = Object("obj_a", {{EVENT_CLEANUP, 0}, {EVENT_STEP, 0}});
  CInstance* a = Make(obj);
  {
    ErrorSuppressScope suppress;
    Error_Runtime("raised in the Destroy event");
  }
  ASSERT_TRUE(Error_Occurred());
  Run_SetPendingRoom(3);  // Clean Up is not subject to the room-change filter
  Event_Perform(a, a, EVENT_CLEANUP, 0);
  EXPECT_TRUE(Log().empty());
  Error_ClearOccurred();
  Event_Perform(a, a, EVENT_CLEANUP, 0);
  EXPECT_EQ(Log().size(), 1u);

  Run_SetPendingRoom(ROOM_PENDING_NONE);
  Room_SetCurrent(nullptr);
  Event_Perform(a, a, EVENT_STEP, 0);
  Event_PerformAll(EVENT_STEP, 0);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(EventTest, InheritedRunsTheParentsEventOrNothing) {
  const int32_t parent = Object("obj_parent", {{EVENT_OTHER, kUser0}});
  const int32_t child = Object("obj_child", {{EVENT_OTHER, kUser0}}, parent);
  const int32_t bare = Object("obj_bare", {});
  const int32_t orphan = Object("obj_orphan", {{EVENT_OTHER, kUser0}}, bare);
  const int32_t heir = Object("obj_heir", {}, parent);  // inherits the parent's event
  testgame::Events().action = [](CInstance* self, CInstance* other) {
    if (Event_Current().object != self->objectIndex) return;  // only the instance's own event
    Event_Inherited(self, other);
  };
  struct Case {
    int32_t object;
    std::vector<int32_t> objectsLogged;
  } cases[] = {{child, {child, parent}}, {orphan, {orphan}}, {heir, {parent}}};
  for (const Case& c : cases) {
    Log().clear();
    CInstance* i = Make(c.object);
    Event_Perform(i, i, EVENT_OTHER, kUser0);
    std::vector<int32_t> logged;
    for (const EventRecord& r : Log())
      logged.push_back(r.object);
    EXPECT_EQ(logged, c.objectsLogged) << Object_GetName(c.object);
  }
  // Outside any event nothing is performed.
  Log().clear();
  Event_Inherited(Make(child), nullptr);
  EXPECT_TRUE(Log().empty());
}

TEST_F(EventTest, MarkersReturnToTheOuterEvent) {
  const int32_t obj = Object("obj_a", {{EVENT_OTHER, kUser0}, {EVENT_OTHER, kUser0 + 1}});
  CInstance* a = Make(obj);
  std::vector<RunningEvent> afterNested;
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    if (Event_Current().number != kUser0) return;
    Event_Perform(self, self, EVENT_OTHER, kUser0 + 1);
    afterNested.push_back(Event_Current());
  };
  // Room creation code performs an event.
  RunningEvent& e = Event_Current();
  e.type = EVENT_TYPE_ROOM_CREATION;
  e.object = -1;
  e.number = -1;
  Event_Perform(a, a, EVENT_OTHER, kUser0);
  EXPECT_EQ(e.type, EVENT_TYPE_ROOM_CREATION);
  EXPECT_EQ(e.object, -1);
  EXPECT_EQ(e.number, -1);
  ASSERT_EQ(afterNested.size(), 1u);
  EXPECT_EQ(afterNested[0].type, EVENT_OTHER);
  EXPECT_EQ(afterNested[0].number, kUser0);
  EXPECT_EQ(afterNested[0].object, obj);
  EXPECT_EQ(Log(), (std::vector<EventRecord>{{0, 0, obj, EVENT_OTHER, kUser0, a->id, a->id},
                                             {0, 0, obj, EVENT_OTHER, kUser0 + 1, a->id, a->id}}));

  // A time-line moment runs as type 100000 of the time line at the moment's time.
  Log().clear();
  const int32_t line = TimeLine_Add();
  TimeLine_Add();
  TimeLine_Get(line)->AddMomentCode(7, testgame::CODE_tkl_Event_log);
  testgame::Events().action = [&](CInstance* self, CInstance*) {
    if (Event_Current().type != EVENT_TYPE_TIMELINE) return;
    Event_Perform(self, self, EVENT_OTHER, kUser0 + 1);
    afterNested.push_back(Event_Current());
  };
  TimeLine_PerformMoment(a, a, line, 0);
  ASSERT_GE(Log().size(), 2u);
  EXPECT_EQ(Log()[0], (EventRecord{0, 0, line, EVENT_TYPE_TIMELINE, 7, a->id, a->id}));
  EXPECT_EQ(afterNested.back().type, EVENT_TYPE_TIMELINE);
  EXPECT_EQ(afterNested.back().object, line);
  EXPECT_EQ(e.type, EVENT_TYPE_ROOM_CREATION);
}

// The long message the unhandled-exception handler received.
std::string g_handled;

RValue* HandlerReturning7(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
  KZTKLException e(argc > 0 ? *args[0] : g_UndefinedValue);
  g_handled = e.MemberText("longMessage");
  result->Free();
  result->kind = VALUE_REAL;
  result->real = 7;
  return result;
}

TEST_F(EventTest, ScriptExceptionInAStepEventIsReportedWithTheEvent) {
  Object("obj_first", {});
  const int32_t obj = Object("obj_failing", {{EVENT_STEP, 0}}, -1, testgame::CODE_tkl_Event_fail);
  Make(obj);
  try {
    Run_StepEvents(EVENT_STEP_NORMAL);
    FAIL() << "an unhandled exception ends the process";
  } catch (const test::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  const std::string report = Error_LastText();
  EXPECT_NE(report.find("Step Event0"), std::string::npos) << report;
  EXPECT_NE(report.find("for object obj_failing"), std::string::npos) << report;
  EXPECT_EQ(Event_Depth(), 0);
}

TEST_F(EventTest, UnhandledExceptionHandlerSeesTheEventAndGivesTheExitCode) {
  const int32_t obj = Object("obj_failing", {{EVENT_STEP, 0}}, -1, testgame::CODE_tkl_Event_fail);
  Make(obj);
  RValue handler;
  RValue_MakeMethod(handler, HandlerReturning7, nullptr);
  Error_SetUnhandledHandler(handler);
  g_handled.clear();
  try {
    Run_StepEvents(EVENT_STEP_NORMAL);
    FAIL() << "an unhandled exception ends the process";
  } catch (const test::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 7);
  }
  EXPECT_NE(g_handled.find("Step Event0"), std::string::npos) << g_handled;
  EXPECT_NE(g_handled.find("for object obj_failing"), std::string::npos) << g_handled;
}

TEST_F(EventTest, SuppressedScriptErrorLetsThePassGoOn) {
  const int32_t obj = Object("obj_failing", {{EVENT_STEP, 0}}, -1, testgame::CODE_tkl_Event_fail);
  Make(obj);
  Make(obj);
  ErrorSuppressScope suppress;
  Run_StepEvents(EVENT_STEP_NORMAL);
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(EventTest, ShowDebugMessageWritesLongTextInPieces) {
  test::TempDir dir;
  const std::string output = dir.file("output.txt");
  g_RunnerSettings.outputFile = output;
  Console_ApplySettings();
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {std::string(3000, 'x'), std::string(3000, 'x') + "\n"},
      {std::string(1024, 'y'), std::string(1024, 'y') + "\n"},
      {"short", "short\n"},
  };
  for (const Case& c : cases) {
    test::WriteFile(output, "");
    RValue value;
    RValue_SetString(value, c.text.c_str());
    Debug_ShowMessage(value);
    EXPECT_EQ(test::ReadFile(output), c.expected) << c.text.size();
  }
  // A number goes through its text form.
  test::WriteFile(output, "");
  RValue number;
  number.kind = VALUE_REAL;
  number.real = 2.5;
  Debug_ShowMessage(number);
  EXPECT_EQ(test::ReadFile(output), "2.50\n");
  g_RunnerSettings.outputFile.clear();
  Console_ApplySettings();
}

TEST_F(EventTest, ShowDebugMessageSplitsAt1023Characters) {
  // The pieces themselves, seen through the console: 1023, 1023, then 954 and a newline.
  std::vector<std::string> pieces;
  static std::vector<std::string>* sink = nullptr;
  sink = &pieces;
  struct Capture : tagIConsole {
    void Print(const char* format, ...) override {
      va_list args;
      va_start(args, format);
      char buffer[4096];
      vsnprintf(buffer, sizeof buffer, format, args);
      va_end(args);
      sink->push_back(buffer);
    }
  } capture;
  tagIConsole* saved = OutputConsole;
  OutputConsole = &capture;
  RValue value;
  RValue_SetString(value, std::string(3000, 'z').c_str());
  Debug_ShowMessage(value);
  OutputConsole = saved;
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 1023u);
  EXPECT_EQ(pieces[1].size(), 1023u);
  EXPECT_EQ(pieces[2], std::string(954, 'z') + "\n");
}

std::vector<std::string>* g_debuggerOutput = nullptr;

TEST_F(EventTest, ShowDebugMessageReachesTheDebuggerInVersion2DataUnlessDebuggingIsOff) {
  struct Case {
    int32_t majorVersion;
    uint8_t debuggingOff;
    bool sent;
  } cases[] = {{1, 0, false}, {2, 0, true}, {2, 1, false}};
  std::vector<std::string> sent;
  g_debuggerOutput = &sent;
  Debug_SetOutputHook([](int32_t kind, const char* text) {
    g_debuggerOutput->push_back(std::to_string(kind) + ":" + text);
  });
  for (const Case& c : cases) {
    builder::GameDataBuilder b;
    b.header.major_version = c.majorVersion;
    b.header.debugging_off = c.debuggingOff;
    Loader_SetGameData(Build(b));
    ASSERT_TRUE(Code_Load());
    sent.clear();
    RValue value;
    RValue_SetString(value, "hello");
    Debug_ShowMessage(value);
    EXPECT_EQ(sent, c.sent ? std::vector<std::string>{"1:hello"} : std::vector<std::string>{})
        << c.majorVersion << " " << int{c.debuggingOff};
  }
  Loader_Init();
}

// An action list {count, offsets...} and action records of nine words laid out in a raw chunk;
// offsets are patched to file offsets once the chunk's place is known.
TEST_F(EventTest, EventRecordsFromGameDataAreBoundsChecked) {
  // Body words: [0] event number, [1] count, [2] action offset (relative, patched), then the
  // action record's nine words.
  auto bodyWith = [](uint32_t count, uint32_t actionWord, uint32_t codeIndex) {
    std::vector<uint32_t> words = {0, count, actionWord, 0, 0, 0, 0, 0, 0, 0, 0, codeIndex};
    std::vector<uint8_t> body;
    for (uint32_t w : words)
      for (int b = 0; b < 4; ++b)
        body.push_back(static_cast<uint8_t>(w >> (8 * b)));
    return body;
  };
  constexpr uint32_t kRecordAt = 12;  // byte offset of the action record inside the body
  struct Case {
    const char* name;
    uint32_t count;
    bool recordInside;  // else the action offset points past the file
    uint32_t codeIndex;
    bool ok;
    bool hasCode;
  } cases[] = {
      {"good record", 1, true, testgame::CODE_tkl_Event_log, true, true},
      {"count 0", 0, true, testgame::CODE_tkl_Event_log, true, false},
      {"action offset past the end", 1, false, testgame::CODE_tkl_Event_log, false, false},
      {"code index past the code table", 1, true, 9999, true, false},
      {"count past the end", 0x40000000, true, testgame::CODE_tkl_Event_log, false, false},
  };
  for (const Case& c : cases) {
    builder::GameDataBuilder b;
    b.AppendRawChunk("EVNT", bodyWith(c.count, 0, c.codeIndex));
    std::vector<uint8_t> bytes = Build(b);
    const size_t body = BodyOf(bytes, "EVNT");
    ASSERT_NE(body, 0u);
    Put32(bytes, body + 8,
          c.recordInside ? static_cast<uint32_t>(body + kRecordAt)
                         : static_cast<uint32_t>(bytes.size()));
    CEvent event;
    EXPECT_EQ(event.LoadFromChunk(bytes.data(), bytes.size(), static_cast<uint32_t>(body + 4)),
              c.ok)
        << c.name;
    EXPECT_EQ(event.code != nullptr, c.hasCode) << c.name;
    if (event.code != nullptr) {
      EXPECT_STREQ(event.code->name, "tkl_Event_log");
    }
  }
  // A list offset at the very end of the file.
  std::vector<uint8_t> tiny = {1, 0, 0};
  CEvent event;
  EXPECT_FALSE(event.LoadFromChunk(tiny.data(), tiny.size(), 0));
  EXPECT_FALSE(event.LoadFromChunk(tiny.data(), tiny.size(), 0xFFFFFFFFu));
}

}  // namespace
}  // namespace hosttest
