// The POSIX implementation of the platform interface: the members of Os,
// which RealOs() runs on. The work is done in the neighbouring files; this
// one binds it to the interface, keeps exceptions inside the platform layer
// and holds the operations too small for a file of their own.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace posix {
namespace {

FILETIME ToFileTime(std::uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu),
                  static_cast<DWORD>(ticks >> 32)};
}

std::uint64_t FromFileTime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
         time.dwLowDateTime;
}

// No exception may leave the platform layer: running out of memory is a
// failure like any other, reported through the last-error value.
template <typename Result, typename Operation>
Result Guarded(Result on_failure, Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::exception&) {
    Fail(ERROR_GEN_FAILURE);
  }
  return on_failure;
}

// The descriptor held for `name` (a guarded file, a work file), or -1.
int HeldDescriptor(Holdings& held, const char* name) {
  if (const GuardState* guard = FindGuard(held, name)) return guard->fd;
  const Holdings::MadeFile* work = FindMade(held, name);
  return work != nullptr && !work->consumed ? work->fd : -1;
}

// Appends one character, U+0000 to U+10FFFF, in UTF-8.
void AppendUtf8(char32_t c, std::string* out) {
  const auto byte = [out](char32_t bits) { out->push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | c >> 6);
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | c >> 12);
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | c >> 18);
    byte(0x80 | (c >> 12 & 0x3F));
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 as UTF-8: a surrogate pair is one character, a surrogate outside
// a pair the replacement character.
void AppendUtf16AsUtf8(const char16_t* units, std::size_t count, std::string* out) {
  constexpr char32_t kReplacement = 0xFFFD;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(kReplacement, out);
    } else {
      AppendUtf8(unit, out);
    }
  }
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

DWORD GetAttributes(Holdings& held, const char* name) {
  if (name == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info {};
  if (const int fd = HeldDescriptor(held, name); fd >= 0) {
    if (fstat(fd, &info) != 0) {
      FailFromErrno();
      return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesFromMode(info.st_mode);
  }
  std::string path;
  if (!ResolveName(name, NameUse::kExisting, &path)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  if (stat(path.c_str(), &info) != 0) {
    FailFromErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesFromMode(info.st_mode);
}

int GetIdentity(Holdings& held, const char* name, FileIdentity* identity) {
  if (name == nullptr || identity == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info {};
  if (const int fd = HeldDescriptor(held, name); fd >= 0) {
    if (fstat(fd, &info) != 0) return FailFromErrno();
  } else {
    std::string path;
    if (!ResolveName(name, NameUse::kExisting, &path)) return 0;
    if (stat(path.c_str(), &info) != 0) return FailFromErrno();
  }
  *identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino)};
  return 1;
}

// Only the read-only bit has a meaning here. Clearing it gives back the
// owner's write permission, but only to a file that has no write bit at
// all, so that a round trip of the saved attributes restores the mode.
int SetAttributes(Holdings& held, const char* name, DWORD attributes) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const int held_fd = HeldDescriptor(held, name);
  std::string path;
  if (held_fd < 0 && !ResolveName(name, NameUse::kExisting, &path)) return 0;
  struct stat info {};
  if ((held_fd >= 0 ? fstat(held_fd, &info) : stat(path.c_str(), &info)) != 0) {
    return FailFromErrno();
  }
  mode_t mode = info.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    mode &= ~kAnyWriteBit;
  } else if ((mode & kAnyWriteBit) == 0) {
    mode |= S_IWUSR;
  }
  if (mode == (info.st_mode & 07777)) return 1;
  if ((held_fd >= 0 ? fchmod(held_fd, mode) : chmod(path.c_str(), mode)) != 0) {
    return FailFromErrno();
  }
  return 1;
}

}  // namespace posix

using namespace posix;

Os::Os() : holdings_(std::make_unique<Holdings>()) {}
Os::~Os() = default;

DWORD Os::GetLastError() { return LastError(); }
void Os::SetLastError(DWORD code) { SetLast(code); }

FindHandle Os::FindFirstFileA(const char* pattern, FindData* data) {
  return FindFirst(pattern, data);
}
int Os::FindNextFileA(FindHandle search, FindData* data) {
  return FindNext(search, data);
}
int Os::FindClose(FindHandle search) { return FindEnd(search); }

DWORD Os::GetFileAttributesA(const char* name) {
  return Guarded(INVALID_FILE_ATTRIBUTES,
                 [&] { return GetAttributes(*holdings_, name); });
}
int Os::GetFileIdentity(const char* name, FileIdentity* identity) {
  return Guarded(0, [&] { return GetIdentity(*holdings_, name, identity); });
}
int Os::SetFileAttributesA(const char* name, DWORD attributes) {
  return Guarded(0, [&] { return SetAttributes(*holdings_, name, attributes); });
}
// Every name is a name here.
int Os::IsReservedDeviceName(const char*) { return 0; }
int Os::CopyFileA(const char* source, const char* target, int fail_if_exists) {
  return Guarded(
      0, [&] { return CopyFile(*holdings_, source, target, fail_if_exists); });
}
int Os::ReplaceFileContents(const char* source, const char* target) {
  return Guarded(0, [&] { return ReplaceContents(*holdings_, source, target); });
}
int Os::FlushFileToDisk(const char* name) {
  return Guarded(0, [&] { return FlushFile(*holdings_, name); });
}
int Os::FlushDirectoryEntry(const char* name) {
  return Guarded(0, [&] { return FlushEntry(*holdings_, name); });
}
int Os::TakeFileGuard(const char* name, DWORD flags, FileGuard* guard) {
  return Guarded(0, [&] { return TakeGuard(*holdings_, name, flags, guard); });
}
int Os::ReleaseFileGuard(FileGuard guard) {
  return ReleaseGuard(*holdings_, guard);
}
int Os::DeleteFileA(const char* name) {
  return Guarded(0, [&] { return DeleteFile(*holdings_, name); });
}
unsigned Os::GetTempFileNameA(const char* directory, const char* prefix,
                              unsigned unique, char* out) {
  return Guarded(0u, [&] {
    return MakeTempFile(*holdings_, directory, prefix, unique, out);
  });
}
int Os::ReadWholeFile(const char* name, std::string* contents) {
  return Guarded(0, [&] { return ReadFile(*holdings_, name, contents); });
}
int Os::WriteWholeFile(const char* name, const std::string& contents) {
  return Guarded(0, [&] { return WriteFile(*holdings_, name, contents); });
}

void Os::GetSystemTime(SYSTEMTIME* utc) {
  if (utc != nullptr) CurrentUtc(utc);
}
int Os::SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out) {
  if (time == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::uint64_t ticks = 0;
  if (!TicksFromSystemTime(*time, &ticks)) return 0;
  *out = ToFileTime(ticks);
  return 1;
}
int Os::FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (utc == nullptr || local == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::uint64_t ticks = 0;
  if (!UtcTicksToLocal(FromFileTime(*utc), &ticks)) return 0;
  *local = ToFileTime(ticks);
  return 1;
}
int Os::FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) {
  if (time == nullptr || out == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return SystemTimeFromTicks(FromFileTime(*time), out);
}
void Os::Sleep(DWORD milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

DWORD Os::GetSystemMessage(DWORD code, char* buffer, DWORD size) {
  const char* text = MessageText(code);
  if (text == nullptr || buffer == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  if (length + 1 > size) return 0;
  std::memcpy(buffer, text, length + 1);
  return static_cast<DWORD>(length);
}

void Os::WriteErrorConsole(const char* text, std::size_t length) {
  while (text != nullptr && length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report it
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The C library does this by itself: standard output is buffered unless
// it is a terminal, and standard error writes each print whole, in one
// system call, as soon as it is made.
void Os::BufferRedirectedOutput() {}

std::vector<Argument> Os::GetCommandArguments(int argc, char** argv) {
  std::vector<Argument> arguments;
  const int complete = Guarded(0, [&] {
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
      arguments.push_back(Argument{argv[i]});
    }
    return 1;
  });
  // Part of the command line is worse than none: it would run on a
  // shorter list of files without saying so.
  if (!complete) arguments.clear();
  return arguments;
}

// No ANSI code page with double-byte characters exists here.
int Os::IsDBCSLeadByte(unsigned char) { return 0; }

int Os::WideToOutputText(const char16_t* units, std::size_t count, std::string* out) {
  if (out == nullptr || (units == nullptr && count > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::size_t kept = out->size();
  const int converted = Guarded(0, [&] {
    AppendUtf16AsUtf8(units, count, out);
    return 1;
  });
  if (!converted) out->resize(kept);
  return converted;
}

int Os::InstallInterruptHandlers() { return InstallStopHandlers(); }
int Os::InterruptSignal() { return RecordedStopSignal(); }
const char* Os::InterruptName() { return RecordedStopSignalName(); }

Os& RealOs() {
  static Os os;
  return os;
}

}  // namespace vx::plat
