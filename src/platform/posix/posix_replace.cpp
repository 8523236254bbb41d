// The replacement of a file by new contents, atomically and durably: the new
// file is made ready in a hidden folder of this process's own beside the
// target, given the target's rights, flushed, and renamed from there over
// the target; then the directory is flushed. The work file beside the
// target is itself moved into that folder and becomes the new file; any
// other source is copied there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace posix {
namespace {

// The final path of an existing file, symbolic links resolved.
int ResolveExisting(SystemCalls& calls, const std::string& path,
                    std::string* resolved) {
  // Freed also when the copy below runs out of memory.
  const std::unique_ptr<char, void (*)(void*)> real(
      calls.realpath(path.c_str(), nullptr), std::free);
  if (real == nullptr) return FailFromErrno();
  *resolved = real.get();
  return 1;
}

// Locks a replacement for the guard this process holds on its target and
// returns a second descriptor of it, which keeps the lock after the first
// is closed, and its status in `info`; -1 with the last-error value set on
// failure.
int LockedCopy(SystemCalls& calls, int fd, struct stat* info) {
  if (!LockForGuard(calls, fd)) return -1;
  Descriptor copy(calls, calls.fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid() || calls.fstat(copy.get(), info) != 0) {
    return FailFromErrno(), -1;
  }
  return copy.Release();
}

// The file a replacement puts new contents in the place of: the entry a
// name finally leads to, in its directory, both held open so that no
// rename of a directory on the way can move the replacement elsewhere.
struct ReplaceTarget {
  explicit ReplaceTarget(SystemCalls& calls)
      : directory(calls, -1), file(calls, -1) {}
  Descriptor directory;
  std::string leaf;
  Descriptor file;
  struct stat info {};
};

// Opens the target of a replacement and checks that this process may
// replace it, and, where it holds a guard taken with this name, that the
// name still leads to the guarded file.
int OpenTarget(Holdings& held, const char* target, ReplaceTarget* to) {
  SystemCalls& calls = held.system();
  std::string path;
  std::string final_path;
  if (!ResolveName(held, target, NameUse::kExisting, &path) ||
      !ResolveExisting(calls, path, &final_path)) {
    return 0;
  }
  to->directory.Reset(OpenFileAt(calls, AT_FDCWD, DirectoryOf(final_path),
                                 O_RDONLY | O_DIRECTORY));
  if (!to->directory.valid()) return FailFromErrno();
  to->leaf = BaseOf(final_path);
  // The final path holds no symbolic link; one that took the entry's place
  // since is not followed.
  to->file.Reset(OpenFileAt(calls, to->directory.get(), to->leaf,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!to->file.valid()) return FailFromErrno();
  if (calls.fstat(to->file.get(), &to->info) != 0) return FailFromErrno();
  if (!CheckRegular(to->info)) return 0;
  const GuardState* guard = FindGuard(held, target);
  if (guard != nullptr &&
      (guard->device != to->info.st_dev || guard->inode != to->info.st_ino)) {
    return Fail(ERROR_FILE_INVALID);
  }
  return CheckWritable(to->info) &&
         CheckMayReplace(calls, to->directory.get(), to->leaf, to->info, false);
}

// Whether the directories open as `a` and `b` are one.
int SameDirectory(SystemCalls& calls, int a, int b, bool* same) {
  struct stat first {};
  struct stat second {};
  if (calls.fstat(a, &first) != 0 || calls.fstat(b, &second) != 0) {
    return FailFromErrno();
  }
  *same = SameFile(first, second);
  return 1;
}

// Gives the new file open as `fd` what the target has of access rights and
// attributes, and nothing it lacks, and flushes it, contents and rights, to
// disk. Its contents are complete by now: until here it was its maker's.
int TakeAccessOf(SystemCalls& calls, const ReplaceTarget& to, int fd) {
  if (!DropAttributesNotOn(calls, to.file.get(), fd) ||
      !GiveAccessOf(calls, to.file.get(), to.info, fd, true)) {
    return 0;
  }
  if (calls.fsync(fd) != 0) return FailFromErrno();
  return 1;
}

// Whether the entry `name` of the directory open as `directory` is the
// file `info` describes, no symbolic link followed.
int IsStill(SystemCalls& calls, int directory, const char* name,
            const struct stat& info) {
  struct stat now {};
  if (calls.fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailFromErrno();
  }
  if (S_ISLNK(now.st_mode)) return Fail(ERROR_CANT_RESOLVE_FILENAME);
  return SameFile(now, info) ? 1 : Fail(ERROR_FILE_INVALID);
}

// A folder of this process's own beside the target, where the file that is
// to take the target's place is made ready. Nobody else may add, rename or
// remove entries in it (it is checked to be this user's alone), and it is
// reached through its own descriptor, so
// the file checked there is the file the rename puts in the target's place:
// someone who may rename entries beside the target can replace the target
// themselves, but never make this process put anything of theirs there.
// The folder is removed again, with the file unless it was put in place.
class Staging {
 public:
  Staging(Holdings& held, const ReplaceTarget& to)
      : held_(held), calls_(held.system()), to_(to), folder_(calls_, -1),
        fd_(calls_, -1) {}
  ~Staging() {
    if (!placed_ && has_file_) calls_.unlinkat(folder_.get(), kFile, 0);
    const int directory = to_.directory.get();
    if (!name_.empty() && IsStill(calls_, directory, name_.c_str(), info_) &&
        calls_.unlinkat(directory, name_.c_str(), AT_REMOVEDIR) == 0) {
      NoteEntry(held_, directory, name_, false);
    }
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Makes the folder, hidden, named after the target (its base name cut so
  // the name stays within the system's limit).
  int Make() {
    const int directory = to_.directory.get();
    const std::string stem = "." + to_.leaf.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = stem + Letters(UniqueValue(held_));
      if (calls_.mkdirat(directory, name.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return FailFromErrno();
      }
      NoteEntry(held_, directory, name, true);
      name_.swap(name);
      folder_.Reset(OpenFileAt(calls_, directory, name_,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (!folder_.valid() || calls_.fstat(folder_.get(), &info_) != 0) {
        const DWORD code = (FailFromErrno(), LastError());
        if (calls_.unlinkat(directory, name_.c_str(), AT_REMOVEDIR) == 0) {
          NoteEntry(held_, directory, name_, false);
        }
        name_.clear();
        return Fail(code);
      }
      // Between its making and its opening, someone who may rename entries
      // beside the target may have put a folder of theirs under its name:
      // only one that is this process's user's alone will do. Theirs is left
      // to them, and so is this process's, wherever they moved it.
      if (info_.st_uid == geteuid() && (info_.st_mode & 077) == 0) return 1;
      folder_.Reset(-1);
      name_.clear();
    }
    return Fail(ERROR_FILE_EXISTS);
  }

  // Moves the work file in: from here on it is this folder's, gone as a
  // work file. What is moved in is checked here, where nobody else can
  // change anything: should it be what someone put in the work file's place
  // meanwhile, it is given back under that name, and the target stays.
  int TakeIn(Holdings::MadeFile* work) {
    if (!CheckStillMade(calls_, *work)) return 0;
    if (calls_.renameat(work->directory, work->leaf.c_str(), folder_.get(),
                        kFile) != 0) {
      return FailFromErrno();
    }
    NoteEntry(held_, work->directory, work->leaf, false);
    struct stat made {};
    made.st_dev = work->device;
    made.st_ino = work->inode;
    if (!IsStill(calls_, folder_.get(), kFile, made)) {
      const DWORD code = LastError();
      if (calls_.linkat(folder_.get(), kFile, work->directory, work->leaf.c_str(),
                        0) == 0) {
        NoteEntry(held_, work->directory, work->leaf, true);
        calls_.unlinkat(folder_.get(), kFile, 0);
      } else {
        name_.clear();  // theirs stays in the folder, which stays too
      }
      return Fail(code);
    }
    has_file_ = true;
    fd_.Reset(work->fd);
    calls_.close(work->directory);
    work->fd = -1;
    work->directory = -1;
    work->consumed = true;
    return 1;
  }

  // Makes the file a copy of the file open as `from`.
  int MakeCopy(int from) {
    fd_.Reset(OpenFileAt(calls_, folder_.get(), kFile,
                         O_RDWR | O_CREAT | O_EXCL, 0600));
    if (!fd_.valid()) return FailFromErrno();
    has_file_ = true;
    return CopyContents(calls_, from, fd_.get());
  }

  int fd() const { return fd_.get(); }

  // Renames the file over the target; a guard held on the target passes
  // to it, locked before it is under the name.
  int PutInPlace() {
    GuardState* guard = GuardOn(held_, to_.info);
    struct stat locked {};
    Descriptor for_guard(calls_,
                         guard != nullptr ? LockedCopy(calls_, fd_.get(), &locked)
                                          : -1);
    if (guard != nullptr && !for_guard.valid()) return 0;
    // Closed first, so that a failing close (data not written back) is
    // seen while the target can still stay as it was.
    if (!fd_.Close()) return 0;
    // The name must lead to the file whose rights were taken, and that is
    // guarded, still: much may have happened since it was opened.
    if (!IsStill(calls_, to_.directory.get(), to_.leaf.c_str(), to_.info)) return 0;
    if (calls_.renameat(folder_.get(), kFile, to_.directory.get(),
                        to_.leaf.c_str()) != 0) {
      return FailFromErrno();
    }
    placed_ = true;
    if (guard != nullptr) MoveGuard(calls_, guard, for_guard.Release(), locked);
    // The rename is done; a directory that fails to flush cannot undo it.
    SyncDirectory(calls_, to_.directory.get());
    return 1;
  }

 private:
  static constexpr char kFile[] = "new";

  static std::string Letters(unsigned long value) {
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int i = 0; i < 6; ++i) {
      letters += kLetters[value % 62];
      value /= 62;
    }
    return letters;
  }

  Holdings& held_;
  SystemCalls& calls_;
  const ReplaceTarget& to_;
  std::string name_;  // the folder's, while it is to be removed
  Descriptor folder_;
  struct stat info_ {};
  Descriptor fd_;
  bool has_file_ = false;
  bool placed_ = false;
};

}  // namespace
}  // namespace posix

using namespace posix;

int Os::ReplaceFileContents(const char* source, const char* target) try {
  if (source == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Holdings& held = *holdings_;
  SystemCalls& calls = held.system();
  // Everything that may fail for want of memory comes before the rename.
  ReplaceTarget to(calls);
  if (!OpenTarget(held, target, &to)) return 0;
  Staging staging(held, to);
  if (!staging.Make()) return 0;
  // The work file beside the target becomes the target itself: its bytes
  // are written once, and no second name of the new file is left behind.
  Holdings::MadeFile* work = FindWorkFile(held, source);
  bool beside = false;
  if (work != nullptr &&
      !SameDirectory(calls, work->directory, to.directory.get(), &beside)) {
    return 0;
  }
  if (beside) {
    if (!staging.TakeIn(work)) return 0;
  } else {
    Descriptor owned(calls, -1);
    struct stat info {};
    const int from = OpenToRead(held, source, &owned, &info);
    if (from < 0 || !staging.MakeCopy(from)) return 0;
  }
  return TakeAccessOf(calls, to, staging.fd()) && staging.PutInPlace();
} catch (...) {
  return FailFromException();
}

}  // namespace vx::plat
