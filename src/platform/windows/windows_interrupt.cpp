#include "platform/windows/windows_interrupt.h"

#include "platform/windows/windows_headers.h"

#include <csignal>

namespace vx::plat::windows {
namespace {

// The handler runs on a thread of its own that the system starts for the
// event, so the request is recorded with an interlocked operation.
volatile LONG recorded_stop = 0;

BOOL WINAPI OnConsoleControl(DWORD event) {
  return OnConsoleEvent(event) != 0 ? TRUE : FALSE;
}

}  // namespace

int OnConsoleEvent(unsigned long event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return 0;  // closing the console, logging off: the system's way
  }
  ::InterlockedCompareExchange(&recorded_stop, SIGINT, 0);
  return 1;
}

int InstallConsoleStopHandler() {
  return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) ? 1 : 0;
}

int RecordedConsoleStop() {
  return static_cast<int>(::InterlockedCompareExchange(&recorded_stop, 0, 0));
}

}  // namespace vx::plat::windows
