// Requests to stop on POSIX, each case in a child process of its own, so
// that the handlers never stay installed in the test program.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "support/posix_tools.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

// Runs `check` in a child process and returns its exit status (0: passed;
// otherwise the number of the first check that failed), or -1 when it was
// killed.
template <typename Check>
int InChild(Check check) {
  const pid_t child = fork();
  if (child == 0) _exit(check());
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopSignals, TheFirstIsRecordedAndNoneEndsTheProgram) {
  EXPECT_EQ(0, InChild([] {
    if (RealOs().InstallInterruptHandlers() == 0) return 1;
    if (RealOs().InterruptSignal() != 0) return 2;
    if (RealOs().InterruptName() != nullptr) return 3;
    raise(SIGTERM);
    raise(SIGINT);
    raise(SIGHUP);
    if (RealOs().InterruptSignal() != SIGTERM) return 4;
    return std::strcmp(RealOs().InterruptName(), "SIGTERM") == 0 ? 0 : 5;
  }));
}

// Each request is named as users know it.
TEST(StopSignals, EachIsNamed) {
  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& signal : signals) {
    EXPECT_EQ(0, InChild([&signal] {
      if (RealOs().InstallInterruptHandlers() == 0) return 1;
      raise(signal.number);
      const char* const name = RealOs().InterruptName();
      return name != nullptr && std::strcmp(name, signal.name) == 0 ? 0 : 2;
    })) << signal.name;
  }
}

// A write to a pipe nobody reads fails with EPIPE instead of ending the
// program, so that the failure can be reported.
TEST(StopSignals, AClosedPipeIsAWriteError) {
  EXPECT_EQ(0, InChild([] {
    if (RealOs().InstallInterruptHandlers() == 0) return 1;
    int ends[2];
    if (pipe(ends) != 0) return 2;
    close(ends[0]);
    if (write(ends[1], "x", 1) != -1 || errno != EPIPE) return 3;
    return RealOs().InterruptSignal() == 0 ? 0 : 4;
  }));
}

// A job started with nohup, or in the background by a shell without job
// control, was told to ignore these signals, and keeps ignoring them.
TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EQ(0, InChild([] {
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    if (RealOs().InstallInterruptHandlers() == 0) return 1;
    raise(SIGHUP);
    raise(SIGINT);
    if (RealOs().InterruptSignal() != 0) return 2;
    raise(SIGTERM);
    return RealOs().InterruptSignal() == SIGTERM ? 0 : 3;
  }));
}

}  // namespace
}  // namespace vx::plat
