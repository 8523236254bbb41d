// The program's own expansion of name patterns on its command line, so that
// "*.DP" means the same on every platform and whatever the shell did.
#ifndef VEXTOR_CLI_EXPAND_ARGUMENTS_H
#define VEXTOR_CLI_EXPAND_ARGUMENTS_H

#include <string>
#include <vector>

#include "platform/platform.h"

namespace vx {

// One argument of the expanded list.
struct ExpandedArgument {
  std::string text;
  // The argument as typed, or the directory entry a pattern matched, has a
  // name that the ANSI code page cannot represent: `text` holds '?' for
  // each lost character and must never be used as a name.
  bool unrepresentable;
  // `text` is a name a directory listed (a pattern's match): it names that
  // entry and must never be searched as a pattern, even should the entry
  // be gone by the time it is used and its '*' or '?' match others.
  bool listed = false;
};

// Returns the arguments with every pattern replaced by the names it
// matches. A pattern is an argument after argument 0 that holds '*' or '?'
// and was neither typed inside double quotes nor marked unrepresentable
// (its '?' may stand for a lost character); options are no exception. Its
// matches (files and directories, never "." or "..", never a backup this
// program made) are prefixed with the pattern's directory part and sorted
// without regard to letter case; a pattern that matches nothing stays as
// typed. An argument that names an entry exactly as typed (on POSIX a name
// may hold '*' or '?') stands for that entry alone. Each argument is
// expanded once: the names it yields are never patterns themselves, and are
// marked as listed. The unrepresentable mark is carried over from each
// argument and each matched entry.
std::vector<ExpandedArgument> ExpandArguments(
    const std::vector<plat::Argument>& arguments);

// Orders names the way an expanded pattern lists them: ASCII letters
// compared without regard to case, byte order deciding between names that
// differ only in case.
bool PatternNameLess(const std::string& left, const std::string& right);

}  // namespace vx

#endif  // VEXTOR_CLI_EXPAND_ARGUMENTS_H
