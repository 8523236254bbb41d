// Guards of the POSIX platform layer: a file taken by one run of the
// program against the others. The guard is an exclusive flock(2) lock on
// the file itself, held through an open descriptor: the kernel drops it
// with the last descriptor, so it ends with the process however the
// process ends, and there is no lock file to outlive a killed run. A read
// descriptor is enough, so a read-only file can be guarded too. The lock is
// only ever tried, never waited for: how long to wait, and what to tell the
// user meanwhile, is the caller's.
//
// The lock belongs to the file, not to its name. A run that replaces the
// file puts a new one under the name, so a guard is taken only on the file
// that is under the name once it is locked; and the replacement hands the
// guard on to the new file before the new file is under the name
// (MoveGuard), so that the replacing run holds the name's file until it
// releases its guard.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace posix {
namespace {

// How often a file replaced between its opening and its locking is opened
// anew before the guard gives up: each time, another process put a new file
// under the name in that instant.
constexpr int kReplacedRetries = 100;

// Whether `path` still leads to the file whose status is `info`. A path
// that leads nowhere now fails.
int StillUnderName(SystemCalls& calls, const std::string& path,
                   const struct stat& info, bool* same) {
  struct stat now {};
  if (calls.fstatat(AT_FDCWD, path.c_str(), &now, 0) != 0) return FailFromErrno();
  *same = SameFile(now, info);
  return 1;
}

}  // namespace

GuardState* FindGuard(Holdings& held, const char* name) {
  if (name == nullptr) return nullptr;
  // The newest first: a name guarded twice stands for its latest guard.
  for (auto guard = held.guards.rbegin(); guard != held.guards.rend(); ++guard) {
    if (guard->name == name) return &*guard;
  }
  return nullptr;
}

int LockForGuard(SystemCalls& calls, int fd) {
  for (;;) {
    if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Fail(ERROR_LOCK_VIOLATION);
    // A file system without locks cannot guard: the file is used as it
    // was before guards existed. (NFS takes flock(2) for a byte-range lock,
    // which a descriptor open only for reading cannot hold: EBADF.)
    if (errno == ENOLCK || errno == ENOTSUP || errno == EINVAL || errno == EBADF) {
      return 1;
    }
    return FailFromErrno();
  }
}

GuardState* GuardOn(Holdings& held, const struct stat& info) {
  for (GuardState& guard : held.guards) {
    if (guard.device == info.st_dev && guard.inode == info.st_ino) return &guard;
  }
  return nullptr;
}

void MoveGuard(SystemCalls& calls, GuardState* guard, int fd,
               const struct stat& info) {
  calls.close(guard->fd);
  guard->fd = fd;
  guard->device = info.st_dev;
  guard->inode = info.st_ino;
}

}  // namespace posix

using namespace posix;

int Os::TakeFileGuard(const char* name, DWORD flags, FileGuard* guard) try {
  if (name == nullptr || guard == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *guard = GUARD_NONE;
  Holdings& held = *holdings_;
  SystemCalls& calls = held.system();
  for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
    std::string path;
    if (!ResolveName(held, name, NameUse::kExisting, &path)) return 0;
    struct stat info {};
    Descriptor fd(calls, OpenRegular(calls, path, O_RDONLY, &info));
    if (!fd.valid()) return 0;
    if ((flags & GUARD_FOR_UPDATE) != 0 &&
        !CheckMayReplace(calls, AT_FDCWD, path, info, true)) {
      // Replaced between its opening and the check: the new file is the
      // one to take, as below.
      if (LastError() == ERROR_FILE_INVALID) continue;
      return 0;
    }
    if (!LockForGuard(calls, fd.get())) return 0;
    bool same = false;
    if (!StillUnderName(calls, path, info, &same)) return 0;
    // Replaced before it was locked: the new file is the one to take.
    if (!same) continue;

    held.guards.push_back(GuardState{fd.get(), info.st_dev, info.st_ino, name});
    fd.Release();
    *guard = &held.guards.back();
    return 1;
  }
  return Fail(ERROR_LOCK_VIOLATION);
} catch (...) {
  return FailFromException();
}

int Os::ReleaseFileGuard(FileGuard guard) {
  if (guard == GUARD_NONE) return 1;
  Holdings& held = *holdings_;
  for (auto held_guard = held.guards.begin(); held_guard != held.guards.end();
       ++held_guard) {
    if (&*held_guard != guard) continue;
    const int closed = held.system().close(guard->fd);
    held.guards.erase(held_guard);
    return closed == 0 ? 1 : FailFromErrno();
  }
  return Fail(ERROR_INVALID_HANDLE);
}

}  // namespace vx::plat
