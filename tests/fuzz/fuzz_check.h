// Property checks for the fuzz targets. A failed check prints what was
// expected and what was found, then aborts, which libFuzzer records as a
// finding together with the input that caused it.
#ifndef VEXTOR_TESTS_FUZZ_FUZZ_CHECK_H
#define VEXTOR_TESTS_FUZZ_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::fuzz {

// Prints the failed check and `detail` to standard error and aborts.
[[noreturn]] void FailCheck(const char* file, int line, const char* condition,
                            const std::string& detail);

// `text` with every byte outside printable ASCII (and the backslash and
// double quote) escaped, within double quotes: for reports.
std::string Shown(std::string_view text);

// The input as text.
inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of `text` between the separator bytes, in order; n separators
// give n + 1 pieces, empty ones included.
std::vector<std::string> SplitAt(std::string_view text, char separator);

}  // namespace vx::fuzz

// Checks `condition`; `detail` (a std::string expression, only evaluated
// when the check fails) says what was found.
#define VX_FUZZ_CHECK(condition, detail)                               \
  do {                                                                 \
    if (!(condition)) {                                                \
      ::vx::fuzz::FailCheck(__FILE__, __LINE__, #condition, (detail)); \
    }                                                                  \
  } while (false)

#endif  // VEXTOR_TESTS_FUZZ_FUZZ_CHECK_H
