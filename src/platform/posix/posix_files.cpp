// File operations of the POSIX platform layer. Every name is resolved by
// the layer's one name rule (ResolveName), so '\' separates directory parts
// and letter case does not count, as on Windows. A file without any write
// permission bit is read-only here as on Windows: it is never written, also
// not by a process that the kernel would let write it (root). Only regular
// files are read or written: a FIFO, socket or device is refused, and every
// file is opened without blocking, so that none of them can stop the
// program.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace vx::plat::posix {
namespace {


int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno();
    }
    if (written == 0) return Fail(ERROR_WRITE_FAULT);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 1;
}

// The buffer is on the stack so that a copy, once its target exists,
// cannot fail for want of memory.
int CopyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno();
    }
    if (got == 0) return 1;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) return 0;
  }
}

// Ends the file open as `fd` where it was last written. A file is written
// over and then cut to its length rather than emptied first: ext4 takes a
// file emptied and written again for a replacement by truncation and writes
// it out to disk when it is closed, which a work file has no need of.
int CutAtEnd(int fd) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  if (end < 0 || ftruncate(fd, end) != 0) return FailFromErrno();
  return 1;
}

// Whether a file of this kind may be read or written as a file: a
// directory is refused as Windows refuses it, with "access denied"; a
// FIFO, socket or device is no file to copy either.
int CheckRegular(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISREG(info.st_mode)) return Fail(ERROR_NOT_SUPPORTED);
  return 1;
}

// Opens a file to read from.
int OpenSource(const std::string& path, struct stat* info) {
  return OpenRegular(path, O_RDONLY, info);
}

// Whether an existing file may be overwritten.
int CheckWritable(const struct stat& info) {
  if (!CheckRegular(info)) return 0;
  if ((info.st_mode & kAnyWriteBit) == 0) return Fail(ERROR_ACCESS_DENIED);
  return 1;
}

// Opens an existing copy target for overwriting, never the source itself.
// The checks come before anything is written to it.
int OpenExistingTarget(const std::string& path, const struct stat& source) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FailFromErrno(), -1;
  if (info.st_dev == source.st_dev && info.st_ino == source.st_ino) {
    return Fail(ERROR_SHARING_VIOLATION), -1;
  }
  if (!CheckWritable(info)) return -1;
  // Should a FIFO have taken the name since, the open fails (ENXIO)
  // instead of waiting for a reader. Not emptied here: see CutAtEnd.
  const int fd = OpenFile(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) FailFromErrno();
  return fd;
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

// Locks a replacement for the guard this process holds on its target and
// returns a second descriptor of it, which keeps the lock after the first
// is closed; -1 with the last-error value set on failure.
int LockedCopy(int fd) {
  if (!LockForGuard(fd, false)) return -1;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) FailFromErrno();
  return copy;
}

// A file being created cannot be missing: ENOENT means its directory is.
int FailCreating() {
  return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailFromErrno();
}

unsigned TempStartValue() {
  static std::atomic<unsigned> calls{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto mix = static_cast<unsigned>(now.tv_nsec) ^
                   static_cast<unsigned>(now.tv_sec) ^
                   (static_cast<unsigned>(getpid()) << 8) ^ (calls++ * 7919u);
  return mix % 0xFFFFu;
}

// Whether two statuses are of one file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary file this process made last (GetTempFileNameA), until it
// deletes it: its own scratch file, which a replacement may take instead of
// copying it.
struct WorkFile {
  std::string path;  // as resolved when it was made; empty for none
  dev_t device = 0;
  ino_t inode = 0;
};
WorkFile last_work_file;

// Takes `*path` (which it leaves empty) for the work file open as `fd`.
void RememberWorkFile(int fd, std::string* path) {
  struct stat info {};
  last_work_file = WorkFile{};
  if (fstat(fd, &info) != 0) return;
  last_work_file.path.swap(*path);
  last_work_file.device = info.st_dev;
  last_work_file.inode = info.st_ino;
}

bool IsLastWorkFile(const std::string& path, const struct stat& info) {
  return !last_work_file.path.empty() && path == last_work_file.path &&
         info.st_dev == last_work_file.device && info.st_ino == last_work_file.inode;
}

// The new file that takes a target's place: a hidden sibling of the target,
// so that the rename stays within one file system, removed again unless it
// was put in place. It is either a copy of the source, or, where the source
// is a work file of this process beside the target, the source itself under
// a second name: its bytes are then written once, and no file is made and
// removed again only to be copied.
class Replacement {
 public:
  explicit Replacement(const std::string& target) : target_(target) {}
  ~Replacement() {
    if (copy_ >= 0) close(copy_);
    if (!name_.empty()) unlink(name_.c_str());
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool made() const { return !name_.empty(); }
  int fd() const { return fd_; }

  // Links the source (`info` is its status, `fd` it open) as the
  // replacement when it is a work file that may simply take the target's
  // place: the temporary file this process made last, of its user, with no
  // other name, in the target's own directory (so that no one reaches the
  // target's bytes through another directory meanwhile), and not the
  // target itself. Nonzero also where it is not such a file or the file
  // system cannot link it; made() then tells that nothing was made.
  int LinkWorkFile(const std::string& source, const struct stat& info, int fd,
                   const struct stat& target_info) {
    if (!IsLastWorkFile(source, info) || info.st_nlink != 1 ||
        info.st_uid != geteuid() || SameFile(info, target_info)) {
      return 1;
    }
    struct stat source_directory {};
    struct stat target_directory {};
    if (stat(DirectoryOf(source).c_str(), &source_directory) != 0 ||
        stat(DirectoryOf(target_).c_str(), &target_directory) != 0 ||
        !SameFile(source_directory, target_directory)) {
      return 1;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = SiblingName(attempt);
      if (link(source.c_str(), name.c_str()) == 0) {
        name_.swap(name);  // nothing may fail once the link exists
        break;
      }
      if (errno != EEXIST) return 1;  // copied instead
    }
    if (name_.empty()) return 1;
    // The name may have been given to another file since it was opened.
    struct stat linked {};
    if (lstat(name_.c_str(), &linked) != 0 || !SameFile(linked, info)) {
      unlink(name_.c_str());
      name_.clear();
      return 1;
    }
    fd_ = fd;
    linked_ = true;
    return 1;
  }

  // Makes the replacement a new file with the bytes of the file open as
  // `source`.
  int CopyFrom(int source) {
    std::string name = SiblingStem() + "XXXXXX";
    copy_ = mkostemp(name.data(), O_CLOEXEC);
    if (copy_ < 0) return FailFromErrno();
    name_.swap(name);
    fd_ = copy_;
    return CopyBytes(source, fd_);
  }

  // Gives the replacement what the target (open as `target`, `info` its
  // status) has of access rights and attributes, and nothing the target
  // lacks, and flushes it to disk.
  int TakeAccessOf(int target, const struct stat& info) {
    if (linked_ && !DropAttributesNotOn(target, fd_)) return 0;
    if (!GiveAccessOf(target, info, fd_, true)) return 0;
    if (fsync(fd_) != 0) return FailFromErrno();
    return 1;
  }

  // Renames the replacement over the target.
  int PutInPlace() {
    // A copy is closed first, so that a failing close is seen.
    if (copy_ >= 0) {
      const int closed = close(copy_);
      copy_ = -1;
      if (closed != 0) return FailFromErrno();
    }
    if (rename(name_.c_str(), target_.c_str()) != 0) return FailFromErrno();
    name_.clear();
    return 1;
  }

 private:
  // The hidden sibling's name but for its last six letters; the base name
  // is cut so the name stays within the system's limit.
  std::string SiblingStem() const {
    return DirectoryOf(target_) + "/." + BaseOf(target_).substr(0, 200) + ".";
  }

  // A name for a link, as mkostemp would choose one.
  std::string SiblingName(unsigned attempt) const {
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long value = (static_cast<unsigned long>(TempStartValue()) << 16) ^
                          (static_cast<unsigned long>(TempStartValue()) + attempt);
    std::string name = SiblingStem();
    for (int i = 0; i < 6; ++i) {
      name += kLetters[value % 62];
      value /= 62;
    }
    return name;
  }

  std::string target_;
  std::string name_;  // the replacement's name while it is not in place
  int copy_ = -1;  // the copy's descriptor, while it is open
  int fd_ = -1;     // the replacement's
  bool linked_ = false;
};

}  // namespace

int OpenFile(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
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

int SyncDirectory(const std::string& directory) {
  Descriptor fd(OpenFile(directory, O_RDONLY | O_DIRECTORY));
  if (!fd.valid()) return errno == EACCES ? 1 : FailFromErrno();
  if (fsync(fd.get()) == 0) return 1;
  if (errno == EINVAL || errno == EROFS || errno == ENOTSUP) return 1;
  return FailFromErrno();
}

int CopyFile(const char* source, const char* target, int fail_if_exists) {
  if (source == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string from;
  std::string to;
  if (!ResolveName(source, NameUse::kExisting, &from) ||
      !ResolveName(target, NameUse::kExistingOrNew, &to)) {
    return 0;
  }
  struct stat info {};
  Descriptor in(OpenSource(from, &info));
  if (!in.valid()) return 0;

  Descriptor out(OpenFile(to, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR));
  const bool created = out.valid();
  if (!created) {
    if (errno != EEXIST || fail_if_exists) return FailCreating();
    Descriptor existing(OpenExistingTarget(to, info));
    if (!existing.valid()) return 0;
    return CopyBytes(in.get(), existing.get()) && CutAtEnd(existing.get()) &&
           GiveAccessOf(in.get(), info, existing.get(), false) && existing.Close();
  }
  if (CopyBytes(in.get(), out.get()) && GiveAccessOf(in.get(), info, out.get(), false) &&
      out.Close()) {
    return 1;
  }
  // Half a copy made by this call is no copy at all.
  unlink(to.c_str());
  return 0;
}

int ReplaceContents(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string target_path;
  std::string source_path;
  if (!ResolveName(target, NameUse::kExisting, &target_path) ||
      !ResolveName(source, NameUse::kExisting, &source_path)) {
    return 0;
  }
  std::string final_path;
  if (!ResolveExisting(target_path, &final_path)) return 0;
  // Open, so that the attributes given on are read from the file checked.
  struct stat target_info {};
  Descriptor current(OpenRegular(final_path, O_RDONLY, &target_info));
  if (!current.valid()) return 0;
  if (!CheckWritable(target_info) || !CheckMayReplace(final_path, target_info)) return 0;
  struct stat source_info {};
  Descriptor in(OpenSource(source_path, &source_info));
  if (!in.valid()) return 0;

  // Everything that may fail for want of memory comes before the rename.
  const std::string directory = DirectoryOf(final_path);
  Replacement replacement(final_path);
  if (!replacement.LinkWorkFile(source_path, source_info, in.get(), target_info) ||
      (!replacement.made() && !replacement.CopyFrom(in.get()))) {
    return 0;
  }
  if (!replacement.TakeAccessOf(current.get(), target_info)) return 0;
  // A guarded file's replacement is locked before it is under the name.
  const FileGuard guard = GuardOn(target_info);
  Descriptor for_guard(guard != GUARD_NONE ? LockedCopy(replacement.fd()) : -1);
  if (guard != GUARD_NONE && !for_guard.valid()) return 0;
  if (!replacement.PutInPlace()) return 0;
  if (guard != GUARD_NONE) MoveGuard(guard, for_guard.Release());
  // The rename is done; a directory that fails to flush cannot undo it.
  SyncDirectory(directory);
  return 1;
}

int FlushFile(const char* name) {
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  Descriptor fd(OpenFile(path, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return FailFromErrno();
  if (fsync(fd.get()) != 0) return FailFromErrno();
  return fd.Close();
}

int FlushEntry(const char* name) {
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  return SyncDirectory(DirectoryOf(path));
}

int DeleteFile(const char* name) {
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  if (unlink(path.c_str()) != 0) return FailFromErrno();
  if (path == last_work_file.path) last_work_file = WorkFile{};
  return 1;
}

unsigned MakeTempFile(const char* directory, const char* prefix, unsigned unique,
                      char* out) {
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
  if (where.back() != '/') where += '/';

  const unsigned start = TempStartValue();
  for (unsigned attempt = 0; attempt < 0xFFFFu; ++attempt) {
    const unsigned number = (start + attempt) % 0xFFFFu + 1;  // never 0
    char file[16];
    std::snprintf(file, sizeof file, "%s%04X.TMP", stem.c_str(), number);
    // Both names are made before the file: nothing may fail once it exists.
    std::string path = where + file;
    const std::string name = shown + file;
    // Only its owner may open it: whoever opened it before its rights are
    // set would keep that descriptor, and the work file may become the
    // profile itself. (A directory's default ACL grants its named entries
    // no more than these group bits either.)
    Descriptor fd(OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (fd.valid()) {
      RememberWorkFile(fd.get(), &path);
      std::memcpy(out, name.c_str(), name.size() + 1);
      return number;
    }
    if (errno != EEXIST) return FailCreating();
  }
  return Fail(ERROR_FILE_EXISTS);
}

int ReadFile(const char* name, std::string* contents) {
  if (name == nullptr || contents == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  struct stat info {};
  Descriptor in(OpenSource(path, &info));
  if (!in.valid()) return 0;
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
    const ssize_t got = read(in.get(), into, room);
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

int WriteFile(const char* name, const std::string& contents) {
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
  struct stat info {};
  Descriptor out(OpenRegular(path, O_WRONLY, &info));
  if (!out.valid()) return 0;
  if (!CheckWritable(info)) return 0;
  return WriteAll(out.get(), contents.data(), contents.size()) && CutAtEnd(out.get()) &&
         out.Close();
}

}  // namespace vx::plat::posix
