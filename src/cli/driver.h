// The command driver: scans the options, prints the banner and hands every
// file argument in turn to the update transaction.
#ifndef VEXTOR_CLI_DRIVER_H
#define VEXTOR_CLI_DRIVER_H

#include <vector>

#include "cli/expand_arguments.h"
#include "platform/platform.h"

namespace vx {

// Exit statuses of a run.
// Every named file succeeded, or -h / -? was given.
inline constexpr int EXIT_ALL_DONE = 0;
// At least one named file failed; every file was still tried.
inline constexpr int EXIT_SOME_FAILED = 1;
// No file name, an option error or an unreadable scale: nothing was touched.
inline constexpr int EXIT_BAD_COMMAND = 87;
// Added to the number of the signal that stopped the run (SIGINT, SIGTERM,
// SIGHUP; Ctrl-C and Ctrl-Break count as SIGINT).
inline constexpr int EXIT_INTERRUPTED = 128;

// How far a run got with its file names, for the line that ends a run
// stopped before its end.
struct RunProgress {
  int total = 0;     // the file names, patterns expanded
  int finished = 0;  // of them, those done with: succeeded, failed or left out
  // The first file name not finished while `finished` < `total`; it lives
  // as long as the arguments of the run.
  const char* next = nullptr;
};

// Runs the program on an argument list whose patterns are already expanded;
// `arguments[0]` is the program name as typed. Returns the exit status.
// Uses the process-wide option scanner, so it runs once per process.
//
// An argument marked unrepresentable names no file: as a file name it fails
// with ERROR_NO_UNICODE_TRANSLATION, untouched, and the run goes on; as an
// option it ends the run like an unreadable scale.
//
// Options come before the file names: an argument after the first file
// name that begins with a minus sign, is longer than that, and names no
// entry, ends the run before any file is touched, like an unreadable
// scale. A backup (IsBackupName) whose profile is among the file names too
// is left out before its heading, which is no failure (see NamedProfiles).
//
// A request to stop (an interruption, or standard output that can no longer
// be written) lets the current file finish its replacement or undo it, and
// processes no further file.
int RunVextor(const std::vector<ExpandedArgument>& arguments);

// The exit status of a run that ended with `status`, once standard output
// was flushed: EXIT_INTERRUPTED + the signal's number when the run was
// interrupted; EXIT_SOME_FAILED when standard output could not be written;
// `status` otherwise. Either stop is told in one line on standard error,
// with how far the run got (`progress`).
int FinishRun(int status, const RunProgress& progress);

// The error line for a command line that could not be read (its copy ran
// out of memory): nothing was processed.
void ReportUnreadableCommandLine(plat::DWORD code);

}  // namespace vx

#endif  // VEXTOR_CLI_DRIVER_H
