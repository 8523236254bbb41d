// The program asked to stop (SIGINT, SIGTERM, SIGHUP) while it rescales
// many files, at random moments, sometimes twice in a row as an impatient
// user presses Ctrl-C again: the file at hand is finished or undone, no
// later file is touched, nothing is left besides the profiles, their
// companions and the backups of the rescaled ones, the exit status is
// 128 + the signal, and the one line on standard error names the signal,
// the files finished and the first file not changed. POSIX only: it
// signals a native child process.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/profile_runs.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using test::kProfileCount;
using test::ProfileName;
using test::ProfileText;

constexpr int kRuns = 20;
const std::string kCompanion = "collision cache\n";

std::string CompanionName(int i) {
  return ProfileName(i).substr(0, 3) + ".CDP";
}

bool IsReadOnly(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Every profile with its companion; every third one read-only.
void WriteProfilesWithCompanions(const test::ScratchDir& dir, const std::string& subdir) {
  test::WriteProfiles(dir, subdir);
  for (int i = 0; i < kProfileCount; ++i) {
    dir.Write(subdir + "/" + CompanionName(i), kCompanion);
    if (i % 3 == 0) {
      chmod((dir.path() / subdir / ProfileName(i)).c_str(), 0444);
    }
  }
}

// Checks one stopped run. Returns how many profiles were rescaled.
int CheckStoppedRun(const test::ScratchDir& dir, const std::string& subdir,
                    const std::vector<std::string>& rescaled) {
  int done = 0;
  for (int i = 0; i < kProfileCount; ++i) {
    SCOPED_TRACE(ProfileName(i));
    const fs::path profile = dir.path() / subdir / ProfileName(i);
    const std::string now = dir.Read(subdir + "/" + ProfileName(i));
    const std::vector<std::string> backups =
        test::BackupsOfProfile(dir, subdir, i);
    EXPECT_EQ(i % 3 == 0, IsReadOnly(profile));
    if (now == rescaled[i]) {
      EXPECT_EQ(done, i) << "rescaled after a profile that was not";
      ++done;
      EXPECT_FALSE(dir.Exists(subdir + "/" + CompanionName(i)));
      EXPECT_EQ(1u, backups.size()) << "rescaled without a backup";
      for (const std::string& backup : backups) {
        EXPECT_EQ(ProfileText(i), dir.Read(subdir + "/" + backup));
      }
    } else {
      EXPECT_EQ(ProfileText(i), now) << "neither old nor rescaled";
      EXPECT_TRUE(backups.empty()) << "a backup of an unchanged profile";
      EXPECT_EQ(kCompanion, dir.Read(subdir + "/" + CompanionName(i)));
    }
  }
  // Profiles, and companions or backups: no work file, no replacement.
  EXPECT_EQ(static_cast<std::size_t>(2 * kProfileCount), dir.List(subdir).size())
      << "something else is left";
  return done;
}

// The line a run stopped by `signal` ends with, after `done` of the
// profiles were rescaled.
std::string StopLine(int signal, int done) {
  const char* name = signal == SIGINT    ? "SIGINT"
                     : signal == SIGTERM ? "SIGTERM"
                                         : "SIGHUP";
  std::string line = std::string("vextor: stopped by ") + name + " after " +
                     std::to_string(done) + " of " +
                     std::to_string(kProfileCount) + " files";
  if (done < kProfileCount) {
    line += "; " + ProfileName(done) + " and the files after it were not changed";
  }
  return line + "\n";
}

TEST(InterruptTest, StoppedRunFinishesOrUndoesTheFileAtHandAndNoMore) {
  test::ScratchDir dir;

  WriteProfilesWithCompanions(dir, "reference");
  const test::WholeRun whole =
      test::RunToTheEnd(VEXTOR_CRASH_PROGRAM, dir, "reference");
  ASSERT_FALSE(HasFailure());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> delay(0, whole.longest.count());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::uniform_int_distribution<int> pick(0, 2);

  int stopped_midway = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string subdir = "run" + std::to_string(run);
    const int signal = signals[pick(random)];
    const bool twice = run % 2 == 1;
    SCOPED_TRACE(subdir + ", signal " + std::to_string(signal) +
                 (twice ? " twice" : ""));
    WriteProfilesWithCompanions(dir, subdir);
    const fs::path errors = dir.path() / (subdir + ".err");
    const int err_fd =
        open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(err_fd, 0);
    const pid_t pid = test::StartOnProfiles(VEXTOR_CRASH_PROGRAM,
                                            dir.path() / subdir, -1, err_fd);
    close(err_fd);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, signal);
    if (twice) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(pid, signal);
    }
    const int exit = test::WaitForExit(pid);

    const int done = CheckStoppedRun(dir, subdir, whole.rescaled);
    const std::string said = dir.Read(subdir + ".err");
    if (WIFSIGNALED(exit)) {
      // Only before the program could set itself up.
      EXPECT_EQ(0, done) << "ended by the signal itself";
    } else if (done < kProfileCount) {
      EXPECT_EQ(128 + signal, WEXITSTATUS(exit));
      EXPECT_EQ(StopLine(signal, done), said);
    } else {
      // The signal came after the last file, or after the end.
      EXPECT_TRUE(WEXITSTATUS(exit) == 0 || WEXITSTATUS(exit) == 128 + signal)
          << WEXITSTATUS(exit);
      EXPECT_EQ(WEXITSTATUS(exit) == 0 ? "" : StopLine(signal, done), said);
    }
    if (done > 0 && done < kProfileCount) ++stopped_midway;
  }
  EXPECT_GT(stopped_midway, 0);
}

}  // namespace
}  // namespace vx
