// The command driver: scans the options, prints the banner and hands every
// file argument in turn to the update transaction.
#ifndef VEXTOR_CLI_DRIVER_H
#define VEXTOR_CLI_DRIVER_H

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

// Runs the program on an argument vector whose patterns are already
// expanded; `argv[0]` is the program name as typed. Returns the exit status.
// Uses the process-wide option scanner, so it runs once per process.
//
// A request to stop (an interruption, or standard output that can no longer
// be written) lets the current file finish its replacement or undo it, and
// processes no further file.
int RunVextor(int argc, char** argv);

// The exit status of a run that ended with `status`, once standard output
// was flushed: EXIT_INTERRUPTED + the signal's number when the run was
// interrupted; EXIT_SOME_FAILED, with one line on standard error, when
// standard output could not be written; `status` otherwise.
int FinishRun(int status);

}  // namespace vx

#endif  // VEXTOR_CLI_DRIVER_H
