// Names in another script, through the built program. On Windows every name
// the program handles is in the ANSI code page (1252 under Wine); a name
// that the page cannot hold must fail as itself and never turn into a
// pattern or a look-alike that names another file. On POSIX a name is its
// bytes, and these names are files like any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/posix_tools.h"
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

// A pattern matches every file once. A file whose long name the code page
// cannot hold is refused on Windows, like a name typed so (its companion,
// named after that long name, could not be named), and the run goes on.
TEST_F(CodePageTest, PatternMatchesEveryFileOnce) {
  dir_.Write(kZhe + ".DP", kProfile);
  dir_.Write("X.DP", kProfile);
  const test::ProgramRun run = Run({"-nologo", "*.DP"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir_.Read("X.DP"), kDoubled);
  if (Program().IsWindowsBuild()) {
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out.rfind("ERROR:459  Processing failed for ?.DP\n", 0), 0u)
        << run.out;
    EXPECT_EQ(dir_.Read(kZhe + ".DP"), kProfile);
    EXPECT_EQ(Backups().size(), 1u);
  } else {
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(dir_.Read(kZhe + ".DP"), kDoubled);
    EXPECT_EQ(Backups().size(), 2u);
  }
}

// The short 8.3 name Windows keeps for the entry `name` of `directory`, as
// "dir /x" shows them (a character the console's code page lacks as '?');
// "" when there is none.
std::string ShortNameOf(const std::filesystem::path& directory,
                        const std::string& name) {
  // Wine's own cmd, in the Wine that runs the program under test.
  std::ifstream program(Program().program(), std::ios::binary);
  char header[0x40] = {};
  program.read(header, sizeof header);
  const auto at = static_cast<std::streamoff>(
      static_cast<unsigned char>(header[0x3c]) |
      static_cast<unsigned char>(header[0x3d]) << 8);
  char machine[6] = {};
  program.seekg(at);
  program.read(machine, sizeof machine);
  const bool is_32_bit = machine[4] == 0x4c && machine[5] == 0x01;
  const std::string listing = test::Shell(
      "cd '" + directory.string() + "' && '" + Program().launcher() + "' " +
      (is_32_bit ? "--32" : "--64") + " cmd /c dir /x 2>/dev/null");
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= name.size() ||
        line.compare(line.size() - name.size(), name.size(), name) != 0) {
      continue;
    }
    std::istringstream words(line.substr(0, line.size() - name.size()));
    std::string word;
    std::string last;
    while (words >> word) last = word;
    return last.find('~') != std::string::npos ? last : "";
  }
  return "";
}

// A profile reached through its short name is rescaled under its long name,
// and its companion, named after the long name, is deleted. One whose long
// name the code page cannot hold is refused before anything is made.
TEST_F(CodePageTest, AShortNameReachesTheProfileAndItsCompanion) {
  if (!Program().IsWindowsBuild()) {
    GTEST_SKIP() << "short 8.3 names exist only on Windows";
  }
  dir_.Write("Tank profile.DP", kProfile);
  dir_.Write("Tank profile.CDP", kProfile);
  dir_.Write(kZhe + ".DP", kProfile);
  dir_.Write(kZhe + ".CDP", kProfile);
  const std::string tank = ShortNameOf(dir_.path(), "Tank profile.DP");
  const std::string zhe = ShortNameOf(dir_.path(), "?.DP");
  ASSERT_NE(tank, "") << "the volume keeps no short names";
  ASSERT_NE(zhe, "");

  const test::ProgramRun run = Run({"-nologo", tank, zhe});

  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out.rfind("Tank profile.DP:\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("ERROR:459  Processing failed for " + zhe + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir_.Read("Tank profile.DP"), kDoubled);
  EXPECT_FALSE(dir_.Exists("Tank profile.CDP"));
  EXPECT_EQ(dir_.Read(kZhe + ".DP"), kProfile);
  EXPECT_TRUE(dir_.Exists(kZhe + ".CDP"));
  const Names backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].rfind("Tank profile.Z", 0), 0u) << backups[0];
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
