/*
 * Checks how StopRequested, ContinueRun and FinishRun end a run early: once for an interruption
 * reported by the platform layer, and once for a standard output whose writes fail.
 * StopRequestTest installs a SignalledOs and turns on FLAG_DEBUG so the 'Dbg:' lines appear, then
 * clears both afterwards. All messages go to standard error, which StreamCapture collects.
 */
#include "diag/stop_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "cli/driver.h"
#include "diag/run_flags.h"
#include "platform/platform.h"
#include "support/stream_capture.h"

namespace vx {
namespace {

// Reports the signal the test sets as the request to stop.
class SignalledOs : public plat::Os {
 public:
  int InterruptSignal() override { return signal; }
  // A signal of 0 means no interruption, and the name is given only while a signal is set.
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
  // Without a stop request, FinishRun passes the given exit code through.
  EXPECT_EQ(EXIT_SOME_FAILED, FinishRun(EXIT_SOME_FAILED, {3, 1, "b.DP"}));

  os_.signal = 15;
  plat::SetLastError(0);
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(0, ContinueRun(OutputCheck::kSeenSoFar));
  EXPECT_EQ(plat::ERROR_OPERATION_ABORTED, plat::GetLastError());
  // An interruption replaces the exit code with 128 plus the signal number, here 143. The message
  // names the next file, which was left unchanged.
  EXPECT_EQ(128 + 15, FinishRun(EXIT_ALL_DONE, {3, 1, "b.DP"}));
  // Nothing left: the stop came after the last file.
  EXPECT_EQ(128 + 15, FinishRun(EXIT_ALL_DONE, {3, 3, nullptr}));

  const test::CapturedStreams streams = capture.Finish();
  EXPECT_EQ(
      "Dbg: ERROR:3e3  Stopped: the run was interrupted.\n"
      "vextor: stopped by SIGTERM after 1 of 3 files; b.DP and the files "
      "after it were not changed\n"
      "vextor: stopped by SIGTERM after 3 of 3 files\n",
      streams.err);
  EXPECT_EQ("", streams.out);
}

// Points standard output at a descriptor that fails every write: the full
// device on POSIX, a pipe without a reader on Windows.
class BrokenStandardOutput {
 public:
  BrokenStandardOutput() {
    // Flushed first so that output already buffered reaches the real standard output, not the
    // broken one.
    std::fflush(stdout);
    saved_ = dup(1);
#ifdef _WIN32
    int ends[2] = {-1, -1};
    if (_pipe(ends, 4096, _O_BINARY) == 0) {
      _close(ends[0]);
      dup2(ends[1], 1);
      _close(ends[1]);
    }
#else
    // Writes to /dev/full fail with 'No space left on device', the text the last check expects.
    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
      dup2(full, 1);
      close(full);
    }
#endif
  }
  ~BrokenStandardOutput() {
    // The failed writes leave stdout's error indicator set, so it is cleared before later tests
    // check the stream.
    std::clearerr(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::clearerr(stdout);
  }
  BrokenStandardOutput(const BrokenStandardOutput&) = delete;
  BrokenStandardOutput& operator=(const BrokenStandardOutput&) = delete;

 private:
  int saved_;
};

TEST_F(StopRequestTest, AFailedStandardOutputStopsTheRunWithOneLine) {
  test::StreamCapture capture;
  {
    BrokenStandardOutput broken;
    // Held in the stream's buffer: not tried, so not failed, yet.
    std::fputs("  Box1 = head,1,2,3,4,5,6\n", stdout);
    // kSeenSoFar only looks at failures already met, and the line is still buffered, so the run
    // continues.
    EXPECT_EQ(1, ContinueRun(OutputCheck::kSeenSoFar));
    EXPECT_FALSE(StopRequested());

    plat::SetLastError(0);
    // kFlushFirst pushes the buffer out, meets the failure, and stops the run.
    EXPECT_EQ(0, ContinueRun(OutputCheck::kFlushFirst));
    EXPECT_EQ(plat::ERROR_OPERATION_ABORTED, plat::GetLastError());
    EXPECT_EQ(0, ContinueRun(OutputCheck::kSeenSoFar));
    EXPECT_TRUE(StopRequested());
    // A failed standard output turns a clean finish into EXIT_SOME_FAILED rather than a signal
    // code.
    EXPECT_EQ(EXIT_SOME_FAILED, FinishRun(EXIT_ALL_DONE, {2, 1, "b.DP"}));
  }
  const test::CapturedStreams streams = capture.Finish();
  const std::string stopped =
      "Dbg: ERROR:3e3  Stopped: standard output cannot be written.\n";
  const std::string failed = "vextor: cannot write to standard output";
  const std::string count = "; stopped after 1 of 2 files\n";
  ASSERT_EQ(0u, streams.err.find(stopped + stopped + failed)) << streams.err;
  const std::string reason = streams.err.substr((stopped + stopped + failed).size());
  ASSERT_TRUE(reason.ends_with(count)) << reason;
  // The system's error text must not split the report across more than one line.
  EXPECT_EQ(1, std::count(reason.begin(), reason.end(), '\n')) << reason;
#ifndef _WIN32
  EXPECT_EQ(": No space left on device" + count, reason);
#endif
}

}  // namespace
}  // namespace vx
