// File operations of the POSIX platform layer: attributes, identity,
// copying, reading, writing, flushing and deleting (the replacement has a
// file of its own, posix_replace.cpp). Every name is resolved by the layer's
// one name rule (ResolveName), so '\' separates directory parts and letter
// case does not count, as on Windows. A file without any write permission
// bit is read-only here as on Windows: it is never written, also not by a
// process that the kernel would let write it (root). Only regular files are
// read or written: a FIFO, socket or device is refused, and every file is
// opened without blocking, so that none of them can stop the program.
//
// A name the Os holds (its work file, a guarded file; see platform.h) is
// served through the descriptor held for it; the work file's name is used
// only to delete it or to rename it into a profile's place, each time right
// after checking that the name still leads to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace posix {
namespace {

int WriteAllAt(SystemCalls& calls, int fd, const char* data, std::size_t size,
               off_t at) {
  while (size > 0) {
    const ssize_t written = calls.pwrite(fd, data, size, at);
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
int CutAt(SystemCalls& calls, int fd, off_t size) {
  if (calls.ftruncate(fd, size) != 0) return FailFromErrno();
  return 1;
}

// The status of the file `name` leads to, symbolic links followed: of the
// file held for a held name.
int StatusOf(Holdings& held, const char* name, struct stat* info) {
  SystemCalls& calls = held.system();
  if (const int fd = HeldDescriptor(held, name); fd >= 0) {
    return calls.fstat(fd, info) == 0 ? 1 : FailFromErrno();
  }
  std::string path;
  if (!ResolveName(held, name, NameUse::kExisting, &path)) return 0;
  return calls.fstatat(AT_FDCWD, path.c_str(), info, 0) == 0 ? 1
                                                             : FailFromErrno();
}

// Opens an existing copy target for overwriting, never the source itself.
// The checks are made on the file opened, before anything is written to
// it, so that no other file can take the name's place in between. Not
// emptied here: see CutAt.
int OpenExistingTarget(SystemCalls& calls, const std::string& path,
                       const struct stat& source) {
  struct stat info {};
  Descriptor fd(calls, OpenRegular(calls, path, O_WRONLY, &info));
  if (!fd.valid()) return -1;
  if (SameFile(info, source)) return Fail(ERROR_SHARING_VIOLATION), -1;
  if ((info.st_mode & kAnyWriteBit) == 0) return Fail(ERROR_ACCESS_DENIED), -1;
  return fd.Release();
}

// The work file gets the contents alone: it stays its maker's, and
// writable to it, until it takes a profile's place with the profile's
// rights (ReplaceFileContents).
int CopyIntoWorkFile(SystemCalls& calls, int from, const struct stat& info,
                     const Holdings::MadeFile& work, int fail_if_exists) {
  if (fail_if_exists) return Fail(ERROR_FILE_EXISTS);
  if (info.st_dev == work.device && info.st_ino == work.inode) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  return CheckStillMade(calls, work) && CopyContents(calls, from, work.fd);
}

// Removes the entry `path`, which this call made, while it is still the
// file `made` describes (nullptr: its status could not be had): another
// process may have given the name to a file of its own since. Should the
// status not be had, the name is removed as it is: only who may rename
// entries of the directory could have put anything else there, and they may
// as well remove it.
void RemoveMade(Holdings& held, const std::string& path, const struct stat* made) {
  SystemCalls& calls = held.system();
  struct stat now {};
  if (made != nullptr &&
      (calls.fstatat(AT_FDCWD, path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
       !SameFile(now, *made))) {
    return;
  }
  if (calls.unlinkat(AT_FDCWD, path.c_str(), 0) == 0) {
    NoteEntryAt(held, path, false);
  }
}

// Copies to a new file `to`, made here and never through an existing entry.
// Half a copy made by this call is no copy at all: it is removed again.
int CopyToNewFile(Holdings& held, int from, const struct stat& info,
                  const std::string& to, Descriptor* out) {
  SystemCalls& calls = held.system();
  NoteEntryAt(held, to, true);
  struct stat made {};
  const bool known = calls.fstat(out->get(), &made) == 0;
  if (known && CopyContents(calls, from, out->get()) &&
      GiveAccessOf(calls, from, info, out->get(), false) && out->Close()) {
    return 1;
  }
  const DWORD code = known ? LastError() : (FailFromErrno(), LastError());
  out->Reset(-1);
  RemoveMade(held, to, known ? &made : nullptr);
  return Fail(code);
}

// The descriptor to flush `name` or set its attributes through: the one
// held for a held name, otherwise one opened now, which `owned` then
// closes, so that what is read of the file and what is done to it concern
// one file. -1 with the last-error value set on failure.
int OpenHeldOrNamed(Holdings& held, const char* name, Descriptor* owned) {
  if (const int fd = HeldDescriptor(held, name); fd >= 0) return fd;
  std::string path;
  if (!ResolveName(held, name, NameUse::kExisting, &path)) return -1;
  owned->Reset(OpenFileAt(held.system(), AT_FDCWD, path,
                          O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!owned->valid()) FailFromErrno();
  return owned->get();
}

// A file being created cannot be missing: ENOENT means its directory is.
int FailCreating() {
  return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailFromErrno();
}

}  // namespace

DWORD AttributesFromMode(unsigned mode) {
  DWORD attributes = 0;
  if (S_ISDIR(mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISREG(mode)) {
    attributes |= FILE_ATTRIBUTE_DEVICE;  // a FIFO, socket or device
  }
  if ((mode & kAnyWriteBit) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

int OpenFileAt(SystemCalls& calls, int directory, const std::string& name,
               int flags, mode_t mode) {
  int fd;
  do {
    fd = calls.openat(directory, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenRegular(SystemCalls& calls, const std::string& path, int flags,
                struct stat* info) {
  Descriptor fd(calls, OpenFileAt(calls, AT_FDCWD, path, flags | O_NONBLOCK));
  if (!fd.valid()) return FailFromErrno(), -1;
  if (calls.fstat(fd.get(), info) != 0) return FailFromErrno(), -1;
  if (!CheckRegular(*info)) return -1;
  return fd.Release();
}

int CheckRegular(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISREG(info.st_mode)) return Fail(ERROR_NOT_SUPPORTED);
  return 1;
}

int CheckWritable(const struct stat& info) {
  if (!CheckRegular(info)) return 0;
  if ((info.st_mode & kAnyWriteBit) == 0) return Fail(ERROR_ACCESS_DENIED);
  return 1;
}

int SyncDirectory(SystemCalls& calls, int fd) {
  if (calls.fsync(fd) == 0) return 1;
  if (errno == EINVAL || errno == EROFS || errno == ENOTSUP) return 1;
  return FailFromErrno();
}

int OpenToRead(Holdings& held, const char* name, Descriptor* owned,
               struct stat* info) {
  SystemCalls& calls = held.system();
  const int fd = HeldDescriptor(held, name);
  if (fd < 0) {
    std::string path;
    if (!ResolveName(held, name, NameUse::kExisting, &path)) return -1;
    owned->Reset(OpenRegular(calls, path, O_RDONLY, info));
    return owned->get();
  }
  if (calls.fstat(fd, info) != 0) return FailFromErrno(), -1;
  return fd;
}

// Both are read and written at explicit offsets, so that a descriptor held
// for longer (a guard's, a work file's) serves whatever was done with it
// before. The buffer is on the stack so that a copy, once its target
// exists, cannot fail for want of memory.
int CopyContents(SystemCalls& calls, int from, int to) {
  char buffer[1 << 16];
  off_t at = 0;
  for (;;) {
    const ssize_t got = calls.pread(from, buffer, sizeof buffer, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailFromErrno();
    }
    if (got == 0) break;
    if (!WriteAllAt(calls, to, buffer, static_cast<std::size_t>(got), at)) {
      return 0;
    }
    at += got;
  }
  return CutAt(calls, to, at);
}

}  // namespace posix

using namespace posix;

DWORD Os::GetFileAttributesA(const char* name) try {
  if (name == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info {};
  if (!StatusOf(*holdings_, name, &info)) return INVALID_FILE_ATTRIBUTES;
  return AttributesFromMode(info.st_mode);
} catch (...) {
  FailFromException();
  return INVALID_FILE_ATTRIBUTES;
}

int Os::GetFileIdentity(const char* name, FileIdentity* identity) try {
  if (name == nullptr || identity == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info {};
  if (!StatusOf(*holdings_, name, &info)) return 0;
  *identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino)};
  return 1;
} catch (...) {
  return FailFromException();
}

// Only the read-only bit has a meaning here. Clearing it gives back the
// owner's write permission, but only to a file that has no write bit at
// all, so that a round trip of the saved attributes restores the mode.
int Os::SetFileAttributesA(const char* name, DWORD attributes) try {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  SystemCalls& calls = holdings_->system();
  Descriptor owned(calls, -1);
  const int fd = OpenHeldOrNamed(*holdings_, name, &owned);
  if (fd < 0) return 0;
  struct stat info {};
  if (calls.fstat(fd, &info) != 0) return FailFromErrno();
  mode_t mode = info.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    mode &= ~kAnyWriteBit;
  } else if ((mode & kAnyWriteBit) == 0) {
    mode |= S_IWUSR;
  }
  if (mode == (info.st_mode & 07777)) return 1;
  if (calls.fchmod(fd, mode) != 0) return FailFromErrno();
  return 1;
} catch (...) {
  return FailFromException();
}

// Every name is a name here.
int Os::IsReservedDeviceName(const char*) { return 0; }

int Os::CopyFileA(const char* source, const char* target, int fail_if_exists) try {
  if (source == nullptr || target == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Holdings& held = *holdings_;
  SystemCalls& calls = held.system();
  Descriptor owned(calls, -1);
  struct stat info {};
  const int from = OpenToRead(held, source, &owned, &info);
  if (from < 0) return 0;
  if (const Holdings::MadeFile* work = FindWorkFile(held, target)) {
    return CopyIntoWorkFile(calls, from, info, *work, fail_if_exists);
  }
  std::string to;
  if (!ResolveName(held, target, NameUse::kExistingOrNew, &to)) return 0;

  Descriptor out(calls, OpenFileAt(calls, AT_FDCWD, to,
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                   0600));
  if (out.valid()) return CopyToNewFile(held, from, info, to, &out);
  if (errno != EEXIST || fail_if_exists) return FailCreating();
  Descriptor existing(calls, OpenExistingTarget(calls, to, info));
  if (!existing.valid()) return 0;
  return CopyContents(calls, from, existing.get()) &&
         GiveAccessOf(calls, from, info, existing.get(), false) &&
         existing.Close();
} catch (...) {
  return FailFromException();
}

int Os::FlushFileToDisk(const char* name) try {
  SystemCalls& calls = holdings_->system();
  Descriptor owned(calls, -1);
  const int fd = OpenHeldOrNamed(*holdings_, name, &owned);
  if (fd < 0) return 0;
  if (calls.fsync(fd) != 0) return FailFromErrno();
  return owned.valid() ? owned.Close() : 1;
} catch (...) {
  return FailFromException();
}

int Os::FlushDirectoryEntry(const char* name) try {
  Holdings& held = *holdings_;
  SystemCalls& calls = held.system();
  if (const Holdings::MadeFile* work = FindWorkFile(held, name)) {
    return CheckStillMade(calls, *work) && SyncDirectory(calls, work->directory);
  }
  std::string path;
  if (!ResolveName(held, name, NameUse::kExisting, &path)) return 0;
  Descriptor directory(calls, OpenFileAt(calls, AT_FDCWD, DirectoryOf(path),
                                         O_RDONLY | O_DIRECTORY));
  // A directory that may not be opened for reading is flushed by the
  // system in its own time; nothing more can be done here.
  if (!directory.valid()) return errno == EACCES ? 1 : FailFromErrno();
  return SyncDirectory(calls, directory.get());
} catch (...) {
  return FailFromException();
}

int Os::DeleteFileA(const char* name) try {
  Holdings& held = *holdings_;
  if (const Holdings::MadeFile* work = FindMade(held, name)) {
    const int deleted = DeleteWorkFile(held, *work);
    const DWORD code = LastError();
    LetGo(held, work);
    return deleted != 0 ? 1 : Fail(code);
  }
  std::string path;
  if (!ResolveName(held, name, NameUse::kExisting, &path)) return 0;
  if (held.system().unlinkat(AT_FDCWD, path.c_str(), 0) != 0) {
    return FailFromErrno();
  }
  NoteEntryAt(held, path, false);
  return 1;
} catch (...) {
  return FailFromException();
}

int Os::ReadWholeFile(const char* name, std::string* contents) try {
  if (name == nullptr || contents == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  SystemCalls& calls = holdings_->system();
  Descriptor owned(calls, -1);
  struct stat info {};
  const int in = OpenToRead(*holdings_, name, &owned, &info);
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
    const ssize_t got = calls.pread(in, into, room, static_cast<off_t>(filled));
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
} catch (...) {
  return FailFromException();
}

int Os::WriteWholeFile(const char* name, const std::string& contents) try {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Holdings& held = *holdings_;
  SystemCalls& calls = held.system();
  if (const Holdings::MadeFile* work = FindWorkFile(held, name)) {
    return CheckStillMade(calls, *work) &&
           WriteAllAt(calls, work->fd, contents.data(), contents.size(), 0) &&
           CutAt(calls, work->fd, static_cast<off_t>(contents.size()));
  }
  std::string path;
  if (!ResolveName(held, name, NameUse::kExisting, &path)) return 0;
  struct stat info {};
  Descriptor out(calls, OpenRegular(calls, path, O_WRONLY, &info));
  if (!out.valid()) return 0;
  if (!CheckWritable(info)) return 0;
  return WriteAllAt(calls, out.get(), contents.data(), contents.size(), 0) &&
         CutAt(calls, out.get(), static_cast<off_t>(contents.size())) &&
         out.Close();
} catch (...) {
  return FailFromException();
}

}  // namespace vx::plat
