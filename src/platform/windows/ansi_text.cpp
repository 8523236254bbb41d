#include "platform/windows/ansi_text.h"

#include "platform/windows/windows_headers.h"

#include <climits>
#include <cstring>

namespace vx::plat {
namespace {

// The flags that make a conversion to the ANSI code page exact where it can
// be. A UTF-8 code page (a system setting on newer Windows) takes neither
// the best-fit flag nor the used-default report; it holds every character
// but a lone surrogate, which WC_ERR_INVALID_CHARS refuses.
bool AnsiIsUtf8() { return ::GetACP() == CP_UTF8; }

// The length of `text` as the conversion calls take it; -1, with
// ERROR_FILENAME_EXCED_RANGE, where it is longer than they can take.
template <typename Text>
int ConversionLength(Text text) {
  if (text.size() > INT_MAX) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return -1;
  }
  return static_cast<int>(text.size());
}

bool IsSurrogatePairAt(std::wstring_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
         text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
}

bool HasSurrogatePair(std::wstring_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (IsSurrogatePairAt(text, at)) return true;
  }
  return false;
}

// Converts `text` with '?' for each character the code page lacks, never a
// look-alike; `*exact` tells whether there was none. False when the
// conversion fails.
bool ConvertToAnsi(std::wstring_view text, std::string* out, bool* exact) {
  out->clear();
  *exact = true;
  if (text.empty()) return true;
  const int length = ConversionLength(text);
  if (length < 0) return false;
  const bool utf8 = AnsiIsUtf8();
  ::DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  int size = ::WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr,
                                   0, nullptr, nullptr);
  if (size <= 0 && utf8) {
    // A lone surrogate: converted with the replacement character instead.
    *exact = false;
    flags = 0;
    size = ::WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr,
                                 0, nullptr, nullptr);
  }
  if (size <= 0) return false;
  out->resize(static_cast<std::size_t>(size));
  BOOL used_default = FALSE;
  if (::WideCharToMultiByte(CP_ACP, flags, text.data(), length, out->data(),
                            size, nullptr,
                            utf8 ? nullptr : &used_default) != size) {
    out->clear();
    return false;
  }
  if (used_default) *exact = false;
  return true;
}

}  // namespace

bool ToAnsi(std::wstring_view text, std::string* out) {
  bool exact = false;
  if (!ConvertToAnsi(text, out, &exact) || !exact) return false;
  // What the flags promise, checked: the text converts back unchanged.
  std::wstring back;
  return FromAnsi(*out, &back) && back == text;
}

bool ToAnsiShown(std::wstring_view text, std::string* out) {
  bool exact = false;
  if (!ConvertToAnsi(text, out, &exact)) return false;
  if (exact || !HasSurrogatePair(text)) return true;
  // The system may give each half of a pair that the code page lacks its
  // own '?': one character at a time, such a pair is one '?'.
  std::string shown;
  std::string piece;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = IsSurrogatePairAt(text, at) ? 2 : 1;
    bool piece_exact = false;
    if (!ConvertToAnsi(text.substr(at, length), &piece, &piece_exact)) return false;
    shown += piece_exact || length == 1 ? piece : "?";
    at += length;
  }
  out->swap(shown);
  return true;
}

bool FromAnsi(std::string_view text, std::wstring* out) {
  out->clear();
  if (text.empty()) return true;
  const int length = ConversionLength(text);
  if (length < 0) return false;
  const int size = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS,
                                         text.data(), length, nullptr, 0);
  if (size <= 0) return false;
  out->resize(static_cast<std::size_t>(size));
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(),
                               length, out->data(), size) == size;
}

bool EntryNameToAnsi(std::wstring_view long_name, char* out, std::size_t size) {
  if (size == 0) return false;
  std::string name;
  const bool exact = ToAnsi(long_name, &name) && name.size() < size;
  const std::size_t length = name.size() < size ? name.size() : size - 1;
  std::memcpy(out, name.data(), length);
  out[length] = '\0';
  return exact;
}

}  // namespace vx::plat
