/*
 * Helpers for the fuzz checks: a failed check prints its place, condition and detail to standard
 * error and aborts; Shown quotes text for reports; SplitAt cuts input into pieces.
 */
#include "fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace vx::fuzz {

void FailCheck(const char* file, int line, const char* condition,
               const std::string& detail) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n  %s\n", file, line,
               condition, detail.c_str());
  // Flushed before abort, so the report is out before the process ends.
  std::fflush(stderr);
  std::abort();
}

std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      shown += '\\';
      shown += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      // High nibble first: byte 0x0A becomes \x0a.
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown + '"';
}

std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // At the last piece end is npos, and substr clamps the length to the rest, so "a,,b" gives
    // "a", "", "b".
    pieces.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace vx::fuzz
