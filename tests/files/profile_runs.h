// Many profiles of different sizes and the built program started on them
// as a child process, for the tests that stop a run at random moments
// (SIGKILL in crash_test.cpp, the requests to stop in interrupt_test.cpp).
// POSIX only.
#ifndef VEXTOR_TESTS_FILES_PROFILE_RUNS_H
#define VEXTOR_TESTS_FILES_PROFILE_RUNS_H

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace vx::test {

inline constexpr int kProfileCount = 50;

// "P00.DP" ... "P49.DP".
std::string ProfileName(int i);

// Profile `i`: some boxes and some other lines, so that the copies take
// different times.
std::string ProfileText(int i);

// Writes every profile into `subdir` of `dir`.
void WriteProfiles(const ScratchDir& dir, const std::string& subdir);

// Starts `program` with "-nologo" and every profile's name in `directory`,
// its standard output going to `out_fd` and its standard error to `err_fd`
// (-1: discarded). Returns the child's pid.
pid_t StartOnProfiles(const char* program, const std::filesystem::path& directory,
                      int out_fd = -1, int err_fd = -1);

// Waits for the child and returns its wait status.
int WaitForExit(pid_t pid);

// A run of `program` to its end on the profiles written into `subdir` of
// `dir`: what each profile became, and how long to wait at the most to stop
// a later run midway (a tenth more than this one took).
struct WholeRun {
  std::vector<std::string> rescaled;
  std::chrono::microseconds longest;
};
WholeRun RunToTheEnd(const char* program, const ScratchDir& dir,
                     const std::string& subdir);

// The backups of profile `i` in `subdir` of `dir`.
std::vector<std::string> BackupsOfProfile(const ScratchDir& dir,
                                          const std::string& subdir, int i);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_FILES_PROFILE_RUNS_H
