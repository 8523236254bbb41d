/*
 * Gives the crash and interrupt tests kProfileCount profiles of varying size and a way to run the
 * built program over them as a child process. WriteProfiles puts them in a subdirectory.
 * RunToTheEnd starts the program there through StartOnProfiles, waits with WaitForExit, and
 * records each profile's rescaled text and a time budget for stopping later runs midway.
 * BackupsOfProfile then finds the backups a run left.
 */
#include "files/profile_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace vx::test {

namespace fs = std::filesystem;

std::string ProfileName(int i) {
  // Adding 100 and dropping the first digit pads to two digits: i = 7 gives "107", then "07", so
  // "P07.DP".
  return "P" + std::to_string(100 + i).substr(1) + ".DP";
}

std::string ProfileText(int i) {
  std::string text = "[INFO]\nTitle=Profile " + std::to_string(i) + "\n\n[BOXES]\n";
  // Profile i gets i % 7 + 2 * (i % 3) + 1 boxes: i = 5 gives 5 + 4 + 1 = 10, i = 0 just one.
  for (int box = 0; box <= i % 7 + 2 * (i % 3); ++box) {
    text += "Box" + std::to_string(box) + "=part " + std::to_string(box) + "," +
            std::to_string(i) + ".25,-" + std::to_string(box) + ".5,3,4,5," +
            std::to_string(i * box) + "\n";
  }
  text += "\n[NOTES]\n";
  // 0, 40, 80, 120 or 160 note lines, chosen by i % 5.
  for (int line = 0; line < 40 * (i % 5); ++line) {
    text += "Note" + std::to_string(line) + "=unchanged text " +
            std::to_string(line * i) + "\n";
  }
  return text;
}

void WriteProfiles(const ScratchDir& dir, const std::string& subdir) {
  fs::create_directory(dir.path() / subdir);
  for (int i = 0; i < kProfileCount; ++i) {
    dir.Write(subdir + "/" + ProfileName(i), ProfileText(i));
  }
}

pid_t StartOnProfiles(const char* program, const fs::path& directory,
                      int out_fd, int err_fd) {
  std::vector<std::string> arguments = {program, "-nologo"};
  for (int i = 0; i < kProfileCount; ++i) arguments.push_back(ProfileName(i));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The argument vector is built before fork, so the child only redirects, changes directory and
  // execs.
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(out_fd >= 0 ? out_fd : null, 1) < 0 ||
        dup2(err_fd >= 0 ? err_fd : null, 2) < 0 ||
        chdir(directory.c_str()) != 0) {
      // 126 marks a failed open, redirect or directory change and 127 a failed exec, so the wait
      // status shows which step went wrong.
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  // A wait cut short by a signal is retried; any other failure leaves status at 0.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

WholeRun RunToTheEnd(const char* program, const ScratchDir& dir,
                     const std::string& subdir) {
  const auto started = std::chrono::steady_clock::now();
  const int status = WaitForExit(StartOnProfiles(program, dir.path() / subdir));
  const auto run_time = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program does not rescale the test profiles: " << status;
  // Truncated to whole microseconds: a run measured at 200 ms gives a budget of 220000.
  WholeRun run{{},
               std::chrono::duration_cast<std::chrono::microseconds>(
                   run_time * 11 / 10)};
  for (int i = 0; i < kProfileCount; ++i) {
    run.rescaled.push_back(dir.Read(subdir + "/" + ProfileName(i)));
    EXPECT_NE(ProfileText(i), run.rescaled.back()) << ProfileName(i);
  }
  return run;
}

std::vector<std::string> BackupsOfProfile(const ScratchDir& dir,
                                          const std::string& subdir, int i) {
  // Profile 7's backups begin with "P07.Z": its base name and the backup marker.
  const std::string prefix = ProfileName(i).substr(0, 3) + ".Z";
  std::vector<std::string> backups;
  for (const std::string& name : dir.List(subdir)) {
    if (name.rfind(prefix, 0) == 0) backups.push_back(name);
  }
  return backups;
}

}  // namespace vx::test
