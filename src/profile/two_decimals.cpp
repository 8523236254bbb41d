// Writing a single precision value with two decimals, in 64-bit integers.
//
// A finite value v is m * 2^k exactly, m < 2^24. The rule rounds v to 17
// significant digits, then at the second decimal, both half away from zero.
//
// k >= 0: v is a whole number below 2^128 (at most 39 digits). Only the
// first rounding can change it; the decimals are "00".
//
// k < 0: v = m / 2^f with f = -k >= 1, so v < 2^(24-f) < 10^8. The first
// rounding then works in units u = 10^(d-16) <= 10^-9, where 10^d <= v, and
// never changes the result of the second. Midpoints between hundredths are
// multiples of u, and rounding to multiples of u keeps v on its side of
// each of them unless v lies within u/2 below one. But a midpoint
// (2a+1)/200 above v lies at least 1 / (200 * 2^f) above it (the
// difference is a positive integer over 200 * 2^f), and 1 / (200 * 2^f) <=
// u/2 would need 2^f >= 10^(14-d), while v < 2^(24-f) gives
// 2^f < 2^24 / 10^d: together 10^14 < 2^24, which is false. So v is simply
// rounded at the second decimal, an exact midpoint away from zero.
#include <bit>
#include <cstdint>
#include <cstring>

#include "profile/decimal_number.h"

namespace vx {
namespace {

constexpr std::uint32_t kFractionMask = (1u << 23) - 1;
constexpr std::uint32_t kBillion = 1000000000u;
constexpr std::size_t kSignificantDigits = 17;
// 2^128 has 39 digits, one more for a carry out of the first rounding, a
// sign and the decimals.
static_assert(kMaxTwoDecimalsLength >= 1 + 40 + 3);

// The decimal digits of m * 2^k, 0 <= k <= 104, most significant first, in
// `digits` (room for 40); returns their count. The value is held in 32-bit limbs and
// divided by 10^9 in 64-bit steps.
std::size_t WholeDigits(std::uint32_t m, int k, char* digits) {
  std::uint32_t limbs[5] = {};  // least significant first
  const std::uint64_t shifted = std::uint64_t{m} << (k % 32);
  limbs[k / 32] = static_cast<std::uint32_t>(shifted);
  limbs[k / 32 + 1] = static_cast<std::uint32_t>(shifted >> 32);
  char reversed[45];
  std::size_t count = 0;
  for (std::size_t top = 5;;) {
    while (top > 0 && limbs[top - 1] == 0) --top;
    if (top == 0) break;
    std::uint64_t rest = 0;
    for (std::size_t i = top; i-- > 0;) {
      const std::uint64_t current = (rest << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / kBillion);
      rest = current % kBillion;
    }
    for (int i = 0; i < 9; ++i, rest /= 10) {
      reversed[count++] = static_cast<char>('0' + rest % 10);
    }
  }
  while (count > 1 && reversed[count - 1] == '0') --count;
  for (std::size_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  return count;
}

// Rounds the digit string half away from zero to its first 17 digits, the
// others becoming zeros; a carry out of the first digit adds one in front.
void KeepSignificantDigits(char* digits, std::size_t* count) {
  if (*count <= kSignificantDigits) return;
  const bool up = digits[kSignificantDigits] >= '5';
  std::memset(digits + kSignificantDigits, '0', *count - kSignificantDigits);
  if (!up) return;
  for (std::size_t i = kSignificantDigits; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  std::memmove(digits + 1, digits, *count);
  digits[0] = '1';
  ++*count;
}

char* WriteWholeNumber(std::uint32_t m, int k, char* out) {
  std::size_t count = WholeDigits(m, k, out);
  KeepSignificantDigits(out, &count);
  out += count;
  std::memcpy(out, ".00", 3);
  return out + 3;
}

// m / 2^f with f >= 1, rounded to hundredths, half away from zero.
char* WriteFraction(std::uint32_t m, int f, char* out) {
  std::uint32_t hundredths = 0;
  // From 2^32 on the value lies below 2^-8, under half a hundredth.
  if (f < 32) {
    const std::uint64_t scaled = std::uint64_t{m} * 100;  // < 2^31
    hundredths = static_cast<std::uint32_t>(scaled >> f);
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << f) - 1);
    if (rest >= std::uint64_t{1} << (f - 1)) ++hundredths;
  }
  std::uint32_t integer = hundredths / 100;
  const std::uint32_t decimals = hundredths % 100;
  std::size_t integer_digits = 1;
  for (std::uint32_t rest = integer; rest >= 10; rest /= 10) ++integer_digits;
  char* const integer_end = out + integer_digits;
  for (char* at = integer_end; at != out; integer /= 10) {
    *--at = static_cast<char>('0' + integer % 10);
  }
  out = integer_end;
  *out++ = '.';
  *out++ = static_cast<char>('0' + decimals / 10);
  *out++ = static_cast<char>('0' + decimals % 10);
  return out;
}

}  // namespace

std::size_t WriteTwoDecimals(float value, char* out) {
  char* const start = out;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t exponent_field = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & kFractionMask;
  if (exponent_field == 0 && fraction == 0) {
    std::memcpy(out, "0.00", 4);
    return 4;
  }
  // value = m * 2^k; subnormals have no hidden bit and the least exponent.
  const std::uint32_t m = exponent_field == 0 ? fraction : fraction | (kFractionMask + 1);
  const int k = static_cast<int>(exponent_field == 0 ? 1 : exponent_field) - 150;
  if ((bits >> 31) != 0) *out++ = '-';
  out = k >= 0 ? WriteWholeNumber(m, k, out) : WriteFraction(m, -k, out);
  return static_cast<std::size_t>(out - start);
}

}  // namespace vx
