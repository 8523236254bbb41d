// Pieces of the POSIX implementation of the platform layer that its
// separate source files share, and that its tests check directly.
#ifndef VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H
#define VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_rules.h"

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

// Opens an existing regular file without blocking (a FIFO would wait for a
// writer) and checks its kind on the descriptor itself, so that no other
// file can take the name's place in between: a directory fails with
// ERROR_ACCESS_DENIED, anything else that is no regular file with
// ERROR_NOT_SUPPORTED. Returns the descriptor and fills `info`, or -1 with
// the last-error value set.
int OpenRegular(const std::string& path, int flags, struct stat* info);

// Whether this process may replace the file at `path` (`info` is its
// status): a read-only file (no write permission bit) when it may clear
// that, i.e. is its owner (or root); any other when the kernel lets it write
// the file, access control lists included. ERROR_ACCESS_DENIED otherwise.
int CheckMayReplace(const std::string& path, const struct stat& info);

// Gives the file open as `to` the access rights of the file open as `from`
// (`from_info` is its status): every extended attribute this process may
// set, its permissions and, with `owner`, its owner and group where this
// process may give them. An access control list is set last, after the
// permissions, and when it cannot be set the group has only what the list
// gave the owning group: group and others never gain a permission. A file
// system without extended attributes gives the permissions alone.
int GiveAccessOf(int from, const struct stat& from_info, int to, bool owner);

// Removes from the file open as `to` every extended attribute that the file
// open as `from` does not have, as far as this process may remove it.
int DropAttributesNotOn(int from, int to);

// Flushes a directory's entries to disk. A directory that cannot be opened
// or whose file system cannot flush one counts as flushed.
int SyncDirectory(const std::string& directory);

// The guard this process holds on the file `info` describes, or GUARD_NONE.
FileGuard GuardOn(const struct stat& info);
// Hands `guard` over to the file open as `fd` (locked already by the
// caller), which has just taken its file's place under the name: the
// guard's old descriptor is closed, and `fd` is the guard's from now on.
void MoveGuard(FileGuard guard, int fd);
// Takes the lock of a guard on the file open as `fd`; with `wait`, waits for
// another holder. ERROR_LOCK_VIOLATION when another holds it and `wait` is
// false.
int LockForGuard(int fd, bool wait);

// File operations.
int CopyFile(const char* source, const char* target, int fail_if_exists);
int ReplaceContents(const char* source, const char* target);
int FlushFile(const char* name);
int FlushEntry(const char* name);
int TakeGuard(const char* name, DWORD flags, FileGuard* guard);
int ReleaseGuard(FileGuard guard);
int DeleteFile(const char* name);
unsigned MakeTempFile(const char* directory, const char* prefix,
                      unsigned unique, char* out);
int ReadFile(const char* name, std::string* contents);
int WriteFile(const char* name, const std::string& contents);
DWORD GetAttributes(const char* name);
int SetAttributes(const char* name, DWORD attributes);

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

// While it lives (and `active`), a request to stop interrupts a blocking
// call, which then fails with EINTR, instead of letting it resume: for
// waits that only a request to stop may end. Changes nothing where the
// stop handlers are not installed.
class StopInterruptsBlockingCalls {
 public:
  explicit StopInterruptsBlockingCalls(bool active);
  ~StopInterruptsBlockingCalls();
  StopInterruptsBlockingCalls(const StopInterruptsBlockingCalls&) = delete;
  StopInterruptsBlockingCalls& operator=(const StopInterruptsBlockingCalls&) =
      delete;

 private:
  // Which of the stop signals had their handler changed.
  unsigned changed_ = 0;
};

// Our own text for an error code; nullptr when there is none.
const char* MessageText(DWORD code);

}  // namespace vx::plat::posix

#endif  // VEXTOR_PLATFORM_POSIX_POSIX_INTERNAL_H
