// UTF-16 profile files for tests: a text written with '\n' line ends, as the
// bytes of a file in either byte order, with the line ends a case asks for.
// Portable and header-only, so that the native tests, the Windows tests and
// the reader probe share it.
#ifndef VEXTOR_TESTS_SUPPORT_UTF16_FILE_H
#define VEXTOR_TESTS_SUPPORT_UTF16_FILE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace vx::test {

enum class ByteOrder { kLittleEndian, kBigEndian };

// The two bytes of `unit` in `order`, appended to `out`.
inline void AppendUnit(char16_t unit, ByteOrder order, std::string* out) {
  const char low = static_cast<char>(unit & 0xFF);
  const char high = static_cast<char>(unit >> 8);
  if (order == ByteOrder::kLittleEndian) {
    *out += low;
    *out += high;
  } else {
    *out += high;
    *out += low;
  }
}

// `text` with each '\n' made `line_end`, in UTF-16 of `order`, after the
// byte order mark unless `mark` is false.
inline std::string Utf16File(std::u16string_view text, ByteOrder order,
                             std::u16string_view line_end = u"\n",
                             bool mark = true) {
  std::string out;
  if (mark) AppendUnit(0xFEFF, order, &out);
  for (const char16_t unit : text) {
    if (unit == u'\n') {
      for (const char16_t end_unit : line_end) AppendUnit(end_unit, order, &out);
    } else {
      AppendUnit(unit, order, &out);
    }
  }
  return out;
}

// `text` with ASCII shown as it is and every other unit, and the controls,
// as \uXXXX: for messages.
inline std::string ShownUnits(std::u16string_view text) {
  std::string shown;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      shown += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      shown += escape;
    }
  }
  return shown;
}

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_UTF16_FILE_H
