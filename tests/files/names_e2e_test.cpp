// Names and files as users have them, through the built program: companions
// and directories in any letter case, names that hold wildcard characters,
// things that are no files, companions that cannot be deleted, backups among
// the matches of a pattern, and an entry whose rewritten text begins with a
// blank. Each case looks at the files afterwards.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/backup_names.h"
#include "support/one_box_profile.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using test::BackupsIn;

using test::kCompanion;
using test::kListing;
using test::kOnce;
using test::kProfile;
using test::kTwice;

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

class NamesTest : public testing::Test {
 protected:
  test::ProgramRun Run(const Names& arguments) {
    Names with_options = {"-nologo"};
    with_options.insert(with_options.end(), arguments.begin(), arguments.end());
    return Program().Run(with_options, dir_.path());
  }
  // The one backup of `base` + `extension` in `subdir`, or "" when there is
  // not exactly one.
  std::string OnlyBackup(const std::string& base, const std::string& extension,
                         const std::string& subdir = ".") {
    const Names backups = BackupsIn(dir_.List(subdir), base, extension);
    EXPECT_EQ(backups.size(), 1u) << base << extension;
    return backups.size() == 1 ? backups[0] : "";
  }
  test::ScratchDir dir_;
};

// Finding 1: the companion is found as a Windows user would find it.
TEST(CompanionNames, TheCompanionInAnyLetterCaseIsDeleted) {
  const struct {
    const char* profile;
    const char* companion;
    const char* typed;
  } cases[] = {
      {"tank.dp", "tank.cdp", "tank.dp"},
      {"TANK.DP", "tank.cdp", "TANK.DP"},
      {"TANK.DP", "TANK.CDP", "tank.dp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " for " + c.profile + " and " +
                 c.companion);
    test::ScratchDir dir;
    dir.Write(c.profile, kProfile);
    dir.Write(c.companion, kCompanion);

    const test::ProgramRun run = Program().Run({"-nologo", c.typed}, dir.path());

    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, std::string(c.profile) + ":\n" + kListing);
    EXPECT_EQ(dir.Read(c.profile), kOnce);
    const Names names = dir.List();
    ASSERT_EQ(names.size(), 2u) << "the companion is left";
    EXPECT_EQ(dir.Read(names[0] == c.profile ? names[1] : names[0]), kProfile);
  }
}

// Finding 2: a directory part typed in another letter case.
TEST_F(NamesTest, DirectoryPartInAnotherLetterCase) {
  fs::create_directory(dir_.path() / "sub");
  dir_.Write("sub/S.DP", kProfile);
  dir_.Write("sub/s.cdp", kCompanion);

  const test::ProgramRun view = Run({"-v", "SUB/S.DP"});
  EXPECT_EQ(view.status, 0) << view.out;
  EXPECT_EQ(view.out, "SUB/S.DP:\n  Box1 = hull,1,2,3,4,5,6\n");
  EXPECT_EQ(dir_.List("sub"), (Names{"S.DP", "s.cdp"}));

  const test::ProgramRun update = Run({"Sub\\s.dp"});
  EXPECT_EQ(update.status, 0) << update.out;
  EXPECT_EQ(update.out, "Sub\\S.DP:\n" + kListing);
  EXPECT_EQ(dir_.Read("sub/S.DP"), kOnce);
  EXPECT_EQ(dir_.Read("sub/" + OnlyBackup("S", ".DP", "sub")), kProfile);
  EXPECT_EQ(dir_.List("sub").size(), 2u) << "the companion is left";
  EXPECT_EQ(dir_.List(), Names{"sub"});
}

// Finding 3: a name that holds '*' or '?' and exists as written is that
// file. Windows names cannot hold these characters.
TEST_F(NamesTest, ANameHoldingWildcardsIsThatFile) {
  if (Program().IsWindowsBuild()) {
    GTEST_SKIP() << "a Windows name cannot hold * or ?";
  }
  dir_.Write("A*.DP", kProfile);
  dir_.Write("AB.DP", kProfile);

  const test::ProgramRun one = Run({"A*.DP"});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(one.out, "A*.DP:\n" + kListing);
  EXPECT_EQ(dir_.Read("A*.DP"), kOnce);
  EXPECT_EQ(dir_.Read("AB.DP"), kProfile);

  // As a pattern's match it is one file among the others, each once.
  dir_.Write("A*.DP", kProfile);
  for (const std::string& backup : BackupsIn(dir_.List(), "A*", ".DP")) {
    fs::remove(dir_.path() / backup);
  }
  const test::ProgramRun all = Run({"A?.DP"});
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_EQ(all.out, "A*.DP:\n" + kListing + "AB.DP:\n" + kListing);
  EXPECT_EQ(dir_.Read("A*.DP"), kOnce);
  EXPECT_EQ(dir_.Read("AB.DP"), kOnce);
  EXPECT_EQ(dir_.Read(OnlyBackup("A*", ".DP")), kProfile);
  EXPECT_EQ(dir_.Read(OnlyBackup("AB", ".DP")), kProfile);
  EXPECT_EQ(dir_.List().size(), 4u);
}

// Finding 4: what is no file fails at once, before anything is made, and
// the run goes on. A FIFO exists only on POSIX; the reserved device names
// are devices only on Windows, where they need no file to exist.
TEST_F(NamesTest, WhatIsNoFileFailsAtOnceAndTheRunGoesOn) {
  fs::create_directory(dir_.path() / "SUB");
  dir_.Write("Q.DP", kProfile);
  Names arguments = {"SUB"};
  std::string failures = "ERROR:5  Processing failed for SUB\n";
  Names left = {"Q.DP", "SUB"};
  if (Program().IsWindowsBuild()) {
    for (const char* name : {"NUL.DP", "con.dp", "Aux", "COM1.txt", "lpt9.x.dp",
                             "prn.DP"}) {
      arguments.push_back(name);
      failures += std::string("ERROR:32  Processing failed for ") + name + "\n";
    }
  } else {
    ASSERT_EQ(mkfifo((dir_.path() / "P.DP").c_str(), 0644), 0);
    arguments.push_back("P.DP");
    failures += "ERROR:32  Processing failed for P.DP\n";
    left.push_back("P.DP");
  }
  arguments.push_back("Q.DP");

  for (const char* mode : {"-v", "-s2"}) {
    SCOPED_TRACE(mode);
    Names with_mode = {"-x", mode};
    with_mode.insert(with_mode.end(), arguments.begin(), arguments.end());
    const test::ProgramRun run = Run(with_mode);
    EXPECT_EQ(run.status, 1);
    ASSERT_GE(run.out.size(), failures.size()) << run.out;
    EXPECT_EQ(run.out.substr(0, failures.size()), failures);
    EXPECT_NE(run.err.find("Dbg: ERROR:5  Not a file: SUB is a directory.\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" is a device, pipe or socket.\n"), std::string::npos);
  }
  Names expected = left;
  expected.push_back(OnlyBackup("Q", ".DP"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.List(), expected);
  EXPECT_TRUE(dir_.List("SUB").empty());
  EXPECT_EQ(dir_.Read("Q.DP"), kOnce);
}

// On POSIX a reserved device name of Windows is an ordinary file name.
TEST_F(NamesTest, DeviceNamesOfWindowsAreFileNamesOnPosix) {
  if (Program().IsWindowsBuild()) {
    GTEST_SKIP() << "on Windows these names are devices (see above)";
  }
  dir_.Write("NUL.DP", kProfile);
  const test::ProgramRun run = Run({"NUL.DP"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(dir_.Read("NUL.DP"), kOnce);
  EXPECT_EQ(dir_.Read(OnlyBackup("NUL", ".DP")), kProfile);
}

// Finding 5: a companion that stays is reported, the profile stays updated
// and backed up, and the run fails. A read-only companion stays only on
// Windows; on POSIX the directory's permissions decide.
TEST_F(NamesTest, ACompanionThatCannotBeDeletedIsReported) {
  dir_.Write("X.DP", kProfile);
  fs::create_directory(dir_.path() / "X.CDP");
  dir_.Write("R.DP", kProfile);
  dir_.Write("R.CDP", kCompanion);
  fs::permissions(dir_.path() / "R.CDP",
                  fs::perms::owner_write | fs::perms::group_write |
                      fs::perms::others_write,
                  fs::perm_options::remove);
  const bool windows = Program().IsWindowsBuild();

  const test::ProgramRun run = Run({"-e", "X.DP", "R.DP"});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "X.DP:\n" + kListing +
                         "ERROR:5  Cannot delete companion X.CDP\n"
                         "R.DP:\n" + kListing +
                         (windows ? "ERROR:5  Cannot delete companion R.CDP\n"
                                  : ""));
  // The system's text for the code follows each such line, as for a
  // failed file.
  const std::size_t lines = windows ? 2 : 1;
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.err.begin(), run.err.end(), '\n')),
            lines)
      << run.err;
  EXPECT_EQ(dir_.Read("X.DP"), kOnce);
  EXPECT_EQ(dir_.Read("R.DP"), kOnce);
  Names expected = {"R.DP", "X.CDP", "X.DP", OnlyBackup("X", ".DP"),
                    OnlyBackup("R", ".DP")};
  if (windows) expected.push_back("R.CDP");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.List(), expected);
  EXPECT_TRUE(dir_.List("X.CDP").empty());
}

// Finding 6: a pattern never yields a backup of the program's; a backup
// named as it is gets processed like any file.
TEST_F(NamesTest, PatternsLeaveTheBackupsOut) {
  dir_.Write("TANK.DP", kProfile);

  ASSERT_EQ(Run({"*.DP"}).status, 0);
  const test::ProgramRun second = Run({"*.DP"});

  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out.find("TANK.Z"), std::string::npos) << second.out;
  EXPECT_EQ(dir_.Read("TANK.DP"), kTwice);
  const Names backups = BackupsIn(dir_.List(), "TANK", ".DP");
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_EQ(dir_.Read(backups[0]), kProfile);
  EXPECT_EQ(dir_.Read(backups[1]), kOnce);
  EXPECT_EQ(dir_.List().size(), 3u) << "a backup of a backup was made";

  // A pattern that matches nothing but backups names no file.
  const test::ProgramRun only_backups = Run({"TANK.Z*"});
  EXPECT_EQ(only_backups.status, 1);
  EXPECT_EQ(only_backups.out, "ERROR:2  Processing failed for TANK.Z*\n");

  const test::ProgramRun named = Run({backups[0]});
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(dir_.Read(backups[0]), kOnce);
  EXPECT_EQ(dir_.List().size(), 4u);
}

// A pattern typed within double quotes, as cmd users quote a path that
// holds a blank ("Game Data\*.DP"), is expanded like any other: each match
// is rescaled once and loses its companion. (The launcher of the Windows
// program quotes an argument that holds a blank.)
TEST_F(NamesTest, AQuotedPatternIsExpanded) {
  fs::create_directory(dir_.path() / "Game Data");
  for (const char* name : {"A", "B"}) {
    dir_.Write("Game Data/" + std::string(name) + ".DP", kProfile);
    dir_.Write("Game Data/" + std::string(name) + ".CDP", kCompanion);
  }

  const test::ProgramRun run = Run({"Game Data/*.DP"});

  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out,
            "Game Data/A.DP:\n" + kListing + "Game Data/B.DP:\n" + kListing);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir_.Read("Game Data/A.DP"), kOnce);
  EXPECT_EQ(dir_.Read("Game Data/B.DP"), kOnce);
  Names expected = {"A.DP", "B.DP", OnlyBackup("A", ".DP", "Game Data"),
                    OnlyBackup("B", ".DP", "Game Data")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.List("Game Data"), expected);
}

// A name a pattern listed stands for the entry of exactly that spelling.
// Here the update of A.DP deletes its companion A.CDP, which "*.cdp" listed
// beside a.cdp (a directory that tells letter case apart holds both): gone
// by its turn, A.CDP fails as missing instead of rescaling a.cdp twice.
TEST_F(NamesTest, AListedNameGoneByItsTurnFailsAsMissing) {
  dir_.Write("A.DP", kProfile);
  dir_.Write("A.CDP", kProfile);
  dir_.Write("a.cdp", kProfile);

  const test::ProgramRun run = Run({"A.DP", "*.cdp"});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "A.DP:\n" + kListing +
                         "ERROR:2  Processing failed for A.CDP\n"
                         "a.cdp:\n" + kListing);
  EXPECT_EQ(dir_.Read("A.DP"), kOnce);
  EXPECT_EQ(dir_.Read("a.cdp"), kOnce);
  EXPECT_EQ(dir_.Read(OnlyBackup("a", ".cdp")), kProfile);
  EXPECT_FALSE(dir_.Exists("A.CDP"));
}

// A file is handled at most once in a run, however many arguments lead to
// it: the same name again, another letter case, two patterns that match it,
// a link to it. The later ones are left out before their heading, said
// under -x, which is no failure; listing counts the same way.
TEST_F(NamesTest, EachFileIsHandledOnceWhateverNamesLeadToIt) {
  const struct {
    const char* what;
    Names arguments;
    Names skipped;  // as typed
    bool posix_only;
  } cases[] = {
      {"named thrice", {"TANK.DP", "TANK.DP", "tank.dp"}, {"TANK.DP", "tank.dp"}, false},
      {"two patterns", {"*.DP", "*.dp"}, {"TANK.DP"}, false},
      {"a symbolic link", {"TANK.DP", "LINK.DP"}, {"LINK.DP"}, true},
      {"listed twice", {"-v", "TANK.DP", "tank.dp"}, {"tank.dp"}, false},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posix_only && Program().IsWindowsBuild()) continue;
    const std::string run_dir = "run" + std::to_string(++number);
    fs::create_directory(dir_.path() / run_dir);
    dir_.Write(run_dir + "/TANK.DP", kProfile);
    if (c.posix_only) {
      fs::create_symlink("TANK.DP", dir_.path() / run_dir / "LINK.DP");
    }
    Names arguments = {"-nologo", "-x"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const test::ProgramRun run = Program().Run(arguments, dir_.path() / run_dir);

    const bool view = c.arguments[0] == "-v";
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, view ? "TANK.DP:\n  Box1 = hull,1,2,3,4,5,6\n"
                            : "TANK.DP:\n" + kListing);
    for (const std::string& name : c.skipped) {
      EXPECT_NE(run.err.find("Dbg: " + name +
                             " was processed already in this run; skipped.\n"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(dir_.Read(run_dir + "/TANK.DP"), view ? kProfile : kOnce);
    EXPECT_EQ(BackupsIn(dir_.List(run_dir), "TANK", ".DP").size(), view ? 0u : 1u);
  }
}

// A shell expands *.DP to the profiles and the backups of earlier runs. A
// backup whose profile the run names too is left out, however the two are
// written; a backup named without its profile is processed like any file.
TEST_F(NamesTest, ABackupOfAProfileNamedInTheRunIsLeftOut) {
  const std::string backup = "TANK.Z20261213041935.DP";
  const struct {
    Names arguments;
    const char* skipped;  // the backup as typed, or null: it is processed
    const char* profile;  // its profile as typed
  } cases[] = {
      {{"data/TANK.DP", "data/" + backup}, "data/TANK.Z20261213041935.DP",
       "data/TANK.DP"},
      {{"data/" + backup, "data/TANK.DP"}, "data/TANK.Z20261213041935.DP",
       "data/TANK.DP"},
      {{"./data//TANK.DP", "data\\" + backup},
       "data\\TANK.Z20261213041935.DP", "./data//TANK.DP"},
      {{"DATA/tank.dp", "data/" + backup}, "data/TANK.Z20261213041935.DP",
       "DATA/tank.dp"},
      {{"data/TANK.DP", "other/../data/" + backup},
       "other/../data/TANK.Z20261213041935.DP", "data/TANK.DP"},
      // Another directory's profile, and a backup alone.
      {{"other/TANK.DP", "data/" + backup}, nullptr, nullptr},
      {{"data/" + backup}, nullptr, nullptr},
  };
  int number = 0;
  for (const auto& c : cases) {
    // A directory per run: backups are stamped to the second.
    const std::string run_dir = "run" + std::to_string(++number);
    SCOPED_TRACE(run_dir);
    for (const char* sub : {"/data", "/other"}) {
      fs::create_directories(dir_.path() / (run_dir + sub));
      dir_.Write(run_dir + sub + "/TANK.DP", kProfile);
    }
    dir_.Write(run_dir + "/data/" + backup, kProfile);
    Names arguments = {"-nologo", "-x"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const test::ProgramRun run = Program().Run(arguments, dir_.path() / run_dir);

    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(c.skipped != nullptr,
              run.err.find("skipped") != std::string::npos)
        << run.err;
    if (c.skipped != nullptr) {
      EXPECT_NE(run.err.find(std::string("Dbg: ") + c.skipped +
                             " is a backup of " + c.profile +
                             ", named in this run; skipped.\n"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(run.err.find("skipped"), run.err.rfind("skipped")) << run.err;
    const Names left = dir_.List(run_dir + "/data");
    if (c.skipped != nullptr) {
      EXPECT_EQ(run.out.find(".Z2026"), std::string::npos) << run.out;
      EXPECT_EQ(dir_.Read(run_dir + "/data/TANK.DP"), kOnce);
      EXPECT_EQ(dir_.Read(run_dir + "/data/" + backup), kProfile);
      EXPECT_EQ(left.size(), 3u) << "a backup of the backup was made";
    } else {
      EXPECT_EQ(dir_.Read(run_dir + "/data/" + backup), kOnce);
      EXPECT_EQ(BackupsIn(left, "TANK.Z20261213041935", ".DP").size(), 1u);
    }
  }
}

// Finding 7: a rewritten entry that begins with a blank is written within
// quotes, so that it reads back as written, and the next run rescales it
// again. The listing shows it without the quotes.
TEST_F(NamesTest, ARewrittenEntryReadsBackAsWritten) {
  dir_.Write("N.DP", "[BOXES]\nn=, ,1,2,3,4,5,6\n");

  const test::ProgramRun first = Run({"N.DP"});
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.out,
            "N.DP:\n"
            "  n = , ,1,2,3,4,5,6\n"
            "           ,2.00,4.00,6.00,8.00,10.00,12.00\n");
  EXPECT_EQ(dir_.Read("N.DP"),
            "[BOXES]\nn=\" ,2.00,4.00,6.00,8.00,10.00,12.00\"\n");

  const test::ProgramRun second = Run({"N.DP"});
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out,
            "N.DP:\n"
            "  n =  ,2.00,4.00,6.00,8.00,10.00,12.00\n"
            "           ,4.00,8.00,12.00,16.00,20.00,24.00\n");
  EXPECT_EQ(dir_.Read("N.DP"),
            "[BOXES]\nn=\" ,4.00,8.00,12.00,16.00,20.00,24.00\"\n");
}

}  // namespace
}  // namespace vx
