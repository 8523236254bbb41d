#include "cli/stop_request.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/diagnostics.h"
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

void ReportOutputFailure() {
  if (output_error != 0) {
    std::fprintf(stderr, "vextor: cannot write to standard output: %s\n",
                 std::strerror(output_error));
  } else {
    std::fprintf(stderr, "vextor: cannot write to standard output\n");
  }
  std::fflush(stderr);
}

}  // namespace vx
