// The one rule by which the POSIX layer finds the entry a Windows-style name
// stands for: '\' and '/' both separate, and each component is the entry of
// its directory spelt exactly so when there is one, else the entry whose name
// differs only in ASCII letter case (posix_snapshot.cpp). Every operation on
// an existing file or directory goes through here, so that a name reaches on
// POSIX what it would reach on Windows.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/posix_internal.h"

namespace vx::plat::posix {
namespace {

bool IsDotComponent(std::string_view component) {
  return component == "." || component == "..";
}

}  // namespace

std::string SystemPath(const char* name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ExistsExactly(SystemCalls& calls, const std::string& path) {
  struct stat info {};
  return calls.fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int FindEntryName(Holdings& held, const std::string& prefix,
                  std::string_view component, std::string* found) {
  std::string exact = prefix;
  exact.append(component);
  struct stat info {};
  if (held.system().fstatat(AT_FDCWD, exact.c_str(), &info,
                            AT_SYMLINK_NOFOLLOW) == 0) {
    found->assign(component);
    return 1;
  }
  if (errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  if (errno != ENOENT) return FailFromErrno();
  return FindEntryIgnoringCase(held, prefix, component, found);
}

int ResolveName(Holdings& held, const char* name, NameUse use,
                std::string* path) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const std::string wanted = SystemPath(name);
  // The common case costs one lstat and no directory read.
  if (!wanted.empty() && ExistsExactly(held.system(), wanted)) {
    *path = wanted;
    return 1;
  }
  if (wanted.empty()) return Fail(ERROR_FILE_NOT_FOUND);

  // Separators are kept as written; each component between them is looked
  // up in the directory resolved so far, which then ends in '/' (or is
  // empty: the current directory).
  std::string resolved;
  std::size_t at = 0;
  while (at < wanted.size()) {
    if (wanted[at] == '/') {
      resolved += '/';
      ++at;
      continue;
    }
    std::size_t end = wanted.find('/', at);
    if (end == std::string::npos) end = wanted.size();
    const std::string_view component(wanted.data() + at, end - at);
    const bool last = end == wanted.size();
    std::string found;
    if (IsDotComponent(component)) {
      found.assign(component);
    } else if (!FindEntryName(held, resolved, component, &found)) {
      // A directory on the way that is missing is a missing path, as
      // Windows reports it; a new name needs only its directory.
      if (LastError() != ERROR_FILE_NOT_FOUND) return 0;
      if (!last) return Fail(ERROR_PATH_NOT_FOUND);
      if (use == NameUse::kExisting) return 0;
      found.assign(component);
    }
    resolved += found;
    at = end;
  }
  *path = std::move(resolved);
  return 1;
}

int ResolveDirectory(Holdings& held, const char* name, std::string* path) {
  if (name != nullptr && name[0] == '\0') {
    *path = ".";
    return 1;
  }
  if (ResolveName(held, name, NameUse::kExisting, path)) return 1;
  // A directory that is missing is a missing path, also as the last part.
  if (LastError() == ERROR_FILE_NOT_FOUND) Fail(ERROR_PATH_NOT_FOUND);
  return 0;
}

}  // namespace vx::plat::posix
