/*
 * Checks how a run learns it must stop, from a signal the SignalledOs reports or from standard
 * output that cannot be written, and what it writes on standard error about it. ContinueRun
 * answers 1 to go on and 0 to stop, setting ERROR_OPERATION_ABORTED as the last error, and
 * StopRequested stays true afterwards. The fixture sets FLAG_DEBUG so the Dbg lines show.
 */
#include "diag/stop_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "diag/run_flags.h"
#include "platform/platform.h"
#include "support/broken_output.h"
#include "support/stream_capture.h"

namespace vx {
namespace {

// Reports the signal the test sets as the request to stop.
class SignalledOs : public plat::Os {
 public:
  int InterruptSignal() override { return signal; }
  // No name is given while no signal is set.
  const char* InterruptName() override { return signal != 0 ? name : nullptr; }
  int signal = 0;
  const char* name = "SIGTERM";
};

class StopRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::InstallOs(&os_);
    RunFlags = FLAG_DEBUG;
  }
  void TearDown() override {
    plat::InstallOs(nullptr);
    RunFlags = 0;
  }
  SignalledOs os_;
};

TEST_F(StopRequestTest, AnInterruptionStopsTheRunWithItsSignal) {
  test::StreamCapture capture;
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(1, ContinueRun(OutputCheck::kFlushFirst));

  os_.signal = 15;
  // Cleared so the next check proves ContinueRun set the error itself.
  plat::SetLastError(0);
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(0, ContinueRun(OutputCheck::kSeenSoFar));
  EXPECT_EQ(plat::ERROR_OPERATION_ABORTED, plat::GetLastError());
  // One of three files done and b.DP next, so the line names b.DP as the first file left
  // unchanged.
  ReportInterruption(1, 3, "b.DP");
  // Nothing left: the stop came after the last file.
  ReportInterruption(3, 3, nullptr);

  const test::CapturedStreams streams = capture.Finish();
  EXPECT_EQ(
      "Dbg: ERROR:3e3  Stopped: the run was interrupted.\n"
      "vextor: stopped by SIGTERM after 1 of 3 files; b.DP and the files "
      "after it were not changed\n"
      "vextor: stopped by SIGTERM after 3 of 3 files\n",
      streams.err);
  EXPECT_EQ("", streams.out);
}

TEST_F(StopRequestTest, AFailedStandardOutputStopsTheRunWithOneLine) {
  test::StreamCapture capture;
  {
    test::BrokenStandardOutput broken;
    // Held in the stream's buffer: not tried, so not failed, yet.
    std::fputs("  Box1 = head,1,2,3,4,5,6\n", stdout);
    // kSeenSoFar only looks at failures already met, so with the line still buffered the run goes
    // on.
    EXPECT_EQ(1, ContinueRun(OutputCheck::kSeenSoFar));
    EXPECT_FALSE(StopRequested());

    plat::SetLastError(0);
    // kFlushFirst pushes the buffer out, meets the failure and stops; this refusal and the next
    // each write a Dbg line, hence the stopped text twice below.
    EXPECT_EQ(0, ContinueRun(OutputCheck::kFlushFirst));
    EXPECT_EQ(plat::ERROR_OPERATION_ABORTED, plat::GetLastError());
    EXPECT_EQ(0, ContinueRun(OutputCheck::kSeenSoFar));
    EXPECT_TRUE(StopRequested());
    EXPECT_EQ(0, FlushStandardOutput());
    ReportOutputFailure(1, 2);
  }
  const test::CapturedStreams streams = capture.Finish();
  const std::string stopped =
      "Dbg: ERROR:3e3  Stopped: standard output cannot be written.\n";
  const std::string failed = "vextor: cannot write to standard output";
  const std::string count = "; stopped after 1 of 2 files\n";
  ASSERT_EQ(0u, streams.err.find(stopped + stopped + failed)) << streams.err;
  const std::string reason = streams.err.substr((stopped + stopped + failed).size());
  ASSERT_TRUE(reason.ends_with(count)) << reason;
  // The system's reason and the file count share one line, ended by its only newline.
  EXPECT_EQ(1, std::count(reason.begin(), reason.end(), '\n')) << reason;
#ifndef _WIN32
  EXPECT_EQ(": No space left on device" + count, reason);
#endif
}

}  // namespace
}  // namespace vx
