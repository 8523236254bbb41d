// What a POSIX Os holds, and the work files it makes: each held open
// together with its directory. A held work file is reached through its
// descriptors, never by looking its name up again, so that nobody who may
// rename entries in its directory can make the program write anywhere
// else; where only its name will do (to delete it, to rename it), the
// entry is first checked to be that file still.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "platform/posix/posix_internal.h"

namespace vx::plat {

// Closed with the real calls: whatever table a test put in may be gone by
// now, and nothing here belongs to an operation.
Holdings::~Holdings() {
  for (const MadeFile& file : made) {
    if (file.fd >= 0) real_calls.close(file.fd);
    if (file.directory >= 0) real_calls.close(file.directory);
  }
  for (const GuardState& guard : guards) real_calls.close(guard.fd);
  for (const posix::DirectorySnapshot& snapshot : snapshots) {
    real_calls.close(snapshot.fd);
  }
}

namespace posix {
namespace {

// A file being created cannot be missing: ENOENT means its directory is.
int FailCreating() {
  return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailFromErrno();
}

}  // namespace

Holdings::MadeFile* FindMade(Holdings& held, const char* name) {
  if (name == nullptr) return nullptr;
  for (Holdings::MadeFile& file : held.made) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

Holdings::MadeFile* FindWorkFile(Holdings& held, const char* name) {
  Holdings::MadeFile* work = FindMade(held, name);
  return work != nullptr && !work->consumed ? work : nullptr;
}

int HeldDescriptor(Holdings& held, const char* name) {
  if (const GuardState* guard = FindGuard(held, name)) return guard->fd;
  const Holdings::MadeFile* work = FindWorkFile(held, name);
  return work != nullptr ? work->fd : -1;
}

int CheckStillMade(SystemCalls& calls, const Holdings::MadeFile& made) {
  if (made.consumed) return Fail(ERROR_FILE_NOT_FOUND);
  struct stat now {};
  if (calls.fstatat(made.directory, made.leaf.c_str(), &now,
                    AT_SYMLINK_NOFOLLOW) != 0) {
    return FailFromErrno();
  }
  if (S_ISLNK(now.st_mode)) return Fail(ERROR_CANT_RESOLVE_FILENAME);
  if (now.st_dev != made.device || now.st_ino != made.inode) {
    return Fail(ERROR_FILE_INVALID);
  }
  return 1;
}

int DeleteWorkFile(Holdings& held, const Holdings::MadeFile& work) {
  if (work.consumed) return 1;
  SystemCalls& calls = held.system();
  if (!CheckStillMade(calls, work)) return 0;
  if (calls.unlinkat(work.directory, work.leaf.c_str(), 0) != 0) {
    return FailFromErrno();
  }
  NoteEntry(held, work.directory, work.leaf, false);
  return 1;
}

void LetGo(Holdings& held, const Holdings::MadeFile* made) {
  for (auto file = held.made.begin(); file != held.made.end(); ++file) {
    if (&*file != made) continue;
    if (file->fd >= 0) held.system().close(file->fd);
    if (file->directory >= 0) held.system().close(file->directory);
    held.made.erase(file);
    return;
  }
}

unsigned long UniqueValue(Holdings& held) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<unsigned long>(now.tv_nsec) ^
         (static_cast<unsigned long>(now.tv_sec) << 20) ^
         (static_cast<unsigned long>(getpid()) << 8) ^
         (held.names_made++ * 7919ul);
}

}  // namespace posix

using namespace posix;

Os::Os() : holdings_(std::make_unique<Holdings>()) {}
Os::~Os() = default;

Os& RealOs() {
  static Os os;
  return os;
}

unsigned Os::GetTempFileNameA(const char* directory, const char* prefix,
                              unsigned unique, char* out) try {
  if (directory == nullptr || prefix == nullptr || out == nullptr || unique != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  Holdings& held = *holdings_;
  SystemCalls& calls = held.system();
  // The name is returned with the directory as given; the file is made in
  // the directory that name reaches.
  std::string shown(directory);
  if (!shown.empty() && !IsDirectorySeparator(shown.back())) shown += '/';
  const std::string stem(prefix, strnlen(prefix, 3));
  // Four hex digits and ".TMP" follow, then the terminator.
  if (shown.size() + stem.size() + 8 + 1 > MAX_NAME) {
    return Fail(ERROR_FILENAME_EXCED_RANGE);
  }
  std::string where;
  if (!ResolveDirectory(held, directory, &where)) return 0;
  Descriptor folder(calls, OpenFileAt(calls, AT_FDCWD, where,
                                      O_RDONLY | O_DIRECTORY));
  if (!folder.valid()) return FailCreating();
  // The record is made before the file exists: nothing may fail once it
  // does, but for its status, which the file is removed again without.
  std::list<Holdings::MadeFile> record(1);
  Holdings::MadeFile& work = record.front();

  const unsigned start = static_cast<unsigned>(UniqueValue(held) % 0xFFFFu);
  for (unsigned attempt = 0; attempt < 0xFFFFu; ++attempt) {
    const unsigned number = (start + attempt) % 0xFFFFu + 1;  // never 0
    char file[16];
    std::snprintf(file, sizeof file, "%s%04X.TMP", stem.c_str(), number);
    work.leaf = file;
    work.name = shown + file;
    // Only its owner may open it: whoever opened it before its rights are
    // set would keep that descriptor, and the work file may become the
    // profile itself. (A directory's default ACL grants its named entries
    // no more than these group bits either.) Never an existing entry, and
    // never through a symbolic link.
    Descriptor made(calls, OpenFileAt(calls, folder.get(), file,
                                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                                      0600));
    if (!made.valid()) {
      if (errno != EEXIST) return FailCreating();
      continue;
    }
    struct stat info {};
    if (calls.fstat(made.get(), &info) != 0) {
      const DWORD code = (FailFromErrno(), LastError());
      calls.unlinkat(folder.get(), file, 0);
      return Fail(code);
    }
    NoteEntry(held, folder.get(), work.leaf, true);
    work.fd = made.Release();
    work.directory = folder.Release();
    work.device = info.st_dev;
    work.inode = info.st_ino;
    // A name made earlier and not let go of (a test's) is the new file's now.
    if (const Holdings::MadeFile* stale = FindMade(held, work.name.c_str())) {
      LetGo(held, stale);
    }
    std::memcpy(out, work.name.c_str(), work.name.size() + 1);
    held.made.splice(held.made.end(), record);
    return number;
  }
  return Fail(ERROR_FILE_EXISTS);
} catch (...) {
  return FailFromException();
}

}  // namespace vx::plat
