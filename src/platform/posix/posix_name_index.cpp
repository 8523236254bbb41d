// Looking a name up without regard to letter case, without reading the
// whole directory each time. A folder of thousands of profiles asks for
// several names per file that do not exist as spelt (the backup's name, a
// companion that is not there), and each such name needs the answer "is
// there an entry equal to it but for letter case?". Reading the directory
// for every one would make each file's cost grow with the folder.
//
// So, where the system tells a process of every change to a directory
// (inotify on Linux), the names of the few directories looked up last are
// kept in memory, ordered so that the spellings of one name stand together.
// The watch is set on the open directory before it is read. A notice only
// says which name may have changed: before the next lookup, every name
// noticed since is looked up in the directory itself, and kept or dropped
// as it is there now. So the order and the kind of the notices do not
// matter, only that every change to a name is noticed, by any process (this
// one included). In doubt the directory is read as before: where notices
// are not to be had or are not complete (another machine's changes on a
// network file system), when the queue of notices overflowed, when a
// directory was removed, and in a child process (which must not take its
// parent's notices).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>

#include "platform/posix/posix_internal.h"

namespace vx::plat::posix {
namespace {

// Fails as a directory that cannot be opened for reading fails.
int FailOpeningDirectory() {
  if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  return FailFromErrno();
}

// Calls `visit` with the name of every entry of the directory open as
// `fd`, which it closes, also when `visit` throws.
template <typename Visit>
int VisitEntries(int fd, Visit visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
    return FailFromErrno();
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno != 0 ? FailFromErrno() : 1;
    visit(std::string_view(entry->d_name));
  }
}

// The directory `prefix` names: empty for the current directory.
std::string DirectoryPath(const std::string& prefix) {
  return prefix.empty() ? "." : prefix;
}

// Reads the directory `prefix` for the entry named `component` without
// regard to letter case. Where several differ only in case, byte order
// decides, so the choice never depends on the order of the directory.
// `*entries`, where given, grows by the number of entries read.
int ReadForEntry(const std::string& prefix, std::string_view component,
                 std::string* found, unsigned long* entries = nullptr) {
  bool any = false;
  const int read = ForEachEntry(prefix, [&](std::string_view name) {
    if (entries != nullptr) ++*entries;
    if (!SameIgnoringCase(name, component)) return;
    if (!any || name < *found) found->assign(name);
    any = true;
  });
  if (!read) return 0;
  return any ? 1 : Fail(ERROR_FILE_NOT_FOUND);
}

#if defined(__linux__)

// -1, 0 or 1 as `a` sorts before, with or after `b` when ASCII letter case
// is ignored; bytes compare unsigned, as in byte order.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(FoldCase(a[i]));
    const auto y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// A name as a lookup wants it: every spelling of it at once.
struct AnySpelling {
  std::string_view name;
};

// Names ordered with letter case ignored, and by their bytes among the
// spellings of one name: those stand together, the first in byte order
// first.
struct FoldedOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const int folded = CompareFolded(a, b);
    return folded != 0 ? folded < 0 : a < b;
  }
  bool operator()(std::string_view a, AnySpelling b) const {
    return CompareFolded(a, b.name) < 0;
  }
  bool operator()(AnySpelling a, std::string_view b) const {
    return CompareFolded(a.name, b) < 0;
  }
};

using NameSet = std::set<std::string, FoldedOrder>;

// What a watch reports: entries made, renamed and removed, and the removal
// of the directory itself. The end of the watch (IN_IGNORED) is always
// told.
constexpr std::uint32_t kNotices = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// File systems on which a watch is told of every change: they are changed
// only through this machine's kernel. (Not a network file system, where
// another machine's changes go untold, nor one that can roll a directory
// back to a snapshot without a notice.)
bool NoticesEveryChange(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

bool SameDirectory(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names of one directory, as the notices keep them.
struct DirectoryIndex {
  bool in_use = false;
  int watch = -1;
  int fd = -1;  // the directory, open: names are checked in it
  dev_t device = 0;
  ino_t inode = 0;
  unsigned long last_used = 0;
  NameSet names;
};

class IndexedDirectories {
 public:
  // Looks `component` up in the directory `prefix`; 0 with `*answered`
  // false when the index cannot answer and the directory is to be read.
  int Find(const std::string& prefix, std::string_view component,
           std::string* found, bool* answered);

 private:
  // Few directories are in use at once: the profiles' folder, now and
  // then another.
  static constexpr int kDirectories = 8;
  // Notices cost a process some milliseconds when it ends (the system
  // waits for their readers to finish). Only a directory that has cost
  // more than that in reads is indexed: a big folder of many files, not a
  // run over a few.
  static constexpr unsigned long kEntriesReadBeforeIndex = 20000;

  // How many entries were read from the few directories read last.
  struct ReadCount {
    dev_t device = 0;
    ino_t inode = 0;
    unsigned long entries = 0;
  };
  ReadCount& CountOf(const struct stat& directory);

  bool Available();
  void TakeNotices();
  void Apply(const inotify_event& notice);
  DirectoryIndex* Indexed(const struct stat& directory);
  DirectoryIndex* ByWatch(int watch);
  int Build(const std::string& path, const struct stat& directory,
            DirectoryIndex** built);
  DirectoryIndex& FreeSlot();
  // Forgets an index; `watching` tells whether its watch is still set.
  void Drop(DirectoryIndex& index, bool watching);
  void DropAll();

  DirectoryIndex indexes_[kDirectories];
  ReadCount counts_[kDirectories];
  int next_count_ = 0;  // the slot a new count takes
  int notices_ = -1;  // the inotify descriptor
  pid_t owner_ = 0;   // the process that made it
  bool unavailable_ = false;
  unsigned long clock_ = 0;
};

bool IndexedDirectories::Available() {
  if (notices_ >= 0 && owner_ != getpid()) {
    // A child shares its parent's notices: taking them would leave the
    // parent's names behind the directory. It starts on its own.
    close(notices_);
    notices_ = -1;
    for (DirectoryIndex& index : indexes_) Drop(index, false);
  }
  if (notices_ < 0 && !unavailable_) {
    notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    owner_ = getpid();
    // Out of watches for this user, say: the directory is read each time.
    unavailable_ = notices_ < 0;
  }
  return notices_ >= 0;
}

IndexedDirectories::ReadCount& IndexedDirectories::CountOf(
    const struct stat& directory) {
  for (ReadCount& count : counts_) {
    if (count.device == directory.st_dev && count.inode == directory.st_ino) {
      return count;
    }
  }
  ReadCount& count = counts_[next_count_];
  next_count_ = (next_count_ + 1) % kDirectories;
  count = ReadCount{directory.st_dev, directory.st_ino, 0};
  return count;
}

DirectoryIndex* IndexedDirectories::ByWatch(int watch) {
  for (DirectoryIndex& index : indexes_) {
    if (index.in_use && index.watch == watch) return &index;
  }
  return nullptr;
}

DirectoryIndex* IndexedDirectories::Indexed(const struct stat& directory) {
  for (DirectoryIndex& index : indexes_) {
    if (index.in_use && index.device == directory.st_dev &&
        index.inode == directory.st_ino) {
      return &index;
    }
  }
  return nullptr;
}

void IndexedDirectories::Drop(DirectoryIndex& index, bool watching) {
  if (index.in_use && watching) inotify_rm_watch(notices_, index.watch);
  if (index.fd >= 0) close(index.fd);
  index.in_use = false;
  index.watch = -1;
  index.fd = -1;
  index.names.clear();
}

void IndexedDirectories::DropAll() {
  for (DirectoryIndex& index : indexes_) Drop(index, true);
}

void IndexedDirectories::Apply(const inotify_event& notice) {
  if ((notice.mask & IN_Q_OVERFLOW) != 0) {
    DropAll();  // notices were lost: no index can be trusted
    return;
  }
  DirectoryIndex* index = ByWatch(notice.wd);
  if (index == nullptr) return;
  if ((notice.mask & IN_IGNORED) != 0) {
    Drop(*index, false);  // the watch is gone
    return;
  }
  if ((notice.mask & IN_DELETE_SELF) != 0) {
    Drop(*index, true);  // the directory is gone
    return;
  }
  if (notice.len == 0) return;
  // The name as the directory has it now, whatever the notice says: a
  // later change brings a notice of its own. (The name is zero-terminated
  // within the notice.)
  const std::string_view name(notice.name);
  struct stat info {};
  const auto entry = index->names.find(name);
  if (fstatat(index->fd, notice.name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (entry == index->names.end()) index->names.emplace(name);
  } else if (errno == ENOENT) {
    if (entry != index->names.end()) index->names.erase(entry);
  } else {
    Drop(*index, true);  // cannot tell
  }
}

void IndexedDirectories::TakeNotices() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = read(notices_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EAGAIN) DropAll();
    if (got <= 0) return;
    try {
      for (ssize_t at = 0; at < got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
        Apply(*notice);
        at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      }
    } catch (const std::bad_alloc&) {
      DropAll();  // the notices after this one are lost with it
      throw;
    }
  }
}

DirectoryIndex& IndexedDirectories::FreeSlot() {
  DirectoryIndex* oldest = &indexes_[0];
  for (DirectoryIndex& index : indexes_) {
    if (!index.in_use) return index;
    if (index.last_used < oldest->last_used) oldest = &index;
  }
  Drop(*oldest, true);
  return *oldest;
}

// Sets a watch on the directory `path` (whose status is `directory`), then
// reads it. `*built` stays null where the directory is to be read instead.
int IndexedDirectories::Build(const std::string& path,
                              const struct stat& directory,
                              DirectoryIndex** built) {
  *built = nullptr;
  Descriptor fd(OpenFile(path, O_RDONLY | O_DIRECTORY));
  if (!fd.valid()) return FailOpeningDirectory();
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0) return FailFromErrno();
  if (!SameDirectory(opened, directory) || !NoticesEveryChange(fd.get())) {
    return 1;
  }
  // The watch is set on the directory open here, not on whatever the path
  // leads to by then; without /proc there is no index.
  char open_directory[32];
  std::snprintf(open_directory, sizeof open_directory, "/proc/self/fd/%d", fd.get());
  const int watch = inotify_add_watch(notices_, open_directory, kNotices);
  if (watch < 0) return 1;
  // Read through a description of its own, so that the one kept for the
  // checks of names is not moved.
  const int reading = openat(fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reading < 0) {
    inotify_rm_watch(notices_, watch);
    return FailOpeningDirectory();
  }
  DirectoryIndex& index = FreeSlot();
  index.in_use = true;
  index.watch = watch;
  index.fd = fd.Release();
  index.device = opened.st_dev;
  index.inode = opened.st_ino;
  // Notices of what changes while the directory is read come after it,
  // and are applied over what was read.
  int read = 0;
  try {
    read = VisitEntries(reading, [&](std::string_view name) {
      index.names.emplace(name);
    });
  } catch (const std::bad_alloc&) {
    Drop(index, true);
    throw;
  }
  if (!read) {
    Drop(index, true);
    return 0;
  }
  *built = &index;
  return 1;
}

int IndexedDirectories::Find(const std::string& prefix,
                             std::string_view component, std::string* found,
                             bool* answered) {
  *answered = false;
  const std::string path = DirectoryPath(prefix);
  struct stat directory {};
  if (stat(path.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode)) {
    return 0;  // reading it tells why
  }
  ReadCount& count = CountOf(directory);
  if (count.entries < kEntriesReadBeforeIndex) {
    *answered = true;
    return ReadForEntry(prefix, component, found, &count.entries);
  }
  if (!Available()) return 0;
  TakeNotices();
  DirectoryIndex* index = Indexed(directory);
  if (index == nullptr) {
    const int built = Build(path, directory, &index);
    if (index == nullptr) {
      *answered = built == 0;  // the directory cannot be read
      return 0;
    }
  }
  *answered = true;
  index->last_used = ++clock_;
  const auto entry = index->names.lower_bound(AnySpelling{component});
  if (entry == index->names.end() || !SameIgnoringCase(*entry, component)) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  found->assign(*entry);
  return 1;
}

IndexedDirectories& Directories() {
  static IndexedDirectories directories;
  return directories;
}

#endif  // __linux__

}  // namespace

int ForEachEntry(const std::string& prefix,
                 const std::function<void(std::string_view)>& visit) {
  const int fd = OpenFile(DirectoryPath(prefix), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FailOpeningDirectory();
  return VisitEntries(fd, visit);
}

int FindEntryIgnoringCase(const std::string& prefix, std::string_view component,
                          std::string* found) {
#if defined(__linux__)
  bool answered = false;
  const int result = Directories().Find(prefix, component, found, &answered);
  if (answered) return result;
#endif
  return ReadForEntry(prefix, component, found);
}

}  // namespace vx::plat::posix
