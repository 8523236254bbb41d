#include "cli/expand_arguments.h"

#include <algorithm>
#include <cstring>

#include "files/file_names.h"
#include "platform/text_rules.h"

namespace vx {

namespace {

// What ends a directory part of a pattern: a drive's colon too.
bool IsSeparator(char c) { return IsDirectorySeparator(c) || c == ':'; }

// Finds how much of `pattern` is its directory part: everything up to and
// including the last separator before the first wildcard. Returns 0 when
// the argument is not to be expanded: it holds no wildcard, or that last
// separator is a colon other than a drive letter's. A slash or backslash
// after the first wildcard ends the directory part too: the search looks
// for the last component in the directory named before it (on POSIX a
// directory's name may hold '*' or '?'), and its names are relative to that
// directory. The second byte of a double-byte character is never taken for
// a separator or a wildcard.
int FindDirectoryPart(const std::string& pattern, std::size_t* length) {
  std::size_t separator = std::string::npos;  // the last one seen
  bool wildcard = false;
  const char* const begin = pattern.c_str();
  const char* const end = begin + pattern.size();
  for (const char* at = begin; at < end;
       at = NextCharacter(at, plat::IsDBCSLeadByte)) {
    const char c = *at;
    const auto i = static_cast<std::size_t>(at - begin);
    if (IsWildcard(c) && !wildcard) {
      if (separator != std::string::npos && pattern[separator] == ':' &&
          separator != 1) {
        return 0;
      }
      wildcard = true;
    }
    // A colon after a wildcard is part of the name, as the search takes it.
    if (IsSeparator(c) && !(wildcard && c == ':')) separator = i;
  }
  if (!wildcard) return 0;
  *length = separator == std::string::npos ? 0 : separator + 1;
  return 1;
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// A pattern stands for the profiles, never for the backups this program
// made of them: a second "vextor *.DP" must not rescale the first run's
// backups. The search itself reports a name that exists exactly as typed
// alone, so such a name stays one file even where it holds '*' or '?'.
bool IsPatternMatch(const char* name) {
  return !IsDotEntry(name) && !IsBackupName(name);
}

// Appends `directory` + name for every entry the search for `pattern`
// reports. Returns the number of names appended.
std::size_t AppendMatches(const std::string& pattern,
                          const std::string& directory,
                          std::vector<ExpandedArgument>* names) {
  plat::FindData entry{};
  plat::FindHandle search = plat::FindFirstFileA(pattern.c_str(), &entry);
  if (search == plat::FIND_INVALID) return 0;
  std::size_t appended = 0;
  do {
    // The record promises a terminated name; never read past it regardless.
    const char* begin = entry.cFileName;
    const char* end = std::find(begin, begin + sizeof entry.cFileName, '\0');
    const std::string name(begin, end);
    if (IsPatternMatch(name.c_str())) {
      names->push_back({directory + name, entry.unrepresentable, true});
      ++appended;
    }
  } while (plat::FindNextFileA(search, &entry) != 0);
  plat::FindClose(search);
  return appended;
}

}  // namespace

bool PatternNameLess(const std::string& left, const std::string& right) {
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(FoldCase(left[i]));
    const auto b = static_cast<unsigned char>(FoldCase(right[i]));
    if (a != b) return a < b;
  }
  if (left.size() != right.size()) return left.size() < right.size();
  return left < right;
}

std::vector<ExpandedArgument> ExpandArguments(
    const std::vector<plat::Argument>& arguments) {
  std::vector<ExpandedArgument> expanded;
  expanded.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const plat::Argument& argument = arguments[i];
    if (argument.asks_for_usage) {
      expanded.push_back({"-?", false, false});
      continue;
    }
    std::size_t directory_length = 0;
    // Argument 0 is the program's own name, never a pattern.
    if (i == 0 || argument.unrepresentable ||
        FindDirectoryPart(argument.text, &directory_length) == 0) {
      expanded.push_back({argument.text, argument.unrepresentable, false});
      continue;
    }
    const std::size_t first = expanded.size();
    const std::size_t count = AppendMatches(
        argument.text, argument.text.substr(0, directory_length), &expanded);
    if (count == 0) {
      expanded.push_back({argument.text, false, false});
      continue;
    }
    std::sort(expanded.begin() + static_cast<std::ptrdiff_t>(first),
              expanded.end(),
              [](const ExpandedArgument& left, const ExpandedArgument& right) {
                return PatternNameLess(left.text, right.text);
              });
  }
  return expanded;
}

}  // namespace vx
