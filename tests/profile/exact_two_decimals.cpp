#include "profile/exact_two_decimals.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "profile/big_unsigned.h"

namespace vx::test {
namespace {

// Adds one unit in the last place of a digit string; returns the carry.
bool Increment(std::string* digits) {
  for (std::size_t i = digits->size(); i-- > 0;) {
    if ((*digits)[i] != '9') {
      ++(*digits)[i];
      return false;
    }
    (*digits)[i] = '0';
  }
  return true;
}

// Rounds `digits` (no leading zeros) half away from zero so that at most
// `keep` of them are significant, the others becoming zeros.
void RoundDigits(std::string* digits, std::size_t keep) {
  if (digits->size() <= keep) return;
  const bool up = (*digits)[keep] >= '5';
  for (std::size_t i = keep; i < digits->size(); ++i) (*digits)[i] = '0';
  std::string head = digits->substr(0, keep);
  if (up && Increment(&head)) head.insert(head.begin(), '1');
  digits->replace(0, keep, head);
}

}  // namespace

std::string FormatTwoDecimalsExactly(float value) {
  if (value == 0.0f) return "0.00";
  // The value is exactly m * 2^k; as a decimal it is m * 5^-k / 10^-k.
  int binary_exponent = 0;
  const float fraction = std::frexp(std::fabs(value), &binary_exponent);
  BigUnsigned exact(static_cast<std::uint64_t>(std::ldexp(fraction, 24)));
  const int k = binary_exponent - 24;
  std::size_t decimals = 0;
  if (k >= 0) {
    exact.ShiftLeft(static_cast<std::uint32_t>(k));
  } else {
    exact.MultiplyPow5(static_cast<std::uint32_t>(-k));
    decimals = static_cast<std::size_t>(-k);
  }
  std::string digits = exact.ToDecimal();
  RoundDigits(&digits, 17);

  if (digits.size() <= decimals) {
    digits.insert(0, decimals + 1 - digits.size(), '0');
  }
  if (decimals < 2) {
    digits.append(2 - decimals, '0');
  } else {
    RoundDigits(&digits, digits.size() - (decimals - 2));
    digits.resize(digits.size() - (decimals - 2));
  }
  // RoundDigits may have carried into a new leading digit; either way the
  // integer part is everything before the last two digits.
  std::string integer = digits.substr(0, digits.size() - 2);
  const std::size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  std::string text = value < 0.0f ? "-" : "";
  text += integer;
  text += '.';
  text += digits.substr(digits.size() - 2);
  return text;
}

}  // namespace vx::test
