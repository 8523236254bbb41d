// Guards of the POSIX platform layer: a file taken by one run of the
// program against the others. The guard is an exclusive flock(2) lock on
// the file itself, held through an open descriptor: the kernel drops it
// with the last descriptor, so it ends with the process however the
// process ends, and there is no lock file to outlive a killed run. A read
// descriptor is enough, so a read-only file can be guarded too.
//
// The lock belongs to the file, not to its name. A run that replaces the
// file puts a new one under the name, so a run that waited for the lock of
// the old file looks again once it has it, and takes the new one; and the
// replacement hands the guard on to the new file before the new file is
// under the name (MoveGuard), so that the replacing run holds the name's
// file until it releases its guard.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/posix/posix_internal.h"

struct vx::plat::GuardState {
  int fd;
  dev_t device;
  ino_t inode;
  GuardState* next;  // the other guards this process holds
};

namespace vx::plat::posix {
namespace {

// The guards this process holds, for the replacement to find its target's.
GuardState* held_guards = nullptr;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still leads to the file whose status is `info`. A path
// that leads nowhere now fails.
int StillUnderName(const std::string& path, const struct stat& info, bool* same) {
  struct stat now {};
  if (stat(path.c_str(), &now) != 0) return FailFromErrno();
  *same = SameFile(now, info);
  return 1;
}

}  // namespace

// A request to stop ends the wait for another run.
int LockForGuard(int fd, bool wait) {
  const int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  const StopInterruptsBlockingCalls interruptible(wait);
  for (;;) {
    if (wait && RecordedStopSignal() != 0) return Fail(ERROR_OPERATION_ABORTED);
    if (flock(fd, operation) == 0) break;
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
  return 1;
}

int TakeGuard(const char* name, DWORD flags, FileGuard* guard) {
  if (name == nullptr || guard == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *guard = GUARD_NONE;
  for (;;) {
    std::string path;
    if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
    struct stat info {};
    Descriptor fd(OpenRegular(path, O_RDONLY, &info));
    if (!fd.valid()) return 0;
    if ((flags & GUARD_FOR_UPDATE) != 0 && !CheckMayReplace(path, info)) return 0;
    if (!LockForGuard(fd.get(), (flags & GUARD_WAIT) != 0)) return 0;
    bool same = false;
    if (!StillUnderName(path, info, &same)) return 0;
    // Replaced while this process waited: the new file is the one to take.
    if (!same) continue;

    GuardState* state = new (std::nothrow) GuardState{fd.get(), info.st_dev, info.st_ino,
                                                      held_guards};
    if (state == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    fd.Release();
    held_guards = state;
    *guard = state;
    return 1;
  }
}

int ReleaseGuard(FileGuard guard) {
  if (guard == GUARD_NONE) return 1;
  for (GuardState** link = &held_guards; *link != nullptr; link = &(*link)->next) {
    if (*link == guard) {
      *link = guard->next;
      break;
    }
  }
  const int closed = close(guard->fd);
  delete guard;
  return closed == 0 ? 1 : FailFromErrno();
}

FileGuard GuardOn(const struct stat& info) {
  for (GuardState* guard = held_guards; guard != nullptr; guard = guard->next) {
    if (guard->device == info.st_dev && guard->inode == info.st_ino) return guard;
  }
  return GUARD_NONE;
}

void MoveGuard(FileGuard guard, int fd) {
  struct stat info {};
  fstat(fd, &info);
  close(guard->fd);
  guard->fd = fd;
  guard->device = info.st_dev;
  guard->inode = info.st_ino;
}

}  // namespace vx::plat::posix
