/*
 * Wraps the program's two-decimal and damage-box writers so each returns a std::string that tests
 * can compare.
 */
#include "profile/format_text.h"

#include "profile/decimal_number.h"

namespace vx::test {

std::string FormatTwoDecimals(float value) {
  char digits[kMaxTwoDecimalsLength];
  // WriteTwoDecimals's return value is used as the count of characters to take from the buffer.
  return std::string(digits, WriteTwoDecimals(value, digits));
}

std::string FormatDamageBox(const DamageBox& box) {
  std::string text = box.name;
  AppendDamageBoxValues(box, &text);
  return text;
}

}  // namespace vx::test
