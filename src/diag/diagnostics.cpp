#include "diag/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "diag/run_flags.h"
#include "diag/stop_request.h"
#include "platform/platform.h"

namespace vx {

namespace {

// Standard error may be buffered (where it is not a console). Each message
// is written whole at once, right after the standard output before it, so
// that the two streams keep the program's order when they go to one place.
void EndMessage() { std::fflush(stderr); }

}  // namespace

int DbgMessage(const char* format, ...) {
  if ((RunFlags & FLAG_DEBUG) == 0) return 0;
  // Keeps the debug text after the listing lines printed before it when
  // both streams go to the same place.
  FlushStandardOutput();
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(stderr, format, args);
  va_end(args);
  EndMessage();
  return written < 0 ? 0 : written;
}

void TellUser(const char* format, ...) {
  FlushStandardOutput();
  std::fputs("vextor: ", stderr);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  EndMessage();
}

void ShowErrorText(std::uint32_t code) {
  if ((RunFlags & FLAG_ERRTEXT) == 0) return;
  FlushStandardOutput();
  // Room for the longest system text; longer texts count as none.
  char text[1024] = {};
  if (plat::GetSystemMessage(code, text, sizeof text) != 0) {
    std::fprintf(stderr, "%s", text);
  } else {
    std::fprintf(stderr, "No message text for error code X\"%x\".\n", code);
  }
  EndMessage();
}

std::uint32_t CodeOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return plat::ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    return plat::ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return plat::ERROR_INTERNAL_ERROR;
  }
}

}  // namespace vx
