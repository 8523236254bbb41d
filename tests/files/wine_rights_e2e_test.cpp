// Who may update a profile, for the Windows program under Wine: an ordinary
// user runs it on profiles that root made. Wine maps a Windows user's
// rights onto the POSIX permissions of the user it runs as, so a profile
// the user may not write under Wine is one that Windows would refuse the
// user too. Skipped for the native build, whose users the POSIX cases of
// access_e2e_test.cpp cover.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/backup_names.h"
#include "support/one_box_profile.h"
#include "support/posix_tools.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using test::kCompanion;
using test::kOnce;
using test::kProfile;

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

struct stat StatusOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// Quotes `text` for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The test user runs the program under Wine. Wine runs only in a prefix
// that its user owns, so the user has one of its own beside the build's
// ($WINEPREFIX-vextor-test/prefix). Made on first use, which takes a while,
// and kept for later runs; a user made again with another number takes it
// over.
class WineUserRights : public test::WithTestUser {
 protected:
  void SetUp() override {
    if (!Program().IsWindowsBuild()) GTEST_SKIP() << "the Windows program under Wine";
    test::WithTestUser::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const char* build_prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(build_prefix != nullptr || home != nullptr) << "neither WINEPREFIX nor HOME";
    home_ = (build_prefix != nullptr ? std::string(build_prefix)
                                     : std::string(home) + "/.wine") + "-vextor-test";
    fs::create_directories(home_);
    if (StatusOf(home_).st_uid != user().uid()) {
      test::Shell("chown -R " + std::to_string(user().uid()) + ":" +
                  std::to_string(user().gid()) + " " + Quoted(home_));
    }
    wrapper_ = user().Wrapper();
    wrapper_.insert(wrapper_.end(), {"env", "HOME=" + home_, "USER=vextor-test",
                                     "WINEPREFIX=" + home_ + "/prefix"});
    // The prefix is made (or brought up to date) here, where it may take
    // longer than a run of the program may.
    std::string command;
    for (const std::string& word : wrapper_) command += Quoted(word) + " ";
    test::Shell(command + Quoted(Program().launcher()) + " cmd /c exit 0");
    copy_ = std::make_unique<test::ProgramCopy>(Program().program());
    fs::permissions(dir_.path(), fs::perms::all);
  }

  // Nothing of the user's runs on after the test.
  void TearDown() override {
    if (wrapper_.empty()) return;
    std::string command;
    for (const std::string& word : wrapper_) command += Quoted(word) + " ";
    test::Shell(command + "/usr/lib/wine/wineserver -k 2>/dev/null || true");
  }

  test::ProgramRun RunAsUser(const Names& arguments, const fs::path& directory) {
    return Program().Through(wrapper_, copy_->path()).Run(arguments, directory);
  }

  std::string home_;
  std::vector<std::string> wrapper_;
  std::unique_ptr<test::ProgramCopy> copy_;
  test::ScratchDir dir_;
};

// A profile the user may not write fails with 5, whichever step finds it
// out, and nothing is left of the attempt: no backup, no work file, the
// profile, its owner and its companion as they were. The same user's own
// profile beside them is updated, so the failures are the rights'.
TEST_F(WineUserRights, AProfileTheUserMayNotWriteFailsWithAccessDenied) {
  const struct {
    const char* what;
    unsigned file_mode;
    unsigned folder_mode;
    bool users_own;
  } cases[] = {
      {"the user's own, in a folder everyone may write", 0644, 0777, true},
      {"root's, read-only", 0444, 0777, false},
      {"root's, only root may write it", 0644, 0777, false},
      {"root's, in a folder of root's that others may only read", 0644, 0755, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_.path() / "data";
    fs::remove_all(folder);
    fs::create_directory(folder);
    dir_.Write("data/TANK.DP", kProfile);
    dir_.Write("data/TANK.CDP", kCompanion);
    const fs::path profile = folder / "TANK.DP";
    ASSERT_EQ(chown(profile.c_str(), c.users_own ? user().uid() : 0, 0), 0);
    fs::permissions(profile, fs::perms(c.file_mode));
    fs::permissions(folder, fs::perms(c.folder_mode));
    const Names before = dir_.List("data");
    const struct stat profile_before = StatusOf(profile);

    const test::ProgramRun run = RunAsUser({"-nologo", "-x", "TANK.DP"}, folder);

    if (c.users_own) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(dir_.Read("data/TANK.DP"), kOnce);
      EXPECT_EQ(test::BackupsIn(dir_.List("data"), "TANK", ".DP").size(), 1u);
      EXPECT_FALSE(dir_.Exists("data/TANK.CDP"));
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ERROR:5  Processing failed for TANK.DP\n");
    // Refused before anything is made.
    EXPECT_NE(run.err.find("Dbg: ERROR:5  Cannot acquire file for update.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Backup file created"), std::string::npos) << run.err;
    EXPECT_EQ(dir_.List("data"), before);
    EXPECT_EQ(dir_.Read("data/TANK.DP"), kProfile);
    EXPECT_EQ(dir_.Read("data/TANK.CDP"), kCompanion);
    const struct stat profile_after = StatusOf(profile);
    EXPECT_EQ(profile_after.st_uid, profile_before.st_uid);
    EXPECT_EQ(profile_after.st_mode, profile_before.st_mode);
  }
}

}  // namespace
}  // namespace vx
