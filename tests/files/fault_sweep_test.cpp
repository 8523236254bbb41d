// The counted fault sweep: each scenario runs again and again, the n-th
// platform operation failing (or the run interrupted during it) for
// n = 1, 2, ... until a run no longer comes to its n-th operation. After
// every run the files and the reports must be as sweep_harness.h says.
#include <gtest/gtest.h>

#include <string>

#include "files/sweep_harness.h"
#include "files/sweep_os.h"
#include "files/test_os.h"
#include "support/scratch_dir.h"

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

// What the run met of the fault.
SweepFault FaultSeen(const SweepOs& os, int n) {
  SweepFault seen{KindOf(os.fault()), os.FailedCodes(),
                  "fault at operation " + std::to_string(n)};
  if (os.fault() == SweepOs::Fault::kInterrupt) {
    if (os.Reached()) seen.codes = {plat::ERROR_OPERATION_ABORTED};
  } else {
    seen.description += ": " + os.FailedOperations();
  }
  return seen;
}

// Sweeps `fault` over every operation of the scenario. Returns the n at
// which the sweep ended: one more than the operations of the last run.
int Sweep(const SweepScenario& scenario, SweepOs::Fault fault,
          int* operations) {
  // As on Windows, a read-only backup cannot be deleted as it is.
  test::WindowsDeleteRuleOs inner;
  test::SweepReference reference;
  {
    SweepOs os(&inner, SweepOs::Fault::kNone, 0);
    test::InstalledOs installed(&os);
    reference = test::MakeReference(scenario);
    *operations = os.Count();
  }
  for (int n = 1;; ++n) {
    test::ScratchDir dir;
    test::PrepareFiles(scenario);
    SweepOs os(&inner, fault, n);
    test::SweepRun run;
    {
      test::InstalledOs installed(&os);
      run = test::RunScenario(scenario);
    }
    test::CheckAfterRun(scenario, reference, run, FaultSeen(os, n));
    // One broken invariant is told once, not for every later n.
    if (!os.Reached() || testing::Test::HasFailure()) return n;
  }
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
