#include "profile/decimal_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/text_rules.h"
#include "profile/big_unsigned.h"

namespace vx {
namespace {

// Single precision: 24-bit significands, the smallest step 2^-149, the
// largest finite value just below 2^128.
constexpr std::uint32_t kHiddenBit = 1u << 23;
constexpr std::uint32_t kSignificandLimit = 1u << 24;
constexpr std::int32_t kMinExponent = -149;
constexpr std::int32_t kMaxExponent = 104;
// Exponent of the significand 2^23 that stands for 2^128: past every finite
// value, so the search below treats it as the infinity.
constexpr std::int32_t kOverflowExponent = kMaxExponent + 1;

// Exponents are saturated here while they are read; any exponent this large
// already puts the number far outside the single precision range.
constexpr std::int64_t kExponentCap = 1000000;

// A midpoint between two neighbouring single precision values never has
// more than a few hundred significant decimal digits, so digits past this
// count matter only as "something nonzero follows".
constexpr std::size_t kDigitCap = 400;

// A non-negative value m * 2^k with m < 2^24, as single precision holds it.
struct Binary {
  std::uint32_t m;
  std::int32_t k;
};

constexpr int kFastDigits = 19;  // any 19 digits fit in 64 bits

// A number as the syntax delimits it, with what the fast conversion needs
// gathered on the way.
struct ScannedNumber {
  bool negative = false;
  std::string_view mantissa;  // digits with at most one point among them
  std::int64_t exponent = 0;  // the exponent part, saturated; 0 when absent
  std::size_t length = 0;     // characters used; 0 when there is no number
  std::int64_t fraction_digits = 0;  // digits after the point
  int significant_digits = 0;        // from the first nonzero digit on
  std::uint64_t leading = 0;  // the first 19 significant digits as a number
};

// The one place that knows the number syntax.
ScannedNumber ScanNumber(std::string_view text) {
  ScannedNumber number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    number.negative = text[at] == '-';
    ++at;
  }
  const std::size_t mantissa_start = at;
  // Digits before the point, then after it.
  const auto take_digits = [&](bool after_point) {
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      if (after_point) ++number.fraction_digits;
      if (text[at] == '0' && number.significant_digits == 0) continue;
      if (++number.significant_digits <= kFastDigits) {
        number.leading = number.leading * 10 + static_cast<std::uint64_t>(text[at] - '0');
      }
    }
  };
  take_digits(false);
  const bool point = at < text.size() && text[at] == '.';
  if (point) {
    ++at;
    take_digits(true);
  }
  // A number needs a digit besides the point.
  const bool digit = at - mantissa_start > (point ? 1u : 0u);
  if (!digit) return number;
  number.mantissa = text.substr(mantissa_start, at - mantissa_start);

  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative_exponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negative_exponent = text[at] == '-';
      ++at;
    }
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      number.exponent =
          std::min(number.exponent * 10 + (text[at] - '0'), kExponentCap);
    }
    if (negative_exponent) number.exponent = -number.exponent;
  }
  number.length = at;
  return number;
}

// --- the fast path: up to 19 significant digits, in 64-bit integers -------

constexpr auto kPow10 = [] {
  std::array<std::uint64_t, kFastDigits + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// Five to the 16th is the largest power whose quotient below stays in 64
// bits; it also keeps the fast path far from the subnormal range.
constexpr int kFastFractionDigits = 16;

// n / 5^P for a constant P, which the compiler turns into a multiplication;
// sets `*inexact` when there is a remainder.
template <std::size_t P>
std::uint64_t DividePow5(std::uint64_t n, bool* inexact) {
  constexpr std::uint64_t kDivisor = kPow10[P] >> P;
  if (n % kDivisor != 0) *inexact = true;
  return n / kDivisor;
}

template <std::size_t... P>
constexpr auto MakePow5Dividers(std::index_sequence<P...>) {
  return std::array{&DividePow5<P>...};
}

constexpr auto kDividePow5 =
    MakePow5Dividers(std::make_index_sequence<kFastFractionDigits + 1>{});

// The single precision bits of (q + t) * 2^k, where 0 <= t < 1 and `sticky`
// tells whether t > 0: rounded to 24 significant bits, an exact halfway
// case toward zero. The result must lie in the normal range.
std::uint32_t RoundToSingleBits(std::uint64_t q, bool sticky, std::int32_t k) {
  const int width = static_cast<int>(std::bit_width(q));
  std::uint64_t m = q;
  if (width <= 24) {
    m <<= 24 - width;
    k -= 24 - width;
  } else {
    const int drop = width - 24;
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const std::uint64_t rest = q & ((half << 1) - 1);
    m = q >> drop;
    k += drop;
    if (rest > half || (rest == half && sticky)) ++m;
    if (m == kSignificandLimit) {
      m >>= 1;
      ++k;
    }
  }
  // m * 2^k = 1.f * 2^(k + 23); the exponent field is biased by 127.
  const auto biased = static_cast<std::uint32_t>(k + 23 + 127);
  return (biased << 23) | (static_cast<std::uint32_t>(m) & (kHiddenBit - 1));
}

// The magnitude's bits for w * 10^e, or false when the fast path cannot
// tell: the value then needs more than 64 bits of arithmetic.
bool RoundSmallDecimal(std::uint64_t w, std::int64_t e, std::uint32_t* bits) {
  if (w == 0) {
    *bits = 0;
    return true;
  }
  if (e >= 0) {
    if (e > kFastDigits ||
        w > std::numeric_limits<std::uint64_t>::max() / kPow10[e]) {
      return false;
    }
    *bits = RoundToSingleBits(w * kPow10[e], false, 0);
    return true;
  }
  if (e < -kFastFractionDigits) return false;
  // w / 10^p = (w / 5^p) * 2^-p. The quotient q = w * 2^s / 5^p is taken
  // with 26 or 27 bits, the remainder telling whether anything was cut.
  // For s < 0, floor(w / (5^p * 2^-s)) = floor(floor(w / 2^-s) / 5^p).
  const int p = static_cast<int>(-e);
  const int s = 26 + static_cast<int>(std::bit_width(kPow10[p] >> p)) -
                static_cast<int>(std::bit_width(w));
  bool sticky = false;
  std::uint64_t dividend = 0;
  if (s >= 0) {
    dividend = w << s;  // < 2^(26 + 38)
  } else {
    dividend = w >> -s;
    sticky = (w & ((std::uint64_t{1} << -s) - 1)) != 0;
  }
  const std::uint64_t q = kDividePow5[static_cast<std::size_t>(p)](dividend, &sticky);
  *bits = RoundToSingleBits(q, sticky, -s - p);
  return true;
}

// --- the exact path --------------------------------------------------------

// The number's value as digits * 10^exponent, digits without leading or
// trailing zeros (empty for zero).
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

Decimal ToDecimal(const ScannedNumber& scanned) {
  Decimal number;
  number.negative = scanned.negative;
  for (const char c : scanned.mantissa) {
    // Leading zeros add nothing; the point is in fraction_digits.
    if (c != '.' && (c != '0' || !number.digits.empty())) number.digits.push_back(c);
  }
  number.exponent = scanned.exponent - scanned.fraction_digits;

  // Trailing zeros only scale the value.
  std::size_t last = number.digits.find_last_not_of('0');
  if (last == std::string::npos) {
    number.digits.clear();
    number.exponent = 0;
  } else {
    number.exponent += static_cast<std::int64_t>(number.digits.size() - last - 1);
    number.digits.resize(last + 1);
  }
  return number;
}

// Cuts an overlong digit string, replacing the cut part by one nonzero
// digit: the value stays strictly between the same two midpoints.
void CapDigits(Decimal* number) {
  if (number->digits.size() <= kDigitCap) return;
  const auto cut = static_cast<std::int64_t>(number->digits.size() - kDigitCap);
  number->digits.resize(kDigitCap);
  number->digits.push_back('1');
  number->exponent += cut - 1;
}

Binary Up(Binary b) {
  if (++b.m == kSignificandLimit) return {kHiddenBit, b.k + 1};
  return b;
}

Binary Down(Binary b) {
  if (b.m == kHiddenBit && b.k > kMinExponent) {
    return {kSignificandLimit - 1, b.k - 1};
  }
  return {b.m - 1, b.k};
}

// Compares digits * 10^exponent with the midpoint between `b` and Up(b),
// which is (2m + 1) * 2^(k-1).
int CompareWithMidpoint(const BigUnsigned& digits, std::int64_t exponent,
                        Binary b) {
  BigUnsigned left = digits;
  BigUnsigned right(2 * std::uint64_t{b.m} + 1);
  if (exponent >= 0) {
    left.MultiplyPow10(static_cast<std::uint32_t>(exponent));
  } else {
    right.MultiplyPow10(static_cast<std::uint32_t>(-exponent));
  }
  const std::int32_t shift = b.k - 1;
  if (shift >= 0) {
    right.ShiftLeft(static_cast<std::uint32_t>(shift));
  } else {
    left.ShiftLeft(static_cast<std::uint32_t>(-shift));
  }
  return Compare(left, right);
}

// A single precision value at most a few steps from the exact one.
Binary Estimate(const Decimal& number) {
  const std::size_t lead = std::min<std::size_t>(number.digits.size(), 19);
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < lead; ++i) head = head * 10 + (number.digits[i] - '0');
  const auto dropped = static_cast<std::int64_t>(number.digits.size() - lead);
  const double estimate = static_cast<double>(head) *
                          std::pow(10.0, static_cast<double>(number.exponent + dropped));
  int binary_exponent = 0;
  std::frexp(estimate, &binary_exponent);
  std::int32_t k = std::max(binary_exponent - 24, kMinExponent);
  if (k > kMaxExponent) return {kSignificandLimit - 1, kMaxExponent};
  const double m = std::floor(std::ldexp(estimate, -k));
  return {static_cast<std::uint32_t>(std::min(m, double{kSignificandLimit - 1})), k};
}

// The nearest value, exact halfway cases toward zero; {2^23, 105} when the
// number lies beyond the largest finite value's upper midpoint.
Binary RoundToSingle(const Decimal& number) {
  const BigUnsigned digits = BigUnsigned::FromDecimal(number.digits);
  Binary b = Estimate(number);
  while (b.k < kOverflowExponent &&
         CompareWithMidpoint(digits, number.exponent, b) > 0) {
    b = Up(b);
  }
  while (b.m != 0 &&
         CompareWithMidpoint(digits, number.exponent, Down(b)) <= 0) {
    b = Down(b);
  }
  return b;
}

float ToFloat(const Decimal& number) {
  float magnitude = 0.0f;
  if (!number.digits.empty()) {
    // The value lies in [10^(order-1), 10^order).
    const std::int64_t order =
        static_cast<std::int64_t>(number.digits.size()) + number.exponent;
    if (order > 39) {
      magnitude = std::numeric_limits<float>::infinity();  // >= 10^39 > 2^128
    } else if (order >= -45) {  // below 10^-46 lies under half of 2^-149
      const Binary b = RoundToSingle(number);
      magnitude = b.k >= kOverflowExponent
                      ? std::numeric_limits<float>::infinity()
                      : std::ldexp(static_cast<float>(b.m), b.k);
    }
  }
  return number.negative ? -magnitude : magnitude;
}

}  // namespace

int ReadDecimalNumberExactly(std::string_view text, float* value,
                             std::size_t* used) {
  const ScannedNumber scanned = ScanNumber(text);
  if (scanned.length == 0) return 0;
  Decimal number = ToDecimal(scanned);
  CapDigits(&number);
  *value = ToFloat(number);
  *used = scanned.length;
  return 1;
}

int ReadDecimalNumber(std::string_view text, float* value, std::size_t* used) {
  const ScannedNumber scanned = ScanNumber(text);
  if (scanned.length == 0) return 0;
  std::uint32_t bits = 0;
  if (scanned.significant_digits > kFastDigits ||
      !RoundSmallDecimal(scanned.leading,
                         scanned.exponent - scanned.fraction_digits, &bits)) {
    return ReadDecimalNumberExactly(text, value, used);
  }
  if (scanned.negative) bits |= 0x80000000u;
  *value = std::bit_cast<float>(bits);
  *used = scanned.length;
  return 1;
}

}  // namespace vx
