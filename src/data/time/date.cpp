// Dates and times: conversions, break-down and composition, the date_* bodies.
#include "data/date.h"

#include <locale.h>

#include <atomic>
#include <climits>
#include <cmath>

const char* const kDateErrorInvalidConversion =
    "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";

namespace {

std::atomic<int32_t> g_timezone{TIMEZONE_LOCAL};  // TIMEZONE_LOCAL or TIMEZONE_UTC

constexpr double kUnixEpochDate = 25569.0;
constexpr int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool Utc() {
  return g_timezone.load() != TIMEZONE_LOCAL;
}

int DaysInMonth(int64_t year, int month0) {
  return month0 == 1 && Date_IsLeapYear(year) ? 29 : kDaysPerMonth[month0];
}

bool BreakDown(int64_t t, bool utc, struct tm* out) {
  if (t < 0) return false;
  time_t tt = static_cast<time_t>(t);
  return utc ? gmtime_r(&tt, out) != nullptr : localtime_r(&tt, out) != nullptr;
}

bool BreakDownDate(double date, bool utc, struct tm* out) {
  int64_t t;
  return Date_ToSeconds(date, &t) && BreakDown(t, utc, out);
}

// Composes with the platform's rules; -1 on failure (as the platform reports).
int64_t Compose(struct tm* tm, bool utc) {
  if (utc) return static_cast<int64_t>(timegm(tm));
  tm->tm_isdst = -1;  // daylight saving decided by the platform
  return static_cast<int64_t>(mktime(tm));
}

bool FitsInt(int64_t v) {
  return v >= INT_MIN && v <= INT_MAX;
}

// Adds n to one field of the UTC break-down and composes again.
double Increment(double date, int field, int64_t n) {
  struct tm tm {};
  if (!BreakDownDate(date, true, &tm)) return -1.0;
  int* target[] = {&tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec};
  int64_t value = static_cast<int64_t>(*target[field]) + n;
  if (!FitsInt(value)) return -1.0;
  *target[field] = static_cast<int>(value);
  int64_t t = Compose(&tm, true);
  if (t == -1) return -1.0;
  return Date_FromSeconds(t);
}

int64_t SecondsIntoYearOf(const struct tm& tm, int dayOffset) {
  return Date_SecondsIntoYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday + dayOffset, tm.tm_hour,
                              tm.tm_min, tm.tm_sec);
}

// 32-bit integer part, truncated toward zero (out-of-range values saturate).
int32_t IntegerPart(double d) {
  if (std::isnan(d)) return 0;
  double t = std::trunc(d);
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

double Compare(double a, double b) {
  return a > b ? 1.0 : a == b ? 0.0 : -1.0;
}

std::string Format(double date, const char* format) {
  struct tm tm {};
  if (!BreakDownDate(date, Utc(), &tm)) return "invalid time";
  // The user's locale for this call only; the process locale stays as it is.
  static locale_t user = [] {
    locale_t l = newlocale(LC_ALL_MASK, "", nullptr);
    return l ? l : newlocale(LC_ALL_MASK, "C", nullptr);
  }();
  char text[1024];
  size_t n = user ? strftime_l(text, sizeof text, format, &tm, user)
                  : strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

}  // namespace

void Date_Init() {
  g_timezone.store(TIMEZONE_LOCAL);
}

bool Date_GetCurrentTm(struct tm* out) {
  return BreakDown(time(nullptr), Utc(), out);
}

bool Date_IsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool Date_IsValidDate(int32_t day, int32_t month, int32_t year) {
  if (year < 1970 || month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(year, month - 1);
}

int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second) {
  if (year < 0) return 0;
  int64_t days = 0;
  for (int m = 0; m < month - 1 && m < 12; ++m)
    days += DaysInMonth(year, m);
  days += static_cast<int64_t>(day) - 1;
  return days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 +
         second;
}

double Date_FromSeconds(int64_t seconds) {
  // The half second keeps the way back to whole seconds exact.
  return (static_cast<double>(seconds) + 0.5) / 86400.0 + kUnixEpochDate;
}

bool Date_ToSeconds(double date, int64_t* seconds) {
  double s = std::trunc((date - kUnixEpochDate) * 86400.0);
  if (!(s > -9.2e18 && s < 9.2e18)) return false;
  *seconds = static_cast<int64_t>(s);
  return true;
}

double Date_CurrentDateTime() {
  return Date_FromSeconds(static_cast<int64_t>(time(nullptr)));
}

double Date_CreateDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second, FileErrorText* error) {
  if (year < 1900) year = 1900;
  struct tm tm {};
  tm.tm_year = year - 1900;
  int64_t month0 = static_cast<int64_t>(month) - 1;
  int64_t t = -1;
  if (FitsInt(month0)) {
    tm.tm_mon = static_cast<int>(month0);
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    t = Compose(&tm, Utc());
  }
  if (t == -1 && error) *error = kDateErrorInvalidConversion;
  return Date_FromSeconds(t);
}

double Date_ValidDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second) {
  bool ok = Date_IsValidDate(day, month, year) && hour >= 0 && hour <= 23 && minute >= 0 &&
            minute <= 59 && second >= 0 && second <= 59;
  return ok ? 1.0 : 0.0;
}

double Date_IncYear(double date, int32_t n) {
  return Increment(date, 0, n);
}
double Date_IncMonth(double date, int32_t n) {
  return Increment(date, 1, n);
}
double Date_IncWeek(double date, int32_t n) {
  return Increment(date, 2, int64_t{7} * n);
}
double Date_IncDay(double date, int32_t n) {
  return Increment(date, 2, n);
}
double Date_IncHour(double date, int32_t n) {
  return Increment(date, 3, n);
}
double Date_IncMinute(double date, int32_t n) {
  return Increment(date, 4, n);
}
double Date_IncSecond(double date, int32_t n) {
  return Increment(date, 5, n);
}

#define DATE_GETTER(Name, expr, failed)                  \
  double Name(double date) {                             \
    struct tm tm {};                                     \
    if (!BreakDownDate(date, Utc(), &tm)) return failed; \
    return static_cast<double>(expr);                    \
  }

DATE_GETTER(Date_GetYear, tm.tm_year + 1900, -1.0)
DATE_GETTER(Date_GetMonth, tm.tm_mon + 1, -1.0)
DATE_GETTER(Date_GetWeek, SecondsIntoYearOf(tm, 1) / 86400 / 7, -1.0)
DATE_GETTER(Date_GetDay, tm.tm_mday, -1.0)
DATE_GETTER(Date_GetHour, tm.tm_hour, -1.0)
DATE_GETTER(Date_GetMinute, tm.tm_min, -1.0)
DATE_GETTER(Date_GetSecond, tm.tm_sec, -1.0)
DATE_GETTER(Date_GetWeekday, tm.tm_wday, -1.0)
DATE_GETTER(Date_GetDayOfYear, SecondsIntoYearOf(tm, 1) / 86400, 0.0)
DATE_GETTER(Date_GetHourOfYear, SecondsIntoYearOf(tm, 0) / 3600, 0.0)
DATE_GETTER(Date_GetMinuteOfYear, SecondsIntoYearOf(tm, 0) / 60, 0.0)
DATE_GETTER(Date_GetSecondOfYear, SecondsIntoYearOf(tm, 0), 0.0)
DATE_GETTER(Date_DaysInMonth, DaysInMonth(tm.tm_year + 1900, tm.tm_mon), 0.0)
DATE_GETTER(Date_DaysInYear, Date_IsLeapYear(tm.tm_year + 1900) ? 366 : 365, 365.0)
DATE_GETTER(Date_LeapYear, Date_IsLeapYear(tm.tm_year + 1900) ? 1 : 0, 0.0)

#undef DATE_GETTER

double Date_YearSpan(double d1, double d2) {
  return std::fabs(d1 - d2) * 0.0027378507871321013;
}
double Date_MonthSpan(double d1, double d2) {
  return std::fabs(d1 - d2) * 0.03285420944558522;
}
double Date_WeekSpan(double d1, double d2) {
  return std::fabs(d1 - d2) * 0.14285714285714285;
}
double Date_DaySpan(double d1, double d2) {
  return std::fabs(d1 - d2);
}
double Date_HourSpan(double d1, double d2) {
  return std::fabs(d1 - d2) * 24.0;
}
double Date_MinuteSpan(double d1, double d2) {
  return std::fabs(d1 - d2) * 1440.0;
}
double Date_SecondSpan(double d1, double d2) {
  return std::fabs(d1 - d2) * 86400.0;
}

double Date_CompareDateTime(double d1, double d2) {
  return Compare(d1, d2);
}
double Date_CompareDate(double d1, double d2) {
  return Compare(IntegerPart(d1), IntegerPart(d2));
}
double Date_CompareTime(double d1, double d2) {
  return Compare(Date_TimeOf(d1), Date_TimeOf(d2));
}
double Date_DateOf(double date) {
  return IntegerPart(date);
}
double Date_TimeOf(double date) {
  return date - std::trunc(date);
}

std::string Date_DateTimeString(double date) {
  return Format(date, "%c");
}
std::string Date_DateString(double date) {
  return Format(date, "%x");
}
std::string Date_TimeString(double date) {
  return Format(date, "%X");
}

double Date_IsToday(double date) {
  struct tm a {
  }, b{};
  if (!BreakDownDate(date, Utc(), &a) || !Date_GetCurrentTm(&b)) return 0.0;
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_yday == b.tm_yday ? 1.0 : 0.0;
}

double Date_SetTimezone(int32_t zone) {
  g_timezone.store(zone == 0 ? TIMEZONE_LOCAL : TIMEZONE_UTC);
  return 0.0;
}

double Date_GetTimezone() {
  return Utc() ? 1.0 : 0.0;
}
