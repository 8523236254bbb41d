// The small rules about characters and names that every layer shares, each
// written once: ASCII letter case, the sets of blanks, digits, the
// separators and wildcards of names, and stepping through a name that may
// hold double-byte characters.
//
// Only ASCII is folded or classified: a byte above 0x7F is never a letter,
// a blank or a digit here, whatever the code page makes of it. The header
// is portable (no system header) and has no state; where a rule needs the
// platform's answer (whether a byte opens a double-byte character), the
// caller passes it in.
#ifndef VEXTOR_PLATFORM_TEXT_RULES_H
#define VEXTOR_PLATFORM_TEXT_RULES_H

#include <cstddef>
#include <string_view>

namespace vx {

// An ASCII capital letter as the small one; every other byte as it is.
constexpr char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two texts are equal when ASCII letter case is ignored, as the
// directory search matches names.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The blanks that separate the arguments of a command line.
template <typename Char>
constexpr bool IsSpaceOrTab(Char c) {
  return c == Char{' '} || c == Char{'\t'};
}

// The white space that stays inside a line: space, tab, vertical tab and
// form feed (no line end).
constexpr bool IsBlankInLine(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The white space of the C library's "C" locale: space, tab, line feed,
// vertical tab, form feed and carriage return. No locale changes it.
constexpr bool IsWhiteSpace(char c) {
  return IsBlankInLine(c) || c == '\n' || c == '\r';
}

// The separators of a name's directory parts: '/' and '\' alike, on every
// system. (A drive's colon ends a directory part only where a caller says
// so.)
template <typename Char>
constexpr bool IsDirectorySeparator(Char c) {
  return c == Char{'/'} || c == Char{'\\'};
}

// The wildcards of a name pattern: '*' for any run of characters, '?' for
// one character.
constexpr bool IsWildcard(char c) { return c == '*' || c == '?'; }

constexpr bool HasWildcard(std::string_view text) {
  for (const char c : text) {
    if (IsWildcard(c)) return true;
  }
  return false;
}

// Whether a byte opens a double-byte character of the system's ANSI code
// page: the platform's IsDBCSLeadByte, or a stand-in for it.
using LeadByteTest = int (*)(unsigned char byte);

// The character after the one at `at` (which is not the terminator) in a
// zero-terminated name: two bytes on when `at` opens a double-byte
// character, so that its second byte is never taken for a separator, a
// dot or a wildcard; one byte on otherwise, also for a lead byte that ends
// the name.
inline const char* NextCharacter(const char* at, LeadByteTest is_lead_byte) {
  const bool pair = is_lead_byte(static_cast<unsigned char>(*at)) != 0 &&
                    at[1] != '\0';
  return at + (pair ? 2 : 1);
}

}  // namespace vx

#endif  // VEXTOR_PLATFORM_TEXT_RULES_H
