// What a POSIX Os holds: the work files it made, each open together with
// its directory, and its guards. A held work file is reached through its
// descriptors, never by looking its name up again, so that nobody who may
// rename entries in its directory can make the program write anywhere
// else; where only its name will do (to delete it, to rename it), the
// entry is first checked to be that file still.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/posix_internal.h"

namespace vx::plat {

Holdings::~Holdings() {
  for (const MadeFile& file : made) {
    if (file.fd >= 0) close(file.fd);
    if (file.directory >= 0) close(file.directory);
  }
  for (const GuardState& guard : guards) close(guard.fd);
}

namespace posix {

Holdings::MadeFile* FindMade(Holdings& held, const char* name) {
  if (name == nullptr) return nullptr;
  for (Holdings::MadeFile& file : held.made) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

GuardState* FindGuard(Holdings& held, const char* name) {
  if (name == nullptr) return nullptr;
  // The newest first: a name guarded twice stands for its latest guard.
  for (auto guard = held.guards.rbegin(); guard != held.guards.rend(); ++guard) {
    if (guard->name == name) return &*guard;
  }
  return nullptr;
}

int CheckStillMade(const Holdings::MadeFile& made) {
  if (made.consumed) return Fail(ERROR_FILE_NOT_FOUND);
  struct stat now {};
  if (fstatat(made.directory, made.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailFromErrno();
  }
  if (S_ISLNK(now.st_mode)) return Fail(ERROR_CANT_RESOLVE_FILENAME);
  if (now.st_dev != made.device || now.st_ino != made.inode) {
    return Fail(ERROR_FILE_INVALID);
  }
  return 1;
}

void LetGo(Holdings& held, const Holdings::MadeFile* made) {
  for (auto file = held.made.begin(); file != held.made.end(); ++file) {
    if (&*file != made) continue;
    if (file->fd >= 0) close(file->fd);
    if (file->directory >= 0) close(file->directory);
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
}  // namespace vx::plat
