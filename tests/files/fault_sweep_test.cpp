// The counted fault sweep: each scenario runs again and again, the n-th
// platform operation failing (or the run interrupted during it) for
// n = 1, 2, ... until a run no longer comes to its n-th operation. After
// every run the files and the reports must be as sweep_harness.h says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/sweep_harness.h"
#include "files/sweep_os.h"
#include "files/test_os.h"

namespace vx {
namespace {

using test::SweepFault;
using test::SweepOs;
using test::SweepScenario;

SweepFault::Kind KindOf(SweepOs::Fault fault) {
  switch (fault) {
    case SweepOs::Fault::kFailOnce:
      return SweepFault::Kind::kFailOnce;
    case SweepOs::Fault::kFailFromN:
      return SweepFault::Kind::kFailFromN;
    case SweepOs::Fault::kInterrupt:
      return SweepFault::Kind::kInterrupt;
    case SweepOs::Fault::kNone:
      break;
  }
  return SweepFault::Kind::kNone;
}

// A run's platform: the n-th operation faulted on top of `inner`, which is
// the same for every run.
class OperationPlatform final : public test::SweepPlatform {
 public:
  OperationPlatform(plat::Os* inner, SweepOs::Fault fault, int n)
      : os_(inner, fault, n), n_(n) {}
  plat::Os& os() override { return os_; }
  int Count() const override { return os_.Count(); }
  bool Reached() const override { return os_.Reached(); }
  SweepFault Seen() const override {
    SweepFault seen{KindOf(os_.fault()), os_.FailedCodes(),
                    "fault at operation " + std::to_string(n_)};
    if (os_.fault() == SweepOs::Fault::kInterrupt) {
      if (os_.Reached()) seen.codes = {plat::ERROR_OPERATION_ABORTED};
    } else {
      seen.description += ": " + os_.FailedOperations();
    }
    return seen;
  }

 private:
  SweepOs os_;
  int n_;
};

// Sweeps `fault` over every operation of the scenario. Returns the n at
// which the sweep ended: one more than the operations of the last run.
int Sweep(const SweepScenario& scenario, SweepOs::Fault fault,
          int* operations) {
  // As on Windows, a read-only backup cannot be deleted as it is.
  test::WindowsDeleteRuleOs inner;
  return test::SweepSteps(
      scenario,
      [&](int n) {
        return std::make_unique<OperationPlatform>(
            &inner, n == 0 ? SweepOs::Fault::kNone : fault, n);
      },
      operations);
}

class FaultSweep : public testing::TestWithParam<SweepScenario> {};

TEST_P(FaultSweep, EachOperationFailingAlone) {
  int operations = 0;
  const int end = Sweep(GetParam(), SweepOs::Fault::kFailOnce, &operations);
  // Every operation of a whole run was failed once.
  EXPECT_EQ(operations + 1, end);
  // A view only finds, holds and reads the file; an update makes and
  // replaces files besides.
  EXPECT_GE(operations, GetParam().view_only ? 5 : 10)
      << "the count misses the transaction's steps";
}

// A disk that dies: the undo fails too, yet the profile is never
// half-written and the code told is the failing step's.
TEST_P(FaultSweep, EveryOperationFailingFromOneOn) {
  int operations = 0;
  Sweep(GetParam(), SweepOs::Fault::kFailFromN, &operations);
}

TEST_P(FaultSweep, InterruptedDuringEachOperation) {
  int operations = 0;
  const int end = Sweep(GetParam(), SweepOs::Fault::kInterrupt, &operations);
  EXPECT_GT(end, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, FaultSweep, testing::ValuesIn(test::SweepScenarios()),
    [](const testing::TestParamInfo<SweepScenario>& info) {
      return test::TestNameOf(info.param);
    });

}  // namespace
}  // namespace vx
