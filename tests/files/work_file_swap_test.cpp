// Someone who may rename entries of the profile's directory (a shared or
// group-writable folder) puts a symbolic link, or a file of their own, in
// the place of the work file (or of the profile) between two steps of an
// update. Whichever step comes next, nothing is written through the link
// or into the other file: the file fails, or, once the profile was
// replaced, the name left free is not the program's to touch.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "diag/run_flags.h"
#include "files/process_dp_file.h"
#include "files/test_os.h"
#include "platform/platform.h"
#include "support/backup_names.h"
#include "support/scratch_dir.h"
#include "support/stream_capture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using plat::DWORD;

const std::string kProfile = "[BOXES]\nBox1=hull,1,2,3,4,5,6\n";
const std::string kRescaled = "[BOXES]\nBox1=hull,2.00,4.00,6.00,8.00,10.00,12.00\n";
const std::string kVictim = "a file only the user running the update may write\n";
const std::string kTheirs = "someone else's\n";

enum class Put { kLink, kOwnFile };

// Performs the swap right before the first call of `before` that concerns
// `whose` (the work file, or the profile FOO.DP).
class SwappingOs : public test::FakeClockOs {
 public:
  SwappingOs(const char* before, bool profile, Put put)
      : before_(before), profile_(profile), put_(put) {}

  bool swapped() const { return swapped_; }

  int CopyFileA(const char* source, const char* target, int fail) override {
    Swap("CopyFileA", target);
    return FakeClockOs::CopyFileA(source, target, fail);
  }
  int ReadWholeFile(const char* name, std::string* contents) override {
    Swap("ReadWholeFile", name);
    return FakeClockOs::ReadWholeFile(name, contents);
  }
  int WriteWholeFile(const char* name, const std::string& contents) override {
    Swap("WriteWholeFile", name);
    return FakeClockOs::WriteWholeFile(name, contents);
  }
  int ReplaceFileContents(const char* source, const char* target) override {
    Swap("ReplaceFileContents", profile_ ? target : source);
    return FakeClockOs::ReplaceFileContents(source, target);
  }
  int DeleteFileA(const char* name) override {
    Swap("DeleteFileA", name);
    return FakeClockOs::DeleteFileA(name);
  }

 private:
  bool Concerns(const char* name) const {
    const std::string base = fs::path(name).filename().string();
    return profile_ ? base == "FOO.DP" : base.rfind("QTV", 0) == 0;
  }

  void Swap(const char* operation, const char* name) {
    if (swapped_ || before_ != operation || !Concerns(name)) return;
    swapped_ = true;
    std::rename(name, "moved.away");  // there may be nothing left to move
    if (put_ == Put::kLink) {
      ASSERT_EQ(symlink("victim/SECRET", name), 0);
    } else {
      std::ofstream(name, std::ios::binary) << kTheirs;
    }
  }

  std::string before_;
  bool profile_;
  Put put_;
  bool swapped_ = false;
};

TEST(WorkFileSwap, NothingIsWrittenThroughWhatTookItsPlace) {
  const struct {
    const char* before;
    bool profile;  // the profile's name is swapped, not the work file's
    Put put;
    DWORD code;    // 0: updated all the same
  } cases[] = {
      {"CopyFileA", false, Put::kLink, plat::ERROR_CANT_RESOLVE_FILENAME},
      {"CopyFileA", false, Put::kOwnFile, plat::ERROR_FILE_INVALID},
      {"ReadWholeFile", false, Put::kLink, plat::ERROR_CANT_RESOLVE_FILENAME},
      {"WriteWholeFile", false, Put::kOwnFile, plat::ERROR_FILE_INVALID},
      {"ReplaceFileContents", false, Put::kLink, plat::ERROR_CANT_RESOLVE_FILENAME},
      {"ReplaceFileContents", false, Put::kOwnFile, plat::ERROR_FILE_INVALID},
      {"DeleteFileA", false, Put::kLink, 0},
      {"DeleteFileA", false, Put::kOwnFile, 0},
      {"ReplaceFileContents", true, Put::kLink, plat::ERROR_FILE_INVALID},
      {"ReplaceFileContents", true, Put::kOwnFile, plat::ERROR_FILE_INVALID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << c.before << ", "
                                    << (c.profile ? "the profile" : "the work file")
                                    << (c.put == Put::kLink ? " made a link" : " taken"));
    test::ScratchDir dir;
    fs::create_directory(dir.path() / "victim");
    dir.Write("victim/SECRET", kVictim);
    dir.Write("FOO.DP", kProfile);
    SwappingOs os(c.before, c.profile, c.put);
    test::InstalledOs installed(&os);
    test::FlagsFor flags(0);
    test::StreamCapture capture;

    plat::SetLastError(0);
    const int result = ProcessDpFile("FOO.DP", 2);
    const DWORD code = plat::GetLastError();
    capture.Finish();

    ASSERT_TRUE(os.swapped());
    EXPECT_EQ(kVictim, dir.Read("victim/SECRET"));
    const auto backups = test::BackupsIn(dir.List(), "FOO", ".DP");
    if (c.code == 0) {
      EXPECT_EQ(1, result);
      EXPECT_EQ(kRescaled, dir.Read("FOO.DP"));
      EXPECT_EQ(1u, backups.size());
    } else {
      EXPECT_EQ(0, result);
      EXPECT_EQ(c.code, code);
      EXPECT_TRUE(backups.empty());
      EXPECT_EQ(kProfile, dir.Read(c.profile ? "moved.away" : "FOO.DP"));
    }
    // What took the work file's place is left as it was.
    if (!c.profile) {
      for (const std::string& name : dir.List()) {
        if (name.rfind("QTV", 0) != 0) continue;
        if (c.put == Put::kLink) {
          EXPECT_TRUE(fs::is_symlink(dir.path() / name)) << name;
        } else {
          EXPECT_EQ(kTheirs, dir.Read(name)) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vx
