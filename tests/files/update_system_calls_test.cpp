// What an update asks of the system (POSIX), seen at its system calls: what
// it makes durable, and in which order, and how often it reads its folder.
//
// Each flush must come after what it makes durable and before what relies
// on it, so that a crash of the machine at any point leaves the profile old
// or new, with its backup on disk whenever it is new.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "diag/run_flags.h"
#include "files/process_dp_file.h"
#include "files/test_os.h"
#include "platform/platform.h"
#include "support/backup_names.h"
#include "support/recording_calls.h"
#include "support/scratch_dir.h"
#include "support/stream_capture.h"
#include "support/system_call_os.h"

namespace vx {
namespace {

using Call = test::RecordingCalls::Call;
using Kind = Call::Kind;

plat::FileIdentity IdentityOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino)};
}

class Durability : public testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("FOO.DP", "[BOXES]\nBox1=hull,1,2,3,4,5,6\n");
    dir_.Write("FOO.CDP", "companion\n");
    test::InstalledOs installed(&os_);
    test::FlagsFor flags(0);
    test::StreamCapture quiet;
    Leftovers leftovers;
    ASSERT_EQ(ProcessDpFile("FOO.DP", 2, &leftovers), 1);
    quiet.Finish();
    ASSERT_EQ(leftovers.count, 0);
    ASSERT_FALSE(dir_.Exists("FOO.CDP"));
    const std::vector<std::string> backups = test::BackupsIn(dir_.List(), "FOO", ".DP");
    ASSERT_EQ(backups.size(), 1u);
    backup_ = IdentityOf(backups[0]);
    profile_ = IdentityOf("FOO.DP");
    directory_ = IdentityOf(".");
    // Where the new file takes the profile's name.
    const std::optional<std::size_t> replaced =
        calls_.Find(Kind::kRename, [this](const Call& call) {
          return call.directory == directory_ && call.name == "FOO.DP";
        });
    ASSERT_TRUE(replaced.has_value());
    replaced_ = *replaced;
  }

  // Whether `file` is flushed after the call at `after` and before the call
  // at `before`.
  bool FlushedBetween(const plat::FileIdentity& file, std::size_t after,
                      std::size_t before) const {
    return calls_
        .Find(Kind::kFlush, [&](const Call& call) { return call.file == file; },
              after + 1, before)
        .has_value();
  }
  // The last change of `file` before the call at `before`.
  std::size_t LastChange(const plat::FileIdentity& file, std::size_t before) const {
    const std::optional<std::size_t> last = calls_.FindLast(
        Kind::kChange, [&](const Call& call) { return call.file == file; }, before);
    EXPECT_TRUE(last.has_value());
    return last.value_or(0);
  }

  test::ScratchDir dir_;
  test::RecordingCalls calls_;
  test::SystemCallOs<test::FakeClockOs> os_{&calls_};
  plat::FileIdentity backup_{};
  plat::FileIdentity profile_{};
  plat::FileIdentity directory_{};
  std::size_t replaced_ = 0;
};

TEST_F(Durability, TheBackupIsOnDiskUnderItsNameBeforeTheProfileIsReplaced) {
  EXPECT_TRUE(FlushedBetween(backup_, LastChange(backup_, replaced_), replaced_))
      << "the backup's contents";
  const std::optional<std::size_t> made = calls_.Find(
      Kind::kCreate, [this](const Call& call) { return call.file == backup_; });
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(FlushedBetween(directory_, *made, replaced_)) << "the backup's name";
}

TEST_F(Durability, TheNewProfileIsOnDiskBeforeItTakesTheName) {
  EXPECT_TRUE(FlushedBetween(profile_, LastChange(profile_, replaced_), replaced_));
}

TEST_F(Durability, TheNewNameIsOnDiskBeforeTheCompanionGoes) {
  const std::optional<std::size_t> companion = calls_.Find(
      Kind::kRemove, [this](const Call& call) {
        return call.directory == directory_ && call.name == "FOO.CDP";
      });
  ASSERT_TRUE(companion.has_value());
  EXPECT_TRUE(FlushedBetween(directory_, replaced_, *companion));
}

// A run over a folder reads it once, however many profiles it updates
// there: the backup's name is looked for twice per profile (its check, and
// the copy that must not overwrite), and a missing companion once, all
// answered from that one reading.
TEST(DirectoryReads, AFolderIsReadOncePerRun) {
  test::ScratchDir dir;
  for (const char* name : {"A.DP", "B.DP", "C.DP", "D.DP"}) {
    dir.Write(name, "[BOXES]\nBox1=hull,1,2,3,4,5,6\n");
  }
  for (int i = 0; i < 500; ++i) dir.Write("other" + std::to_string(i), "");
  test::RecordingCalls calls;
  test::SystemCallOs<test::FakeClockOs> os(&calls);
  test::InstalledOs installed(&os);
  test::FlagsFor flags(0);
  test::StreamCapture quiet;
  for (const char* name : {"A.DP", "B.DP", "C.DP", "D.DP"}) {
    Leftovers leftovers;
    EXPECT_EQ(ProcessDpFile(name, 2, &leftovers), 1) << name;
  }
  quiet.Finish();
  EXPECT_EQ(calls.directory_reads(), 1);
  EXPECT_EQ(test::BackupsIn(dir.List(), "D", ".DP").size(), 1u);
}

}  // namespace
}  // namespace vx
