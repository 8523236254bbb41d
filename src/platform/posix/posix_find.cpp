// Directory search with the Windows rules for names: '/' and '\' both
// separate directory parts, the last part may hold the wildcards '*' and
// '?', and letter case does not count (an exact spelling wins).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace vx::plat {

// The whole result of a search, read at FindFirstFileA so that the
// directory is not held open between calls.
struct FindState {
  std::vector<FindData> entries;
  std::size_t next = 0;
};

namespace posix {
namespace {

bool MatchesExactly(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Let the last '*' swallow one more character and try again.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Splits a search pattern into its directory part as written (up to and
// including the last separator; empty for the current directory) and the
// last component to match.
void SplitPattern(const std::string& pattern, std::string* directory,
                  std::string* last) {
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsDirectorySeparator(pattern[cut - 1])) --cut;
  *directory = pattern.substr(0, cut);
  *last = pattern.substr(cut);
}

// `prefix` is the resolved directory: empty or ending in '/'.
FindData EntryData(SystemCalls& calls, const std::string& prefix,
                   const std::string& name) {
  FindData data{};
  std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
  const std::string path = prefix + name;
  struct stat info {};
  // A dangling symbolic link still is an entry, of no kind that counts.
  data.dwFileAttributes = calls.fstatat(AT_FDCWD, path.c_str(), &info, 0) == 0
                              ? AttributesFromMode(info.st_mode)
                              : FILE_ATTRIBUTE_NORMAL;
  return data;
}

// A name that does not fit cFileName cannot be reported at all.
bool FitsFindData(std::string_view name) { return name.size() < MAX_NAME; }

// Reads every entry of the directory `prefix` whose name matches `last`.
// Returns 0 with the last error set when the directory cannot be read.
int CollectMatches(SystemCalls& calls, const std::string& prefix,
                   const std::string& last, std::vector<FindData>* found) {
  return ForEachEntry(calls, prefix, [&](std::string_view name) {
    if (FitsFindData(name) && MatchesWildcard(last, name)) {
      found->push_back(EntryData(calls, prefix, std::string(name)));
    }
  });
}

// The entries a search for `last` in the directory `prefix` reports. A name
// is one entry, found by the rule every other operation uses; so is a
// pattern that exists exactly as written (a file may hold '*' or '?' in its
// name on POSIX). Only a pattern that names no entry as written is matched.
int FindEntries(Holdings& held, const std::string& prefix,
                const std::string& last, std::vector<FindData>* found) {
  if (last.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  SystemCalls& calls = held.system();
  if (!HasWildcard(last) || ExistsExactly(calls, prefix + last)) {
    std::string name;
    if (!FindEntryName(held, prefix, last, &name)) return 0;
    if (FitsFindData(name)) found->push_back(EntryData(calls, prefix, name));
    return 1;
  }
  return CollectMatches(calls, prefix, last, found);
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (MatchesExactly(pattern, name)) return true;
  // As on Windows, a trailing ".*" may also match the end of a name that
  // has no extension.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         MatchesExactly(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace posix

using namespace posix;

FindHandle Os::FindFirstFileA(const char* pattern, FindData* data) try {
  if (pattern == nullptr || data == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return FIND_INVALID;
  }
  std::string directory;
  std::string last;
  SplitPattern(pattern, &directory, &last);
  std::string prefix;
  if (!ResolveDirectory(*holdings_, directory.c_str(), &prefix)) {
    return FIND_INVALID;
  }
  if (prefix == ".") prefix.clear();
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  auto state = std::make_unique<FindState>();
  if (!FindEntries(*holdings_, prefix, last, &state->entries)) {
    return FIND_INVALID;
  }
  if (state->entries.empty()) {
    Fail(ERROR_FILE_NOT_FOUND);
    return FIND_INVALID;
  }
  *data = state->entries[0];
  state->next = 1;
  return state.release();
} catch (...) {
  FailFromException();
  return FIND_INVALID;
}

int Os::FindNextFileA(FindHandle search, FindData* data) {
  if (search == FIND_INVALID) return Fail(ERROR_INVALID_HANDLE);
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = search->entries[search->next++];
  return 1;
}

int Os::FindClose(FindHandle search) {
  if (search == FIND_INVALID) return Fail(ERROR_INVALID_HANDLE);
  delete search;
  return 1;
}

}  // namespace vx::plat
