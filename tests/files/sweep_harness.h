// The work the fault sweeps repeat with a fault at every point in turn, and
// what must hold after each run, whatever the fault: each profile holds
// exactly its old or exactly its rescaled contents (rescaled only when its
// run succeeded), a backup equal to the old contents exists exactly when the
// profile was rescaled, the companion stays unless the profile was rescaled,
// read-only stays read-only, no work file or replacement file is left, and
// every failure the run reports carries the code of the fault. Two things
// only a failing system call (not a whole operation) can leave: the empty
// folder of a replacement that was done, when its removal failed; and, on a
// disk that dies while the backup is copied, that backup with the beginning
// of the profile, which nothing can remove any more.
#ifndef VEXTOR_TESTS_FILES_SWEEP_HARNESS_H
#define VEXTOR_TESTS_FILES_SWEEP_HARNESS_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vx::test {

struct SweepScenario {
  const char* name;
  std::vector<std::string> profiles;  // each with a companion NAME.CDP
  bool read_only;
  bool view_only;
  // Through the command driver, all profiles in one run; otherwise the
  // update transaction on the one profile, under -x.
  bool through_driver;
  // The profiles are UTF-16 (little-endian) text.
  bool utf16 = false;
};

// Names a scenario in test output.
inline void PrintTo(const SweepScenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// The scenario's name as a test's name: its letters and digits.
std::string TestNameOf(const SweepScenario& scenario);

// An update, a view-only run, an update of a read-only profile and one of
// a UTF-16 profile, in process; and a run of the driver over two profiles.
const std::vector<SweepScenario>& SweepScenarios();

// Something the run said stays behind a file that succeeded.
struct ReportedLeftover {
  plat::DWORD code;
  std::string what;
  std::string name;
};

// What one run reported.
struct SweepRun {
  // For each profile, whether its failure was reported, and the code.
  std::vector<bool> failed;
  std::vector<plat::DWORD> codes;
  std::vector<ReportedLeftover> leftovers;
  // The driver could not even copy its arguments: no file was processed.
  bool command_line_failed = false;
  plat::DWORD command_line_code = 0;
  int status = 0;  // the driver's exit status; in process, 0
  std::string out;
  std::string debug;  // work file names made alike (QTVxxxx)
};

// Writes the scenario's profiles and companions into the current
// directory.
void PrepareFiles(const SweepScenario& scenario);

// Runs the scenario in the current directory on the installed Os.
// `arm`, when given, is called with true right before the program's code
// runs and with false right after it, so that a fault can be confined to
// the program's own work.
SweepRun RunScenario(const SweepScenario& scenario,
                     void (*arm)(bool on) = nullptr);

// A run without faults: what each profile becomes, and the texts.
struct SweepReference {
  std::vector<std::string> rescaled;
  std::string out;
  std::string debug;
};

// Runs the scenario without a fault, in a directory of its own, on the
// installed Os (which must not fail), and checks it succeeded.
SweepReference MakeReference(const SweepScenario& scenario,
                             void (*arm)(bool on) = nullptr);

// What the fault was, as the checks need it.
struct SweepFault {
  enum class Kind { kNone, kFailOnce, kFailFromN, kInterrupt };
  Kind kind;
  // The codes the failed operations left (for kInterrupt the code of a
  // stopped file, 995); empty when the run never came to the fault.
  std::vector<plat::DWORD> codes;
  std::string description;  // for messages
};

// Checks the files in the current directory and what the run reported.
void CheckAfterRun(const SweepScenario& scenario,
                   const SweepReference& reference, const SweepRun& run,
                   const SweepFault& fault);

// The platform of one run of a sweep that counts steps (operations, system
// calls) and faults the n-th: installed for the run, then asked what the
// run met.
class SweepPlatform {
 public:
  virtual ~SweepPlatform() = default;
  virtual plat::Os& os() = 0;
  // The steps the run made, and whether it came as far as the n-th.
  virtual int Count() const = 0;
  virtual bool Reached() const = 0;
  // What the run met of the fault.
  virtual SweepFault Seen() const = 0;
};

// Makes the platform of a run with the n-th step faulted; n = 0 for the
// reference run, which fails nothing.
using SweepPlatformFor = std::function<std::unique_ptr<SweepPlatform>(int n)>;

// Sweeps a fault over every step of the scenario: a reference run first,
// then a run for n = 1, 2, ..., each in a fresh directory and checked with
// CheckAfterRun, until a run no longer comes to its n-th step (or a check
// failed: one broken invariant is told once, not for every later n). Returns
// that n; `*steps` is the number of steps of the reference run.
int SweepSteps(const SweepScenario& scenario, const SweepPlatformFor& platform_for,
               int* steps);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_FILES_SWEEP_HARNESS_H
