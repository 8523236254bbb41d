// Looking a name up without regard to letter case, reading each directory
// once. A run over a folder of thousands of profiles asks for several names
// per file that do not exist as spelt (the backup's name, once by its check
// and once as the copy's target; a companion that is not there), and each
// such name needs the answer "is there an entry equal to it but for letter
// case?". Reading the directory for every one would make each file's cost
// grow with the folder.
//
// So the first such lookup in a directory reads it into a snapshot of its
// names, held by the Os and found again by the directory's device and inode;
// later lookups there are answered from it. The Os's own changes (a file
// made, renamed or deleted through it) are noted in the snapshot as they are
// made. Another process's are not: a name another process makes in another
// letter case meanwhile may go unseen, as if it had been made just after the
// lookup, and an exclusive create on the exact spelling still never
// overwrites it. A name the snapshot holds is confirmed in the directory
// before it is given as found, and forgotten when it is gone. The same code
// on every POSIX system: no notices, no watches.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/posix_internal.h"

namespace vx::plat::posix {
namespace {

// Snapshots held open at once: the folder of the profiles and, now and then,
// one on the way to it. The one used least recently is let go of first, so
// that a run over many folders holds no more descriptors than these.
constexpr std::size_t kSnapshotsHeld = 8;

// Fails as a directory that cannot be opened for reading fails.
int FailOpeningDirectory() {
  if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  return FailFromErrno();
}

// The directory `prefix` names: empty for the current directory.
std::string DirectoryPath(const std::string& prefix) {
  return prefix.empty() ? "." : prefix;
}

// Calls `visit` with the name of every entry of the directory open as
// `fd`, which it closes, also when `visit` throws.
int VisitEntries(SystemCalls& calls, int fd,
                 const std::function<void(std::string_view)>& visit) {
  const auto close_directory = [&calls](DIR* dir) { calls.closedir(dir); };
  const std::unique_ptr<DIR, decltype(close_directory)> dir(calls.fdopendir(fd),
                                                            close_directory);
  if (dir == nullptr) {
    const int error = errno;
    calls.close(fd);
    errno = error;
    return FailFromErrno();
  }
  for (;;) {
    errno = 0;
    const dirent* entry = calls.readdir(dir.get());
    if (entry == nullptr) return errno != 0 ? FailFromErrno() : 1;
    visit(std::string_view(entry->d_name));
  }
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

void LetGoOfSnapshots(Holdings& held) noexcept {
  for (const DirectorySnapshot& snapshot : held.snapshots) {
    held.system().close(snapshot.fd);
  }
  held.snapshots.clear();
}

// The snapshot of the directory whose status is `directory`, made the one
// used last; nullptr when there is none.
DirectorySnapshot* SnapshotOf(Holdings& held, const struct stat& directory) {
  for (auto snapshot = held.snapshots.begin(); snapshot != held.snapshots.end();
       ++snapshot) {
    if (snapshot->device == directory.st_dev &&
        snapshot->inode == directory.st_ino) {
      held.snapshots.splice(held.snapshots.begin(), held.snapshots, snapshot);
      return &held.snapshots.front();
    }
  }
  return nullptr;
}

// Reads the directory `path` into a new snapshot, the one used last.
int TakeSnapshot(Holdings& held, const std::string& path,
                 DirectorySnapshot** taken) {
  SystemCalls& calls = held.system();
  Descriptor directory(calls, OpenFileAt(calls, AT_FDCWD, path,
                                         O_RDONLY | O_DIRECTORY));
  if (!directory.valid()) return FailOpeningDirectory();
  std::list<DirectorySnapshot> made(1);
  DirectorySnapshot& snapshot = made.front();
  struct stat info {};
  if (calls.fstat(directory.get(), &info) != 0) return FailFromErrno();
  // Read through a description of its own, so that the one held stays
  // where it is.
  const int reading = OpenFileAt(calls, directory.get(), ".",
                                 O_RDONLY | O_DIRECTORY);
  if (reading < 0) return FailOpeningDirectory();
  if (!VisitEntries(calls, reading, [&snapshot](std::string_view name) {
        snapshot.names.emplace(Folded(name), name);
      })) {
    return 0;
  }
  snapshot.fd = directory.Release();
  snapshot.device = info.st_dev;
  snapshot.inode = info.st_ino;
  held.snapshots.splice(held.snapshots.begin(), made);
  if (held.snapshots.size() > kSnapshotsHeld) {
    calls.close(held.snapshots.back().fd);
    held.snapshots.pop_back();
  }
  *taken = &held.snapshots.front();
  return 1;
}

// Notes in the snapshot of the directory whose status is `directory`, if
// there is one, that the entry `name` is there now or is gone.
void Note(Holdings& held, const struct stat& directory, const std::string& name,
          bool present) {
  for (DirectorySnapshot& snapshot : held.snapshots) {
    if (snapshot.device != directory.st_dev || snapshot.inode != directory.st_ino) {
      continue;
    }
    if (present) {
      snapshot.names.emplace(Folded(name), name);
    } else {
      snapshot.names.erase({Folded(name), name});
    }
    return;
  }
}

}  // namespace

int ForEachEntry(SystemCalls& calls, const std::string& prefix,
                 const std::function<void(std::string_view)>& visit) {
  const int fd = OpenFileAt(calls, AT_FDCWD, DirectoryPath(prefix),
                            O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FailOpeningDirectory();
  return VisitEntries(calls, fd, visit);
}

int FindEntryIgnoringCase(Holdings& held, const std::string& prefix,
                          std::string_view component, std::string* found) {
  SystemCalls& calls = held.system();
  const std::string path = DirectoryPath(prefix);
  struct stat directory {};
  if (calls.fstatat(AT_FDCWD, path.c_str(), &directory, 0) != 0) {
    return FailOpeningDirectory();
  }
  if (!S_ISDIR(directory.st_mode)) return Fail(ERROR_PATH_NOT_FOUND);
  DirectorySnapshot* snapshot = SnapshotOf(held, directory);
  if (snapshot == nullptr && !TakeSnapshot(held, path, &snapshot)) return 0;

  // The spellings of the name in byte order; the first still there is it.
  const std::string folded = Folded(component);
  auto entry = snapshot->names.lower_bound({folded, std::string()});
  while (entry != snapshot->names.end() && entry->first == folded) {
    struct stat info {};
    if (calls.fstatat(snapshot->fd, entry->second.c_str(), &info,
                      AT_SYMLINK_NOFOLLOW) == 0) {
      found->assign(entry->second);
      return 1;
    }
    if (errno != ENOENT) return FailFromErrno();
    entry = snapshot->names.erase(entry);  // gone since: another process's doing
  }
  return Fail(ERROR_FILE_NOT_FOUND);
}

// A note that cannot be made (the directory cannot be told, or there is no
// memory for the name) lets go of every snapshot: a lookup then reads its
// directory afresh, and what the Os did is in there.
void NoteEntry(Holdings& held, int directory, const std::string& name,
               bool present) noexcept {
  if (held.snapshots.empty()) return;
  try {
    struct stat info {};
    if (held.system().fstat(directory, &info) == 0) {
      Note(held, info, name, present);
      return;
    }
  } catch (...) {
  }
  LetGoOfSnapshots(held);
}

void NoteEntryAt(Holdings& held, const std::string& path,
                 bool present) noexcept {
  if (held.snapshots.empty()) return;
  try {
    struct stat info {};
    if (held.system().fstatat(AT_FDCWD, DirectoryOf(path).c_str(), &info, 0) ==
        0) {
      Note(held, info, BaseOf(path), present);
      return;
    }
  } catch (...) {
  }
  LetGoOfSnapshots(held);
}

}  // namespace vx::plat::posix
