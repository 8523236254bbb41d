// File operations of the POSIX platform layer. Every name is resolved by
// the layer's one name rule (ResolveName), so '\' separates directory parts
// and letter case does not count, as on Windows. A file without any write
// permission bit is read-only here as on Windows: it is never written, also
// not by a process that the kernel would let write it (root). Only regular
// files are read or written: a FIFO, socket or device is refused, and every
// file is opened without blocking, so that none of them can stop the
// program.
//
// A name the Os holds (its work file, a guarded file; see platform.h) is
// served through the descriptor held for it; the work file's name is used
// only to delete it or to rename it into a profile's place, each time right
// after checking that the name still leads to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "platform/posix/posix_internal.h"

namespace vx::plat::posix {
namespace {

int WriteAllAt(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t written = pwrite(fd, data, size, at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno();
    }
    if (written == 0) return Fail(ERROR_WRITE_FAULT);
    data += written;
    size -= static_cast<std::size_t>(written);
    at += written;
  }
  return 1;
}

// Ends the file open as `fd` at `size`. A file is written over and then
// cut to its length rather than emptied first: ext4 takes a file emptied
// and written again for a replacement by truncation and writes it out to
// disk when it is closed, which a work file has no need of.
int CutAt(int fd, off_t size) {
  if (ftruncate(fd, size) != 0) return FailFromErrno();
  return 1;
}

// Puts the whole of the file open as `from` at the start of the file open
// as `to` and ends `to` there. Both are read and written at explicit
// offsets, so that a descriptor held for longer (a guard's, a work file's)
// serves whatever was done with it before. The buffer is on the stack so
// that a copy, once its target exists, cannot fail for want of memory.
int CopyContents(int from, int to) {
  char buffer[1 << 16];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(from, buffer, sizeof buffer, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno();
    }
    if (got == 0) break;
    if (!WriteAllAt(to, buffer, static_cast<std::size_t>(got), at)) return 0;
    at += got;
  }
  return CutAt(to, at);
}

// Whether a file of this kind may be read or written as a file: a
// directory is refused as Windows refuses it, with "access denied"; a
// FIFO, socket or device is no file to copy either.
int CheckRegular(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISREG(info.st_mode)) return Fail(ERROR_NOT_SUPPORTED);
  return 1;
}

// Whether an existing file may be overwritten.
int CheckWritable(const struct stat& info) {
  if (!CheckRegular(info)) return 0;
  if ((info.st_mode & kAnyWriteBit) == 0) return Fail(ERROR_ACCESS_DENIED);
  return 1;
}

// The descriptor to read `name` through: the one held for a held name,
// otherwise one opened now, which `owned` then closes. Fills `info`.
// Returns -1 with the last-error value set on failure.
int OpenToRead(Holdings& held, const char* name, Descriptor* owned,
               struct stat* info) {
  int fd = -1;
  if (const GuardState* guard = FindGuard(held, name)) {
    fd = guard->fd;
  } else if (const Holdings::MadeFile* work = FindMade(held, name);
             work != nullptr && !work->consumed) {
    fd = work->fd;
  } else {
    std::string path;
    if (!ResolveName(name, NameUse::kExisting, &path)) return -1;
    owned->Reset(OpenRegular(path, O_RDONLY, info));
    return owned->get();
  }
  if (fstat(fd, info) != 0) return FailFromErrno(), -1;
  return fd;
}

// The held work file under `name`, unless it is gone as a work file.
Holdings::MadeFile* FindWorkFile(Holdings& held, const char* name) {
  Holdings::MadeFile* work = FindMade(held, name);
  return work != nullptr && !work->consumed ? work : nullptr;
}

// Opens an existing copy target for overwriting, never the source itself.
// The checks come before anything is written to it.
int OpenExistingTarget(const std::string& path, const struct stat& source) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FailFromErrno(), -1;
  if (SameFile(info, source)) return Fail(ERROR_SHARING_VIOLATION), -1;
  if (!CheckWritable(info)) return -1;
  // Should a FIFO have taken the name since, the open fails (ENXIO)
  // instead of waiting for a reader. Not emptied here: see CutAt.
  const int fd = OpenFile(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) FailFromErrno();
  return fd;
}

// The work file gets the contents alone: it stays its maker's, and
// writable to it, until it takes a profile's place with the profile's
// rights (ReplaceContents).
int CopyIntoWorkFile(int from, const struct stat& info,
                     const Holdings::MadeFile& work, int fail_if_exists) {
  if (fail_if_exists) return Fail(ERROR_FILE_EXISTS);
  if (info.st_dev == work.device && info.st_ino == work.inode) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  return CheckStillMade(work) && CopyContents(from, work.fd);
}

// Removes the entry `name` of the directory open as `directory` while it
// is still the file `info` describes: a name this call made, which another
// process may have given to a file of its own since.
void RemoveIfStill(int directory, const std::string& name, const struct stat& info) {
  struct stat now {};
  if (fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(now, info)) {
    unlinkat(directory, name.c_str(), 0);
  }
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

// The final path of an existing file, symbolic links resolved.
int ResolveExisting(const std::string& path, std::string* resolved) {
  // Freed also when the copy below runs out of memory.
  const std::unique_ptr<char, void (*)(void*)> real(
      realpath(path.c_str(), nullptr), std::free);
  if (real == nullptr) return FailFromErrno();
  *resolved = real.get();
  return 1;
}

// A file being created cannot be missing: ENOENT means its directory is.
int FailCreating() {
  return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailFromErrno();
}

// Locks a replacement for the guard this process holds on its target and
// returns a second descriptor of it, which keeps the lock after the first
// is closed; -1 with the last-error value set on failure.
int LockedCopy(int fd) {
  if (!LockForGuard(fd)) return -1;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) FailFromErrno();
  return copy;
}

// The file a replacement puts new contents in the place of: the entry a
// name finally leads to, in its directory, both held open so that no
// rename of a directory on the way can move the replacement elsewhere.
struct ReplaceTarget {
  Descriptor directory{-1};
  std::string leaf;
  Descriptor file{-1};
  struct stat info {};
};

// Opens the target of a replacement and checks that this process may
// replace it, and, where it holds a guard taken with this name, that the
// name still leads to the guarded file.
int OpenTarget(Holdings& held, const char* target, ReplaceTarget* to) {
  std::string path;
  std::string final_path;
  if (!ResolveName(target, NameUse::kExisting, &path) ||
      !ResolveExisting(path, &final_path)) {
    return 0;
  }
  to->directory.Reset(OpenFile(DirectoryOf(final_path), O_RDONLY | O_DIRECTORY));
  if (!to->directory.valid()) return FailFromErrno();
  to->leaf = BaseOf(final_path);
  // The final path holds no symbolic link; one that took the entry's place
  // since is not followed.
  to->file.Reset(OpenFileAt(to->directory.get(), to->leaf,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!to->file.valid()) return FailFromErrno();
  if (fstat(to->file.get(), &to->info) != 0) return FailFromErrno();
  if (!CheckRegular(to->info)) return 0;
  const GuardState* guard = FindGuard(held, target);
  if (guard != nullptr &&
      (guard->device != to->info.st_dev || guard->inode != to->info.st_ino)) {
    return Fail(ERROR_FILE_INVALID);
  }
  return CheckWritable(to->info) &&
         CheckMayReplace(to->directory.get(), to->leaf, to->info, false);
}

bool SameDirectory(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         SameFile(first, second);
}

// Gives the new file open as `fd` what the target has of access rights and
// attributes, and nothing it lacks, and flushes it, contents and rights, to
// disk. Its contents are complete by now: until here it was its maker's.
int TakeAccessOf(const ReplaceTarget& to, int fd) {
  if (!DropAttributesNotOn(to.file.get(), fd) ||
      !GiveAccessOf(to.file.get(), to.info, fd, true)) {
    return 0;
  }
  if (fsync(fd) != 0) return FailFromErrno();
  return 1;
}

// Deletes the work file while its name still leads to it. One gone as a
// work file (taken into a profile's place) has left its name free:
// whatever has that name now is not this process's to delete.
int DeleteWorkFile(const Holdings::MadeFile& work) {
  if (work.consumed) return 1;
  if (!CheckStillMade(work)) return 0;
  if (unlinkat(work.directory, work.leaf.c_str(), 0) != 0) return FailFromErrno();
  return 1;
}

// Whether the entry `name` of the directory open as `directory` is the
// file `info` describes, no symbolic link followed.
int IsStill(int directory, const char* name, const struct stat& info) {
  struct stat now {};
  if (fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return FailFromErrno();
  if (S_ISLNK(now.st_mode)) return Fail(ERROR_CANT_RESOLVE_FILENAME);
  return SameFile(now, info) ? 1 : Fail(ERROR_FILE_INVALID);
}

// A folder of this process's own beside the target, where the file that is
// to take the target's place is made ready. Nobody else may add, rename or
// remove entries in it, and it is reached through its own descriptor, so
// the file checked there is the file the rename puts in the target's place:
// someone who may rename entries beside the target can replace the target
// themselves, but never make this process put anything of theirs there.
// The folder is removed again, with the file unless it was put in place.
class Staging {
 public:
  explicit Staging(const ReplaceTarget& to) : to_(to) {}
  ~Staging() {
    if (!placed_ && has_file_) unlinkat(folder_.get(), kFile, 0);
    if (!name_.empty() && IsStill(to_.directory.get(), name_.c_str(), info_)) {
      unlinkat(to_.directory.get(), name_.c_str(), AT_REMOVEDIR);
    }
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Makes the folder, hidden, named after the target (its base name cut so
  // the name stays within the system's limit).
  int Make(Holdings& held) {
    const std::string stem = "." + to_.leaf.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = stem + Letters(UniqueValue(held));
      if (mkdirat(to_.directory.get(), name.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return FailFromErrno();
      }
      name_.swap(name);
      folder_.Reset(OpenFileAt(to_.directory.get(), name_,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (!folder_.valid() || fstat(folder_.get(), &info_) != 0) {
        const DWORD code = (FailFromErrno(), LastError());
        unlinkat(to_.directory.get(), name_.c_str(), AT_REMOVEDIR);
        name_.clear();
        return Fail(code);
      }
      return 1;
    }
    return Fail(ERROR_FILE_EXISTS);
  }

  // Moves the work file in: from here on it is this folder's, gone as a
  // work file. What is moved in is checked here, where nobody else can
  // change anything: should it be what someone put in the work file's place
  // meanwhile, it is given back under that name, and the target stays.
  int TakeIn(Holdings::MadeFile* work) {
    if (!CheckStillMade(*work)) return 0;
    if (renameat(work->directory, work->leaf.c_str(), folder_.get(), kFile) != 0) {
      return FailFromErrno();
    }
    struct stat made {};
    made.st_dev = work->device;
    made.st_ino = work->inode;
    if (!IsStill(folder_.get(), kFile, made)) {
      const DWORD code = LastError();
      if (linkat(folder_.get(), kFile, work->directory, work->leaf.c_str(), 0) == 0) {
        unlinkat(folder_.get(), kFile, 0);
      } else {
        name_.clear();  // theirs stays in the folder, which stays too
      }
      return Fail(code);
    }
    has_file_ = true;
    fd_.Reset(work->fd);
    close(work->directory);
    work->fd = -1;
    work->directory = -1;
    work->consumed = true;
    return 1;
  }

  // Makes the file a copy of the file open as `from`.
  int MakeCopy(int from) {
    fd_.Reset(OpenFileAt(folder_.get(), kFile, O_RDWR | O_CREAT | O_EXCL, 0600));
    if (!fd_.valid()) return FailFromErrno();
    has_file_ = true;
    return CopyContents(from, fd_.get());
  }

  int fd() const { return fd_.get(); }

  // Renames the file over the target; a guard held on the target passes
  // to it, locked before it is under the name.
  int PutInPlace(Holdings& held) {
    GuardState* guard = GuardOn(held, to_.info);
    Descriptor for_guard(guard != nullptr ? LockedCopy(fd_.get()) : -1);
    if (guard != nullptr && !for_guard.valid()) return 0;
    // Closed first, so that a failing close (data not written back) is
    // seen while the target can still stay as it was.
    if (!fd_.Close()) return 0;
    if (renameat(folder_.get(), kFile, to_.directory.get(), to_.leaf.c_str()) != 0) {
      return FailFromErrno();
    }
    placed_ = true;
    if (guard != nullptr) MoveGuard(guard, for_guard.Release());
    // The rename is done; a directory that fails to flush cannot undo it.
    SyncDirectory(to_.directory.get());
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

  const ReplaceTarget& to_;
  std::string name_;  // the folder's, while it is to be removed
  Descriptor folder_{-1};
  struct stat info_ {};
  Descriptor fd_{-1};
  bool has_file_ = false;
  bool placed_ = false;
};

}  // namespace

int OpenFile(const std::string& path, int flags, mode_t mode) {
  return OpenFileAt(AT_FDCWD, path, flags, mode);
}

int OpenFileAt(int directory, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = openat(directory, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenRegular(const std::string& path, int flags, struct stat* info) {
  Descriptor fd(OpenFile(path, flags | O_NONBLOCK));
  if (!fd.valid()) return FailFromErrno(), -1;
  if (fstat(fd.get(), info) != 0) return FailFromErrno(), -1;
  if (!CheckRegular(*info)) return -1;
  return fd.Release();
}

int SyncDirectory(int fd) {
  if (fsync(fd) == 0) return 1;
  if (errno == EINVAL || errno == EROFS || errno == ENOTSUP) return 1;
  return FailFromErrno();
}

int SyncDirectory(const std::string& directory) {
  Descriptor fd(OpenFile(directory, O_RDONLY | O_DIRECTORY));
  if (!fd.valid()) return errno == EACCES ? 1 : FailFromErrno();
  return SyncDirectory(fd.get());
}

int CopyFile(Holdings& held, const char* source, const char* target,
             int fail_if_exists) {
  if (source == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Descriptor owned(-1);
  struct stat info {};
  const int from = OpenToRead(held, source, &owned, &info);
  if (from < 0) return 0;
  if (const Holdings::MadeFile* work = FindWorkFile(held, target)) {
    return CopyIntoWorkFile(from, info, *work, fail_if_exists);
  }
  std::string to;
  if (!ResolveName(target, NameUse::kExistingOrNew, &to)) return 0;

  Descriptor out(OpenFile(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
  if (!out.valid()) {
    if (errno != EEXIST || fail_if_exists) return FailCreating();
    Descriptor existing(OpenExistingTarget(to, info));
    if (!existing.valid()) return 0;
    return CopyContents(from, existing.get()) &&
           GiveAccessOf(from, info, existing.get(), false) && existing.Close();
  }
  struct stat made {};
  if (fstat(out.get(), &made) == 0 && CopyContents(from, out.get()) &&
      GiveAccessOf(from, info, out.get(), false) && out.Close()) {
    return 1;
  }
  // Half a copy made by this call is no copy at all.
  const DWORD code = LastError();
  RemoveIfStill(AT_FDCWD, to, made);
  return Fail(code);
}

int ReplaceContents(Holdings& held, const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Everything that may fail for want of memory comes before the rename.
  ReplaceTarget to;
  if (!OpenTarget(held, target, &to)) return 0;
  Staging staging(to);
  if (!staging.Make(held)) return 0;
  // The work file beside the target becomes the target itself: its bytes
  // are written once, and no second name of the new file is left behind.
  Holdings::MadeFile* work = FindWorkFile(held, source);
  if (work != nullptr && SameDirectory(work->directory, to.directory.get())) {
    if (!staging.TakeIn(work)) return 0;
  } else {
    Descriptor owned(-1);
    struct stat info {};
    const int from = OpenToRead(held, source, &owned, &info);
    if (from < 0 || !staging.MakeCopy(from)) return 0;
  }
  return TakeAccessOf(to, staging.fd()) && staging.PutInPlace(held);
}

int FlushFile(Holdings& held, const char* name) {
  if (const Holdings::MadeFile* work = FindWorkFile(held, name)) {
    return fsync(work->fd) == 0 ? 1 : FailFromErrno();
  }
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  Descriptor fd(OpenFile(path, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return FailFromErrno();
  if (fsync(fd.get()) != 0) return FailFromErrno();
  return fd.Close();
}

int FlushEntry(Holdings& held, const char* name) {
  if (const Holdings::MadeFile* work = FindWorkFile(held, name)) {
    return CheckStillMade(*work) && SyncDirectory(work->directory);
  }
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  return SyncDirectory(DirectoryOf(path));
}

int DeleteFile(Holdings& held, const char* name) {
  if (const Holdings::MadeFile* work = FindMade(held, name)) {
    const int deleted = DeleteWorkFile(*work);
    const DWORD code = LastError();
    LetGo(held, work);
    return deleted != 0 ? 1 : Fail(code);
  }
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  if (unlink(path.c_str()) != 0) return FailFromErrno();
  return 1;
}

unsigned MakeTempFile(Holdings& held, const char* directory, const char* prefix,
                      unsigned unique, char* out) {
  if (directory == nullptr || prefix == nullptr || out == nullptr || unique != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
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
  if (!ResolveDirectory(directory, &where)) return 0;
  Descriptor folder(OpenFile(where, O_RDONLY | O_DIRECTORY));
  if (!folder.valid()) return FailCreating();
  // The record is made before the file exists: nothing may fail once it
  // does.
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
    const int fd = OpenFileAt(folder.get(), file,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return FailCreating();
      continue;
    }
    struct stat info {};
    fstat(fd, &info);
    work.fd = fd;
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
}

int ReadFile(Holdings& held, const char* name, std::string* contents) {
  if (name == nullptr || contents == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Descriptor owned(-1);
  struct stat info {};
  const int in = OpenToRead(held, name, &owned, &info);
  if (in < 0) return 0;
  // Read into a buffer of the file's size, so that a big file is never
  // copied to a larger buffer as it arrives; what the file gained since it
  // was measured is appended.
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  char chunk[1 << 12];
  for (;;) {
    const bool into_text = filled < text.size();
    char* const into = into_text ? text.data() + filled : chunk;
    const std::size_t room = into_text ? text.size() - filled : sizeof chunk;
    const ssize_t got = pread(in, into, room, static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno();
    }
    if (got == 0) break;
    if (!into_text) text.append(chunk, static_cast<std::size_t>(got));
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  *contents = std::move(text);
  return 1;
}

int WriteFile(Holdings& held, const char* name, const std::string& contents) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (const Holdings::MadeFile* work = FindWorkFile(held, name)) {
    return CheckStillMade(*work) &&
           WriteAllAt(work->fd, contents.data(), contents.size(), 0) &&
           CutAt(work->fd, static_cast<off_t>(contents.size()));
  }
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  struct stat info {};
  Descriptor out(OpenRegular(path, O_WRONLY, &info));
  if (!out.valid()) return 0;
  if (!CheckWritable(info)) return 0;
  return WriteAllAt(out.get(), contents.data(), contents.size(), 0) &&
         CutAt(out.get(), static_cast<off_t>(contents.size())) && out.Close();
}

}  // namespace vx::plat::posix
