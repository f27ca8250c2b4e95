// Dates under TZ=UTC: composition, parts, steps across month ends, validity, texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "data/date.h"

namespace {

class Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    Date_Init();
    Date_SetTimezone(TIMEZONE_UTC);
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    Date_Init();
  }
  static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Date_CreateDateTime(y, mo, d, h, mi, s);
  }

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(Dates, CreateAndParts) {
  double d = Make(2000, 1, 1);
  EXPECT_DOUBLE_EQ(d, 36526.000005787035);
  EXPECT_EQ(Date_GetYear(d), 2000);
  EXPECT_EQ(Date_GetMonth(d), 1);
  EXPECT_EQ(Date_GetDay(d), 1);
  EXPECT_EQ(Date_GetWeekday(d), 6);  // a Saturday
  double t = Make(2024, 3, 10, 13, 45, 30);
  EXPECT_EQ(Date_GetHour(t), 13);
  EXPECT_EQ(Date_GetMinute(t), 45);
  EXPECT_EQ(Date_GetSecond(t), 30);
  EXPECT_EQ(Date_GetDayOfYear(t), 31 + 29 + 10);
  EXPECT_EQ(Date_GetHourOfYear(t), (31 + 29 + 9) * 24 + 13);
  EXPECT_EQ(Date_GetSecondOfYear(t), ((31 + 29 + 9) * 24 + 13) * 3600.0 + 45 * 60 + 30);
  EXPECT_EQ(Date_GetWeek(Make(2023, 1, 7)), 1);
  EXPECT_EQ(Date_GetWeek(Make(2023, 1, 6)), 0);
  EXPECT_EQ(Date_DaysInYear(Make(2000, 6, 1)), 366);
  EXPECT_EQ(Date_DaysInYear(Make(2100, 6, 1)), 365);
  EXPECT_EQ(Date_DaysInMonth(Make(2024, 2, 3)), 29);
  EXPECT_EQ(Date_LeapYear(Make(1900, 5, 5)), 0);
  // Normalised fields: month 13 is January of the next year, day 0 the last day before.
  EXPECT_EQ(Date_GetYear(Make(2020, 13, 1)), 2021);
  EXPECT_EQ(Date_GetDay(Make(2020, 3, 0)), 29);
}

TEST_F(Dates, BeforeNineteenSeventyIsAnError) {
  FileErrorText error = nullptr;
  double d = Date_CreateDateTime(1969, 12, 31, 23, 59, 59, &error);
  EXPECT_STREQ(error, "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  EXPECT_DOUBLE_EQ(d, Date_FromSeconds(-1));
  error = nullptr;
  Date_CreateDateTime(1970, 1, 1, 0, 0, 0, &error);
  EXPECT_EQ(error, nullptr);
}

TEST_F(Dates, StepsAcrossMonthEnds) {
  struct Case {
    int y, m, d;
    int32_t months;
    int ey, em, ed;
  } cases[] = {
      {2023, 1, 31, 1, 2023, 3, 3},  {2024, 1, 31, 1, 2024, 3, 2},   {2023, 12, 15, 1, 2024, 1, 15},
      {2023, 3, 31, -1, 2023, 3, 3}, {2023, 5, 31, 12, 2024, 5, 31}, {2020, 8, 31, -6, 2020, 3, 2},
  };
  for (const Case& c : cases) {
    double r = Date_IncMonth(Make(c.y, c.m, c.d), c.months);
    EXPECT_EQ(Date_GetYear(r), c.ey) << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
    EXPECT_EQ(Date_GetMonth(r), c.em) << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
    EXPECT_EQ(Date_GetDay(r), c.ed) << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
  }
  double base = Make(2024, 2, 28, 23, 0, 0);
  EXPECT_EQ(Date_GetDay(Date_IncHour(base, 1)), 29);
  EXPECT_EQ(Date_GetMonth(Date_IncDay(base, 2)), 3);
  EXPECT_EQ(Date_GetDay(Date_IncWeek(base, 1)), 6);
  EXPECT_EQ(Date_GetYear(Date_IncYear(Make(2024, 2, 29), 1)), 2025);
  EXPECT_EQ(Date_GetDay(Date_IncYear(Make(2024, 2, 29), 1)), 1);
  EXPECT_EQ(Date_GetMinute(Date_IncSecond(base, 61)), 1);
  EXPECT_EQ(Date_IncDay(-5.0, 1), -1);
  EXPECT_EQ(Date_IncYear(Make(2023, 1, 1), INT32_MAX), -1);  // the year leaves the range
}

TEST_F(Dates, Validity) {
  struct Case {
    int y, m, d, h, mi, s;
    double valid;
  } cases[] = {
      {2024, 2, 29, 0, 0, 0, 1}, {2023, 2, 29, 0, 0, 0, 0},    {1969, 12, 31, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0}, {2000, 2, 29, 23, 59, 59, 1}, {1900, 2, 29, 0, 0, 0, 0},
      {2100, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},    {2024, 4, 31, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, -1, 0, 0, 0},    {2024, 1, 1, 0, 60, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Date_ValidDateTime(c.y, c.m, c.d, c.h, c.mi, c.s), c.valid)
        << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
  EXPECT_TRUE(Date_IsLeapYear(2000));
  EXPECT_FALSE(Date_IsLeapYear(1900));
  EXPECT_EQ(Date_SecondsIntoYear(-1, 5, 5, 0, 0, 0), 0);
}

TEST_F(Dates, ComparisonsSpansAndParts) {
  EXPECT_EQ(Date_CompareDate(45000.9, 45000.1), 0);
  EXPECT_EQ(Date_CompareTime(45000.9, 45000.1), 1);
  EXPECT_EQ(Date_CompareDateTime(1, 2), -1);
  EXPECT_EQ(Date_DateOf(-3.25), -3);
  EXPECT_DOUBLE_EQ(Date_TimeOf(-3.25), -0.25);
  EXPECT_DOUBLE_EQ(Date_HourSpan(10, 10.5), 12);
  EXPECT_DOUBLE_EQ(Date_YearSpan(0, 365.25), 365.25 * 0.0027378507871321013);
}

TEST_F(Dates, TimezoneAndTexts) {
  Date_SetTimezone(5);
  EXPECT_EQ(Date_GetTimezone(), 1);
  Date_SetTimezone(0);
  EXPECT_EQ(Date_GetTimezone(), 0);
  Date_SetTimezone(TIMEZONE_UTC);
  EXPECT_EQ(Date_DateTimeString(-1.0), "invalid time");
  EXPECT_EQ(Date_GetYear(-1.0), -1);
  EXPECT_EQ(Date_GetDayOfYear(-1.0), 0);
  EXPECT_EQ(Date_TimeString(Make(2001, 2, 3, 4, 5, 6)).find("04:05:06") != std::string::npos, true);
  // The texts never switch the process locale.
  std::string before = setlocale(LC_ALL, nullptr);
  Date_DateString(Make(2001, 2, 3));
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
  EXPECT_EQ(Date_IsToday(Date_CurrentDateTime()), 1);
  EXPECT_EQ(Date_IsToday(Make(2001, 2, 3)), 0);
}

}  // namespace
