// Runs the program under test as a child process: given arguments, a given
// working directory, no standard input; captures standard output, standard
// error and the exit status.
//
// The command is a parameter so that one test binary can drive both the
// native build and a Windows build: VEXTOR_PROGRAM names the program and
// VEXTOR_PROGRAM_LAUNCHER, when set, runs it (e.g. a Windows emulator:
// launcher, program, arguments). Without VEXTOR_PROGRAM the default the
// test binary was built with is used. A runner can also put a wrapper
// command before all that (e.g. one that runs the program as another user),
// and start the program in the background.
#ifndef VEXTOR_TESTS_SUPPORT_RUN_PROGRAM_H
#define VEXTOR_TESTS_SUPPORT_RUN_PROGRAM_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vx::test {

struct ProgramRun {
  // The exit status, or -1 when the program did not exit by itself (killed
  // by `signal`, timed out, or never started).
  int status = -1;
  int signal = 0;
  // Everything written to each stream, with CRLF line ends turned into LF
  // so that the texts of a Windows build compare equal.
  std::string out;
  std::string err;
};

// Where a run's standard output (and standard error) go instead of being
// captured: a file, created or emptied, or a device such as /dev/null or
// /dev/full; or a reader that goes away.
struct Redirection {
  std::string output;       // standard output's path; empty: captured
  bool errors_too = false;  // standard error goes there as well (2>&1)
  // The reader closes the captured standard output once it has its first
  // line, as `| head -1` does; `out` then holds that line.
  bool close_output_after_first_line = false;
};

// A run of the program in the background. Its standard output and error
// go to files, so that it never waits for a reader. A run still going when
// the object ends is killed.
class BackgroundRun {
 public:
  BackgroundRun(pid_t pid, std::filesystem::path out,
                std::filesystem::path err);
  BackgroundRun(BackgroundRun&& other) noexcept;
  BackgroundRun& operator=(BackgroundRun&&) = delete;
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  ~BackgroundRun();

  // The process, or -1 when it could not be started.
  pid_t pid() const { return pid_; }
  // What it has written to standard error so far.
  std::string ErrorSoFar() const;
  // Waits until it ends (a minute at most; then it is killed and the test
  // fails) and returns what it did.
  ProgramRun Wait();
  // Ends it at once with SIGKILL and waits for it.
  void Kill();

 private:
  pid_t pid_;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

class ProgramRunner {
 public:
  // `default_program` is used when VEXTOR_PROGRAM is not set.
  explicit ProgramRunner(const std::string& default_program);

  // The program's path as passed to it as argument 0.
  const std::string& program() const { return program_; }
  const std::string& launcher() const { return launcher_; }

  // True for a Windows build: one run through a launcher, or a program
  // whose name ends in ".exe".
  bool IsWindowsBuild() const;

  // Runs the program with `arguments` (argument 0 is added) in `directory`.
  // A run that takes longer than a minute is killed and fails the test.
  ProgramRun Run(const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory) const;
  // Runs it in the current directory.
  ProgramRun Run(const std::vector<std::string>& arguments) const;
  // Runs it as `redirection` says: with its output sent elsewhere, `out`
  // (and `err` with `errors_too`) of the result are empty.
  ProgramRun Run(const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory,
                 const Redirection& redirection) const;

  // Starts the program in `directory`, its standard output and error going
  // to `output` + ".out" and ".err".
  BackgroundRun Start(const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::filesystem::path& output) const;

  // A runner of `program` (a path, or "" for this runner's program) that
  // puts `wrapper` (a command and its arguments) before the rest.
  ProgramRunner Through(const std::vector<std::string>& wrapper,
                        const std::string& program) const;

 private:
  // The whole command line for `arguments`.
  std::vector<std::string> Command(
      const std::vector<std::string>& arguments) const;

  std::string program_;
  std::string launcher_;
  std::vector<std::string> wrapper_;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_RUN_PROGRAM_H
