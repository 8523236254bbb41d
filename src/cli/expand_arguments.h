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
  // `text` is a name a directory listed (a pattern's match): it names the
  // entry of exactly that spelling and must never be searched as a pattern
  // nor for a name that differs in letter case, even should the entry be
  // gone by the time it is used and others match.
  bool listed = false;
};

// Returns the arguments with every pattern replaced by the names it
// matches. A pattern is an argument after argument 0 that holds '*' or '?'
// and is not marked unrepresentable (its '?' may stand for a lost
// character); options are no exception, and neither is a pattern typed
// within double quotes (no Windows name holds '*' or '?'). An argument
// that asks for the usage in the platform's own way ("/?" on Windows)
// becomes "-?", the program's own, and is no pattern. A pattern's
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
