// The Gregorian calendar's rules, written once for the platform's time
// conversions and for the time stamps the program reads back.
//
// Portable (no system header), no state.
#ifndef VEXTOR_PLATFORM_CALENDAR_H
#define VEXTOR_PLATFORM_CALENDAR_H

#include "platform/platform.h"

namespace vx {

constexpr bool IsLeapYear(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days of `month` (1 to 12) in `year`.
constexpr int DaysInMonth(long long year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Whether every field of `t` is in its documented range, the day within
// its month's length: years 1601 to 30827. Not every Windows version (nor
// Wine) checks the day against the month, and an impossible date would
// silently become another one. The day of the week is not looked at.
constexpr bool IsValidCalendarTime(const plat::SYSTEMTIME& t) {
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) {
    return false;
  }
  return t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth) &&
         t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

}  // namespace vx

#endif  // VEXTOR_PLATFORM_CALENDAR_H
