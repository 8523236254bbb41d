// Names in another script, through the built program. On Windows every name
// the program handles is in the ANSI code page (1252 under Wine); a name
// that the page cannot hold must fail as itself and never turn into a
// pattern or a look-alike that names another file. On POSIX a name is its
// bytes, and these names are files like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

using Names = std::vector<std::string>;

const std::string kProfile = "[BOXES]\nBox1=hull,1,2,3,4,5,6\n";
const std::string kDoubled =
    "[BOXES]\nBox1=hull,2.00,4.00,6.00,8.00,10.00,12.00\n";

// Cyrillic Zhe, in no form in code page 1252.
const std::string kZhe = "\xd0\x96";
// a with macron: 1252 lacks it, and the system's conversion makes it "a".
const std::string kAMacron = "\xc4\x81";

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

bool IsBackup(const std::string& name) {
  return name.find(".Z20") != std::string::npos;
}

class CodePageTest : public ::testing::Test {
 protected:
  test::ProgramRun Run(const Names& arguments) {
    return Program().Run(arguments, dir_.path());
  }

  Names Backups() const {
    Names backups;
    for (const std::string& name : dir_.List()) {
      if (IsBackup(name)) backups.push_back(name);
    }
    return backups;
  }

  test::ScratchDir dir_;
};

// The argument as typed names a file that exists, and what the code page
// would make of it names another one.
TEST_F(CodePageTest, NameOutsideTheCodePageNeverReachesAnotherFile) {
  struct Case {
    std::string typed;
    std::string other;  // what the lost character would turn the name into
  };
  const Case cases[] = {
      {kZhe + ".DP", "X.DP"},       // "?.DP", a pattern that matches X.DP
      {kAMacron + ".DP", "a.DP"},   // the look-alike "a.DP"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    test::ScratchDir dir;
    dir.Write(c.typed, kProfile);
    dir.Write(c.other, kProfile);
    const test::ProgramRun run =
        Program().Run({"-nologo", c.typed}, dir.path());
    EXPECT_EQ(dir.Read(c.other), kProfile);
    if (Program().IsWindowsBuild()) {
      EXPECT_EQ(run.out, "ERROR:459  Processing failed for ?.DP\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(dir.Read(c.typed), kProfile);
      EXPECT_EQ(dir.List().size(), 2u);
    } else {
      EXPECT_EQ(run.out.rfind(c.typed + ":\n", 0), 0u) << run.out;
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(dir.Read(c.typed), kDoubled);
    }
    EXPECT_EQ(run.err, "");
  }
}

// The run goes on after the refused name, and the option letters before it
// still count.
TEST_F(CodePageTest, TheRunGoesOnWithTheNextFile) {
  dir_.Write("X.DP", kProfile);
  const test::ProgramRun run =
      Run({"-nologo", "-v", kZhe + ".DP", "X.DP"});
  const std::string listing = "X.DP:\n  Box1 = hull,1,2,3,4,5,6\n";
  if (Program().IsWindowsBuild()) {
    EXPECT_EQ(run.out, "ERROR:459  Processing failed for ?.DP\n" + listing);
  } else {
    EXPECT_EQ(run.out,
              "ERROR:2  Processing failed for " + kZhe + ".DP\n" + listing);
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir_.List(), Names{"X.DP"});
}

// A pattern reaches the entry through a name the program can use (under
// Wine: the short name the volume keeps for it), and each file is rescaled
// once.
TEST_F(CodePageTest, PatternMatchesEveryFileOnce) {
  dir_.Write(kZhe + ".DP", kProfile);
  dir_.Write("X.DP", kProfile);
  const test::ProgramRun run = Run({"-nologo", "*.DP"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir_.Read(kZhe + ".DP"), kDoubled);
  EXPECT_EQ(dir_.Read("X.DP"), kDoubled);
  EXPECT_EQ(Backups().size(), 2u);
  EXPECT_EQ(run.out.find('?'), std::string::npos) << run.out;
}

// Every lost character of an option would read as '?', the letter of -?,
// which ends a run with exit status 0 as if usage had been asked for.
TEST_F(CodePageTest, OptionOutsideTheCodePageIsABadCommand) {
  dir_.Write("X.DP", kProfile);
  const test::ProgramRun run = Run({"-nologo", "-" + kZhe, "X.DP"});
  EXPECT_EQ(run.status, 87);
  if (Program().IsWindowsBuild()) {
    EXPECT_EQ(run.out,
              "ERROR:459  The option holds characters the code page cannot "
              "represent: -?\n");
  }
  EXPECT_EQ(dir_.List(), Names{"X.DP"});
  EXPECT_EQ(dir_.Read("X.DP"), kProfile);
}

}  // namespace
}  // namespace vx
