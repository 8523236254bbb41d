// The last-error value, errno translation and the message texts of the
// POSIX platform layer.
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace posix {
namespace {

// Each thread keeps its own last-error value, starting at ERROR_SUCCESS; the Fail functions,
// LastError and the Os accessors all read or write this one variable.
thread_local DWORD last_error = ERROR_SUCCESS;

struct CodeText {
  DWORD code;
  const char* text;
};

// One line per code the program can meet, in our own words.
constexpr CodeText kMessages[] = {
    {ERROR_SUCCESS, "The operation succeeded.\n"},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found.\n"},
    {ERROR_PATH_NOT_FOUND, "The directory cannot be found.\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open.\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\n"},
    {ERROR_INVALID_HANDLE, "The handle is not valid.\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for the operation.\n"},
    {ERROR_NO_MORE_FILES, "No more files match.\n"},
    {ERROR_WRITE_FAULT, "The device could not be written.\n"},
    {ERROR_READ_FAULT, "The device could not be read.\n"},
    {ERROR_GEN_FAILURE, "The device failed to carry out the operation.\n"},
    {ERROR_SHARING_VIOLATION,
     "The file is in use and cannot be used this way.\n"},
    {ERROR_LOCK_VIOLATION,
     "The file is locked by another process.\n"},
    {ERROR_NOT_SUPPORTED, "The operation is not supported.\n"},
    {ERROR_FILE_EXISTS, "The file already exists.\n"},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid.\n"},
    {ERROR_DISK_FULL, "There is no space left on the disk.\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data.\n"},
    {ERROR_INVALID_NAME, "The name is not valid.\n"},
    {ERROR_BUSY, "The resource is busy.\n"},
    {ERROR_ALREADY_EXISTS, "The name is already in use.\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The name is too long.\n"},
    {ERROR_DIRECTORY, "The name is not a directory.\n"},
    {ERROR_OPERATION_ABORTED,
     "The operation was stopped: the program was interrupted or its output "
     "was closed.\n"},
    {ERROR_INTERNAL_ERROR, "An internal error occurred.\n"},
    {ERROR_FILE_INVALID,
     "Another file took the place of the file while it was worked on.\n"},
    {ERROR_CANT_RESOLVE_FILENAME,
     "The name cannot be resolved: too many symbolic links, or a link took "
     "the place of the file.\n"},
};

// Our own text for an error code; nullptr when there is none.
const char* MessageText(DWORD code) {
  // A linear search in which the first entry with the code wins; a code with no entry yields
  // nullptr, and GetSystemMessage then returns 0.
  for (const CodeText& entry : kMessages) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace

// Several errno values fold into one code, for example EMFILE and ENFILE both become
// ERROR_TOO_MANY_OPEN_FILES, and any errno not listed reads as ERROR_GEN_FAILURE.
DWORD CodeFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      // A failure that left no errno still has to read as a failure.
      return ERROR_GEN_FAILURE;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // Windows refuses a directory as a file with "denied"
      return ERROR_ACCESS_DENIED;
    case ENXIO:  // a FIFO without a reader, a socket: no file to open
      return ERROR_NOT_SUPPORTED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
      return ERROR_BUSY;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    // EDQUOT is only a case where the platform defines it; a quota overrun then reads as a full
    // disk.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD LastError() { return last_error; }

// errno is read at the moment of the call, so this must run before any other call can change
// errno. The 0 it returns lets a caller write return FailFromErrno(); as its failure result.
int FailFromErrno() {
  last_error = CodeFromErrno(errno);
  return 0;
}

int Fail(DWORD code) {
  last_error = code;
  return 0;
}

// The bare throw rethrows the exception being handled, so this may only be called from inside a
// catch handler. A bad_alloc becomes ERROR_NOT_ENOUGH_MEMORY and anything else becomes
// ERROR_GEN_FAILURE.
int FailFromException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Fail(ERROR_GEN_FAILURE);
  }
}

}  // namespace posix

// These read and write the same thread-local value that Fail and FailFromErrno set.
DWORD Os::GetLastError() { return posix::last_error; }
void Os::SetLastError(DWORD code) { posix::last_error = code; }

// Returns the text length without the terminator. For example, "Access is denied.\n" is 18
// characters, so it needs a size of at least 19 and returns 18.
DWORD Os::GetSystemMessage(DWORD code, char* buffer, DWORD size) {
  const char* text = posix::MessageText(code);
  // An unknown code or a null buffer returns 0 without changing the last-error value.
  if (text == nullptr || buffer == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  // A buffer without room for the terminator also returns 0, and nothing is written to it.
  if (length + 1 > size) return 0;
  std::memcpy(buffer, text, length + 1);
  return static_cast<DWORD>(length);
}

}  // namespace vx::plat
