// Time lines: moment edits and searches, the table's slots and names, the TMLN reader against
// built and damaged data, and an error in a moment naming its time line.
#include "event_fixture.h"
#include "timeline_data.h"

namespace hosttest {
namespace {

using builder::TimeLineDef;

std::vector<int32_t> Steps(const CTimeLine& line) {
  std::vector<int32_t> steps;
  for (int32_t m = 0; m < line.GetMomentCount(); ++m)
    steps.push_back(line.GetMomentTime(m));
  return steps;
}

TEST(TimeLineMoments, AddKeepsStepOrderAndTheFirstActionSetReplacesDeleteRemoves) {
  CTimeLine line;
  line.AddMoment(10, 3);
  line.AddMoment(5, 1);
  line.AddMoment(20, 2);
  line.AddMoment(10, 9);  // the step has a moment: it keeps its action
  EXPECT_EQ(Steps(line), (std::vector<int32_t>{5, 10, 20}));
  EXPECT_EQ(line.GetMomentEvent(1), 7);
  line.SetMomentScript(10, 7);
  line.SetMomentScript(11, 4);  // no moment there
  EXPECT_EQ(line.GetMomentCount(), 3);
  EXPECT_EQ(line.GetMomentEvent(1), 15);
  EXPECT_EQ(line.FindMomentByTime(20), 2);
  EXPECT_EQ(line.FindMomentByTime(7), -1);
  line.DeleteMoment(7);
  EXPECT_EQ(Steps(line), (std::vector<int32_t>{5, 10, 20}));
  line.DeleteMoment(10);
  EXPECT_EQ(Steps(line), (std::vector<int32_t>{5, 20}));
  EXPECT_EQ(line.GetMomentEvent(5), 0);
  EXPECT_EQ(line.GetMomentTime(-1), 0);
}

TEST(TimeLineMoments, Searches) {
  CTimeLine line;
  for (int32_t step : {5, 10, 20})
    line.AddMoment(step, 0);
  const CTimeLine empty;
  struct Case {
    const CTimeLine* line;
    double t;
    int32_t first, last;
  } cases[] = {{&line, 10.5, 2, 1}, {&line, 25, 3, 2}, {&line, 4, 0, -1},
               {&line, 10, 1, 1},   {&line, 5, 0, 0},  {&empty, 3, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.line->FirstMomentAtOrAfter(c.t), c.first) << c.t;
    EXPECT_EQ(c.line->LastMomentAtOrBefore(c.t), c.last) << c.t;
  }
}

class TimeLineTableTest : public ::testing::Test {
 protected:
  void TearDown() override { TimeLine_FreeAll(); }
};

TEST_F(TimeLineTableTest, AddNamesByIndexAndDeleteMovesLaterOnesDown) {
  TimeLine_Init();
  EXPECT_EQ(TimeLine_Add(), 0);
  EXPECT_EQ(TimeLine_Add(), 1);
  EXPECT_EQ(TimeLine_Add(), 2);
  EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline0");
  EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
  CTimeLine* third = TimeLine_Get(2);
  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_EQ(TimeLine_Get(1), third);
  EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
  EXPECT_EQ(TimeLine_Count(), 3);
  EXPECT_EQ(TimeLine_CountUsed(), 2);
  EXPECT_STREQ(TimeLine_GetName(2), "<undefined>");
  for (int32_t bad : {2, 3, -1})
    EXPECT_FALSE(TimeLine_Delete(bad)) << bad;
  EXPECT_EQ(TimeLine_Get(-1), nullptr);
  // A new one takes the next index after the empty slot.
  EXPECT_EQ(TimeLine_Add(), 3);
  TimeLine_FreeAll();
  EXPECT_EQ(TimeLine_Count(), 0);
}

TEST_F(TimeLineTableTest, ChunkSlotsNamesAndMomentOrder) {
  TimeLineDef a{.name = "tl_a", .moments = {{10, 0}, {5, -1}}};
  TimeLineDef unnamed{.moments = {{1, 0}}};
  TimeLineFile file =
      BuildTimeLines({a, {.empty = true}, {.name = "tl_a"}, unnamed, {.name = "tl_b"}});
  std::string error;
  ASSERT_TRUE(file.Load(&error)) << error;
  EXPECT_EQ(TimeLine_Count(), 5);
  EXPECT_EQ(TimeLine_CountUsed(), 4);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_EQ(TimeLine_FindByName("tl_a"), 0);  // two of the name: the lower index
  EXPECT_EQ(TimeLine_FindByName("tl_b"), 4);
  EXPECT_EQ(TimeLine_FindByName("TL_B"), -1);
  EXPECT_EQ(TimeLine_GetName(3), nullptr);
  EXPECT_EQ(TimeLine_FindByName(""), -1);
  EXPECT_EQ(TimeLine_FindByName(nullptr), -1);
  // Stored 10, 5: read as 5, 10, each with its own event; offset 0 is an event without code.
  const CTimeLine* line = TimeLine_Get(0);
  EXPECT_EQ(Steps(*line), (std::vector<int32_t>{5, 10}));
  EXPECT_EQ(line->GetMoment(0)->event.code, nullptr);
  EXPECT_EQ(line->GetMomentEvent(0) & 1, 0);
  EXPECT_EQ(TimeLine_Get(2)->GetMomentCount(), 0);
  EXPECT_TRUE(TimeLine_Prepare());
  // The data file's names outlive the file's bytes.
  file.bytes.assign(file.bytes.size(), 0xEE);
  EXPECT_STREQ(TimeLine_GetName(4), "tl_b");
}

TEST_F(TimeLineTableTest, MalformedChunksFailAndLeaveTheTableEmpty) {
  const TimeLineDef line{.name = "tl", .moments = {{5, 0}, {10, 0}}};
  struct Case {
    const char* what;
    std::vector<TimeLineDef> lines;
    void (*damage)(TimeLineFile&);
  } cases[] = {
      {"truncated body", {line}, [](TimeLineFile& f) { f.length = 2; }},
      {"count past the body", {line}, [](TimeLineFile& f) { f.SetWord(f.body, 1000); }},
      {"record past the file", {line},
       [](TimeLineFile& f) { f.SetWord(f.body + 4, static_cast<uint32_t>(f.bytes.size())); }},
      {"moments past the file", {line},
       [](TimeLineFile& f) { f.SetWord(f.Word(f.body + 4) + 4, 0x10000000); }},
      {"event list past the file", {line},
       [](TimeLineFile& f) {
         f.SetWord(f.Word(f.body + 4) + 12, static_cast<uint32_t>(f.bytes.size()) - 2);
       }},
      {"action record past the file", {line},
       [](TimeLineFile& f) {
         const uint32_t list = f.Word(f.Word(f.body + 4) + 12);
         f.SetWord(list + 4, 0xFFFFFFF0u);
       }},
      {"name past the file", {line},
       [](TimeLineFile& f) { f.SetWord(f.Word(f.body + 4), 0xFFFFFFF0u); }},
      {"two moments at one step", {{.moments = {{5, 0}, {5, 0}}}}, [](TimeLineFile&) {}},
  };
  for (const Case& c : cases) {
    TimeLineFile file = BuildTimeLines(c.lines);
    c.damage(file);
    std::string error;
    EXPECT_FALSE(file.Load(&error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(TimeLine_Count(), 0) << c.what;
  }
}

TEST_F(EventTest, AnErrorInAMomentNamesItsTimeLine) {
  std::string error;
  ASSERT_TRUE(BuildTimeLines({{.name = "tl_first"},
                              {.name = "tl_boom", .moments = {{3, testgame::CODE_tkl_Event_fail}}}})
                  .Load(&error))
      << error;
  CInstance* i = Make(Object("obj_a", {}));
  // The frame reports what leaves the moment, as the main loop does.
  try {
    try {
      TimeLine_PerformMoment(i, i, 1, 0);
    } catch (const KZTKLException& e) {
      Error_ReportUnhandledException(e.value);
    }
    FAIL() << "an unhandled exception ends the process";
  } catch (const test::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  const std::string report = Error_LastText();
  EXPECT_NE(report.find("at time step3\nof time line tl_boom"), std::string::npos) << report;
}

}  // namespace
}  // namespace hosttest
