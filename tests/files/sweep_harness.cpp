/*
 * Drives the fault sweep: each scenario writes its profiles and companions into the current
 * directory, runs ProcessDpFile directly or the whole driver, and collects outcomes, codes,
 * leftovers and texts into a SweepRun. SweepSteps first runs without a fault to make the reference
 * and count the platform steps, then reruns once per step n with a platform built for n. After
 * each run CheckAfterRun checks every profile, every directory entry, every reported code and, in
 * process, the texts against the reference.
 */
#include "files/sweep_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "cli/getopt.h"
#include "diag/run_flags.h"
#include "files/process_dp_file.h"
#include "files/test_os.h"
#include "support/backup_names.h"
#include "support/lines.h"
#include "support/scratch_dir.h"
#include "support/stream_capture.h"

namespace vx::test {
namespace {

// CRLF line endings and a leading comment line are part of what must survive the update unchanged
// outside the boxes.
const std::string kProfile =
    "; a profile for the fault sweep\r\n"
    "[INFO]\r\n"
    "Title=Sweep\r\n"
    "[BOXES]\r\n"
    "Box1=head,1,2,3,4,5,6\r\n"
    "Box2=left arm,0.5,1,1.5,2,2.5,3\r\n"
    "[OTHER]\r\n"
    "Key=head,1,2,3,4,5,6\r\n";
const std::string kCompanion = "companion data\n";

// kProfile as UTF-16LE text, with a name outside any code page.
std::string Utf16Profile() {
  // A byte-order mark FF FE, then each byte followed by a zero, which is UTF-16LE only because
  // kProfile is plain ASCII.
  std::string text = "\xFF\xFE";
  for (const char c : kProfile) {
    text += c;
    text += '\0';
  }
  // The explicit length 8 keeps the embedded zeros; replacing 2 bytes swaps exactly the one code
  // unit of the first "l".
  const std::string arm = std::string("l\0e\0f\0t\0", 8);
  text.replace(text.find(arm), 2, "\x16\x04");  // U+0416 for the l
  return text;
}

// What the scenario's profiles hold before the run.
const std::string& ProfileOf(const SweepScenario& scenario) {
  // Built once, on first use, and shared by every scenario that asks for UTF-16.
  static const std::string utf16 = Utf16Profile();
  return scenario.utf16 ? utf16 : kProfile;
}

const char kCannotDeleteCompanion[] = "Cannot delete companion";
const char kCannotRestoreAttributes[] = "Cannot restore the attributes of";
const char kCannotDeleteWorkFile[] = "Cannot delete work file";

// Everything before the last dot: "FOO.DP" gives "FOO"; a name with no dot comes back whole.
std::string BaseOf(const std::string& name) {
  return name.substr(0, name.rfind('.'));
}

// Keeps the dot: "FOO.DP" gives ".DP".
std::string ExtensionOf(const std::string& name) {
  return name.substr(name.rfind('.'));
}

std::string CompanionOf(const std::string& profile) {
  return BaseOf(profile) + ".CDP";
}

bool IsReadOnly(const std::string& name) {
  const plat::DWORD attributes = plat::RealOs().GetFileAttributesA(name.c_str());
  return attributes != plat::INVALID_FILE_ATTRIBUTES &&
         (attributes & plat::FILE_ATTRIBUTE_READONLY) != 0;
}

// The scenario's files are written by relative name, so the current directory is where everything
// a run made must be.
std::vector<std::string> EntryNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The system's temporary names carry one to four hex digits, unpadded on
// Windows ("QTVf.tmp"), padded to four here.
bool IsWorkFileName(const std::string& name) {
  // Case-insensitive, so "QTVf.tmp" and "QTV00AF.TMP" both match.
  static const std::regex work("QTV[0-9A-Fa-f]{1,4}\\.TMP", std::regex::icase);
  return std::regex_match(name, work);
}

std::string WithWorkFilesAlike(const std::string& text) {
  // Makes debug texts of different runs comparable: "Dbg: Xname= ./QTV1A2B.TMP" becomes "Dbg:
  // Xname= ./QTVxxxx.TMP".
  static const std::regex work("QTV[0-9A-Fa-f]{1,4}\\.");
  return std::regex_replace(text, work, "QTVxxxx.");
}

std::string Contents(const std::string& name) {
  // Binary, so CRLF and UTF-16 bytes are compared as they are on disk.
  std::ifstream in(name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The code of an error line ("ERROR:57  ...", "Dbg: ERROR:57  ..."), or
// -1 when `line` is none.
long ErrorCode(const std::string& line, const std::string& lead) {
  if (line.rfind(lead, 0) != 0) return -1;
  char* end = nullptr;
  // Codes are printed in hex, so they are read in base 16: "Dbg: ERROR:57  ..." with lead "Dbg:
  // ERROR:" gives 0x57, that is 87.
  const long code = std::strtol(line.c_str() + lead.size(), &end, 16);
  // The two spaces after the digits are required, so a line that merely starts like an error line
  // counts as none.
  return end != nullptr && end[0] == ' ' && end[1] == ' ' ? code : -1;
}

bool Contains(const std::vector<plat::DWORD>& codes, long code) {
  return std::find(codes.begin(), codes.end(),
                   static_cast<plat::DWORD>(code)) != codes.end();
}

void Arm(void (*arm)(bool on), bool on) {
  if (arm != nullptr) arm(on);
}

// Only the first profile is processed, always with debug texts on; a result of 0 makes the run
// failed with the last error, a success records code 0.
SweepRun RunInProcess(const SweepScenario& scenario, void (*arm)(bool on)) {
  FlagsFor flags(FLAG_DEBUG | (scenario.view_only ? FLAG_VIEWONLY : 0));
  StreamCapture capture;
  plat::SetLastError(0);
  Leftovers leftovers;
  const char* profile = scenario.profiles[0].c_str();
  // The hook is on only around the call under test, and off before the error code and the captured
  // streams are read.
  Arm(arm, true);
  const int result = ProcessDpFile(profile, 2, &leftovers);
  Arm(arm, false);
  const plat::DWORD code = plat::GetLastError();
  const CapturedStreams streams = capture.Finish();
  SweepRun run;
  run.debug = WithWorkFilesAlike(streams.err);
  run.out = streams.out;
  run.failed = {result == 0};
  run.codes = {result == 0 ? code : 0};
  for (int i = 0; i < leftovers.count; ++i) {
    const Leftover& item = leftovers.items[i];
    run.leftovers.push_back({item.code, item.what, item.name});
  }
  return run;
}

// Reads the driver's error lines: "ERROR:%x  Processing failed for NAME",
// or "ERROR:%x  WHAT NAME" for a leftover.
void ReadErrorLines(const SweepScenario& scenario, SweepRun* run) {
  const std::string failed = "Processing failed for ";
  for (const std::string& line : Lines(run->out)) {
    const long code = ErrorCode(line, "ERROR:");
    if (code < 0) continue;
    // The text after the two spaces that follow the code.
    std::string text = line.substr(line.find("  ") + 2);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text == "Cannot read the command line.") {
      run->command_line_failed = true;
      run->command_line_code = static_cast<plat::DWORD>(code);
    } else if (text.rfind(failed, 0) == 0) {
      const auto& profiles = scenario.profiles;
      const auto found = std::find(profiles.begin(), profiles.end(),
                                   text.substr(failed.size()));
      ASSERT_NE(found, profiles.end()) << line;
      const auto index = static_cast<std::size_t>(found - profiles.begin());
      run->failed[index] = true;
      run->codes[index] = static_cast<plat::DWORD>(code);
    } else {
      // A leftover line splits at its last space: "Cannot delete companion A.CDP" gives what
      // "Cannot delete companion" and name "A.CDP".
      const std::size_t blank = text.rfind(' ');
      run->leftovers.push_back({static_cast<plat::DWORD>(code),
                                text.substr(0, blank), text.substr(blank + 1)});
    }
  }
}

SweepRun RunDriver(const SweepScenario& scenario, void (*arm)(bool on)) {
  FlagsFor flags(0);
  ResetOptionScannerForTesting();
  std::vector<ExpandedArgument> arguments = {{"vextor", false},
                                             {"-nologo", false}};
  if (scenario.view_only) arguments.push_back({"-v", false});
  for (const std::string& profile : scenario.profiles) {
    arguments.push_back({profile, false});
  }

  StreamCapture capture;
  SweepRun run;
  Arm(arm, true);
  run.status = RunVextor(arguments);
  Arm(arm, false);
  const CapturedStreams streams = capture.Finish();
  run.debug = streams.err;
  run.out = streams.out;
  // Every profile starts as not failed with code 0; only the driver's error lines parsed next
  // change that.
  run.failed.assign(scenario.profiles.size(), false);
  run.codes.assign(scenario.profiles.size(), 0);
  ReadErrorLines(scenario, &run);
  return run;
}

bool HasLeftover(const SweepRun& run, const std::string& what,
                 const std::string& name) {
  return std::any_of(run.leftovers.begin(), run.leftovers.end(),
                     [&](const ReportedLeftover& leftover) {
                       return leftover.what == what && leftover.name == name;
                     });
}

// A reported work-file name may carry a directory ("./QTV1234.TMP"), so the directory entry only
// has to end it.
bool IsWorkFileLeftover(const SweepRun& run, const std::string& entry) {
  return std::any_of(run.leftovers.begin(), run.leftovers.end(),
                     [&](const ReportedLeftover& leftover) {
                       const std::string& name = leftover.name;
                       return leftover.what == kCannotDeleteWorkFile &&
                              name.size() >= entry.size() &&
                              name.compare(name.size() - entry.size(),
                                           entry.size(), entry) == 0;
                     });
}

// What became of one profile.
enum class FileState { kDone, kFailed, kUntouched };

FileState CheckProfile(const SweepScenario& scenario, std::size_t i,
                       const SweepReference& reference, const SweepRun& run,
                       const SweepFault& fault) {
  const std::string& profile = scenario.profiles[i];
  SCOPED_TRACE(profile);
  // A disk that fails every operation from step N on cannot undo, so backups and replacement
  // folders may stay behind.
  const bool dead_disk = fault.kind == SweepFault::Kind::kFailFromN;
  const std::string now = Contents(profile);
  const std::string& rescaled = reference.rescaled[i];
  // Updated means the profile now equals the reference's rescaled text; a view-only run never
  // counts as updated.
  const bool updated = !scenario.view_only && now == rescaled;
  const std::string& original = ProfileOf(scenario);
  // The replacement is all or nothing: no state between the old and the new text is allowed.
  EXPECT_TRUE(now == original || now == rescaled) << "neither old nor new";
  if (scenario.view_only) {
    EXPECT_EQ(original, now);
  }
  if (updated) {
    EXPECT_FALSE(run.failed[i]) << "rescaled, yet reported failed";
  }

  const std::vector<std::string> backups =
      BackupsIn(EntryNames(), BaseOf(profile), ExtensionOf(profile));
  // An updated profile has exactly one backup; an unchanged one has none unless the disk died
  // midway.
  if (updated) {
    EXPECT_EQ(1u, backups.size()) << "rescaled without its backup";
  } else if (!dead_disk) {
    EXPECT_TRUE(backups.empty()) << "a backup of an unchanged profile";
  }
  for (const std::string& backup : backups) {
    if (updated || !dead_disk) {
      EXPECT_EQ(original, Contents(backup)) << backup;
    } else {
      // A disk that died while the backup was copied leaves what it took.
      EXPECT_EQ(0u, original.rfind(Contents(backup), 0))
          << backup << " holds more than a beginning of the profile";
    }
  }

  const std::string companion = CompanionOf(profile);
  // The companion must be gone only after an update that reported no failure to delete it; in
  // every other case it must still hold its data.
  if (updated && !HasLeftover(run, kCannotDeleteCompanion, companion)) {
    EXPECT_FALSE(std::filesystem::exists(companion)) << "stale companion";
  } else {
    EXPECT_EQ(kCompanion, Contents(companion)) << "companion";
  }
  // On a dead disk the attributes may stay cleared without a report, so the read-only check is
  // skipped there.
  if (scenario.read_only && !dead_disk) {
    EXPECT_EQ(!HasLeftover(run, kCannotRestoreAttributes, profile),
              IsReadOnly(profile))
        << "read-only only unless its restoring was reported";
  }

  if (run.failed[i]) return FileState::kFailed;
  // An unchanged profile that no one reported failed is accepted only after an interrupt or a
  // failed command line.
  if (updated || scenario.view_only) return FileState::kDone;
  EXPECT_TRUE(fault.kind == SweepFault::Kind::kInterrupt ||
              run.command_line_failed)
      << "unchanged and not reported failed";
  return FileState::kUntouched;
}

// The hidden folder in which a replacement of `profile` makes its new file
// ready: "." and the profile's name, a dot and six letters.
bool IsReplacementFolderOf(const std::string& name, const std::string& profile) {
  // "FOO.DP" has 6 characters, so its folder ".FOO.DP.abcdef" has 6 + 8 = 14.
  return name.size() == profile.size() + 8 && name.rfind("." + profile + ".", 0) == 0;
}

// Only what the scenario made, backups, and the leftovers the run told of.
void CheckNoStrayFiles(const SweepScenario& scenario, const SweepRun& run,
                       const std::vector<FileState>& states,
                       const SweepFault& fault) {
  const bool dead_disk = fault.kind == SweepFault::Kind::kFailFromN;
  for (const std::string& name : EntryNames()) {
    bool known = false;
    bool replacement_folder = false;
    bool replaced = false;
    for (std::size_t i = 0; i < scenario.profiles.size(); ++i) {
      const std::string& profile = scenario.profiles[i];
      known = known || name == profile || name == CompanionOf(profile) ||
              IsBackupOf(name, BaseOf(profile), ExtensionOf(profile));
      if (IsReplacementFolderOf(name, profile)) {
        replacement_folder = true;
        // A folder counts as replaced only when its profile was updated, since only then may an
        // emptied folder remain.
        replaced = !scenario.view_only && states[i] == FileState::kDone;
      }
    }
    if (known) continue;
    if (IsWorkFileName(name)) {
      EXPECT_TRUE(dead_disk || IsWorkFileLeftover(run, name))
          << "work file " << name << " left unreported";
    } else if (replacement_folder) {
      // Its removal comes after the profile was replaced and may fail, as
      // the flush of the directory may: the replacement is done all the
      // same, and the folder stays, empty.
      EXPECT_TRUE(dead_disk || (replaced && std::filesystem::is_empty(name)))
          << "replacement folder " << name << " left behind";
    } else {
      ADD_FAILURE() << "stray file " << name;
    }
  }
  // The other way round: each work file the run reported as left must really be in the directory.
  for (const ReportedLeftover& leftover : run.leftovers) {
    if (leftover.what != kCannotDeleteWorkFile) continue;
    // Without a separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is
    // kept.
    const std::string name =
        leftover.name.substr(leftover.name.find_last_of("/\\") + 1);
    EXPECT_TRUE(std::filesystem::exists(name)) << "told of a missing " << name;
  }
}

// Every reported code comes from the fault; a stopped run stops.
void CheckReports(const SweepScenario& scenario, const SweepRun& run,
                  const std::vector<FileState>& states,
                  const SweepFault& fault) {
  for (std::size_t i = 0; i < run.failed.size(); ++i) {
    if (run.failed[i]) {
      EXPECT_TRUE(Contains(fault.codes, run.codes[i]))
          << scenario.profiles[i] << " failed with " << run.codes[i];
    }
  }
  for (const ReportedLeftover& leftover : run.leftovers) {
    EXPECT_TRUE(Contains(fault.codes, leftover.code))
        << leftover.what << " " << leftover.name << ": " << leftover.code;
  }
  if (run.command_line_failed) {
    EXPECT_TRUE(Contains(fault.codes, run.command_line_code))
        << "the command line failed with " << run.command_line_code;
  }
  const bool any = run.command_line_failed || !run.leftovers.empty() ||
                   std::find(run.failed.begin(), run.failed.end(), true) !=
                       run.failed.end();
  // A stopped run must process the profiles in order: done ones, then at most one that failed,
  // then untouched ones.
  if (fault.kind == SweepFault::Kind::kInterrupt && !fault.codes.empty()) {
    // Done files, then at most one stopped file, then untouched ones.
    std::size_t i = 0;
    while (i < states.size() && states[i] == FileState::kDone) ++i;
    if (i < states.size() && states[i] == FileState::kFailed) ++i;
    for (; i < states.size(); ++i) {
      EXPECT_EQ(FileState::kUntouched, states[i])
          << scenario.profiles[i] << " processed after the interruption";
    }
    if (scenario.through_driver) {
      // The driver exits with 128 + SIGINT, 130, when it was stopped.
      EXPECT_EQ(128 + SIGINT, run.status);
    }
  } else if (scenario.through_driver) {
    // Otherwise it exits 1 when anything at all was reported, 0 when nothing was.
    EXPECT_EQ(any ? 1 : 0, run.status);
  }
}

// In process, the texts are those of a run without fault up to the fault,
// then only error lines with its code; the failed file's code is that of
// its last debug error line, whatever an undo after it did.
void CheckTexts(const SweepReference& reference, const SweepRun& run,
                const SweepFault& fault) {
  // The run's standard output must be a prefix of the reference run's, so nothing is printed that
  // a whole run would not print.
  EXPECT_EQ(0u, reference.out.rfind(run.out, 0))
      << "standard output is no beginning of a whole run's:\n" << run.out;
  const std::vector<std::string> expected = Lines(reference.debug);
  const std::vector<std::string> lines = Lines(run.debug);
  // Counts the leading debug lines that match the reference; only lines after them are checked for
  // a fault code.
  std::size_t same = 0;
  while (same < lines.size() && same < expected.size() &&
         lines[same] == expected[same]) {
    ++same;
  }
  long last_code = -1;
  // The last error code is taken over all lines, matching prefix included, so it matches the
  // failed file's code wherever it was printed.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long code = ErrorCode(lines[i], "Dbg: ERROR:");
    if (code >= 0) last_code = code;
    if (i < same) continue;
    EXPECT_TRUE(code >= 0 && Contains(fault.codes, code))
        << "unexpected debug text " << lines[i];
  }
  if (run.failed[0]) {
    EXPECT_EQ(static_cast<long>(run.codes[0]), last_code) << run.debug;
  }
}

}  // namespace

const std::vector<SweepScenario>& SweepScenarios() {
  static const std::vector<SweepScenario> scenarios = {
      {"update", {"FOO.DP"}, false, false, false},
      {"view only, read-only profile", {"FOO.DP"}, true, true, false},
      {"update of a read-only profile", {"FOO.DP"}, true, false, false},
      {"update of a UTF-16 profile", {"FOO.DP"}, false, false, false, true},
      {"two files through the driver", {"A.DP", "B.DP"}, false, false, true},
  };
  return scenarios;
}

std::string TestNameOf(const SweepScenario& scenario) {
  std::string name;
  // Keeps only letters and digits: "view only, read-only profile" gives "viewonlyreadonlyprofile".
  for (const char c : std::string(scenario.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

void PrepareFiles(const SweepScenario& scenario) {
  for (const std::string& profile : scenario.profiles) {
    {
      std::ofstream out(profile, std::ios::binary);
      out << ProfileOf(scenario);
      std::ofstream companion(CompanionOf(profile), std::ios::binary);
      companion << kCompanion;
    }
    if (scenario.read_only) {
      ASSERT_NE(0, plat::RealOs().SetFileAttributesA(
                       profile.c_str(), plat::FILE_ATTRIBUTE_READONLY));
    }
  }
}

SweepRun RunScenario(const SweepScenario& scenario, void (*arm)(bool on)) {
  return scenario.through_driver ? RunDriver(scenario, arm)
                                 : RunInProcess(scenario, arm);
}

// The fault-free run whose results every faulty run is compared with; it must itself pass
// CheckAfterRun with no fault.
SweepReference MakeReference(const SweepScenario& scenario,
                             void (*arm)(bool on)) {
  ScratchDir dir;
  PrepareFiles(scenario);
  const SweepRun run = RunScenario(scenario, arm);
  SweepReference reference;
  for (const std::string& profile : scenario.profiles) {
    // Each profile's text after the run is what a faulty run may end with besides the original.
    reference.rescaled.push_back(dir.Read(profile));
    if (!scenario.view_only) {
      EXPECT_NE(ProfileOf(scenario), reference.rescaled.back()) << "not rescaled";
    }
  }
  reference.out = run.out;
  reference.debug = run.debug;
  CheckAfterRun(scenario, reference, run, {SweepFault::Kind::kNone, {}, ""});
  return reference;
}

void CheckAfterRun(const SweepScenario& scenario,
                   const SweepReference& reference, const SweepRun& run,
                   const SweepFault& fault) {
  SCOPED_TRACE(fault.description);
  std::vector<FileState> states;
  for (std::size_t i = 0; i < scenario.profiles.size(); ++i) {
    states.push_back(CheckProfile(scenario, i, reference, run, fault));
  }
  CheckNoStrayFiles(scenario, run, states, fault);
  CheckReports(scenario, run, states, fault);
  if (!scenario.through_driver) CheckTexts(reference, run, fault);
}

int SweepSteps(const SweepScenario& scenario, const SweepPlatformFor& platform_for,
               int* steps) {
  SweepReference reference;
  {
    // Step 0 injects no fault; Count() after the reference run gives the number of platform steps
    // a whole run takes.
    const std::unique_ptr<SweepPlatform> platform = platform_for(0);
    InstalledOs installed(&platform->os());
    reference = MakeReference(scenario);
    *steps = platform->Count();
  }
  for (int n = 1;; ++n) {
    // Each step starts from a fresh directory and freshly written files, so no earlier step's
    // leftovers are seen.
    ScratchDir dir;
    PrepareFiles(scenario);
    const std::unique_ptr<SweepPlatform> platform = platform_for(n);
    SweepRun run;
    {
      // The fault platform is installed only for the run itself, so the checks read the files
      // through the real platform.
      InstalledOs installed(&platform->os());
      run = RunScenario(scenario);
    }
    CheckAfterRun(scenario, reference, run, platform->Seen());
    // The sweep ends at the first step the run no longer reached, or at the first failed check,
    // and returns that step.
    if (!platform->Reached() || testing::Test::HasFailure()) return n;
  }
}

}  // namespace vx::test
