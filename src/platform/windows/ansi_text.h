// Conversions between the system's UTF-16 texts and the ANSI code page in
// which the program handles every name and argument.
//
// The system's own conversion quietly puts '?' or a look-alike ("best fit":
// a for ā, " for a full-width quote) where the code page lacks a character,
// and the result then names another file or reads as a pattern. These
// conversions say when that happened, so the caller can refuse the text.
#ifndef VEXTOR_PLATFORM_WINDOWS_ANSI_TEXT_H
#define VEXTOR_PLATFORM_WINDOWS_ANSI_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::plat {

// Converts `text` to the ANSI code page into `out`. Returns true when the
// result holds every character exactly (it converts back to `text`);
// otherwise `out` has the code page's default character, '?', for each
// character that has no exact form there, never a look-alike. May throw
// std::bad_alloc.
bool ToAnsi(std::wstring_view text, std::string* out);

// Converts `text` to the ANSI code page into `out` for showing it: each
// character the code page lacks as '?', never a look-alike. Returns false
// (with the system's error code) only when the conversion itself fails.
// May throw std::bad_alloc.
bool ToAnsiShown(std::wstring_view text, std::string* out);

// Converts a text in the ANSI code page to UTF-16 into `out`. Returns false
// (with the system's error code) when it is not valid in the code page.
// May throw std::bad_alloc.
bool FromAnsi(std::string_view text, std::wstring* out);

// Writes the name by which the program reaches a directory entry into `out`
// (`size` bytes, zero-terminated): its long name. Returns false when the
// ANSI code page cannot represent it exactly or it does not fit: `out` then
// holds it with '?' for each lost character, cut to fit, which names no
// file. (The entry's short name is no way round: the companion of a profile
// is named after the profile's long name, which could not be made.) May
// throw std::bad_alloc.
bool EntryNameToAnsi(std::wstring_view long_name, char* out, std::size_t size);

}  // namespace vx::plat

#endif  // VEXTOR_PLATFORM_WINDOWS_ANSI_TEXT_H
