// A platform that fails, or interrupts the run at, the n-th operation that
// can fail: the counted fault sweep runs the same work for n = 1, 2, ...
// until a run ends before its n-th operation.
//
// It derives from Os itself, not from ForwardingOs: an operation added to
// the platform interface does not compile here until it is given its place
// in the count (or is shown to be one that cannot fail).
#ifndef VEXTOR_TESTS_FILES_SWEEP_OS_H
#define VEXTOR_TESTS_FILES_SWEEP_OS_H

#include <csignal>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vx::test {

class SweepOs final : public plat::Os {
 public:
  enum class Fault {
    kNone,       // a reference run: nothing fails
    kFailOnce,   // the n-th operation fails, every other one succeeds
    kFailFromN,  // the n-th and every later operation fail (a dead disk)
    kInterrupt,  // the run is interrupted (SIGINT) during the n-th one
  };

  // Forwards to `inner`, which must outlive this Os.
  SweepOs(plat::Os* inner, Fault fault, int n)
      : inner_(inner), fault_(fault), n_(n) {}

  // Whether the run came as far as its n-th counted operation.
  bool Reached() const { return count_ >= n_; }
  int Count() const { return count_; }
  Fault fault() const { return fault_; }
  // The codes of the operations failed, in order; the names for messages.
  const std::vector<plat::DWORD>& FailedCodes() const { return codes_; }
  std::string FailedOperations() const;

  // Not counted: the last-error value, and what cannot fail.
  plat::DWORD GetLastError() override { return inner_->GetLastError(); }
  void SetLastError(plat::DWORD code) override { inner_->SetLastError(code); }
  int IsReservedDeviceName(const char* name) override {
    return inner_->IsReservedDeviceName(name);
  }
  void GetSystemTime(plat::SYSTEMTIME* utc) override {
    inner_->GetSystemTime(utc);
  }
  void Sleep(plat::DWORD milliseconds) override { inner_->Sleep(milliseconds); }
  // Only for the error texts of -e, after a file already failed.
  plat::DWORD GetSystemMessage(plat::DWORD code, char* buffer,
                               plat::DWORD size) override {
    return inner_->GetSystemMessage(code, buffer, size);
  }
  void WriteErrorConsole(const char* text, std::size_t length) override {
    inner_->WriteErrorConsole(text, length);
  }
  // Only the entry point sets the streams up, once.
  void BufferRedirectedOutput() override { inner_->BufferRedirectedOutput(); }
  std::vector<plat::Argument> GetCommandArguments(int argc,
                                                  char** argv) override {
    return inner_->GetCommandArguments(argc, argv);
  }
  int IsDBCSLeadByte(unsigned char byte) override {
    return inner_->IsDBCSLeadByte(byte);
  }
  // The handlers of the real process are left alone; the interruption is
  // this Os's own.
  int InstallInterruptHandlers() override { return 1; }
  int InterruptSignal() override { return interrupted_ ? SIGINT : 0; }

  // Counted, each failing with a code the real operation can give.
  plat::FindHandle FindFirstFileA(const char* pattern,
                                  plat::FindData* data) override;
  int FindNextFileA(plat::FindHandle search, plat::FindData* data) override;
  int FindClose(plat::FindHandle search) override;
  plat::DWORD GetFileAttributesA(const char* name) override;
  int SetFileAttributesA(const char* name, plat::DWORD attributes) override;
  int CopyFileA(const char* source, const char* target,
                int fail_if_exists) override;
  int ReplaceFileContents(const char* source, const char* target) override;
  int FlushFileToDisk(const char* name) override;
  int FlushDirectoryEntry(const char* name) override;
  int TakeFileGuard(const char* name, plat::DWORD flags,
                    plat::FileGuard* guard) override;
  int ReleaseFileGuard(plat::FileGuard guard) override;
  int DeleteFileA(const char* name) override;
  unsigned GetTempFileNameA(const char* directory, const char* prefix,
                            unsigned unique, char* out) override;
  int ReadWholeFile(const char* name, std::string* contents) override;
  int WriteWholeFile(const char* name, const std::string& contents) override;
  int SystemTimeToFileTime(const plat::SYSTEMTIME* time,
                           plat::FILETIME* out) override;
  int FileTimeToLocalFileTime(const plat::FILETIME* utc,
                              plat::FILETIME* local) override;
  int FileTimeToSystemTime(const plat::FILETIME* time,
                           plat::SYSTEMTIME* out) override;

 private:
  // Counts one operation. Returns true when it is to fail, after leaving
  // `code` as the last-error value.
  bool Fails(const char* operation, plat::DWORD code);

  plat::Os* inner_;
  Fault fault_;
  int n_;
  int count_ = 0;
  bool interrupted_ = false;
  std::vector<plat::DWORD> codes_;
  std::vector<std::string> names_;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_FILES_SWEEP_OS_H
