// The driver run in-process: its handling of marked arguments (names that
// lost characters to the ANSI code page, which the platform marks on
// Windows only, and names a pattern listed; here the marks are set by hand,
// on every platform), the line that tells how far a stopped run got, and
// the status a run ends with.
#include "cli/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/getopt.h"
#include "diag/run_flags.h"
#include "platform/platform.h"
#include "support/broken_output.h"
#include "support/scratch_dir.h"
#include "support/stream_capture.h"

namespace vx {
namespace {

const std::string kProfile =
    "[BOXES]\n"
    "Box1=hull,1,2,3,4,5,6\n";

class UnrepresentableArgumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunFlags = 0;
    ResetOptionScannerForTesting();
    dir_.Write("X.DP", kProfile);
  }
  void TearDown() override {
    RunFlags = 0;
    ResetOptionScannerForTesting();
  }

  // Runs the driver in-process; what it printed is left in `streams_`.
  int Run(const std::vector<ExpandedArgument>& arguments) {
    test::StreamCapture capture;
    const int status = RunVextor(arguments);
    streams_ = capture.Finish();
    return status;
  }

  // The directory holds X.DP alone, as it was.
  void ExpectUntouched() {
    EXPECT_EQ(dir_.List(), std::vector<std::string>{"X.DP"});
    EXPECT_EQ(dir_.Read("X.DP"), kProfile);
  }

  test::ScratchDir dir_;
  test::CapturedStreams streams_;
};

// "?.DP" is what is left of a name such as "Ж.DP"; searched as a pattern it
// would match X.DP and rescale it.
TEST_F(UnrepresentableArgumentTest, FileNameFailsWithoutTouchingAnything) {
  EXPECT_EQ(Run({{"vextor", false},
                 {"-nologo", false},
                 {"-x", false},
                 {"?.DP", true}}),
            1);
  EXPECT_EQ(streams_.out, "ERROR:459  Processing failed for ?.DP\n");
  EXPECT_EQ(streams_.err,
            "Dbg: ERROR:459  The name holds characters the code page cannot "
            "represent.\n");
  ExpectUntouched();
}

TEST_F(UnrepresentableArgumentTest, NextFileIsStillProcessed) {
  EXPECT_EQ(Run({{"vextor", false},
                 {"-nologo", false},
                 {"?.DP", true},
                 {"X.DP", false}}),
            1);
  EXPECT_EQ(streams_.out.rfind("ERROR:459  Processing failed for ?.DP\n"
                               "X.DP:\n",
                               0),
            0u)
      << streams_.out;
  EXPECT_EQ(dir_.Read("X.DP"),
            "[BOXES]\nBox1=hull,2.00,4.00,6.00,8.00,10.00,12.00\n");
}

// Each lost character of an option reads as '?', the letter of -?; the run
// must not end as if usage had been asked for.
TEST_F(UnrepresentableArgumentTest, OptionEndsTheRunAsABadCommand) {
  for (const char* option : {"-?", "-x?", "-s?"}) {
    SCOPED_TRACE(option);
    ResetOptionScannerForTesting();  // a fresh scan for each case
    EXPECT_EQ(Run({{"vextor", false}, {option, true}, {"X.DP", false}}), 87);
    EXPECT_EQ(streams_.out,
              std::string("ERROR:459  The option holds characters the code "
                          "page cannot represent: ") +
                  option + "\n");
    ExpectUntouched();
  }
}

// A name a pattern listed ("?.DP" may be a file's name on POSIX) that is
// gone by the time it comes to be processed fails as missing: searched as
// a pattern it would rescale X.DP, which nobody named.
using ListedArgumentTest = UnrepresentableArgumentTest;

TEST_F(ListedArgumentTest, GoneNameFailsWithoutTouchingAnything) {
  EXPECT_EQ(Run({{"vextor", false}, {"-nologo", false}, {"?.DP", false, true}}),
            1);
  EXPECT_EQ(streams_.out, "ERROR:2  Processing failed for ?.DP\n");
  ExpectUntouched();
}

// Asks the run to stop (SIGTERM) at a chosen point of the work on one file:
// once its backup is made, so that it is undone, or once it was replaced,
// so that it is finished.
class StoppingOs : public plat::Os {
 public:
  int InterruptSignal() override { return stopped ? 15 : 0; }
  const char* InterruptName() override { return stopped ? "SIGTERM" : nullptr; }
  int CopyFileA(const char* source, const char* target,
                int fail_if_exists) override {
    const int copied = Os::CopyFileA(source, target, fail_if_exists);
    // The backup is the copy that never overwrites.
    if (fail_if_exists != 0 && after_backup_of == source) stopped = true;
    return copied;
  }
  int ReplaceFileContents(const char* source, const char* target) override {
    const int replaced = Os::ReplaceFileContents(source, target);
    if (after_replacing == target) stopped = true;
    return replaced;
  }
  std::string after_backup_of;
  std::string after_replacing;
  bool stopped = false;
};

// The files finished (succeeded, failed or left out) are counted, and the
// first one not finished is named: the file at hand when it was undone,
// the next one when it was replaced already. A backup whose profile is
// named too counts as finished, left out.
TEST(StoppedRun, SaysHowFarItGot) {
  const std::string backup = "a.Z20261213041935.DP";
  const std::string rest = " and the files after it were not changed\n";
  const struct {
    const char* after_backup_of;
    const char* after_replacing;
    std::string line;
    std::vector<std::string> changed;
  } cases[] = {
      {"", "a.DP",
       "vextor: stopped by SIGTERM after 1 of 4 files; " + backup + rest,
       {"a.DP"}},
      {"b.DP", "",
       "vextor: stopped by SIGTERM after 2 of 4 files; b.DP" + rest,
       {"a.DP"}},
      {"", "b.DP",
       "vextor: stopped by SIGTERM after 3 of 4 files; c.DP" + rest,
       {"a.DP", "b.DP"}},
      {"", "c.DP", "vextor: stopped by SIGTERM after 4 of 4 files\n",
       {"a.DP", "b.DP", "c.DP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    test::ScratchDir dir;
    for (const char* name : {"a.DP", "b.DP", "c.DP"}) dir.Write(name, kProfile);
    dir.Write(backup, kProfile);
    StoppingOs os;
    os.after_backup_of = c.after_backup_of;
    os.after_replacing = c.after_replacing;
    plat::Os* const previous = plat::InstallOs(&os);
    RunFlags = 0;
    ResetOptionScannerForTesting();
    test::StreamCapture capture;
    const int status = RunVextor(
        {{"vextor", false}, {"-nologo", false}, {"a.DP", false},
         {backup, false}, {"b.DP", false}, {"c.DP", false}});
    const test::CapturedStreams streams = capture.Finish();
    plat::InstallOs(previous);

    EXPECT_EQ(128 + 15, status);
    EXPECT_EQ(c.line, streams.err);
    for (const char* name : {"a.DP", "b.DP", "c.DP"}) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(),
                                     name) != c.changed.end();
      EXPECT_EQ(changed, dir.Read(name) != kProfile) << name;
    }
    EXPECT_EQ(kProfile, dir.Read(backup));
  }
  RunFlags = 0;
  ResetOptionScannerForTesting();
}

// Reports SIGTERM as the request to stop while `stopped` is set.
class SignalledOs : public plat::Os {
 public:
  int InterruptSignal() override { return stopped ? 15 : 0; }
  const char* InterruptName() override { return stopped ? "SIGTERM" : nullptr; }
  bool stopped = false;
};

// A run ends with the status its files earned unless something stopped it:
// then with 128 + the signal of a request to stop, or EXIT_SOME_FAILED once
// standard output failed, each told in one line.
TEST(FinishRun, StatusSaysWhatStoppedTheRun) {
  SignalledOs os;
  plat::Os* const previous = plat::InstallOs(&os);
  test::StreamCapture capture;
  EXPECT_EQ(EXIT_SOME_FAILED, FinishRun(EXIT_SOME_FAILED, {3, 1, "b.DP"}));
  EXPECT_EQ(EXIT_ALL_DONE, FinishRun(EXIT_ALL_DONE, {3, 3, nullptr}));
  EXPECT_EQ("", capture.Finish().err);

  test::StreamCapture interrupted;
  os.stopped = true;
  EXPECT_EQ(128 + 15, FinishRun(EXIT_ALL_DONE, {3, 1, "b.DP"}));
  // Every file finished: none is named as not changed.
  EXPECT_EQ(128 + 15, FinishRun(EXIT_SOME_FAILED, {3, 3, "c.DP"}));
  EXPECT_EQ(
      "vextor: stopped by SIGTERM after 1 of 3 files; b.DP and the files "
      "after it were not changed\n"
      "vextor: stopped by SIGTERM after 3 of 3 files\n",
      interrupted.Finish().err);

  os.stopped = false;
  test::StreamCapture failed;
  {
    test::BrokenStandardOutput broken;
    std::fputs("  Box1 = head,1,2,3,4,5,6\n", stdout);
    EXPECT_EQ(EXIT_SOME_FAILED, FinishRun(EXIT_ALL_DONE, {2, 1, "b.DP"}));
  }
  const std::string err = failed.Finish().err;
  EXPECT_TRUE(err.starts_with("vextor: cannot write to standard output")) << err;
  EXPECT_TRUE(err.ends_with("; stopped after 1 of 2 files\n")) << err;
  EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
  plat::InstallOs(previous);
}

}  // namespace
}  // namespace vx
