#include "files/process_dp_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/run_flags.h"
#include "files/test_os.h"
#include "platform/platform.h"
#include "profile/scale_damage_boxes.h"
#include "support/lines.h"
#include "support/scratch_dir.h"
#include "support/stream_capture.h"

namespace vx {
namespace {

using plat::DWORD;
using test::CapturedStreams;
using test::FakeClockOs;
using test::FlagsFor;
using test::InstalledOs;
using test::Lines;
using test::ScratchDir;
using test::StreamCapture;

const std::string kProfile =
    "[INFO]\n"
    "Title=Test dummy\n"
    "\n"
    "[BOXES]\n"
    "Box1=head,1,2,3,4,5,6\n"
    "Box2=left arm,0.5,1,1.5,2,2.5,3\n"
    "\n"
    "[OTHER]\n"
    "Key=head,1,2,3,4,5,6\n";

const std::string kMalformedProfile =
    "[BOXES]\n"
    "Box1=head,1,2,3,4,5,6\n"
    "Box2=torso,1,2\n";

const std::string kProfileWithoutBoxes =
    "[INFO]\n"
    "Title=No boxes\n";

const std::string kCompanion = "companion data\n";
const char kBackupName[] = "FOO.Z19990528193954.DP";

bool IsReadOnly(const std::string& name) {
  const DWORD attributes = plat::RealOs().GetFileAttributesA(name.c_str());
  return attributes != plat::INVALID_FILE_ATTRIBUTES &&
         (attributes & plat::FILE_ATTRIBUTE_READONLY) != 0;
}

void MakeReadOnly(const std::string& name) {
  ASSERT_NE(0, plat::RealOs().SetFileAttributesA(
                   name.c_str(), plat::FILE_ATTRIBUTE_READONLY));
}

// What the scaler makes of `contents`, found by running it on a copy in a
// directory of its own, which is removed again.
std::string Rescaled(const ScratchDir& dir, const std::string& contents,
                     std::int32_t scale) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.path() / "reference");
  dir.Write("reference/R.DP", contents);
  FlagsFor update_mode(0);
  StreamCapture quiet;
  const int result = ScaleDamageBoxes("reference/R.DP", scale);
  quiet.Finish();
  const std::string rescaled = dir.Read("reference/R.DP");
  fs::remove_all(dir.path() / "reference");
  EXPECT_EQ(1, result) << "the scaler refuses the test profile";
  return rescaled;
}

struct Outcome {
  int result;
  DWORD code;
  std::string out;
  std::string debug;
};

Outcome Process(const char* Uname, std::int32_t scale = 2,
                Leftovers* leftovers = nullptr) {
  StreamCapture capture;
  plat::SetLastError(0);
  Outcome outcome;
  outcome.result = ProcessDpFile(Uname, scale, leftovers);
  outcome.code = plat::GetLastError();
  const CapturedStreams streams = capture.Finish();
  outcome.debug = streams.err;
  outcome.out = streams.out;
  return outcome;
}

class ProcessDpFileTest : public testing::Test {
 protected:
  ScratchDir dir_;
  FakeClockOs clock_;
};

TEST_F(ProcessDpFileTest, UpdateBacksUpRescalesAndRemovesCompanion) {
  const std::string rescaled = Rescaled(dir_, kProfile, 2);
  ASSERT_NE(std::string::npos,
            rescaled.find("head,2.00,4.00,6.00,8.00,10.00,12.00"));
  dir_.Write("FOO.DP", kProfile);
  dir_.Write("FOO.CDP", kCompanion);
  MakeReadOnly("FOO.DP");
  InstalledOs installed(&clock_);
  FlagsFor flags(FLAG_DEBUG);

  const Outcome outcome = Process("FOO.DP");

  ASSERT_EQ(1, outcome.result) << outcome.debug;
  EXPECT_EQ(rescaled, dir_.Read("FOO.DP"));
  EXPECT_EQ(kProfile, dir_.Read(kBackupName));
  EXPECT_EQ((std::vector<std::string>{"FOO.DP", kBackupName}), dir_.List());
  EXPECT_TRUE(IsReadOnly("FOO.DP"));
  EXPECT_EQ(0u, outcome.out.rfind("FOO.DP:\n  Box1 = head,1,2,3,4,5,6\n", 0))
      << outcome.out;

  const std::vector<std::string> debug = Lines(outcome.debug);
  ASSERT_GE(debug.size(), 7u);
  const std::vector<std::string> expected_start = {
      "Dbg: Uname= FOO.DP, Tname= FOO.DP\n",
      "Dbg: Cname= FOO.CDP\n",
      "Dbg: Bname= FOO.Z19990528193954.DP\n",
      "Dbg: Backup file created: FOO.Z19990528193954.DP\n",
  };
  EXPECT_EQ(expected_start,
            std::vector<std::string>(debug.begin(), debug.begin() + 4));
  // The work file is made in the current directory, its name as returned.
  EXPECT_TRUE(debug[4].rfind("Dbg: Xname= ./QTV", 0) == 0 ||
              debug[4].rfind("Dbg: Xname= .\\QTV", 0) == 0)
      << debug[4];
  EXPECT_EQ("Dbg: Temporary file created: " + debug[4].substr(12), debug[5]);
  EXPECT_EQ("Dbg: DP file updated.\n", debug.back());
}

TEST_F(ProcessDpFileTest, ViewOnlyListsAndChangesNothing) {
  dir_.Write("FOO.DP", kProfile);
  dir_.Write("FOO.CDP", kCompanion);
  MakeReadOnly("FOO.DP");
  InstalledOs installed(&clock_);
  FlagsFor flags(FLAG_VIEWONLY);

  const Outcome outcome = Process("FOO.DP");

  ASSERT_EQ(1, outcome.result);
  EXPECT_EQ(
      "FOO.DP:\n"
      "  Box1 = head,1,2,3,4,5,6\n"
      "  Box2 = left arm,0.5,1,1.5,2,2.5,3\n",
      outcome.out);
  EXPECT_EQ(kProfile, dir_.Read("FOO.DP"));
  EXPECT_EQ(kCompanion, dir_.Read("FOO.CDP"));
  EXPECT_EQ((std::vector<std::string>{"FOO.CDP", "FOO.DP"}), dir_.List());
  EXPECT_TRUE(IsReadOnly("FOO.DP"));
  EXPECT_EQ("", outcome.debug);  // debug texts only under -x
}

// Failures of the scaler (platform faults are swept in fault_sweep_test.cpp)
// undo the whole transaction, also for a read-only profile.
TEST_F(ProcessDpFileTest, ScalerFailuresLeaveTheFilesAsTheyWere) {
  const struct {
    const char* name;
    const std::string* profile;
    DWORD code;
  } rows[] = {
      {"malformed box", &kMalformedProfile, 87},
      {"no BOXES section", &kProfileWithoutBoxes, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    dir.Write("FOO.DP", *row.profile);
    dir.Write("FOO.CDP", kCompanion);
    MakeReadOnly("FOO.DP");
    test::WindowsDeleteRuleOs os;
    InstalledOs installed(&os);
    FlagsFor flags(FLAG_DEBUG);

    const Outcome outcome = Process("FOO.DP");

    EXPECT_EQ(0, outcome.result);
    EXPECT_EQ(row.code, outcome.code);
    char message[128];
    std::snprintf(message, sizeof message,
                  "Dbg: ERROR:%x  Cannot update damage boxes.\n", row.code);
    EXPECT_NE(std::string::npos, outcome.debug.find(message)) << outcome.debug;
    EXPECT_EQ(0u, outcome.out.rfind("FOO.DP:\n", 0)) << outcome.out;
    EXPECT_EQ(*row.profile, dir.Read("FOO.DP"));
    EXPECT_TRUE(IsReadOnly("FOO.DP"));
    EXPECT_EQ(kCompanion, dir.Read("FOO.CDP"));
    EXPECT_EQ((std::vector<std::string>{"FOO.CDP", "FOO.DP"}), dir.List());
  }
}

// Records the platform operations that change files or guard them, in
// order, with their arguments.
class LoggingOs : public FakeClockOs {
 public:
  std::vector<std::string> log;

  int TakeFileGuard(const char* name, DWORD flags,
                    plat::FileGuard* guard) override {
    log.push_back("guard " + std::string(name) + " " + std::to_string(flags));
    return FakeClockOs::TakeFileGuard(name, flags, guard);
  }
  int ReleaseFileGuard(plat::FileGuard guard) override {
    log.push_back(guard != plat::GUARD_NONE ? "release" : "release none");
    return FakeClockOs::ReleaseFileGuard(guard);
  }
  DWORD GetFileAttributesA(const char* name) override {
    log.push_back("attributes " + std::string(name));
    return FakeClockOs::GetFileAttributesA(name);
  }
  int CopyFileA(const char* source, const char* target,
                int fail_if_exists) override {
    log.push_back("copy " + std::string(source) + " " + target);
    return FakeClockOs::CopyFileA(source, target, fail_if_exists);
  }
  int FlushFileToDisk(const char* name) override {
    log.push_back("flush " + std::string(name));
    return FakeClockOs::FlushFileToDisk(name);
  }
  int FlushDirectoryEntry(const char* name) override {
    log.push_back("flush entry " + std::string(name));
    return FakeClockOs::FlushDirectoryEntry(name);
  }
  int ReplaceFileContents(const char* source, const char* target) override {
    log.push_back("replace " + std::string(target));
    return FakeClockOs::ReplaceFileContents(source, target);
  }
  int DeleteFileA(const char* name) override {
    log.push_back("delete " + std::string(name));
    return FakeClockOs::DeleteFileA(name);
  }

  // Where `entry` is in the log; the log's size when it is not there.
  std::size_t At(const std::string& entry) const {
    return static_cast<std::size_t>(
        std::find(log.begin(), log.end(), entry) - log.begin());
  }
};

// The order that makes the update safe: the file is held before anything
// is read from it for keeps, the backup and its name are on disk before the
// replacement, and the file is held until everything is done.
TEST_F(ProcessDpFileTest, TheStepsComeInTheOrderThatKeepsTheUpdateSafe) {
  dir_.Write("FOO.DP", kProfile);
  dir_.Write("FOO.CDP", kCompanion);
  LoggingOs os;
  InstalledOs installed(&os);
  FlagsFor flags(0);

  ASSERT_EQ(1, Process("FOO.DP").result);

  const std::string backup = kBackupName;
  const std::vector<std::size_t> order = {
      os.At("guard FOO.DP 2"),
      os.At("copy FOO.DP " + backup),
      os.At("flush " + backup),
      os.At("flush entry " + backup),
      os.At("replace FOO.DP"),
      os.At("delete FOO.CDP"),
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_LT(order[i], os.log.size()) << "step " << i << " missing";
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]) << "step " << i;
    }
  }
  // The attributes to restore are read while the file is held.
  EXPECT_EQ("attributes FOO.DP", os.log[order[0] + 1]);
  EXPECT_EQ("release", os.log.back());
  EXPECT_EQ(1, std::count(os.log.begin(), os.log.end(), "release"));
}

TEST_F(ProcessDpFileTest, ViewOnlyHoldsTheFileToo) {
  dir_.Write("FOO.DP", kProfile);
  LoggingOs os;
  InstalledOs installed(&os);
  FlagsFor flags(FLAG_VIEWONLY);

  ASSERT_EQ(1, Process("FOO.DP").result);

  // Its attributes are cleared and restored meanwhile, which another run
  // must not see; but looking needs no right to write.
  EXPECT_LT(os.At("guard FOO.DP 0"), os.log.size());
  EXPECT_EQ("release", os.log.back());
  EXPECT_EQ(os.log.size(), os.At("flush " + std::string(kBackupName)));
}

// Another process holds the file for a number of tries, then gives it free
// (or it is gone by then); the run may be asked to stop after a number of
// pauses. The clock is fake: pauses only count.
class HeldByAnotherProcessOs : public FakeClockOs {
 public:
  int busy_tries = 0;
  DWORD code_when_free = 0;  // 0: the file is taken
  int stop_after_sleeps = -1;
  std::vector<DWORD> flags;

  int TakeFileGuard(const char* name, DWORD how,
                    plat::FileGuard* guard) override {
    flags.push_back(how);
    if (static_cast<int>(flags.size()) <= busy_tries) {
      SetLastError(plat::ERROR_LOCK_VIOLATION);
      return 0;
    }
    if (code_when_free != 0) {
      SetLastError(code_when_free);
      return 0;
    }
    return FakeClockOs::TakeFileGuard(name, how, guard);
  }
  int InterruptSignal() override {
    return stop_after_sleeps >= 0 && sleeps >= stop_after_sleeps ? 2 : 0;
  }
};

// While another process holds the file, the run tries again every 50 ms:
// it says so at once under -x, tells the user after about a second (also
// without -x), and gives the file up after about thirty seconds with 32,
// or as soon as it is asked to stop.
TEST_F(ProcessDpFileTest, WaitsForAFileAnotherProcessHoldsButNotForever) {
  const std::string rescaled = Rescaled(dir_, kProfile, 2);
  const std::string told =
      "vextor: FOO.DP is in use by another program; waiting (Ctrl-C to stop)\n";
  const std::string debug_line = "Dbg: FOO.DP is in use by another run; waiting.\n";
  const struct {
    const char* what;
    std::uint32_t flags;
    int busy_tries;
    DWORD code_when_free;
    int stop_after_sleeps;
    DWORD code;  // 0: updated
    bool user_told;
  } cases[] = {
      {"given free at once", FLAG_DEBUG, 3, 0, -1, 0, false},
      {"given free after a second", 0, 25, 0, -1, 0, true},
      {"never given free", 0, 1 << 30, 0, -1, plat::ERROR_SHARING_VIOLATION, true},
      {"gone meanwhile", FLAG_DEBUG, 3, plat::ERROR_FILE_NOT_FOUND, -1,
       plat::ERROR_FILE_NOT_FOUND, false},
      {"asked to stop", FLAG_DEBUG, 1 << 30, 0, 5, plat::ERROR_OPERATION_ABORTED,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("FOO.DP", kProfile);
    HeldByAnotherProcessOs os;
    os.busy_tries = c.busy_tries;
    os.code_when_free = c.code_when_free;
    os.stop_after_sleeps = c.stop_after_sleeps;
    InstalledOs installed(&os);
    FlagsFor flags(c.flags);

    const Outcome outcome = Process("FOO.DP");

    EXPECT_EQ(c.code == 0 ? 1 : 0, outcome.result);
    for (const DWORD how : os.flags) EXPECT_EQ(plat::GUARD_FOR_UPDATE, how);
    const std::vector<std::string> lines = Lines(outcome.debug);
    EXPECT_EQ(c.user_told ? 1 : 0, std::count(lines.begin(), lines.end(), told));
    if ((c.flags & FLAG_DEBUG) != 0) {
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(debug_line, lines[2]);
    }
    if (c.code == 0) {
      EXPECT_EQ(rescaled, dir.Read("FOO.DP"));
      continue;
    }
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_EQ(std::vector<std::string>{"FOO.DP"}, dir.List());
    EXPECT_EQ(kProfile, dir.Read("FOO.DP"));
    if (c.code == plat::ERROR_SHARING_VIOLATION) {
      // About thirty seconds of 50 ms pauses, not one more try.
      EXPECT_EQ(600, os.sleeps);
      EXPECT_EQ(601u, os.flags.size());
    }
  }
}

// A medium nothing may be written on: every operation that would make,
// change or remove a file fails as a write-protected disk does.
class WriteProtectedOs : public FakeClockOs {
 public:
  static constexpr DWORD kWriteProtect = 19;
  int SetFileAttributesA(const char*, DWORD) override { return Refuse(); }
  int CopyFileA(const char*, const char*, int) override { return Refuse(); }
  int ReplaceFileContents(const char*, const char*) override { return Refuse(); }
  int DeleteFileA(const char*) override { return Refuse(); }
  unsigned GetTempFileNameA(const char*, const char*, unsigned, char*) override {
    return static_cast<unsigned>(Refuse());
  }
  int WriteWholeFile(const char*, const std::string&) override { return Refuse(); }

 private:
  int Refuse() {
    SetLastError(kWriteProtect);
    return 0;
  }
};

// Looking changes nothing and makes nothing: it lists a read-only profile
// on a medium nothing may be written on.
TEST_F(ProcessDpFileTest, ViewOnlyWritesNothing) {
  dir_.Write("FOO.DP", kProfile);
  MakeReadOnly("FOO.DP");
  WriteProtectedOs os;
  InstalledOs installed(&os);
  FlagsFor flags(FLAG_VIEWONLY | FLAG_DEBUG);

  const Outcome outcome = Process("FOO.DP");

  EXPECT_EQ(1, outcome.result) << outcome.debug;
  EXPECT_EQ("FOO.DP:\n  Box1 = head,1,2,3,4,5,6\n  Box2 = left arm,0.5,1,1.5,2,2.5,3\n",
            outcome.out);
  EXPECT_EQ(std::string::npos, outcome.debug.find("Xname=")) << outcome.debug;
  EXPECT_EQ(kProfile, dir_.Read("FOO.DP"));
}

// The other run restores the read-only attribute it had cleared just before
// it gives the file free: that attribute, not the cleared state seen before
// waiting, is what this run must restore in the end.
class ReadOnlyAgainWhenTakenOs : public FakeClockOs {
 public:
  int TakeFileGuard(const char* name, DWORD flags,
                    plat::FileGuard* guard) override {
    plat::RealOs().SetFileAttributesA(name, plat::FILE_ATTRIBUTE_READONLY);
    return FakeClockOs::TakeFileGuard(name, flags, guard);
  }
};

TEST_F(ProcessDpFileTest, RestoresTheAttributesTheFileHasWhenTaken) {
  dir_.Write("FOO.DP", kProfile);
  ReadOnlyAgainWhenTakenOs os;
  InstalledOs installed(&os);
  FlagsFor flags(0);

  ASSERT_EQ(1, Process("FOO.DP").result);

  EXPECT_TRUE(IsReadOnly("FOO.DP"));
  EXPECT_NE(kProfile, dir_.Read("FOO.DP"));
}

TEST_F(ProcessDpFileTest, MissingFileIsReportedBeforeAnythingIsMade) {
  FlagsFor flags(FLAG_DEBUG);
  const Outcome outcome = Process("NONE.DP");
  EXPECT_EQ(0, outcome.result);
  EXPECT_EQ(plat::ERROR_FILE_NOT_FOUND, outcome.code);
  EXPECT_EQ("Dbg: ERROR:2  Cannot acquire file.\n", outcome.debug);
  EXPECT_EQ("", outcome.out);
  EXPECT_TRUE(dir_.List().empty());
}

TEST_F(ProcessDpFileTest, ArgumentWithDirectoryWorksOnThatFile) {
  const std::string rescaled = Rescaled(dir_, kProfile, 2);
  const struct {
    const char* argument;
    const char* heading;
    const char* companion;  // as typed, so in the argument's letter case
  } cases[] = {
      {"sub/FOO.DP", "sub/FOO.DP:\n", "sub/FOO.CDP"},
      {"sub\\foo.dp", "sub\\FOO.DP:\n", "sub/foo.CDP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    dir.Write("sub/FOO.DP", kProfile);
    dir.Write(c.companion, kCompanion);
    // Same-named files in the current directory are not the ones named.
    const std::string decoy = "[BOXES]\nBox1=decoy,1,1,1,1,1,1\n";
    dir.Write("FOO.DP", decoy);
    dir.Write(c.companion + 4, kCompanion);
    InstalledOs installed(&clock_);
    FlagsFor flags(0);

    const Outcome outcome = Process(c.argument);

    ASSERT_EQ(1, outcome.result) << outcome.code;
    EXPECT_EQ(0u, outcome.out.rfind(c.heading, 0)) << outcome.out;
    EXPECT_EQ(rescaled, dir.Read("sub/FOO.DP"));
    EXPECT_EQ(kProfile, dir.Read(std::string("sub/") + kBackupName));
    EXPECT_EQ((std::vector<std::string>{"FOO.DP", kBackupName}),
              dir.List("sub"));  // companion gone, no work file
    EXPECT_EQ(decoy, dir.Read("FOO.DP"));
    EXPECT_EQ(kCompanion, dir.Read(c.companion + 4));
    EXPECT_EQ(3u, dir.List().size());
  }
}

TEST_F(ProcessDpFileTest, StoredLetterCaseNamesTheFileAndItsBackup) {
  dir_.Write("FOO.DP", kProfile);
  dir_.Write("foo.CDP", kCompanion);
  InstalledOs installed(&clock_);
  FlagsFor flags(0);

  const Outcome outcome = Process("foo.dp");

  ASSERT_EQ(1, outcome.result);
  EXPECT_EQ(0u, outcome.out.rfind("FOO.DP:\n", 0));
  EXPECT_EQ(kProfile, dir_.Read(kBackupName));
  EXPECT_FALSE(dir_.Exists("foo.CDP"));  // the companion keeps the typed case
}

// A pattern that reaches the transaction (one that matched nothing when the
// command line was expanded) works on the first file it finds, and that
// file's companion goes with the update. The companion's name made from
// the pattern, "*.CDP", is never deleted: on Windows it names no file, and
// on POSIX it names one that is nobody's companion here.
TEST_F(ProcessDpFileTest, PatternWorksOnTheFirstFileFound) {
  dir_.Write("A.DP", kProfile);
  dir_.Write("B.DP", kProfile);
  dir_.Write("A.CDP", kCompanion);
  dir_.Write("B.CDP", kCompanion);
#ifndef _WIN32
  dir_.Write("*.CDP", kCompanion);
#endif
  plat::FindData first{};
  plat::FindHandle search = plat::FindFirstFileA("*.DP", &first);
  ASSERT_NE(plat::FIND_INVALID, search);
  plat::FindClose(search);
  const std::string found = first.cFileName;
  const std::string other = found == "A.DP" ? "B" : "A";
  InstalledOs installed(&clock_);
  FlagsFor flags(0);
  Leftovers leftovers{};

  const Outcome outcome = Process("*.DP", 2, &leftovers);

  ASSERT_EQ(1, outcome.result);
  EXPECT_EQ(0u, outcome.out.rfind(found + ":\n", 0));
  EXPECT_EQ(0, leftovers.count);
  EXPECT_NE(kProfile, dir_.Read(found));
  EXPECT_EQ(kProfile, dir_.Read(other + ".DP"));
  EXPECT_FALSE(dir_.Exists(found.substr(0, 1) + ".CDP"));
  EXPECT_TRUE(dir_.Exists(other + ".CDP"));
#ifndef _WIN32
  EXPECT_TRUE(dir_.Exists("*.CDP"));
#endif
}

TEST_F(ProcessDpFileTest, AFileNamedLikeACompanionIsNotDeletedAsItsOwn) {
  dir_.Write("FOO.CDP", kProfile);
  InstalledOs installed(&clock_);
  FlagsFor flags(0);

  const Outcome outcome = Process("FOO.CDP");

  ASSERT_EQ(1, outcome.result);
  EXPECT_EQ(Rescaled(dir_, kProfile, 2), dir_.Read("FOO.CDP"));
  EXPECT_EQ(kProfile, dir_.Read("FOO.Z19990528193954.CDP"));
}

// Takes every name whose last component begins with "NUL" for a device, as
// Windows takes its reserved names, whether or not such a file exists; and
// PIPE.DP for a FIFO, as the POSIX layer describes one.
class DeviceNamesOs : public FakeClockOs {
 public:
  int IsReservedDeviceName(const char* name) override {
    return std::strncmp(LastComponent(name), "NUL", 3) == 0;
  }
  DWORD GetFileAttributesA(const char* name) override {
    const DWORD attributes = FakeClockOs::GetFileAttributesA(name);
    if (std::strcmp(LastComponent(name), "PIPE.DP") != 0) return attributes;
    return plat::FILE_ATTRIBUTE_DEVICE;
  }

 private:
  static const char* LastComponent(const char* name) {
    const char* last = std::strrchr(name, '/');
    return last != nullptr ? last + 1 : name;
  }
};

TEST_F(ProcessDpFileTest, WhatIsNoFileFailsBeforeAnythingIsMade) {
  const struct {
    const char* name;
    DWORD code;
    const char* message;
  } cases[] = {
      {"SUB", plat::ERROR_ACCESS_DENIED, "Not a file: SUB is a directory."},
      {"sub", plat::ERROR_ACCESS_DENIED, "Not a file: SUB is a directory."},
      {"PIPE.DP", plat::ERROR_NOT_SUPPORTED,
       "Not a file: PIPE.DP is a device, pipe or socket."},
      {"NUL.DP", plat::ERROR_NOT_SUPPORTED,
       "Not a file: NUL.DP is a device, pipe or socket."},
      {"sub/NUL", plat::ERROR_NOT_SUPPORTED,
       "Not a file: sub/NUL is a device, pipe or socket."},
  };
  std::filesystem::create_directory(dir_.path() / "SUB");
  dir_.Write("PIPE.DP", kProfile);
  dir_.Write("PIPE.CDP", kCompanion);
  const std::vector<std::string> before = dir_.List();
  DeviceNamesOs os;
  InstalledOs installed(&os);
  for (const std::uint32_t mode : {0u, FLAG_VIEWONLY}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode != 0 ? ", view only" : ""));
      FlagsFor flags(FLAG_DEBUG | mode);

      const Outcome outcome = Process(c.name);

      EXPECT_EQ(0, outcome.result);
      EXPECT_EQ(c.code, outcome.code);
      EXPECT_EQ("", outcome.out);  // not even a heading
      char message[128];
      std::snprintf(message, sizeof message, "Dbg: ERROR:%x  %s\n", c.code,
                    c.message);
      EXPECT_EQ(message, Lines(outcome.debug).back()) << outcome.debug;
      EXPECT_EQ(before, dir_.List());
      EXPECT_TRUE(dir_.List("SUB").empty());
    }
  }
}

// The profile is updated and backed up whatever becomes of its companion;
// a companion that stays is told to the caller, one that is not there is
// no error.
TEST_F(ProcessDpFileTest, ACompanionThatCannotBeDeletedIsTold) {
  const std::string rescaled = Rescaled(dir_, kProfile, 2);
  const struct {
    const char* what;
    const char* companion;  // nullptr: none; ending in '/': a directory
    bool read_only;
    const char* argument;
    DWORD code;
    const char* Cname;
  } cases[] = {
      {"read-only", "FOO.CDP", true, "FOO.DP", 5, "FOO.CDP"},
      {"a directory", "FOO.CDP/", false, "FOO.DP", 5, "FOO.CDP"},
      {"missing", nullptr, false, "FOO.DP", 0, ""},
      {"in another letter case", "foo.cdp", false, "FOO.DP", 0, ""},
      {"typed in another letter case", "FOO.CDP", false, "foo.dp", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("FOO.DP", kProfile);
    std::vector<std::string> expected = {"FOO.DP", kBackupName};
    if (c.companion != nullptr) {
      const std::string name(c.companion);
      if (name.back() == '/') {
        std::filesystem::create_directory(dir.path() / name);
      } else {
        dir.Write(name, kCompanion);
      }
      if (c.read_only) MakeReadOnly(name);
      if (c.code != 0) expected.push_back(name.substr(0, 7));
    }
    std::sort(expected.begin(), expected.end());
    test::WindowsDeleteRuleOs os;  // a read-only companion stays
    InstalledOs installed(&os);
    FlagsFor flags(0);
    Leftovers leftovers;
    std::memset(&leftovers, 0x5a, sizeof leftovers);

    const Outcome outcome = Process(c.argument, 2, &leftovers);

    ASSERT_EQ(1, outcome.result) << outcome.code;
    if (c.code == 0) {
      EXPECT_EQ(0, leftovers.count);
    } else {
      ASSERT_EQ(1, leftovers.count);
      EXPECT_EQ(c.code, leftovers.items[0].code);
      EXPECT_STREQ("Cannot delete companion", leftovers.items[0].what);
      EXPECT_STREQ(c.Cname, leftovers.items[0].name);
    }
    EXPECT_EQ(rescaled, dir.Read("FOO.DP"));
    EXPECT_EQ(kProfile, dir.Read(kBackupName));
    EXPECT_EQ(expected, dir.List());
  }
}

TEST_F(ProcessDpFileTest, SecondRunInTheSameSecondFindsTheNextName) {
  const std::string once = Rescaled(dir_, kProfile, 2);
  const std::string twice = Rescaled(dir_, once, 2);
  dir_.Write("FOO.DP", kProfile);
  clock_.readings_per_second = 2;  // the second run reads 54 once, then 55
  InstalledOs installed(&clock_);
  FlagsFor flags(0);

  ASSERT_EQ(1, Process("FOO.DP").result);
  ASSERT_EQ(1, Process("FOO.DP").result);

  EXPECT_EQ(1, clock_.sleeps);
  EXPECT_EQ(kProfile, dir_.Read("FOO.Z19990528193954.DP"));
  EXPECT_EQ(once, dir_.Read("FOO.Z19990528193955.DP"));
  EXPECT_EQ(twice, dir_.Read("FOO.DP"));
  EXPECT_EQ(3u, dir_.List().size());
}

}  // namespace
}  // namespace vx
