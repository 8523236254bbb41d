#include "files/local_time.h"

#include <cstdio>

#include "platform/calendar.h"
#include "platform/text_rules.h"

namespace vx {

int GetLocalStamp(const plat::SYSTEMTIME* utc, char* stamp,
                  plat::DWORD size) {
  plat::SYSTEMTIME local{};
  if (plat::SystemTimeToLocalTime(utc, &local) == 0) return 0;
  // Formatted into a buffer of its own first, so that a stamp that does not
  // fit never reaches the caller cut short.
  char text[32];
  const int length = std::snprintf(
      text, sizeof text, "Z%d%02d%02d%02d%02d%02d", local.wYear, local.wMonth,
      local.wDay, local.wHour, local.wMinute, local.wSecond);
  if (length < 0 || static_cast<plat::DWORD>(length) >= size) {
    plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i <= length; ++i) stamp[i] = text[i];
  return 1;
}

namespace {

// The number written by the digits of `text` from `at`, `count` of them.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

bool IsLocalStamp(std::string_view text) {
  // "Z", at least four year digits, ten more for the rest.
  constexpr std::size_t kTail = 10;
  if (text.size() < 1 + 4 + kTail || text[0] != 'Z' || text[1] == '0') {
    return false;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  const std::size_t tail = text.size() - kTail;
  // Only whether the year is a leap year matters, and 10000 years are a
  // whole number of 400-year cycles: its last four digits are enough.
  const int year = Digits(text, tail - 4, 4);
  const int month = Digits(text, tail, 2);
  const int day = Digits(text, tail + 2, 2);
  const int hour = Digits(text, tail + 4, 2);
  const int minute = Digits(text, tail + 6, 2);
  const int second = Digits(text, tail + 8, 2);
  return month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour < 24 && minute < 60 &&
         second < 60;
}

}  // namespace vx
