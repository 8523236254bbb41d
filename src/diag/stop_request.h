// Whether the run is to stop before its next step: the user asked it to
// (a signal, Ctrl-C), or what it prints can no longer reach standard
// output. Each layer asks at the points where stopping leaves nothing
// half-done: the driver before each file, the update transaction between
// its steps, the scaler between entries. A step that stops fails with
// ERROR_OPERATION_ABORTED, so the transaction undoes what it made, and the
// driver then ends the run.
#ifndef VEXTOR_DIAG_STOP_REQUEST_H
#define VEXTOR_DIAG_STOP_REQUEST_H

namespace vx {

// How thoroughly to look at standard output.
enum class OutputCheck {
  // Only the stream's error indicator: cheap enough for every entry, but a
  // write still held in the stream's buffer has not been tried yet.
  kSeenSoFar,
  // Push what the stream holds out first, so that a failing output is
  // seen now: at the boundaries of the transaction's steps.
  kFlushFirst,
};

// Returns 1 while the run may go on. Otherwise tells why under -x, leaves
// ERROR_OPERATION_ABORTED as the last-error value and returns 0.
int ContinueRun(OutputCheck check);

// Whether a stop was requested, without a message or an error code: for
// the driver between files.
bool StopRequested();

// Flushes standard output. Returns 1 when everything written so far went
// out; 0 once a write failed, the reason then being kept for
// ReportOutputFailure.
int FlushStandardOutput();

// Writes the one line that says standard output failed, why when that is
// known, and that the run stopped after `finished` of its `total` files,
// to standard error.
void ReportOutputFailure(int finished, int total);

// Writes the one line that says which request stopped the run, after how
// many (`finished`) of its `total` files, and, unless `next` is null, that
// the file `next` and the files after it were not changed, to standard
// error.
void ReportInterruption(int finished, int total, const char* next);

}  // namespace vx

#endif  // VEXTOR_DIAG_STOP_REQUEST_H
