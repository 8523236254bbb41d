// The allocation sweep: the same scenarios as the fault sweep, the n-th
// allocation the program makes throwing std::bad_alloc, for n = 1, 2, ...
// until a run makes fewer than n. Running out of memory must fail the file
// with ERROR_NOT_ENOUGH_MEMORY and undo it like every other failure, and
// never end the run. This program replaces the global operator new
// (failing_new.cpp), so it is a test program of its own.
#include <gtest/gtest.h>

#include <string>

#include "files/failing_new.h"
#include "files/sweep_harness.h"
#include "files/test_os.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

using test::SweepFault;
using test::SweepScenario;

class AllocationSweep : public testing::TestWithParam<SweepScenario> {};

TEST_P(AllocationSweep, EachAllocationFailingAlone) {
  const SweepScenario& scenario = GetParam();
  test::WindowsDeleteRuleOs os;
  test::InstalledOs installed(&os);
  test::FailAllocation(0);
  const test::SweepReference reference =
      test::MakeReference(scenario, test::ArmAllocations);
  const long whole_run = test::CountedAllocations();
  ASSERT_GT(whole_run, 0) << "the program's allocations are not counted";

  long n = 1;
  for (;; ++n) {
    test::ScratchDir dir;
    test::PrepareFiles(scenario);
    test::FailAllocation(n);
    const test::SweepRun run = test::RunScenario(scenario, test::ArmAllocations);
    test::FailAllocation(0);
    const bool reached = test::CountedAllocations() >= n;
    test::CheckAfterRun(
        scenario, reference, run,
        {SweepFault::Kind::kFailOnce,
         reached ? std::vector<plat::DWORD>{plat::ERROR_NOT_ENOUGH_MEMORY}
                 : std::vector<plat::DWORD>{},
         "allocation " + std::to_string(n) + " failing"});
    // A run may make one allocation fewer than the reference, or one more:
    // the set of handled files gains no entry when the file system gives a
    // new file the number of one replaced earlier in the run. So the sweep
    // goes on over such a run, up to the reference's last allocation.
    if ((!reached && n > whole_run) || HasFailure()) break;
  }
  EXPECT_GT(n, whole_run) << "not every allocation was failed once";
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, AllocationSweep, testing::ValuesIn(test::SweepScenarios()),
    [](const testing::TestParamInfo<SweepScenario>& info) {
      return test::TestNameOf(info.param);
    });

}  // namespace
}  // namespace vx
