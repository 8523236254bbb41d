// Pieces of the POSIX implementation of the platform layer that its
// separate source files share, and that its tests check directly. The
// operations themselves are the members of Os, each defined in the file that
// does its work; nothing here declares one again.
//
// Every helper that touches a file system takes the Os's table of system
// calls (or the Holdings that hold it) and calls the system only through it.
#ifndef VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H
#define VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/text_rules.h"

// A guard of the POSIX layer: an open descriptor of the guarded file, which
// holds the file's flock(2) lock.
struct vx::plat::GuardState {
  int fd;
  dev_t device;
  ino_t inode;
  std::string name;  // the name the guard was taken with
};

namespace vx::plat::posix {

// The names of one directory as an Os read them once, kept up to date with
// the Os's own changes to it (posix_snapshot.cpp).
struct DirectorySnapshot {
  // The directory, held open: while it is, no other directory can take its
  // device and inode numbers, by which the snapshot is found.
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // Each name after its letter-case-folded form, so that the spellings of
  // one name stand together, the first in byte order first.
  std::set<std::pair<std::string, std::string>> names;
};

}  // namespace vx::plat::posix

// What a POSIX Os holds (see platform.h): the files it made, its guards, the
// directories it read, and the system calls it makes.
struct vx::plat::Holdings {
  // A work file this Os made and holds: open itself, and its directory
  // open, so that no rename of a directory on its way can make its name
  // lead elsewhere.
  struct MadeFile {
    std::string name;  // as GetTempFileNameA returned it
    std::string leaf;  // its entry in `directory`
    int directory = -1;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    // Put in another file's place: the name is no longer this Os's, and
    // nothing is open any more.
    bool consumed = false;
  };

  Holdings() = default;
  ~Holdings();
  Holdings(const Holdings&) = delete;
  Holdings& operator=(const Holdings&) = delete;

  // The system calls of every operation: the real ones unless a test put a
  // table of its own here, which must then outlive the operations it serves.
  posix::SystemCalls& system() { return *calls; }

  posix::SystemCalls real_calls;
  posix::SystemCalls* calls = &real_calls;
  // Lists, so that what is held stays where it is (a guard is handed out by
  // its address) and each file costs the same allocations every time.
  std::list<MadeFile> made;
  std::list<GuardState> guards;
  // The directory used last first.
  std::list<posix::DirectorySnapshot> snapshots;
  // Varies the unique names this Os makes from one call to the next.
  unsigned names_made = 0;
};

namespace vx::plat::posix {

// Every write permission bit: a file with none of them is read-only.
inline constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// The Win32 code that stands for an errno value.
DWORD CodeFromErrno(int error_number);

// The calling thread's last-error value.
DWORD LastError();
// Sets the last-error value from errno and returns 0, so that a failing
// operation can end with `return FailFromErrno();`.
int FailFromErrno();
// Sets the last-error value to `code` and returns 0.
int Fail(DWORD code);
// Within a catch block: sets the last-error value for the exception being
// handled (ERROR_NOT_ENOUGH_MEMORY for std::bad_alloc) and returns 0. No
// exception leaves an operation: each catches what it may throw with this.
int FailFromException() noexcept;

// A name as the system wants it: '\' separates directory parts on Windows,
// so it becomes '/'.
std::string SystemPath(const char* name);
// The directory part of a path ("." for none) and its last component.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

// Whether two statuses are of one file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Attribute word for a stat mode.
DWORD AttributesFromMode(unsigned mode);

// Closes a descriptor when it goes out of scope, unless it was handed on.
class Descriptor {
 public:
  Descriptor(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) calls_.close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held so far and holds `fd` instead.
  void Reset(int fd) {
    if (fd_ >= 0) calls_.close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor on: it is no longer closed here.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that a failing close (data not written back) is seen.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return calls_.close(fd) == 0 ? 1 : FailFromErrno();
  }

 private:
  SystemCalls& calls_;
  int fd_;
};

// openat(2) with close-on-exec, retried when a signal interrupts it
// (AT_FDCWD as `directory` for a path). Returns the descriptor, or -1 with
// errno set.
int OpenFileAt(SystemCalls& calls, int directory, const std::string& name,
               int flags, mode_t mode = 0);

// Opens an existing regular file without blocking (a FIFO would wait for a
// writer) and checks its kind on the descriptor itself, so that no other
// file can take the name's place in between: a directory fails with
// ERROR_ACCESS_DENIED, anything else that is no regular file with
// ERROR_NOT_SUPPORTED. Returns the descriptor and fills `info`, or -1 with
// the last-error value set.
int OpenRegular(SystemCalls& calls, const std::string& path, int flags,
                struct stat* info);

// Whether a file of this kind may be read or written as a file: a
// directory is refused as Windows refuses it, with "access denied"; a
// FIFO, socket or device is no file to copy either.
int CheckRegular(const struct stat& info);
// Whether an existing file may be overwritten: a regular file with a write
// permission bit (ERROR_ACCESS_DENIED for a read-only one).
int CheckWritable(const struct stat& info);

// Flushes the entries of the directory open as `fd` to disk. A file system
// that cannot flush a directory counts as flushed.
int SyncDirectory(SystemCalls& calls, int fd);

// --- Names (posix_names.cpp, posix_snapshot.cpp) ---

// What a name is resolved for.
enum class NameUse {
  kExisting,       // every component must exist
  kExistingOrNew,  // the last one may be missing: it is then kept as written
};

// Turns a Windows-style name into the path of the entry it names, component
// by component with FindEntryName; "." and ".." and the separators stay as
// written, '\' becoming '/'. A name that exists exactly as written costs one
// lstat. Fails with ERROR_PATH_NOT_FOUND when a directory on the way is
// missing, ERROR_FILE_NOT_FOUND when the last component is (kExisting only).
int ResolveName(Holdings& held, const char* name, NameUse use,
                std::string* path);

// ResolveName for a name that must be an existing directory; a missing one
// is ERROR_PATH_NOT_FOUND also as the last component. "" is ".".
int ResolveDirectory(Holdings& held, const char* name, std::string* path);

// Whether an entry of exactly this path exists (a dangling symbolic link
// counts: it is an entry).
bool ExistsExactly(SystemCalls& calls, const std::string& path);

// The name of the entry that `component` (one name, no separator, taken
// literally: '*' and '?' are ordinary characters) stands for in the
// directory `prefix` (empty for the current directory, else ending in '/'):
// `component` itself when it exists so spelt, without reading the
// directory; otherwise the entry equal to it but for ASCII letter case, the
// first in byte order when there are several (FindEntryIgnoringCase). Fails
// with ERROR_FILE_NOT_FOUND when there is none, ERROR_PATH_NOT_FOUND when
// `prefix` is not a directory.
int FindEntryName(Holdings& held, const std::string& prefix,
                  std::string_view component, std::string* found);

// The entry of the directory `prefix` (empty for the current directory,
// else ending in '/') whose name equals `component` but for ASCII letter
// case, the first in byte order when there are several. Answered from the
// directory's snapshot: the first such lookup in a directory reads it once;
// the Os's own changes to it are noted (NoteEntry), another process's may go
// unseen. An entry found is confirmed in the directory itself. Fails with
// ERROR_FILE_NOT_FOUND when there is none, ERROR_PATH_NOT_FOUND when
// `prefix` is not a directory, with the system's code when it cannot be
// read.
int FindEntryIgnoringCase(Holdings& held, const std::string& prefix,
                          std::string_view component, std::string* found);

// Tells the snapshot of the directory open as `directory` (if there is one)
// that this Os made the entry `name` there (`present`) or removed it.
// Never fails: a snapshot that cannot be told is let go of.
void NoteEntry(Holdings& held, int directory, const std::string& name,
               bool present) noexcept;
// The same for the entry a path names, relative to the current directory.
void NoteEntryAt(Holdings& held, const std::string& path,
                 bool present) noexcept;

// Calls `visit` with the name of every entry of the directory `prefix`
// (empty for the current directory, else ending in '/'), "." and ".."
// included. Fails with ERROR_PATH_NOT_FOUND when it is missing or is no
// directory, with the system's code when it cannot be read.
int ForEachEntry(SystemCalls& calls, const std::string& prefix,
                 const std::function<void(std::string_view)>& visit);

// Whether `name` matches the last-component `pattern` with '*' (any run of
// characters, also none) and '?' (exactly one character), ignoring ASCII
// letter case. A pattern ending in ".*" also matches the names its part
// before the ".*" matches, so "*.*" matches every name, dotted or not.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// --- Rights (posix_access.cpp) ---

// Whether this process may replace the file `name` reaches from the
// directory open as `at` (AT_FDCWD: the current one; `info` is the file's
// status, `follow` whether a symbolic link as the last component is
// followed). A read-only file (no write permission bit) may be replaced when
// this process may clear that, i.e. is its owner (or root). Any other is
// judged by the kernel itself, every right included (effective ids, access
// control lists, an immutable file, a read-only mount): by opening it for
// writing, which changes nothing. ERROR_ACCESS_DENIED when it may not;
// ERROR_FILE_INVALID when the name no longer leads to the file `info`
// describes.
int CheckMayReplace(SystemCalls& calls, int at, const std::string& name,
                    const struct stat& info, bool follow);

// Gives the file open as `to` the access rights of the file open as `from`
// (`from_info` is its status): every extended attribute this process may
// set, its permissions and, with `owner`, its owner and group where this
// process may give them. An access control list is set last, after the
// permissions, and when it cannot be set the group has only what the list
// gave the owning group: group and others never gain a permission. The
// set-user-ID bit passes only when `to` ends up with `from`'s owner, the
// set-group-ID bit only when it ends up with its owner and its group, so
// that no one gains a right through a file of another owner. A file system
// without extended attributes gives the permissions alone.
int GiveAccessOf(SystemCalls& calls, int from, const struct stat& from_info,
                 int to, bool owner);

// Removes from the file open as `to` every extended attribute that the file
// open as `from` does not have, as far as this process may remove it.
int DropAttributesNotOn(SystemCalls& calls, int from, int to);

// --- What an Os holds (posix_holdings.cpp, posix_guard.cpp) ---

// The work file `held` holds under `name`, or nullptr.
Holdings::MadeFile* FindMade(Holdings& held, const char* name);
// The same, unless it is gone as a work file (taken into a file's place).
Holdings::MadeFile* FindWorkFile(Holdings& held, const char* name);
// The guard `held` holds taken with `name`, or nullptr.
GuardState* FindGuard(Holdings& held, const char* name);
// The descriptor held for `name` (a guarded file, a work file), or -1.
int HeldDescriptor(Holdings& held, const char* name);
// Whether the name of `made` still leads to it: ERROR_CANT_RESOLVE_FILENAME
// when a symbolic link has taken its place, ERROR_FILE_INVALID when another
// file has, ERROR_FILE_NOT_FOUND when nothing has.
int CheckStillMade(SystemCalls& calls, const Holdings::MadeFile& made);
// Deletes the work file while its name still leads to it. One gone as a
// work file has left its name free: that is not this process's to delete.
int DeleteWorkFile(Holdings& held, const Holdings::MadeFile& work);
// Closes what `held` holds of `made` and forgets it.
void LetGo(Holdings& held, const Holdings::MadeFile* made);
// A value that differs from call to call and from process to process, for
// the varying part of a new file's name.
unsigned long UniqueValue(Holdings& held);

// The guard `held` holds on the file `info` describes, or nullptr.
GuardState* GuardOn(Holdings& held, const struct stat& info);
// Hands `guard` over to the file open as `fd` (locked already by the
// caller; `info` is its status), which has just taken its file's place under
// the name: the guard's old descriptor is closed, and `fd` is the guard's
// from now on.
void MoveGuard(SystemCalls& calls, GuardState* guard, int fd,
               const struct stat& info);
// Takes the lock of a guard on the file open as `fd`, without waiting:
// ERROR_LOCK_VIOLATION when another holds it.
int LockForGuard(SystemCalls& calls, int fd);

// --- Reading and writing files (posix_files.cpp) ---

// The descriptor to read `name` through: the one held for a held name,
// otherwise one opened now, which `owned` then closes. Fills `info`.
// Returns -1 with the last-error value set on failure.
int OpenToRead(Holdings& held, const char* name, Descriptor* owned,
               struct stat* info);
// Puts the whole of the file open as `from` at the start of the file open
// as `to` and ends `to` there.
int CopyContents(SystemCalls& calls, int from, int to);

// --- Calendar arithmetic on 100-ns ticks since 1601-01-01 (posix_time.cpp) ---

int TicksFromSystemTime(const SYSTEMTIME& time, std::uint64_t* ticks);
int SystemTimeFromTicks(std::uint64_t ticks, SYSTEMTIME* time);
int UtcTicksToLocal(std::uint64_t utc, std::uint64_t* local);

}  // namespace vx::plat::posix

#endif  // VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H
