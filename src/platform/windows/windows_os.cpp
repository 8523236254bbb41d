// The members of Os on Windows: the real kernel32 calls.
//
// platform.h comes first on purpose: <windows.h> defines many of its
// constant names (ERROR_..., FILE_ATTRIBUTE_...) as macros with the same
// values, so below this point those names are the Win32 macros. The types
// DWORD and SYSTEMTIME written without "::" are ours; the Win32 ones are
// spelled with "::".
#include "platform/platform.h"

#include "platform/windows/windows_headers.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <list>
#include <new>
#include <string>
#include <string_view>

#include "platform/calendar.h"
#include "platform/text_rules.h"
#include "platform/windows/ansi_text.h"
#include "platform/windows/command_line.h"
#include "platform/windows/standard_streams.h"
#include "platform/windows/windows_interrupt.h"

// The program expands name patterns itself (it must know which arguments
// were typed in quotes), so the C runtime must leave argv alone.
extern "C" {
int _dowildcard = 0;
}

struct vx::plat::FindState {
  HANDLE handle;
};

// A file's identity: its volume and its number on the volume.
struct VolumeFileIndex {
  ::DWORD volume;
  ::DWORD index_high;
  ::DWORD index_low;
};

struct vx::plat::GuardState {
  HANDLE handle;  // open on the guarded file, its guard byte locked
  VolumeFileIndex file;
  std::string name;  // the name the guard was taken with
};

// What a Windows Os holds (see platform.h). A work file is held open with
// a share mode that lets nobody else delete or rename it, so that its name
// leads to it for as long as it is held; its contents are read and written
// through that handle.
struct vx::plat::Holdings {
  struct MadeFile {
    std::string name;  // as GetTempFileNameA returned it
    HANDLE handle;
    VolumeFileIndex file;
  };

  Holdings() = default;
  ~Holdings() {
    for (const MadeFile& work : made) ::CloseHandle(work.handle);
    for (const GuardState& guard : guards) ::CloseHandle(guard.handle);
  }
  Holdings(const Holdings&) = delete;
  Holdings& operator=(const Holdings&) = delete;

  // Lists, so that what is held stays where it is (a guard is handed out by
  // its address) and each file costs the same allocations every time.
  std::list<MadeFile> made;
  std::list<GuardState> guards;
  // Varies the unique names this Os makes from one call to the next.
  unsigned names_made = 0;
};

namespace vx::plat {
namespace {

// Language 0x400: the user's default language.
constexpr ::DWORD kUserDefaultLanguage = 0x400;

// Chunk size for reading and writing whole files.
constexpr ::DWORD kChunk = 64 * 1024;

// Closes a kernel handle on every way out, keeping the last-error value of
// the failure that led there.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) {
      const ::DWORD error = ::GetLastError();
      ::CloseHandle(handle_);
      ::SetLastError(error);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Hands the handle on: it is no longer closed here.
  void Release() { handle_ = INVALID_HANDLE_VALUE; }

  // Closes now and reports the result: a write-back error may surface only
  // here.
  bool Close() {
    const BOOL ok = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE handle_;
};

int Fail(::DWORD code) {
  ::SetLastError(code);
  return 0;
}

// The entry as the program sees it: its long name in the ANSI code page,
// or marked as having no name the program can use.
bool CopyFindData(const ::WIN32_FIND_DATAW& in, FindData* out) {
  const std::wstring_view long_name(
      in.cFileName, ::wcsnlen(in.cFileName, std::size(in.cFileName)));
  try {
    out->unrepresentable =
        !EntryNameToAnsi(long_name, out->cFileName, sizeof out->cFileName);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  out->dwFileAttributes = in.dwFileAttributes;
  return true;
}

// Writes all `size` bytes or fails with the system's code.
bool WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    const ::DWORD piece = size < kChunk ? static_cast<::DWORD>(size) : kChunk;
    ::DWORD written = 0;
    if (!::WriteFile(file, data, piece, &written, nullptr)) return false;
    if (written == 0) return Fail(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return true;
}

// Reads the rest of `file` onto `out`.
bool ReadAll(HANDLE file, std::string* out) {
  char buffer[kChunk];
  for (;;) {
    ::DWORD got = 0;
    if (!::ReadFile(file, buffer, kChunk, &got, nullptr)) return false;
    if (got == 0) return true;
    try {
      out->append(buffer, got);
    } catch (const std::bad_alloc&) {
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
}

// The system's own (UTF-16) form of a name the program gives in the ANSI
// code page.
bool WideName(const char* name, std::wstring* out) {
  try {
    if (FromAnsi(name, out)) return true;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Fail(ERROR_INVALID_NAME);
}

// The directory part of `path` (up to and including its last separator or
// drive colon), "." when it has none.
bool DirectoryOf(const wchar_t* path, wchar_t* out, std::size_t size) {
  std::size_t end = 0;
  for (std::size_t i = 0; path[i] != L'\0'; ++i) {
    if (IsDirectorySeparator(path[i]) || path[i] == L':') end = i + 1;
  }
  if (end == 0) {
    std::wmemcpy(out, L".", 2);
    return true;
  }
  if (end >= size) return Fail(ERROR_FILENAME_EXCED_RANGE);
  std::wmemcpy(out, path, end);
  out[end] = L'\0';
  return true;
}

// Room for the longest prefix of the system's own path form ("\\?\UNC\"),
// which a final path loses again before it is used.
constexpr std::size_t kLongPrefix = 8;

bool IsDrivePath(const wchar_t* path) {
  const wchar_t letter = static_cast<wchar_t>(path[0] | 0x20);
  return letter >= L'a' && letter <= L'z' && path[1] == L':' &&
         path[2] == L'\\';
}

// "\\?\C:\dir\x" becomes "C:\dir\x" and "\\?\UNC\server\share\x" becomes
// "\\server\share\x"; any other form (a volume without a drive letter)
// keeps its prefix, without which it names nothing.
bool WithoutLongPrefix(const wchar_t* path, wchar_t* out, std::size_t size) {
  const wchar_t* lead = L"";
  const wchar_t* rest = path;
  if (std::wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
    lead = L"\\\\";
    rest = path + 8;
  } else if (std::wcsncmp(path, L"\\\\?\\", 4) == 0 && IsDrivePath(path + 4)) {
    rest = path + 4;
  }
  const std::size_t lead_length = std::wcslen(lead);
  const std::size_t rest_length = std::wcslen(rest);
  if (lead_length + rest_length >= size) {
    return Fail(ERROR_FILENAME_EXCED_RANGE);
  }
  std::wmemcpy(out, lead, lead_length);
  std::wmemcpy(out + lead_length, rest, rest_length + 1);
  return true;
}

// Opens the file `name` reaches for `access` alone, leaving every other
// program free to read, write and delete it.
HANDLE OpenToInspect(const wchar_t* name, ::DWORD access) {
  return ::CreateFileW(name, access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The path of the file that `name` finally reaches, symbolic links (of the
// file or of a directory on the way) followed: replacing that path replaces
// the file where it lies and keeps every link to it. The path holds the
// file's long name, which the ANSI code page may lack: it is used only with
// the system's UTF-16 calls.
bool FinalPathOf(const wchar_t* name, wchar_t* out, std::size_t size) {
  Handle file(OpenToInspect(name, FILE_READ_ATTRIBUTES));
  if (!file.valid()) return false;
  wchar_t path[MAX_PATH + kLongPrefix];
  const ::DWORD length = ::GetFinalPathNameByHandleW(
      file.get(), path, std::size(path),
      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return false;
  // Too small a buffer gives the size needed instead.
  if (length >= std::size(path)) return Fail(ERROR_FILENAME_EXCED_RANGE);
  return WithoutLongPrefix(path, out, size);
}

bool SameFile(const VolumeFileIndex& a, const VolumeFileIndex& b) {
  return a.volume == b.volume && a.index_high == b.index_high &&
         a.index_low == b.index_low;
}

bool IdentityOf(HANDLE file, VolumeFileIndex* identity) {
  ::BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return false;
  *identity = VolumeFileIndex{info.dwVolumeSerialNumber, info.nFileIndexHigh,
                           info.nFileIndexLow};
  return true;
}

// The identity of the file `name` reaches now.
bool IdentityOfName(const wchar_t* name, VolumeFileIndex* identity) {
  Handle file(OpenToInspect(name, FILE_READ_ATTRIBUTES));
  return file.valid() && IdentityOf(file.get(), identity);
}

// A guard's handle: it reads, and lets others read, and lets the file be
// renamed or deleted (the replacement does that). For an update no other
// program may write the file while it is open.
HANDLE OpenForGuard(const wchar_t* name, bool for_update) {
  const ::DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE |
                        (for_update ? 0 : FILE_SHARE_WRITE);
  return ::CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs of the program keep each other out by an exclusive lock on one byte
// far beyond the end of any profile, so that the lock keeps nobody from
// reading the file. The system drops it when the handle is closed, also
// when the process is killed. It is only tried: ERROR_LOCK_VIOLATION while
// another run holds it.
bool LockGuardByte(HANDLE file) {
  ::OVERLAPPED at{};
  at.OffsetHigh = 0x40000000;
  const ::DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
  return ::LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

// Whether the file `name` may be replaced: the replacement deletes it, so
// this process must be allowed to, and no other program may hold it open
// without letting it be deleted; and the update clears the file's
// attributes for its time, so this process must be allowed to change them
// (one who may delete a file through its folder's rights alone may not). A
// read-only file is replaced once its read-only attribute is cleared, so
// the right to change its attributes is what counts for it.
bool CheckReplaceable(const wchar_t* name, ::DWORD attributes) {
  const ::DWORD access = (attributes & FILE_ATTRIBUTE_READONLY) != 0
                             ? FILE_WRITE_ATTRIBUTES
                             : DELETE | FILE_WRITE_ATTRIBUTES;
  Handle probe(OpenToInspect(name, access));
  return probe.valid();
}

GuardState* GuardOn(Holdings& held, const VolumeFileIndex& file) {
  for (GuardState& guard : held.guards) {
    if (SameFile(guard.file, file)) return &guard;
  }
  return nullptr;
}

// The guard taken with `name`, the newest first, or nullptr.
GuardState* FindGuard(Holdings& held, const char* name) {
  for (auto guard = held.guards.rbegin(); guard != held.guards.rend(); ++guard) {
    if (guard->name == name) return &*guard;
  }
  return nullptr;
}

// The work file held under `name`, or nullptr.
Holdings::MadeFile* FindMade(Holdings& held, const char* name) {
  for (Holdings::MadeFile& work : held.made) {
    if (work.name == name) return &work;
  }
  return nullptr;
}

// After a replacement the guard of the replaced file passes to the new file
// under the name. The system's replacement cannot take a file that is held
// open this way, so the new file is taken right after it; should another
// process have been quicker, the guard stays on the old file.
void FollowReplacement(Holdings& held, const VolumeFileIndex& replaced,
                       const wchar_t* name) {
  GuardState* guard = GuardOn(held, replaced);
  if (guard == nullptr) return;
  const HANDLE file = OpenForGuard(name, true);
  VolumeFileIndex identity;
  if (file == INVALID_HANDLE_VALUE) return;
  if (!LockGuardByte(file) || !IdentityOf(file, &identity)) {
    ::CloseHandle(file);
    return;
  }
  ::CloseHandle(guard->handle);
  guard->handle = file;
  guard->file = identity;
}

// Moves the file position of `file` to its start.
bool Rewind(HANDLE file) {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

// Copies the whole of the file open as `in` onto the start of the file
// open as `out` and ends `out` there.
bool CopyContents(HANDLE in, HANDLE out) {
  if (!Rewind(in) || !Rewind(out)) return false;
  char buffer[kChunk];
  for (;;) {
    ::DWORD got = 0;
    if (!::ReadFile(in, buffer, kChunk, &got, nullptr)) return false;
    if (got == 0) break;
    if (!WriteAll(out, buffer, got)) return false;
  }
  return ::SetEndOfFile(out) != 0;
}

// Opens `source` to read from, letting others read it and the program's own
// handles (a guard, a work file) keep theirs.
HANDLE OpenToRead(const wchar_t* source) {
  return ::CreateFileW(source, GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

// A start for the number of a new unique name, different from call to call
// and from process to process, as the system's own temporary names are.
unsigned UniqueStart(Holdings& held) {
  return (::GetTickCount() ^ (::GetCurrentProcessId() << 8) ^
          (held.names_made++ * 7919u)) %
         0xFFFFu;
}

// Makes a new file under the first free name `name_of` gives for a number
// (1 to 65535, from a varying start), never through an existing entry, and
// returns it open with `access`, `share` and `flags`; `*number` is the one
// used. INVALID_HANDLE_VALUE with the error on failure: `name_of` fails
// with its own.
template <typename NameOf>
HANDLE CreateUnique(Holdings& held, NameOf name_of, ::DWORD access,
                    ::DWORD share, ::DWORD flags, unsigned* number) {
  const unsigned start = UniqueStart(held);
  for (unsigned attempt = 0; attempt < 0xFFFFu; ++attempt) {
    *number = (start + attempt) % 0xFFFFu + 1;  // never 0
    std::wstring path;
    if (!name_of(*number, &path)) return INVALID_HANDLE_VALUE;
    const HANDLE file = ::CreateFileW(path.c_str(), access, share, nullptr,
                                      CREATE_NEW,
                                      flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const ::DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
        error != ERROR_SHARING_VIOLATION) {
      return INVALID_HANDLE_VALUE;
    }
  }
  Fail(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The name of a new file beside the target, "VXRnnnn.tmp", into `path`.
bool SiblingName(const wchar_t* directory, unsigned number, std::wstring* path) {
  wchar_t file[16];
  std::swprintf(file, std::size(file), L"VXR%X.tmp", number);
  try {
    *path = directory;
    if (!path->empty() && !IsDirectorySeparator(path->back())) *path += L'\\';
    *path += file;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return path->size() < MAX_PATH || Fail(ERROR_FILENAME_EXCED_RANGE);
}

// A new file beside the target made a copy of the file open as `in`, with
// every write going through to the disk, and flushed of what the file system
// still holds. Its name goes to `sibling`, which stays empty when there is
// none.
bool CopyBeside(Holdings& held, HANDLE in, const wchar_t* directory,
                std::wstring* sibling) {
  unsigned number = 0;
  std::wstring name;
  Handle out(CreateUnique(
      held,
      [&](unsigned n, std::wstring* path) {
        return SiblingName(directory, n, path) && (name = *path, true);
      },
      GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
      &number));
  if (!out.valid()) return false;
  sibling->swap(name);
  return CopyContents(in, out.get()) && ::FlushFileBuffers(out.get()) &&
         out.Close();
}

// The attributes a replacement takes over from the file it replaces. It
// stays writable so that it can be removed again if the replacing fails; the
// caller restores read-only itself.
::DWORD ReplacementAttributes(::DWORD target) {
  const ::DWORD kept = target & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// The attributes the replacement is given before it takes the target's
// place. The system's replacement gives it the target's own as well, but
// not every implementation of it does (Wine does not).
bool TakeOverAttributes(const wchar_t* replacement, ::DWORD target) {
  return ::SetFileAttributesW(replacement, ReplacementAttributes(target)) != 0;
}

// Puts `replacement` in the place of `target` with the system's
// replacement, which keeps the target's security descriptor, attributes and
// creation time. The replaced file is moved to `displaced` (an existing
// file of this process, which it replaces), because without such a name a
// failure can leave the target deleted. Should the replaced file be left
// under `displaced` by a failure, it is moved back; when even that fails,
// `displaced` is emptied so that it is not deleted.
bool ReplaceKeepingTarget(const wchar_t* target, const wchar_t* replacement,
                          wchar_t* displaced) {
  if (::ReplaceFileW(target, replacement, displaced, 0, nullptr, nullptr)) {
    return true;
  }
  const ::DWORD error = ::GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
      !::MoveFileExW(displaced, target, MOVEFILE_WRITE_THROUGH)) {
    displaced[0] = L'\0';
  }
  return Fail(error);
}

// Flushes the directory `directory` where the system lets it be opened for
// that. Where it does not, the file's own flush is all there is; on NTFS
// that also writes out the journal, which holds the directory entry.
bool FlushDirectory(const wchar_t* directory) {
  Handle folder(::CreateFileW(
      directory, GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid() || ::FlushFileBuffers(folder.get())) return true;
  const ::DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
      error == ERROR_NOT_SUPPORTED) {
    return true;
  }
  return Fail(error);
}

// Whether `name` leads to the file `identity` names still, right before it
// is replaced: much may have happened since it was first looked at.
bool StillTheFile(const wchar_t* name, const VolumeFileIndex& identity) {
  VolumeFileIndex now;
  if (!IdentityOfName(name, &now)) return false;
  return SameFile(now, identity) || Fail(ERROR_FILE_INVALID);
}

// Replaces the file `target` reaches with a copy of the file open as
// `source`. The whole replacement runs on the system's UTF-16 names: the
// final path holds the file's long name, and a replacement made under any
// other name of the file (its short one) would leave the new contents under
// that name. `guarded`, when given, is the file the name must still lead to.
bool ReplaceContents(Holdings& held, HANDLE source, const wchar_t* target,
                     const VolumeFileIndex* guarded) {
  wchar_t final_path[MAX_PATH];
  if (!FinalPathOf(target, final_path, std::size(final_path))) return false;
  ::WIN32_FILE_ATTRIBUTE_DATA replaced;
  if (!::GetFileAttributesExW(final_path, GetFileExInfoStandard, &replaced)) {
    return false;
  }
  // Windows refuses to replace a read-only file; some file systems under
  // Wine do not, so the rule is kept here for every one.
  if (replaced.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // Refused here, before anything is written: Wine's replacement leaves a
  // temporary file of its own behind when it fails for that reason.
  VolumeFileIndex identity;
  if (!CheckReplaceable(final_path, replaced.dwFileAttributes) ||
      !IdentityOfName(final_path, &identity)) {
    return false;
  }
  if (guarded != nullptr && !SameFile(identity, *guarded)) {
    return Fail(ERROR_FILE_INVALID);
  }
  wchar_t directory[MAX_PATH];
  if (!DirectoryOf(final_path, directory, std::size(directory))) return false;
  // The replacement is written beside the target so that it stays on one
  // volume and replaces the target in one step; the final path is a full
  // path, as some implementations of the replacement need.
  std::wstring sibling;
  wchar_t displaced[MAX_PATH];
  displaced[0] = L'\0';
  // Nothing is allocated once the files below exist.
  if (CopyBeside(held, source, directory, &sibling) &&
      ::GetTempFileNameW(directory, L"VXB", 0, displaced) != 0 &&
      TakeOverAttributes(sibling.c_str(), replaced.dwFileAttributes) &&
      StillTheFile(final_path, identity) &&
      ReplaceKeepingTarget(final_path, sibling.c_str(), displaced)) {
    ::DeleteFileW(displaced);
    FollowReplacement(held, identity, final_path);
    // The system's replacement has no write-through of its own. It is done
    // now; a directory that fails to flush cannot undo it.
    FlushDirectory(directory);
    return true;
  }
  const ::DWORD error = ::GetLastError();
  if (!sibling.empty()) ::DeleteFileW(sibling.c_str());
  if (displaced[0] != L'\0') ::DeleteFileW(displaced);
  return Fail(error);
}

// Deletes the work file: its handle is closed, and the file deleted only
// while its name still leads to it, no link followed (another process may
// have renamed it away and put something else there in the meantime).
bool DeleteWorkFile(const Holdings::MadeFile& work) {
  ::CloseHandle(work.handle);
  std::wstring wide;
  if (!WideName(work.name.c_str(), &wide)) return false;
  Handle file(::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
  if (!file.valid()) return false;
  ::BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Fail(ERROR_CANT_RESOLVE_FILENAME);
  }
  const VolumeFileIndex now{info.dwVolumeSerialNumber, info.nFileIndexHigh,
                         info.nFileIndexLow};
  if (!SameFile(now, work.file)) return Fail(ERROR_FILE_INVALID);
  ::FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose,
                                      sizeof dispose) != 0;
}

HANDLE OpenForFlush(const char* name) {
  return ::CreateFileA(name, GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Flush(HANDLE file) {
  Handle handle(file);
  if (!handle.valid()) return false;
  return ::FlushFileBuffers(handle.get()) && handle.Close();
}

// Flushing needs write access, which a read-only file refuses (a backup of
// a read-only file is read-only too), so such a file is made writable for
// the moment of the flush and read-only again afterwards.
bool FlushReadOnly(const char* name, ::DWORD attributes) {
  if (!::SetFileAttributesA(name, attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  const bool flushed = Flush(OpenForFlush(name));
  const ::DWORD error = ::GetLastError();
  if (!::SetFileAttributesA(name, attributes)) return false;
  if (!flushed) return Fail(error);
  return true;
}

// System texts end their lines with CR LF; callers print them through
// text-mode streams, which add the CR again. Returns the new length.
::DWORD DropCarriageReturns(char* text, ::DWORD length) {
  ::DWORD out = 0;
  for (::DWORD in = 0; in < length; ++in) {
    if (text[in] == '\r' && in + 1 < length && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  text[out] = '\0';
  return out;
}

// Writes `text` to a file or pipe with each line end as CR LF, the way the C
// runtime writes standard error in text mode, so a redirected error stream
// has one kind of line end.
void WriteWithCrLf(HANDLE file, const char* text, std::size_t length) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
    if (!WriteAll(file, text + start, i - start)) return;
    if (!WriteAll(file, "\r", 1)) return;
    start = i;
  }
  WriteAll(file, text + start, length - start);
}

void WriteConsoleAll(HANDLE console, const char* text, std::size_t length) {
  while (length > 0) {
    const ::DWORD piece =
        length < kChunk ? static_cast<::DWORD>(length) : kChunk;
    ::DWORD written = 0;
    if (!::WriteConsoleA(console, text, piece, &written, nullptr) ||
        written == 0) {
      return;
    }
    text += written;
    length -= written;
  }
}

::SYSTEMTIME ToWin32(const SYSTEMTIME& t) {
  ::SYSTEMTIME out;
  out.wYear = t.wYear;
  out.wMonth = t.wMonth;
  out.wDayOfWeek = t.wDayOfWeek;
  out.wDay = t.wDay;
  out.wHour = t.wHour;
  out.wMinute = t.wMinute;
  out.wSecond = t.wSecond;
  out.wMilliseconds = t.wMilliseconds;
  return out;
}

SYSTEMTIME FromWin32(const ::SYSTEMTIME& t) {
  return SYSTEMTIME{t.wYear, t.wMonth,  t.wDayOfWeek, t.wDay,
                    t.wHour, t.wMinute, t.wSecond,    t.wMilliseconds};
}

int LeadByte(unsigned char byte) { return ::IsDBCSLeadByte(byte) ? 1 : 0; }

// The last component of a name: what follows its last separator, or its
// drive ("C:NUL"). A double-byte character's second byte is never taken for
// a separator.
const char* LastComponent(const char* name) {
  const char* last = name;
  if (name[0] != '\0' && name[1] == ':') last = name + 2;
  for (const char* p = last; *p != '\0'; p = NextCharacter(p, LeadByte)) {
    if (IsDirectorySeparator(*p)) last = p + 1;
  }
  return last;
}

// A name is the device when the part of its last component before the
// first dot (or colon), trailing blanks dropped, is a device name: "nul.dp",
// "COM1 .txt" and "aux:" all name a device, in every directory.
bool NamesReservedDevice(const char* name) {
  static const char* const kDevices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
      "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
      "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  const char* component = LastComponent(name);
  std::size_t length = std::strcspn(component, ".:");
  while (length > 0 && component[length - 1] == ' ') --length;
  for (const char* device : kDevices) {
    if (SameIgnoringCase({component, length}, device)) return true;
  }
  return false;
}

}  // namespace

Os::Os() : holdings_(std::make_unique<Holdings>()) {}
Os::~Os() = default;

DWORD Os::GetLastError() { return ::GetLastError(); }
void Os::SetLastError(DWORD code) { ::SetLastError(code); }

// The search runs on the system's UTF-16 names, so that the program
// learns which names the ANSI code page cannot represent.
FindHandle Os::FindFirstFileA(const char* pattern, FindData* data) {
  if (pattern == nullptr || data == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return FIND_INVALID;
  }
  std::wstring wide_pattern;
  if (!WideName(pattern, &wide_pattern)) return FIND_INVALID;
  ::WIN32_FIND_DATAW found;
  const HANDLE handle = ::FindFirstFileW(wide_pattern.c_str(), &found);
  if (handle == INVALID_HANDLE_VALUE) return FIND_INVALID;
  FindState* search = new (std::nothrow) FindState{handle};
  if (search == nullptr || !CopyFindData(found, data)) {
    const ::DWORD error =
        search == nullptr ? ERROR_NOT_ENOUGH_MEMORY : ::GetLastError();
    ::FindClose(handle);
    delete search;
    Fail(error);
    return FIND_INVALID;
  }
  return search;
}

int Os::FindNextFileA(FindHandle search, FindData* data) {
  if (search == FIND_INVALID) return Fail(ERROR_INVALID_HANDLE);
  if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  ::WIN32_FIND_DATAW found;
  if (!::FindNextFileW(search->handle, &found)) return 0;
  return CopyFindData(found, data) ? 1 : 0;
}

int Os::FindClose(FindHandle search) {
  if (search == FIND_INVALID) return Fail(ERROR_INVALID_HANDLE);
  const BOOL ok = ::FindClose(search->handle);
  delete search;
  return ok ? 1 : 0;
}

DWORD Os::GetFileAttributesA(const char* name) {
  if (name == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesA(name);
}

int Os::GetFileIdentity(const char* name, FileIdentity* identity) {
  if (name == nullptr || identity == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::wstring wide;
  if (!WideName(name, &wide)) return 0;
  VolumeFileIndex file;
  if (!IdentityOfName(wide.c_str(), &file)) return 0;
  *identity = FileIdentity{file.volume, (static_cast<std::uint64_t>(file.index_high) << 32) |
                                            file.index_low};
  return 1;
}

int Os::SetFileAttributesA(const char* name, DWORD attributes) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return ::SetFileAttributesA(name, attributes) ? 1 : 0;
}

int Os::IsReservedDeviceName(const char* name) {
  return name != nullptr && NamesReservedDevice(name) ? 1 : 0;
}

int Os::CopyFileA(const char* source, const char* target, int fail_if_exists) {
  if (source == nullptr || target == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const Holdings::MadeFile* work = FindMade(*holdings_, target);
  if (work == nullptr) {
    return ::CopyFileA(source, target, fail_if_exists ? TRUE : FALSE) ? 1 : 0;
  }
  // The work file gets the contents alone, through its handle.
  if (fail_if_exists) return Fail(ERROR_FILE_EXISTS);
  std::wstring wide;
  if (!WideName(source, &wide)) return 0;
  Handle in(OpenToRead(wide.c_str()));
  VolumeFileIndex from;
  if (!in.valid() || !IdentityOf(in.get(), &from)) return 0;
  if (SameFile(from, work->file)) return Fail(ERROR_SHARING_VIOLATION);
  return CopyContents(in.get(), work->handle) ? 1 : 0;
}

int Os::ReplaceFileContents(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::wstring wide_source;
  std::wstring wide_target;
  if (!WideName(source, &wide_source) || !WideName(target, &wide_target)) {
    return 0;
  }
  const GuardState* guard = FindGuard(*holdings_, target);
  const VolumeFileIndex* guarded = guard != nullptr ? &guard->file : nullptr;
  if (const Holdings::MadeFile* work = FindMade(*holdings_, source)) {
    return ReplaceContents(*holdings_, work->handle, wide_target.c_str(), guarded)
               ? 1
               : 0;
  }
  Handle in(OpenToRead(wide_source.c_str()));
  if (!in.valid()) return 0;
  return ReplaceContents(*holdings_, in.get(), wide_target.c_str(), guarded) ? 1
                                                                            : 0;
}

int Os::FlushFileToDisk(const char* name) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const HANDLE file = OpenForFlush(name);
  if (file != INVALID_HANDLE_VALUE) return Flush(file) ? 1 : 0;
  const ::DWORD error = ::GetLastError();
  const ::DWORD attributes = ::GetFileAttributesA(name);
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FlushReadOnly(name, attributes) ? 1 : 0;
  }
  return Fail(error);
}

int Os::FlushDirectoryEntry(const char* name) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::wstring wide;
  if (!WideName(name, &wide)) return 0;
  if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  wchar_t directory[MAX_PATH];
  if (!DirectoryOf(wide.c_str(), directory, std::size(directory))) return 0;
  return FlushDirectory(directory) ? 1 : 0;
}

int Os::TakeFileGuard(const char* name, DWORD flags, FileGuard* guard) {
  if (name == nullptr || guard == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  *guard = GUARD_NONE;
  std::wstring wide;
  if (!WideName(name, &wide)) return 0;
  // A file replaced between its opening and its locking is opened anew, a
  // number of times: each time another process put a new file under the
  // name in that instant.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const bool for_update = (flags & GUARD_FOR_UPDATE) != 0;
    Handle file(OpenForGuard(wide.c_str(), for_update));
    ::BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
      return 0;
    }
    if (for_update &&
        !CheckReplaceable(wide.c_str(), info.dwFileAttributes)) {
      return 0;
    }
    if (!LockGuardByte(file.get())) return 0;
    VolumeFileIndex now;
    if (!IdentityOfName(wide.c_str(), &now)) return 0;
    const VolumeFileIndex held{info.dwVolumeSerialNumber, info.nFileIndexHigh,
                            info.nFileIndexLow};
    if (!SameFile(now, held)) continue;

    try {
      holdings_->guards.push_back(GuardState{file.get(), held, name});
    } catch (const std::bad_alloc&) {
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    file.Release();
    *guard = &holdings_->guards.back();
    return 1;
  }
  return Fail(ERROR_LOCK_VIOLATION);
}

int Os::ReleaseFileGuard(FileGuard guard) {
  if (guard == GUARD_NONE) return 1;
  for (auto held = holdings_->guards.begin(); held != holdings_->guards.end();
       ++held) {
    if (&*held != guard) continue;
    const BOOL closed = ::CloseHandle(held->handle);
    holdings_->guards.erase(held);
    return closed ? 1 : 0;
  }
  return Fail(ERROR_INVALID_HANDLE);
}

int Os::DeleteFileA(const char* name) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Holdings::MadeFile* work = FindMade(*holdings_, name);
  if (work == nullptr) return ::DeleteFileA(name) ? 1 : 0;
  const bool deleted = DeleteWorkFile(*work);
  const ::DWORD error = ::GetLastError();
  for (auto made = holdings_->made.begin(); made != holdings_->made.end(); ++made) {
    if (&*made == work) {
      holdings_->made.erase(made);
      break;
    }
  }
  return deleted ? 1 : Fail(error);
}

// Made by the program itself, as the system names its temporary files, so
// that the file is this process's from the moment it exists: it is opened
// as it is made, and held so that nobody else may delete or rename it.
unsigned Os::GetTempFileNameA(const char* directory, const char* prefix,
                              unsigned unique, char* out) {
  if (directory == nullptr || prefix == nullptr || out == nullptr ||
      unique != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  static_assert(MAX_NAME >= MAX_PATH);
  try {
    std::string shown(directory);
    if (!shown.empty() && !IsDirectorySeparator(shown.back()) &&
        shown.back() != ':') {
      shown += '\\';
    }
    const std::string stem(prefix, strnlen(prefix, 3));
    std::list<Holdings::MadeFile> record(1);
    Holdings::MadeFile& work = record.front();
    unsigned number = 0;
    work.handle = CreateUnique(
        *holdings_,
        [&](unsigned n, std::wstring* path) {
          char file[16];
          std::snprintf(file, sizeof file, "%s%X.tmp", stem.c_str(), n);
          work.name = shown + file;
          if (work.name.size() >= MAX_PATH) {
            return Fail(ERROR_FILENAME_EXCED_RANGE) != 0;
          }
          return WideName(work.name.c_str(), path);
        },
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        FILE_ATTRIBUTE_NORMAL, &number);
    if (work.handle == INVALID_HANDLE_VALUE) return 0;
    if (!IdentityOf(work.handle, &work.file)) {
      const ::DWORD error = ::GetLastError();
      DeleteWorkFile(work);
      return Fail(error);
    }
    // A name made earlier and not let go of is the new file's now.
    for (auto made = holdings_->made.begin(); made != holdings_->made.end();
         ++made) {
      if (made->name == work.name) {
        ::CloseHandle(made->handle);
        holdings_->made.erase(made);
        break;
      }
    }
    std::memcpy(out, work.name.c_str(), work.name.size() + 1);
    holdings_->made.splice(holdings_->made.end(), record);
    return number;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

int Os::ReadWholeFile(const char* name, std::string* contents) {
  if (name == nullptr || contents == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const Holdings::MadeFile* work = FindMade(*holdings_, name);
  Handle opened(work != nullptr
                    ? INVALID_HANDLE_VALUE
                    : ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                    nullptr));
  const HANDLE file = work != nullptr ? work->handle : opened.get();
  if (file == INVALID_HANDLE_VALUE || !Rewind(file)) return 0;
  std::string data;
  // Room for the whole file at once, so that a big file is never copied
  // to a larger buffer as it arrives.
  LARGE_INTEGER size;
  if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
      static_cast<unsigned long long>(size.QuadPart) < data.max_size()) {
    try {
      data.reserve(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  if (!ReadAll(file, &data)) return 0;
  contents->swap(data);
  return 1;
}

int Os::WriteWholeFile(const char* name, const std::string& contents) {
  if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (const Holdings::MadeFile* work = FindMade(*holdings_, name)) {
    return Rewind(work->handle) &&
                   WriteAll(work->handle, contents.data(), contents.size()) &&
                   ::SetEndOfFile(work->handle)
               ? 1
               : 0;
  }
  Handle file(::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!file.valid()) return 0;
  if (!WriteAll(file.get(), contents.data(), contents.size())) return 0;
  return file.Close() ? 1 : 0;
}

void Os::GetSystemTime(SYSTEMTIME* utc) {
  if (utc == nullptr) return;
  ::SYSTEMTIME now;
  ::GetSystemTime(&now);
  *utc = FromWin32(now);
}

// Through the system's file times, with the offset from UTC in force now.
int Os::SystemTimeToLocalTime(const SYSTEMTIME* utc, SYSTEMTIME* local) {
  if (utc == nullptr || local == nullptr || !IsValidCalendarTime(*utc)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const ::SYSTEMTIME system_utc = ToWin32(*utc);
  ::FILETIME utc_file;
  ::FILETIME local_file;
  ::SYSTEMTIME system_local;
  if (!::SystemTimeToFileTime(&system_utc, &utc_file) ||
      !::FileTimeToLocalFileTime(&utc_file, &local_file) ||
      !::FileTimeToSystemTime(&local_file, &system_local)) {
    return 0;
  }
  *local = FromWin32(system_local);
  return 1;
}

void Os::Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

DWORD Os::GetSystemMessage(DWORD code, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  // No insert values exist to fill in, so inserts are left as written.
  ::DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, kUserDefaultLanguage, buffer, size, nullptr);
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return 0;
  }
  length = DropCarriageReturns(buffer, length);
  if (length > 0 && buffer[length - 1] == '\n') return length;
  if (length + 1 >= size) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[length++] = '\n';
  buffer[length] = '\0';
  return length;
}

void Os::WriteErrorConsole(const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  const ::DWORD saved = ::GetLastError();
  // Whatever the C runtime still holds for standard error goes first, so
  // the two kinds of output keep their order.
  std::fflush(stderr);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != INVALID_HANDLE_VALUE && error != nullptr) {
    ::DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
      WriteConsoleAll(error, text, length);
    } else {
      WriteWithCrLf(error, text, length);
    }
  }
  ::SetLastError(saved);
}

void Os::BufferRedirectedOutput() {
  const ::DWORD saved = ::GetLastError();
  BufferStandardStreams();
  ::SetLastError(saved);
}

std::vector<Argument> Os::GetCommandArguments(int argc, char** argv) {
  try {
    // The UTF-16 line, as typed: the ANSI one has already lost what the
    // code page cannot represent.
    const wchar_t* line = ::GetCommandLineW();
    if (line != nullptr) return CommandArguments(line);
    std::vector<Argument> args;
    for (int i = 0; i < argc && argv != nullptr; ++i) {
      args.push_back(Argument{argv[i] != nullptr ? argv[i] : ""});
    }
    return args;
  } catch (const std::bad_alloc&) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
}

int Os::IsDBCSLeadByte(unsigned char byte) { return LeadByte(byte); }

int Os::WideToOutputText(const char16_t* units, std::size_t count,
                         std::string* out) {
  if (out == nullptr || (units == nullptr && count > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  try {
    // wchar_t holds UTF-16 code units here.
    const std::wstring text(units, units + count);
    std::string shown;
    if (!ToAnsiShown(text, &shown)) return 0;
    out->append(shown);
    return 1;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

int Os::InstallInterruptHandlers() {
  return windows::InstallConsoleStopHandler();
}
int Os::InterruptSignal() { return windows::RecordedConsoleStop(); }
const char* Os::InterruptName() { return windows::RecordedConsoleStopName(); }

Os& RealOs() {
  static Os os;
  return os;
}

}  // namespace vx::plat
