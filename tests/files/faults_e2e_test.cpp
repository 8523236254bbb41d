// Runs that meet the world outside the profiles, through the built program:
// an output that cannot be written (a full device, a reader that goes
// away) and a memory limit. Each case looks at the files afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/backup_names.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/write_bits.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using test::HasWriteBit;
using test::MakeReadOnly;

const std::string kSmall = "[BOXES]\nBox1=hull,1,2,3,4,5,6\n";
const std::string kSmallRescaled =
    "[BOXES]\nBox1=hull,2.00,4.00,6.00,8.00,10.00,12.00\n";
const std::string kCompanion = "collision cache\n";

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

// A profile of about `megabytes` MB: far more output than a pipe holds.
std::string BigProfile(int megabytes) {
  std::string text = "[BOXES]\n";
  const std::string box = ",1.5,2,0.25,10,3.75,-1\n";
  for (int i = 0; text.size() < static_cast<std::size_t>(megabytes) << 20;
       ++i) {
    text += "Box" + std::to_string(i) + "=part " + std::to_string(i) + box;
  }
  return text;
}

// The Windows program runs through a launcher that collects what it writes
// to a pipe in a file and copies it out afterwards: that program never
// meets a reader that goes away. The stream checks it relies on are the
// same code as for a full device, which reaches it directly.
#define SKIP_UNLESS_PIPES_REACH_THE_PROGRAM()                                \
  if (Program().IsWindowsBuild()) {                                         \
    GTEST_SKIP() << "the Windows launcher keeps what the program writes to " \
                    "a pipe in a file, so the program never meets a closed " \
                    "pipe";                                                 \
  }

// The one line on standard error that says standard output failed, why,
// and how many of the files were finished. Windows' C runtime does not
// always say why; the reason is then left out.
void ExpectOutputFailureLine(const std::string& err, const char* reason,
                             const std::string& count) {
  const std::string line = "vextor: cannot write to standard output";
  const std::string stopped = "; stopped after " + count + " files\n";
  if (Program().IsWindowsBuild() && err == line + stopped) return;
  EXPECT_EQ(line + ": " + reason + stopped, err);
}

// Nothing written to a full device reaches anyone: the run fails, and the
// profile, whose listing could not be shown, is left as it was.
TEST(ClosedOutput, AFullDeviceFailsTheRunAndChangesNothing) {
  const struct {
    const char* what;
    Names arguments;
    const char* count;  // of the files finished, of the files named
  } cases[] = {
      {"update", {"TANK.DP"}, "0 of 1"},
      {"update without the banner", {"-nologo", "TANK.DP"}, "0 of 1"},
      {"view only", {"-v", "TANK.DP", "MISSING.DP"}, "0 of 2"},
      {"help", {"-h"}, "0 of 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    dir.Write("TANK.DP", kSmall);
    dir.Write("TANK.CDP", kCompanion);
    test::Redirection options;
    options.output = "/dev/full";

    const test::ProgramRun run = Program().Run(c.arguments, dir.path(), options);

    EXPECT_EQ(1, run.status);
    ExpectOutputFailureLine(run.err, "No space left on device", c.count);
    EXPECT_EQ(kSmall, dir.Read("TANK.DP"));
    EXPECT_EQ((Names{"TANK.CDP", "TANK.DP"}), dir.List());
  }
}

// `vextor ... | head -1`: the reader goes away after the first line. The
// profile being listed or rescaled is undone: a read-only one stays
// read-only, no work file and no backup stay, and the next file is not
// touched.
TEST(ClosedOutput, AReaderThatGoesAwayStopsTheRunCleanly) {
  SKIP_UNLESS_PIPES_REACH_THE_PROGRAM();
  const std::string big = BigProfile(1);
  for (const bool view_only : {true, false}) {
    SCOPED_TRACE(view_only ? "view only" : "update");
    test::ScratchDir dir;
    dir.Write("BIG.DP", big);
    dir.Write("BIG.CDP", kCompanion);
    dir.Write("NEXT.DP", kSmall);
    MakeReadOnly(dir.path() / "BIG.DP");
    Names arguments = {"BIG.DP", "NEXT.DP"};
    if (view_only) arguments.insert(arguments.begin(), "-v");
    test::Redirection options;
    options.close_output_after_first_line = true;

    const test::ProgramRun run = Program().Run(arguments, dir.path(), options);

    EXPECT_EQ(1, run.status);
    EXPECT_EQ("Vextor Damage Profile Scaling Utility  Version 1.0.0.9148\n",
              run.out);
    ExpectOutputFailureLine(run.err, "Broken pipe", "0 of 2");
    EXPECT_EQ(big, dir.Read("BIG.DP"));
    EXPECT_FALSE(HasWriteBit(dir.path() / "BIG.DP"));
    EXPECT_EQ(kSmall, dir.Read("NEXT.DP"));
    EXPECT_EQ((Names{"BIG.CDP", "BIG.DP", "NEXT.DP"}), dir.List());
  }
}

// A profile too big for the memory the program may use fails with code 8
// and leaves nothing; the run goes on and rescales the next one.
TEST(OutOfMemory, ATooBigProfileFailsAloneAndLeavesNothing) {
#if defined(VEXTOR_PROGRAM_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so "
                  "no address-space limit can be set on this build; the "
                  "native build without sanitizers runs this test";
#endif
  if (Program().IsWindowsBuild()) {
    GTEST_SKIP() << "an address-space limit on the Windows emulator is no "
                    "memory limit on the Windows program; the allocation "
                    "sweep covers running out of memory on that build";
  }
  test::ScratchDir dir;
  // Larger than the limit itself: it cannot be held in memory, whatever
  // the way it is read.
  const std::string big = BigProfile(40);
  dir.Write("BIG.DP", big);
  dir.Write("BIG.CDP", kCompanion);
  dir.Write("SMALL.DP", kSmall);
  const test::ProgramRunner limited = Program().Through(
      {"prlimit", "--as=" + std::to_string(32 << 20), "--"}, "");

  const test::ProgramRun run =
      limited.Run({"-nologo", "BIG.DP", "SMALL.DP"}, dir.path());

  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ(
      "BIG.DP:\n"
      "ERROR:8  Processing failed for BIG.DP\n"
      "SMALL.DP:\n"
      "  Box1 = hull,1,2,3,4,5,6\n"
      "          hull,2.00,4.00,6.00,8.00,10.00,12.00\n",
      run.out);
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(big == dir.Read("BIG.DP"));  // not printed: 40 MB
  EXPECT_EQ(kCompanion, dir.Read("BIG.CDP"));
  EXPECT_EQ(kSmallRescaled, dir.Read("SMALL.DP"));
  const Names names = dir.List();
  ASSERT_EQ(4u, names.size()) << "a backup or work file of BIG.DP is left";
  EXPECT_EQ(kSmall, dir.Read(test::BackupsIn(names, "SMALL", ".DP").at(0)));
}

}  // namespace
}  // namespace vx
