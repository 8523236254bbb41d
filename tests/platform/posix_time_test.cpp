// The POSIX layer's own calendar arithmetic, and local time by the TZ rules.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace {

using posix::SystemTimeFromTicks;
using posix::TicksFromSystemTime;
using posix::UtcTicksToLocal;

// Sets the time zone for one test and puts the old one back.
class TimeZone {
 public:
  // Saves any old TZ before overwriting it, then calls tzset so the C library's local-time
  // functions take up the new rules at once.
  explicit TimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts back the saved value, or unsets TZ when there was none, and calls tzset again so later
  // tests see the restored zone.
  ~TimeZone() {
    if (old_) setenv("TZ", old_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was unset at construction, which tells the destructor to unset it rather than
  // set it.
  std::optional<std::string> old_;
};

// Arguments are in reading order, but SYSTEMTIME stores the day of the week before the day, so the
// initializer below reorders them.
SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0,
                int second = 0, int ms = 0, int day_of_week = 0) {
  const auto field = [](int value) { return static_cast<std::uint16_t>(value); };
  return SYSTEMTIME{field(year), field(month),  field(day_of_week), field(day),
                    field(hour), field(minute), field(second),      field(ms)};
}

void ExpectSameTime(const SYSTEMTIME& got, const SYSTEMTIME& expected) {
  EXPECT_EQ(got.wYear, expected.wYear);
  EXPECT_EQ(got.wMonth, expected.wMonth);
  EXPECT_EQ(got.wDay, expected.wDay);
  EXPECT_EQ(got.wHour, expected.wHour);
  EXPECT_EQ(got.wMinute, expected.wMinute);
  EXPECT_EQ(got.wSecond, expected.wSecond);
  EXPECT_EQ(got.wMilliseconds, expected.wMilliseconds);
  EXPECT_EQ(got.wDayOfWeek, expected.wDayOfWeek);
}

// One hour in 100-nanosecond ticks: 3600 s × 10,000,000.
constexpr std::int64_t kHour = 36000000000LL;

struct KnownInstant {
  SYSTEMTIME time;  // with its day of the week
  std::uint64_t ticks;
};

// Instants worked out independently of the code under test.
const KnownInstant kKnown[] = {
    {Make(1601, 1, 1, 0, 0, 0, 0, 1), 0},
    {Make(1970, 1, 1, 0, 0, 0, 0, 4), 116444736000000000ull},
    {Make(1999, 5, 28, 19, 39, 54, 123, 5), 125723939941230000ull},
    {Make(2000, 2, 29, 23, 59, 59, 999, 2), 125963423999990000ull},  // leap day
    {Make(2100, 3, 1, 0, 0, 0, 0, 1), 157520160000000000ull},  // 2100 is no leap year
    {Make(30828, 9, 14, 2, 48, 5, 477, 4), 0x7FFFFFFFFFFFFFFFull / 10000 * 10000},
};

TEST(CalendarArithmetic, KnownInstantsBothWays) {
  for (const KnownInstant& k : kKnown) {
    SCOPED_TRACE(k.ticks);
    // The last entry exists only to check ticks-to-calendar at the top of the signed range, so the
    // calendar-to-ticks direction is skipped for it.
    if (k.time.wYear <= 30827) {
      std::uint64_t ticks = 0;
      ASSERT_EQ(TicksFromSystemTime(k.time, &ticks), 1);
      EXPECT_EQ(ticks, k.ticks);
    }
    SYSTEMTIME back{};
    ASSERT_EQ(SystemTimeFromTicks(k.ticks, &back), 1);
    ExpectSameTime(back, k.time);
  }
}

TEST(CalendarArithmetic, EveryDayOfSeveralYearsRoundTrips) {
  // Walks day by day across the century leap rules (1700, 1900, 2000).
  for (std::uint64_t day = 0; day < 150000; day += 1) {
    // 864000000000 ticks is one day; the extra 12345670000 ticks place each instant at
    // 00:20:34.567, so hours, minutes, seconds and milliseconds are all exercised.
    const std::uint64_t ticks = day * 864000000000ull + 12345670000ull;
    SYSTEMTIME calendar{};
    ASSERT_EQ(SystemTimeFromTicks(ticks, &calendar), 1);
    // Day 0 is 1601-01-01, a Monday (1), so day n falls on (n + 1) % 7; for example, day 6 gives
    // 0, a Sunday.
    ASSERT_EQ(calendar.wDayOfWeek, (day + 1) % 7);
    std::uint64_t again = 0;
    ASSERT_EQ(TicksFromSystemTime(calendar, &again), 1) << day;
    ASSERT_EQ(again, ticks) << day;
  }
}

TEST(CalendarArithmetic, TicksBeyondTheSignedRangeAreRefused) {
  SYSTEMTIME out{};
  std::uint64_t local = 0;
  SetLastError(0);
  // The smallest tick count above the signed 64-bit maximum.
  EXPECT_EQ(SystemTimeFromTicks(0x8000000000000000ull, &out), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(UtcTicksToLocal(0x8000000000000000ull, &local), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Stricter than some Windows emulations, which let these through.
TEST(LocalTime, LeapDaysAndTheLastYearAreChecked) {
  TimeZone zone("UTC0");
  struct Case {
    std::uint16_t year, month, day;
    int valid;
  };
  const Case cases[] = {{1900, 2, 29, 0}, {2023, 2, 29, 0}, {2024, 2, 29, 1},
                        {2000, 2, 29, 1}, {2100, 2, 29, 0}, {30827, 12, 31, 1},
                        {30828, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    // Only the date fields vary; the time of day is midnight.
    const SYSTEMTIME time{c.year, c.month, 0, c.day, 0, 0, 0, 0};
    SYSTEMTIME out{};
    SetLastError(0);
    EXPECT_EQ(SystemTimeToLocalTime(&time, &out), c.valid);
    EXPECT_EQ(GetLastError(), c.valid ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER);
  }
}

TEST(LocalTime, AddsTheOffsetInForceAtThatInstant) {
  const SYSTEMTIME summer = Make(1999, 5, 28, 19, 39, 54, 123);
  const SYSTEMTIME winter = Make(1998, 12, 18);
  struct Case {
    const char* zone;
    SYSTEMTIME utc;
    SYSTEMTIME local;  // with its day of the week
  };
  // A POSIX TZ offset is the amount added to local time to reach UTC, so "XST-3" is three hours
  // ahead: 19:39 becomes 22:39. With "XST-5", 19:39 plus 5 hours crosses midnight into Saturday
  // the 29th. "YST5" is behind, taking 1998-12-18 00:00 back to Thursday the 17th at 19:00. The
  // CET rule adds two hours in summer and one in winter.
  const Case cases[] = {
      {"UTC0", summer, Make(1999, 5, 28, 19, 39, 54, 123, 5)},
      {"XST-3", summer, Make(1999, 5, 28, 22, 39, 54, 123, 5)},
      {"XST-5", summer, Make(1999, 5, 29, 0, 39, 54, 123, 6)},
      {"YST5", winter, Make(1998, 12, 17, 19, 0, 0, 0, 4)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", summer, Make(1999, 5, 28, 21, 39, 54, 123, 5)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", winter, Make(1998, 12, 18, 1, 0, 0, 0, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    TimeZone zone(c.zone);
    SYSTEMTIME local{};
    ASSERT_EQ(SystemTimeToLocalTime(&c.utc, &local), 1);
    ExpectSameTime(local, c.local);
  }
  // The same through the ticks.
  TimeZone zone("YST5");
  std::uint64_t utc = 0;
  std::uint64_t local = 0;
  ASSERT_EQ(TicksFromSystemTime(winter, &utc), 1);
  ASSERT_EQ(UtcTicksToLocal(utc, &local), 1);
  // The unsigned difference wraps around, and casting it to signed gives −5 hours.
  EXPECT_EQ(static_cast<std::int64_t>(local - utc), -5 * kHour);
}

TEST(LocalTime, BeforeTheFirstInstantIsRefused) {
  TimeZone zone("YST5");
  const SYSTEMTIME first = Make(1601, 1, 1);
  SYSTEMTIME local{};
  SetLastError(0);
  // Five hours west of UTC, 1601-01-01 00:00 would fall on 1600-12-31, before tick zero, so it is
  // refused.
  EXPECT_EQ(SystemTimeToLocalTime(&first, &local), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vx::plat
