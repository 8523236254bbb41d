// Requests to stop the program, on POSIX: SIGINT, SIGTERM and SIGHUP are
// recorded instead of ending the program in the middle of a file, and
// SIGPIPE is ignored so that a closed output is an ordinary write error.
// Interrupted system calls resume: the program waits for nothing that only
// a signal could end, it polls.
#include <signal.h>

#include "platform/posix/posix_internal.h"

namespace vx::plat {
namespace {

// The first request to stop; 0 while there was none. A handler may do no
// more than set such a variable.
volatile sig_atomic_t first_signal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RecordSignal(int number) {
  if (first_signal == 0) first_signal = number;
}

// A signal ignored when the program started (a job started with nohup, or
// in the background by a shell without job control) is to stay ignored.
int IsIgnored(int number, bool* ignored) {
  struct sigaction current {};
  if (sigaction(number, nullptr, &current) != 0) return posix::FailFromErrno();
  *ignored = current.sa_handler == SIG_IGN;
  return 1;
}

}  // namespace

int Os::InstallInterruptHandlers() {
  struct sigaction record {};
  record.sa_handler = RecordSignal;
  // While one request is recorded the others wait; interrupted system
  // calls resume, so no file operation fails for a request.
  sigemptyset(&record.sa_mask);
  for (const int number : kStopSignals) sigaddset(&record.sa_mask, number);
  record.sa_flags = SA_RESTART;
  for (const int number : kStopSignals) {
    bool ignored = false;
    if (!IsIgnored(number, &ignored)) return 0;
    if (!ignored && sigaction(number, &record, nullptr) != 0) {
      return posix::FailFromErrno();
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGPIPE, &ignore, nullptr) != 0) return posix::FailFromErrno();
  return 1;
}

int Os::InterruptSignal() { return first_signal; }

const char* Os::InterruptName() {
  switch (first_signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return nullptr;
  }
}

}  // namespace vx::plat
