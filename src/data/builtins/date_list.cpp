// The date_* built-in wrappers and their rows of the Misc list, and the clock built-ins that
// the Game, Graphic and Vanto lists register.
#include <string>

#include "builtins/builtin_args.h"
#include "data/builtins.h"
#include "data/date.h"
#include "data/timing.h"

using namespace data_builtins;

namespace {

// ---------------------------------------------------------------------------
// Dates: shapes of the wrappers (integer arguments truncate toward zero to 32 bits)

template <double (*Fn)()>
DATA_BUILTIN(F_Date0) {
  SetReal(result, Fn());
}

template <double (*Fn)(double)>
DATA_BUILTIN(F_DateReal1) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, Fn(Arg_GetReal(args, 0)));
}

template <double (*Fn)(double, double)>
DATA_BUILTIN(F_DateReal2) {
  if (!HasArgs(argc, 2)) return;
  const double d1 = Arg_GetReal(args, 0);
  const double d2 = Arg_GetReal(args, 1);
  SetReal(result, Fn(d1, d2));
}

// The increments: (date, count).
template <double (*Fn)(double, int32_t)>
DATA_BUILTIN(F_DateInc) {
  if (!HasArgs(argc, 2)) return;
  const double date = Arg_GetReal(args, 0);
  const int32_t n = Arg_GetInt32(args, 1);
  SetReal(result, Fn(date, n));
}

template <std::string (*Fn)(double)>
DATA_BUILTIN(F_DateText) {
  if (!HasArgs(argc, 1)) return;
  SetString(result, Fn(Arg_GetReal(args, 0)));
}

// (year, month, day, hour, minute, second) in argument order.
bool SixInts(int32_t argc, RValue* args, int32_t out[6]) {
  if (!HasArgs(argc, 6)) return false;
  for (int i = 0; i < 6; ++i)
    out[i] = Arg_GetInt32(args, i);
  return true;
}

DATA_BUILTIN(F_DateCreateDateTime) {
  int32_t v[6];
  if (!SixInts(argc, args, v)) return;
  FileErrorText error = nullptr;
  // A failed composition still answers the date of t = -1.
  SetReal(result, Date_CreateDateTime(v[0], v[1], v[2], v[3], v[4], v[5], &error));
  RaiseIf(error);
}

DATA_BUILTIN(F_DateValidDateTime) {
  int32_t v[6];
  if (!SixInts(argc, args, v)) return;
  SetReal(result, Date_ValidDateTime(v[0], v[1], v[2], v[3], v[4], v[5]));
}

DATA_BUILTIN(F_DateSetTimezone) {
  if (!HasArgs(argc, 1)) return;
  SetReal(result, Date_SetTimezone(Arg_GetInt32(args, 0)));
}

const BuiltinListEntry kDateList[] = {
    {"date_current_datetime", F_Date0<Date_CurrentDateTime>, 0},
    {"date_create_datetime", F_DateCreateDateTime, 6},
    {"date_valid_datetime", F_DateValidDateTime, 6},
    {"date_inc_year", F_DateInc<Date_IncYear>, 2},
    {"date_inc_month", F_DateInc<Date_IncMonth>, 2},
    {"date_inc_week", F_DateInc<Date_IncWeek>, 2},
    {"date_inc_day", F_DateInc<Date_IncDay>, 2},
    {"date_inc_hour", F_DateInc<Date_IncHour>, 2},
    {"date_inc_minute", F_DateInc<Date_IncMinute>, 2},
    {"date_inc_second", F_DateInc<Date_IncSecond>, 2},
    {"date_get_year", F_DateReal1<Date_GetYear>, 1},
    {"date_get_month", F_DateReal1<Date_GetMonth>, 1},
    {"date_get_week", F_DateReal1<Date_GetWeek>, 1},
    {"date_get_day", F_DateReal1<Date_GetDay>, 1},
    {"date_get_hour", F_DateReal1<Date_GetHour>, 1},
    {"date_get_minute", F_DateReal1<Date_GetMinute>, 1},
    {"date_get_second", F_DateReal1<Date_GetSecond>, 1},
    {"date_get_weekday", F_DateReal1<Date_GetWeekday>, 1},
    {"date_get_day_of_year", F_DateReal1<Date_GetDayOfYear>, 1},
    {"date_get_hour_of_year", F_DateReal1<Date_GetHourOfYear>, 1},
    {"date_get_minute_of_year", F_DateReal1<Date_GetMinuteOfYear>, 1},
    {"date_get_second_of_year", F_DateReal1<Date_GetSecondOfYear>, 1},
    {"date_year_span", F_DateReal2<Date_YearSpan>, 2},
    {"date_month_span", F_DateReal2<Date_MonthSpan>, 2},
    {"date_week_span", F_DateReal2<Date_WeekSpan>, 2},
    {"date_day_span", F_DateReal2<Date_DaySpan>, 2},
    {"date_hour_span", F_DateReal2<Date_HourSpan>, 2},
    {"date_minute_span", F_DateReal2<Date_MinuteSpan>, 2},
    {"date_second_span", F_DateReal2<Date_SecondSpan>, 2},
    {"date_compare_datetime", F_DateReal2<Date_CompareDateTime>, 2},
    {"date_compare_date", F_DateReal2<Date_CompareDate>, 2},
    {"date_compare_time", F_DateReal2<Date_CompareTime>, 2},
    {"date_date_of", F_DateReal1<Date_DateOf>, 1},
    {"date_time_of", F_DateReal1<Date_TimeOf>, 1},
    {"date_datetime_string", F_DateText<Date_DateTimeString>, 1},
    {"date_date_string", F_DateText<Date_DateString>, 1},
    {"date_time_string", F_DateText<Date_TimeString>, 1},
    {"date_days_in_month", F_DateReal1<Date_DaysInMonth>, 1},
    {"date_days_in_year", F_DateReal1<Date_DaysInYear>, 1},
    {"date_leap_year", F_DateReal1<Date_LeapYear>, 1},
    {"date_is_today", F_DateReal1<Date_IsToday>, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_Date0<Date_GetTimezone>, 0},
};

// ---------------------------------------------------------------------------
// Clock

DATA_BUILTIN(F_GetTimer) {
  SetReal(result, static_cast<double>(Timing_Time()));
}

DATA_BUILTIN(F_Sleep) {
  if (!HasArgs(argc, 1)) return;
  Timing_Sleep(static_cast<int64_t>(Arg_GetInt32(args, 0)) * 1000);
}

// A negative margin would make every frame wait block past its deadline (by up to 24 days),
// so it is taken as 0, as the options-file value is.
DATA_BUILTIN(F_DisplaySetSleepMargin) {
  if (!HasArgs(argc, 1)) return;
  const int32_t millis = Arg_GetInt32(args, 0);
  Timing_SetSleepMargin(millis < 0 ? 0 : millis);
}

DATA_BUILTIN(F_DisplayGetSleepMargin) {
  SetReal(result, Timing_GetSleepMargin());
}

const BuiltinListEntry kClockList[] = {
    {"Vanto_GetTimer", F_GetTimer, 0},
    {"get_timer", F_GetTimer, 0},
    {"sleep", F_Sleep, 1},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
};

}  // namespace

const BuiltinListEntry* Function_DateList(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kDateList / sizeof kDateList[0]);
  return kDateList;
}

void Function_Date_Register() {
  Function_RegisterTable(kDateList);
}

const BuiltinListEntry* Function_ClockList(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kClockList / sizeof kClockList[0]);
  return kClockList;
}
