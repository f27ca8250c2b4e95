// The invariant check: a replaced handler hears the failed condition and its place, a held
// condition reaches no handler, and the default handler ends the process with the report.
#include "core/assert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Heard {
  int count = 0;
  std::string condition;
  std::string file;
  int line = 0;
};
Heard g_heard;

void Record(const char* condition, const char* file, int line) {
  ++g_heard.count;
  g_heard.condition = condition;
  g_heard.file = file;
  g_heard.line = line;
}

TEST(EngineAssert, AReplacedHandlerHearsTheConditionAndItsPlace) {
  g_heard = {};
  const AssertHandler before = Engine_SetAssertHandler(&Record);
  int evaluated = 0;
  ENGINE_ASSERT(++evaluated == 1);  // held: the condition runs once and nothing is heard
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(g_heard.count, 0);
  const int line = __LINE__ + 1;
  ENGINE_ASSERT(evaluated > 1);
  EXPECT_EQ(Engine_SetAssertHandler(before), &Record);
  EXPECT_EQ(g_heard.count, 1);
  EXPECT_EQ(g_heard.condition, "evaluated > 1");
  EXPECT_NE(g_heard.file.find("assert_test.cpp"), std::string::npos);
  EXPECT_EQ(g_heard.line, line);
}

TEST(EngineAssertDeathTest, TheDefaultHandlerReportsAndAborts) {
  Engine_SetAssertHandler(nullptr);
  const bool broken = true;
  EXPECT_DEATH(ENGINE_ASSERT(!broken), "engine invariant broken: !broken");
}

}  // namespace
