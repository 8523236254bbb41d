// Points this process's standard output, for the span of a test, at a
// descriptor that fails every write: the full device on POSIX, a pipe
// without a reader on Windows. Restores it, its error indicator cleared,
// afterwards. Meant to be used inside a StreamCapture, whose file it
// replaces while it lasts.
#ifndef VEXTOR_TESTS_SUPPORT_BROKEN_OUTPUT_H
#define VEXTOR_TESTS_SUPPORT_BROKEN_OUTPUT_H

namespace vx::test {

class BrokenStandardOutput {
 public:
  BrokenStandardOutput();
  ~BrokenStandardOutput();
  BrokenStandardOutput(const BrokenStandardOutput&) = delete;
  BrokenStandardOutput& operator=(const BrokenStandardOutput&) = delete;

 private:
  int saved_;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_BROKEN_OUTPUT_H
