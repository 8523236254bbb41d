/*
 * Splits a UTF-16 command line into pieces and converts each to ANSI. The program name is read
 * with simpler rules; then blanks are skipped and each later argument is read with the backslash
 * and quote rules. Arguments that lose characters, and a leading /?, are marked.
 */
#include "platform/windows/command_line.h"

#include <cstddef>

#include "platform/text_rules.h"
#include "platform/windows/ansi_text.h"

namespace vx::plat {
namespace {

const wchar_t* ReadProgramName(const wchar_t* p, WideArgument* arg) {
  bool in_quotes = false;
  while (*p != L'\0' && (in_quotes || !IsSpaceOrTab(*p))) {
    if (*p == L'"') {
      in_quotes = !in_quotes;
    } else {
      arg->text.push_back(*p);
    }
    ++p;
  }
  return p;
}

const wchar_t* ReadArgument(const wchar_t* p, WideArgument* arg) {
  bool in_quotes = false;
  while (*p != L'\0' && (in_quotes || !IsSpaceOrTab(*p))) {
    if (*p == L'\\') {
      std::size_t count = 0;
      while (p[count] == L'\\') ++count;
      if (p[count] != L'"') {
        arg->text.append(count, L'\\');
        p += count;
        continue;
      }
      // A run of backslashes is counted first: three before a quote give one backslash and a
      // literal quote, while two give one backslash and leave the quote to toggle quoting.
      arg->text.append(count / 2, L'\\');
      p += count;
      if (count % 2 == 1) {
        arg->text.push_back(L'"');
        ++p;
      }
      // With an even count the quote is handled below as a delimiter.
      continue;
    }
    if (*p == L'"') {
      // A doubled quote yields a literal one only inside quotes; outside, each quote just toggles.
      if (in_quotes && p[1] == L'"') {
        arg->text.push_back(L'"');
        p += 2;
      } else {
        in_quotes = !in_quotes;
        ++p;
      }
      continue;
    }
    arg->text.push_back(*p++);
  }
  return p;
}

}  // namespace

std::vector<WideArgument> SplitCommandLine(const wchar_t* line) {
  std::vector<WideArgument> args;
  if (line == nullptr) return args;
  const wchar_t* p = line;

  WideArgument program;
  p = ReadProgramName(p, &program);
  args.push_back(std::move(program));

  for (;;) {
    while (IsSpaceOrTab(*p)) ++p;
    if (*p == L'\0') break;
    WideArgument arg;
    p = ReadArgument(p, &arg);
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<Argument> CommandArguments(const wchar_t* line) {
  std::vector<Argument> args;
  for (const WideArgument& typed : SplitCommandLine(line)) {
    Argument arg;
    // Checked before the push, so a size of 1 means this is the first argument after the program
    // name.
    arg.asks_for_usage = args.size() == 1 && typed.text == L"/?";
    arg.unrepresentable = !ToAnsi(typed.text, &arg.text);
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace vx::plat
