/*
 * Runs the program under test as a child process and collects what it prints. ProgramRunner takes
 * the program and an optional launcher from the environment and puts any wrapper in front, then
 * either runs the command to its end through two pipes drained with poll, or starts it in the
 * background with its output in two files that BackgroundRun reads once the child is reaped. Spawn
 * does the posix_spawn work for both ways, and SetEnding and NormaliseLineEnds turn the wait
 * status and the output into a ProgramRun. A run is bounded by a one-minute deadline, after which
 * the child is killed and the test fails.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Relative program paths mean relative to where the test binary started,
// not to the scratch directory a test happens to stand in.
const fs::path kStartDirectory = fs::current_path();

// Shared by Drain and BackgroundRun::Wait: a run longer than this is killed.
constexpr int kTimeoutMilliseconds = 60 * 1000;

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// An empty path stays empty, so an unset launcher does not become the start directory; an absolute
// path is kept, since joining onto it replaces the left side.
std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  return (kStartDirectory / path).lexically_normal().string();
}

std::string NormaliseLineEnds(const std::string& text) {
  std::string normal;
  normal.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR right before LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normal.push_back(text[i]);
  }
  return normal;
}

// The child's environment: ours, with an emulator's own diagnostics
// silenced unless the caller asked for them.
std::vector<std::string> ChildEnvironment(bool launched) {
  std::vector<std::string> entries;
  bool has_debug_setting = false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
    if (std::strncmp(*entry, "WINEDEBUG=", 10) == 0) has_debug_setting = true;
  }
  // A WINEDEBUG the caller set passes unchanged; only its absence, with a launcher, adds -all.
  if (launched && !has_debug_setting) entries.emplace_back("WINEDEBUG=-all");
  return entries;
}

// The pointers point into `texts`, which must outlive every use of the result; the trailing null
// ends the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

long long NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads both pipes until both are at their end or the deadline passes.
// With `first_line_only`, standard output is closed as soon as its first
// line is in, and `*out_fd` set to -1. Returns false on a timeout.
bool Drain(int* out_fd, int err_fd, bool first_line_only, std::string* out,
           std::string* err) {
  const long long deadline = NowMilliseconds() + kTimeoutMilliseconds;
  pollfd fds[2] = {{*out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    // poll waits at most the time left, so the deadline bounds the whole drain, not each wait.
    const long long left = deadline - NowMilliseconds();
    if (left <= 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(left));
    // An interrupted poll is retried; any other failure, or zero at the deadline, counts as a
    // timeout.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      // A hang-up without data also arrives here and reads 0, which closes the slot below.
      const ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
      if (count > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(count));
      }
      const bool line_in = i == 0 && first_line_only &&
                           out->find('\n') != std::string::npos;
      if (line_in) {
        // Text after the first line is cut: with "one\ntwo" read, out keeps "one\n".
        out->erase(out->find('\n') + 1);
        close(*out_fd);
        *out_fd = -1;
      }
      // A slot closes at end of file, on a read error other than EINTR, or once the first line is
      // in.
      if (line_in || count == 0 || (count < 0 && errno != EINTR)) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

// Starts `command` in `directory`, standard input from /dev/null and
// standard output and error on `out_fd` and `err_fd`. A command given by
// bare name is looked up on the PATH. Returns the process, or -1 after
// failing the test.
pid_t Spawn(const std::vector<std::string>& command, bool launched,
            const fs::path& directory, int out_fd, int err_fd) {
  // Copies, since Pointers hands out non-const pointers into these strings, which must live until
  // the spawn returns.
  std::vector<std::string> arguments = command;
  std::vector<std::string> environment = ChildEnvironment(launched);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input from /dev/null keeps the child from waiting on the test's own input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  const std::string where = directory.string();
  posix_spawn_file_actions_addchdir_np(&actions, where.c_str());

  pid_t child = 0;
  // A command without a slash is searched on the PATH; any path, relative or absolute, is used as
  // it is.
  const bool by_path = command[0].find('/') == std::string::npos;
  const int spawned =
      by_path ? posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(),
                             envp.data())
              : posix_spawn(&child, argv[0], &actions, nullptr, argv.data(),
                            envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, hence strerror(spawned).
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": "
                  << std::strerror(spawned);
    return -1;
  }
  return child;
}

// The run's result from its wait status.
void SetEnding(int wait_status, ProgramRun* run) {
  if (WIFEXITED(wait_status)) {
    run->status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    run->signal = WTERMSIG(wait_status);
  }
}

int WaitStatus(pid_t child) {
  int wait_status = 0;
  // Retried while interrupted; on any other failure the status stays 0.
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return wait_status;
}

std::string ReadAll(const fs::path& path) {
  // Binary, so CR LF reaches NormaliseLineEnds as written.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

BackgroundRun::BackgroundRun(pid_t pid, fs::path out, fs::path err)
    : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

BackgroundRun::BackgroundRun(BackgroundRun&& other) noexcept
    : pid_(other.pid_), out_(std::move(other.out_)), err_(std::move(other.err_)) {
  // The moved-from run gives up the child, so only one destructor kills it.
  other.pid_ = -1;
}

BackgroundRun::~BackgroundRun() {
  // A run never waited for is killed and reaped rather than left running after the test.
  if (pid_ > 0) Kill();
}

// The error file as it stands while the child may still write, its line ends not normalised.
std::string BackgroundRun::ErrorSoFar() const { return ReadAll(err_); }

ProgramRun BackgroundRun::Wait() {
  ProgramRun run;
  if (pid_ <= 0) return run;
  const long long deadline = NowMilliseconds() + kTimeoutMilliseconds;
  int wait_status = 0;
  for (;;) {
    // WNOHANG checks every 10 ms instead of blocking, so the deadline can be checked between
    // checks.
    const pid_t ended = waitpid(pid_, &wait_status, WNOHANG);
    if (ended == pid_) break;
    if (ended < 0 && errno != EINTR) break;
    if (NowMilliseconds() > deadline) {
      ADD_FAILURE() << "the program ran longer than "
                    << kTimeoutMilliseconds / 1000 << " s and was killed";
      kill(pid_, SIGKILL);
      wait_status = WaitStatus(pid_);
      break;
    }
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // Cleared so the destructor does not kill a pid already reaped.
  pid_ = -1;
  SetEnding(wait_status, &run);
  // Read only after the child ended, so the files hold all it wrote.
  run.out = NormaliseLineEnds(ReadAll(out_));
  run.err = NormaliseLineEnds(ReadAll(err_));
  return run;
}

void BackgroundRun::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  WaitStatus(pid_);
  pid_ = -1;
}

ProgramRunner::ProgramRunner(const std::string& default_program) {
  // A non-empty VEXTOR_PROGRAM replaces the default program.
  const std::string program = FromEnvironment("VEXTOR_PROGRAM");
  program_ = Absolute(program.empty() ? default_program : program);
  launcher_ = FromEnvironment("VEXTOR_PROGRAM_LAUNCHER");
  // A launcher given by bare name is looked up on the PATH.
  if (launcher_.find('/') != std::string::npos) launcher_ = Absolute(launcher_);
}

bool ProgramRunner::IsWindowsBuild() const {
  // Any launcher means a Windows build; otherwise the last four characters decide in any case, so
  // "VX.EXE" counts and "x.ex" does not.
  if (!launcher_.empty()) return true;
  if (program_.size() < 4) return false;
  std::string suffix = program_.substr(program_.size() - 4);
  for (char& c : suffix) c = static_cast<char>(std::tolower(c));
  return suffix == ".exe";
}

ProgramRunner ProgramRunner::Through(const std::vector<std::string>& wrapper,
                                     const std::string& program) const {
  // A copy, so only the returned runner changes; an empty program keeps this one's.
  ProgramRunner runner = *this;
  runner.wrapper_ = wrapper;
  if (!program.empty()) runner.program_ = Absolute(program);
  return runner;
}

std::vector<std::string> ProgramRunner::Command(
    const std::vector<std::string>& arguments) const {
  // Order: wrapper, launcher, program, arguments, as in "setpriv ... -- L /b/vx.exe a".
  std::vector<std::string> command = wrapper_;
  if (!launcher_.empty()) command.push_back(launcher_);
  command.push_back(program_);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

ProgramRun ProgramRunner::Run(const std::vector<std::string>& arguments) const {
  return Run(arguments, fs::current_path());
}

ProgramRun ProgramRunner::Run(const std::vector<std::string>& arguments,
                              const fs::path& directory) const {
  return Run(arguments, directory, Redirection{});
}

ProgramRun ProgramRunner::Run(const std::vector<std::string>& arguments,
                              const fs::path& directory,
                              const Redirection& redirection) const {
  ProgramRun run;
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the child; the dup2 file actions give it copies on 1 and
  // 2 that survive exec.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  // Output sent elsewhere goes to a file opened here, in place of the pipe.
  int redirected = -1;
  if (!redirection.output.empty()) {
    redirected = open(redirection.output.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (redirected < 0) {
      ADD_FAILURE() << "cannot open " << redirection.output << ": "
                    << std::strerror(errno);
      close(out_pipe[0]);
      close(out_pipe[1]);
      close(err_pipe[0]);
      close(err_pipe[1]);
      return run;
    }
  }
  // With a file, output always goes there and errors only with errors_too; the unused output pipe
  // then just reads end of file.
  const int out_fd = redirected >= 0 ? redirected : out_pipe[1];
  const int err_fd =
      redirected >= 0 && redirection.errors_too ? redirected : err_pipe[1];
  const pid_t child = Spawn(Command(arguments), !launcher_.empty(), directory,
                            out_fd, err_fd);
  // The parent drops its write ends, else Drain would never see end of file.
  if (redirected >= 0) close(redirected);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (child < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }

  std::string out;
  std::string err;
  // Drain may close out_pipe[0] and set it to -1 for first-line-only, hence the check below.
  if (!Drain(&out_pipe[0], err_pipe[0],
             redirection.close_output_after_first_line, &out, &err)) {
    ADD_FAILURE() << "the program ran longer than "
                  << kTimeoutMilliseconds / 1000 << " s and was killed";
    // The killed child is still reaped below, so its signal is recorded.
    kill(child, SIGKILL);
  }
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  close(err_pipe[0]);

  SetEnding(WaitStatus(child), &run);
  run.out = NormaliseLineEnds(out);
  run.err = NormaliseLineEnds(err);
  return run;
}

BackgroundRun ProgramRunner::Start(const std::vector<std::string>& arguments,
                                   const fs::path& directory,
                                   const fs::path& output) const {
  // Output "x" gives "x.out" and "x.err", created or emptied here.
  const fs::path out_path = output.string() + ".out";
  const fs::path err_path = output.string() + ".err";
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t child = -1;
  // If a file cannot be opened, no child starts and the BackgroundRun holds -1, so Wait and the
  // destructor skip it.
  if (out < 0 || err < 0) {
    ADD_FAILURE() << "cannot write " << output << ": " << std::strerror(errno);
  } else {
    child = Spawn(Command(arguments), !launcher_.empty(), directory, out, err);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  return BackgroundRun(child, out_path, err_path);
}

}  // namespace vx::test
