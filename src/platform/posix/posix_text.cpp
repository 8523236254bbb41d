// The POSIX layer's side of text: the command line as given, the output's
// encoding (UTF-8), the error console and the buffering of the standard
// streams.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace {

// Appends one character, U+0000 to U+10FFFF, in UTF-8.
void AppendUtf8(char32_t c, std::string* out) {
  const auto byte = [out](char32_t bits) { out->push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | c >> 6);
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | c >> 12);
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | c >> 18);
    byte(0x80 | (c >> 12 & 0x3F));
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 as UTF-8: a surrogate pair is one character, a surrogate outside
// a pair the replacement character.
void AppendUtf16AsUtf8(const char16_t* units, std::size_t count, std::string* out) {
  constexpr char32_t kReplacement = 0xFFFD;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(kReplacement, out);
    } else {
      AppendUtf8(unit, out);
    }
  }
}

}  // namespace

void Os::WriteErrorConsole(const char* text, std::size_t length) {
  while (text != nullptr && length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report it
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The C library does this by itself: standard output is buffered unless
// it is a terminal, and standard error writes each print whole, in one
// system call, as soon as it is made.
void Os::BufferRedirectedOutput() {}

std::vector<Argument> Os::GetCommandArguments(int argc, char** argv) {
  std::vector<Argument> arguments;
  try {
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
      arguments.push_back(Argument{argv[i]});
    }
  } catch (...) {
    // Part of the command line is worse than none: it would run on a
    // shorter list of files without saying so.
    posix::FailFromException();
    arguments.clear();
  }
  return arguments;
}

// No ANSI code page with double-byte characters exists here.
int Os::IsDBCSLeadByte(unsigned char) { return 0; }

int Os::WideToOutputText(const char16_t* units, std::size_t count, std::string* out) {
  if (out == nullptr || (units == nullptr && count > 0)) {
    return posix::Fail(ERROR_INVALID_PARAMETER);
  }
  const std::size_t kept = out->size();
  try {
    AppendUtf16AsUtf8(units, count, out);
    return 1;
  } catch (...) {
    out->resize(kept);
    return posix::FailFromException();
  }
}

}  // namespace vx::plat
