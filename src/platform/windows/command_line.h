// Splitting of a Windows command line into arguments.
//
// Console programs on Windows receive one command-line text and split it
// themselves; the C runtime's rules are the ones users expect from every
// program, so the text is split by those rules here. The line is split
// as the system keeps it, in UTF-16, and each argument is then converted to
// the ANSI code page on its own, so that the program learns which arguments
// lost characters in the conversion (the ANSI form of the line that the
// system offers hides that, and may even hold quotes or blanks the user
// never typed, made from look-alike characters).
#ifndef VEXTOR_PLATFORM_WINDOWS_COMMAND_LINE_H
#define VEXTOR_PLATFORM_WINDOWS_COMMAND_LINE_H

#include <string>
#include <vector>

#include "platform/platform.h"

namespace vx::plat {

// One argument of the command line as typed, its quotes taken away.
struct WideArgument {
  std::wstring text;
};

// Splits `line` the way the C runtime splits a console program's command
// line. The first argument is the program name: blanks and tabs end it
// outside double quotes, quotes only group, backslashes are literal. Every
// later argument:
//   - blanks and tabs outside double quotes separate arguments;
//   - a double quote starts or ends a quoted stretch, and is dropped;
//   - inside a quoted stretch, "" is one literal double quote;
//   - 2n backslashes before a double quote give n backslashes and the quote
//     acts as above; 2n+1 give n backslashes and a literal double quote;
//   - backslashes not followed by a double quote are literal.
// A null `line` yields no arguments. May throw std::bad_alloc.
std::vector<WideArgument> SplitCommandLine(const wchar_t* line);

// The program's arguments: `line` split as above, each argument converted to
// the ANSI code page. An argument that the code page cannot represent
// exactly is marked `unrepresentable`; its text has '?' for each lost
// character. A first argument "/?", the Windows way of asking for help, is
// marked `asks_for_usage`. May throw std::bad_alloc.
std::vector<Argument> CommandArguments(const wchar_t* line);

}  // namespace vx::plat

#endif  // VEXTOR_PLATFORM_WINDOWS_COMMAND_LINE_H
