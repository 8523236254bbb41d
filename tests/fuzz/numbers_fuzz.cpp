// The number reader and the two-decimal writer.
//
// The input is read as the text of a number. Whatever the fast reader makes
// of it, the exact reader must make too; a number read is written with two
// decimals exactly as the reference writer writes it, and that text reads
// back to a value written the same way again. The input's first four bytes,
// taken as a single precision bit pattern, go through the writer and the
// scaling as well, so that every value is reached, not only those that
// some decimal text rounds to.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "profile/decimal_number.h"
#include "profile/exact_two_decimals.h"
#include "profile/format_text.h"
#include "profile/scale_value.h"

namespace vx::fuzz {
namespace {

// The reference product below is exact only where single and double
// precision arithmetic is done as written.
static_assert(FLT_EVAL_METHOD == 0);

std::string Bits(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08X (%a)",
                std::bit_cast<std::uint32_t>(value),
                static_cast<double>(value));
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "-"? digits "." two digits, with no leading zero before another digit.
bool HasTwoDecimalsShape(const std::string& text) {
  std::size_t at = text.starts_with('-') ? 1 : 0;
  const std::size_t digits_start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  const std::size_t digits = at - digits_start;
  if (digits == 0 || (digits > 1 && text[digits_start] == '0')) return false;
  return text.size() == at + 3 && text[at] == '.' && IsDigit(text[at + 1]) &&
         IsDigit(text[at + 2]);
}

// The text written for a finite value: the reference writer's, in the
// right shape, and read again it is written the same way (but "-0.00",
// which reads as zero and is written "0.00").
void CheckWritten(float value) {
  const std::string fast = test::FormatTwoDecimals(value);
  const std::string exact = test::FormatTwoDecimalsExactly(value);
  VX_FUZZ_CHECK(fast == exact,
                Bits(value) + ": fast " + fast + ", exact " + exact);
  VX_FUZZ_CHECK(
      fast.size() <= kMaxTwoDecimalsLength && HasTwoDecimalsShape(fast),
      Bits(value) + ": " + Shown(fast));
  // Only a negative value keeps its sign; a zero of either sign has none.
  VX_FUZZ_CHECK(!fast.starts_with('-') || value < 0, Bits(value) + ": " + fast);

  float again = 0;
  std::size_t used = 0;
  VX_FUZZ_CHECK(
      ReadDecimalNumber(fast, &again, &used) == 1 && used == fast.size(),
      Bits(value) + ": " + fast + " does not read back whole");
  VX_FUZZ_CHECK(std::isfinite(again),
                Bits(value) + ": " + fast + " reads as " + Bits(again));
  const std::string rewritten = test::FormatTwoDecimals(again);
  const std::string expected = fast == "-0.00" ? "0.00" : fast;
  VX_FUZZ_CHECK(
      rewritten == expected,
      Bits(value) + ": " + fast + " read back is written " + rewritten);
}

// The scaled value is the product rounded once to single precision, which
// a double product rounded to single precision is: it holds the exact
// product of a 24-bit and a 16-bit number.
void CheckScaled(float value, std::int16_t scale) {
  const float scaled = ScaleValue(value, scale);
  const auto reference = static_cast<float>(static_cast<double>(value) *
                                            static_cast<double>(scale));
  VX_FUZZ_CHECK(scaled == reference,
                Bits(value) + " * " + std::to_string(scale) + ": " +
                    Bits(scaled) + ", expected " + Bits(reference));
}

void CheckValue(float value, std::int16_t scale) {
  if (!std::isfinite(value)) return;
  CheckWritten(value);
  for (const std::int16_t each :
       {std::int16_t{2}, std::int16_t{-3}, std::int16_t{0}, std::int16_t{32767},
        std::int16_t{-32768}, scale}) {
    CheckScaled(value, each);
  }
}

// Both readers agree, on the value to the bit and on the extent; the
// number read ends where it ends, whatever follows; and a minus sign in
// front of an unsigned number negates it exactly.
void CheckRead(std::string_view text, std::int16_t scale) {
  float fast = 0;
  float exact = 0;
  std::size_t fast_used = 0;
  std::size_t exact_used = 0;
  const int fast_result = ReadDecimalNumber(text, &fast, &fast_used);
  const int exact_result = ReadDecimalNumberExactly(text, &exact, &exact_used);
  VX_FUZZ_CHECK(fast_result == exact_result,
                Shown(text) + ": fast " + std::to_string(fast_result) +
                    ", exact " + std::to_string(exact_result));
  if (fast_result == 0) return;
  VX_FUZZ_CHECK(std::bit_cast<std::uint32_t>(fast) ==
                        std::bit_cast<std::uint32_t>(exact) &&
                    fast_used == exact_used,
                Shown(text) + ": fast " + Bits(fast) + " from " +
                    std::to_string(fast_used) + " characters, exact " +
                    Bits(exact) + " from " + std::to_string(exact_used));
  VX_FUZZ_CHECK(fast_used >= 1 && fast_used <= text.size(), Shown(text));

  const std::string_view number = text.substr(0, fast_used);
  float alone = 0;
  std::size_t alone_used = 0;
  VX_FUZZ_CHECK(
      ReadDecimalNumber(number, &alone, &alone_used) == 1 &&
          alone_used == fast_used &&
          std::bit_cast<std::uint32_t>(alone) ==
              std::bit_cast<std::uint32_t>(fast),
      Shown(text) + ": its number " + Shown(number) + " alone reads otherwise");

  if (number.front() != '+' && number.front() != '-') {
    const std::string negated = "-" + std::string(number);
    float negative = 0;
    std::size_t negative_used = 0;
    VX_FUZZ_CHECK(ReadDecimalNumber(negated, &negative, &negative_used) == 1 &&
                      negative_used == negated.size() &&
                      std::bit_cast<std::uint32_t>(negative) ==
                          (std::bit_cast<std::uint32_t>(fast) ^ 0x80000000u),
                  Shown(negated) + " reads " + Bits(negative) + ", not minus " +
                      Bits(fast));
  }
  CheckValue(fast, scale);
}

}  // namespace
}  // namespace vx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vx::fuzz;
  std::int16_t scale = 7;
  if (size >= 6) std::memcpy(&scale, data + 4, sizeof scale);
  CheckRead(InputText(data, size), scale);
  if (size >= 4) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, sizeof bits);
    CheckValue(std::bit_cast<float>(bits), scale);
  }
  return 0;
}
