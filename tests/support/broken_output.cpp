/*
 * Swaps descriptor 1 for one that fails every write and restores the saved copy at the end;
 * flushing first keeps earlier buffered output on the real file.
 */
#include "support/broken_output.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vx::test {

BrokenStandardOutput::BrokenStandardOutput() {
  std::fflush(stdout);
  saved_ = dup(1);
#ifdef _WIN32
  int ends[2] = {-1, -1};
  if (_pipe(ends, 4096, _O_BINARY) == 0) {
    // With its read end closed the pipe has no reader, so every write fails.
    _close(ends[0]);
    dup2(ends[1], 1);
    _close(ends[1]);
  }
#else
  const int full = open("/dev/full", O_WRONLY);
  if (full >= 0) {
    dup2(full, 1);
    close(full);
  }
#endif
}

BrokenStandardOutput::~BrokenStandardOutput() {
  std::clearerr(stdout);
  dup2(saved_, 1);
  close(saved_);
  std::clearerr(stdout);
}

}  // namespace vx::test
