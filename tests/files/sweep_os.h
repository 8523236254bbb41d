// A platform that fails, or interrupts the run at, the n-th operation that
// can fail: the counted fault sweep runs the same work for n = 1, 2, ...
// until a run ends before its n-th operation.
//
// It overrides every operation of the platform, declared from the one list
// of operations: an operation added to the platform interface does not link
// here until sweep_os.cpp gives it its place in the count (or shows it to
// be one that cannot fail).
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
  // The counted operation that runs now, or ran last ("" before the first).
  const std::string& CurrentOperation() const { return current_; }

  // The platform's names, as the list of operations writes them.
  using DWORD = plat::DWORD;
  using FindHandle = plat::FindHandle;
  using FindData = plat::FindData;
  using FileGuard = plat::FileGuard;
  using SYSTEMTIME = plat::SYSTEMTIME;
  using FileIdentity = plat::FileIdentity;
  using Argument = plat::Argument;

  // Each operation, counted or passed on as sweep_os.cpp says.
#define VX_OPERATION(result, name, parameters, arguments) \
  result name parameters override;
#include "platform/operations.def"

 private:
  // Counts one operation. Returns true when it is to fail, after leaving
  // `code` as the last-error value.
  bool Fails(const char* operation, plat::DWORD code);

  plat::Os* inner_;
  Fault fault_;
  int n_;
  int count_ = 0;
  std::string current_;
  bool interrupted_ = false;
  std::vector<plat::DWORD> codes_;
  std::vector<std::string> names_;
  // Work files that took a profile's place: deleting one cannot fail, as
  // nothing is left to delete.
  std::vector<std::string> consumed_;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_FILES_SWEEP_OS_H
