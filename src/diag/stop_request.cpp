#include "diag/stop_request.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diag/diagnostics.h"
#include "platform/platform.h"

namespace vx {
namespace {

// The errno of the first failed write to standard output that a flush saw;
// 0 while there was none, or when the failure left no reason.
int output_error = 0;

bool OutputFailed(OutputCheck check) {
  if (check == OutputCheck::kFlushFirst) return FlushStandardOutput() == 0;
  return std::ferror(stdout) != 0;
}

}  // namespace

int FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 1;
  // A stream whose write failed may still hold the bytes, so this flush
  // tries them again and errno says why; one that holds none leaves the
  // reason unknown.
  if (output_error == 0) output_error = errno;
  return 0;
}

int ContinueRun(OutputCheck check) {
  const char* reason = nullptr;
  if (plat::InterruptSignal() != 0) {
    reason = "the run was interrupted";
  } else if (OutputFailed(check)) {
    reason = "standard output cannot be written";
  } else {
    return 1;
  }
  DbgMessage("Dbg: ERROR:%x  Stopped: %s.\n", plat::ERROR_OPERATION_ABORTED,
             reason);
  plat::SetLastError(plat::ERROR_OPERATION_ABORTED);
  return 0;
}

bool StopRequested() {
  return plat::InterruptSignal() != 0 || std::ferror(stdout) != 0;
}

void ReportOutputFailure(int finished, int total) {
  if (output_error != 0) {
    TellUser("cannot write to standard output: %s; stopped after %d of %d files\n",
             std::strerror(output_error), finished, total);
  } else {
    TellUser("cannot write to standard output; stopped after %d of %d files\n",
             finished, total);
  }
}

void ReportInterruption(int finished, int total, const char* next) {
  char number[32];
  const char* name = plat::InterruptName();
  if (name == nullptr) {
    std::snprintf(number, sizeof number, "signal %d", plat::InterruptSignal());
    name = number;
  }
  if (next != nullptr) {
    TellUser("stopped by %s after %d of %d files; %s and the files after it "
             "were not changed\n",
             name, finished, total, next);
  } else {
    TellUser("stopped by %s after %d of %d files\n", name, finished, total);
  }
}

}  // namespace vx
