// The fault sweep's scenarios again, one level down (POSIX): each runs
// again and again with the n-th system call of the platform layer failing
// (EIO), alone or with every call after it, for n = 1, 2, ... until a run no
// longer makes its n-th call. After every run the files and the reports must
// be as sweep_harness.h says: where a call fails after the profile was
// replaced (the flush of its directory, a close, the companion's deletion),
// the profile is new and the run reports what the operation reports.
#include <errno.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "files/sweep_harness.h"
#include "files/sweep_os.h"
#include "files/test_os.h"
#include "platform/posix/posix_internal.h"
#include "support/system_call_os.h"

namespace vx {
namespace {

using test::SweepFault;
using test::SweepOs;
using test::SweepScenario;

// The system as the platform layer calls it, with the n-th call failing
// (or every call from the n-th on), as a failing disk or kernel would fail
// it. A call that gives something back (a descriptor closed, a directory
// stream) still gives it back when it fails, as the system's does.
class FailingCalls final : public plat::posix::SystemCalls {
 public:
  // `operations` tells which platform operation a call belongs to.
  FailingCalls(SweepFault::Kind kind, int n, const SweepOs* operations)
      : kind_(kind), n_(n), operations_(operations) {}

  bool Reached() const { return count_ >= n_; }
  int Count() const { return count_; }

  // The codes a run may report for the calls that failed: the code of the
  // failure itself, and ERROR_FILE_NOT_FOUND for a call that failed while a
  // file was looked for (the search tells no other reason, by contract).
  std::vector<plat::DWORD> Codes() const {
    std::vector<plat::DWORD> codes;
    for (const Failure& failure : failed_) {
      codes.push_back(plat::posix::CodeFromErrno(EIO));
      if (failure.operation == "FindFirstFileA") {
        codes.push_back(plat::ERROR_FILE_NOT_FOUND);
      }
    }
    return codes;
  }

  std::string Description() const {
    std::string text = "system call " + std::to_string(n_) + " failing:";
    for (const Failure& failure : failed_) {
      text += " " + failure.call + " (" + std::to_string(failure.count) +
              ", in " + failure.operation + ")";
    }
    return text;
  }

#define VX_SYSTEM_CALL(result, name, parameters, arguments) \
  result name parameters override {                        \
    if (!Fails(#name)) return SystemCalls::name arguments;  \
    if (GivesBack(#name)) SystemCalls::name arguments;      \
    errno = EIO;                                            \
    return FailureOf<result>();                             \
  }
#include "platform/posix/system_calls.def"

 private:
  struct Failure {
    std::string call;
    std::string operation;
    int count;
  };

  template <typename Result>
  static Result FailureOf() {
    if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else {
      return static_cast<Result>(-1);
    }
  }

  static bool GivesBack(std::string_view call) {
    return call == "close" || call == "closedir";
  }

  bool Fails(const char* call) {
    ++count_;
    const bool due = kind_ == SweepFault::Kind::kFailOnce    ? count_ == n_
                     : kind_ == SweepFault::Kind::kFailFromN ? count_ >= n_
                                                             : false;
    if (due) failed_.push_back({call, operations_->CurrentOperation(), count_});
    return due;
  }

  SweepFault::Kind kind_;
  int n_;
  const SweepOs* operations_;
  int count_ = 0;
  std::vector<Failure> failed_;
};

// The platform of one run: a fresh Os (nothing held, nothing read yet, so
// that every run makes the same calls) with the failing calls, under a
// SweepOs that fails nothing and tells which operation runs.
class SystemCallPlatform final : public test::SweepPlatform {
 public:
  SystemCallPlatform(SweepFault::Kind kind, int n)
      : calls_(kind, n, &operations_),
        inner_(&calls_),
        operations_(&inner_, SweepOs::Fault::kNone, 0),
        kind_(kind) {}
  plat::Os& os() override { return operations_; }
  int Count() const override { return calls_.Count(); }
  bool Reached() const override { return calls_.Reached(); }
  SweepFault Seen() const override {
    return {kind_, calls_.Reached() ? calls_.Codes() : std::vector<plat::DWORD>{},
            calls_.Description()};
  }

 private:
  FailingCalls calls_;
  // As on Windows, a read-only backup cannot be deleted as it is.
  test::SystemCallOs<test::WindowsDeleteRuleOs> inner_;
  SweepOs operations_;
  SweepFault::Kind kind_;
};

// Sweeps `kind` over every system call of the scenario. Returns the n at
// which the sweep ended: one more than the calls of the last run.
int Sweep(const SweepScenario& scenario, SweepFault::Kind kind, int* calls) {
  return test::SweepSteps(
      scenario,
      [kind](int n) {
        return std::make_unique<SystemCallPlatform>(
            n == 0 ? SweepFault::Kind::kNone : kind, n);
      },
      calls);
}

class SystemCallSweep : public testing::TestWithParam<SweepScenario> {};

TEST_P(SystemCallSweep, EachCallFailingAlone) {
  int calls = 0;
  const int end = Sweep(GetParam(), SweepFault::Kind::kFailOnce, &calls);
  // Every call of a whole run was failed once.
  EXPECT_EQ(calls + 1, end);
  EXPECT_GE(calls, GetParam().view_only ? 5 : 30)
      << "the count misses the operations' system calls";
}

// A disk that dies: the undo fails too, yet the profile is never
// half-written and the code told is the failing call's.
TEST_P(SystemCallSweep, EveryCallFailingFromOneOn) {
  int calls = 0;
  Sweep(GetParam(), SweepFault::Kind::kFailFromN, &calls);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, SystemCallSweep, testing::ValuesIn(test::SweepScenarios()),
    [](const testing::TestParamInfo<SweepScenario>& info) {
      return test::TestNameOf(info.param);
    });

}  // namespace
}  // namespace vx
