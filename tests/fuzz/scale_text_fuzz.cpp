// The scale text reader.
//
// The input is the text after -s (a NUL byte ends it, as in an argument).
// It must be accepted exactly when it is a whole number from -32768 to
// 32767 in the accepted form: white space, an optional sign, decimal
// digits, white space; then with that number, and otherwise with the scale
// left as it was. An accepted number written out plainly reads back the
// same.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/scale_text.h"
#include "fuzz/fuzz_check.h"

namespace vx::fuzz {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number `text` holds in the accepted form, whatever its size; none
// when it is not in that form. Digits past the sixth significant one put
// any number out of range, so they only count as "too large".
std::optional<std::int64_t> AcceptedForm(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const std::size_t digits_start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  if (at == digits_start) return std::nullopt;
  std::string_view digits = text.substr(digits_start, at - digits_start);
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at != text.size()) return std::nullopt;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 6) return negative ? -1000000 : 1000000;
  std::int64_t value = 0;
  for (const char digit : digits) value = value * 10 + (digit - '0');
  return negative ? -value : value;
}

void CheckScale(const std::string& input) {
  const std::string_view text = input.c_str();
  const std::optional<std::int64_t> number = AcceptedForm(text);
  const bool accept = number && *number >= MIN_SCALE && *number <= MAX_SCALE;
  constexpr std::int32_t kBefore = 123456789;
  std::int32_t scale = kBefore;
  const int result = ReadScale(input.c_str(), &scale);
  VX_FUZZ_CHECK(result == (accept ? 1 : 0),
                Shown(text) + (result ? " accepted as " + std::to_string(scale)
                                      : " refused"));
  if (!accept) {
    VX_FUZZ_CHECK(scale == kBefore,
                  Shown(text) + " refused, but the scale changed");
    return;
  }
  VX_FUZZ_CHECK(scale == *number,
                Shown(text) + " read as " + std::to_string(scale));
  const std::string plain = std::to_string(scale);
  std::int32_t again = kBefore;
  VX_FUZZ_CHECK(ReadScale(plain.c_str(), &again) == 1 && again == scale, plain);
}

}  // namespace
}  // namespace vx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  vx::fuzz::CheckScale(std::string(vx::fuzz::InputText(data, size)));
  return 0;
}
