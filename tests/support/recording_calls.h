// POSIX only: a table of system calls that makes the real calls and keeps a
// log of what they did to which file, in order, so that a test can check
// that each flush comes after what it must make durable and before what
// relies on it. Use it with test::SystemCallOs.
#ifndef VEXTOR_TESTS_SUPPORT_RECORDING_CALLS_H
#define VEXTOR_TESTS_SUPPORT_RECORDING_CALLS_H

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_system_calls.h"

namespace vx::test {

class RecordingCalls : public plat::posix::SystemCalls {
 public:
  struct Call {
    enum class Kind {
      kCreate,  // `file` made as `name` in `directory` (a file or folder)
      kChange,  // the contents or the rights of `file` changed
      kFlush,   // `file` (a file or a directory) flushed to disk
      kRename,  // `file` put under `name` in `directory`
      kRemove,  // `name` removed from `directory`
    };
    Kind kind;
    plat::FileIdentity file;
    plat::FileIdentity directory;
    std::string name;
  };

  const std::vector<Call>& log() const { return log_; }
  // How often a directory was read.
  int directory_reads() const { return directory_reads_; }

  // The position of the first call from `from` on (up to `to`) that is of
  // `kind` and for which `also` holds.
  std::optional<std::size_t> Find(Call::Kind kind,
                                  const std::function<bool(const Call&)>& also,
                                  std::size_t from = 0,
                                  std::size_t to = SIZE_MAX) const {
    for (std::size_t i = from; i < log_.size() && i < to; ++i) {
      if (log_[i].kind == kind && also(log_[i])) return i;
    }
    return std::nullopt;
  }
  // The position of the last call before `to` that is of `kind` and for
  // which `also` holds.
  std::optional<std::size_t> FindLast(Call::Kind kind,
                                      const std::function<bool(const Call&)>& also,
                                      std::size_t to) const {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < log_.size() && i < to; ++i) {
      if (log_[i].kind == kind && also(log_[i])) last = i;
    }
    return last;
  }

  int openat(int directory, const char* name, int flags, mode_t mode) override {
    const int fd = SystemCalls::openat(directory, name, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0) {
      Log(Call::Kind::kCreate, Of(fd), Parent(directory, name), name);
    }
    return fd;
  }
  int mkdirat(int directory, const char* name, mode_t mode) override {
    const int made = SystemCalls::mkdirat(directory, name, mode);
    if (made == 0) {
      Log(Call::Kind::kCreate, At(directory, name), Parent(directory, name), name);
    }
    return made;
  }
  int linkat(int from_directory, const char* from, int to_directory,
             const char* to, int flags) override {
    const int linked =
        SystemCalls::linkat(from_directory, from, to_directory, to, flags);
    if (linked == 0) {
      Log(Call::Kind::kCreate, At(to_directory, to), Parent(to_directory, to), to);
    }
    return linked;
  }
  int renameat(int from_directory, const char* from, int to_directory,
               const char* to) override {
    const int renamed = SystemCalls::renameat(from_directory, from, to_directory, to);
    if (renamed == 0) {
      Log(Call::Kind::kRename, At(to_directory, to), Parent(to_directory, to), to);
    }
    return renamed;
  }
  int unlinkat(int directory, const char* name, int flags) override {
    const plat::FileIdentity file = At(directory, name);
    const int removed = SystemCalls::unlinkat(directory, name, flags);
    if (removed == 0) Log(Call::Kind::kRemove, file, Parent(directory, name), name);
    return removed;
  }
  DIR* fdopendir(int fd) override {
    ++directory_reads_;
    return SystemCalls::fdopendir(fd);
  }
  int fsync(int fd) override {
    const int flushed = SystemCalls::fsync(fd);
    if (flushed == 0) Log(Call::Kind::kFlush, Of(fd), {}, "");
    return flushed;
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override {
    Changed(fd);
    return SystemCalls::pwrite(fd, data, size, at);
  }
  int ftruncate(int fd, off_t size) override {
    Changed(fd);
    return SystemCalls::ftruncate(fd, size);
  }
  int fchmod(int fd, mode_t mode) override {
    Changed(fd);
    return SystemCalls::fchmod(fd, mode);
  }
  int fchown(int fd, uid_t owner, gid_t group) override {
    Changed(fd);
    return SystemCalls::fchown(fd, owner, group);
  }
  int fsetxattr(int fd, const char* name, const void* value, size_t size,
                int flags) override {
    Changed(fd);
    return SystemCalls::fsetxattr(fd, name, value, size, flags);
  }
  int fremovexattr(int fd, const char* name) override {
    Changed(fd);
    return SystemCalls::fremovexattr(fd, name);
  }

 private:
  static plat::FileIdentity Identity(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev),
            static_cast<std::uint64_t>(info.st_ino)};
  }
  plat::FileIdentity Of(int fd) {
    struct stat info {};
    return SystemCalls::fstat(fd, &info) == 0 ? Identity(info) : plat::FileIdentity{};
  }
  plat::FileIdentity At(int directory, const char* name) {
    struct stat info {};
    return SystemCalls::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0
               ? Identity(info)
               : plat::FileIdentity{};
  }
  // The directory that holds the entry `name` of the directory open as
  // `directory` (AT_FDCWD: the current one), `name` holding a path or not.
  plat::FileIdentity Parent(int directory, const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      return At(directory, slash == 0 ? "/" : name.substr(0, slash).c_str());
    }
    return directory == AT_FDCWD ? At(AT_FDCWD, ".") : Of(directory);
  }
  void Changed(int fd) { Log(Call::Kind::kChange, Of(fd), {}, ""); }
  void Log(Call::Kind kind, plat::FileIdentity file, plat::FileIdentity directory,
           const std::string& name) {
    log_.push_back({kind, file, directory, name});
  }

  std::vector<Call> log_;
  int directory_reads_ = 0;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_RECORDING_CALLS_H
