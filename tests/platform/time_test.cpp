#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/calendar.h"
#include "platform/platform.h"

namespace vx::plat {
namespace {

SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0,
                int second = 0, int ms = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<std::uint16_t>(year);
  t.wMonth = static_cast<std::uint16_t>(month);
  t.wDay = static_cast<std::uint16_t>(day);
  t.wHour = static_cast<std::uint16_t>(hour);
  t.wMinute = static_cast<std::uint16_t>(minute);
  t.wSecond = static_cast<std::uint16_t>(second);
  t.wMilliseconds = static_cast<std::uint16_t>(ms);
  return t;
}

// Milliseconds since 1601-01-01 00:00, counted year by year and month by
// month: a count of its own, not the conversion's.
std::int64_t Milliseconds(const SYSTEMTIME& t) {
  std::int64_t days = 0;
  for (int year = 1601; year < t.wYear; ++year) days += IsLeapYear(year) ? 366 : 365;
  for (int month = 1; month < t.wMonth; ++month) days += DaysInMonth(t.wYear, month);
  days += t.wDay - 1;
  return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + t.wSecond * 1000 +
         t.wMilliseconds;
}

// 1601-01-01 was a Monday.
int DayOfWeek(const SYSTEMTIME& t) {
  return static_cast<int>((Milliseconds(t) / 86400000 + 1) % 7);
}

// The local time of each instant is the instant moved by the offset of a
// time zone: whole quarter hours, at most 14 hours either way; the day of
// the week is that of the local date.
TEST(TimeConversion, LocalTimeIsTheInstantMovedByAZoneOffset) {
  const SYSTEMTIME instants[] = {
      Make(1970, 1, 1),
      Make(1999, 5, 28, 19, 39, 54, 123),
      Make(2000, 2, 29, 23, 59, 59, 999),  // leap day
      Make(2100, 2, 28, 23, 30),           // 2100 is no leap year
      Make(2024, 12, 31, 23, 59, 59, 999),
  };
  for (const SYSTEMTIME& utc : instants) {
    SCOPED_TRACE(Milliseconds(utc));
    SYSTEMTIME local{};
    ASSERT_EQ(SystemTimeToLocalTime(&utc, &local), 1) << GetLastError();
    ASSERT_TRUE(IsValidCalendarTime(local));
    const std::int64_t offset = Milliseconds(local) - Milliseconds(utc);
    EXPECT_EQ(offset % (15 * 60000), 0);
    EXPECT_LE(offset < 0 ? -offset : offset, 14 * 3600000);
    EXPECT_EQ(local.wDayOfWeek, DayOfWeek(local));
  }
}

TEST(TimeConversion, InvalidFieldsAreRefused) {
  const SYSTEMTIME invalid[] = {
      Make(1600, 12, 31),
      Make(30828, 1, 1),
      Make(1999, 0, 1),             Make(1999, 13, 1),
      Make(1999, 1, 0),             Make(1999, 4, 31),
      Make(1999, 2, 29),            Make(1900, 2, 29),
      Make(1999, 1, 1, 24),         Make(1999, 1, 1, 0, 60),
      Make(1999, 1, 1, 0, 0, 60),   Make(1999, 1, 1, 0, 0, 0, 1000),
  };
  for (const SYSTEMTIME& t : invalid) {
    SCOPED_TRACE(testing::Message() << t.wYear << "-" << t.wMonth << "-" << t.wDay
                                    << " " << t.wHour << ":" << t.wMinute << ":"
                                    << t.wSecond << "." << t.wMilliseconds);
    SYSTEMTIME out{};
    SetLastError(0);
    EXPECT_EQ(SystemTimeToLocalTime(&t, &out), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The day of week is ignored, as the one field a caller cannot know.
  SYSTEMTIME odd = Make(1999, 5, 28);
  odd.wDayOfWeek = 9;
  SYSTEMTIME out{};
  EXPECT_EQ(SystemTimeToLocalTime(&odd, &out), 1);
  // Leap days that exist.
  for (const SYSTEMTIME& leap : {Make(2000, 2, 29), Make(2024, 2, 29)}) {
    EXPECT_EQ(SystemTimeToLocalTime(&leap, &out), 1) << leap.wYear;
  }
}

TEST(TimeConversion, SystemTimeIsTheCurrentUtcTime) {
  const auto before = std::chrono::system_clock::now();
  SYSTEMTIME now{};
  GetSystemTime(&now);
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(IsValidCalendarTime(now));
  const auto unix_ms = [](std::chrono::system_clock::time_point p) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(p.time_since_epoch())
        .count();
  };
  const auto ms = Milliseconds(now) - 11644473600000LL;
  EXPECT_GE(ms, unix_ms(before) - 1);
  EXPECT_LE(ms, unix_ms(after));
  EXPECT_EQ(now.wDayOfWeek, DayOfWeek(now));
}

}  // namespace
}  // namespace vx::plat
