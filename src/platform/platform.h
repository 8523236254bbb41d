// The one interface between Vextor and the operating system.
//
// Everything above src/platform/ reaches files, directories, the clock, the
// error console and the command line only through the functions declared
// here. The operations keep the shape of the Win32 calls the program was
// designed around: they return nonzero (or a handle, or a count) on success
// and 0 on failure, and a failure leaves a Win32 error code in the calling
// thread's last-error value (GetLastError). The POSIX implementation maps
// errno to those codes so that the layers above see one vocabulary.
//
// Each operation is declared once, in operations.def, with its contract.
// It is a free function that calls the Os currently installed. Production
// code always runs on RealOs(); tests install an Os of their own, derived
// from Os, to inject failures.
//
// Include this header before any system header: the Win32 headers define
// several of the constant names below as macros.
#ifndef VEXTOR_PLATFORM_PLATFORM_H
#define VEXTOR_PLATFORM_PLATFORM_H

#include <cstddef>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::plat {

using DWORD = std::uint32_t;

// Size of every name buffer the program passes around, terminator included.
inline constexpr DWORD MAX_NAME = 260;

// Win32 error codes the program sets or may see. Values are the Win32 ones.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_INTERNAL_ERROR = 1359;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// File attribute bits (Win32 values).
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
// Not a file but a device, FIFO or socket that only has a name in the file
// system (POSIX); never set for a regular file or a directory.
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Calendar time, field for field as the Win32 SYSTEMTIME record.
struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;  // 0 = Sunday
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

// Which file a name leads to: its device (volume) and its number there.
// Two names lead to one file, whatever their spelling, letter case or
// links, exactly when their identities are equal.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
  bool operator==(const FileIdentity&) const = default;
  auto operator<=>(const FileIdentity&) const = default;
};

// One directory entry as a search reports it.
struct FindData {
  DWORD dwFileAttributes;
  char cFileName[MAX_NAME];  // bare name, no directory part; zero-terminated
  // True when the entry's (long) name cannot be written in the system's
  // ANSI code page: cFileName then holds the name with '?' for each
  // character that was lost, which names no file. Only Windows has such
  // names; on POSIX a name is its bytes.
  bool unrepresentable = false;
};

// An open directory search. FIND_INVALID is the failed search.
struct FindState;
using FindHandle = FindState*;
inline constexpr FindHandle FIND_INVALID = nullptr;

// A file held by this process against other runs of the program (see
// TakeFileGuard). GUARD_NONE holds nothing.
struct GuardState;
using FileGuard = GuardState*;
inline constexpr FileGuard GUARD_NONE = nullptr;

// How TakeFileGuard takes a file.
// The file is to be replaced: refuse it (ERROR_ACCESS_DENIED) when this
// process may not replace it.
inline constexpr DWORD GUARD_FOR_UPDATE = 0x2;

// One command-line argument. `asks_for_usage` is true for the platform's
// own way of asking a program for its usage, typed as the first argument:
// "/?" on Windows; never on POSIX, where that is a name. `unrepresentable`
// is true when the argument as typed holds characters that the system's
// ANSI code page cannot represent: `text` then has '?' in their place and
// must never be used as a name or a pattern (on Windows only; on POSIX an
// argument is its bytes).
struct Argument {
  std::string text;
  bool asks_for_usage = false;
  bool unrepresentable = false;
};

// What one Os holds of the files it works on: the files it made and still
// holds open (the work file of GetTempFileNameA), and the guards it holds
// (TakeFileGuard); on POSIX also what it read of directories (see
// FindFirstFileA) and the table of system calls it makes. Each
// implementation defines it; it lives and ends with its Os, which closes
// whatever it still holds.
struct Holdings;

// The operating system as the program sees it: one virtual member per
// operation of operations.def. The members of Os itself are the real
// operations (defined in the POSIX or the Windows source); a test derives
// from Os, overrides only the operations it wants to fail or to watch, and
// calls Os::Name(...) for the real one. Each Os keeps its own holdings, so
// a file made through one Os is known as made only to that one.
class Os {
 public:
  Os();
  virtual ~Os();
  Os(const Os&) = delete;
  Os& operator=(const Os&) = delete;

#define VX_OPERATION(result, name, parameters, arguments) \
  virtual result name parameters;
#include "platform/operations.def"

 protected:
  // What this Os holds. For the implementation, and for a test of it that
  // must reach what only the implementation knows (on POSIX, the table of
  // system calls the operations make).
  Holdings& holdings() { return *holdings_; }

 private:
  std::unique_ptr<Holdings> holdings_;
};

// The operating system's own implementation (POSIX or Windows).
Os& RealOs();

// The Os the free functions below use: RealOs() unless a test installed
// another one.
Os& CurrentOs();

// Installs `os` for the free functions below; nullptr restores RealOs().
// Returns the one installed before. For tests.
Os* InstallOs(Os* os);

// The free functions the rest of the program calls, one per operation:
// each calls the installed Os.
#define VX_OPERATION(result, name, parameters, arguments) \
  inline result name parameters { return CurrentOs().name arguments; }
#include "platform/operations.def"

}  // namespace vx::plat

#endif  // VEXTOR_PLATFORM_PLATFORM_H
