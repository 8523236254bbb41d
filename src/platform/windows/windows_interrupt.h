// Requests to stop the program on Windows: Ctrl-C and Ctrl-Break, taken
// from the console by a control handler and recorded instead of ending the
// program in the middle of a file.
#ifndef VEXTOR_PLATFORM_WINDOWS_WINDOWS_INTERRUPT_H
#define VEXTOR_PLATFORM_WINDOWS_WINDOWS_INTERRUPT_H

namespace vx::plat::windows {

// Installs the console control handler. Nonzero on success, else 0 with
// the system's code as the last-error value.
int InstallConsoleStopHandler();

// SIGINT's number (2) once Ctrl-C or Ctrl-Break was pressed, else 0.
int RecordedConsoleStop();

// What the handler does with a console event: records Ctrl-C and
// Ctrl-Break and returns nonzero (taken); returns 0 for every other event,
// which the system then handles its own way.
int OnConsoleEvent(unsigned long event);

}  // namespace vx::plat::windows

#endif  // VEXTOR_PLATFORM_WINDOWS_WINDOWS_INTERRUPT_H
