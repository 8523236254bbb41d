#include "files/sweep_os.h"

#include <algorithm>

namespace vx::test {
namespace {

// Codes the real operations give, one for each so that a code reported can
// only have come from the operation that failed with it.
constexpr plat::DWORD kWriteProtect = 19;        // ERROR_WRITE_PROTECT
constexpr plat::DWORD kNotReady = 21;            // ERROR_NOT_READY
constexpr plat::DWORD kCrc = 23;                 // ERROR_CRC
constexpr plat::DWORD kHandleDiskFull = 39;      // ERROR_HANDLE_DISK_FULL
constexpr plat::DWORD kArithmeticOverflow = 534; // ERROR_ARITHMETIC_OVERFLOW
constexpr plat::DWORD kIoDevice = 1117;          // ERROR_IO_DEVICE
constexpr plat::DWORD kUnableToRemoveReplaced = 1175;  // ERROR_UNABLE_TO_REMOVE_REPLACED

}  // namespace

std::string SweepOs::FailedOperations() const {
  std::string text;
  for (const std::string& name : names_) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

bool SweepOs::Fails(const char* operation, plat::DWORD code) {
  ++count_;
  current_ = operation;
  const bool due = fault_ == Fault::kFailOnce ? count_ == n_
                   : fault_ == Fault::kFailFromN ? count_ >= n_
                                                 : false;
  if (fault_ == Fault::kInterrupt && count_ == n_) interrupted_ = true;
  if (!due) return false;
  codes_.push_back(code);
  names_.push_back(std::string(operation) + " (" + std::to_string(count_) + ")");
  inner_->SetLastError(code);
  return true;
}

// Not counted: the last-error value, and what cannot fail.
plat::DWORD SweepOs::GetLastError() { return inner_->GetLastError(); }
void SweepOs::SetLastError(plat::DWORD code) { inner_->SetLastError(code); }
int SweepOs::IsReservedDeviceName(const char* name) {
  return inner_->IsReservedDeviceName(name);
}
void SweepOs::GetSystemTime(plat::SYSTEMTIME* utc) {
  inner_->GetSystemTime(utc);
}
void SweepOs::Sleep(plat::DWORD milliseconds) { inner_->Sleep(milliseconds); }
// Only for the error texts of -e, after a file already failed.
plat::DWORD SweepOs::GetSystemMessage(plat::DWORD code, char* buffer,
                                      plat::DWORD size) {
  return inner_->GetSystemMessage(code, buffer, size);
}
void SweepOs::WriteErrorConsole(const char* text, std::size_t length) {
  inner_->WriteErrorConsole(text, length);
}
// Only the entry point sets the streams up, once.
void SweepOs::BufferRedirectedOutput() { inner_->BufferRedirectedOutput(); }
std::vector<plat::Argument> SweepOs::GetCommandArguments(int argc,
                                                         char** argv) {
  return inner_->GetCommandArguments(argc, argv);
}
int SweepOs::IsDBCSLeadByte(unsigned char byte) {
  return inner_->IsDBCSLeadByte(byte);
}
// The handlers of the real process are left alone; the interruption is
// this Os's own.
int SweepOs::InstallInterruptHandlers() { return 1; }
int SweepOs::InterruptSignal() { return interrupted_ ? SIGINT : 0; }
const char* SweepOs::InterruptName() {
  return interrupted_ ? "SIGINT" : nullptr;
}

// Counted, each failing with a code the real operation can give.

plat::FindHandle SweepOs::FindFirstFileA(const char* pattern,
                                         plat::FindData* data) {
  if (Fails("FindFirstFileA", plat::ERROR_FILE_NOT_FOUND)) {
    return plat::FIND_INVALID;
  }
  return inner_->FindFirstFileA(pattern, data);
}

int SweepOs::FindNextFileA(plat::FindHandle search, plat::FindData* data) {
  if (Fails("FindNextFileA", plat::ERROR_NO_MORE_FILES)) return 0;
  return inner_->FindNextFileA(search, data);
}

// The search is ended all the same; only the answer is a failure.
int SweepOs::FindClose(plat::FindHandle search) {
  const int closed = inner_->FindClose(search);
  if (Fails("FindClose", plat::ERROR_INVALID_HANDLE)) return 0;
  return closed;
}

plat::DWORD SweepOs::GetFileAttributesA(const char* name) {
  if (Fails("GetFileAttributesA", kNotReady)) {
    return plat::INVALID_FILE_ATTRIBUTES;
  }
  return inner_->GetFileAttributesA(name);
}

int SweepOs::GetFileIdentity(const char* name, plat::FileIdentity* identity) {
  if (Fails("GetFileIdentity", kCrc)) return 0;
  return inner_->GetFileIdentity(name, identity);
}

int SweepOs::SetFileAttributesA(const char* name, plat::DWORD attributes) {
  if (Fails("SetFileAttributesA", kWriteProtect)) return 0;
  return inner_->SetFileAttributesA(name, attributes);
}

int SweepOs::CopyFileA(const char* source, const char* target,
                       int fail_if_exists) {
  if (Fails("CopyFileA", plat::ERROR_DISK_FULL)) return 0;
  return inner_->CopyFileA(source, target, fail_if_exists);
}

// A work file that is gone once it replaced the target took the target's
// place itself.
int SweepOs::ReplaceFileContents(const char* source, const char* target) {
  if (Fails("ReplaceFileContents", kUnableToRemoveReplaced)) return 0;
  if (inner_->ReplaceFileContents(source, target) == 0) return 0;
  if (inner_->GetFileAttributesA(source) == plat::INVALID_FILE_ATTRIBUTES &&
      inner_->GetLastError() == plat::ERROR_FILE_NOT_FOUND) {
    consumed_.push_back(source);
  }
  return 1;
}

int SweepOs::FlushFileToDisk(const char* name) {
  if (Fails("FlushFileToDisk", plat::ERROR_WRITE_FAULT)) return 0;
  return inner_->FlushFileToDisk(name);
}

int SweepOs::FlushDirectoryEntry(const char* name) {
  if (Fails("FlushDirectoryEntry", kIoDevice)) return 0;
  return inner_->FlushDirectoryEntry(name);
}

// Another program holds the file open so that it cannot be replaced.
int SweepOs::TakeFileGuard(const char* name, plat::DWORD flags,
                           plat::FileGuard* guard) {
  if (Fails("TakeFileGuard", plat::ERROR_SHARING_VIOLATION)) {
    *guard = plat::GUARD_NONE;
    return 0;
  }
  return inner_->TakeFileGuard(name, flags, guard);
}

// The guard is given free all the same; only the answer is a failure.
int SweepOs::ReleaseFileGuard(plat::FileGuard guard) {
  const int released = inner_->ReleaseFileGuard(guard);
  if (Fails("ReleaseFileGuard", plat::ERROR_GEN_FAILURE)) return 0;
  return released;
}

int SweepOs::DeleteFileA(const char* name) {
  if (std::find(consumed_.begin(), consumed_.end(), name) != consumed_.end()) {
    return inner_->DeleteFileA(name);
  }
  if (Fails("DeleteFileA", plat::ERROR_ACCESS_DENIED)) return 0;
  return inner_->DeleteFileA(name);
}

unsigned SweepOs::GetTempFileNameA(const char* directory, const char* prefix,
                                   unsigned unique, char* out) {
  if (Fails("GetTempFileNameA", plat::ERROR_FILE_EXISTS)) return 0;
  return inner_->GetTempFileNameA(directory, prefix, unique, out);
}

int SweepOs::ReadWholeFile(const char* name, std::string* contents) {
  if (Fails("ReadWholeFile", plat::ERROR_READ_FAULT)) return 0;
  return inner_->ReadWholeFile(name, contents);
}

int SweepOs::WriteWholeFile(const char* name, const std::string& contents) {
  if (Fails("WriteWholeFile", kHandleDiskFull)) return 0;
  return inner_->WriteWholeFile(name, contents);
}

// The conversion of a UTF-16 profile's text for the listing; it can only
// run out of memory.
int SweepOs::WideToOutputText(const char16_t* units, std::size_t count,
                              std::string* out) {
  if (Fails("WideToOutputText", plat::ERROR_NOT_ENOUGH_MEMORY)) return 0;
  return inner_->WideToOutputText(units, count, out);
}

int SweepOs::SystemTimeToLocalTime(const plat::SYSTEMTIME* utc,
                                   plat::SYSTEMTIME* local) {
  if (Fails("SystemTimeToLocalTime", kArithmeticOverflow)) return 0;
  return inner_->SystemTimeToLocalTime(utc, local);
}

}  // namespace vx::test
