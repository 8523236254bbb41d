// Pieces of the POSIX implementation of the platform layer that its
// separate source files share, and that its tests check directly.
#ifndef VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H
#define VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/text_rules.h"

// A guard of the POSIX layer: an open descriptor of the guarded file, which
// holds the file's flock(2) lock.
struct vx::plat::GuardState {
  int fd;
  dev_t device;
  ino_t inode;
  std::string name;  // the name the guard was taken with
};

// What a POSIX Os holds (see platform.h).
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

  // Lists, so that what is held stays where it is (a guard is handed out by
  // its address) and each file costs the same allocations every time.
  std::list<MadeFile> made;
  std::list<GuardState> guards;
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
void SetLast(DWORD code);
// Sets the last-error value from errno and returns 0, so that a failing
// operation can end with `return FailFromErrno();`.
int FailFromErrno();
// Sets the last-error value to `code` and returns 0.
int Fail(DWORD code);

// A name as the system wants it: '\' separates directory parts on Windows,
// so it becomes '/'.
std::string SystemPath(const char* name);

// Calls `visit` with the name of every entry of the directory `prefix`
// (empty for the current directory, else ending in '/'), "." and ".."
// included. Fails with ERROR_PATH_NOT_FOUND when it is missing or is no
// directory, with the system's code when it cannot be read.
int ForEachEntry(const std::string& prefix,
                 const std::function<void(std::string_view)>& visit);

// The entry of the directory `prefix` (empty for the current directory,
// else ending in '/') whose name equals `component` but for ASCII letter
// case, the first in byte order when there are several. On Linux the names
// of the few directories looked up last are kept in memory and kept up to
// date by the system's notices of every change (inotify), so that a lookup
// reads no directory once its directory was read; in any doubt, and on
// other systems, the directory is read. Fails with ERROR_FILE_NOT_FOUND
// when there is none, ERROR_PATH_NOT_FOUND when `prefix` is not a
// directory, with the system's code when it cannot be read.
int FindEntryIgnoringCase(const std::string& prefix, std::string_view component,
                          std::string* found);

// Whether an entry of exactly this path exists (a dangling symbolic link
// counts: it is an entry).
bool ExistsExactly(const std::string& path);

// The name of the entry that `component` (one name, no separator, taken
// literally: '*' and '?' are ordinary characters) stands for in the
// directory `prefix` (empty for the current directory, else ending in '/'):
// `component` itself when it exists so spelt, without reading the
// directory; otherwise the entry equal to it but for ASCII letter case, the
// first in byte order when there are several. Fails with
// ERROR_FILE_NOT_FOUND when there is none, ERROR_PATH_NOT_FOUND when
// `prefix` is not a directory.
int FindEntryName(const std::string& prefix, std::string_view component,
                  std::string* found);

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
int ResolveName(const char* name, NameUse use, std::string* path);

// ResolveName for a name that must be an existing directory; a missing one
// is ERROR_PATH_NOT_FOUND also as the last component. "" is ".".
int ResolveDirectory(const char* name, std::string* path);

// Whether `name` matches the last-component `pattern` with '*' (any run of
// characters, also none) and '?' (exactly one character), ignoring ASCII
// letter case. A pattern ending in ".*" also matches the names its part
// before the ".*" matches, so "*.*" matches every name, dotted or not.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Directory search.
FindHandle FindFirst(const char* pattern, FindData* data);
int FindNext(FindHandle search, FindData* data);
int FindEnd(FindHandle search);

// Closes a descriptor when it goes out of scope, unless it was handed on.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held so far and holds `fd` instead.
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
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
    return close(fd) == 0 ? 1 : FailFromErrno();
  }

 private:
  int fd_;
};

// open(2) with close-on-exec, retried when a signal interrupts it. Returns
// the descriptor, or -1 with errno set.
int OpenFile(const std::string& path, int flags, mode_t mode = 0);
// The same for `name` in the directory open as `directory`.
int OpenFileAt(int directory, const std::string& name, int flags,
               mode_t mode = 0);

// Opens an existing regular file without blocking (a FIFO would wait for a
// writer) and checks its kind on the descriptor itself, so that no other
// file can take the name's place in between: a directory fails with
// ERROR_ACCESS_DENIED, anything else that is no regular file with
// ERROR_NOT_SUPPORTED. Returns the descriptor and fills `info`, or -1 with
// the last-error value set.
int OpenRegular(const std::string& path, int flags, struct stat* info);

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
int CheckMayReplace(int at, const std::string& name, const struct stat& info,
                    bool follow);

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
int GiveAccessOf(int from, const struct stat& from_info, int to, bool owner);

// Removes from the file open as `to` every extended attribute that the file
// open as `from` does not have, as far as this process may remove it.
int DropAttributesNotOn(int from, int to);

// Flushes the entries of the directory open as `fd` to disk. A file system
// that cannot flush a directory counts as flushed.
int SyncDirectory(int fd);
// The same for the directory `directory`; one that cannot be opened counts
// as flushed.
int SyncDirectory(const std::string& directory);

// The work file `held` holds under `name`, or nullptr.
Holdings::MadeFile* FindMade(Holdings& held, const char* name);
// The guard `held` holds taken with `name`, or nullptr.
GuardState* FindGuard(Holdings& held, const char* name);
// Whether the name of `made` still leads to it: ERROR_CANT_RESOLVE_FILENAME
// when a symbolic link has taken its place, ERROR_FILE_INVALID when another
// file has, ERROR_FILE_NOT_FOUND when nothing has.
int CheckStillMade(const Holdings::MadeFile& made);
// Closes what `held` holds of `made` and forgets it.
void LetGo(Holdings& held, const Holdings::MadeFile* made);
// A value that differs from call to call and from process to process, for
// the varying part of a new file's name.
unsigned long UniqueValue(Holdings& held);

// The guard `held` holds on the file `info` describes, or nullptr.
GuardState* GuardOn(Holdings& held, const struct stat& info);
// Hands `guard` over to the file open as `fd` (locked already by the
// caller), which has just taken its file's place under the name: the
// guard's old descriptor is closed, and `fd` is the guard's from now on.
void MoveGuard(GuardState* guard, int fd);
// Takes the lock of a guard on the file open as `fd`, without waiting:
// ERROR_LOCK_VIOLATION when another holds it.
int LockForGuard(int fd);

// Whether two statuses are of one file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// File operations.
int CopyFile(Holdings& held, const char* source, const char* target,
             int fail_if_exists);
int ReplaceContents(Holdings& held, const char* source, const char* target);
int FlushFile(Holdings& held, const char* name);
int FlushEntry(Holdings& held, const char* name);
int TakeGuard(Holdings& held, const char* name, DWORD flags, FileGuard* guard);
int ReleaseGuard(Holdings& held, FileGuard guard);
int DeleteFile(Holdings& held, const char* name);
unsigned MakeTempFile(Holdings& held, const char* directory, const char* prefix,
                      unsigned unique, char* out);
int ReadFile(Holdings& held, const char* name, std::string* contents);
int WriteFile(Holdings& held, const char* name, const std::string& contents);
DWORD GetAttributes(Holdings& held, const char* name);
int GetIdentity(Holdings& held, const char* name, FileIdentity* identity);
int SetAttributes(Holdings& held, const char* name, DWORD attributes);

// Attribute word for a stat mode.
DWORD AttributesFromMode(unsigned mode);

// Calendar arithmetic on 100-ns ticks since 1601-01-01.
int TicksFromSystemTime(const SYSTEMTIME& time, std::uint64_t* ticks);
int SystemTimeFromTicks(std::uint64_t ticks, SYSTEMTIME* time);
void CurrentUtc(SYSTEMTIME* utc);
int UtcTicksToLocal(std::uint64_t utc, std::uint64_t* local);

// Requests to stop (SIGINT, SIGTERM, SIGHUP) recorded instead of acted on;
// SIGPIPE ignored. The number of the first one recorded, 0 for none.
int InstallStopHandlers();
int RecordedStopSignal();
// The name of the recorded signal ("SIGTERM"), or null while none was.
const char* RecordedStopSignalName();

// Our own text for an error code; nullptr when there is none.
const char* MessageText(DWORD code);

}  // namespace vx::plat::posix

#endif  // VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H
