// Dates as reals (days since 30 December 1899, fraction = time of day), broken
// down and composed in local time or UTC, and the bodies of the date_* built-ins.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "data/file_handles.h"

// Script constants timezone_local and timezone_utc.
constexpr int32_t TIMEZONE_LOCAL = 0;
constexpr int32_t TIMEZONE_UTC = 1;

extern const char* const kDateErrorInvalidConversion;  // "invalid date conversion - dates earlier
                                                       // than 1 Jan 1970 will be incorrect"

// Puts the timezone setting back to local (tests; a game restart keeps it).
void Date_Init();

// The present moment broken down with the timezone setting.
bool Date_GetCurrentTm(struct tm* out);
bool Date_IsLeapYear(int64_t year);
// year >= 1970, month 1..12, day 1..the month's length.
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);
// Seconds from 1 January 00:00 (month 1..12); 0 for a negative year.
int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second);

// Moment in whole seconds since 1970 <-> date value.
double Date_FromSeconds(int64_t seconds);
// False for a value whose seconds do not fit 64 bits (NaN, infinities).
bool Date_ToSeconds(double date, int64_t* seconds);

double Date_CurrentDateTime();
// Composed with the timezone; years below 1900 count as 1900. A failed
// composition sets *error and gives the date of t = -1.
double Date_CreateDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second, FileErrorText* error = nullptr);
double Date_ValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second);

// Increments: broken down and composed in UTC; -1 when the moment fails.
double Date_IncYear(double date, int32_t n);
double Date_IncMonth(double date, int32_t n);
double Date_IncWeek(double date, int32_t n);
double Date_IncDay(double date, int32_t n);
double Date_IncHour(double date, int32_t n);
double Date_IncMinute(double date, int32_t n);
double Date_IncSecond(double date, int32_t n);

// Parts with the timezone setting; -1 when the moment fails.
double Date_GetYear(double date);
double Date_GetMonth(double date);
double Date_GetWeek(double date);
double Date_GetDay(double date);
double Date_GetHour(double date);
double Date_GetMinute(double date);
double Date_GetSecond(double date);
double Date_GetWeekday(double date);
// Counts within the year; 0 when the moment fails.
double Date_GetDayOfYear(double date);
double Date_GetHourOfYear(double date);
double Date_GetMinuteOfYear(double date);
double Date_GetSecondOfYear(double date);

double Date_YearSpan(double d1, double d2);
double Date_MonthSpan(double d1, double d2);
double Date_WeekSpan(double d1, double d2);
double Date_DaySpan(double d1, double d2);
double Date_HourSpan(double d1, double d2);
double Date_MinuteSpan(double d1, double d2);
double Date_SecondSpan(double d1, double d2);

double Date_CompareDateTime(double d1, double d2);
double Date_CompareDate(double d1, double d2);
double Date_CompareTime(double d1, double d2);
double Date_DateOf(double date);
double Date_TimeOf(double date);

// Texts in the user's locale ("%c", "%x", "%X") without touching the process
// locale; "invalid time" when the moment fails.
std::string Date_DateTimeString(double date);
std::string Date_DateString(double date);
std::string Date_TimeString(double date);

double Date_DaysInMonth(double date);
double Date_DaysInYear(double date);
double Date_LeapYear(double date);
double Date_IsToday(double date);
// 0 selects local time, any other value UTC; result 0.
double Date_SetTimezone(int32_t zone);
double Date_GetTimezone();
