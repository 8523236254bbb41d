// Requests to stop the program on Windows: Ctrl-C and Ctrl-Break, taken
// from the console by a control handler and recorded instead of ending the
// program in the middle of a file.
#ifndef VEXTOR_PLATFORM_WINDOWS_WINDOWS_INTERRUPT_H
#define VEXTOR_PLATFORM_WINDOWS_WINDOWS_INTERRUPT_H

namespace vx::plat::windows {

// Installs the console control handler. Nonzero on success, else 0 with
// the system's code as the last-error value.
int InstallConsoleStopHandler();

// SIGINT's number (2) once Ctrl-C or Ctrl-Break was pressed, else 0: the
// program stops the same way for both.
int RecordedConsoleStop();

// "Ctrl-C" or "Ctrl-Break", whichever was pressed first; null while
// neither was.
const char* RecordedConsoleStopName();

// What the handler does with a console event: records Ctrl-C and
// Ctrl-Break (the first one only) and returns nonzero (taken); returns 0
// for every other event, which the system then handles its own way.
int OnConsoleEvent(unsigned long event);

// The name of a console event that asks the program to stop ("Ctrl-C",
// "Ctrl-Break"); null for any other event.
const char* ConsoleStopName(unsigned long event);

}  // namespace vx::plat::windows

#endif  // VEXTOR_PLATFORM_WINDOWS_WINDOWS_INTERRUPT_H
