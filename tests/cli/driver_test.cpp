// The driver's handling of marked arguments, run in-process: names that lost
// characters to the ANSI code page (the platform marks them, on Windows
// only) and names a pattern listed. Here the marks are set by hand, on every
// platform.
#include "cli/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/getopt.h"
#include "cli/run_flags.h"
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

}  // namespace
}  // namespace vx
