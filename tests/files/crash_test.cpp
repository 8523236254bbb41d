// The program killed outright at random points while it rescales many
// files: whatever the moment, every DP file must hold either exactly its old
// contents or exactly its rescaled contents, and a rescaled one must have a
// backup holding its old contents. POSIX only: it kills a native child
// process with SIGKILL.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
using test::BackupsOfProfile;
using test::kProfileCount;
using test::ProfileName;
using test::ProfileText;
using test::WaitForExit;
using test::WriteProfiles;

constexpr int kKills = 30;

pid_t Start(const fs::path& directory) {
  return test::StartOnProfiles(VEXTOR_CRASH_PROGRAM, directory);
}

TEST(CrashTest, KilledRunLeavesEveryFileOldOrRescaledWithItsBackup) {
  test::ScratchDir dir;

  // A whole run shows what each file becomes and how long a run takes.
  WriteProfiles(dir, "reference");
  const test::WholeRun whole =
      test::RunToTheEnd(VEXTOR_CRASH_PROGRAM, dir, "reference");
  ASSERT_FALSE(HasFailure());
  const std::vector<std::string>& rescaled = whole.rescaled;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> delay(0, whole.longest.count());

  int interrupted_midway = 0;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    const std::string subdir = "run" + std::to_string(kill_number);
    SCOPED_TRACE(subdir);
    WriteProfiles(dir, subdir);
    const pid_t pid = Start(dir.path() / subdir);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    WaitForExit(pid);

    int done = 0;
    for (int i = 0; i < kProfileCount; ++i) {
      SCOPED_TRACE(ProfileName(i));
      const std::string now = dir.Read(subdir + "/" + ProfileName(i));
      const std::vector<std::string> backups = BackupsOfProfile(dir, subdir, i);
      ASSERT_LE(backups.size(), 1u);
      if (now == rescaled[i]) {
        ++done;
        ASSERT_EQ(1u, backups.size()) << "rescaled without a backup";
        EXPECT_EQ(ProfileText(i), dir.Read(subdir + "/" + backups[0]));
      } else {
        ASSERT_EQ(ProfileText(i), now) << "neither old nor rescaled";
        // A backup being copied when the program died may be short, but it
        // never holds anything else.
        if (!backups.empty()) {
          const std::string backup = dir.Read(subdir + "/" + backups[0]);
          EXPECT_EQ(0u, ProfileText(i).rfind(backup, 0)) << backups[0];
        }
      }
    }
    if (done > 0 && done < kProfileCount) ++interrupted_midway;
  }
  // Kills that all fell before the first or after the last file would have
  // shown nothing.
  EXPECT_GT(interrupted_midway, 0);
}

}  // namespace
}  // namespace vx
