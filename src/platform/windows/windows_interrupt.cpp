#include "platform/windows/windows_interrupt.h"

#include "platform/windows/windows_headers.h"

#include <csignal>

namespace vx::plat::windows {
namespace {

// The handler runs on a thread of its own that the system starts for the
// event, so the request is recorded with an interlocked operation: the
// event that asked first, plus one (0: none yet).
volatile LONG recorded_event = 0;

BOOL WINAPI OnConsoleControl(DWORD event) {
  return OnConsoleEvent(event) != 0 ? TRUE : FALSE;
}

}  // namespace

const char* ConsoleStopName(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    default:
      return nullptr;  // closing the console, logging off: the system's way
  }
}

int OnConsoleEvent(unsigned long event) {
  if (ConsoleStopName(event) == nullptr) return 0;
  ::InterlockedCompareExchange(&recorded_event, static_cast<LONG>(event) + 1,
                               0);
  return 1;
}

int InstallConsoleStopHandler() {
  return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) ? 1 : 0;
}

const char* RecordedConsoleStopName() {
  const LONG recorded = ::InterlockedCompareExchange(&recorded_event, 0, 0);
  if (recorded == 0) return nullptr;
  return ConsoleStopName(static_cast<unsigned long>(recorded - 1));
}

int RecordedConsoleStop() {
  return RecordedConsoleStopName() != nullptr ? SIGINT : 0;
}

}  // namespace vx::plat::windows
